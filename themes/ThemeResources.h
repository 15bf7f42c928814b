// The application resources a theme fills: 48 brush keys and one number,
// the dictionary that holds them, and what applying a theme needs of the
// application. The shell implements IThemeApplication, seeds the
// dictionary with its defaults and turns it into every window's look.
// UI thread only.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "themes/TwColor.h"

namespace tw {

namespace ResourceKeys {
inline constexpr std::string_view WindowBackground = "TwWindowBackgroundBrush";
inline constexpr std::string_view SurfaceBackground = "TwSurfaceBackgroundBrush";
inline constexpr std::string_view HeaderBackground = "TwHeaderBackgroundBrush";
inline constexpr std::string_view PanelBackground = "TwPanelBackgroundBrush";
inline constexpr std::string_view ControlBackground = "TwControlBackgroundBrush";
inline constexpr std::string_view ControlHoverBackground = "TwControlHoverBackgroundBrush";
inline constexpr std::string_view ControlPressedBackground = "TwControlPressedBackgroundBrush";
inline constexpr std::string_view ControlForeground = "TwControlForegroundBrush";
inline constexpr std::string_view Text = "TwTextBrush";
inline constexpr std::string_view MutedText = "TwMutedTextBrush";
inline constexpr std::string_view DisabledText = "TwDisabledTextBrush";
inline constexpr std::string_view Border = "TwBorderBrush";
inline constexpr std::string_view FocusBorder = "TwFocusBorderBrush";
inline constexpr std::string_view Accent = "TwAccentBrush";
inline constexpr std::string_view AccentSecondary = "TwAccentSecondaryBrush";
inline constexpr std::string_view Danger = "TwDangerBrush";
inline constexpr std::string_view SelectionBackground = "TwSelectionBackgroundBrush";
inline constexpr std::string_view SelectionForeground = "TwSelectionForegroundBrush";
inline constexpr std::string_view InputPlaceholder = "TwInputPlaceholderBrush";
inline constexpr std::string_view ButtonBackground = "TwButtonBackgroundBrush";
inline constexpr std::string_view ButtonForeground = "TwButtonForegroundBrush";
inline constexpr std::string_view ButtonHoverBackground = "TwButtonHoverBackgroundBrush";
inline constexpr std::string_view ButtonPressedBackground = "TwButtonPressedBackgroundBrush";
inline constexpr std::string_view ButtonPressedBorder = "TwButtonPressedBorderBrush";
inline constexpr std::string_view SelectedButtonForeground = "TwSelectedButtonForegroundBrush";
inline constexpr std::string_view CheckBackground = "TwCheckBackgroundBrush";
inline constexpr std::string_view CheckMark = "TwCheckMarkBrush";
inline constexpr std::string_view CompactCheckBoxBackground = "TwCompactCheckBoxBackgroundBrush";
inline constexpr std::string_view CompactCheckBoxPressedBackground = "TwCompactCheckBoxPressedBackgroundBrush";
inline constexpr std::string_view CompactCheckBoxBorder = "TwCompactCheckBoxBorderBrush";
inline constexpr std::string_view CompactCheckBoxHoverBorder = "TwCompactCheckBoxHoverBorderBrush";
inline constexpr std::string_view CompactCheckBoxCheckedBackground = "TwCompactCheckBoxCheckedBackgroundBrush";
inline constexpr std::string_view CompactCheckBoxCheckedBorder = "TwCompactCheckBoxCheckedBorderBrush";
inline constexpr std::string_view CompactCheckBoxDisabledBackground = "TwCompactCheckBoxDisabledBackgroundBrush";
inline constexpr std::string_view CompactCheckBoxDisabledBorder = "TwCompactCheckBoxDisabledBorderBrush";
inline constexpr std::string_view CompactCheckBoxGlyph = "TwCompactCheckBoxGlyphBrush";
inline constexpr std::string_view CheckMarkStrokeThickness = "TwCheckMarkStrokeThickness";
inline constexpr std::string_view CompactCheckBoxForegroundDisabled = "TwCompactCheckBoxForegroundDisabledBrush";
inline constexpr std::string_view ProgressTrack = "TwProgressTrackBrush";
inline constexpr std::string_view ProgressValue = "TwProgressValueBrush";
inline constexpr std::string_view ProgressForeground = "TwProgressForegroundBrush";
inline constexpr std::string_view ListHoverBackground = "TwListHoverBackgroundBrush";
inline constexpr std::string_view ListSelectedBackground = "TwListSelectedBackgroundBrush";
inline constexpr std::string_view ListSelectedForeground = "TwListSelectedForegroundBrush";
inline constexpr std::string_view ScrollbarThumb = "TwScrollbarThumbBrush";
inline constexpr std::string_view ScrollbarThumbHover = "TwScrollbarThumbHoverBrush";
inline constexpr std::string_view EditorBackground = "TwEditorBackgroundBrush";
inline constexpr std::string_view EditorForeground = "TwEditorForegroundBrush";
inline constexpr std::string_view EditorLineNumber = "TwEditorLineNumberBrush";
}  // namespace ResourceKeys

// The 49 keys in the order a theme writes them.
extern const std::array<std::string_view, 49> kThemeResourceKeys;

// A brush (a solid colour at opacity 1) or a number.
using ResourceValue = std::variant<TwColor, double>;

// Key to value. Setting a key replaces its value in place, so the entries
// keep the order in which their keys first arrived.
class ResourceDictionary {
public:
    void Set(std::string_view key, ResourceValue value);
    std::optional<ResourceValue> Find(std::string_view key) const;
    std::optional<TwColor> FindColor(std::string_view key) const;
    std::optional<double> FindNumber(std::string_view key) const;
    bool Contains(std::string_view key) const { return Find(key).has_value(); }

    std::size_t Size() const { return entries_.size(); }
    const std::vector<std::pair<std::string, ResourceValue>>& Entries() const { return entries_; }

private:
    std::vector<std::pair<std::string, ResourceValue>> entries_;
    std::unordered_map<std::string, std::size_t> index_;
};

enum class ThemeVariant { Light, Dark };

// What applying a theme needs of the running application.
class IThemeApplication {
public:
    virtual ~IThemeApplication() = default;

    virtual ResourceDictionary& Resources() = 0;
    virtual void SetRequestedThemeVariant(ThemeVariant variant) = 0;
    // Called once after a theme has written all its entries, so the
    // application restyles once instead of once per key.
    virtual void ThemeResourcesReplaced() = 0;

    // The process's application; none until the shell registers one.
    static IThemeApplication* Current();
    static void SetCurrent(IThemeApplication* application);
};

}  // namespace tw
