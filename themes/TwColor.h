// A colour as the themes store it: alpha, red, green and blue, one byte each.
// Exact value equality; windows turn it into a QColor only where they paint.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

struct TwColor {
    std::uint8_t A = 0;
    std::uint8_t R = 0;
    std::uint8_t G = 0;
    std::uint8_t B = 0;

    static constexpr TwColor FromArgb(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return TwColor{a, r, g, b};
    }
    static constexpr TwColor FromRgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return TwColor{255, r, g, b}; }
    static constexpr TwColor FromUInt32(std::uint32_t argb) {
        return TwColor{static_cast<std::uint8_t>(argb >> 24), static_cast<std::uint8_t>(argb >> 16),
                       static_cast<std::uint8_t>(argb >> 8), static_cast<std::uint8_t>(argb)};
    }
    constexpr std::uint32_t ToUInt32() const {
        return (std::uint32_t{A} << 24) | (std::uint32_t{R} << 16) | (std::uint32_t{G} << 8) | std::uint32_t{B};
    }

    constexpr bool operator==(const TwColor&) const = default;

    // Diagnostics form: a known colour name ("White"), else "#" and eight
    // lower-case digits alpha first ("#ff2e3440").
    std::string ToString() const;
};

// The standard colour names ("AliceBlue" … "YellowGreen", "Transparent"),
// matched ignoring case; nothing for any other text.
std::optional<TwColor> KnownColorByName(std::string_view name);
// The name of a known colour with exactly this value, if there is one.
std::optional<std::string_view> KnownColorName(TwColor color);

}  // namespace tw

template <>
struct std::hash<tw::TwColor> {
    std::size_t operator()(const tw::TwColor& c) const noexcept { return std::hash<std::uint32_t>{}(c.ToUInt32()); }
};
