/*
 * Translates between colours and their standard names, and writes a colour as text. Both lookups
 * walk one constant table from the start, so the order of its rows decides which name a colour
 * gets when two names share a value. ToString tries the name first and falls back to hexadecimal
 * digits.
 */
#include "themes/TwColor.h"

#include <array>
#include <cstdio>

#include "core/base/AsciiCase.h"

namespace tw {
namespace {

// One row of the table. The name is a view of a string literal, so it stays valid for the whole
// run and may be handed out without a copy.
struct NamedColor {
    std::string_view Name;
    // Alpha in the top byte, then red, green and blue: 0xFFF0F8FF is opaque, with red F0, green F8
    // and blue FF.
    std::uint32_t Argb;
};

// The standard colour names with their values, in name order.
constexpr std::array kKnownColors{
    NamedColor{"AliceBlue", 0xFFF0F8FF},       NamedColor{"AntiqueWhite", 0xFFFAEBD7},
    NamedColor{"Aqua", 0xFF00FFFF},            NamedColor{"Aquamarine", 0xFF7FFFD4},
    NamedColor{"Azure", 0xFFF0FFFF},           NamedColor{"Beige", 0xFFF5F5DC},
    NamedColor{"Bisque", 0xFFFFE4C4},          NamedColor{"Black", 0xFF000000},
    NamedColor{"BlanchedAlmond", 0xFFFFEBCD},  NamedColor{"Blue", 0xFF0000FF},
    NamedColor{"BlueViolet", 0xFF8A2BE2},      NamedColor{"Brown", 0xFFA52A2A},
    NamedColor{"BurlyWood", 0xFFDEB887},       NamedColor{"CadetBlue", 0xFF5F9EA0},
    NamedColor{"Chartreuse", 0xFF7FFF00},      NamedColor{"Chocolate", 0xFFD2691E},
    NamedColor{"Coral", 0xFFFF7F50},           NamedColor{"CornflowerBlue", 0xFF6495ED},
    NamedColor{"Cornsilk", 0xFFFFF8DC},        NamedColor{"Crimson", 0xFFDC143C},
    NamedColor{"Cyan", 0xFF00FFFF},            NamedColor{"DarkBlue", 0xFF00008B},
    NamedColor{"DarkCyan", 0xFF008B8B},        NamedColor{"DarkGoldenrod", 0xFFB8860B},
    NamedColor{"DarkGray", 0xFFA9A9A9},        NamedColor{"DarkGreen", 0xFF006400},
    NamedColor{"DarkKhaki", 0xFFBDB76B},       NamedColor{"DarkMagenta", 0xFF8B008B},
    NamedColor{"DarkOliveGreen", 0xFF556B2F},  NamedColor{"DarkOrange", 0xFFFF8C00},
    NamedColor{"DarkOrchid", 0xFF9932CC},      NamedColor{"DarkRed", 0xFF8B0000},
    NamedColor{"DarkSalmon", 0xFFE9967A},      NamedColor{"DarkSeaGreen", 0xFF8FBC8F},
    NamedColor{"DarkSlateBlue", 0xFF483D8B},   NamedColor{"DarkSlateGray", 0xFF2F4F4F},
    NamedColor{"DarkTurquoise", 0xFF00CED1},   NamedColor{"DarkViolet", 0xFF9400D3},
    NamedColor{"DeepPink", 0xFFFF1493},        NamedColor{"DeepSkyBlue", 0xFF00BFFF},
    NamedColor{"DimGray", 0xFF696969},         NamedColor{"DodgerBlue", 0xFF1E90FF},
    NamedColor{"Firebrick", 0xFFB22222},       NamedColor{"FloralWhite", 0xFFFFFAF0},
    NamedColor{"ForestGreen", 0xFF228B22},     NamedColor{"Fuchsia", 0xFFFF00FF},
    NamedColor{"Gainsboro", 0xFFDCDCDC},       NamedColor{"GhostWhite", 0xFFF8F8FF},
    NamedColor{"Gold", 0xFFFFD700},            NamedColor{"Goldenrod", 0xFFDAA520},
    NamedColor{"Gray", 0xFF808080},            NamedColor{"Green", 0xFF008000},
    NamedColor{"GreenYellow", 0xFFADFF2F},     NamedColor{"Honeydew", 0xFFF0FFF0},
    NamedColor{"HotPink", 0xFFFF69B4},         NamedColor{"IndianRed", 0xFFCD5C5C},
    NamedColor{"Indigo", 0xFF4B0082},          NamedColor{"Ivory", 0xFFFFFFF0},
    NamedColor{"Khaki", 0xFFF0E68C},           NamedColor{"Lavender", 0xFFE6E6FA},
    NamedColor{"LavenderBlush", 0xFFFFF0F5},   NamedColor{"LawnGreen", 0xFF7CFC00},
    NamedColor{"LemonChiffon", 0xFFFFFACD},    NamedColor{"LightBlue", 0xFFADD8E6},
    NamedColor{"LightCoral", 0xFFF08080},      NamedColor{"LightCyan", 0xFFE0FFFF},
    NamedColor{"LightGoldenrodYellow", 0xFFFAFAD2}, NamedColor{"LightGray", 0xFFD3D3D3},
    NamedColor{"LightGreen", 0xFF90EE90},      NamedColor{"LightPink", 0xFFFFB6C1},
    NamedColor{"LightSalmon", 0xFFFFA07A},     NamedColor{"LightSeaGreen", 0xFF20B2AA},
    NamedColor{"LightSkyBlue", 0xFF87CEFA},    NamedColor{"LightSlateGray", 0xFF778899},
    NamedColor{"LightSteelBlue", 0xFFB0C4DE},  NamedColor{"LightYellow", 0xFFFFFFE0},
    NamedColor{"Lime", 0xFF00FF00},            NamedColor{"LimeGreen", 0xFF32CD32},
    NamedColor{"Linen", 0xFFFAF0E6},           NamedColor{"Magenta", 0xFFFF00FF},
    NamedColor{"Maroon", 0xFF800000},          NamedColor{"MediumAquamarine", 0xFF66CDAA},
    NamedColor{"MediumBlue", 0xFF0000CD},      NamedColor{"MediumOrchid", 0xFFBA55D3},
    NamedColor{"MediumPurple", 0xFF9370DB},    NamedColor{"MediumSeaGreen", 0xFF3CB371},
    NamedColor{"MediumSlateBlue", 0xFF7B68EE}, NamedColor{"MediumSpringGreen", 0xFF00FA9A},
    NamedColor{"MediumTurquoise", 0xFF48D1CC}, NamedColor{"MediumVioletRed", 0xFFC71585},
    NamedColor{"MidnightBlue", 0xFF191970},    NamedColor{"MintCream", 0xFFF5FFFA},
    NamedColor{"MistyRose", 0xFFFFE4E1},       NamedColor{"Moccasin", 0xFFFFE4B5},
    NamedColor{"NavajoWhite", 0xFFFFDEAD},     NamedColor{"Navy", 0xFF000080},
    NamedColor{"OldLace", 0xFFFDF5E6},         NamedColor{"Olive", 0xFF808000},
    NamedColor{"OliveDrab", 0xFF6B8E23},       NamedColor{"Orange", 0xFFFFA500},
    NamedColor{"OrangeRed", 0xFFFF4500},       NamedColor{"Orchid", 0xFFDA70D6},
    NamedColor{"PaleGoldenrod", 0xFFEEE8AA},   NamedColor{"PaleGreen", 0xFF98FB98},
    NamedColor{"PaleTurquoise", 0xFFAFEEEE},   NamedColor{"PaleVioletRed", 0xFFDB7093},
    NamedColor{"PapayaWhip", 0xFFFFEFD5},      NamedColor{"PeachPuff", 0xFFFFDAB9},
    NamedColor{"Peru", 0xFFCD853F},            NamedColor{"Pink", 0xFFFFC0CB},
    NamedColor{"Plum", 0xFFDDA0DD},            NamedColor{"PowderBlue", 0xFFB0E0E6},
    NamedColor{"Purple", 0xFF800080},          NamedColor{"Red", 0xFFFF0000},
    NamedColor{"RosyBrown", 0xFFBC8F8F},       NamedColor{"RoyalBlue", 0xFF4169E1},
    NamedColor{"SaddleBrown", 0xFF8B4513},     NamedColor{"Salmon", 0xFFFA8072},
    NamedColor{"SandyBrown", 0xFFF4A460},      NamedColor{"SeaGreen", 0xFF2E8B57},
    NamedColor{"SeaShell", 0xFFFFF5EE},        NamedColor{"Sienna", 0xFFA0522D},
    NamedColor{"Silver", 0xFFC0C0C0},          NamedColor{"SkyBlue", 0xFF87CEEB},
    NamedColor{"SlateBlue", 0xFF6A5ACD},       NamedColor{"SlateGray", 0xFF708090},
    NamedColor{"Snow", 0xFFFFFAFA},            NamedColor{"SpringGreen", 0xFF00FF7F},
    NamedColor{"SteelBlue", 0xFF4682B4},       NamedColor{"Tan", 0xFFD2B48C},
    NamedColor{"Teal", 0xFF008080},            NamedColor{"Thistle", 0xFFD8BFD8},
    NamedColor{"Tomato", 0xFFFF6347},          NamedColor{"Transparent", 0x00FFFFFF},
    NamedColor{"Turquoise", 0xFF40E0D0},       NamedColor{"Violet", 0xFFEE82EE},
    NamedColor{"Wheat", 0xFFF5DEB3},           NamedColor{"White", 0xFFFFFFFF},
    NamedColor{"WhiteSmoke", 0xFFF5F5F5},      NamedColor{"Yellow", 0xFFFFFF00},
    NamedColor{"YellowGreen", 0xFF9ACD32},
};

}  // namespace

// Accepts names from the table in any ASCII letter case, so "aliceblue" gives 0xFFF0F8FF. Names
// that share a value, such as Aqua and Cyan, both work here, although the reverse lookup returns
// just one of them. Hexadecimal text is not handled and gives nullopt.
std::optional<TwColor> KnownColorByName(std::string_view name) {
    for (const auto& known : kKnownColors) {
        // The whole name must match: surrounding blanks are not trimmed, and the spelling "Grey"
        // finds nothing because the table has "Gray".
        if (VuVereZaz::AsciiEqualsIgnoreCase(known.Name, name)) return TwColor::FromUInt32(known.Argb);
    }
    // Also the result for an empty name, since no row has one.
    return std::nullopt;
}

// The match covers all 32 bits, alpha included. Opaque red, 0xFFFF0000, is "Red", while the same
// red at half opacity, 0x80FF0000, has no name.
std::optional<std::string_view> KnownColorName(TwColor color) {
    // First in name order, so Aqua rather than Cyan, Fuchsia rather than Magenta.
    const auto argb = color.ToUInt32();
    // The scan must run from the front and stop at the first hit; sorting the table differently or
    // searching it another way could change the names that ToString writes.
    for (const auto& known : kKnownColors) {
        // Transparent is stored as 0x00FFFFFF, so a fully transparent black, 0x00000000, does not
        // match it and ends up as digits.
        if (known.Argb == argb) return known.Name;
    }
    return std::nullopt;
}

// Gives a name where the table has one, otherwise "#" and eight lower-case digits with alpha
// first: 0x80FF0000 becomes "#80ff0000". A name written here leads back to the same colour through
// KnownColorByName; the digit form does not, as that lookup knows names only.
std::string TwColor::ToString() const {
    if (auto name = KnownColorName(*this)) return std::string(*name);
    // Exactly enough for "#", eight digits and the terminating zero.
    char text[10];
    // The padding to eight digits matters for colours with a low alpha: 0x00000000 is written as
    // "#00000000" rather than "#0". The cast gives the argument the unsigned type that %x expects.
    std::snprintf(text, sizeof text, "#%08x", static_cast<unsigned>(ToUInt32()));
    // The conversion to std::string copies the characters, so nothing refers to the local buffer
    // after the return.
    return text;
}

}  // namespace tw
