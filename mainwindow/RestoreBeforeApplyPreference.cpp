/*
 * Turns the text of a small settings file into a bool and back. Loading reads the whole file and
 * hands it to the parser, or gives nullopt when there is no readable regular file. Saving writes
 * just the word true or false, which the parser reads back as the same value.
 */
#include "mainwindow/RestoreBeforeApplyPreference.h"

#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <system_error>

#include "core/base/AsciiCase.h"
#include "core/base/AsciiSpace.h"
#include "core/base/AtomicFile.h"

namespace tw {

using VuVereZaz::AsciiEqualsIgnoreCase;
using VuVereZaz::TrimAscii;

bool ParseRestoreBeforeApplyPreference(std::string_view text) {
    // The byte order mark goes first, because it would otherwise stand before the word and keep it
    // from matching.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    text = TrimAscii(text);
    if (AsciiEqualsIgnoreCase(text, "true")) return true;
    if (AsciiEqualsIgnoreCase(text, "false")) return false;
    // Unknown text counts as ticked, so an empty file or "no" gives true.
    return text != "0";
}

std::optional<bool> LoadRestoreBeforeApplyPreference(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return ParseRestoreBeforeApplyPreference(text);
}

void SaveRestoreBeforeApplyPreference(const std::filesystem::path& path, bool ticked) {
    try {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        const std::string_view word = ticked ? "true" : "false";
        VuVereZaz::WriteFileAtomically(
            path, std::span(reinterpret_cast<const std::uint8_t*>(word.data()), word.size()));
    } catch (...) {
        // Ignored by design: the box keeps its state and nothing is reported.
    }
}

}  // namespace tw
