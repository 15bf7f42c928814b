// The editor's remembered folders: the last destination chosen for an
// extraction and the last file chosen for a replacement, one path each in
// "GGPKEditor/lastExtractionPath.txt" and "GGPKEditor/lastReplacementPath.txt"
// of the data folder (older versions kept them directly in the data folder).
// The whole file is the path, UTF-8 without mark or line end, used exactly as
// read. Nothing here ever reports a failure.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

inline constexpr std::string_view LastExtractionFileName = "lastExtractionPath.txt";
inline constexpr std::string_view LastReplacementFileName = "lastReplacementPath.txt";

std::filesystem::path GgpkEditorDirectoryPath();
std::filesystem::path LastExtractionPathFile();
std::filesystem::path LastReplacementPathFile();
std::filesystem::path LegacyLastExtractionPathFile();
std::filesystem::path LegacyLastReplacementPathFile();

// Shared by every editor window of the process.
struct EditorRememberedPaths {
    std::optional<std::string> LastExtractionPath;
    std::optional<std::string> LastReplacementPath;
};
EditorRememberedPaths& RememberedEditorPaths();

// Moves each legacy file into "GGPKEditor" when that folder has none of the
// same name, never replacing one; the first failure ends the migration.
void EnsureEditorPathsMigrated();
// Migrates, then reads both files into RememberedEditorPaths (a file that is
// missing or cannot be read, under the settings-file rule, leaves its value).
void LoadLastExtractionPath();
// Migrates, then writes path as the whole file, atomically.
void SavePathToFile(std::string_view fileName, const std::string& path);
void SaveLastExtractionPath(const std::string& path);
void SaveLastReplacementPath(const std::string& path);

}  // namespace tw
