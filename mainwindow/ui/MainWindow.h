// The tool's central window: a fixed, frameless 700 by 438 window drawing its
// own title bar, the platform buttons on the left, the notice, connection,
// skills and options panels on top of each other, the progress strip and
// the footer. Every control that code reaches is a member of the same name.
// UI thread only.
#pragma once

#include <QWidget>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/MainWindowStatics.h"
#include "engine/StatusFooter.h"
#include "mainwindow/OptionModel.h"
#include "mainwindow/ui/MainWindowServices.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;

namespace tw {
class ConnectionPanel;
class OperationStatusDisplay;
}  // namespace tw

namespace tw::ui {

class GameFileCheck;
class MainWindowFooter;
class ToolButtons;

class MainWindow : public QWidget, public MainWindowStatics {
    Q_OBJECT
    Q_PROPERTY(QString ClientVersion READ ClientVersion CONSTANT)
public:
    inline static const QString kPage = QStringLiteral("avares://Tarnwick1/MainWindow.axaml");

    // The layout, fixed texts, theme selector, connection panel and closing
    // handler; no option model. Uses MainWindowServices::Default().
    MainWindow();
    explicit MainWindow(MainWindowServices services);
    // The complete window: the above, then the option model over the check
    // boxes and the skills panel, the saved choices, the preference, the
    // ignore list and the texts in `languageStep` (limited to 0 to 4).
    explicit MainWindow(int languageStep);
    MainWindow(int languageStep, MainWindowServices services);
    ~MainWindow() override;

    QString ClientVersion() const { return clientVersion_; }
    static QString CurrentClientVersion();

    static std::filesystem::path RestoreBeforeApplyPreferencePath();
    // Ticks the box from the file; its change handler saves nothing meanwhile.
    void LoadRestoreBeforeApplyPreference();
    void SaveRestoreBeforeApplyPreference();

    struct SkillButtons {
        QRadioButton* NoActionButton = nullptr;
        QRadioButton* DisableButton = nullptr;
        QRadioButton* ProtectButton = nullptr;
    };
    // The three radio buttons of a skill row in `skills_poe1`; fails with
    // "RadioButton <id>_n not found" (or _d, _p) for the first one missing.
    SkillButtons GetSkillButtons(std::string_view id) const;

    // Set by the main constructor only.
    OptionModel* Model() const { return model_.get(); }
    int Steps() const { return steps_; }
    const std::vector<std::pair<std::string_view, QCheckBox*>>& OptionCheckBoxes() const { return optionCheckBoxes_; }

    // The four platform buttons: open the archive, then caption, tag, prewarm.
    void Official_Click();
    void TestPlatform_Click();
    void Hotcool_Click();
    void Tencent_Click();
    // The chosen platform ("Official", "Test", "Hotcool", "Tencent"), the apply
    // button's tag; empty until an archive was opened.
    QString Platform() const;
    // Opens the archive named by the first process argument, once loaded.
    void OpenCommandLineArchive();
    IEngineSeam* Engine() const { return engine_.get(); }
    // The footer and the one status display over it, which the engine shares.
    IStatusFooter& Footer();
    OperationStatusDisplay& StatusDisplay() { return *status_; }
    // The connection diagnostics over the three connection controls.
    ConnectionPanel* Connection() const { return connection_; }

    // Runs the game's file checker with the archive released (GameFileCheck).
    void GameFix_Click();

    // The footer's links: the community invite and the web site.
    void Discord();
    void Forum();

    // The next of the five languages, and every text again.
    void Language_Click();
    // How a press on an empty spot moves the window; tests replace it.
    void SetWindowMoveForTesting(std::function<void()> startMove) { startMove_ = std::move(startMove); }

    void UpdateColorModsEditorButtonState();
    void UpdateMinimapIconsConfigButtonState();
    void UpdateBeastsConfigButtonState();

    PayloadGatewayPrewarm& Prewarm() { return *prewarm_; }
    const std::array<std::string, 6>& Zooms() const { return zooms_; }
    const std::vector<std::string>& IgnoreList() const { return ignoreList_; }
    void SetIgnoreList(std::vector<std::string> entries) { ignoreList_ = std::move(entries); }
    // The tool-window and configuration buttons' handlers.
    ToolButtons& Tools() const { return *toolButtons_; }
    const std::string& BusyStatusText() const { return busyStatusText_; }

    // The named controls, in binding order.
    QWidget* MainGrid = nullptr;
    QWidget* TopBar = nullptr;
    QPushButton* ImportThemeButton = nullptr;
    QComboBox* ThemeSelector = nullptr;
    QPushButton* MinimizeButton = nullptr;
    QPushButton* CloseButton = nullptr;
    QWidget* ContentGrid = nullptr;
    QPushButton* button_skills = nullptr;
    QPushButton* Official = nullptr;
    QPushButton* Hotcool = nullptr;
    QPushButton* Tencent = nullptr;
    QPushButton* button_editor = nullptr;
    QWidget* skills_poe1 = nullptr;
    QWidget* skills_poe2 = nullptr;
    QWidget* loading_stack = nullptr;
    QLabel* loading_message = nullptr;
    QLabel* play_safe_message = nullptr;
    QLabel* stream_warning_message = nullptr;
    QLabel* warning_message = nullptr;
    QLabel* enjoy_message = nullptr;
    QLabel* thanks = nullptr;
    QWidget* connection_test_panel = nullptr;
    QWidget* connection_status_dot = nullptr;
    QLabel* connection_route_text = nullptr;
    QLabel* connection_latency_text = nullptr;
    QPushButton* TestPlatformBottom = nullptr;
    QWidget* safety_info_panel = nullptr;
    QWidget* options_grid = nullptr;
    QWidget* free_stack = nullptr;
    QCheckBox* fmod = nullptr;
    QCheckBox* s_micro = nullptr;
    QCheckBox* things = nullptr;
    QCheckBox* shadows = nullptr;
    QCheckBox* dark = nullptr;
    QCheckBox* lights = nullptr;
    QCheckBox* s_particles = nullptr;
    QCheckBox* s_skills = nullptr;
    QCheckBox* s_monsters = nullptr;
    QCheckBox* minimap_icons = nullptr;
    QPushButton* button_minimap_icons_config = nullptr;
    QCheckBox* minimap = nullptr;
    QLabel* cam_zoom = nullptr;
    QSlider* zoom = nullptr;
    QWidget* advanced_stack = nullptr;
    QCheckBox* color_mods = nullptr;
    QPushButton* button_colormods_editor = nullptr;
    QCheckBox* z_effects = nullptr;
    QCheckBox* z_particles = nullptr;
    QCheckBox* performance = nullptr;
    QWidget* beasts_row = nullptr;
    QCheckBox* beasts = nullptr;
    QPushButton* button_beasts_config = nullptr;
    QCheckBox* micro = nullptr;
    QCheckBox* high_performance = nullptr;
    QCheckBox* players = nullptr;
    QCheckBox* monsters = nullptr;
    QCheckBox* terrain = nullptr;
    QCheckBox* mats = nullptr;
    QCheckBox* black = nullptr;
    QWidget* apply_stack = nullptr;
    QCheckBox* check_default = nullptr;
    QCheckBox* check_all = nullptr;
    QCheckBox* check_restore_before_apply = nullptr;
    QPushButton* button_apply = nullptr;
    QWidget* sp_progressBar = nullptr;
    QProgressBar* progressBar = nullptr;
    QLineEdit* workingText = nullptr;
    QLabel* loadingTimerText = nullptr;
    QLabel* operationTimerText = nullptr;
    QWidget* footer = nullptr;
    QPushButton* button_change_lang = nullptr;
    QPushButton* button_restore = nullptr;
    QPushButton* button_gamefix = nullptr;
    QPushButton* button_active = nullptr;

    // The 74 names above, in binding order.
    static const std::vector<QString>& NamedControls();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void InitializeComponent();
    void BuildTopBar(QWidget* parent);
    void BuildContent(QWidget* parent);
    void BuildOptions(QWidget* parent);
    void BuildProgressStrip(QWidget* parent);
    void BuildFooter(QWidget* parent);
    void RestoreBeforeApply_CheckedChanged();
    void BuildOptionModel();
    QCheckBox* ModelBox(std::string_view name) const;
    void MirrorModel(const OptionModelChange& change);

    MainWindowServices services_;
    std::unique_ptr<PayloadGatewayPrewarm> prewarm_;
    QString clientVersion_;
    std::string busyStatusText_;
    std::array<std::string, 6> zooms_;
    std::vector<std::string> ignoreList_;
    bool loadingRestoreBeforeApplyPreference_ = false;
    QLabel* titleText_ = nullptr;
    std::unique_ptr<OptionModel> model_;
    std::vector<std::pair<std::string_view, QCheckBox*>> optionCheckBoxes_;
    std::vector<SkillButtons> skillButtons_;  // skill table order
    int steps_ = 0;
    bool mirroring_ = false;
    std::function<void()> startMove_;
    // Before the engine, which uses them until it is gone.
    std::unique_ptr<MainWindowFooter> footer_;
    std::unique_ptr<OperationStatusDisplay> status_;
    std::shared_ptr<IEngineSeam> engine_;
    std::unique_ptr<GameFileCheck> gameFileCheck_;
    ConnectionPanel* connection_ = nullptr;
    std::unique_ptr<ToolButtons> toolButtons_;
    bool loaded_ = false;
    void OpenLink(bool community);
    void OpenPlatform(int index, const QString& caption, const QString& platform);
};

}  // namespace tw::ui
