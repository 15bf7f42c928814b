// A theme as its JSON file holds it: every colour as text, the optional
// members absent rather than defaulted. FromPalette and ToPalette convert to
// and from the palette; Load reads through the tolerant JSON step with the
// strict member types of the format; Save writes the fixed camelCase form
// (members in declaration order, absent ones left out, two-space indent)
// through a temporary file and a rename, so a failed save leaves the old file.
// Plain values; no state, no locks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "themes/TwThemePalette.h"

namespace tw {

using OptionalText = std::optional<std::string>;

struct TwSyntaxThemeFile {
    OptionalText Foreground;
    OptionalText Keyword;
    OptionalText String;
    OptionalText Comment;
    OptionalText Number;
    OptionalText Type;
    OptionalText Method;
    OptionalText Property;
    OptionalText Operator;
    OptionalText Preprocessor;
    OptionalText Constant;

    bool operator==(const TwSyntaxThemeFile&) const = default;
    // "TwSyntaxThemeFile { Foreground = #D8DEE9, … }"
    std::string ToString() const;
};

struct TwThemeFile {
    OptionalText Id;
    OptionalText DisplayName;
    bool IsLight = false;
    OptionalText WindowBackground;
    OptionalText SurfaceBackground;
    OptionalText HeaderBackground;
    OptionalText PanelBackground;
    OptionalText ControlBackground;
    OptionalText ControlHoverBackground;
    OptionalText ControlPressedBackground;
    OptionalText ControlForeground;
    OptionalText Text;
    OptionalText MutedText;
    OptionalText DisabledText;
    OptionalText Border;
    OptionalText FocusBorder;
    OptionalText Accent;
    OptionalText AccentSecondary;
    OptionalText Danger;
    OptionalText SelectionBackground;
    OptionalText SelectionForeground;
    OptionalText InputPlaceholder;
    OptionalText ButtonBackground;
    OptionalText ButtonForeground;
    OptionalText ButtonHoverBackground;
    OptionalText ButtonPressedBackground;
    OptionalText ButtonPressedBorder;
    OptionalText SelectedButtonForeground;
    OptionalText CheckBackground;
    OptionalText CheckBoxBorder;
    OptionalText CompactCheckBoxGlyph;
    std::optional<double> CheckMarkStrokeThickness;
    OptionalText ProgressTrack;
    OptionalText ProgressValue;
    OptionalText ProgressForeground;
    OptionalText ListHoverBackground;
    OptionalText ListSelectedBackground;
    OptionalText ListSelectedForeground;
    OptionalText ScrollbarThumb;
    OptionalText ScrollbarThumbHover;
    OptionalText EditorBackground;
    OptionalText EditorForeground;
    OptionalText EditorLineNumbers;
    std::optional<TwSyntaxThemeFile> Syntax;

    bool operator==(const TwThemeFile&) const = default;
    std::string ToString() const;

    // Every colour in Hex form, the thickness always present.
    static TwThemeFile FromPalette(OptionalText id, const TwThemePalette& palette);
    // A Custom palette; optional colours fall back to other members of the
    // file. Fails (Argument, Format, InvalidData) without a palette.
    TwThemePalette ToPalette() const;

    // Json failures for text that is no JSON document or members of the wrong
    // type; InvalidData "Theme file is empty." for a null document; the file
    // system's failure when the file cannot be read. Never writes.
    static TwThemeFile Load(const std::filesystem::path& path);
    static TwThemeFile FromJsonBytes(std::span<const std::uint8_t> bytes);
    void Save(const std::filesystem::path& path) const;
    // The text Save writes: UTF-8, no mark, nothing after the last brace.
    std::string ToJsonText() const;
};

// A thickness in the shortest text that reads back to the same value ("1", "1.5").
std::string ShortestNumberText(double value);

}  // namespace tw
