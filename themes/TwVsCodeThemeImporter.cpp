/*
 * Builds a complete theme file from a VS Code theme by running fixed tables of member pointers
 * over the parsed JSON. ImportBytes parses the document, settles light or dark, then walks
 * kColorSources, where GetColor tries each row's keys in order and the base palette fills the
 * gaps. ReadSyntax does the same for the token rules through kScopeRules and kSyntaxMembers. The
 * base has to be chosen before either walk, since both take their fallbacks from it. Failures
 * leave as exceptions, so a caller never receives a half-filled file.
 */
#include "themes/TwVsCodeThemeImporter.h"

#include <array>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/base/AsciiCase.h"
#include "core/base/AsciiSpace.h"
#include "core/base/InvariantText.h"
#include "core/base/TwError.h"
#include "themes/ThemeJson.h"
#include "themes/ThemeNameText.h"
#include "themes/TwColorText.h"

namespace tw {
namespace {

using VuVereZaz::IsAsciiBlank;
using VuVereZaz::ErrorKind;
using F = TwThemeFile;
using P = TwThemePalette;
using S = TwSyntaxThemeFile;
using SP = TwSyntaxPalette;

// clang-format off
constexpr std::string_view kWindowBackgroundKeys[] = {
    "editor.background",
    "sideBar.background",
    "activityBar.background"};
// As in every list here, order is priority: GetColor stops at the first key with usable text, so
// moving a key changes the imported colour of themes that define several of them.
constexpr std::string_view kSurfaceBackgroundKeys[] = {
    "editorWidget.background",
    "sideBarSectionHeader.background",
    "panel.background"};
// Shares "activityBar.background" with the window list. A theme that defines only that key gets
// the same colour for window and header.
constexpr std::string_view kHeaderBackgroundKeys[] = {
    "titleBar.activeBackground",
    "activityBar.background",
    "editorGroupHeader.tabsBackground"};
// Holds "panel.background" and "editorWidget.background" like the surface list, but in the
// opposite order, so a theme defining both gets different colours for panel and surface as long as
// "sideBar.background" is absent.
constexpr std::string_view kPanelBackgroundKeys[] = {
    "sideBar.background",
    "panel.background",
    "editorWidget.background"};
constexpr std::string_view kControlBackgroundKeys[] = {
    "input.background",
    "dropdown.background",
    "editorWidget.background"};
constexpr std::string_view kControlHoverBackgroundKeys[] = {
    "list.hoverBackground",
    "button.secondaryHoverBackground",
    "button.hoverBackground"};
constexpr std::string_view kControlPressedBackgroundKeys[] = {
    "list.activeSelectionBackground",
    "button.secondaryHoverBackground",
    "button.hoverBackground"};
constexpr std::string_view kControlForegroundKeys[] = {
    "input.foreground",
    "dropdown.foreground",
    "button.secondaryForeground",
    "foreground"};
constexpr std::string_view kTextKeys[] = {"foreground", "editor.foreground"};
constexpr std::string_view kMutedTextKeys[] = {
    "descriptionForeground",
    "input.placeholderForeground",
    "editorLineNumber.foreground"};
constexpr std::string_view kBorderKeys[] = {"input.border", "dropdown.border", "editorGroup.border", "panel.border"};
constexpr std::string_view kFocusBorderKeys[] = {"focusBorder", "inputOption.activeBorder"};
// "focusBorder" also leads the focus border list, so a theme that sets it gets one colour for
// both. The button colour comes before the progress bar here, while kProgressValueKeys ranks them
// the other way round.
constexpr std::string_view kAccentKeys[] = {
    "focusBorder",
    "button.background",
    "activityBar.activeBorder",
    "progressBar.background",
    "progress.background"};
constexpr std::string_view kAccentSecondaryKeys[] = {
    "charts.blue",
    "editorLink.activeForeground",
    "button.secondaryForeground"};
constexpr std::string_view kDangerKeys[] = {"errorForeground", "editorError.foreground", "charts.red"};
constexpr std::string_view kSelectionBackgroundKeys[] = {"selection.background", "editor.selectionBackground"};
// Ends in the general "foreground", so a theme that sets only its main text colour still decides
// this one instead of leaving it to the base palette.
constexpr std::string_view kSelectionForegroundKeys[] = {"list.activeSelectionForeground", "foreground"};
constexpr std::string_view kInputPlaceholderKeys[] = {"input.placeholderForeground", "descriptionForeground"};
constexpr std::string_view kButtonBackgroundKeys[] = {
    "button.secondaryBackground",
    "input.background",
    "dropdown.background"};
constexpr std::string_view kButtonForegroundKeys[] = {"button.secondaryForeground", "foreground"};
constexpr std::string_view kButtonHoverBackgroundKeys[] = {
    "button.secondaryHoverBackground",
    "list.hoverBackground",
    "button.hoverBackground"};
constexpr std::string_view kButtonPressedBackgroundKeys[] = {
    "list.activeSelectionBackground",
    "button.secondaryHoverBackground"};
constexpr std::string_view kButtonPressedBorderKeys[] = {"button.border", "focusBorder", "inputOption.activeBorder"};
constexpr std::string_view kSelectedButtonForegroundKeys[] = {
    "list.activeSelectionForeground",
    "button.foreground",
    "button.secondaryForeground",
    "foreground"};
constexpr std::string_view kCheckBackgroundKeys[] = {
    "checkbox.background",
    "checkbox.foreground",
    "button.secondaryBackground"};
constexpr std::string_view kCheckBoxBorderKeys[] = {
    "checkbox.border",
    "input.border",
    "dropdown.border",
    "focusBorder"};
constexpr std::string_view kProgressTrackKeys[] = {
    "editorGroupHeader.tabsBackground",
    "panel.background",
    "input.background"};
constexpr std::string_view kProgressValueKeys[] = {
    "progressBar.background",
    "progress.background",
    "button.background"};
constexpr std::string_view kProgressForegroundKeys[] = {"progressBar.foreground", "foreground"};
constexpr std::string_view kListHoverBackgroundKeys[] = {"list.hoverBackground", "list.focusBackground"};
constexpr std::string_view kListSelectedBackgroundKeys[] = {
    "list.activeSelectionBackground",
    "list.inactiveSelectionBackground"};
constexpr std::string_view kListSelectedForegroundKeys[] = {
    "list.activeSelectionForeground",
    "list.inactiveSelectionForeground"};
// A single key means no second choice: without it the thumb takes the base colour.
constexpr std::string_view kScrollbarThumbKeys[] = {"scrollbarSlider.background"};
constexpr std::string_view kScrollbarThumbHoverKeys[] = {
    "scrollbarSlider.hoverBackground",
    "scrollbarSlider.activeBackground"};
constexpr std::string_view kEditorBackgroundKeys[] = {"editor.background"};
constexpr std::string_view kEditorForegroundKeys[] = {"editor.foreground", "foreground"};
constexpr std::string_view kEditorLineNumbersKeys[] = {"editorLineNumber.foreground"};
// clang-format on

struct ColorSource {
    // Where the result is stored. Pointers to members let one loop in ImportBytes fill all the
    // colours without naming any.
    OptionalText TwThemeFile::*File;
    // The fallback colour, read from whichever palette the theme's type selected.
    TwColor TwThemePalette::*Base;
    // A view, not a copy: it has to point at storage that outlives the table, as the constexpr
    // arrays above do. An empty span makes GetColor find nothing, which leads straight to the base
    // colour.
    std::span<const std::string_view> Keys;
};

// The size must equal the number of rows. More rows than 39 do not compile, but fewer would leave
// zeroed rows with null member pointers, which the loop in ImportBytes would then dereference.
const std::array<ColorSource, 39> kColorSources{{
    {&F::WindowBackground, &P::WindowBackground, kWindowBackgroundKeys},
    {&F::SurfaceBackground, &P::SurfaceBackground, kSurfaceBackgroundKeys},
    {&F::HeaderBackground, &P::HeaderBackground, kHeaderBackgroundKeys},
    {&F::PanelBackground, &P::PanelBackground, kPanelBackgroundKeys},
    {&F::ControlBackground, &P::ControlBackground, kControlBackgroundKeys},
    {&F::ControlHoverBackground, &P::ControlHoverBackground, kControlHoverBackgroundKeys},
    {&F::ControlPressedBackground, &P::ControlPressedBackground, kControlPressedBackgroundKeys},
    {&F::ControlForeground, &P::ControlForeground, kControlForegroundKeys},
    {&F::Text, &P::Text, kTextKeys},
    {&F::MutedText, &P::MutedText, kMutedTextKeys},
    {&F::DisabledText, &P::DisabledText, {}},  // always the base colour
    {&F::Border, &P::Border, kBorderKeys},
    {&F::FocusBorder, &P::FocusBorder, kFocusBorderKeys},
    {&F::Accent, &P::Accent, kAccentKeys},
    {&F::AccentSecondary, &P::AccentSecondary, kAccentSecondaryKeys},
    {&F::Danger, &P::Danger, kDangerKeys},
    {&F::SelectionBackground, &P::SelectionBackground, kSelectionBackgroundKeys},
    {&F::SelectionForeground, &P::SelectionForeground, kSelectionForegroundKeys},
    {&F::InputPlaceholder, &P::InputPlaceholder, kInputPlaceholderKeys},
    {&F::ButtonBackground, &P::ButtonBackground, kButtonBackgroundKeys},
    {&F::ButtonForeground, &P::ButtonForeground, kButtonForegroundKeys},
    {&F::ButtonHoverBackground, &P::ButtonHoverBackground, kButtonHoverBackgroundKeys},
    {&F::ButtonPressedBackground, &P::ButtonPressedBackground, kButtonPressedBackgroundKeys},
    {&F::ButtonPressedBorder, &P::ButtonPressedBorder, kButtonPressedBorderKeys},
    {&F::SelectedButtonForeground, &P::SelectedButtonForeground, kSelectedButtonForegroundKeys},
    {&F::CheckBackground, &P::CheckBackground, kCheckBackgroundKeys},
    {&F::CheckBoxBorder, &P::CheckBoxBorder, kCheckBoxBorderKeys},
    {&F::CompactCheckBoxGlyph, &P::CompactCheckBoxGlyph, {}},  // always the base colour
    {&F::ProgressTrack, &P::ProgressTrack, kProgressTrackKeys},
    {&F::ProgressValue, &P::ProgressValue, kProgressValueKeys},
    {&F::ProgressForeground, &P::ProgressForeground, kProgressForegroundKeys},
    {&F::ListHoverBackground, &P::ListHoverBackground, kListHoverBackgroundKeys},
    {&F::ListSelectedBackground, &P::ListSelectedBackground, kListSelectedBackgroundKeys},
    {&F::ListSelectedForeground, &P::ListSelectedForeground, kListSelectedForegroundKeys},
    {&F::ScrollbarThumb, &P::ScrollbarThumb, kScrollbarThumbKeys},
    {&F::ScrollbarThumbHover, &P::ScrollbarThumbHover, kScrollbarThumbHoverKeys},
    {&F::EditorBackground, &P::EditorBackground, kEditorBackgroundKeys},
    {&F::EditorForeground, &P::EditorForeground, kEditorForegroundKeys},
    {&F::EditorLineNumbers, &P::EditorLineNumbers, kEditorLineNumbersKeys},
}};

// Links one syntax slot to the pieces of scope text that select it. A match on one fragment is
// enough, anywhere in the text and in any ASCII case.
struct ScopeRule {
    OptionalText TwSyntaxThemeFile::*Slot;
    // Unused entries are empty views, and an empty fragment is contained in every text, so the
    // loop in ReadSyntax has to skip them before it compares.
    std::array<std::string_view, 3> Fragments;  // empty ones unused
};

// In the order they are tried for each scope text.
constexpr ScopeRule kScopeRules[] = {
    {&S::Comment, {"comment"}},
    {&S::Keyword, {"keyword"}},
    {&S::String, {"string"}},
    {&S::Number, {"constant.numeric"}},
    {&S::Type, {"support.type", "entity.name.type", "storage.type"}},
    {&S::Method, {"entity.name.function", "support.function"}},
    {&S::Property, {"variable.other.property", "support.variable.property", "entity.other.attribute-name"}},
    {&S::Operator, {"keyword.operator"}},
    {&S::Preprocessor, {"meta.preprocessor", "keyword.control.directive"}},
    {&S::Constant, {"constant.language", "constant.other"}},
};

// Pairs a syntax slot with the palette colour that stands in when no token rule reached it.
struct SyntaxBase {
    OptionalText TwSyntaxThemeFile::*File;
    TwColor TwSyntaxPalette::*Base;
};
// ReadSyntax builds its result from this table alone. A slot listed in kScopeRules but not here
// would be collected and then dropped.
constexpr SyntaxBase kSyntaxMembers[] = {
    {&S::Foreground, &SP::Foreground}, {&S::Keyword, &SP::Keyword},   {&S::String, &SP::String},
    {&S::Comment, &SP::Comment},       {&S::Number, &SP::Number},     {&S::Type, &SP::Type},
    {&S::Method, &SP::Method},         {&S::Property, &SP::Property}, {&S::Operator, &SP::Operator},
    {&S::Preprocessor, &SP::Preprocessor}, {&S::Constant, &SP::Constant},
};

// Compares plain character ranges, so the answer does not depend on the locale, and a negative
// char from UTF-8 text is simply no digit.
bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "#RGBA" and "#RRGGBBAA" (alpha last, as VS Code writes them) as the Hex of
// the colour they mean; every other text unchanged.
std::string FromVsCodeColorText(std::string text) {
    // The offset is 0 for an empty text because substr(1) would throw on it. The test for '#'
    // comes only afterwards.
    const std::string_view digits = std::string_view(text).substr(text.empty() ? 0 : 1);
    if (text.empty() || text[0] != '#' || (digits.size() != 4 && digits.size() != 8)) return text;
    // One character that is no hex digit sends the text back as it came, so Parse below only sees
    // well-formed hex.
    for (char c : digits)
        if (!IsHexDigit(c)) return text;
    // Moves alpha from the end to the front: "#1238" becomes "#8123", and "#11223380" becomes
    // "#80112233". Parse and Hex then bring both lengths to the tool's own spelling.
    std::string argb = "#";
    if (digits.size() == 4)
        argb += {digits[3], digits[0], digits[1], digits[2]};
    else
        argb += std::string(digits.substr(6, 2)) + std::string(digits.substr(0, 6));
    return TwColorText::Hex(TwColorText::Parse(argb));
}

// Tries each start position and compares a window as long as the fragment, so
// "punctuation.definition.comment" contains "comment". An empty fragment matches at position 0.
bool ContainsIgnoringCase(std::string_view text, std::string_view fragment) {
    if (fragment.size() > text.size()) return false;
    for (std::size_t i = 0; i + fragment.size() <= text.size(); ++i)
        if (VuVereZaz::AsciiEqualsIgnoreCase(text.substr(i, fragment.size()), fragment)) return true;
    return false;
}

// Gives null both for a missing name and for a value that is no object, so callers can chain
// lookups without testing types first. The pointer leads into the document and is valid only while
// that lives unchanged.
const nlohmann::json* Member(const nlohmann::json& object, std::string_view name) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}


}  // namespace

// A number, null or other non-string value counts as absent rather than as an error; a theme with
// such an entry still imports.
std::optional<std::string> TwVsCodeThemeImporter::GetString(const nlohmann::json& object, std::string_view name) {
    const nlohmann::json* value = Member(object, name);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// Blank and non-string entries do not end the search. With keys A and B, where A is " " and B is
// "#123456", the result is "#123456". The text is not checked for being a colour, and no value
// means that the caller should use its base.
std::optional<std::string> TwVsCodeThemeImporter::GetColor(const nlohmann::json& colors,
                                                           std::span<const std::string_view> keys) {
    for (std::string_view key : keys) {
        const std::optional<std::string> text = GetString(colors, key);
        if (text && !IsAsciiBlank(*text)) return FromVsCodeColorText(*text);
    }
    return std::nullopt;
}

// A string is returned whole, even when it lists several scopes: "comment, string" stays one text,
// and the substring search in ReadSyntax still finds both fragments in it. Array elements that are
// not strings are dropped, and other types give an empty list.
std::vector<std::string> TwVsCodeThemeImporter::EnumerateScopes(const nlohmann::json& scope) {
    std::vector<std::string> scopes;
    if (scope.is_string()) {
        scopes.push_back(scope.get<std::string>());
    } else if (scope.is_array()) {
        for (const auto& element : scope)
            if (element.is_string()) scopes.push_back(element.get<std::string>());
    }
    return scopes;
}

// Works in two passes: the token rules fill what they can in `found`, then each slot is copied
// from there or taken from the base. Without a "tokenColors" array the first pass does nothing and
// the result is the base syntax palette.
TwSyntaxThemeFile TwVsCodeThemeImporter::ReadSyntax(const nlohmann::json& root, const TwThemePalette& base) {
    TwSyntaxThemeFile found;
    const nlohmann::json* rules = Member(root, "tokenColors");
    if (rules && rules->is_array()) {
        std::size_t index = 0;
        for (const auto& rule : *rules) {
            // The index advances here, before any `continue`, so a failure names the rule's true
            // position even after skipped rules.
            const std::string at = "$.tokenColors[" + std::to_string(index++) + "]";
            if (!rule.is_object()) VuVereZaz::Throw(ErrorKind::Json, "The token color rule at '" + at + "' is not an object.");
            const nlohmann::json* settings = Member(rule, "settings");
            // Missing parts only skip the rule: no settings, no usable foreground or no scope. A
            // rule or settings value of the wrong type stops the import instead.
            if (!settings) continue;
            if (!settings->is_object())
                VuVereZaz::Throw(ErrorKind::Json, "The settings at '" + at + ".settings' are not an object.");
            const std::optional<std::string> foreground = GetString(*settings, "foreground");
            if (!foreground || IsAsciiBlank(*foreground)) continue;
            const nlohmann::json* scope = Member(rule, "scope");
            if (!scope) continue;
            const std::string color = FromVsCodeColorText(*foreground);
            for (const std::string& text : EnumerateScopes(*scope)) {
                // There is no stop after a match, so one text can fill several slots:
                // "keyword.operator" contains "keyword" too and sets both Keyword and Operator if
                // they are still free.
                for (const ScopeRule& scopeRule : kScopeRules) {
                    if (found.*scopeRule.Slot) continue;  // the first rule that reaches a slot keeps it
                    for (std::string_view fragment : scopeRule.Fragments) {
                        if (!fragment.empty() && ContainsIgnoringCase(text, fragment)) {
                            found.*scopeRule.Slot = color;
                            // Leaves only the fragment loop; the remaining slots are still tried
                            // for the same text.
                            break;
                        }
                    }
                }
            }
        }
    }
    // A fresh object, so that each slot listed in kSyntaxMembers ends up with a text and none is
    // left unset.
    TwSyntaxThemeFile syntax;
    for (const SyntaxBase& member : kSyntaxMembers) {
        // Foreground has no entry in kScopeRules and comes from the base palette in any case.
        const bool fromTheme = member.File != &S::Foreground && found.*member.File;
        syntax.*member.File = fromTheme ? *(found.*member.File) : TwColorText::Hex(base.Syntax.*member.Base);
    }
    return syntax;
}

// Works on code points rather than bytes, so letters outside ASCII survive in the id. "Dark+
// (Soft)" becomes "dark-soft".
std::string TwVsCodeThemeImporter::SanitizeId(std::string_view name) {
    std::u32string points = VuVereZaz::Utf8ToUtf32(name);
    std::u32string id;
    bool pendingSeparator = false;
    for (char32_t c : points) {
        c = VuVereZaz::ToLowerInvariant(c);
        if (!IsLetterOrDecimalDigit(c)) {
            // Only remembers that a separator is due. It is written when the next letter or digit
            // arrives, so a run gives one "-" and a trailing run gives none; the test for an empty
            // id does the same for a leading run.
            pendingSeparator = !id.empty();
            continue;
        }
        if (pendingSeparator) id.push_back(U'-');
        pendingSeparator = false;
        id.push_back(c);
    }
    return VuVereZaz::Utf32ToUtf8(id);
}

// The "colors" check comes before anything is filled in. An empty "colors" object passes and
// yields a theme made of base colours.
TwThemeFile TwVsCodeThemeImporter::ImportBytes(std::span<const std::uint8_t> bytes, std::string_view fileStem,
                                               const TwThemePalette& lightBase, const TwThemePalette& darkBase) {
    const nlohmann::json root = ParseThemeJson(bytes);
    const nlohmann::json* colors = Member(root, "colors");
    if (!colors || !colors->is_object())
        VuVereZaz::Throw(ErrorKind::InvalidData, "This does not look like a VS Code theme JSON file.");

    TwThemeFile file;
    const std::optional<std::string> name = GetString(root, "name");
    // The stem is used when "name" is missing or no string. An empty string counts as a name and
    // is kept.
    file.DisplayName = name ? *name : std::string(fileStem);
    const std::optional<std::string> type = GetString(root, "type");
    // Only the word "light", in any ASCII case, selects the light base. A missing type or another
    // text means dark.
    file.IsLight = type && VuVereZaz::AsciiEqualsIgnoreCase(*type, "light");
    const TwThemePalette& base = file.IsLight ? lightBase : darkBase;
    // Derived from the display name, so "My Theme 2" gives "custom:my-theme-2", and two themes
    // whose names differ only in case or punctuation get the same id.
    file.Id = "custom:" + SanitizeId(*file.DisplayName);
    for (const ColorSource& source : kColorSources) {
        std::optional<std::string> color = GetColor(*colors, source.Keys);
        // The base colour is written out as text, so the file holds a value for each row and does
        // not depend on the palette later.
        file.*source.File = color ? std::move(*color) : TwColorText::Hex(base.*source.Base);
    }
    // A thickness, not a colour, so it has no row in the table and is taken from the base
    // directly.
    file.CheckMarkStrokeThickness = base.CheckMarkStrokeThickness;
    file.Syntax = ReadSyntax(root, base);
    return file;
}

// The stem drops folder and last extension: "themes/midnight.json" offers "midnight" as the
// fallback name.
TwThemeFile TwVsCodeThemeImporter::Import(const std::filesystem::path& path, const TwThemePalette& lightBase,
                                          const TwThemePalette& darkBase) {
    return ImportBytes(ReadThemeFileBytes(path), path.stem().string(), lightBase, darkBase);
}

}  // namespace tw
