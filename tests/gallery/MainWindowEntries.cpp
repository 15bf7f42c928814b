// "main-window-as-built": the window the parameterless constructor gives, in
// English; "main-window": the same with its texts in the language of --lang.
#include "mainwindow/ui/ApplyTranslation.h"
#include "mainwindow/ui/MainWindow.h"
#include "tests/gallery/Gallery.h"

namespace tw::gallery {
namespace {

TW_GALLERY_ENTRY("main-window-as-built", [](int) -> std::unique_ptr<QWidget> {
    return std::make_unique<ui::MainWindow>(ui::MainWindowServices::StandIns());
});
TW_GALLERY_ENTRY("main-window", [](int language) -> std::unique_ptr<QWidget> {
    auto window = std::make_unique<ui::MainWindow>(ui::MainWindowServices::StandIns());
    apply_translation(*window, language, [](int) {});
    return window;
});

}  // namespace
}  // namespace tw::gallery
