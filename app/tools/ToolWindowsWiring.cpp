/*
 * Builds the tool windows and dialogs that the main window reaches through its IToolWindows and
 * IThemeImport interfaces. Separate windows are handed back with an events object that relays
 * their signals; the two editors also get a host over the main window's engine, which is deleted
 * after them. The dialogs run through ui::RunModal, whose last argument reads the answer from the
 * dialog and, for the minimap and beast settings, saves it first.
 */
#include "app/tools/ToolWindowsWiring.h"

#include <QPointer>
#include <QString>
#include <span>

#include "beasts/BeastSettingsStore.h"
#include "beasts/ui/BeastsConfigWindow.h"
#include "colors/ui/ColorModsWindow.h"
#include "colors/ui/MainWindowColorModsHost.h"
#include "editor/ui/EditorWindow.h"
#include "editor/ui/MainWindowEditorHost.h"
#include "engine/StandardColorModsProfile.h"
#include "engine/ui/IgnoreListWindow.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/MainWindowEngineBinding.h"
#include "mainwindow/ui/ModalDialog.h"
#include "minimapicons/MinimapIconSettingsStore.h"
#include "minimapicons/ui/MinimapIconsConfigWindow.h"
#include "service/StartWindowClient.h"
#include "skills/ui/SkillsPoE1.h"
#include "skills/ui/SkillsPoE2.h"
#include "skills/ui/SkillsWindow.h"
#include "themes/ui/ThemeImportWindow.h"

namespace tw {
namespace {

using ui::ToolWindow;
using ui::ToolWindowEvents;

// The main window's engine, when it runs on the real one.
MainWindowEngine* EngineOf(QWidget& mainWindow) {
    // Null when the widget is no MainWindow, when it has no seam, or when the seam has no engine
    // behind it; the callers then build their window without a host.
    auto* window = qobject_cast<ui::MainWindow*>(&mainWindow);
    IEngineSeam* seam = window ? window->Engine() : nullptr;
    return seam ? seam->Engine() : nullptr;
}

std::vector<QString> Paths(const std::vector<std::string>& scripts) {
    std::vector<QString> paths;
    paths.reserve(scripts.size());
    for (const std::string& script : scripts) paths.push_back(QString::fromStdString(script));
    return paths;
}

// Deletes `owned` after `window`'s own destructor has run.
template <class T>
void DeleteWith(QWidget* window, std::unique_ptr<T> owned) {
    // QObject emits destroyed from its own destructor, after the derived window's destructor has
    // finished, so the window can use its raw host pointer to the very end. A null `owned` is
    // fine, since deleting null does nothing.
    QObject::connect(window, &QObject::destroyed, [held = owned.release()] { delete held; });
}

// The standard colour-mod profile of the platform the Apply button is set to,
// from the shared service client. The tag is read on the UI thread; a wait for
// it ends when the main window goes.
MainWindowColorModsHost::ProfileDownload StandardProfileDownload(QWidget& mainWindow) {
    // Shared by the destroyed handler and the returned function, so it lives until both have let
    // go.
    auto dispatcher = std::make_shared<ui::QtUiDispatcher>(mainWindow);
    QObject::connect(&mainWindow, &QObject::destroyed, [dispatcher] { dispatcher->Close(); });
    // Turns null when the main window is deleted; readTag then answers nullopt instead of touching
    // a dead window.
    QPointer<ui::MainWindow> window(qobject_cast<ui::MainWindow*>(&mainWindow));
    return [window, dispatcher] {
        const auto readTag = [window]() -> std::optional<std::string> {
            if (!window) return std::nullopt;
            return window->Platform().toStdString();
        };
        // The closing pair of parentheses runs the download just built, so each call of the
        // returned function builds and starts a new one.
        return MakeStandardColorModsProfileDownload(*dispatcher, readTag, *StartWindowClient::Client())();
    };
}

// Keeps no state of its own: the editor windows carry their hosts, and the settings live in the
// stores.
class RealTools final : public ui::IToolWindows {
public:
    QWidget* CreateSkillsPoE1() override { return new SkillsPoE1; }
    QWidget* CreateSkillsPoE2() override { return new SkillsPoE2; }
    void SetSkillsLanguageStep(int steps) override { SkillsBase::SetSkillsLanguageStep(steps); }

    ToolWindow CreateSkillsWindow(QWidget* panel, QWidget* home) override {
        auto* window = new SkillsWindow;
        // The panel and its home are only noted here; attaching is a separate call,
        // AttachSkillsControl.
        window->skillsControl = panel;
        window->returnParent = home;
        auto* events = new ToolWindowEvents(window);
        QObject::connect(window, &SkillsWindow::Closed, events, &ToolWindowEvents::Closed);
        return {window, events};
    }
    void AttachSkillsControl(const ToolWindow& skillsWindow) override {
        // Any other kind of window, or none, is left alone.
        if (auto* window = qobject_cast<SkillsWindow*>(skillsWindow.Window)) window->AttachSkillsControl();
    }

    ToolWindow CreateEditorWindow(QWidget& mainWindow) override {
        std::unique_ptr<MainWindowEditorHost> host;
        // Without an engine, host stays null and the editor is constructed with a null pointer.
        if (MainWindowEngine* engine = EngineOf(mainWindow)) host = std::make_unique<MainWindowEditorHost>(*engine);
        auto* window = new EditorWindow(host.get());
        // Has to follow the construction above, since the move leaves host empty.
        DeleteWith(window, std::move(host));
        auto* events = new ToolWindowEvents(window);
        QObject::connect(window, &EditorWindow::Closed, events, &ToolWindowEvents::Closed);
        return {window, events};
    }

    ToolWindow CreateColorModsWindow(QWidget& mainWindow) override {
        std::unique_ptr<MainWindowColorModsHost> host;
        if (MainWindowEngine* engine = EngineOf(mainWindow))
            host = std::make_unique<MainWindowColorModsHost>(*engine, StandardProfileDownload(mainWindow));
        auto* window = new ColorMods(host.get(), &mainWindow);
        DeleteWith(window, std::move(host));
        auto* events = new ToolWindowEvents(window);
        QObject::connect(window, &ColorMods::Closed, events, &ToolWindowEvents::Closed);
        QObject::connect(window, &ColorMods::CustomColorModsApplied, events, &ToolWindowEvents::CustomColorModsApplied);
        return {window, events};
    }

    QFuture<std::optional<std::vector<std::string>>> RunIgnoreListDialog(QWidget& owner, int steps) override {
        // The cast relies on RunModal passing back the very dialog created here; the same holds
        // for the other dialogs below.
        return ui::RunModal<std::optional<std::vector<std::string>>>(
            new IgnoreListWindow(steps, &owner), [](QDialog& dialog) { return static_cast<IgnoreListWindow&>(dialog).Result(); });
    }

    QFuture<bool> EditMinimapIconSettings(QWidget& owner, std::vector<std::string> scripts,
                                          std::optional<std::vector<std::uint8_t>> atlas, int steps) override {
        // Load here and Save below must name the same game, else the edit would land in other
        // settings.
        const MinimapIconSettings settings = MinimapIconSettingsStore::Load(MinimapIconGame::Poe1);
        std::span<const std::uint8_t> bytes;
        if (atlas) bytes = *atlas;
        auto* window =
            new MinimapIconsConfigWindow(settings, Paths(scripts), bytes, steps, MinimapIconGame::Poe1, &owner);
        return ui::RunModal<bool>(window, [](QDialog& dialog) {
            const auto& result = static_cast<MinimapIconsConfigWindow&>(dialog).Result();
            // No result leaves the store untouched and answers false; true is returned only after
            // Save.
            if (!result) return false;
            MinimapIconSettingsStore::Save(*result, MinimapIconGame::Poe1);
            return true;
        });
    }

    QFuture<bool> EditBeastSettings(QWidget& owner, int steps, std::vector<std::string> scripts,
                                    std::optional<std::vector<std::uint8_t>> atlas) override {
        const BeastSettings settings = BeastSettingsStore::Load();
        // The atlas is moved rather than copied out of the parameter; a missing one becomes an
        // empty vector.
        auto* window = new BeastsConfigWindow(settings, steps, Paths(scripts),
                                              atlas ? std::move(*atlas) : std::vector<std::uint8_t>(), &owner);
        return ui::RunModal<bool>(window, [](QDialog& dialog) {
            const auto& result = static_cast<BeastsConfigWindow&>(dialog).Result();
            if (!result) return false;
            BeastSettingsStore::Save(*result);
            return true;
        });
    }
};

// Adds just the dialog; the rest of the import comes from the base class.
class RealThemes final : public ui::ThemeImportOverServices {
public:
    QFuture<std::optional<ThemeImportRequest>> RunThemeImportDialog(QWidget& owner, int steps) override {
        return ui::RunModal<std::optional<ThemeImportRequest>>(
            new ThemeImportWindow(steps, &owner),
            [](QDialog& dialog) { return static_cast<ThemeImportWindow&>(dialog).Result(); });
    }
};

}  // namespace

std::shared_ptr<ui::IToolWindows> RealToolWindows() { return std::make_shared<RealTools>(); }
std::shared_ptr<ui::IThemeImport> RealThemeImport() { return std::make_shared<RealThemes>(); }

}  // namespace tw
