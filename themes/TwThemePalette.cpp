/*
 * Lists the colour members of both palettes as name and member-pointer pairs, and builds the text
 * forms and hashes by walking those lists. A colour therefore needs one entry in its list to be
 * printed and hashed, while the remaining members are handled by hand. The order of the lists
 * matters outside this code as well, because the built-in colour tables are read by position
 * against them.
 */
#include "themes/TwThemePalette.h"

#include <charconv>

namespace tw {
namespace {

// The name text and the member pointer come from the same token, so they cannot drift apart when a
// member is renamed.
#define TW_PALETTE_COLOR(name) PaletteColorMember{#name, &TwThemePalette::name}
#define TW_SYNTAX_COLOR(name) SyntaxColorMember{#name, &TwSyntaxPalette::name}

// The result depends on the order of the calls, so two palettes with the same colours on different
// members normally hash differently. With seed 0 the shifts vanish and the result is value plus
// the constant, so even a zero value changes the seed. Unsigned overflow simply wraps.
std::size_t Combine(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
}

// Shortest text that reads back as the same double: 1 -> "1", 1.5 -> "1.5".
std::string NumberText(double value) {
    // The shortest form of a double takes at most 24 characters, so 32 always suffice and the
    // error code needs no check. to_chars writes no terminator, hence the string is built from the
    // end pointer.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace

// Must follow the declaration order. Index 27 is CompactCheckBoxGlyph and index 28 ProgressTrack,
// and the text form puts the thickness between them.
const std::array<PaletteColorMember, 39> kPaletteColorMembers{
    TW_PALETTE_COLOR(WindowBackground),       TW_PALETTE_COLOR(SurfaceBackground),
    TW_PALETTE_COLOR(HeaderBackground),       TW_PALETTE_COLOR(PanelBackground),
    TW_PALETTE_COLOR(ControlBackground),      TW_PALETTE_COLOR(ControlHoverBackground),
    TW_PALETTE_COLOR(ControlPressedBackground), TW_PALETTE_COLOR(ControlForeground),
    TW_PALETTE_COLOR(Text),                   TW_PALETTE_COLOR(MutedText),
    TW_PALETTE_COLOR(DisabledText),           TW_PALETTE_COLOR(Border),
    TW_PALETTE_COLOR(FocusBorder),            TW_PALETTE_COLOR(Accent),
    TW_PALETTE_COLOR(AccentSecondary),        TW_PALETTE_COLOR(Danger),
    TW_PALETTE_COLOR(SelectionBackground),    TW_PALETTE_COLOR(SelectionForeground),
    TW_PALETTE_COLOR(InputPlaceholder),       TW_PALETTE_COLOR(ButtonBackground),
    TW_PALETTE_COLOR(ButtonForeground),       TW_PALETTE_COLOR(ButtonHoverBackground),
    TW_PALETTE_COLOR(ButtonPressedBackground), TW_PALETTE_COLOR(ButtonPressedBorder),
    TW_PALETTE_COLOR(SelectedButtonForeground), TW_PALETTE_COLOR(CheckBackground),
    TW_PALETTE_COLOR(CheckBoxBorder),         TW_PALETTE_COLOR(CompactCheckBoxGlyph),
    TW_PALETTE_COLOR(ProgressTrack),          TW_PALETTE_COLOR(ProgressValue),
    TW_PALETTE_COLOR(ProgressForeground),     TW_PALETTE_COLOR(ListHoverBackground),
    TW_PALETTE_COLOR(ListSelectedBackground), TW_PALETTE_COLOR(ListSelectedForeground),
    TW_PALETTE_COLOR(ScrollbarThumb),         TW_PALETTE_COLOR(ScrollbarThumbHover),
    TW_PALETTE_COLOR(EditorBackground),       TW_PALETTE_COLOR(EditorForeground),
    TW_PALETTE_COLOR(EditorLineNumbers),
};

// Entry 0, Foreground, takes position 39 of a built-in's colours, and entry 10, Constant, takes
// position 49.
const std::array<SyntaxColorMember, 11> kSyntaxColorMembers{
    TW_SYNTAX_COLOR(Foreground), TW_SYNTAX_COLOR(Keyword),  TW_SYNTAX_COLOR(String),
    TW_SYNTAX_COLOR(Comment),    TW_SYNTAX_COLOR(Number),   TW_SYNTAX_COLOR(Type),
    TW_SYNTAX_COLOR(Method),     TW_SYNTAX_COLOR(Property), TW_SYNTAX_COLOR(Operator),
    TW_SYNTAX_COLOR(Preprocessor), TW_SYNTAX_COLOR(Constant),
};

#undef TW_PALETTE_COLOR
#undef TW_SYNTAX_COLOR

// The switch has no default, which lets a compiler warn when a new kind is not handled.
std::string ToString(TwThemeKind kind) {
    switch (kind) {
        case TwThemeKind::Nord: return "Nord";
        case TwThemeKind::AtomOneLight: return "AtomOneLight";
        case TwThemeKind::VisualStudioLight: return "VisualStudioLight";
        case TwThemeKind::TarnwickDark: return "TarnwickDark";
        case TwThemeKind::OneDarkPro: return "OneDarkPro";
        case TwThemeKind::Custom: return "Custom";
    }
    // Reached by a value cast from outside the enum: 9 gives "9".
    return std::to_string(static_cast<std::int32_t>(kind));
}

std::string TwSyntaxPalette::ToString() const {
    std::string text = "TwSyntaxPalette { ";
    bool first = true;
    for (const auto& member : kSyntaxColorMembers) {
        if (!first) text += ", ";
        first = false;
        text += member.Name;
        text += " = ";
        text += (this->*member.Member).ToString();
    }
    return text + " }";
}

std::string TwThemePalette::ToString() const {
    // The tw:: qualifier is needed because inside this class the member ToString hides the free
    // function.
    std::string text = "TwThemePalette { Kind = " + tw::ToString(Kind) + ", DisplayName = " + DisplayName +
                       ", IsLight = " + (IsLight ? "True" : "False");
    for (std::size_t i = 0; i < kPaletteColorMembers.size(); ++i) {
        // True once, at index 28, which places the thickness where it is declared.
        if (i == kColorMembersBeforeThickness) {
            text += ", CheckMarkStrokeThickness = " + NumberText(CheckMarkStrokeThickness);
        }
        text += ", ";
        text += kPaletteColorMembers[i].Name;
        text += " = ";
        text += (this->*kPaletteColorMembers[i].Member).ToString();
    }
    return text + ", Syntax = " + Syntax.ToString() + " }";
}

}  // namespace tw

// Covers the same members that equality compares, so equal values hash alike, as unordered
// containers require.
std::size_t std::hash<tw::TwSyntaxPalette>::operator()(const tw::TwSyntaxPalette& p) const noexcept {
    std::size_t seed = 0;
    for (const auto& member : tw::kSyntaxColorMembers) seed = tw::Combine(seed, std::hash<tw::TwColor>{}(p.*member.Member));
    return seed;
}

// A new member must be added here by hand unless it is a listed colour. Values serve only within
// one run, since std::hash promises no stable results between runs.
std::size_t std::hash<tw::TwThemePalette>::operator()(const tw::TwThemePalette& p) const noexcept {
    std::size_t seed = std::hash<std::int32_t>{}(static_cast<std::int32_t>(p.Kind));
    seed = tw::Combine(seed, std::hash<std::string>{}(p.DisplayName));
    seed = tw::Combine(seed, std::hash<bool>{}(p.IsLight));
    for (const auto& member : tw::kPaletteColorMembers) seed = tw::Combine(seed, std::hash<tw::TwColor>{}(p.*member.Member));
    // Mixed in after the colours and not at its declared place; any fixed order will do.
    seed = tw::Combine(seed, std::hash<double>{}(p.CheckMarkStrokeThickness));
    return tw::Combine(seed, std::hash<tw::TwSyntaxPalette>{}(p.Syntax));
}
