/*
 * Turns colour text into TwColor values and back. Text that starts with "#" goes to the
 * hexadecimal reader and other text to the table of names; both report failure as an empty
 * optional, which Parse turns into an exception. The writer leaves alpha out when the colour is
 * opaque, and what it writes reads back as the same value.
 */
#include "themes/TwColorText.h"

#include <cstdio>

#include "core/base/AsciiSpace.h"
#include "core/base/TwError.h"

namespace tw {
namespace {

using VuVereZaz::IsAsciiBlank;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<TwColor> ParseHex(std::string_view digits) {
    const auto n = digits.size();
    if (n != 3 && n != 4 && n != 6 && n != 8) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : digits) {
        const int d = HexDigit(c);
        if (d < 0) return std::nullopt;
        // Each digit pushes the earlier ones up four bits; "F80" grows through 0xFF and 0xFF88 to
        // 0xFF8800.
        value = (value << 4) | static_cast<std::uint32_t>(d);
        if (n <= 4) value = (value << 4) | static_cast<std::uint32_t>(d);  // "#8000" is "#88000000"
    }
    // Three or six digits leave the top byte zero, which would mean fully transparent, so the
    // colour is made opaque here.
    if (n == 3 || n == 6) value |= 0xFF000000u;
    return TwColor::FromUInt32(value);
}

}  // namespace

TwColor TwColorText::Parse(std::optional<std::string_view> text) {
    if (!text) VuVereZaz::Throw(VuVereZaz::ErrorKind::Argument, "Value cannot be null.", "s");
    std::optional<TwColor> color;
    if (!text->empty() && text->front() == '#') {
        color = ParseHex(text->substr(1));
    } else {
        color = KnownColorByName(*text);
    }
    if (!color) {
        VuVereZaz::Throw(VuVereZaz::ErrorKind::Format, "Invalid color string: '" + std::string(*text) + "'.");
    }
    return *color;
}

TwColor TwColorText::ParseOrFallback(std::optional<std::string_view> text, TwColor fallback) {
    if (!text || IsAsciiBlank(*text)) return fallback;
    return Parse(text);
}

std::string TwColorText::Hex(TwColor color) {
    // Room for "#AARRGGBB" and the terminating null.
    char text[10];
    if (color.A == 255) {
        std::snprintf(text, sizeof text, "#%02X%02X%02X", color.R, color.G, color.B);
    } else {
        std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", color.A, color.R, color.G, color.B);
    }
    return text;
}

}  // namespace tw
