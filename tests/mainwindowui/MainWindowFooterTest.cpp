// The footer as the window's own status line: the one status display over
// workingText, the progress bar and the timers, re-rendered on a language
// press; and the process's end under the shell's App.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <memory>

#include "engine/OperationStatusDisplay.h"
#include "engine/StatusTexts.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/MainWindowEngineBinding.h"
#include "tests/support/app/ShellTestApp.h"
#include "tests/support/mainwindow/FakeEngineSeam.h"

namespace {

using namespace std::chrono_literals;
using tw::MainWindowStatus;
using tw::ui::MainWindow;
using tw::ui::MainWindowServices;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The factory captures a shared pointer, so a test that keeps its own copy can set the busy flag
// or read the recorded calls of the engine the window uses.
std::unique_ptr<MainWindow> WithFakeEngine(std::shared_ptr<twtest::FakeEngineSeam> engine) {
    tw::test::Shell();
    auto services = MainWindowServices::StandIns();
    services.EngineFactory = [engine](QWidget&) { return engine; };
    return std::make_unique<MainWindow>(0, services);
}

TEST(MainWindowFooter, ALanguagePressRewritesTheLastResult) {
    auto window = WithFakeEngine(std::make_shared<twtest::FakeEngineSeam>());
    // The duration is turned into minutes and seconds, so 3s shows as 0:03.
    window->StatusDisplay().SetAllDoneStatus(48, 0, 3s);
    EXPECT_EQ(window->workingText->text(), "All done! (48 files replaced in 0:03)");
    // The window starts at step 0 and each press moves on by one; the fifth press wraps from 4
    // back to 0, so every language is seen once.
    for (int step : {1, 2, 3, 4, 0}) {
        window->button_change_lang->click();
        // The expected line is formatted anew from the same figures, so the display has to
        // remember the result itself and not just its finished text.
        EXPECT_EQ(window->workingText->text(), Q(MainWindowStatus::FormatAllDoneStatus(48, 0, "0:03", step)))
            << "step " << step;
    }
    // A newer result replaces the remembered one. The loop ended at step 0, so one press gives
    // step 1, and 65s must appear as 1:05.
    window->StatusDisplay().SetRestoredStatus(65s);
    window->button_change_lang->click();
    EXPECT_TRUE(window->workingText->text().startsWith(Q(std::string(MainWindowStatus::RestoredInStatusText(1)))))
        << window->workingText->text().toStdString();
    EXPECT_TRUE(window->workingText->text().contains("1:05")) << window->workingText->text().toStdString();
}

TEST(MainWindowFooter, TheStatusDisplayDrivesTheFooterControls) {
    auto engine = std::make_shared<twtest::FakeEngineSeam>();
    auto window = WithFakeEngine(engine);
    tw::IStatusFooter& footer = window->Footer();
    EXPECT_EQ(footer.LanguageStep(), 0);
    // The flag is changed on the fake directly, so the footer has to ask the engine each time and
    // may not keep a copy.
    engine->Running = true;
    EXPECT_TRUE(footer.IsRunning()) << "the busy flag is the engine's";
    engine->Running = false;

    window->StatusDisplay().StartBusyStatus("Validating", true);
    EXPECT_TRUE(window->workingText->text().startsWith("Validating"));
    EXPECT_EQ(window->progressBar->maximum(), 0) << "indeterminate";
    // The first text is kept so that the loop below can notice a change, whatever number of dots
    // is showing.
    const QString first = window->workingText->text();
    bool moved = false;
    const auto end = std::chrono::steady_clock::now() + 3s;
    // Polling ends with the first change and gives up after three seconds, so the test does not
    // depend on the timer's exact interval.
    while (!moved && std::chrono::steady_clock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        moved = window->workingText->text() != first;
    }
    EXPECT_TRUE(moved) << "the dots move on the window's timer";
    window->StatusDisplay().StopBusyStatus();
    // A maximum above 0 takes the bar out of Qt's busy look, which needs minimum and maximum both
    // at 0.
    EXPECT_EQ(window->progressBar->maximum(), 1);

    footer.SetLoadingTimerText("0:07");
    footer.SetOperationTimerText("Applying: 0:02");
    EXPECT_EQ(window->loadingTimerText->text(), "0:07");
    EXPECT_EQ(window->operationTimerText->text(), "Applying: 0:02");
}

// Closing the main window ends the process's loop with 0, with the fake
// engine and with the real one holding no archive.
TEST(MainWindowLifecycle, ExecReturnsZeroOnceTheWindowIsClosed) {
    // The fake records its calls and so also shows the order of the shutdown; the real engine can
    // be judged by the exit code and the closed window alone.
    for (bool real : {false, true}) {
        SCOPED_TRACE(real ? "real engine, no archive" : "fake engine, no archive");
        tw::test::Shell();
        auto services = MainWindowServices::StandIns();
        auto fake = std::make_shared<twtest::FakeEngineSeam>();
        if (real) {
            services.EngineFactory = [](QWidget& window) { return tw::ui::MakeMainWindowEngine(window, {}); };
        } else {
            services.EngineFactory = [fake](QWidget&) { return fake; };
        }
        auto window = std::make_unique<MainWindow>(0, services);
        window->show();
        // The click is queued because the loop has not started yet. With the window as its
        // context, the timer is dropped if the window is destroyed first.
        QTimer::singleShot(50, window.get(), [&] { window->CloseButton->click(); });
        // Exit code 7 differs from the expected 0, so a window that fails to end the loop fails
        // the check below.
        QTimer::singleShot(10000, [] { QCoreApplication::exit(7); });  // never hang the suite
        EXPECT_EQ(tw::test::TestApp().exec(), 0);
        // The unique_ptr still owns the window after the loop, so closing must hide it without
        // deleting it.
        EXPECT_FALSE(window->isVisible());
        if (!real) {
            // The order counts: the engine is shut down first and its session is released after
            // that.
            EXPECT_EQ(fake->Calls, (std::vector<std::string>{"Shutdown", "DisposeSession"}));
        }
    }
}

}  // namespace
