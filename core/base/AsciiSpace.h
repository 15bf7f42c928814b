// White space as the tool's own texts count it: the six ASCII spaces
// (" \t\n\v\f\r"), whatever the locale.
#pragma once

#include <string_view>

namespace VuVereZaz {

inline constexpr std::string_view kAsciiSpaces = " \t\n\v\f\r";

constexpr bool IsAsciiSpace(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Empty or only ASCII spaces.
constexpr bool IsAsciiBlank(std::string_view text) noexcept {
    return text.find_first_not_of(kAsciiSpaces) == std::string_view::npos;
}

// text without its leading and trailing ASCII spaces.
constexpr std::string_view TrimAscii(std::string_view text) noexcept {
    while (!text.empty() && IsAsciiSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsAsciiSpace(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace VuVereZaz
