// The main window's tool-window buttons: the skills window, the archive
// editor and the colour-mods editor (one each, brought to the front when
// pressed again, forgotten when closed) and the ignore-list, minimap-icon,
// beast and theme-import dialogs (modal; their result applied after the
// close). Each handler returns a future that completes when it has
// finished, message boxes included. UI thread only.
#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tw::ui {

class IThemeImport;
class IToolWindows;
class MainWindow;
struct ToolWindow;

class ToolButtons final : public QObject {
    Q_OBJECT
public:
    // Connects the window's named buttons to the handlers below.
    ToolButtons(MainWindow& window, std::shared_ptr<IToolWindows> tools, std::shared_ptr<IThemeImport> themes);
    ~ToolButtons() override;

    void Open_Skills();
    QFuture<void> Editor_Click();
    QFuture<void> IgnoreList_Click();
    void ColorModsEditor_Click();
    QFuture<void> MinimapIconsConfig_Click();
    QFuture<void> BeastsConfig_Click();
    QFuture<void> ImportThemeButton_Click();

    // Custom colour mods were applied: the standard ones stay off for the run.
    void DisableStandardColorModsForCurrentSession();
    // The main window closes: the skills window, the editor and the
    // colour-mods window, in this order.
    void CloseToolWindows();

    QWidget* SkillsWindow() const { return skillsWindow_; }
    QWidget* EditorWindow() const { return editorWindow_; }
    QWidget* ColorModsWindow() const { return colorModsWindow_; }

private:
    using Done = std::function<void()>;
    QFuture<void> ShowMessage(std::string_view text, std::string_view title);
    // Holds `window` in `field` until it closes, then deletes it.
    void Hold(QPointer<QWidget>& field, const ToolWindow& window, std::function<void()> closed = {});
    void MinimapWithSession(std::function<void(const std::string& failure)> failed, Done done);

    MainWindow& window_;
    std::shared_ptr<IToolWindows> tools_;
    std::shared_ptr<IThemeImport> themes_;
    QPointer<QWidget> skillsWindow_;
    QPointer<QWidget> editorWindow_;
    QPointer<QWidget> colorModsWindow_;
    bool closingAll_ = false;
};

}  // namespace tw::ui
