// "ignore-list": the ignore-list editor over the default list, in the
// requested language.
#include "engine/ui/IgnoreListWindow.h"
#include "tests/gallery/Gallery.h"

namespace tw::gallery {
namespace {

TW_GALLERY_ENTRY("ignore-list", [](int language) -> std::unique_ptr<QWidget> {
    return std::make_unique<IgnoreListWindow>(language);
});

}  // namespace
}  // namespace tw::gallery
