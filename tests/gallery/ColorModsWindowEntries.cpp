// "colormods": the colour-mods window as it opens, in the gallery's
// language: the header with the sixteen colours, the profile buttons, the
// bottom bar. "colormods-picker": the picker column with three recent
// colours. Their settings go to a folder of its own, not the user's.
#include <QTemporaryDir>

#include <QPushButton>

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

}  // namespace

TW_GALLERY_ENTRY("colormods", BuildWindow);
TW_GALLERY_ENTRY("colormods-picker", BuildPicker);

}  // namespace tw::gallery
