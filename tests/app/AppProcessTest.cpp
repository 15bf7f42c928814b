// The executable as a user or script starts it: self-test switches, one
// instance per user, the message without a display, and a normal start that
// keeps running until SIGTERM.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "tests/support/Files.h"

namespace {

namespace fs = std::filesystem;

// Gives a process its own config, home and runtime folders under a temporary root, so a run meets
// neither the user's real settings nor an instance from another test. Tests hand the Sandbox to
// Start, which launches the executable with Environment, and then collect the result through
// Finish or StillRunningThenTerminated. A test in which two processes have to meet starts both
// from the same Sandbox.
struct Sandbox {
    twtest::TempDir Root;
    Sandbox() {
        fs::create_directories(Root / "config");
        fs::create_directories(Root / "home");
        fs::create_directories(Root / "runtime");
        // A runtime directory is expected to be open to its owner alone, while create_directories
        // follows the umask, which often lets others read it.
        fs::permissions(Root / "runtime", fs::perms::owner_all);
    }
    QProcessEnvironment Environment(bool offscreen) const {
        // Starting from the system environment keeps the search and library paths the executable
        // may need; the lines below replace just what would tie it to the user's session.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((Root / "config").string()));
        env.insert("HOME", QString::fromStdString((Root / "home").string()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString((Root / "runtime").string()));
        // Both go even in offscreen mode, so a run cannot open on the developer's desktop. Without
        // the offscreen platform this leaves Qt no display to use.
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        if (offscreen) {
            env.insert("QT_QPA_PLATFORM", "offscreen");
        } else {
            env.remove("QT_QPA_PLATFORM");
        }
        return env;
    }
};

struct Outcome {
    int ExitCode = -1;
    QString Out, Err;
};

std::unique_ptr<QProcess> Start(const Sandbox& box, const QStringList& args, bool offscreen = true) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(box.Environment(offscreen));
    process->start(TW_TARNWICK, args);
    // EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(process->waitForStarted(5000));
    return process;
}

Outcome Finish(QProcess& process, int timeoutMs = 20000) {
    EXPECT_TRUE(process.waitForFinished(timeoutMs)) << "still running";
    // An exit code means something only after a normal exit, so a crash becomes -1 and fails tests
    // that expect 0 or 1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// Runs without a display unless told otherwise, the reverse of Start's default.
Outcome RunToEnd(const QStringList& args, bool offscreen = false) {
    Sandbox box;
    auto process = Start(box, args, offscreen);
    return Finish(*process);
}

std::string MainLog(const Sandbox& box) {
    std::ifstream in(box.Root / "config" / "Tarnwick1" / "twcore.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether the tool is still running after `ms`, then ended by SIGTERM.
Outcome StillRunningThenTerminated(QProcess& process, int ms) {
    // waitForFinished gives false when the time runs out, which is the wanted case here. The error
    // text is read only if the check fails, so it is otherwise still there for Finish.
    EXPECT_FALSE(process.waitForFinished(ms)) << process.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    // Death by the signal itself would come back as -1, so callers expecting 0 also check that the
    // tool catches SIGTERM and leaves normally.
    return Finish(process);
}

TEST(AppProcess, SelfTestsPrintTheirResults) {
    Sandbox box;
    // Uses its own Sandbox instead of RunToEnd because the config folder is inspected after the
    // process has ended.
    auto process = Start(box, {"--check-assets"}, false);
    const Outcome alone = Finish(*process);
    EXPECT_EQ(alone.ExitCode, 0);
    EXPECT_EQ(alone.Out, "");
    // The self-test runs the start-up: the default ignore list is there.
    EXPECT_TRUE(fs::exists(box.Root / "config" / "Tarnwick1" / "IgnoreList" / "ignoreList.txt"));

    const Outcome assets = RunToEnd(
        {"--check-assets", "avares://Tarnwick1/MessageBox.axaml", "avares://Tarnwick1/Assets/nope.png", "foo"});
    // A missing asset and a malformed address still end with 0; the findings are in the output
    // alone.
    EXPECT_EQ(assets.ExitCode, 0);
    const QStringList lines = assets.Out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << assets.Out.toStdString();
    EXPECT_EQ(lines[0], "avares://Tarnwick1/MessageBox.axaml => True");
    EXPECT_EQ(lines[1], "avares://Tarnwick1/Assets/nope.png => False");
    EXPECT_TRUE(lines[2].startsWith("foo => ERROR: ")) << lines[2].toStdString();

    const Outcome window = RunToEnd({"--check-mainwindow"});
    EXPECT_EQ(window.ExitCode, 0);
    EXPECT_EQ(window.Out, "MainWindow constructed OK.\n");
}

TEST(AppProcess, SwitchesInOtherCaseOrWithMoreArgumentsStartTheTool) {
    // None of these may count as a self-test, which would end by itself. They run offscreen
    // because a normal start needs a platform.
    for (const QStringList& args : {QStringList{"--CHECK-OODLE"}, QStringList{"--check-oodle", "x"},
                                    QStringList{"--check-mainwindow", "x"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        Sandbox box;
        auto process = Start(box, args);
        const Outcome run = StillRunningThenTerminated(*process, 1500);
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(run.Out, "");
    }
}

TEST(AppProcess, ASecondInstanceEndsAtOnceWithoutOutput) {
    Sandbox box;
    auto first = Start(box, {});
    // The second gives the first process time to establish itself as the running instance before
    // the other one starts.
    EXPECT_FALSE(first->waitForFinished(1000));
    auto second = Start(box, {});
    ASSERT_TRUE(second->waitForFinished(1000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(second->readAllStandardOutput().isEmpty());
    EXPECT_TRUE(second->readAllStandardError().isEmpty());
    EXPECT_EQ(StillRunningThenTerminated(*first, 10).ExitCode, 0);
}

TEST(AppProcess, ANormalStartShowsItsWindowAndKeepsRunning) {
    Sandbox box;
    auto process = Start(box, {});
    const Outcome run = StillRunningThenTerminated(*process, 5000);
    EXPECT_EQ(run.ExitCode, 0);
    // The log is read after the process has ended, so nothing is still being written to it.
    EXPECT_NE(MainLog(box).find("Start-up: window shown"), std::string::npos) << MainLog(box);
}

TEST(AppProcess, WithoutADisplayItSaysHowToStart) {
    const Outcome run = RunToEnd({}, false);
    EXPECT_EQ(run.ExitCode, 1);
    // Exactly one line break: extra lines on standard error, for example from the platform plugin
    // loader, would fail this.
    EXPECT_EQ(run.Err.count('\n'), 1) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains("xvfb-run -a ./run")) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains("QT_QPA_PLATFORM=offscreen"));
}

}  // namespace
