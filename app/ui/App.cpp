/*
 * Runs the application's start-up and shut-down around QApplication and finds its data folder.
 * Initialize builds the styles, brings old data folders over and runs the supplied steps;
 * OnFrameworkInitializationCompleted then shows the start window, which comes from a registered
 * factory or a fallback. While events run, notify catches what handlers throw and passes it to the
 * failure handler, and Shutdown ends the loop.
 */
#include "app/ui/App.h"

#include <QCloseEvent>
#include <QThread>
#include <cstdlib>
#include <system_error>

#include "common/log/MainLog.h"
#include "core/base/TwError.h"

namespace tw {
namespace fs = std::filesystem;

namespace {

App* currentApp = nullptr;

WindowFactories::MainWindowFactory& MainFactory() {
    // Created at first use, so registration does not depend on the order in which statics are
    // initialised.
    static WindowFactories::MainWindowFactory factory;
    return factory;
}
WindowFactories::StartWindowFactory& StartFactory() {
    static WindowFactories::StartWindowFactory factory;
    return factory;
}

// Until the main window lands: an empty frameless window whose close shuts
// the process down, as the real one's does.
class StandInMainWindow final : public QWidget {
public:
    StandInMainWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
        setObjectName(QStringLiteral("MainWindow"));
        setWindowTitle(QStringLiteral("Tarnwick 1"));
        resize(700, 438);
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        event->accept();
        // Closing the last window does not end the loop, since OnFrameworkInitializationCompleted
        // turns that off.
        if (auto* app = App::Current()) app->Shutdown(0);
    }
};

bool EqualsIgnoringCase(const fs::path& a, const fs::path& b) {
    return QString::fromStdString(a.lexically_normal().string())
               .compare(QString::fromStdString(b.lexically_normal().string()), Qt::CaseInsensitive) == 0;
}

}  // namespace

fs::path App::AppDataRoot() {
    // A relative value is ignored. With HOME=/home/u and no XDG_CONFIG_HOME the root is
    // /home/u/.config.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') return xdg;
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return fs::path(home) / ".config";
    return fs::path(".config");
}

const fs::path& App::DataPath() {
    static const fs::path path = AppDataRoot() / std::string(NAME);
    return path;
}

App::App(int& argc, char** argv) : QApplication(argc, argv) {
    currentApp = this;
    setApplicationName(QString::fromUtf8(NAME.data(), static_cast<int>(NAME.size())));
}

App::~App() {
    // Goes while this is still a complete App and Current() still finds it, as the styles were
    // built on it.
    styles_.reset();
    if (currentApp == this) currentApp = nullptr;
}

App* App::Current() { return currentApp; }

void App::Initialize(const StartupSteps& steps) {
    if (!styles_) styles_ = std::make_unique<ShellStyles>(*this);
    // Before the steps, so whatever they look for in the data folder has already been brought
    // over.
    MigrateLegacyDataPath();
    MainWindowLog::ConnectArchiveLibraryWarnings();
    if (steps.EnsureDefaultIgnoreList) steps.EnsureDefaultIgnoreList();
    if (steps.ApplySavedTheme) steps.ApplySavedTheme(*styles_);
}

void App::OnFrameworkInitializationCompleted(bool selfTest) {
    if (selfTest) return;
    setQuitOnLastWindowClosed(false);
    QWidget* start = WindowFactories::CreateStartWindow();
    start->setAttribute(Qt::WA_DeleteOnClose);
    start->show();
    MainWindowLog::AppendTwCoreLog("Start-up: window shown (" + start->objectName().toStdString() + ").");
}

// Does nothing when no event loop runs; a failure outside exec() has to hand its code on in
// another way.
void App::Shutdown(int exitCode) { QCoreApplication::exit(exitCode); }

bool App::notify(QObject* receiver, QEvent* event) {
    try {
        // Exceptions must not travel through Qt's event loop. Without a handler, as in the
        // self-tests, they are thrown on.
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (failureHandler_) {
            failureHandler_(std::current_exception());
            return false;
        }
        throw;
    }
}

void App::MigrateLegacyDataPath() { MigrateLegacyDataPath(AppDataRoot()); }

void App::MigrateLegacyDataPath(const fs::path& appDataRoot) {
    const fs::path dataPath = appDataRoot / std::string(NAME);
    // The order matters: with no data folder yet, TESTTarnwick1 is renamed into it and
    // TESTTarnwick is then merged, filling only gaps. A merged folder stays where it is and is
    // looked at again at the next start.
    for (const auto name : LegacyNames) {
        try {
            const fs::path legacy = appDataRoot / std::string(name);
            std::error_code ec;
            // A link named like a legacy folder could pull in another tree.
            if (!fs::is_directory(fs::symlink_status(legacy, ec))) continue;
            if (EqualsIgnoringCase(legacy, dataPath)) continue;
            if (fs::is_directory(fs::symlink_status(dataPath, ec))) {
                CopyMissingDirectoryContents(legacy, dataPath);
            } else if (!fs::exists(fs::symlink_status(dataPath, ec))) {
                fs::rename(legacy, dataPath);
            }
        } catch (...) {
            // A failed migration stays silent; the next start tries again.
        }
    }
}

void App::CopyMissingDirectoryContents(const fs::path& source, const fs::path& target) {
    fs::create_directories(target);
    for (const auto& entry : fs::directory_iterator(source)) {
        const auto status = entry.symlink_status();
        const fs::path destination = target / entry.path().filename();
        if (fs::is_symlink(status)) continue;
        if (fs::is_regular_file(status)) {
            std::error_code ec;
            // symlink_status also sees a dangling link, which therefore counts as present and is
            // not written through.
            if (!fs::exists(fs::symlink_status(destination, ec))) fs::copy_file(entry.path(), destination);
        } else if (fs::is_directory(status)) {
            CopyMissingDirectoryContents(entry.path(), destination);
        }
    }
}

void WindowFactories::SetMainWindowFactory(MainWindowFactory factory) { MainFactory() = std::move(factory); }
void WindowFactories::SetStartWindowFactory(StartWindowFactory factory) { StartFactory() = std::move(factory); }

QWidget* WindowFactories::CreateMainWindow(std::optional<int> languageStep) {
    if (MainFactory()) return MainFactory()(languageStep);
    return CreateStandInMainWindow();
}

QWidget* WindowFactories::CreateStandInMainWindow() { return new StandInMainWindow; }

QWidget* WindowFactories::CreateStartWindow() {
    if (StartFactory()) return StartFactory()();
    // Until the start window lands: hand over to the main window at once.
    auto* main = CreateMainWindow(0);
    // Lets the failure box find this window as its owner.
    if (auto* app = App::Current()) app->SetMainWindow(main);
    return main;
}

}  // namespace tw
