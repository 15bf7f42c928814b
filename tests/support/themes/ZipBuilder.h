// Writes small ZIP archives for the theme-package tests and fuzz seeds.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace twtest {

struct ZipEntry {
    std::string Name;
    std::string Content;
};

// Entries in the given order, deflated.
void WriteZip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries);

}  // namespace twtest
