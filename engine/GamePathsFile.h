// The data file "paths": one remembered game folder per platform index, line
// 1 for index 0, line 2 for 1, line 3 for 2; an empty line remembers nothing.
// Lines beyond the third are kept as they are.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tw {

inline constexpr int kGamePathPlatforms = 3;

// The file's lines (UTF-8, a byte-order mark skipped; "\r\n", "\n" and "\r"
// end a line), padded with empty entries to kGamePathPlatforms. Fails with an
// I/O failure when the file cannot be read.
std::vector<std::string> ReadGamePathsFile(const std::filesystem::path& file);

// Every entry followed by "\n", through the atomic writer.
void WriteGamePathsFile(const std::filesystem::path& file, const std::vector<std::string>& entries);

// The user's local application-data and home folders as the main log's
// placeholders find them; empty when unknown.
std::filesystem::path LocalApplicationDataFolder();
std::filesystem::path UserHomeFolder();

}  // namespace tw
