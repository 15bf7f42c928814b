// "main-window-as-built": the window the parameterless constructor gives, in
// English; "main-window": the complete window of a first start in the language of --lang.
#include "mainwindow/ui/MainWindow.h"
#include "tests/gallery/Gallery.h"

namespace tw::gallery {
namespace {

TW_GALLERY_ENTRY("main-window-as-built", [](int) -> std::unique_ptr<QWidget> {
    return std::make_unique<ui::MainWindow>(ui::MainWindowServices::StandIns());
});
TW_GALLERY_ENTRY("main-window", [](int language) -> std::unique_ptr<QWidget> {
    return std::make_unique<ui::MainWindow>(language, ui::MainWindowServices::StandIns());
});

}  // namespace
}  // namespace tw::gallery
