/*
 * Builds the main window in code and ties its controls to the services behind it. One constructor
 * lays out the widgets and connects the engine, tool windows and file check; the one taking a
 * language step then adds the option model, saved settings and translation. After that the model
 * leads: a user's change goes to the model, and MirrorModel writes the result back under the
 * mirroring_ flag. Platform buttons open an archive through the engine, and the chosen platform is
 * kept as the "Tag" property of button_apply. Closing is refused while the engine runs, and
 * otherwise shuts the application down.
 */
#include "mainwindow/ui/MainWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QVBoxLayout>

#include "app/ui/App.h"
#include "app/ui/ResourceBinding.h"
#include "app/ui/ShellStyles.h"
#include "app/ui/TtwIcon.h"
#include "app/ui/ColorConvert.h"
#include "mainwindow/ClientVersion.h"
#include "mainwindow/RestoreBeforeApplyPreference.h"
#include "mainwindow/SavedOptions.h"
#include "mainwindow/SkillTable.h"
#include "mainwindow/ui/ApplyTranslation.h"
#include "mainwindow/ui/GameFileCheck.h"
#include "mainwindow/ui/MainWindowFooter.h"
#include "engine/OperationStatusDisplay.h"
#include "service/ui/ConnectionPanel.h"
#include "service/ui/StatusDot.h"
#include "mainwindow/ui/MainWindowLooks.h"
#include "mainwindow/ui/ToolButtons.h"
#include "core/base/TwError.h"
#include "engine/IgnoreListStore.h"
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include "core/base/Utils.h"
#include <QRadioButton>
#include <QWindow>
#include "app/ui/MessageBox.h"
#include "app/ui/PointerSource.h"
#include "service/ui/StartWindow.h"
#include <algorithm>

namespace tw::ui {
namespace {

namespace K = ResourceKeys;

// Our own marks: a ring for Official, an H for Hotcool, a T for Tencent.
constexpr const char* kOfficialLogo =
    "M12,1 A11,11 0 1 0 12,23 A11,11 0 1 0 12,1 Z M12,5 A7,7 0 1 1 12,19 A7,7 0 1 1 12,5 Z";
constexpr const char* kHotcoolLogo = "M3,2 H8 V10 H16 V2 H21 V22 H16 V14 H8 V22 H3 Z";
constexpr const char* kTencentLogo = "M2,2 H22 V7 H14.5 V22 H9.5 V7 H2 Z";

// The object name is more than a label: apply_translation finds controls by it, BuildOptionModel
// looks up the option boxes by it, and ModelBox compares it with the model's names. It therefore
// has to match those tables letter for letter.
template <typename T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Starts from the widget's current font, so the family that InitializeComponent sets on the window
// carries over and only size and weight change. The window's font must therefore be set before the
// controls are built.
QFont Font(const QWidget* widget, int pixels, int weight = 400) {
    QFont font = widget->font();
    font.setPixelSize(pixels);
    font.setWeight(QFont::Weight(weight));
    return font;
}

QLabel* TextBlock(QWidget* parent, const char* name, const QString& text, int pixels, int weight,
                  std::string_view brush) {
    auto* label = new QLabel(text, parent);
    if (name) label->setObjectName(QString::fromLatin1(name));
    // Plain text keeps characters such as "<" or "&" in a translation from being read as markup.
    label->setTextFormat(Qt::PlainText);
    // A size of 0 leaves the inherited font alone, and the weight is then ignored as well; the
    // "thanks" line is built that way.
    if (pixels > 0) label->setFont(Font(label, pixels, weight));
    ResourceBinding::BindStyle(label, QStringLiteral("color"), brush);
    return label;
}

QCheckBox* OptionBox(QWidget* parent, const char* name, const QString& text, const QString& tip) {
    auto* box = Named(new QCheckBox(text, parent), name);
    box->setToolTip(tip);
    box->setFont(Font(box, 14));
    ResourceBinding::BindStyle(box, QStringLiteral("color"), K::Text);
    return box;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& tip) {
    auto* button = new QPushButton(parent);
    if (name) button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    if (!tip.isEmpty()) button->setToolTip(tip);
    return button;
}

// The widths follow style-sheet order: top, right, bottom, left. So "1px 0px 0px 1px" draws a line
// on top and on the left, and "1px 0px 0px 0px" one on top only.
void Border(QWidget* widget, std::string_view brush, const QString& widths, int radius = 0) {
    ResourceBinding::BindStyle(widget, QStringLiteral("border-color"), brush);
    ResourceBinding::SetStyle(widget, QStringLiteral("border-style"), QStringLiteral("solid"));
    ResourceBinding::SetStyle(widget, QStringLiteral("border-width"), widths);
    ResourceBinding::SetStyle(widget, QStringLiteral("border-radius"), QStringLiteral("%1px").arg(radius));
}

void Transparent(QWidget* widget) {
    ResourceBinding::SetStyle(widget, QStringLiteral("background-color"), QStringLiteral("rgba(255,255,255,0)"));
}

void Background(QWidget* widget, std::string_view brush) {
    // Asks Qt to paint the style-sheet background even where the widget's class would not draw one
    // itself.
    widget->setAttribute(Qt::WA_StyledBackground);
    ResourceBinding::BindStyle(widget, QStringLiteral("background-color"), brush);
}

// A content widget centred in its button.
template <typename T>
T* Content(QPushButton* button, T* content, int left = 0, int top = 0, int right = 0, int bottom = 0) {
    // The layout becomes the button's own, so a button can take one such content. Margins shrink
    // the area in which the content is centred, as with the 5 pixels around the Tencent mark.
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(left, top, right, bottom);
    layout->addWidget(content, 0, Qt::AlignCenter);
    return content;
}

TtwIcon* Icon(QWidget* parent, const char* kind, double size, std::string_view brush) {
    auto* icon = new TtwIcon(QString::fromLatin1(kind), parent);
    icon->SetIconSize(size);
    icon->setFixedSize(int(size), int(size));
    ResourceBinding::Bind(icon, brush, [icon](const ResourceValue& value) {
        // A resource value can hold something other than a colour. In that case get_if yields null
        // and the icon keeps the colour it had.
        if (const auto* color = std::get_if<TwColor>(&value)) icon->SetForeground(ToQColor(*color));
    });
    return icon;
}

VectorPath* Logo(QWidget* parent, const char* path, QSize box) {
    auto* logo = new VectorPath(path, box, parent);
    logo->setFixedSize(box);
    logo->BindFill(K::MutedText);
    // The logo takes ownership of the effect. Dimming by opacity leaves the bound fill untouched,
    // so the colour still comes from the brush.
    auto* dim = new QGraphicsOpacityEffect(logo);
    dim->setOpacity(0.86);
    logo->setGraphicsEffect(dim);
    return logo;
}

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

}  // namespace

MainWindow::MainWindow() : MainWindow(MainWindowServices::Default()) {}

// The order of the steps matters. services_ is filled first because InitializeComponent already
// asks it for the skills panels and the link addresses. The widgets must exist before the footer,
// the connection panel and the click handlers use them, and the engine is created before the
// buttons that reach it are connected.
MainWindow::MainWindow(MainWindowServices services) : services_(std::move(services)) {
    // 1. Fields.
    prewarm_ = std::make_unique<PayloadGatewayPrewarm>(services_.Prewarm);
    // BuildFooter puts this text into the version label, so it must be known before
    // InitializeComponent runs.
    clientVersion_ = Q(ResolveCurrentClientVersion());
    zooms_ = {"ZoomCameraX1", "ZoomCameraX2", "ZoomCameraX3", "ZoomCameraX4", "ZoomCameraX5", "ZoomCameraX6"};
    // 2, 3. The window and its layout.
    InitializeComponent();
    footer_ = std::make_unique<MainWindowFooter>(*this);
    // Created before the theme selector is configured, because the callback passed there
    // dereferences status_.
    status_ = std::make_unique<OperationStatusDisplay>(*footer_);
    // 4. The theme selector.
    if (services_.ConfigureThemeSelector)
        services_.ConfigureThemeSelector(*this, [this] { status_->ResetIdleProgressVisual(); });
    // 5. The notices.
    play_safe_message->setVisible(true);
    // BuildContent leaves the two warnings and the connection panel hidden; the state at start is
    // decided in this block. Warnings and connection panel are shown, while the "Enjoy," line and
    // the safety panel are not.
    stream_warning_message->setVisible(true);
    warning_message->setText(QStringLiteral("Share Tarnwick with your trusted friends!"));
    enjoy_message->setVisible(false);
    connection_test_panel->setVisible(true);
    safety_info_panel->setVisible(false);
    // 6. The connection panel over its three controls.
    connection_ = new ConnectionPanel(static_cast<StatusDot*>(connection_status_dot), connection_route_text,
                                      connection_latency_text, services_.ConnectionDiagnostics);
    connection_->UpdateConnectionDiagnosticsPanel();
    connection_->StartConnectionDiagnosticsNetworkRefresh();
    // 7. Closing saves the preference (closeEvent). 8. The title.
    setWindowTitle(QStringLiteral("Tarnwick 1"));
    // Without a factory engine_ stays null. The handlers that reach the engine therefore test it
    // first, and a new one must do the same.
    if (services_.EngineFactory) engine_ = services_.EngineFactory(*this);
    toolButtons_ = std::make_unique<ToolButtons>(*this, services_.ToolWindows, services_.ThemeImport);
    connect(Official, &QPushButton::clicked, this, &MainWindow::Official_Click);
    connect(TestPlatformBottom, &QPushButton::clicked, this, &MainWindow::TestPlatform_Click);
    connect(Hotcool, &QPushButton::clicked, this, &MainWindow::Hotcool_Click);
    connect(Tencent, &QPushButton::clicked, this, &MainWindow::Tencent_Click);
    gameFileCheck_ = std::make_unique<GameFileCheck>(*this, services_.ProcessLauncher);
    connect(button_gamefix, &QPushButton::clicked, this, &MainWindow::GameFix_Click);
    // Both buttons share one engine entry point; the captured pointer tells it which of the two
    // was clicked.
    for (QPushButton* run : {button_apply, button_restore})
        connect(run, &QPushButton::clicked, this, [this, run] {
            if (engine_) engine_->ApplyOrRestore_Click(run);
        });
}

IStatusFooter& MainWindow::Footer() { return *footer_; }

void MainWindow::GameFix_Click() { gameFileCheck_->Start(); }

// The tag set here is turned back into the index by GameFileCheck::PlatformIndexForTag when the
// archive is reopened: "Hotcool" gives 1, "Tencent" 2, and "Official" and "Test" both give 0. A
// new platform needs an entry in both places.
void MainWindow::Official_Click() { OpenPlatform(0, QStringLiteral("Apply"), QStringLiteral("Official")); }
void MainWindow::TestPlatform_Click() { OpenPlatform(0, QStringLiteral("Apply TEST"), QStringLiteral("Test")); }
void MainWindow::Hotcool_Click() { OpenPlatform(1, QStringLiteral("Apply"), QStringLiteral("Hotcool")); }
void MainWindow::Tencent_Click() { OpenPlatform(2, QStringLiteral("Apply"), QStringLiteral("Tencent")); }

// The tag is written once an archive has opened. Before that the property does not exist and the
// result is an empty string.
QString MainWindow::Platform() const { return button_apply->property("Tag").toString(); }

// Returns at once; the window changes only when the engine reports the result. The continuation
// runs in the context of this window and also checks a QPointer before touching any member.
void MainWindow::OpenPlatform(int index, const QString& caption, const QString& platform) {
    if (!engine_) return;
    QPointer<MainWindow> self(this);
    engine_->OpenGGPK(index, {}, false, false).then(this, [self, caption, platform](bool opened) {
        // An open that did not succeed leaves caption, tag and platform buttons as they were, so
        // the user can try again or pick another platform.
        if (!self || !opened) return;
        self->button_apply->setText(caption);
        self->button_apply->setProperty("Tag", platform);
        self->prewarm_->StartPayloadGatewayPrewarm(platform.toStdString());
        for (QPushButton* button : {self->Official, self->Hotcool, self->Tencent}) button->setEnabled(false);
    });
}

// Opens the archive named as the first argument after the program. The arguments come from the
// services when these supply a source, which then replaces the application's own list entirely.
void MainWindow::OpenCommandLineArchive() {
    if (!engine_) return;
    std::vector<std::string> arguments;
    if (services_.Arguments) {
        arguments = services_.Arguments();
    } else {
        for (const QString& argument : QCoreApplication::arguments()) arguments.push_back(argument.toStdString());
    }
    // Entry 0 is the program itself, so at least two entries are needed. With {"app", "game.ggpk"}
    // the second one is opened; further entries are ignored.
    if (arguments.size() < 2) return;
    const std::string path = VuVereZaz::Utils::ExpandPath(arguments[1]);
    std::error_code ec;
    // A path ending in '/' names a folder and is turned away before the disk is asked. The error
    // code keeps a path that cannot be examined from throwing, so a bad argument simply leaves the
    // window without an archive.
    if (path.empty() || path.back() == '/' || !std::filesystem::is_regular_file(path, ec)) return;
    QPointer<MainWindow> self(this);
    // There is no platform to read from an argument, so the archive is opened with index 0 and
    // tagged "Official", which is also the name given to the prewarm.
    engine_->OpenGGPK(0, {path}, false, false).then(this, [self](bool opened) {
        if (!self || !opened) return;
        self->button_apply->setText(QStringLiteral("Apply"));
        self->button_apply->setProperty("Tag", QStringLiteral("Official"));
        self->prewarm_->StartPayloadGatewayPrewarm("Official");
    });
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt sends a show event again whenever the window is shown after being hidden. The flag limits
    // the command-line open to the first one.
    if (loaded_) return;
    loaded_ = true;
    // After the first show has been handled, as a loaded hook runs.
    QMetaObject::invokeMethod(this, &MainWindow::OpenCommandLineArchive, Qt::QueuedConnection);
}

MainWindow::MainWindow(int languageStep) : MainWindow(languageStep, MainWindowServices::Default()) {}

// The delegated constructor has built the widgets, so the model can now be laid over them. Saved
// options are applied to the model rather than to the boxes: its listener, registered in
// BuildOptionModel, carries each reported change to the controls. For that reason BuildOptionModel
// has to come before ApplySavedOptions.
MainWindow::MainWindow(int languageStep, MainWindowServices services) : MainWindow(std::move(services)) {
    BuildOptionModel();
    // Box and model are both told. Only toggles are forwarded from a box to the model, so enabling
    // the box alone would leave the model with its old state.
    for (const auto& [id, box] : optionCheckBoxes_) {
        box->setEnabled(true);
        model_->SetEnabled(box->objectName().toStdString(), true);
    }
    ApplySavedOptions(*model_, SavedOptionsPath());
    LoadRestoreBeforeApplyPreference();
    try {
        ignoreList_ = IgnoreListStore::LoadActiveEntries();
    } catch (...) {
        ignoreList_.clear();  // the apply run then gets an empty list
    }
    // MirrorModel refreshes these buttons only when their own option changes. The explicit calls
    // settle them even if the saved options changed none of the three.
    UpdateColorModsEditorButtonState();
    UpdateMinimapIconsConfigButtonState();
    UpdateBeastsConfigButtonState();
    // Brings the step into the range of the translation table: 7 becomes 4 and -1 becomes 0.
    // Outside it, apply_translation would stop before the table rows.
    steps_ = std::clamp(languageStep, 0, 4);
    apply_translation(*this, steps_, [this](int steps) { services_.ToolWindows->SetSkillsLanguageStep(steps); });
}

// Defined here because a unique_ptr member needs the complete type to delete its object, and this
// file includes the headers of those types.
MainWindow::~MainWindow() = default;

// Looks up the three radio buttons of one skill; for "s109" these are "s109_n", "s109_d" and
// "s109_p". A missing button throws instead of giving null, so BuildOptionModel and MirrorModel
// can use the pointers without testing them.
MainWindow::SkillButtons MainWindow::GetSkillButtons(std::string_view id) const {
    const auto find = [&](const char* suffix) {
        const QString name = Q(id) + QLatin1String(suffix);
        auto* button = skills_poe1->findChild<QRadioButton*>(name);
        if (!button)
            throw VuVereZaz::TwError(VuVereZaz::ErrorKind::InvalidOperation,
                                     "RadioButton " + name.toStdString() + " not found");
        return button;
    };
    SkillButtons buttons;
    buttons.NoActionButton = find("_n");
    buttons.DisableButton = find("_d");
    buttons.ProtectButton = find("_p");
    return buttons;
}

// Finds the check box for a name used by the model. The two preset boxes are compared first
// because they are kept in their own members, not in optionCheckBoxes_. An unknown name gives
// nullptr, which MirrorModel tests for.
QCheckBox* MainWindow::ModelBox(std::string_view name) const {
    if (name == kCheckDefaultName) return check_default;
    if (name == kCheckAllName) return check_all;
    for (const auto& [id, box] : optionCheckBoxes_)
        if (box->objectName() == Q(name)) return box;
    return nullptr;
}

// The model leads: controls show its state, and a user's change of a control
// goes to the model, whose rules then move the other controls.
void MainWindow::BuildOptionModel() {
    model_ = std::make_unique<OptionModel>();
    // The search is limited to options_grid, so each box listed in OptionTable has to be built
    // somewhere beneath it, under exactly the name in the table.
    for (const OptionDefinition& option : OptionTable()) {
        auto* box = options_grid->findChild<QCheckBox*>(Q(option.CheckBoxName));
        optionCheckBoxes_.emplace_back(option.Id, box);
    }
    // Filled in table order, so skillButtons_[i] belongs to SkillTable()[i]. The connection loop
    // below and MirrorModel both rely on the two sharing an index.
    for (const SkillRow& skill : SkillTable()) skillButtons_.push_back(GetSkillButtons(skill.Id));

    // Registered before the controls are connected and before the constructor applies saved
    // options, so those changes already reach the controls.
    model_->AddChangeListener([this](const OptionModelChange& change) { MirrorModel(change); });
    const auto forward = [this](QCheckBox* box) {
        const std::string name = box->objectName().toStdString();
        connect(box, &QCheckBox::toggled, this, [this, name](bool ticked) {
            // While MirrorModel writes to a box, the box emits toggled just as it does for a
            // click. Without this test the model's own change would come back to it as a user's
            // choice.
            if (!mirroring_) model_->SetTicked(name, ticked);
        });
    };
    for (const auto& [id, box] : optionCheckBoxes_) forward(box);
    forward(check_default);
    forward(check_all);
    connect(zoom, &QSlider::valueChanged, this, [this](int value) {
        if (!mirroring_) model_->SetZoom(value);
    });
    const auto skills = SkillTable();
    for (std::size_t i = 0; i < skills.size(); ++i) {
        // The handlers below keep this view, not a copy, so the text of the table must outlive the
        // connections.
        const std::string_view key = skills[i].Key;
        const SkillButtons& buttons = skillButtons_[i];
        for (auto [button, state] : {std::pair{buttons.NoActionButton, SkillState::NoAction},
                                     std::pair{buttons.DisableButton, SkillState::Disable},
                                     std::pair{buttons.ProtectButton, SkillState::Protect}})
            connect(button, &QRadioButton::toggled, this, [this, key, state = state](bool on) {
                // A change of choice makes two buttons emit toggled, one going off and one going
                // on. Only the latter is passed on, so the model gets one call for the new state.
                if (on && !mirroring_) model_->SetSkillState(key, state);
            });
    }
}

void MainWindow::MirrorModel(const OptionModelChange& change) {
    // Calls can nest if a change triggers another while controls are being written. Only the
    // outermost call may clear the flag: if an inner one did, the remaining writes of its caller
    // would be forwarded to the model.
    const bool outer = !mirroring_;
    mirroring_ = true;
    switch (change.What) {
        case OptionModelChange::Kind::Ticked:
            if (auto* box = ModelBox(change.Name)) box->setChecked(model_->IsTicked(change.Name));
            break;
        case OptionModelChange::Kind::Enabled:
            if (auto* box = ModelBox(change.Name)) box->setEnabled(model_->IsEnabled(change.Name));
            break;
        case OptionModelChange::Kind::Zoom:
            // setValue emits valueChanged when the value differs; mirroring_ is set, so the
            // slider's handler does not send it on to SetZoom.
            zoom->setValue(model_->Zoom());
            break;
        case OptionModelChange::Kind::Skill: {
            const auto skills = SkillTable();
            for (std::size_t i = 0; i < skills.size(); ++i) {
                // The change names the skill by its key, while the buttons are reached by
                // position. The index found here therefore also selects the entry in
                // skillButtons_.
                if (skills[i].Key != change.Name) continue;
                const SkillButtons& buttons = skillButtons_[i];
                const SkillState state = model_->SkillStateOf(change.Name);
                (state == SkillState::Disable   ? buttons.DisableButton
                 : state == SkillState::Protect ? buttons.ProtectButton
                                                : buttons.NoActionButton)
                    ->setChecked(true);
            }
            break;
        }
    }
    if (outer) mirroring_ = false;
    // Done after the control has been written, because the update methods read the check boxes,
    // not the model. Both kinds of change matter, since a box can lose its effect by being
    // unticked or by being disabled.
    if (change.What == OptionModelChange::Kind::Ticked || change.What == OptionModelChange::Kind::Enabled) {
        if (change.Name == "color_mods") UpdateColorModsEditorButtonState();
        if (change.Name == "minimap_icons") UpdateMinimapIconsConfigButtonState();
        if (change.Name == "beasts") UpdateBeastsConfigButtonState();
    }
}

void MainWindow::UpdateColorModsEditorButtonState() {
    button_colormods_editor->setEnabled(!(color_mods->isChecked() && color_mods->isEnabled()));
}

void MainWindow::UpdateMinimapIconsConfigButtonState() {
    // The box must be both ticked and enabled. A box that is ticked but switched off by a rule of
    // the model keeps its configuration button off too.
    button_minimap_icons_config->setEnabled(minimap_icons->isChecked() && minimap_icons->isEnabled());
}

void MainWindow::UpdateBeastsConfigButtonState() {
    button_beasts_config->setEnabled(beasts->isChecked() && beasts->isEnabled());
}

QString MainWindow::CurrentClientVersion() { return Q(ResolveCurrentClientVersion()); }

const std::vector<QString>& MainWindow::NamedControls() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid between calls.
    static const std::vector<QString> names = [] {
        std::vector<QString> list;
        for (const char* name :
             {"MainGrid", "TopBar", "ImportThemeButton", "ThemeSelector", "MinimizeButton", "CloseButton",
              "ContentGrid", "button_skills", "Official", "Hotcool", "Tencent", "button_editor", "skills_poe1",
              "skills_poe2", "loading_stack", "loading_message", "play_safe_message", "stream_warning_message",
              "warning_message", "enjoy_message", "thanks", "connection_test_panel", "connection_status_dot",
              "connection_route_text", "connection_latency_text", "TestPlatformBottom", "safety_info_panel",
              "options_grid", "free_stack", "fmod", "s_micro", "things", "shadows", "dark", "lights", "s_particles",
              "s_skills", "s_monsters", "minimap_icons", "button_minimap_icons_config", "minimap", "cam_zoom", "zoom",
              "advanced_stack", "color_mods", "button_colormods_editor", "z_effects", "z_particles", "performance",
              "beasts_row", "beasts", "button_beasts_config", "micro", "high_performance", "players", "monsters",
              "terrain", "mats", "black", "apply_stack", "check_default", "check_all", "check_restore_before_apply",
              "button_apply", "sp_progressBar", "progressBar", "workingText", "loadingTimerText",
              "operationTimerText", "footer", "button_change_lang", "button_restore", "button_gamefix",
              "button_active"})
            list.push_back(QString::fromLatin1(name));
        return list;
    }();
    return names;
}

// Builds the whole widget tree: a frame holding three rows, with the top bar, the stretching
// content and the footer. Of the fixed height of 438 pixels, 2 go to the frame's margins, 35 to
// the top bar and 34 to the footer, which leaves 367 for the content.
void MainWindow::InitializeComponent() {
    // The buttons' and check boxes' looks are rows of the shell's table.
    RegisterMainWindowLooks();
    setObjectName(QStringLiteral("MainWindow"));
    // Without a system frame there is no title bar to click or drag. BuildTopBar supplies the
    // buttons for minimising and closing, and mousePressEvent lets the user move the window.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(700, 438);
    QFont windowFont = font();
    windowFont.setFamily(QStringLiteral("Verdana"));
    setFont(windowFont);
    // Uses the available area, which leaves out space taken by things such as a task bar.
    // Subtracting the centre of the window's own rectangle turns the screen's centre into a
    // top-left position. With no primary screen the position is left to the system.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("MainWindowFrame"));
    frame->setAttribute(Qt::WA_StyledBackground);
    ResourceBinding::SetStyle(frame, QStringLiteral("border"), QStringLiteral("1px solid #000000"));
    outer->addWidget(frame);
    auto* frameLayout = new QVBoxLayout(frame);
    // One pixel on each side keeps the content from covering the frame's border.
    frameLayout->setContentsMargins(1, 1, 1, 1);

    MainGrid = Named(new QWidget(frame), "MainGrid");
    frameLayout->addWidget(MainGrid);
    auto* rows = new QGridLayout(MainGrid);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->setRowMinimumHeight(0, 35);
    rows->setRowMinimumHeight(2, 34);
    rows->setRowStretch(1, 1);

    // The builder fills the TopBar member that the next line adds to the layout, so the two cannot
    // change places. BuildContent and BuildFooter work the same way with ContentGrid and footer.
    BuildTopBar(MainGrid);
    rows->addWidget(TopBar, 0, 0);
    BuildContent(MainGrid);
    rows->addWidget(ContentGrid, 1, 0);

    auto* footerArea = new QWidget(MainGrid);
    footerArea->setFixedHeight(34);
    auto* footerStack = new QGridLayout(footerArea);
    footerStack->setContentsMargins(0, 0, 0, 0);
    auto* footerBorder = new QWidget(footerArea);
    footerBorder->setFixedHeight(35);
    Background(footerBorder, K::ControlBackground);
    Border(footerBorder, K::Border, QStringLiteral("1px 0px 0px 0px"));
    footerStack->addWidget(footerBorder, 0, 0, Qt::AlignBottom);
    BuildFooter(footerArea);
    footerStack->addWidget(footer, 0, 0);
    rows->addWidget(footerArea, 2, 0);
    FollowMainWindowOpacity(*this);
}

// The bar and the thin dividing line share one grid cell. The line is added last and aligned to
// the bottom, so it lies over the bar's lower edge without taking any height from it.
void MainWindow::BuildTopBar(QWidget* parent) {
    TopBar = Named(new QWidget(parent), "TopBar");
    TopBar->setFixedHeight(35);
    auto* stack = new QGridLayout(TopBar);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QWidget(TopBar);
    Background(bar, K::ControlBackground);
    stack->addWidget(bar, 0, 0);
    auto* columns = new QGridLayout(bar);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    columns->setColumnMinimumWidth(2, 92);
    columns->setColumnStretch(1, 1);

    auto* left = new QHBoxLayout;
    left->setContentsMargins(10, 0, 0, 0);
    left->setSpacing(6);
    ImportThemeButton = Button(bar, "ImportThemeButton", QStringLiteral("Import VS Code theme JSON"));
    ImportThemeButton->setFixedSize(28, 26);
    Content(ImportThemeButton, Icon(ImportThemeButton, "Import", 13, K::Text));
    left->addSpacing(5);
    left->addWidget(ImportThemeButton);
    auto* selectorCell = new QWidget(bar);
    selectorCell->setFixedSize(30, 26);
    ThemeSelector = Named(new QComboBox(selectorCell), "ThemeSelector");
    ThemeSelector->setFixedSize(30, 26);
    ThemeSelector->setToolTip(QStringLiteral("Theme"));
    left->addSpacing(10);
    left->addWidget(selectorCell);
    columns->addLayout(left, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);

    // The window title is still empty at this point, because the constructor sets it after
    // InitializeComponent. event() copies it into this label on each title change.
    titleText_ = TextBlock(bar, nullptr, windowTitle(), 14, 700, K::Text);
    // Lets a press on the title pass through to the bar beneath it, so the window can be dragged
    // by its title as well.
    titleText_->setAttribute(Qt::WA_TransparentForMouseEvents);
    columns->addWidget(titleText_, 0, 1, Qt::AlignCenter);

    auto* right = new QHBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    MinimizeButton = Button(bar, "MinimizeButton", QStringLiteral("Minimize"));
    SetStyleClasses(MinimizeButton, {QStringLiteral("window-control")});
    auto* dash = Content(MinimizeButton, new VectorPath("M 1,5 L 9,5", QSize(10, 10), MinimizeButton));
    dash->BindStroke(K::Text);
    dash->SetStrokeThickness(1.2);
    connect(MinimizeButton, &QPushButton::clicked, this, &QWidget::showMinimized);
    CloseButton = Button(bar, "CloseButton", QStringLiteral("Close"));
    SetStyleClasses(CloseButton, {QStringLiteral("window-control"), QStringLiteral("close")});
    auto* cross = Content(CloseButton, new VectorPath("M 1,1 L 9,9 M 9,1 L 1,9", QSize(10, 10), CloseButton));
    cross->BindStroke(K::Text);
    cross->SetStrokeThickness(1.2);
    // Goes through closeEvent like any other way of closing, so a running task can still refuse
    // it.
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
    right->addWidget(MinimizeButton);
    right->addWidget(CloseButton);
    columns->addLayout(right, 0, 2, Qt::AlignRight | Qt::AlignTop);

    auto* line = new QWidget(TopBar);
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    Background(line, K::Border);
    stack->addWidget(line, 0, 0, Qt::AlignBottom);
}

// Most of the panels built here share the cell at row 0, column 1: skills panels, notices,
// connection panel, test button, safety notice and options. Visibility decides what the user sees,
// so showing one panel usually means hiding another. Most of them are therefore created hidden,
// and the constructor picks the ones for the start.
void MainWindow::BuildContent(QWidget* parent) {
    ContentGrid = Named(new QWidget(parent), "ContentGrid");
    Background(ContentGrid, K::ControlBackground);
    auto* grid = new QGridLayout(ContentGrid);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnMinimumWidth(0, 60);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);

    // Left navigation.
    auto* nav = new QWidget(ContentGrid);
    nav->setFixedWidth(60);
    Background(nav, K::ControlHoverBackground);
    auto* navStack = new QVBoxLayout(nav);
    navStack->setContentsMargins(0, 0, 0, 0);
    navStack->setSpacing(12);
    const auto navButton = [&](const char* name, const QString& tip, QSize size, int top, bool platform) {
        auto* button = Button(nav, name, tip);
        button->setFixedSize(size);
        SetStyleClasses(button, platform ? QStringList{QStringLiteral("platform-launch"), QStringLiteral("left-nav")}
                                         : QStringList{QStringLiteral("left-nav")});
        // The spacing of 12 between buttons still applies, so this is extra room. Official sits 12
        // + 8 = 20 pixels below button_skills.
        navStack->addSpacing(top);
        navStack->addWidget(button, 0, Qt::AlignHCenter);
        return button;
    };
    button_skills = navButton("button_skills", QStringLiteral("open skills and effects window"), {30, 30}, 47, false);
    Content(button_skills, Icon(button_skills, "Skills", 18, K::Accent));
    button_skills->setEnabled(false);
    Official = navButton("Official", QStringLiteral("open Official/Steam/Epic"), {50, 40}, 8, true);
    Content(Official, Logo(Official, kOfficialLogo, {35, 35}));
    Hotcool = navButton("Hotcool", QStringLiteral("open TW Hotcool / KR Kakao"), {50, 40}, 10, true);
    Content(Hotcool, Logo(Hotcool, kHotcoolLogo, {30, 30}));
    Tencent = navButton("Tencent", QStringLiteral("open Tencent"), {50, 40}, 10, true);
    Content(Tencent, Logo(Tencent, kTencentLogo, {30, 30}), 5, 5, 5, 5);
    button_editor = navButton("button_editor", QStringLiteral("open Editor"), {30, 30}, 12, false);
    Content(button_editor, Icon(button_editor, "Editor", 18, K::Text));
    button_editor->setEnabled(false);
    navStack->addStretch(1);
    // Spans both rows, so the navigation runs down beside the progress strip instead of ending
    // above it.
    grid->addWidget(nav, 0, 0, 2, 1);

    // The skills panels: the tool windows' own, shown by the skills window.
    skills_poe1 = services_.ToolWindows->CreateSkillsPoE1();
    // The new parent owns the panel from here on and deletes it with the window. The same goes for
    // the second panel below.
    skills_poe1->setParent(ContentGrid);
    // apply_translation looks for the skills' radio buttons under this name. GetSkillButtons
    // searches the same panel through the member, so its buttons must exist by the time
    // BuildOptionModel runs.
    skills_poe1->setObjectName(QStringLiteral("skills_poe1"));
    skills_poe1->hide();
    grid->addWidget(skills_poe1, 0, 1);
    skills_poe2 = services_.ToolWindows->CreateSkillsPoE2();
    skills_poe2->setParent(ContentGrid);
    skills_poe2->setObjectName(QStringLiteral("skills_poe2"));
    skills_poe2->hide();
    grid->addWidget(skills_poe2, 0, 1);

    // Notice panel.
    loading_stack = Named(new QWidget(ContentGrid), "loading_stack");
    auto* notices = new QVBoxLayout(loading_stack);
    notices->setContentsMargins(0, 0, 0, 0);
    notices->setSpacing(10);
    // Creates one centred line and adds it to the given layout. A top of 0 adds no extra gap, so
    // only the layout's own spacing remains. The label's parent is passed separately because the
    // last two lines sit in a nested stack with tighter spacing.
    const auto notice = [&](const char* name, const QString& text, int pixels, int weight, std::string_view brush,
                            int top, QWidget* parentWidget, QVBoxLayout* into) {
        auto* label = TextBlock(parentWidget, name, text, pixels, weight, brush);
        label->setAlignment(Qt::AlignHCenter);
        if (top) into->addSpacing(top);
        into->addWidget(label, 0, Qt::AlignHCenter);
        return label;
    };
    loading_message = notice("loading_message", QStringLiteral("Choose your game version from the left-side buttons"),
                             15, 400, K::Text, 0, loading_stack, notices);
    play_safe_message = notice("play_safe_message", QStringLiteral("PLAY SAFE"), 14, 700, K::Accent, 4, loading_stack,
                               notices);
    play_safe_message->hide();
    stream_warning_message =
        notice("stream_warning_message", QStringLiteral("Do not stream while playing with modified game files."), 14,
               400, K::Text, 0, loading_stack, notices);
    stream_warning_message->hide();
    warning_message = notice("warning_message", QStringLiteral("Share Tarnwick with your trusted friends!"), 14, 400,
                             K::AccentSecondary, 16, loading_stack, notices);
    auto* enjoyStack = new QWidget(loading_stack);
    auto* enjoyLayout = new QVBoxLayout(enjoyStack);
    enjoyLayout->setContentsMargins(0, 0, 0, 0);
    enjoyLayout->setSpacing(6);
    enjoy_message = notice("enjoy_message", QStringLiteral("Enjoy,"), 14, 400, K::AccentSecondary, 0, enjoyStack,
                           enjoyLayout);
    thanks = notice("thanks", QStringLiteral("Thank you for your support!"), 0, 400, K::Text, 0, enjoyStack,
                    enjoyLayout);
    notices->addSpacing(20);
    notices->addWidget(enjoyStack, 0, Qt::AlignHCenter);
    grid->addWidget(loading_stack, 0, 1, Qt::AlignVCenter);

    // Connection panel: the diagnostics texts, rewritten by its updates.
    connection_test_panel = Named(new QWidget(ContentGrid), "connection_test_panel");
    auto* connection = new QHBoxLayout(connection_test_panel);
    connection->setContentsMargins(18, 12, 0, 0);
    connection->setSpacing(8);
    // The constructor casts this member back to StatusDot without a check, so the object created
    // here has to remain one.
    connection_status_dot = Named(new StatusDot(connection_test_panel, 8), "connection_status_dot");
    connection->addWidget(connection_status_dot, 0, Qt::AlignVCenter);
    connection->addWidget(TextBlock(connection_test_panel, nullptr, QStringLiteral("Connected to:"), 12, 400,
                                    K::MutedText), 0, Qt::AlignVCenter);
    connection_route_text =
        TextBlock(connection_test_panel, "connection_route_text", QStringLiteral("Measuring..."), 12, 700, K::Text);
    connection->addWidget(connection_route_text, 0, Qt::AlignVCenter);
    connection->addWidget(TextBlock(connection_test_panel, nullptr, QStringLiteral(":"), 12, 400, K::MutedText), 0,
                          Qt::AlignVCenter);
    connection_latency_text = TextBlock(connection_test_panel, "connection_latency_text", QString(QChar(0x2014)), 12,
                                        700, K::Accent);
    connection->addWidget(connection_latency_text, 0, Qt::AlignVCenter);
    connection_test_panel->hide();
    grid->addWidget(connection_test_panel, 0, 1, Qt::AlignLeft | Qt::AlignTop);

    // Test platform button.
    TestPlatformBottom = Button(ContentGrid, "TestPlatformBottom",
                                QStringLiteral("debug only: open Official/Steam/Epic using Test backend payloads"));
    SetStyleClasses(TestPlatformBottom, {QStringLiteral("platform-launch")});
    TestPlatformBottom->setFixedSize(92, 28);
    auto* testText = Content(TestPlatformBottom, TextBlock(TestPlatformBottom, nullptr, QStringLiteral("TEST"), 11,
                                                           700, K::Accent));
    // Without this the label would lie in the way of clicks meant for the button beneath it.
    testText->setAttribute(Qt::WA_TransparentForMouseEvents);
    TestPlatformBottom->hide();
    auto* testCell = new QVBoxLayout;
    testCell->setContentsMargins(0, 0, 0, 18);
    // The stretch takes up the free height and pushes the button to the bottom, where the cell's
    // margin keeps it 18 pixels off the edge. The safety notice below is placed in the same way.
    testCell->addStretch(1);
    testCell->addWidget(TestPlatformBottom, 0, Qt::AlignHCenter);
    grid->addLayout(testCell, 0, 1);

    // Safety notice.
    safety_info_panel = Named(new QWidget(ContentGrid), "safety_info_panel");
    auto* safety = new QVBoxLayout(safety_info_panel);
    safety->setContentsMargins(0, 0, 0, 0);
    safety->setSpacing(4);
    auto* playSafe = TextBlock(safety_info_panel, nullptr,
                               QStringLiteral("PLAY SAFE \u00B7 Do not stream with modified game files \u00B7 Share TW "
                                              "only with trusted friends"),
                               12, 700, K::Accent);
    playSafe->setWordWrap(true);
    playSafe->setAlignment(Qt::AlignHCenter);
    safety->addWidget(playSafe);
    auto* support =
        TextBlock(safety_info_panel, nullptr, QStringLiteral("Thank you for your support!"), 12, 700, K::MutedText);
    support->setAlignment(Qt::AlignHCenter);
    safety->addWidget(support);
    safety_info_panel->hide();
    auto* safetyCell = new QVBoxLayout;
    safetyCell->setContentsMargins(20, 0, 20, 20);
    safetyCell->addStretch(1);
    safetyCell->addWidget(safety_info_panel, 0, Qt::AlignHCenter);
    grid->addLayout(safetyCell, 0, 1);

    BuildOptions(ContentGrid);
    grid->addWidget(options_grid, 0, 1);
    BuildProgressStrip(ContentGrid);
    grid->addWidget(sp_progressBar, 1, 1, Qt::AlignBottom);
    // Widgets in a shared cell are drawn in the order they were created, and options_grid came
    // later. Raising the notice keeps it visible above the options.
    safety_info_panel->raise();
}

// Builds the two option columns and the apply area beneath them. A new option needs its box
// created here with the name that OptionTable gives it, because BuildOptionModel finds the box by
// that name and connects it. Nothing is connected to the model yet, so the start values set here
// do not reach it.
void MainWindow::BuildOptions(QWidget* parent) {
    options_grid = Named(new QWidget(parent), "options_grid");
    auto* grid = new QGridLayout(options_grid);
    grid->setContentsMargins(0, 2, 0, 0);
    grid->setSpacing(0);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);

    // Left column.
    free_stack = Named(new QWidget(options_grid), "free_stack");
    auto* left = new QVBoxLayout(free_stack);
    left->setContentsMargins(12, 6, 8, 0);
    left->setSpacing(2);
    // Hands the box back so that creating it, adding it to the column and storing it in its member
    // fit into one statement. The order of the calls is the order on screen.
    const auto addLeft = [&](QCheckBox* box) { left->addWidget(box); return box; };
    fmod = addLeft(OptionBox(free_stack, "fmod", QStringLiteral("- disable sounds"),
                             QStringLiteral("disable annoying sounds")));
    s_micro = addLeft(OptionBox(free_stack, "s_micro", QStringLiteral("- soft remove `mtx"),
                                QStringLiteral("partially remove micro `mtx effects and pets.")));
    things = addLeft(OptionBox(free_stack, "things", QStringLiteral("- important things"),
                               QStringLiteral("remove fog only + delirium fog, dead bodies, bloom effects, enviro "
                                              "particles.")));
    shadows = addLeft(OptionBox(free_stack, "shadows", QStringLiteral("- | improved shadows or :"),
                                QStringLiteral("stable fps with shadows and original colors.")));
    dark = addLeft(OptionBox(free_stack, "dark", QStringLiteral("- | remove darkness or :"),
                             QStringLiteral("remove all darkness/fog/shadows, from everywhere... like daylight.")));
    lights = addLeft(OptionBox(free_stack, "lights", QStringLiteral("- | better lights"),
                               QStringLiteral("new better lights, with shadows / no fog.")));
    s_particles = addLeft(OptionBox(free_stack, "s_particles", QStringLiteral("- remove soft particles"),
                                    QStringLiteral("partially remove fog/smoke/dust/blood/poison/caustic/particles, "
                                                   "from skills and everything else.")));
    s_skills = addLeft(OptionBox(free_stack, "s_skills", QStringLiteral("- silent skills"),
                                 QStringLiteral("remove all sounds from skills.")));
    s_monsters = addLeft(OptionBox(free_stack, "s_monsters", QStringLiteral("- silent monsters"),
                                   QStringLiteral("remove all sounds from monsters.")));

    const auto configButton = [](QWidget* row, const char* name, const QString& tip) {
        auto* button = Button(row, name, tip);
        button->setFixedSize(24, 18);
        button->setText(QStringLiteral("..."));
        button->setFont(Font(button, 10));
        return button;
    };
    // Returns an empty row with its layout. The caller has to fill the layout and also add the row
    // to a column, otherwise the row is not placed by any layout.
    const auto configRow = [](QWidget* parentWidget, int spacing) {
        auto* row = new QWidget(parentWidget);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(spacing);
        return std::pair{row, layout};
    };
    auto [minimapRow, minimapLayout] = configRow(free_stack, 8);
    minimap_icons = OptionBox(minimapRow, "minimap_icons", QStringLiteral("- minimap icons"),
                              QStringLiteral("show monster icons on the minimap. (BETA)"));
    button_minimap_icons_config = configButton(minimapRow, "button_minimap_icons_config", {});
    minimapLayout->addWidget(minimap_icons, 0, Qt::AlignVCenter);
    // Comes on top of the row's own spacing of 8, so box and button are 24 pixels apart. The
    // colour row gets 8 + 20 = 28 in the same way, and the beasts row 6 + 26 = 32.
    minimapLayout->addSpacing(16);
    minimapLayout->addWidget(button_minimap_icons_config, 0, Qt::AlignVCenter);
    minimapLayout->addStretch(1);
    left->addWidget(minimapRow);
    minimap = addLeft(OptionBox(free_stack, "minimap", QStringLiteral("- maps revealed"),
                                QStringLiteral("full atlas and minimap visibility.")));

    auto* zoomRow = new QWidget(free_stack);
    auto* zoomLayout = new QHBoxLayout(zoomRow);
    zoomLayout->setContentsMargins(0, 0, 0, 0);
    zoomLayout->setSpacing(8);
    cam_zoom = TextBlock(zoomRow, "cam_zoom", QStringLiteral("zoom:"), 14, 400, K::Text);
    zoom = Named(new QSlider(Qt::Horizontal, zoomRow), "zoom");
    zoom->setFixedWidth(175);
    // Seven positions, 0 to 6. The value goes to OptionModel::SetZoom unchanged and comes back the
    // same way in MirrorModel, so range and model have to agree.
    zoom->setRange(0, 6);
    zoom->setSingleStep(1);
    // Qt's default page step is 10, more than the whole range. With 1, a step by page moves the
    // slider a single position.
    zoom->setPageStep(1);
    zoom->setTickInterval(1);
    zoom->setTickPosition(QSlider::TicksBelow);
    zoom->setValue(0);
    zoomLayout->addWidget(cam_zoom, 0, Qt::AlignVCenter);
    zoomLayout->addWidget(zoom, 0, Qt::AlignLeft | Qt::AlignVCenter);
    zoomLayout->addStretch(1);
    left->addSpacing(-6);
    left->addWidget(zoomRow);
    left->addStretch(1);
    grid->addWidget(free_stack, 0, 0);

    // Right column.
    advanced_stack = Named(new QWidget(options_grid), "advanced_stack");
    auto* right = new QVBoxLayout(advanced_stack);
    right->setContentsMargins(8, 5, 0, 0);
    right->setSpacing(2);
    auto [colorRow, colorLayout] = configRow(advanced_stack, 8);
    color_mods = OptionBox(colorRow, "color_mods", QStringLiteral("- color mods"),
                           QStringLiteral("use standard colors for useful or dangerous mods."));
    button_colormods_editor =
        configButton(colorRow, "button_colormods_editor", QStringLiteral("open color mods editor"));
    colorLayout->addWidget(color_mods, 0, Qt::AlignVCenter);
    colorLayout->addSpacing(20);
    colorLayout->addWidget(button_colormods_editor, 0, Qt::AlignVCenter);
    colorLayout->addStretch(1);
    right->addWidget(colorRow);
    z_effects = OptionBox(advanced_stack, "z_effects", QStringLiteral("- zero effects"),
                          QStringLiteral("removes all heavy effects, from everywhere."));
    z_particles = OptionBox(advanced_stack, "z_particles", QStringLiteral("- zero particles"),
                            QStringLiteral("removes all particle effects, from everywhere."));
    performance = OptionBox(advanced_stack, "performance", QStringLiteral("- performance"),
                            QStringLiteral("removes all particles, effects, sounds, stable fps."));
    right->addWidget(z_effects);
    right->addWidget(z_particles);
    right->addWidget(performance);

    // The framed group: a line on the left and on top, the boxes inside.
    auto* group = new QWidget(advanced_stack);
    auto* groupLayout = new QGridLayout(group);
    groupLayout->setContentsMargins(0, 3, 0, 0);
    auto* frame = new QWidget(group);
    frame->setAttribute(Qt::WA_StyledBackground);
    // The frame shares its cell with the check boxes and is there only for its lines. Letting the
    // mouse through keeps it from ever taking a click meant for them.
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    Transparent(frame);
    Border(frame, K::Border, QStringLiteral("1px 0px 0px 1px"));
    auto* frameCell = new QVBoxLayout;
    frameCell->setContentsMargins(0, 0, 0, 6);
    frameCell->addWidget(frame);
    // The frame goes into the cell before the boxes' container, which is created later and so lies
    // above it.
    groupLayout->addLayout(frameCell, 0, 0);
    auto* inner = new QWidget(group);
    auto* innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(8, 6, 0, 15);
    innerLayout->setSpacing(2);
    auto [beastsWidget, beastsLayout] = configRow(inner, 6);
    beasts_row = Named(beastsWidget, "beasts_row");
    beasts = OptionBox(beasts_row, "beasts", QStringLiteral("- beasts"),
                       QStringLiteral("mark valuable beasts with minimap icons and tiered flames: red, magenta, lime, "
                                      "crimson, cyan, white, then yellow/gold"));
    button_beasts_config = configButton(beasts_row, "button_beasts_config", QStringLiteral("open beasts config"));
    beastsLayout->addSpacing(2);
    beastsLayout->addWidget(beasts, 0, Qt::AlignVCenter);
    beastsLayout->addSpacing(26);
    beastsLayout->addWidget(button_beasts_config, 0, Qt::AlignVCenter);
    beastsLayout->addStretch(1);
    innerLayout->addWidget(beasts_row);
    // The inset belongs to the box's own style rather than to the layout, because the beasts row
    // in the same layout brings its own 2 pixels.
    const auto framed = [&](const char* name, const QString& text, const QString& tip) {
        auto* box = OptionBox(inner, name, text, tip);
        ResourceBinding::SetStyle(box, QStringLiteral("margin-left"), QStringLiteral("2px"));
        innerLayout->addWidget(box);
        return box;
    };
    micro = framed("micro", QStringLiteral("- full remove `mtx"),
                   QStringLiteral("full remove microtranstactions effects."));
    high_performance = framed("high_performance", QStringLiteral("- high performance"),
                              QStringLiteral("removes all particles, effects, sounds, skins... etc"));
    players = framed("players", QStringLiteral("- remove players"), QStringLiteral("remove players."));
    monsters = framed("monsters", QStringLiteral("- remove monsters"), QStringLiteral("remove monsters."));
    terrain = framed("terrain", QStringLiteral("- clean terrain"),
                     QStringLiteral("remove all objects from terrain, such as tree, carts, stones, etc."));
    mats = framed("mats", QStringLiteral("- zero materials"),
                  QStringLiteral("zero materials loaded, green screen, no textures."));
    black = framed("black", QStringLiteral("- black screen"),
                   QStringLiteral("zero textures, black screen - only 2D menu visible, and names."));
    groupLayout->addWidget(inner, 0, 0);
    right->addWidget(group);
    right->addStretch(1);
    // Switched off until the option model takes over. The constructor with a language step enables
    // the boxes listed in OptionTable and then settles the configuration button through
    // UpdateBeastsConfigButtonState; with the plain constructor this state remains.
    for (QWidget* off : std::initializer_list<QWidget*>{beasts, button_beasts_config, micro, high_performance,
                                                          players, monsters, terrain, mats, black})
        off->setEnabled(false);
    grid->addWidget(advanced_stack, 0, 1);

    // The apply area.
    auto* applyBorder = new QWidget(options_grid);
    applyBorder->setAttribute(Qt::WA_StyledBackground);
    Transparent(applyBorder);
    Border(applyBorder, K::Border, QStringLiteral("1px 0px 0px 0px"));
    auto* applyOuter = new QVBoxLayout(applyBorder);
    applyOuter->setContentsMargins(8, 5, 8, 5);
    apply_stack = Named(new QWidget(applyBorder), "apply_stack");
    auto* apply = new QHBoxLayout(apply_stack);
    apply->setContentsMargins(0, 0, 0, 0);
    apply->setSpacing(0);
    check_default = OptionBox(apply_stack, "check_default", QStringLiteral("- optimal settings"),
                              QStringLiteral("stable preset options."));
    check_all = OptionBox(apply_stack, "check_all", QStringLiteral("- check all options"),
                          QStringLiteral("check all available options."));
    check_restore_before_apply = OptionBox(
        apply_stack, "check_restore_before_apply", QString(),
        QStringLiteral("Automatically restore original game files before Apply. Uncheck if you intentionally keep "
                       "manual edits or use other tools."));
    // The box has no caption, so a small square is enough; apply_translation clears the text too
    // and sets only the tool tip.
    check_restore_before_apply->setFixedSize(22, 22);
    check_restore_before_apply->setFont(Font(check_restore_before_apply, 13));
    // Connected while the window is being built, before the stored preference is read. That is why
    // loading it needs the flag in LoadRestoreBeforeApplyPreference.
    connect(check_restore_before_apply, &QCheckBox::toggled, this, &MainWindow::RestoreBeforeApply_CheckedChanged);
    button_apply = Button(apply_stack, "button_apply", {});
    // Shown until an archive has been opened; OpenPlatform and OpenCommandLineArchive then replace
    // it with the caption for that archive.
    button_apply->setText(QStringLiteral("Apply Official"));
    button_apply->setFixedSize(160, 30);
    apply->addSpacing(3);
    apply->addWidget(check_default, 0, Qt::AlignVCenter);
    // The longer languages need the whole width: the gap gives way before
    // the two captions are cut.
    for (QCheckBox* box : {check_default, check_all}) box->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    apply->addSpacerItem(new QSpacerItem(40, 0, QSizePolicy::Preferred, QSizePolicy::Minimum));
    apply->addWidget(check_all, 0, Qt::AlignVCenter);
    apply->addStretch(1);
    apply->addWidget(check_restore_before_apply, 0, Qt::AlignVCenter);
    apply->addSpacing(14);
    apply->addWidget(button_apply, 0, Qt::AlignVCenter);
    applyOuter->addWidget(apply_stack, 0, Qt::AlignBottom);
    auto* applyCell = new QVBoxLayout;
    applyCell->setContentsMargins(0, 10, 0, 2);
    applyCell->addWidget(applyBorder);
    // The apply area spans both columns. Only row 0 stretches, so this row keeps its natural
    // height at the bottom.
    grid->addLayout(applyCell, 1, 0, 1, 2);
    options_grid->hide();
}

// Stacks four widgets in a single grid cell: the bar at the back, the working text over its full
// width, and a timer at each end. They are drawn in the order they are created, so the bar has to
// come first or it would cover the texts.
void MainWindow::BuildProgressStrip(QWidget* parent) {
    sp_progressBar = Named(new QWidget(parent), "sp_progressBar");
    sp_progressBar->setFixedHeight(25);
    Background(sp_progressBar, K::ControlBackground);
    auto* cell = new QGridLayout(sp_progressBar);
    cell->setContentsMargins(0, 0, 0, 0);
    progressBar = Named(new QProgressBar(sp_progressBar), "progressBar");
    progressBar->setFixedHeight(25);
    // The bar's own percentage would show through behind workingText, which carries the status
    // instead.
    progressBar->setTextVisible(false);
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    ResourceBinding::BindStyle(progressBar, QStringLiteral("background-color"), K::ProgressTrack);
    Border(progressBar, K::Border, QStringLiteral("1px 0px 0px 0px"));
    PaintProgressFill(progressBar, FooterBrush::ProgressValue);
    cell->addWidget(progressBar, 0, 0);
    workingText = Named(new QLineEdit(sp_progressBar), "workingText");
    workingText->setFixedHeight(25);
    // Read-only, without focus and without mouse input, the line edit behaves like a label lying
    // on the bar.
    workingText->setReadOnly(true);
    workingText->setFocusPolicy(Qt::NoFocus);
    workingText->setAttribute(Qt::WA_TransparentForMouseEvents);
    workingText->setAlignment(Qt::AlignCenter);
    workingText->setFrame(false);
    QFont mono = workingText->font();
    mono.setFamily(QStringLiteral("Consolas"));
    // If the named family is not installed, the hint makes Qt pick another fixed-width font, so
    // the text keeps its even character widths.
    mono.setStyleHint(QFont::Monospace);
    workingText->setFont(mono);
    Transparent(workingText);
    ResourceBinding::SetStyle(workingText, QStringLiteral("border"), QStringLiteral("0px"));
    ResourceBinding::SetStyle(workingText, QStringLiteral("border-radius"), QStringLiteral("0px"));
    ResourceBinding::BindStyle(workingText, QStringLiteral("color"), K::Text);
    cell->addWidget(workingText, 0, 0);
    loadingTimerText = TextBlock(sp_progressBar, "loadingTimerText", {}, 11, 600, K::MutedText);
    loadingTimerText->setAttribute(Qt::WA_TransparentForMouseEvents);
    loadingTimerText->setContentsMargins(8, 0, 0, 0);
    cell->addWidget(loadingTimerText, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    operationTimerText = TextBlock(sp_progressBar, "operationTimerText", {}, 11, 600, K::MutedText);
    operationTimerText->setAttribute(Qt::WA_TransparentForMouseEvents);
    operationTimerText->setContentsMargins(0, 0, 8, 0);
    cell->addWidget(operationTimerText, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
}

// Builds the bottom row from left to right: language, the two links, restore and verify, active
// effects and the version. The language cell is 60 pixels wide like the navigation above it, so
// the button lines up with that column.
void MainWindow::BuildFooter(QWidget* parent) {
    footer = Named(new QWidget(parent), "footer");
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* languageCell = new QWidget(footer);
    languageCell->setFixedWidth(60);
    auto* languageLayout = new QHBoxLayout(languageCell);
    languageLayout->setContentsMargins(0, 0, 0, 0);
    button_change_lang = Button(languageCell, "button_change_lang", QStringLiteral("change language"));
    button_change_lang->setFixedSize(35, 30);
    Content(button_change_lang, Icon(button_change_lang, "Language", 18, K::Text));
    connect(button_change_lang, &QPushButton::clicked, this, &MainWindow::Language_Click);
    languageLayout->addWidget(button_change_lang, 0, Qt::AlignCenter);
    row->addWidget(languageCell);

    auto* community = Button(footer, nullptr, QStringLiteral("Discord"));
    community->setFixedSize(25, 25);
    // These two link buttons have no object name, so a property tells the look table which is
    // which.
    community->setProperty("twLookTag", QStringLiteral("community"));  // its look: MainWindowLooks
    auto* mark = Content(community, new VectorPath(kCommunityLogoPath, QSize(22, 18), community));
    mark->setFixedSize(22, 18);
    mark->SetFill(QColor(0x72, 0x89, 0xDA));
    row->addSpacing(20);
    row->addWidget(community, 0, Qt::AlignVCenter);

    connect(community, &QPushButton::clicked, this, &MainWindow::Discord);
    auto* web = Button(footer, nullptr, {});
    // The service gives a pair of addresses: the first belongs to the community button, the second
    // to this one, the same order that OpenLink uses. Without the service the button stays without
    // a tool tip.
    if (services_.LinkAddresses) web->setToolTip(QString::fromStdString(services_.LinkAddresses().second));
    connect(web, &QPushButton::clicked, this, &MainWindow::Forum);
    web->setFixedSize(25, 25);
    web->setProperty("twLookTag", QStringLiteral("web"));
    Content(web, Icon(web, "Web", 16, K::Text));
    row->addSpacing(20);
    row->addWidget(web, 0, Qt::AlignCenter);

    row->addSpacing(30);
    // Buttons made here start disabled, so their click handlers cannot run until something enables
    // them.
    const auto footerButton = [&](const char* name, int width, const QString& text, const QString& tip) {
        auto* button = Button(footer, name, tip);
        button->setText(text);
        button->setFixedSize(width, 28);
        button->setFont(Font(button, 13));
        button->setEnabled(false);
        return button;
    };
    button_restore = footerButton("button_restore", 160, QStringLiteral("Restore GGPK"),
                                  QStringLiteral("restore your game files to original state"));
    button_gamefix = footerButton("button_gamefix", 90, QStringLiteral("Verify"),
                                  QStringLiteral("check your game files integrity and fix them if needed"));
    row->addWidget(button_restore, 0, Qt::AlignVCenter);
    row->addSpacing(18);
    row->addWidget(button_gamefix, 0, Qt::AlignVCenter);
    row->addStretch(1);

    button_active = Button(footer, "button_active", QStringLiteral("protect your skills and effects"));
    button_active->setText(QStringLiteral("Active Effects"));
    button_active->setFixedSize(100, 28);
    button_active->setFont(Font(button_active, 12));
    button_active->setEnabled(false);
    row->addWidget(button_active, 0, Qt::AlignVCenter);
    row->addSpacing(15);

    auto* version = TextBlock(footer, nullptr, clientVersion_, 11, 600, K::MutedText);
    row->addWidget(version, 0, Qt::AlignVCenter);
    row->addSpacing(10);
}

std::filesystem::path MainWindow::RestoreBeforeApplyPreferencePath() {
    return App::DataPath() / RestoreBeforeApplyPreferenceFileName;
}

void MainWindow::LoadRestoreBeforeApplyPreference() {
    // setChecked emits toggled when the state changes, and that would write the file just being
    // read. The flag makes RestoreBeforeApply_CheckedChanged skip the save.
    loadingRestoreBeforeApplyPreference_ = true;
    // With no stored value the box keeps the state it was built with, which is unticked.
    if (const auto value = tw::LoadRestoreBeforeApplyPreference(RestoreBeforeApplyPreferencePath()))
        check_restore_before_apply->setChecked(*value);
    loadingRestoreBeforeApplyPreference_ = false;
}

void MainWindow::SaveRestoreBeforeApplyPreference() {
    tw::SaveRestoreBeforeApplyPreference(RestoreBeforeApplyPreferencePath(), check_restore_before_apply->isChecked());
}

void MainWindow::RestoreBeforeApply_CheckedChanged() {
    if (!loadingRestoreBeforeApplyPreference_) SaveRestoreBeforeApplyPreference();
}

// Closes in a fixed order: refuse while a task runs, save the preference, let the base class
// decide, close the tool windows, stop the engine, release this window and end the application.
// Steps that cannot be undone come after the last point at which closing can still be refused.
void MainWindow::closeEvent(QCloseEvent* event) {
    // Disposing the session under a running apply or restore would stall the
    // window until the write ends, then end the process under the worker.
    if (engine_ && engine_->IsRunning()) {
        // Ignoring the event keeps the window open. The message box is shown without waiting for
        // it, so the handler returns at once and the running task is not held up.
        event->ignore();
        MessageBox::ShowAsync(this, Q(TaskAlreadyRunningMessage(steps_)), Q(ErrorTitle(steps_)), false);
        return;
    }
    SaveRestoreBeforeApplyPreference();
    QWidget::closeEvent(event);
    // The event may still have been refused by the base class; in that case nothing has been torn
    // down yet and the window stays usable.
    if (!event->isAccepted()) return;
    // A closed main window ends the process; there is no way back.
    toolButtons_->CloseToolWindows();
    // The engine is told to shut down before its session is disposed, and both happen while the
    // window that the engine was created with still exists.
    if (engine_) {
        engine_->Shutdown();
        engine_->DisposeSession();
    }
    // The start window gives up its reference before the application is told to end. Both come
    // last, after everything this window uses has been closed.
    StartWindow::ReleaseMainWindowReference(this);
    if (auto* app = App::Current()) app->Shutdown(0);
}

void MainWindow::Discord() { OpenLink(true); }
void MainWindow::Forum() { OpenLink(false); }

// Both link buttons end here. Without the services, or with an empty address, the click does
// nothing.
void MainWindow::OpenLink(bool community) {
    if (!services_.LinkAddresses || !services_.OpenUrl) return;
    const auto addresses = services_.LinkAddresses();
    const std::string& link = community ? addresses.first : addresses.second;
    if (!link.empty()) services_.OpenUrl(link);
}

void MainWindow::Language_Click() {
    // Steps through the five languages 0 to 4 and starts again: 2 becomes 3, and 4 becomes 0. The
    // member is updated before the texts are rewritten, so message boxes opened later use the new
    // language too.
    steps_ = steps_ >= 4 ? 0 : steps_ + 1;
    apply_translation(*this, steps_, [this](int steps) { services_.ToolWindows->SetSkillsLanguageStep(steps); });
    // The working text is produced by the status display, so it is refreshed separately from the
    // controls that apply_translation writes.
    status_->RefreshTranslatedWorkingText();
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // A press on a control must not start a drag. The test looks at the widget under the pointer,
    // so any new control that reacts to the mouse has to count as interactive there.
    if (IsInteractivePointerSource(childAt(event->position().toPoint()))) return;
    // When startMove_ is set it replaces the system move. Otherwise the window system takes over
    // the drag; windowHandle() is null as long as the window has no native handle, and then
    // nothing happens.
    if (startMove_) {
        startMove_();
    } else if (QWindow* window = windowHandle()) {
        window->startSystemMove();
    }
}

bool MainWindow::event(QEvent* event) {
    // A title change can arrive before BuildTopBar has created the label, hence the test for null.
    // The event still goes on to the base class.
    if (event->type() == QEvent::WindowTitleChange && titleText_) titleText_->setText(windowTitle());
    return QWidget::event(event);
}

}  // namespace tw::ui
