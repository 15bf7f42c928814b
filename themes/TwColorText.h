// Colour texts of theme files and the resource table: "#" with 3, 4, 6 or 8
// hexadecimal digits (alpha first; 3 and 4 digits doubled) or a standard
// colour name, read; "#RRGGBB" when opaque, else "#AARRGGBB", written.
// The functional forms (rgb(), hsl()…) are not read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "themes/TwColor.h"

namespace tw {

struct TwColorText {
    // Absent text fails as Argument; text that is no colour fails as Format
    // "Invalid color string: '<text>'.".
    static TwColor Parse(std::optional<std::string_view> text);
    // Absent, empty or white-space text gives the fallback; anything else
    // goes through Parse, so present but malformed text still fails.
    static TwColor ParseOrFallback(std::optional<std::string_view> text, TwColor fallback);
    // Upper-case digits: "#2E3440", "#66D8DEE9".
    static std::string Hex(TwColor color);
};

}  // namespace tw
