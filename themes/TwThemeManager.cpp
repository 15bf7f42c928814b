/*
 * Turns tables of colour texts into the built-in palettes, holds the palette now in force with its
 * id, and copies a palette into a resource dictionary. The palettes are built together the first
 * time one is asked for, and the state in force starts as a copy of one of them, so the first read
 * of that state also builds the palettes. Putting a palette in force and writing it to resources
 * are separate steps, and neither triggers the other. The state has no lock.
 */
#include "themes/TwThemeManager.h"

#include <array>
#include <optional>

#include "themes/TwColorText.h"

namespace tw {
namespace {

// The texts are views of string literals, so a row owns no memory and stays valid for the whole
// run. Nothing in a row names its colours: position alone decides which member a text fills.
struct BuiltInTheme {
    TwThemeKind Kind;
    std::string_view DisplayName;
    bool IsLight;
    // Kept out of Colors because it is a number, though the palette declares it between two colour
    // members.
    double CheckMarkStrokeThickness;
    // The 39 palette colours in member order, then the 11 syntax colours.
    std::array<std::string_view, 50> Colors;
};

// In the order the palettes are built.
const std::array<BuiltInTheme, 5> kBuiltInThemes{{
    {TwThemeKind::Nord, "Nord Dark", false, 1.0,
     {"#2E3440", "#3B4252", "#2E3440", "#434C5E", "#3B4252", "#434C5E", "#4C566A", "#ECEFF4",
      "#ECEFF4", "#D8DEE9", "#66D8DEE9", "#4C566A", "#3B4252", "#708090", "#7289DA", "#FF0000",
      "#434C5E", "#D8DEE9", "#99D8DEE9", "#434C5E", "#D8DEE9", "#4C566A", "#3B4252", "#3B4252",
      "#D8DEE9", "#2E3440", "#4C566A", "#F5F5F5", "#434C5E", "#2E3440", "#A3BE8C", "#3B4252",
      "#88C0D0", "#2E3440", "#99434C5E", "#AA434C5E", "#2E3440", "#D8DEE9", "#81A1C1", "#D8DEE9",
      "#81A1C1", "#A3BE8C", "#616E88", "#B48EAD", "#8FBCBB", "#88C0D0", "#D8DEE9", "#81A1C1",
      "#5E81AC", "#B48EAD"}},
    {TwThemeKind::AtomOneLight, "Atom One Light", true, 1.0,
     {"#FAFAFA", "#F0F0F0", "#EAEAEB", "#FFFFFF", "#F3F3F3", "#E5E5E6", "#DADADB", "#383A42",
      "#383A42", "#696C77", "#66383A42", "#DBDBDC", "#526FFF", "#7289DA", "#7289DA", "#FF0000",
      "#E5E5E6", "#232324", "#696C77", "#FFFFFF", "#383A42", "#EAEAEB", "#DBDBDC", "#526FFF",
      "#383A42", "#CCDDFF", "#DBDBDC", "#383A42", "#DBDBDC", "#CCDDFF", "#000000", "#66DBDBDC",
      "#DBDBDC", "#232324", "#804E5666", "#805A6375", "#FAFAFA", "#383A42", "#9D9D9F", "#383A42",
      "#A626A4", "#50A14F", "#A0A1A7", "#986801", "#C18401", "#4078F2", "#E45649", "#383A42",
      "#A626A4", "#986801"}},
    {TwThemeKind::TarnwickDark, "Tarnwick Dark", false, 1.0,
     {"#1F2428", "#313338", "#313338", "#1F2428", "#313338", "#3A3C41", "#505050", "#F5F5F5",
      "#ABB2BF", "#808080", "#99808080", "#000000", "#7289DA", "#7289DA", "#7289DA", "#FF0000",
      "#505050", "#F5F5F5", "#808080", "#313338", "#F5F5F5", "#3A3C41", "#505050", "#7289DA",
      "#F5F5F5", "#505050", "#000000", "#FFFFFF", "#313338", "#3A3C41", "#ABB2BF", "#3A3C41",
      "#505050", "#F5F5F5", "#99505050", "#AA606060", "#1E1E1E", "#D4D4D4", "#D3D3D3", "#D4D4D4",
      "#569CD6", "#CE9178", "#6A9955", "#B5CEA8", "#4EC9B0", "#DCDCAA", "#9CDCFE", "#D4D4D4",
      "#C586C0", "#569CD6"}},
    {TwThemeKind::OneDarkPro, "One Dark Pro", false, 1.0,
     {"#16191D", "#1E2227", "#16191D", "#16191D", "#1D1F23", "#2C313A", "#2C313A", "#ABB2BF",
      "#ABB2BF", "#ABB2BF", "#808099", "#000000", "#3E4452", "#ABB2BF", "#7289DA", "#C24038",
      "#76966067", "#D7DAE0", "#ABB2BF", "#30333D", "#C0BDBD", "#2C313A", "#2C313A", "#1E2227",
      "#C0BDBD", "#30333D", "#374049", "#ABB2BF", "#16191D", "#313338", "#ABB2BF", "#2C313A",
      "#2C313A", "#D7DAE0", "#5666604E", "#6375805A", "#16191D", "#ABB2BF", "#667187", "#D4D4D4",
      "#C678DD", "#98C379", "#5C6370", "#D19A66", "#D19A66", "#3E4452", "#C0BDBD", "#D4D4D4",
      "#ABB2BF", "#D19A66"}},
    {TwThemeKind::VisualStudioLight, "VisualStudio Light", true, 1.0,
     {"#F3F3F3", "#FFFFFF", "#F3F3F3", "#FFFFFF", "#F3F3F3", "#E8E8E8", "#E5EBF1", "#000000",
      "#000000", "#6F6F6F", "#99767676", "#CECECE", "#617CB9", "#617CB9", "#7289DA", "#FF0000",
      "#E5EBF1", "#000000", "#767676", "#F3F3F3", "#000000", "#E8E8E8", "#E5EBF1", "#007ACC",
      "#FFFFFF", "#617CB9", "#CECECE", "#FFFFFF", "#CECECE", "#617CB9", "#000000", "#E8E8E8",
      "#E5EBF1", "#000000", "#806F6F6F", "#AA6F6F6F", "#FFFFFF", "#000000", "#2B91AF", "#000000",
      "#0000FF", "#A31515", "#008000", "#098658", "#2B91AF", "#000000", "#0451A5", "#000000",
      "#0000FF", "#0000FF"}},
}};

// Relies on the two member tables running in the same order as Colors. An entry moved in one but
// not the other still compiles and puts colours on the wrong members.
TwThemePalette BuildPalette(const BuiltInTheme& theme) {
    TwThemePalette palette;
    palette.Kind = theme.Kind;
    palette.DisplayName = std::string(theme.DisplayName);
    palette.IsLight = theme.IsLight;
    palette.CheckMarkStrokeThickness = theme.CheckMarkStrokeThickness;
    // One counter runs through both loops, so the syntax colours carry on where the interface
    // colours end. For Nord, Colors[0] "#2E3440" becomes WindowBackground, Colors[38] "#81A1C1"
    // EditorLineNumbers and Colors[39] "#D8DEE9" Syntax.Foreground.
    std::size_t next = 0;
    for (const auto& member : kPaletteColorMembers) palette.*member.Member = TwColorText::Parse(theme.Colors[next++]);
    // Starts with next at 39 and ends at 50, the size of Colors; a longer member table would read
    // past its end.
    for (const auto& member : kSyntaxColorMembers) palette.Syntax.*member.Member = TwColorText::Parse(theme.Colors[next++]);
    return palette;
}

// Palette and id are held side by side and nothing checks that they belong together; whoever sets
// them must pass a matching pair.
struct ManagerState {
    // A copy, so replacing Current later leaves the built-in palette untouched.
    TwThemePalette Current = TwThemeManager::GetPalette(TwThemeKind::TarnwickDark);
    std::string CurrentId = ToString(TwThemeKind::TarnwickDark);
};

// Hands out the one mutable instance, made on the first call. Construction is guarded by the
// language, but later reads and writes are not.
ManagerState& State() {
    static ManagerState state;
    return state;
}

// Which palette member fills each resource key; the number entry has none.
struct ResourceSource {
    std::string_view Key;
    // A pointer to a direct member of the palette, so this table cannot reach the colours inside
    // Syntax. Null marks the stroke thickness.
    TwColor TwThemePalette::*Color;
};

namespace K = ResourceKeys;
using P = TwThemePalette;

// Several keys may share a member: ControlBackground also fills CompactCheckBoxBackground, and
// CompactCheckBoxGlyph also fills CheckMark. Keep the array size equal to the number of rows: a
// size too large leaves rows with an empty key and a null member, which ApplyResources would treat
// as further thickness entries.
const std::array<ResourceSource, 49> kResourceSources{{
    {K::WindowBackground, &P::WindowBackground},
    {K::SurfaceBackground, &P::SurfaceBackground},
    {K::HeaderBackground, &P::HeaderBackground},
    {K::PanelBackground, &P::PanelBackground},
    {K::ControlBackground, &P::ControlBackground},
    {K::ControlHoverBackground, &P::ControlHoverBackground},
    {K::ControlPressedBackground, &P::ControlPressedBackground},
    {K::ControlForeground, &P::ControlForeground},
    {K::Text, &P::Text},
    {K::MutedText, &P::MutedText},
    {K::DisabledText, &P::DisabledText},
    {K::Border, &P::Border},
    {K::FocusBorder, &P::FocusBorder},
    {K::Accent, &P::Accent},
    {K::AccentSecondary, &P::AccentSecondary},
    {K::Danger, &P::Danger},
    {K::SelectionBackground, &P::SelectionBackground},
    {K::SelectionForeground, &P::SelectionForeground},
    {K::InputPlaceholder, &P::InputPlaceholder},
    {K::ButtonBackground, &P::ButtonBackground},
    {K::ButtonForeground, &P::ButtonForeground},
    {K::ButtonHoverBackground, &P::ButtonHoverBackground},
    {K::ButtonPressedBackground, &P::ButtonPressedBackground},
    {K::ButtonPressedBorder, &P::ButtonPressedBorder},
    {K::SelectedButtonForeground, &P::SelectedButtonForeground},
    {K::CheckBackground, &P::CheckBackground},
    {K::CheckMark, &P::CompactCheckBoxGlyph},
    {K::CompactCheckBoxBackground, &P::ControlBackground},
    {K::CompactCheckBoxPressedBackground, &P::ControlPressedBackground},
    {K::CompactCheckBoxBorder, &P::CheckBoxBorder},
    {K::CompactCheckBoxHoverBorder, &P::FocusBorder},
    {K::CompactCheckBoxCheckedBackground, &P::CheckBackground},
    {K::CompactCheckBoxCheckedBorder, &P::CheckBoxBorder},
    {K::CompactCheckBoxDisabledBackground, &P::ControlPressedBackground},
    {K::CompactCheckBoxDisabledBorder, &P::DisabledText},
    {K::CompactCheckBoxGlyph, &P::CompactCheckBoxGlyph},
    {K::CheckMarkStrokeThickness, nullptr},
    {K::CompactCheckBoxForegroundDisabled, &P::DisabledText},
    {K::ProgressTrack, &P::ProgressTrack},
    {K::ProgressValue, &P::ProgressValue},
    {K::ProgressForeground, &P::ProgressForeground},
    {K::ListHoverBackground, &P::ListHoverBackground},
    {K::ListSelectedBackground, &P::ListSelectedBackground},
    {K::ListSelectedForeground, &P::ListSelectedForeground},
    {K::ScrollbarThumb, &P::ScrollbarThumb},
    {K::ScrollbarThumbHover, &P::ScrollbarThumbHover},
    {K::EditorBackground, &P::EditorBackground},
    {K::EditorForeground, &P::EditorForeground},
    {K::EditorLineNumber, &P::EditorLineNumbers},
}};

}  // namespace

// A list of its own because the Palettes map iterates by enum value, which would put
// VisualStudioLight third instead of last. A kind added here also needs a row in kBuiltInThemes,
// or GetPalette answers with Tarnwick Dark for it.
const std::vector<TwThemeKind>& TwThemeManager::VisibleBuiltInThemes() {
    static const std::vector<TwThemeKind> kinds{TwThemeKind::Nord, TwThemeKind::AtomOneLight, TwThemeKind::TarnwickDark,
                                                TwThemeKind::OneDarkPro, TwThemeKind::VisualStudioLight};
    return kinds;
}

// The leading dot keeps a template's display name apart from its built-in's, ".Nord Dark" against
// "Nord Dark", which matters because themes can also be looked up by display name.
const std::vector<TwThemeManager::EditableTemplate>& TwThemeManager::EditableBuiltInThemeTemplates() {
    // "editable:night-owl-light" is an id users' files already hold.
    static const std::vector<EditableTemplate> templates{
        {"editable:nord", ".Nord Dark", TwThemeKind::Nord},
        {"editable:atom-one-light", ".Atom One Light", TwThemeKind::AtomOneLight},
        {"editable:night-owl-light", ".VisualStudio Light", TwThemeKind::VisualStudioLight},
        {"editable:tarnwick-dark", ".Tarnwick Dark", TwThemeKind::TarnwickDark},
        {"editable:one-dark-pro", ".One Dark Pro", TwThemeKind::OneDarkPro},
    };
    return templates;
}

// The map is never changed after it is built, so references to its palettes stay valid while the
// program runs.
const std::map<TwThemeKind, TwThemePalette>& TwThemeManager::Palettes() {
    // The lambda runs once, when control first gets here; if two threads arrive together, one
    // waits for the other to finish building.
    static const std::map<TwThemeKind, TwThemePalette> palettes = [] {
        std::map<TwThemeKind, TwThemePalette> built;
        // A second row with the same kind would be dropped silently, since emplace keeps the
        // existing entry.
        for (const auto& theme : kBuiltInThemes) built.emplace(theme.Kind, BuildPalette(theme));
        return built;
    }();
    return palettes;
}

const TwThemePalette& TwThemeManager::GetPalette(TwThemeKind kind) {
    const auto& palettes = Palettes();
    const auto it = palettes.find(kind);
    // Custom and numbers outside the enum take the fallback. The at call throws if the table has
    // no TarnwickDark row, so that row must stay; the initial state depends on it too.
    return it != palettes.end() ? it->second : palettes.at(TwThemeKind::TarnwickDark);
}

// Shares GetPalette's fallback, so Custom yields "Tarnwick Dark", not an empty name.
const std::string& TwThemeManager::ToDisplayName(TwThemeKind kind) { return GetPalette(kind).DisplayName; }

// The reference always points to the same object, so its contents change with the next SetCurrent.
// Copy the palette to keep the old values.
const TwThemePalette& TwThemeManager::Current() { return State().Current; }
const std::string& TwThemeManager::CurrentId() { return State().CurrentId; }

// Both arguments are taken by value, so passing Current() back in works: the copy is made before
// the state is overwritten. No resource is written and no notification is sent here.
void TwThemeManager::SetCurrent(TwThemePalette palette, std::string id) {
    State().Current = std::move(palette);
    State().CurrentId = std::move(id);
}

// The state is shared by the whole process, so a test's palette stays in force for later tests
// until another one is set.
void TwThemeManager::SetCurrentForTest(TwThemePalette palette, std::string id) {
    State().Current = std::move(palette);
    State().CurrentId = std::move(id);
}

// Works from the palette it is given and neither reads nor changes Current, so a palette can be
// written out without being in force.
void TwThemeManager::ApplyResources(ResourceDictionary& resources, const TwThemePalette& palette) {
    for (const auto& source : kResourceSources) {
        if (source.Color) {
            SetBrush(resources, source.Key, palette.*source.Color);
        } else {
            // Stored as a double while the other entries are colours, so a reader of this key must
            // expect a number.
            resources.Set(source.Key, palette.CheckMarkStrokeThickness);
        }
    }
}

void TwThemeManager::SetBrush(ResourceDictionary& resources, std::string_view key, TwColor color) {
    resources.Set(key, color);
}

std::string TwThemeManager::ColorToHex(TwColor color) { return TwColorText::Hex(color); }

std::string TwThemeManager::ThemeOption::ToString() const {
    return "ThemeOption { Id = " + Id + ", Palette = " + Palette.ToString() + " }";
}

}  // namespace tw
