// A VS Code extension package (a ZIP archive) opened for reading. Entry names
// are only looked up and compared, never used as file paths; each entry is
// read with a cap on the bytes actually inflated, so a small entry that
// inflates to gigabytes stops at the cap. Not shared between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace tw {

class ThemePackage {
public:
    static constexpr std::size_t kEntryReadCap = 8u * 1024u * 1024u;

    // InvalidData when the file is no ZIP archive (or cannot be opened).
    explicit ThemePackage(const std::filesystem::path& path);
    // The same over bytes in memory, which must outlive the package.
    explicit ThemePackage(std::span<const std::uint8_t> bytes);
    ~ThemePackage();
    ThemePackage(const ThemePackage&) = delete;
    ThemePackage& operator=(const ThemePackage&) = delete;

    // Full entry names in archive order.
    const std::vector<std::string>& EntryNames() const { return names_; }
    std::optional<std::size_t> FindEntry(std::string_view exactName) const;
    // The entry's bytes; InvalidData past `cap` inflated bytes or on a damaged entry.
    std::vector<std::uint8_t> ReadEntry(std::size_t index, std::size_t cap = kEntryReadCap) const;

private:
    void ReadNames();

    zip* archive_ = nullptr;
    std::vector<std::string> names_;
};

}  // namespace tw
