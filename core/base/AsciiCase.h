// Letter-case rules of archive paths: ASCII letters only, as the game's paths are ASCII.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace VuVereZaz {

constexpr char AsciiLower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

inline bool AsciiEqualsIgnoreCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

inline bool AsciiStartsWithIgnoreCase(std::string_view text, std::string_view prefix) noexcept {
    return text.size() >= prefix.size() && AsciiEqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// Eight bytes at once with 'A'..'Z' turned into 'a'..'z'; other bytes unchanged.
inline std::uint64_t AsciiLower8(std::uint64_t x) noexcept {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    const std::uint64_t low7 = x & (0x7F * ones);
    const std::uint64_t aboveZ = low7 + (0x7F - 'Z') * ones;    // high bit set for > 'Z'
    const std::uint64_t fromA = low7 + (0x80 - 'A') * ones;     // high bit set for >= 'A'
    const std::uint64_t upper = (fromA ^ aboveZ) & ~x & (0x80 * ones);
    return x | (upper >> 2);
}

}  // namespace VuVereZaz
