// "main-window-archive-open": the window once an archive is open (options,
// Apply and the footer's buttons enabled, the load time in the footer);
// "main-window-validating": the same while the game's file checker runs.
#include <QPushButton>

#include "engine/OperationStatusDisplay.h"
#include "mainwindow/ui/MainWindow.h"
#include "tests/gallery/Gallery.h"
#include "tests/support/mainwindow/FakeEngineSeam.h"

namespace tw::gallery {
namespace {

std::unique_ptr<ui::MainWindow> ArchiveOpen(int language) {
    auto engine = std::make_shared<twtest::FakeEngineSeam>();
    auto services = ui::MainWindowServices::StandIns();
    services.EngineFactory = [engine](QWidget&) { return engine; };
    auto window = std::make_unique<ui::MainWindow>(language, services);
    window->Official_Click();
    // What the engine shows once the load has ended.
    for (QWidget* hidden : {window->loading_stack, window->connection_test_panel, window->safety_info_panel,
                            static_cast<QWidget*>(window->TestPlatformBottom)})
        hidden->hide();
    window->options_grid->show();
    for (QWidget* enabled : std::initializer_list<QWidget*>{window->button_apply, window->button_restore,
                                                            window->button_gamefix, window->button_active,
                                                            window->button_skills, window->button_editor})
        enabled->setEnabled(true);
    window->StatusDisplay().SetLoadedStatus("0:02");
    return window;
}

TW_GALLERY_ENTRY("main-window-archive-open",
                 [](int language) -> std::unique_ptr<QWidget> { return ArchiveOpen(language); });
TW_GALLERY_ENTRY("main-window-validating", [](int language) -> std::unique_ptr<QWidget> {
    auto window = ArchiveOpen(language);
    window->StatusDisplay().StartBusyStatus(std::string(ui::MainWindow::ValidatingStatusText(language)), true);
    return window;
});

}  // namespace
}  // namespace tw::gallery
