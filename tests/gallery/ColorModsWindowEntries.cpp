// "colormods": the colour-mods window as it opens, in the gallery's
// language: the header with the sixteen colours, the profile buttons, the
// bottom bar. Its settings go to a folder of its own, not the user's.
#include <QTemporaryDir>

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

}  // namespace

TW_GALLERY_ENTRY("colormods", BuildWindow);

}  // namespace tw::gallery
