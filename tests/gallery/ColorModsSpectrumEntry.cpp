// "colormods-spectrum": the colour field with a chosen orange.
#include "colors/ui/ColorModsSpectrum.h"
#include "tests/gallery/Gallery.h"

namespace tw::gallery {
namespace {

TW_GALLERY_ENTRY("colormods-spectrum", [](int) -> std::unique_ptr<QWidget> {
    auto spectrum = std::make_unique<ColorModsSpectrum>();
    spectrum->setColor(QColor(255, 140, 40));
    return spectrum;
});

}  // namespace
}  // namespace tw::gallery
