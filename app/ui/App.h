// The application object: the data-folder statics, the start-up order
// (styles, legacy data-folder migration, main-log wiring, then the steps the
// process entry supplies), the lifetime's main window and the explicit
// shut-down. Window factories are registered by the process entry so that
// the shell depends on no window above it. UI thread only.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "app/ui/ShellStyles.h"

namespace tw {

class App : public QApplication {
    Q_OBJECT
public:
    static constexpr std::string_view NAME = "Tarnwick1";
    static constexpr std::array<std::string_view, 2> LegacyNames{"TESTTarnwick1", "TESTTarnwick"};

    // The user's application-data folder as the platform reports it (not checked).
    static std::filesystem::path AppDataRoot();
    // AppDataRoot joined with NAME; fixed at its first use.
    static const std::filesystem::path& DataPath();

    // Steps of Initialize that live in other subsystems; empty ones are skipped.
    struct StartupSteps {
        std::function<void()> EnsureDefaultIgnoreList;
        std::function<void(IThemeApplication&)> ApplySavedTheme;
    };

    // A failure that escaped an event handler on the UI thread.
    using FailureHandler = std::function<void(std::exception_ptr)>;

    App(int& argc, char** argv);
    ~App() override;

    // The running application, or none.
    static App* Current();

    // Styles, MigrateLegacyDataPath, the archive library's warnings into the
    // main log, then the given steps in order. Failures propagate.
    void Initialize(const StartupSteps& steps);
    // Shows the start window unless a self-test runs; closing windows never
    // ends the loop, only Shutdown does.
    void OnFrameworkInitializationCompleted(bool selfTest);

    ShellStyles* Styles() const { return styles_.get(); }

    QWidget* MainWindow() const { return mainWindow_; }
    void SetMainWindow(QWidget* window) { mainWindow_ = window; }
    // Ends the event loop with this exit code.
    void Shutdown(int exitCode);

    void SetFailureHandler(FailureHandler handler) { failureHandler_ = std::move(handler); }
    // A failure a window caught in a handler of its own; dropped without a handler.
    void HandleFailure(std::exception_ptr failure) {
        if (failureHandler_) failureHandler_(failure);
    }
    bool notify(QObject* receiver, QEvent* event) override;

    // Brings legacy data folders under `appDataRoot` into its data folder:
    // moved when there is none yet, else merged file by file. Never fails.
    static void MigrateLegacyDataPath();
    static void MigrateLegacyDataPath(const std::filesystem::path& appDataRoot);
    // Copies what `target` lacks from `source`, recursively; never overwrites
    // and follows no symbolic link. Failures propagate.
    static void CopyMissingDirectoryContents(const std::filesystem::path& source, const std::filesystem::path& target);

private:
    std::unique_ptr<ShellStyles> styles_;
    QPointer<QWidget> mainWindow_;
    FailureHandler failureHandler_;
};

// The windows the shell shows without depending on them: the main window
// (parameterless for the self-test and the page, else with the UI language)
// and the start window. Registered by the process entry.
struct WindowFactories {
    using MainWindowFactory = std::function<QWidget*(std::optional<int> languageStep)>;
    using StartWindowFactory = std::function<QWidget*()>;

    static void SetMainWindowFactory(MainWindowFactory factory);
    static void SetStartWindowFactory(StartWindowFactory factory);
    // The registered windows; without a factory, the stand-ins.
    static QWidget* CreateMainWindow(std::optional<int> languageStep);
    static QWidget* CreateStartWindow();
    // Until the main window lands: an empty frameless 700 by 438 window
    // "Tarnwick 1" whose close shuts the process down with 0.
    static QWidget* CreateStandInMainWindow();
};

}  // namespace tw
