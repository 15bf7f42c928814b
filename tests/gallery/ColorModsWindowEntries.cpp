// "colormods": the colour-mods window as it opens, in the gallery's
// language: the header with the sixteen colours, the profile buttons, the
// bottom bar. "colormods-picker": the picker column with three recent
// colours. "colormods-list": the saved list of two files, one entry disabled.
// "colormods-search": the search view with results and their count line.
// Their settings go to a folder of its own, not the user's.
#include <QTemporaryDir>

#include <QPushButton>

#include "app/ui/App.h"
#include "colors/ColorModsStores.h"
#include "colors/ui/ColorModsSpectrum.h"
#include "colors/ui/ColorModsWindow.h"
#include "tests/gallery/Gallery.h"

namespace tw::gallery {
namespace {

void UseOwnDataFolder() {
    static QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", folder.path().toUtf8());
}

std::unique_ptr<QWidget> BuildWindow(int language) {
    UseOwnDataFolder();
    auto window = std::make_unique<ColorMods>();
    window->show();
    while (window->LanguageStep() != language) window->ColorModsLanguage_Click();
    return window;
}

// The picker shown, with three recent colours and the last one chosen.
std::unique_ptr<QWidget> BuildPicker(int language) {
    auto window = BuildWindow(language);
    auto* colors = static_cast<ColorMods*>(window.get());
    for (std::size_t i : {8u, 12u, 0u}) colors->PredefinedColor_Click(colors->PredefinedColorButtons[i]);
    colors->ToggleColorPicker_Click();
    colors->AvaloniaColorPicker->setColor(colors->CurrentColor());
    return window;
}

std::unique_ptr<QWidget> BuildList(int language) {
    UseOwnDataFolder();
    ColorModsStore([] { return App::DataPath(); })
        .Save({ColorModEntry("+{0} to maximum Life", 220, 60, 60, "stat_descriptions.txt", false, "base_maximum_life", ""),
               ColorModEntry("{0}% increased maximum Mana", 80, 140, 255, "stat_descriptions.txt", true,
                             "maximum_mana_+%", ""),
               ColorModEntry("Adds {0} to {1} Fire Damage", 255, 150, 30, "stat_descriptions.txt", false, "", ""),
               ColorModEntry("{0}% increased Attack Speed", 120, 220, 120, "Tincture_stat_descriptions.txt", false,
                             "", "")});
    return BuildWindow(language);
}

std::unique_ptr<QWidget> BuildSearch(int language) {
    auto window = BuildWindow(language);
    auto* colors = static_cast<ColorMods*>(window.get());
    colors->ViewModeToggle_Click();
    std::vector<ColorModsSearchResult> results;
    for (int i = 0; i < 58; ++i)
        results.push_back({QStringLiteral("+%1 to maximum Life").arg(i + 1),
                           i % 3 ? QStringLiteral("stat_descriptions.txt") : QStringLiteral("flask_stat_descriptions.txt")});
    colors->RenderSearchResults(colors->Mods, results);
    return window;
}

}  // namespace

TW_GALLERY_ENTRY("colormods", BuildWindow);
TW_GALLERY_ENTRY("colormods-list", BuildList);
TW_GALLERY_ENTRY("colormods-search", BuildSearch);
TW_GALLERY_ENTRY("colormods-picker", BuildPicker);

}  // namespace tw::gallery
