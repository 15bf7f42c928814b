// "theme-import": the theme import window in the gallery's language, with a
// link typed into the box and the pointer over Import Link.
#include <QLineEdit>
#include <QPushButton>

#include "tests/gallery/Gallery.h"
#include "themes/ui/ThemeImportWindow.h"

namespace tw::gallery {
namespace {

TW_GALLERY_ENTRY("theme-import", [](int language) -> std::unique_ptr<QWidget> {
    auto window = std::make_unique<ThemeImportWindow>(language);
    ForceHover(window->ImportLinkButton);
    return window;
});

}  // namespace
}  // namespace tw::gallery
