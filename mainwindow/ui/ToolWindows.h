// The main window's seam to the windows of other subsystems: the skills
// panels, the three non-modal tool windows and the four modal dialogs. The
// process entry sets the real ones; the stand-ins are plain named windows
// and dialogs offering only Cancel.
#pragma once

#include <QFuture>
#include <QObject>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace tw::ui {

// What the main window hears of a non-modal tool window.
class ToolWindowEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    // The window has closed; its owner deletes it.
    void Closed();
    // The colour-mods window has applied custom colour mods to the archive.
    void CustomColorModsApplied();
};

// A top-level window without owner, not yet shown.
struct ToolWindow {
    QWidget* Window = nullptr;
    ToolWindowEvents* Events = nullptr;  // a child of Window
};

class IToolWindows {
public:
    virtual ~IToolWindows() = default;
    // The PoE1 skills panel: per skill the radio buttons id + "_n", "_d", "_p".
    virtual QWidget* CreateSkillsPoE1() = 0;
    virtual QWidget* CreateSkillsPoE2() = 0;
    // The class-wide language of the skills panels, 0 to 4.
    virtual void SetSkillsLanguageStep(int steps) = 0;

    // The skills window for `panel`, which lives in `home`; AttachSkillsControl
    // moves the panel in, and it goes home when the window closes.
    virtual ToolWindow CreateSkillsWindow(QWidget* panel, QWidget* home) = 0;
    virtual void AttachSkillsControl(const ToolWindow& skillsWindow) = 0;
    // The archive editor and the colour-mods editor over the main window's session.
    virtual ToolWindow CreateEditorWindow(QWidget& mainWindow) = 0;
    virtual ToolWindow CreateColorModsWindow(QWidget& mainWindow) = 0;

    // Modal over owner; each future completes on the UI thread after the close.
    // The active ignore-list entries, or none when the dialog gave none.
    virtual QFuture<std::optional<std::vector<std::string>>> RunIgnoreListDialog(QWidget& owner, int steps) = 0;
    // Store load, the window, then the save of its result: true once saved.
    virtual QFuture<bool> EditMinimapIconSettings(QWidget& owner, std::vector<std::string> scripts,
                                                  std::optional<std::vector<std::uint8_t>> atlas, int steps) = 0;
    virtual QFuture<bool> EditBeastSettings(QWidget& owner, int steps, std::vector<std::string> scripts,
                                            std::optional<std::vector<std::uint8_t>> atlas) = 0;
};

// Stand-in panels (one row per skill with its three radio buttons in one
// exclusive group, "No Action" selected; an empty PoE2 panel), plain named
// windows and Cancel-only dialogs. Tests derive from it to replace a part.
class StandInToolWindowSet : public IToolWindows {
public:
    QWidget* CreateSkillsPoE1() override;
    QWidget* CreateSkillsPoE2() override;
    void SetSkillsLanguageStep(int) override {}
    ToolWindow CreateSkillsWindow(QWidget* panel, QWidget* home) override;
    void AttachSkillsControl(const ToolWindow&) override {}
    ToolWindow CreateEditorWindow(QWidget& mainWindow) override;
    ToolWindow CreateColorModsWindow(QWidget& mainWindow) override;
    QFuture<std::optional<std::vector<std::string>>> RunIgnoreListDialog(QWidget& owner, int steps) override;
    QFuture<bool> EditMinimapIconSettings(QWidget& owner, std::vector<std::string> scripts,
                                          std::optional<std::vector<std::uint8_t>> atlas, int steps) override;
    QFuture<bool> EditBeastSettings(QWidget& owner, int steps, std::vector<std::string> scripts,
                                    std::optional<std::vector<std::uint8_t>> atlas) override;
};

std::shared_ptr<IToolWindows> StandInToolWindows();

}  // namespace tw::ui
