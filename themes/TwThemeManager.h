// The theme in force and the built-in themes. The built-in tables are built
// once, on first use, and never change; Current starts at Tarnwick Dark.
// Nothing here reads or writes a file. UI thread only, except the built-in
// tables, which are read-only after their first use.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QBrush>
#include <QObject>

#include "themes/ThemeResources.h"
#include "themes/TwThemePalette.h"

namespace tw {

// The one process-wide source of theme-change notifications.
class TwThemeEvents final : public QObject {
    Q_OBJECT
signals:
    // At the end of every ApplyTheme, synchronously, on the thread that
    // applied (the UI thread). Never for a syntax choice, an import or a
    // reload of the theme list. Subscribers pass their widget as context.
    void ThemeChanged();
};

class TwThemeManager {
public:
    // A palette with the id it is chosen by: a built-in's kind name,
    // or the id a theme file stores.
    struct ThemeOption {
        std::string Id;
        TwThemePalette Palette;

        bool operator==(const ThemeOption&) const = default;
        // "ThemeOption { Id = TarnwickDark, Palette = TwThemePalette { … } }"
        std::string ToString() const;
    };

    struct EditableTemplate {
        std::string_view Id;
        std::string_view DisplayName;
        TwThemeKind Kind;
    };

    // The five built-in palettes; no entry for Custom.
    static const std::map<TwThemeKind, TwThemePalette>& Palettes();
    // The order in which the built-ins open the theme list.
    static const std::vector<TwThemeKind>& VisibleBuiltInThemes();
    // The templates the theme folder is seeded with, in writing order.
    static const std::vector<EditableTemplate>& EditableBuiltInThemeTemplates();

    // The built-in palette of a kind; Tarnwick Dark for a kind without one.
    static const TwThemePalette& GetPalette(TwThemeKind kind);
    static const std::string& ToDisplayName(TwThemeKind kind);

    static const TwThemePalette& Current();
    static const std::string& CurrentId();
    // Puts a palette in force; ApplyTheme is the way to do it for the application.
    static void SetCurrent(TwThemePalette palette, std::string id);
    // Puts a palette in force without applying it anywhere, for tests of
    // windows that read Current.
    static void SetCurrentForTest(TwThemePalette palette, std::string id);

    // Writes the 49 theme entries of the palette, each replacing its key.
    static void ApplyResources(ResourceDictionary& resources, const TwThemePalette& palette);
    static void SetBrush(ResourceDictionary& resources, std::string_view key, TwColor color);

    // "#RRGGBB" when opaque, else "#AARRGGBB", upper case.
    static std::string ColorToHex(TwColor color);

    // ---- The saved theme, applying, brushes, syntax (TwThemeApply.cpp) ----
    // UI thread only.
    static constexpr std::string_view ThemeFileName = "theme";
    static constexpr std::string_view DefaultSyntaxDisplayName = "Theme syntax";

    static TwThemeEvents& Events();

    // "theme" in the data folder, read at each use.
    static std::filesystem::path SavedThemePath();
    // The id to apply at start-up; "TarnwickDark" when there is nothing
    // usable. Never fails, never writes.
    static std::string LoadSavedThemeId();
    // Through a temporary file and a rename; failures are ignored.
    static void SaveTheme(std::string_view id);

    // By id or display name (the first match in list order), else Tarnwick
    // Dark: the 49 entries, the variant, one ThemeResourcesReplaced, the
    // saved id when asked, then ThemeChanged.
    static void ApplyTheme(IThemeApplication& application, std::string_view id, bool save);
    static void ApplyTheme(IThemeApplication& application, TwThemeKind kind, bool save);
    static void ApplySavedTheme(IThemeApplication& application);

    // A new solid brush of the colour; the properties take Current's colour
    // at the moment of the call and do not follow later changes.
    static QBrush Brush(TwColor color);
    static QBrush WindowBackgroundBrush();
    static QBrush SurfaceBackgroundBrush();
    static QBrush PanelBackgroundBrush();
    static QBrush ControlBackgroundBrush();
    static QBrush ControlHoverBackgroundBrush();
    static QBrush ControlPressedBackgroundBrush();
    static QBrush ControlForegroundBrush();
    static QBrush TextBrush();
    static QBrush MutedTextBrush();
    static QBrush DisabledTextBrush();
    static QBrush BorderBrush();
    static QBrush FocusBorderBrush();
    static QBrush AccentBrush();
    static QBrush AccentSecondaryBrush();
    static QBrush DangerBrush();
    static QBrush SelectedButtonForegroundBrush();
    static QBrush ProgressValueBrush();
    static QBrush ProgressForegroundBrush();

    // The archive editor's syntax colours: "Theme syntax" first, then every
    // theme's display name in list order.
    static std::vector<std::string> SyntaxDisplayNames();
    static std::string CurrentSyntaxDisplayName();
    static TwSyntaxPalette CurrentSyntax();
    static void ApplySyntaxTheme(std::string_view name);

    // ---- The theme list (TwThemeCatalogue.cpp) ----
    // The built-ins, then every theme file directly in the data folder's
    // "Themes" folder (file-name order; first id wins, ignoring case). One
    // lock guards building, reloading, lookups and imports; a built list is
    // an immutable snapshot, so any thread may hold and read it.
    using ThemeList = std::shared_ptr<const std::vector<ThemeOption>>;

    static constexpr std::string_view ThemesFolderName = "Themes";
    static constexpr std::string_view LegacyOneDarkProCustomId = "custom:one-dark-pro";

    // The data folder's "Themes" folder, read at each use.
    static std::filesystem::path CustomThemesPath();

    static ThemeList GetThemeOptions();
    static void ReloadThemes();
    static std::vector<TwThemePalette> AllThemes();
    static std::vector<std::string> ThemeDisplayNames();
    // By id or display name, ignoring case; the first in list order.
    static std::optional<ThemeOption> FindThemeOption(std::string_view text);
    static bool TryParseDisplayName(std::string_view name, TwThemeKind& kind);

    static void EnsureEditableBuiltInThemeTemplates();
    static std::string EnsureUniqueId(std::string_view id);
    static std::string MakeFileName(std::string_view id);
    static bool IsInCustomThemesFolder(const std::filesystem::path& path);

    // Each returns the new option (id and palette), so the caller applies it
    // by id. Failures reach the caller.
    static ThemeOption ImportThemeFile(const std::filesystem::path& path);
    static ThemeOption ImportVsCodeTheme(const std::filesystem::path& path);
};

}  // namespace tw

template <>
struct std::hash<tw::TwThemeManager::ThemeOption> {
    std::size_t operator()(const tw::TwThemeManager::ThemeOption& o) const noexcept {
        return std::hash<std::string>{}(o.Id) * 31 + std::hash<tw::TwThemePalette>{}(o.Palette);
    }
};
