// The main window over the real engine: an archive named on the command line
// is opened, loaded in the background and reported in the footer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QThread>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>

#include "app/ui/MessageBox.h"
#include "core/bundles/OodleCodec.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/MainWindowEngineBinding.h"
#include "engine/OperationStatusDisplay.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/BundleIndexBuilder.h"
#include "tests/support/Files.h"
#include "tests/support/app/ShellTestApp.h"

namespace {

namespace fs = std::filesystem;
using tw::ui::MainWindow;
using tw::ui::MainWindowServices;

// Both tests that need a readable archive use this two-bundle, two-file package. The codec is a
// function-local static: made on the first call, then shared by later ones.
fs::path WriteFixturePackage(const fs::path& folder) {
    static auto codec = VuVereZaz::OodleCodec::CreateStatic();
    twtest::BundleIndexBuilder b;
    b.Add("Folders/a", "art/x.dds", twtest::Bytes("x content"));
    b.Add("Folders/b", "data/z.datc64", twtest::Bytes("z content"));
    return twtest::WritePackage(b, folder, *codec);
}

std::unique_ptr<MainWindow> WindowOverRealEngine(std::vector<std::string> arguments) {
    tw::test::Shell();
    auto services = MainWindowServices::StandIns();
    services.EngineFactory = [](QWidget& window) { return tw::ui::MakeMainWindowEngine(window, {}); };
    services.Arguments = [arguments] { return arguments; };
    return std::make_unique<MainWindow>(0, services);
}

// Pumps the event loop until done() holds or the time runs out.
template <class Done>
bool PumpUntil(Done done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    // A steady clock, so a change of the system time cannot shorten or stretch the wait.
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock: one that already holds returns at once, and one
    // met by the last pump still counts after the limit.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // Events queued for this thread are delivered here. A sleep alone would leave the window's
        // state unchanged until the time ran out.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

}  // namespace

TEST(MainWindowRealEngine, CommandLineArchiveLoadsAndEnablesApply) {
    // Declared before the window and so destroyed after it: the archive's folder outlives the
    // engine that has it open.
    const twtest::TempDir dir;
    const fs::path package = WriteFixturePackage(dir.Path());
    // As in a real command line, the first entry is the program's name and the archive follows it.
    auto window = WindowOverRealEngine({"tarnwick", package.string()});
    ASSERT_NE(window->Engine(), nullptr);
    window->show();
    ASSERT_TRUE(PumpUntil([&] { return window->workingText->text().startsWith(QStringLiteral("Loaded in:")); }))
        << window->workingText->text().toStdString();
    // regex_match must cover the whole text: "Loaded in: 0:07" passes, while "Loaded in: 1:02" or
    // anything after the seconds fails.
    EXPECT_TRUE(std::regex_match(window->workingText->text().toStdString(), std::regex("Loaded in: 0:\\d\\d")))
        << window->workingText->text().toStdString();
    // Waited for on its own, so the test does not depend on whether the footer or the button
    // changes first.
    EXPECT_TRUE(PumpUntil([&] { return window->button_apply->isEnabled(); }));
    EXPECT_EQ(window->StatusDisplay().Snapshot().Kind, tw::WorkingStatusKind::Loaded)
        << "the engine writes the window's one status display";
    // One click moves from language 0 to 1. The footer already on show must be rewritten, not just
    // later messages; the elapsed time after the prefix is not compared.
    window->button_change_lang->click();
    EXPECT_TRUE(window->workingText->text().startsWith(QString::fromUtf8(tw::MainWindowStatus::LoadedInStatusText(1).data())))
        << window->workingText->text().toStdString();
    EXPECT_EQ(window->Platform(), "Official");
    EXPECT_EQ(window->Engine()->FilePath(), package.string());
    EXPECT_TRUE(window->Engine()->HasSession());
    window->Engine()->Shutdown();
}

TEST(MainWindowRealEngine, UnreadableArchiveIsReportedAndLeavesApplyOff) {
    const twtest::TempDir dir;
    const fs::path broken = dir.Path() / "Content.ggpk";
    twtest::WriteFile(broken, twtest::Bytes("not an archive"));
    auto window = WindowOverRealEngine({"tarnwick", broken.string()});
    window->show();
    // The failure shows its box over the window; the footer says so.
    const auto failed = tw::MainWindowEngine::LoadingFailedStatusText(0);
    ASSERT_TRUE(PumpUntil([&] { return window->workingText->text() == QString::fromUtf8(failed.data(), failed.size()); }))
        << window->workingText->text().toStdString();
    // The box is closed as the user would, so the load's thread ends.
    ASSERT_TRUE(PumpUntil([] {
        // Polled because the box may appear later than the footer text. The predicate acts as well
        // as tests: it closes the first visible box and then ends the wait.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<tw::MessageBox*>(top); box && box->isVisible()) {
                box->close();
                return true;
            }
        return false;
    }));
    EXPECT_FALSE(window->button_apply->isEnabled());
    EXPECT_FALSE(window->Engine()->HasSession());
    window->Engine()->Shutdown();
}

namespace {

// Qt's top-level list includes hidden widgets, hence the visibility test. Callers look the box up
// again at each step instead of keeping a pointer to one that may have closed; null means none is
// showing.
tw::MessageBox* VisibleBox() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<tw::MessageBox*>(top); box && box->isVisible()) return box;
    return nullptr;
}

}  // namespace

// The check over the real engine and launcher: while the checker runs the
// archive is closed and Apply is refused; afterwards the same archive loads.
TEST(MainWindowRealEngine, TheGameFileCheckReleasesTheArchiveAndLoadsItAgain) {
    const twtest::TempDir dir;
    const fs::path package = WriteFixturePackage(dir.Path());
    const fs::path checker = dir.Path() / "PackCheck.exe";
    // The script loops until this file exists, so the test decides how long the checker runs and
    // the checks made meanwhile do not race with its end.
    const fs::path gate = dir.Path() / "checker-may-end";
    {
        // The inner scope flushes and closes the script before anything tries to run it.
        std::ofstream script(checker);
        script << "#!/bin/sh\nwhile [ ! -e '" << gate.string() << "' ]; do sleep 0.05; done\n";
    }
    // A newly written file has no execute permission, and without it the script could not be
    // started.
    fs::permissions(checker, fs::perms::owner_all);
    tw::test::Shell();
    auto services = MainWindowServices::StandIns();
    services.EngineFactory = [](QWidget& window) { return tw::ui::MakeMainWindowEngine(window, {}); };
    services.Arguments = [package] { return std::vector<std::string>{"tarnwick", package.string()}; };
    services.ProcessLauncher = tw::MakeProcessLauncher();
    auto window = std::make_unique<MainWindow>(0, services);
    window->show();
    ASSERT_TRUE(PumpUntil([&] { return window->button_apply->isEnabled() && window->Engine()->HasSession(); }));

    window->button_gamefix->click();
    ASSERT_TRUE(PumpUntil([] { return VisibleBox() != nullptr; }));
    VisibleBox()->OkButton()->click();
    // No session while a run is going marks the stretch in which the checker holds the archive;
    // Apply is pressed only once this state is reached.
    ASSERT_TRUE(PumpUntil([&] { return !window->Engine()->HasSession() && window->Engine()->IsRunning(); }));
    window->button_apply->click();
    ASSERT_TRUE(PumpUntil([] { return VisibleBox() != nullptr; }));
    EXPECT_EQ(VisibleBox()->message->toPlainText(), QString::fromUtf8(MainWindow::TaskAlreadyRunningMessage(0).data()));
    VisibleBox()->close();
    EXPECT_FALSE(window->Engine()->HasSession()) << "nothing opened the archive under the checker";

    // Opening the stream creates the gate file, and the temporary closes it at the end of the
    // statement. The script looks every 0.05 s and then exits.
    std::ofstream(gate) << "";
    // All three are required together: the footer text alone could be left from the first load,
    // and a session alone could appear before the run has ended.
    ASSERT_TRUE(PumpUntil([&] {
        return window->Engine()->HasSession() && !window->Engine()->IsRunning() &&
               window->workingText->text().startsWith(QStringLiteral("Loaded in:"));
    })) << window->workingText->text().toStdString();
    EXPECT_EQ(window->Engine()->FilePath(), package.string());
    EXPECT_EQ(VisibleBox(), nullptr);
    window->Engine()->Shutdown();
}
