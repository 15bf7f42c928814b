// The "Verify" button over a fake engine: the refusals, the checker's run with
// the archive released and the busy flag held, and the reopen afterwards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QThread>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>

#include "app/ui/MessageBox.h"
#include "common/log/MainLog.h"
#include "engine/StatusTexts.h"
#include "mainwindow/MainWindowTexts.h"
#include "mainwindow/ui/GameFileCheck.h"
#include "mainwindow/ui/MainWindow.h"
#include "tests/support/Files.h"
#include "tests/support/app/ShellTestApp.h"
#include "tests/support/mainwindow/FakeEngineSeam.h"

namespace {

namespace fs = std::filesystem;
using tw::ui::MainWindow;
using tw::ui::MainWindowServices;
using twtest::FakeEngineSeam;

// A missing file gives an empty string, and the error_code overload keeps the existence check from
// throwing, so an absent log or record shows up as a failed comparison.
std::string ReadText(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return {};
    const auto bytes = twtest::ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// The length is passed along because a string_view need not end in a null character.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Each run answers from a promise the test completes (or fails) itself.
class FakeLauncher final : public tw::IProcessLauncher {
public:
    struct Run {
        fs::path Program, Folder;
    };
    std::vector<Run> Runs;
    // Null until a run has started, then replaced by each further run; the test and the fixture
    // finish the check through it.
    std::shared_ptr<QPromise<void>> Pending;
    bool FailToStart = false;

    // The attempt is recorded before the failure branch, so Runs also counts checks that could not
    // start. Otherwise the future stays unfinished until somebody calls finish() on Pending, which
    // holds the window in the middle of a check for as long as a test needs.
    QFuture<void> RunAndWait(const fs::path& program, const fs::path& folder) override {
        Runs.push_back({program, folder});
        if (FailToStart)
            return QtFuture::makeExceptionalFuture(std::make_exception_ptr(
                VuVereZaz::TwError(VuVereZaz::ErrorKind::IO, "Could not start PackCheck.exe: Permission denied")));
        Pending = std::make_shared<QPromise<void>>();
        Pending->start();
        return Pending->future();
    }
};

// The condition is tested before the clock, so one that already holds returns true without
// processing any events. A timeout returns false and leaves it to the caller to fail the test.
template <class Done>
bool PumpUntil(Done done, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Hidden boxes are skipped, because a box that has been answered may still exist as a top-level
// widget for a while.
tw::MessageBox* VisibleBox() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<tw::MessageBox*>(top); box && box->isVisible()) return box;
    return nullptr;
}

// Holds copies of what the box showed, so a test can compare them after the box has gone.
struct Seen {
    QString Text, Title;
    bool HasCancel = false;
};

// Waits for the next box, notes it and answers it.
Seen Answer(bool ok) {
    Seen seen;
    tw::MessageBox* box = nullptr;
    // The predicate also stores the box it found. On a timeout the test is marked as failed and
    // the caller gets empty texts instead of a null pointer to work with.
    if (!PumpUntil([&] { return (box = VisibleBox()) != nullptr; })) {
        ADD_FAILURE() << "no message box";
        return seen;
    }
    // Everything is read before the click, since the box may not outlive its answer.
    seen = {box->message->toPlainText(), box->windowTitle(), box->cancel && !box->cancel->isHidden()};
    (ok ? box->OkButton() : box->cancel)->click();
    // Waiting for the box to vanish keeps the next Answer from reading the same one again. The
    // extra rounds of events let the code that was waiting on the box go on, which is why callers
    // can check the launcher's runs straight after this returns.
    PumpUntil([] { return VisibleBox() == nullptr; });
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    return seen;
}

// The member order matters: game is built from dir and archive from game, and destruction runs
// backwards, so the window goes before the launcher, the engine and the temporary folder it works
// with.
struct Fixture {
    twtest::TempDir dir;
    fs::path game = dir.Path() / "game";
    fs::path archive = game / "Content.ggpk";
    std::shared_ptr<FakeEngineSeam> engine = std::make_shared<FakeEngineSeam>();
    std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>();
    std::unique_ptr<MainWindow> window;

    explicit Fixture(int language = 0) {
        tw::test::Shell();
        fs::create_directories(game);
        std::ofstream(archive) << "archive";
        auto services = MainWindowServices::StandIns();
        // The factory hands out the fixture's own engine, so a test reads and changes the same
        // state that the window uses.
        services.EngineFactory = [engine = engine](QWidget&) { return engine; };
        services.ProcessLauncher = launcher;
        window = std::make_unique<MainWindow>(language, services);
        window->show();
    }
    // A test may end with a box open or a check still running. Boxes are closed first, then an
    // unfinished run is completed, and the last round of events delivers that completion while the
    // window still exists.
    ~Fixture() {
        while (auto* box = VisibleBox()) box->close();
        if (launcher->Pending && !launcher->Pending->future().isFinished()) launcher->Pending->finish();
        QApplication::processEvents();
    }
    // An archive open as the engine would leave it.
    void Open(bool withChecker = true) {
        // The state is written straight into the fake, so no call is recorded and a test can still
        // expect Calls to be empty until the window acts.
        engine->GameFolder = game.string();
        engine->ArchivePath = archive.string();
        engine->Session = true;
        if (withChecker) std::ofstream(game / "PackCheck.exe") << "#!/bin/sh\n";
    }
};

// The refusals come at different points: a missing archive or a running task is reported in place
// of the confirmation, while a missing checker is reported after it. None of them may reach the
// launcher, and an open session has to survive.
TEST(GameFileCheck, RefusalsCloseNothing) {
    {
        SCOPED_TRACE("no archive");
        Fixture f;
        f.window->GameFix_Click();
        const Seen seen = Answer(true);
        EXPECT_EQ(seen.Text, "GGPK/Index file is not loaded!");
        EXPECT_EQ(seen.Title, "Error");
        EXPECT_FALSE(seen.HasCancel);
        EXPECT_EQ(VisibleBox(), nullptr) << "nothing else";
        EXPECT_TRUE(f.launcher->Runs.empty());
    }
    {
        SCOPED_TRACE("cancelled");
        Fixture f;
        f.Open();
        f.window->GameFix_Click();
        const Seen seen = Answer(false);
        EXPECT_EQ(seen.Text, "Are you sure you want to verify game files?");
        EXPECT_EQ(seen.Title, "Confirm");
        EXPECT_TRUE(seen.HasCancel);
        EXPECT_TRUE(f.engine->Calls.empty());
        EXPECT_TRUE(f.engine->Session);
        EXPECT_TRUE(f.launcher->Runs.empty());
        // A cancelled check must not leave the busy flag held, or the next task would be refused.
        EXPECT_FALSE(f.engine->Running);
    }
    {
        SCOPED_TRACE("no checker, in Portuguese");
        Fixture f(3);
        f.Open(false);
        f.window->GameFix_Click();
        // The confirmation comes first even without a checker, so this case answers two boxes,
        // both in language step 3.
        EXPECT_EQ(Answer(true).Title, Q(tw::MainWindowTexts::GameFileCheckConfirmationTitle(3)));
        const Seen seen = Answer(true);
        EXPECT_EQ(seen.Text, "PackCheck.exe não foi encontrado na pasta do jogo.");
        EXPECT_EQ(seen.Title, "Erro");
        EXPECT_TRUE(f.engine->Calls.empty()) << "the session stays open";
        EXPECT_TRUE(f.engine->Session);
        EXPECT_TRUE(f.launcher->Runs.empty());
    }
    {
        SCOPED_TRACE("an apply runs");
        Fixture f;
        f.Open();
        // The flag is set as another task would hold it; the very first box must then be the
        // refusal.
        f.engine->Running = true;
        f.window->GameFix_Click();
        EXPECT_EQ(Answer(true).Text, Q(MainWindow::TaskAlreadyRunningMessage(0)));
        EXPECT_TRUE(f.engine->Calls.empty());
        EXPECT_TRUE(f.launcher->Runs.empty());
    }
}

TEST(GameFileCheck, TheCheckerRunsWithTheArchiveReleasedAndTheSameArchiveComesBack) {
    struct Case {
        const char* tag;
        int platform;
        int language;
    };
    // Each tag leads to the platform that the reopen must ask for: "Tencent" gives 2 and "Hotcool"
    // gives 1, while "Test" and an empty tag both give 0. The language step changes just the
    // texts.
    for (const Case& c : {Case{"Tencent", 2, 0}, Case{"Test", 0, 4}, Case{"Hotcool", 1, 1}, Case{"", 0, 0}}) {
        SCOPED_TRACE(c.tag);
        Fixture f(c.language);
        f.Open();
        // The tag is set by hand in place of a press on a platform button, and the platform in the
        // recorded open follows from it.
        f.window->button_apply->setProperty("Tag", QString::fromLatin1(c.tag));
        f.window->GameFix_Click();
        Answer(true);
        // The launcher's future is still unfinished here, so the checks up to finish() see the
        // window in the middle of the run.
        ASSERT_EQ(f.launcher->Runs.size(), 1u);
        EXPECT_EQ(f.launcher->Runs[0].Program, f.game / "PackCheck.exe");
        EXPECT_EQ(f.launcher->Runs[0].Folder, f.game);
        // While it runs: no session, the busy flag, the validating status.
        EXPECT_EQ(f.engine->Calls, std::vector<std::string>{"DisposeSession"});
        EXPECT_FALSE(f.engine->Session);
        EXPECT_TRUE(f.engine->Running);
        // Only the start is compared, because the busy status goes on changing its dots behind the
        // text.
        EXPECT_TRUE(f.window->workingText->text().startsWith(Q(tw::MainWindowStatus::ValidatingStatusText(c.language))))
            << f.window->workingText->text().toStdString();
        EXPECT_EQ(f.window->progressBar->maximum(), 0) << "indeterminate";
        EXPECT_TRUE(f.engine->Opens.empty());
        // A second press during the run must end in the refusal; the run count at the end of the
        // loop confirms that no second checker was started.
        f.window->GameFix_Click();
        EXPECT_EQ(Answer(true).Text, Q(MainWindow::TaskAlreadyRunningMessage(c.language))) << "one check at a time";

        // Completing the promise stands for the checker's exit. The wait is for the busy flag to
        // drop, and by then the reopen must already be recorded, so the flag has to cover the
        // reopen as well.
        f.launcher->Pending->finish();
        ASSERT_TRUE(PumpUntil([&] { return !f.engine->Running; }));
        ASSERT_EQ(f.engine->Opens.size(), 1u);
        EXPECT_EQ(f.engine->Opens[0].Platform, c.platform);
        // The path has to be the one that was open before DisposeSession, so the window must carry
        // it across the release.
        EXPECT_EQ(f.engine->Opens[0].Files, std::vector<std::string>{f.archive.string()});
        EXPECT_FALSE(f.engine->Opens[0].QuietReload);
        EXPECT_TRUE(f.engine->Session);
        EXPECT_NE(f.window->progressBar->maximum(), 0) << "the busy status stopped";
        EXPECT_EQ(f.launcher->Runs.size(), 1u);
    }
}

TEST(GameFileCheck, ACheckerThatCannotStartIsReportedAndTheArchiveReopened) {
    Fixture f;
    f.Open();
    f.launcher->FailToStart = true;
    f.window->GameFix_Click();
    Answer(true);
    // The first answer accepted the confirmation, so this second box is the report of the failed
    // start.
    const Seen seen = Answer(true);
    EXPECT_EQ(seen.Title, Q(MainWindow::ErrorTitle(0)));
    // The expected text comes from the window's own formatter applied to an equal error, so this
    // compares the route the error takes and not the wording.
    EXPECT_EQ(seen.Text, Q(MainWindow::FormatOperationError(
                             VuVereZaz::TwError(VuVereZaz::ErrorKind::IO, "Could not start PackCheck.exe: Permission denied"), 0)));
    ASSERT_TRUE(PumpUntil([&] { return !f.engine->Running; }));
    ASSERT_EQ(f.engine->Opens.size(), 1u) << "reopened after the box";
    EXPECT_EQ(f.engine->Opens[0].Files, std::vector<std::string>{f.archive.string()});
    EXPECT_TRUE(f.engine->Session);
    // The log is searched and not compared as a whole, since it may hold other lines too.
    const std::string log = ReadText(tw::MainWindowLog::TwCoreLogPath());
    EXPECT_NE(log.find("ERROR | "), std::string::npos);
    EXPECT_NE(log.find("Could not start PackCheck.exe: Permission denied"), std::string::npos) << log;
}

TEST(GameFileCheck, TheRealLauncherRunsTheCheckerInTheGameFolder) {
    Fixture f;
    // The placeholder checker is left out because this test writes a script of its own under that
    // name.
    f.Open(false);
    const fs::path record = f.dir.Path() / "ran-in.txt";
    const fs::path checker = f.game / "PackCheck.exe";
    {
        // The inner block closes the stream before the launch; Linux refuses to execute a file
        // that is still open for writing.
        std::ofstream script(checker);
        // The script writes its working directory to a file outside the game folder, so the record
        // shows both that it ran and where.
        script << "#!/bin/sh\npwd > '" << record.string() << "'\n";
    }
    // A newly written file has no execute permission, and without it the launcher could not start
    // the script.
    fs::permissions(checker, fs::perms::owner_all);
    auto services = MainWindowServices::StandIns();
    services.EngineFactory = [engine = f.engine](QWidget&) { return engine; };
    services.ProcessLauncher = tw::MakeProcessLauncher();
    // This replaces the fixture's window with one that has the real launcher. Both share one
    // engine, so the state set by Open carries over.
    f.window = std::make_unique<MainWindow>(0, services);
    f.window->show();
    f.window->GameFix_Click();
    Answer(true);
    // The busy flag is also false before a check begins, so the wait asks for a recorded open as
    // well; otherwise it could end too early.
    ASSERT_TRUE(PumpUntil([&] { return !f.engine->Opens.empty() && !f.engine->Running; }));
    EXPECT_EQ(ReadText(record), f.game.string() + "\n");
    EXPECT_EQ(f.engine->Opens[0].Files, std::vector<std::string>{f.archive.string()});
    EXPECT_EQ(VisibleBox(), nullptr) << "no failure";
}

TEST(GameFileCheck, TheRealLauncherFailsForWhatCannotRun) {
    const twtest::TempDir dir;
    const fs::path notExecutable = dir.Path() / "PackCheck.exe";
    // The stream creates the file without execute permission, which is what makes this first
    // program impossible to run.
    std::ofstream(notExecutable) << "MZ";
    auto launcher = tw::MakeProcessLauncher();
    // Three ways to fail: a file that may not be executed, a bare name without a folder, and a
    // full path to nothing.
    for (const fs::path& program : {notExecutable, fs::path("PackCheck.exe"), dir.Path() / "missing.exe"}) {
        SCOPED_TRACE(program.string());
        tw::test::Shell();
        // The call stands outside the try block, so a failed start has to arrive through the
        // future; an exception thrown directly from here would fail the test.
        QFuture<void> run = launcher->RunAndWait(program, dir.Path());
        ASSERT_TRUE(PumpUntil([&] { return run.isFinished(); }));
        try {
            // Waiting on a finished future rethrows the exception stored in it; getting past this
            // line means that the program was started.
            run.waitForFinished();
            ADD_FAILURE() << "started";
        } catch (const VuVereZaz::TwError& error) {
            EXPECT_NE(error.Message().find("Could not start"), std::string::npos) << error.Message();
        }
    }
}

}  // namespace
