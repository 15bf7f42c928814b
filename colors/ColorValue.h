// A colour as the colour-mods window keeps it: alpha, red, green and blue,
// 8 bits each, equal when all four are. Its text form is the web colour name
// when the value has one (the first of the web list for values with two
// names, "Aqua" not "Cyan"), else "#aarrggbb".
#pragma once

#include <cstdint>
#include <optional>

#include <QString>
#include <QStringView>

namespace tw {

struct ColorValue {
    std::uint8_t A = 0;
    std::uint8_t R = 0;
    std::uint8_t G = 0;
    std::uint8_t B = 0;

    static constexpr ColorValue Opaque(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {255, r, g, b}; }
    std::uint32_t Argb() const noexcept { return std::uint32_t(A) << 24 | R << 16 | G << 8 | B; }

    QString ToString() const;
    // A web colour name (any case) or "#" with 3 (rgb), 4 (argb), 6 (rrggbb)
    // or 8 (aarrggbb) hex digits; nothing for any other text.
    static std::optional<ColorValue> Parse(QStringView text);

    friend bool operator==(const ColorValue&, const ColorValue&) = default;
};

}  // namespace tw
