/*
 * Turns the raw bytes of a theme document into a JSON value in three steps: the byte-order mark
 * picks the decoder and gives UTF-8 text, trailing commas are blanked in a copy of that text, and
 * nlohmann::json parses the copy with comments allowed and nesting limited. Reading a file is a
 * separate call, so bytes from another source can enter at the decoding step and text at the
 * parsing step. The order matters: the comma pass compares single characters and therefore needs
 * UTF-8, and the parser itself refuses trailing commas.
 */
#include "themes/ThemeJson.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/base/InvariantText.h"
#include "core/base/TwError.h"

namespace tw {
namespace {

using VuVereZaz::ErrorKind;

// Input shorter than the mark never matches, which keeps the indexing in range: a document of just
// FF FE fails the four-byte UTF-32 test and is then taken as empty UTF-16 text.
bool StartsWith(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> mark) {
    if (bytes.size() < mark.size()) return false;
    std::size_t i = 0;
    for (std::uint8_t b : mark)
        if (bytes[i++] != b) return false;
    return true;
}

// Joins byte pairs into UTF-16 units. Surrogates are stored as they come and left to Utf16ToUtf8.
// Five bytes give two units and one U+FFFD.
std::string FromUtf16(std::span<const std::uint8_t> bytes, bool bigEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2 + 1);
    std::size_t i = 0;
    // Written as i + 1 < size because size - 1 would wrap around for an empty span.
    for (; i + 1 < bytes.size(); i += 2)
        units.push_back(bigEndian ? char16_t(bytes[i] << 8 | bytes[i + 1]) : char16_t(bytes[i + 1] << 8 | bytes[i]));
    if (i < bytes.size()) units.push_back(u'\uFFFD');  // a dangling odd byte
    return VuVereZaz::Utf16ToUtf8(units);
}

std::string FromUtf32(std::span<const std::uint8_t> bytes, bool bigEndian) {
    std::u32string points;
    points.reserve(bytes.size() / 4 + 1);
    std::size_t i = 0;
    for (; i + 3 < bytes.size(); i += 4) {
        const std::uint32_t v = bigEndian ? std::uint32_t(bytes[i]) << 24 | std::uint32_t(bytes[i + 1]) << 16 |
                                                std::uint32_t(bytes[i + 2]) << 8 | bytes[i + 3]
                                          : std::uint32_t(bytes[i + 3]) << 24 | std::uint32_t(bytes[i + 2]) << 16 |
                                                std::uint32_t(bytes[i + 1]) << 8 | bytes[i];
        points.push_back(char32_t(v));
    }
    // One to three leftover bytes cannot form a code point, so together they become a single
    // replacement character.
    if (i < bytes.size()) points.push_back(U'\uFFFD');
    return VuVereZaz::Utf32ToUtf8(points);
}

// Skips blanks and comments from `i`; returns the index of the next other character.
std::size_t SkipBlanksAndComments(std::string_view text, std::size_t i) {
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const std::size_t end = text.find("*/", i + 2);
            // An unclosed block comment swallows the rest of the text; the parser later sees the
            // same text and reports it.
            if (end == std::string_view::npos) return text.size();
            i = end + 2;
        } else {
            // A lone slash ends the skipping too. A result equal to the starting index tells the
            // caller that nothing was skipped.
            break;
        }
    }
    return i;
}

}  // namespace

std::vector<std::uint8_t> ReadThemeFileBytes(const std::filesystem::path& path) {
    std::error_code error;
    // The overload with an error code does not throw. A status that cannot be determined counts as
    // not existing in the check below.
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status))
        VuVereZaz::Throw(ErrorKind::FileNotFound, "Could not find file '" + path.string() + "'.");
    // Checked before opening, since on Linux a directory can be opened for reading and fail only
    // at the first read.
    if (std::filesystem::is_directory(status))
        VuVereZaz::Throw(ErrorKind::UnauthorizedAccess, "Access to the path '" + path.string() + "' is denied.");
    std::ifstream in(path, std::ios::binary);
    if (!in) VuVereZaz::Throw(ErrorKind::IO, "Could not open file '" + path.string() + "'.");
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) VuVereZaz::Throw(ErrorKind::IO, "Could not read file '" + path.string() + "'.");
    return bytes;
}

std::string DecodeThemeJsonText(std::span<const std::uint8_t> bytes) {
    // UTF-32 LE first: its mark begins with the UTF-16 LE mark.
    if (StartsWith(bytes, {0xFF, 0xFE, 0x00, 0x00})) return FromUtf32(bytes.subspan(4), false);
    if (StartsWith(bytes, {0x00, 0x00, 0xFE, 0xFF})) return FromUtf32(bytes.subspan(4), true);
    // Reached by FF FE 7B 00, whose third byte rules out the UTF-32 mark; the remaining two bytes
    // decode to "{".
    if (StartsWith(bytes, {0xFF, 0xFE})) return FromUtf16(bytes.subspan(2), false);
    if (StartsWith(bytes, {0xFE, 0xFF})) return FromUtf16(bytes.subspan(2), true);
    // Trims the mark without returning, so marked and unmarked UTF-8 share the plain copy below.
    if (StartsWith(bytes, {0xEF, 0xBB, 0xBF})) bytes = bytes.subspan(3);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string BlankTrailingCommas(std::string_view text) {
    std::string out(text);
    // The last character seen outside blanks and comments; '\0' means none yet.
    char lastSignificant = '\0';
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t next = SkipBlanksAndComments(text, i);
        if (next != i) {
            i = next;
            continue;
        }
        const char c = text[i];
        // Strings are passed over whole, so commas, brackets and slashes in them have no effect. A
        // backslash skips two characters, which keeps an escaped quote from ending the string.
        if (c == '"') {
            ++i;
            while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
            ++i;
            lastSignificant = '"';
            continue;
        }
        if (c == ',') {
            // Only after a value: "{," and ",," stay for the parser to refuse.
            const bool afterValue = lastSignificant != '\0' && lastSignificant != '{' && lastSignificant != '[' &&
                                    lastSignificant != ',' && lastSignificant != ':';
            // Only looks ahead: i still advances by one, and the main loop skips the same blanks
            // and comments again.
            const std::size_t following = SkipBlanksAndComments(text, i + 1);
            if (afterValue && following < text.size() && (text[following] == '}' || text[following] == ']')) {
                out[i] = ' ';
                lastSignificant = ' ';  // the comma is gone; the value before it still ends here
                ++i;
                continue;
            }
        }
        lastSignificant = c;
        ++i;
    }
    return out;
}

nlohmann::json ParseThemeJsonText(std::string_view utf8) {
    const std::string text = BlankTrailingCommas(utf8);
    // The parser passes the number of enclosing containers as depth, 0 for the outermost. With a
    // limit of 64, the 64th nested container arrives with depth 63 and passes, while the 65th
    // arrives with 64 and is refused.
    const nlohmann::json::parser_callback_t limitDepth = [](int depth, nlohmann::json::parse_event_t event,
                                                            nlohmann::json&) {
        if ((event == nlohmann::json::parse_event_t::object_start ||
             event == nlohmann::json::parse_event_t::array_start) &&
            depth >= kThemeJsonMaxDepth)
            VuVereZaz::Throw(ErrorKind::Json, "The maximum configured depth of " +
                                                  std::to_string(kThemeJsonMaxDepth) + " has been exceeded.");
        return true;
    };
    try {
        // The two flags turn on exceptions, which the handler below relies on, and the skipping of
        // comments.
        return nlohmann::json::parse(text, limitDepth, true, true);
    } catch (const nlohmann::json::exception& e) {
        // "[json.exception.parse_error.101] parse error at line 3, column 17: ..." without the library's tag.
        std::string_view message = e.what();
        // For the tag shown above, find returns 31, so 33 characters go and the message starts at
        // "parse error".
        if (message.starts_with("[json.exception.")) message.remove_prefix(std::min(message.size(), message.find("] ") + 2));
        VuVereZaz::Throw(ErrorKind::Json, std::string(message));
    }
}

nlohmann::json ParseThemeJson(std::span<const std::uint8_t> bytes) { return ParseThemeJsonText(DecodeThemeJsonText(bytes)); }

}  // namespace tw
