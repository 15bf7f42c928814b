// The theme values: the kind of a built-in theme, the 11 editor syntax
// colours and the palette of 39 interface colours with the check-mark
// thickness and the syntax colours. Plain values: member-wise equality and
// hash, structured bindings in declaration order, a diagnostics text form.
// A variant is a copy with some members changed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "themes/TwColor.h"

namespace tw {

enum class TwThemeKind : std::int32_t {
    Nord = 0,
    AtomOneLight = 1,
    VisualStudioLight = 2,
    TarnwickDark = 3,
    OneDarkPro = 4,
    Custom = 5,
};

// The member name ("TarnwickDark"), which is also a built-in theme's id; a
// value that names no member prints as its number.
std::string ToString(TwThemeKind kind);

struct TwSyntaxPalette {
    TwColor Foreground;
    TwColor Keyword;
    TwColor String;
    TwColor Comment;
    TwColor Number;
    TwColor Type;
    TwColor Method;
    TwColor Property;
    TwColor Operator;
    TwColor Preprocessor;
    TwColor Constant;

    bool operator==(const TwSyntaxPalette&) const = default;
    // "TwSyntaxPalette { Foreground = #ffd8dee9, Keyword = … }"
    std::string ToString() const;
};

struct TwThemePalette {
    TwThemeKind Kind = TwThemeKind::TarnwickDark;
    std::string DisplayName;
    bool IsLight = false;
    TwColor WindowBackground;
    TwColor SurfaceBackground;
    TwColor HeaderBackground;
    TwColor PanelBackground;
    TwColor ControlBackground;
    TwColor ControlHoverBackground;
    TwColor ControlPressedBackground;
    TwColor ControlForeground;
    TwColor Text;
    TwColor MutedText;
    TwColor DisabledText;
    TwColor Border;
    TwColor FocusBorder;
    TwColor Accent;
    TwColor AccentSecondary;
    TwColor Danger;
    TwColor SelectionBackground;
    TwColor SelectionForeground;
    TwColor InputPlaceholder;
    TwColor ButtonBackground;
    TwColor ButtonForeground;
    TwColor ButtonHoverBackground;
    TwColor ButtonPressedBackground;
    TwColor ButtonPressedBorder;
    TwColor SelectedButtonForeground;
    TwColor CheckBackground;
    TwColor CheckBoxBorder;
    TwColor CompactCheckBoxGlyph;
    double CheckMarkStrokeThickness = 1.0;
    TwColor ProgressTrack;
    TwColor ProgressValue;
    TwColor ProgressForeground;
    TwColor ListHoverBackground;
    TwColor ListSelectedBackground;
    TwColor ListSelectedForeground;
    TwColor ScrollbarThumb;
    TwColor ScrollbarThumbHover;
    TwColor EditorBackground;
    TwColor EditorForeground;
    TwColor EditorLineNumbers;
    TwSyntaxPalette Syntax;

    bool operator==(const TwThemePalette&) const = default;
    // "TwThemePalette { Kind = Nord, DisplayName = Nord Dark, IsLight = False, … }"
    std::string ToString() const;

    TwThemePalette WithDisplayName(std::string displayName) const {
        TwThemePalette copy = *this;
        copy.DisplayName = std::move(displayName);
        return copy;
    }
};

// The colour members by name, in declaration order: theme files, the
// resource table and the text forms walk these.
struct PaletteColorMember {
    std::string_view Name;
    TwColor TwThemePalette::*Member;
};
struct SyntaxColorMember {
    std::string_view Name;
    TwColor TwSyntaxPalette::*Member;
};

extern const std::array<PaletteColorMember, 39> kPaletteColorMembers;
extern const std::array<SyntaxColorMember, 11> kSyntaxColorMembers;
// Of the 39, the first 28 come before CheckMarkStrokeThickness.
inline constexpr std::size_t kColorMembersBeforeThickness = 28;

}  // namespace tw

template <>
struct std::hash<tw::TwSyntaxPalette> {
    std::size_t operator()(const tw::TwSyntaxPalette& p) const noexcept;
};
template <>
struct std::hash<tw::TwThemePalette> {
    std::size_t operator()(const tw::TwThemePalette& p) const noexcept;
};
