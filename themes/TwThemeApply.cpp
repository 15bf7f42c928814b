// The theme in force: the saved id, applying a theme to the application,
// brushes for windows built in code, and the archive editor's syntax choice.
#include <QColor>

#include <optional>
#include <string>

#include "core/base/AsciiCase.h"
#include "core/base/AsciiSpace.h"
#include "core/base/AtomicFile.h"
#include "core/base/DataFolder.h"
#include "core/base/InvariantText.h"
#include "core/base/TwError.h"
#include "themes/ThemeJson.h"
#include "themes/TwThemeManager.h"

namespace tw {
namespace {

using VuVereZaz::TrimAscii;

// The editor's syntax choice, kept apart from the theme in force. An empty Override means the
// editor follows the current theme, and DisplayName then holds the default entry's name. The two
// are set together, so the name shown matches the colours used.
struct SyntaxChoice {
    std::optional<TwSyntaxPalette> Override;
    std::string DisplayName{TwThemeManager::DefaultSyntaxDisplayName};
};

// Built on the first call and shared by the syntax methods below; it is held in memory only.
SyntaxChoice& Syntax() {
    static SyntaxChoice choice;
    return choice;
}

struct LegacyId {
    std::string_view Saved;
    std::string_view Id;
};

// Saved ids that are translated when read. LoadSavedThemeId looks here before KindText, so an id
// in the left column is replaced before it can be taken as a theme of its own.
constexpr LegacyId kLegacyIds[] = {
    {"ClassicTarnwick", "TarnwickDark"}, {"VisualStudioCppLight", "VisualStudioLight"},
    {"NightOwlLight", "VisualStudioLight"}, {"NightOwl", "TarnwickDark"}, {"custom:one-dark-pro", "OneDarkPro"},
};

// The kinds KindText can match by name. One left out of this list would still be reachable by its
// number.
constexpr TwThemeKind kKinds[] = {TwThemeKind::Nord,       TwThemeKind::AtomOneLight, TwThemeKind::VisualStudioLight,
                                  TwThemeKind::TarnwickDark, TwThemeKind::OneDarkPro, TwThemeKind::Custom};

// A kind's name ignoring case, or a decimal number: a member's number gives
// its name, any other number stays as its digits.
std::optional<std::string> KindText(std::string_view text) {
    for (TwThemeKind kind : kKinds)
        if (VuVereZaz::AsciiEqualsIgnoreCase(text, ToString(kind))) return ToString(kind);
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    // Ten digits are enough for every 32-bit number and keep the sum far inside long long, so the
    // loop below cannot overflow. A sign with nothing after it is refused too.
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    long long value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (negative) value = -value;
    // Ten digits can still reach 9999999999, so the range is checked before the cast: "2147483648"
    // is refused and "-2147483648" passes.
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return ToString(static_cast<TwThemeKind>(static_cast<std::int32_t>(value)));
}

// The member is read from the palette in force at the time of the call. A brush already handed out
// keeps its colour after a theme change, so callers must ask again.
QBrush BrushOf(TwColor TwThemePalette::*member) { return TwThemeManager::Brush(TwThemeManager::Current().*member); }

}  // namespace

TwThemeEvents& TwThemeManager::Events() {
    static TwThemeEvents* events = new TwThemeEvents;  // lives as long as the process
    return *events;
}

std::filesystem::path TwThemeManager::SavedThemePath() { return VuVereZaz::DataFolderPath() / std::string(ThemeFileName); }

// Tries the readings in order: a legacy id, a kind's name or number, then the trimmed text as it
// stands, which may be the id of a theme file. Whether that theme exists is left to ApplyTheme. A
// missing file, blank text or an exception while reading gives TarnwickDark, so start-up does not
// depend on this file.
std::string TwThemeManager::LoadSavedThemeId() {
    const std::string fallback = ToString(TwThemeKind::TarnwickDark);
    try {
        // With an error code, a path that cannot be inspected counts as missing and does not
        // throw.
        std::error_code error;
        if (!std::filesystem::exists(SavedThemePath(), error)) return fallback;
        const std::string text = DecodeThemeJsonText(ReadThemeFileBytes(SavedThemePath()));
        const std::string_view saved = TrimAscii(text);
        for (const LegacyId& legacy : kLegacyIds)
            if (VuVereZaz::FoldCase(saved) == VuVereZaz::FoldCase(legacy.Saved)) return std::string(legacy.Id);
        if (auto kind = KindText(saved)) return *kind;
        if (!saved.empty()) return std::string(saved);
    } catch (const std::exception&) {
    }
    return fallback;
}

void TwThemeManager::SaveTheme(std::string_view id) {
    try {
        VuVereZaz::EnsureDataFolder();
        VuVereZaz::WriteFileAtomically(SavedThemePath(),
                                       std::span(reinterpret_cast<const std::uint8_t*>(id.data()), id.size()));
    } catch (const std::exception&) {
        // The theme still applies for this run.
    }
}

// The lookup has two fallbacks, the listed TarnwickDark and then the palette built into the code,
// so there is a theme to apply whatever the id. The order of the steps matters: the palette
// becomes current and the resources are filled before the application is told, and the signal
// comes last, so its handlers already see the new colours.
void TwThemeManager::ApplyTheme(IThemeApplication& application, std::string_view id, bool save) {
    std::optional<ThemeOption> option = FindThemeOption(id);
    if (!option) option = FindThemeOption(ToString(TwThemeKind::TarnwickDark));
    if (!option) option = ThemeOption{ToString(TwThemeKind::TarnwickDark), GetPalette(TwThemeKind::TarnwickDark)};
    SetCurrent(option->Palette, option->Id);
    application.SetRequestedThemeVariant(option->Palette.IsLight ? ThemeVariant::Light : ThemeVariant::Dark);
    ApplyResources(application.Resources(), option->Palette);
    application.ThemeResourcesReplaced();
    // The id of the option found is saved, not the argument: a display name is stored as its id,
    // and an unknown id as the fallback's.
    if (save) SaveTheme(option->Id);
    emit Events().ThemeChanged();
}

void TwThemeManager::ApplyTheme(IThemeApplication& application, TwThemeKind kind, bool save) {
    ApplyTheme(application, ToString(kind), save);
}

// Without saving, an id whose theme cannot be found this time stays in the file and is tried again
// at the next start.
void TwThemeManager::ApplySavedTheme(IThemeApplication& application) { ApplyTheme(application, LoadSavedThemeId(), false); }

// QColor takes alpha last, unlike the order TwColor stores.
QBrush TwThemeManager::Brush(TwColor color) { return QBrush(QColor(color.R, color.G, color.B, color.A)); }

using P = TwThemePalette;
QBrush TwThemeManager::WindowBackgroundBrush() { return BrushOf(&P::WindowBackground); }
QBrush TwThemeManager::SurfaceBackgroundBrush() { return BrushOf(&P::SurfaceBackground); }
QBrush TwThemeManager::PanelBackgroundBrush() { return BrushOf(&P::PanelBackground); }
QBrush TwThemeManager::ControlBackgroundBrush() { return BrushOf(&P::ControlBackground); }
QBrush TwThemeManager::ControlHoverBackgroundBrush() { return BrushOf(&P::ControlHoverBackground); }
QBrush TwThemeManager::ControlPressedBackgroundBrush() { return BrushOf(&P::ControlPressedBackground); }
QBrush TwThemeManager::ControlForegroundBrush() { return BrushOf(&P::ControlForeground); }
QBrush TwThemeManager::TextBrush() { return BrushOf(&P::Text); }
QBrush TwThemeManager::MutedTextBrush() { return BrushOf(&P::MutedText); }
QBrush TwThemeManager::DisabledTextBrush() { return BrushOf(&P::DisabledText); }
QBrush TwThemeManager::BorderBrush() { return BrushOf(&P::Border); }
QBrush TwThemeManager::FocusBorderBrush() { return BrushOf(&P::FocusBorder); }
QBrush TwThemeManager::AccentBrush() { return BrushOf(&P::Accent); }
QBrush TwThemeManager::AccentSecondaryBrush() { return BrushOf(&P::AccentSecondary); }
QBrush TwThemeManager::DangerBrush() { return BrushOf(&P::Danger); }
QBrush TwThemeManager::SelectedButtonForegroundBrush() { return BrushOf(&P::SelectedButtonForeground); }
QBrush TwThemeManager::ProgressValueBrush() { return BrushOf(&P::ProgressValue); }
QBrush TwThemeManager::ProgressForegroundBrush() { return BrushOf(&P::ProgressForeground); }

std::vector<std::string> TwThemeManager::SyntaxDisplayNames() {
    std::vector<std::string> names{std::string(DefaultSyntaxDisplayName)};
    // ThemeDisplayNames returns a fresh vector, so its strings can be moved out.
    for (std::string& name : ThemeDisplayNames()) names.push_back(std::move(name));
    return names;
}

std::string TwThemeManager::CurrentSyntaxDisplayName() { return Syntax().DisplayName; }

// Without an override the current theme is asked at each call, so a theme change reaches the
// editor's colours too.
TwSyntaxPalette TwThemeManager::CurrentSyntax() { return Syntax().Override ? *Syntax().Override : Current().Syntax; }

// The default name drops the override; a theme's id or display name sets it. A name that matches
// nothing leaves the earlier choice in place.
void TwThemeManager::ApplySyntaxTheme(std::string_view name) {
    if (VuVereZaz::FoldCase(name) == VuVereZaz::FoldCase(DefaultSyntaxDisplayName)) {
        Syntax().Override.reset();
        Syntax().DisplayName = std::string(DefaultSyntaxDisplayName);
        return;
    }
    if (const auto option = FindThemeOption(name)) {
        // This is a copy of the colours: reloading the themes does not alter the choice until it
        // is applied again.
        Syntax().Override = option->Palette.Syntax;
        Syntax().DisplayName = option->Palette.DisplayName;
    }
}

}  // namespace tw
