/*
 * Keeps two paths between runs, each as the whole content of a small file, and one copy of them in
 * memory for the process. Loading and saving both run the migration first, so a file in the old
 * place is moved before the new place is read or written. Exceptions end inside these functions,
 * which leaves the caller with the values it already had.
 */
#include "editor/EditorPaths.h"

#include <fcntl.h>
#include <stdio.h>

#include <span>

#include <QString>

#include "common/files/SettingsFile.h"
#include "core/base/AtomicFile.h"
#include "core/base/DataFolder.h"
#include "editor/EditorWindowSize.h"

namespace tw {

namespace {

// The file's text with a byte-order mark honoured: UTF-8, UTF-16LE or UTF-16BE.
std::string DecodeRememberedText(std::string bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) return bytes.substr(3);
    const bool little = bytes.starts_with("\xFF\xFE");
    // Bytes without a known mark are returned unchanged, as UTF-8.
    if (!little && !bytes.starts_with("\xFE\xFF")) return bytes;
    QString text;
    // Starts behind the two mark bytes and takes whole pairs, so an odd last byte is dropped. FF
    // FE 41 00 gives a = 0x41, b = 0 and the unit 0x0041, "A".
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const auto a = std::uint8_t(bytes[i]), b = std::uint8_t(bytes[i + 1]);
        text.append(QChar(little ? char16_t(a | (b << 8)) : char16_t((a << 8) | b)));
    }
    return text.toStdString();
}

bool ReadInto(const std::filesystem::path& file, std::optional<std::string>& value) {
    auto text = ReadSettingsFile(file);
    if (text) value = DecodeRememberedText(std::move(*text));
    return true;
}

// Moves legacy to current unless current exists; false when that failed.
bool MoveLegacy(const std::filesystem::path& legacy, const std::filesystem::path& current) {
    std::error_code error;
    // A missing legacy file or an existing current one means there is nothing to move and counts
    // as success, unless the query itself failed.
    if (!std::filesystem::exists(legacy, error) || std::filesystem::exists(current, error)) return !error;
    std::filesystem::create_directories(current.parent_path(), error);
    if (error) return false;
    // RENAME_NOREPLACE: a file that appeared meanwhile is never overwritten.
    return ::renameat2(AT_FDCWD, legacy.c_str(), AT_FDCWD, current.c_str(), RENAME_NOREPLACE) == 0;
}

}  // namespace

std::filesystem::path GgpkEditorDirectoryPath() { return VuVereZaz::DataFolderPath() / GgpkEditorFolderName; }
std::filesystem::path LastExtractionPathFile() { return GgpkEditorDirectoryPath() / LastExtractionFileName; }
std::filesystem::path LastReplacementPathFile() { return GgpkEditorDirectoryPath() / LastReplacementFileName; }
std::filesystem::path LegacyLastExtractionPathFile() { return VuVereZaz::DataFolderPath() / LastExtractionFileName; }
std::filesystem::path LegacyLastReplacementPathFile() {
    return VuVereZaz::DataFolderPath() / LastReplacementFileName;
}

EditorRememberedPaths& RememberedEditorPaths() {
    static EditorRememberedPaths paths;
    return paths;
}

void EnsureEditorPathsMigrated() {
    try {
        if (!MoveLegacy(LegacyLastExtractionPathFile(), LastExtractionPathFile())) return;
        MoveLegacy(LegacyLastReplacementPathFile(), LastReplacementPathFile());
    } catch (...) {
    }
}

void LoadLastExtractionPath() {
    EnsureEditorPathsMigrated();
    auto& paths = RememberedEditorPaths();
    try {
        // An exception here also skips the second file, since both reads share one try block.
        ReadInto(LastExtractionPathFile(), paths.LastExtractionPath);
        ReadInto(LastReplacementPathFile(), paths.LastReplacementPath);
    } catch (...) {
    }
}

void SavePathToFile(std::string_view fileName, const std::string& path) {
    EnsureEditorPathsMigrated();
    try {
        const auto folder = GgpkEditorDirectoryPath();
        // The folder may not exist yet, because the migration creates it only when it has a file
        // to move.
        std::filesystem::create_directories(folder);
        VuVereZaz::WriteFileAtomically(folder / fileName,
                                       std::span(reinterpret_cast<const std::uint8_t*>(path.data()), path.size()));
    } catch (...) {
    }
}

// Writes the file only; the value in RememberedEditorPaths is left for the caller to set.
void SaveLastExtractionPath(const std::string& path) { SavePathToFile(LastExtractionFileName, path); }
void SaveLastReplacementPath(const std::string& path) { SavePathToFile(LastReplacementFileName, path); }

}  // namespace tw
