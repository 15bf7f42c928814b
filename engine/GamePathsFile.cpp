/*
 * Reads and writes a small line-based list of folders and looks up two user folders in the main
 * log's placeholder table. Reading loads the whole file, splits it by hand and pads the result, so
 * a caller can index each platform without checking the size. Surplus lines are returned too, so a
 * caller that changes one entry and writes the vector back keeps them.
 */
#include "engine/GamePathsFile.h"

#include <fstream>
#include <iterator>
#include <string_view>

#include "common/log/MainLog.h"
#include "core/base/AtomicFile.h"
#include "core/base/TwError.h"

namespace tw {

namespace {

std::filesystem::path PlaceholderFolder(std::string_view placeholder) {
    for (const auto& [folder, name] : MainWindowLog::GetSensitivePathPlaceholders()) {
        if (name == placeholder) return folder;
    }
    return {};
}

}  // namespace

std::vector<std::string> ReadGamePathsFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) VuVereZaz::Throw(VuVereZaz::ErrorKind::IO, "Could not read '" + file.string() + "'.");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) VuVereZaz::Throw(VuVereZaz::ErrorKind::IO, "Could not read '" + file.string() + "'.");
    std::string_view rest(text);
    if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);

    std::vector<std::string> lines;
    // A line break at the very end adds no entry: "a\n\nb\n" gives "a", "" and "b", so written
    // entries read back under the same indexes.
    while (!rest.empty()) {
        const auto end = rest.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            lines.emplace_back(rest);
            break;
        }
        lines.emplace_back(rest.substr(0, end));
        // "\r\n" must count as one break, or an empty entry would shift the later platforms by one
        // index.
        const bool crlf = rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n';
        rest.remove_prefix(end + (crlf ? 2 : 1));
    }
    if (lines.size() < kGamePathPlatforms) lines.resize(kGamePathPlatforms);
    return lines;
}

void WriteGamePathsFile(const std::filesystem::path& file, const std::vector<std::string>& entries) {
    std::string text;
    for (const auto& entry : entries) {
        text += entry;
        text += '\n';
    }
    VuVereZaz::WriteFileAtomically(
        file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::filesystem::path LocalApplicationDataFolder() { return PlaceholderFolder("%LOCALAPPDATA%"); }

std::filesystem::path UserHomeFolder() { return PlaceholderFolder("%USERPROFILE%"); }

}  // namespace tw
