// Process entry: the self-test switches, one instance per user, the failure
// box, then the application's start-up and event loop. The other
// subsystems are wired in here, so the shell depends on none of them.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "app/FailureBox.h"
#include "app/InstanceLock.h"
#include "app/SelfTests.h"
#include "app/ui/App.h"
#include "app/ui/MessageBox.h"
#include "app/ui/PageRegistry.h"
#include "app/wiring/MainWindowWiring.h"
#include "colors/ui/ColorModsWindow.h"
#include "common/log/MainLog.h"
#include "core/base/TwError.h"
#include "core/bundles/OodleCodec.h"
#include "editor/ui/EditorWindow.h"
#include "engine/IgnoreListStore.h"
#include "engine/ui/IgnoreListWindow.h"
#include "mainwindow/ui/MainWindow.h"
#include "service/SelfUpdateInstall.h"
#include "service/ui/StartWindow.h"
#include "skills/ui/SkillsPoE1.h"
#include "skills/ui/SkillsPoE2.h"
#include "skills/ui/SkillsWindow.h"
#include "themes/TwThemeManager.h"
#include "themes/ui/ThemeImportWindow.h"

namespace {

using tw::App;

// Proves that the codec can be created and answers a call. It is disposed on both paths; a failure
// is rethrown, so the OK line is not printed.
int CheckOodle() {
    auto codec = VuVereZaz::OodleCodec::CreateStatic();
    try {
        const auto size = codec->GetCompressedBufferSizeNeeded(16);
        std::printf("Oodle static OK. bufferSize=%d\n", size);
    } catch (...) {
        codec->Dispose();
        throw;
    }
    codec->Dispose();
    return 0;
}

// What the other subsystems add to start-up; each lands with its own work.
App::StartupSteps StartupSteps() {
    App::StartupSteps steps;
    steps.EnsureDefaultIgnoreList = [] { tw::IgnoreListStore::EnsureDefaultExists(0); };
    steps.ApplySavedTheme = [](tw::IThemeApplication& application) { tw::TwThemeManager::ApplySavedTheme(application); };
    return steps;
}

void RegisterWindows() {
    tw::RegisterMessageBoxPage();
    tw::RegisterIgnoreListWindowPage();
    tw::RegisterStartWindowPage();
    tw::RegisterThemeImportWindowPage();
    tw::RegisterSkillsPoE1Page();
    tw::RegisterSkillsPoE2Page();
    tw::RegisterSkillsWindowPage();
    tw::RegisterEditorWindowPage();
    tw::RegisterColorModsPage();
    tw::WindowFactories::SetStartWindowFactory([] { return static_cast<QWidget*>(new tw::StartWindow); });
    auto& services = tw::ui::MainWindowServices::Default();
    tw::ConfigureMainWindowServices(services);
    tw::WindowFactories::SetMainWindowFactory(
        [](std::optional<int> languageStep) -> QWidget* {
            // A given step, even 0, selects the constructor with the language; only nullopt
            // selects the parameterless one.
            if (languageStep) return new tw::ui::MainWindow(*languageStep);
            return new tw::ui::MainWindow();
        });
    tw::PageRegistry::Register(QStringLiteral("avares://Tarnwick1/MainWindow.axaml"),
                               [] { return static_cast<QObject*>(tw::WindowFactories::CreateMainWindow(std::nullopt)); });
}

// The self-tests run the start-up without a display when none is chosen.
void UseOffscreenUnlessChosen() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

int RunUiSelfTest(int argc, char** argv, bool assets) {
    // Has to come before App is constructed, because QApplication chooses its platform plug-in
    // there.
    UseOffscreenUnlessChosen();
    App app(argc, argv);
    // Goes first because it configures the shared Default() services; the replacement of the
    // diagnostics below must have the last word.
    RegisterWindows();
    // A self-test measures no connection.
    tw::ui::MainWindowServices::Default().ConnectionDiagnostics =
        tw::ui::MainWindowServices::StandIns().ConnectionDiagnostics;
    app.Initialize(StartupSteps());
    app.OnFrameworkInitializationCompleted(true);
    if (assets) {
        QStringList uris;
        // Skips the program name and the switch: for "--check-assets a b" argc is 4 and the list
        // is a, b.
        for (int i = 2; i < argc; ++i) uris << QString::fromLocal8Bit(argv[i]);
        tw::RunAssetSelfTest(uris, stdout);
    } else {
        // Owned by the inner block, so the window is destroyed before the App it needs.
        std::unique_ptr<QWidget> window(tw::WindowFactories::CreateMainWindow(std::nullopt));
        std::printf("MainWindow constructed OK.\n");
    }
    return 0;
}

bool HasDisplay() {
    // A variable that is set but empty counts as not set; whether the display answers is not
    // tested.
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// SIGTERM and SIGINT end the loop like a normal shut-down.
int signalPipe[2] = {-1, -1};
void OnSignal(int) {
    // Only write() is called, as little else is allowed inside a signal handler. The byte wakes
    // the notifier, which does the real work in the event loop. When the pipe is full, the bytes
    // already in it do that.
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
}

void ShutDownOnSignals(App& app) {
    // The pipe exists before the handlers are installed, so OnSignal never writes to -1. Without a
    // pipe both signals keep their default action.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] { app.Shutdown(0); });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

int RunTool(int argc, char** argv) {
    if (!HasDisplay()) {
        std::fprintf(stderr,
                     "Tarnwick needs a display and none is set (DISPLAY, WAYLAND_DISPLAY): start it with "
                     "\"xvfb-run -a ./run\", or set QT_QPA_PLATFORM=offscreen.\n");
        return 1;
    }
    // A second start ends quietly with success; Unavailable goes on without a lock, and the later
    // Release then does nothing.
    if (tw::InstanceLock::Acquire() == tw::InstanceLock::Result::HeldElsewhere) return 0;
    // The start-up's exits and the self-update free the lock this way.
    tw::SelfUpdateInstall::SetInstanceLockRelease(&tw::ReleaseInstanceLock);
    tw::FailureBox::InstallTerminateHandler();
    int exitCode = 0;
    {
        // The inner block ends App's life before the Release at the end of this function, so that
        // call does not let a new instance in during the teardown.
        App app(argc, argv);
        // Reached through App::notify while the loop runs; with no Exit given, ShowException calls
        // App::Shutdown(1) and exec() returns 1.
        app.SetFailureHandler([](std::exception_ptr failure) { tw::FailureBox::ShowException(failure); });
        ShutDownOnSignals(app);
        RegisterWindows();
        try {
            app.Initialize(StartupSteps());
            app.OnFrameworkInitializationCompleted(false);
            exitCode = app.exec();
        } catch (...) {
            const auto failure = std::current_exception();
            // No event loop is left here for Shutdown to end, so Exit stores the code for the
            // return below.
            tw::FailureBox::ShowException(failure, {.Exit = [&exitCode](int code) { exitCode = code; }, .LanguageCode = {}});
            // ShowException returns without calling Exit when it cannot show the box; the process
            // still must not report success.
            if (exitCode == 0) exitCode = tw::FailureBox::kExitCode;
        }
    }
    tw::InstanceLock::Release();
    return exitCode;
}

// A self-test's result is what it prints: output that cannot be written (a
// full disk, a closed stream) fails the test instead of passing it silently.
template <typename SelfTest>
int RunSelfTest(SelfTest&& selfTest) {
    // With standard output closed, the next file opened would take its place.
    if (::fcntl(STDOUT_FILENO, F_GETFD) == -1) return 1;
    const int code = selfTest();
    // fflush reports an error in what is still buffered, ferror one from an earlier flush, such as
    // those after each asset line.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "The self-test result could not be written: %s\n", std::strerror(errno));
        return code != 0 ? code : 1;
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    const auto argument = [&](int i) { return std::string_view(argv[i]); };
    // Further arguments are the URIs here. The other switches must stand alone: "--check-oodle x"
    // starts the tool instead.
    if (argc >= 2 && argument(1) == "--check-assets") return RunSelfTest([&] { return RunUiSelfTest(argc, argv, true); });
    if (argc == 2 && argument(1) == "--check-mainwindow")
        return RunSelfTest([&] { return RunUiSelfTest(argc, argv, false); });
    if (argc == 2 && argument(1) == "--check-oodle") return RunSelfTest(CheckOodle);
    return RunTool(argc, argv);
}
