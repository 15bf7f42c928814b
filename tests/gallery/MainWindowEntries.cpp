// "main-window-as-built": the window the parameterless constructor gives, in
// English; "main-window": the complete window of a first start in the language of --lang;
// "main-window-standard-colors-off": its options after custom colour mods were applied
// (the standard colour mods unticked and disabled, their editor button enabled).
#include <QPushButton>

#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/ToolButtons.h"
#include "tests/gallery/Gallery.h"

namespace tw::gallery {
namespace {

TW_GALLERY_ENTRY("main-window-as-built", [](int) -> std::unique_ptr<QWidget> {
    return std::make_unique<ui::MainWindow>(ui::MainWindowServices::StandIns());
});
TW_GALLERY_ENTRY("main-window", [](int language) -> std::unique_ptr<QWidget> {
    return std::make_unique<ui::MainWindow>(language, ui::MainWindowServices::StandIns());
});
TW_GALLERY_ENTRY("main-window-standard-colors-off", [](int language) -> std::unique_ptr<QWidget> {
    auto window = std::make_unique<ui::MainWindow>(language, ui::MainWindowServices::StandIns());
    // As a loaded archive leaves it.
    for (QWidget* off : {window->loading_stack, window->connection_test_panel, window->safety_info_panel,
                         static_cast<QWidget*>(window->TestPlatformBottom)})
        off->hide();
    window->options_grid->show();
    window->Tools().DisableStandardColorModsForCurrentSession();
    return window;
});

}  // namespace
}  // namespace tw::gallery
