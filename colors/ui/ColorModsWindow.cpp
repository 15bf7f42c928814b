/*
 * Builds the colour-mods editor window in code and runs its life from first show to close. The
 * current colour lives in red, green and blue; the spectrum, the number boxes, the predefined
 * buttons and the recent buttons all write these and then call UpdateColorDisplay. The first show
 * loads the language step, recent colours and rows, and the first close after it saves the first
 * two and drops the tree cache. Texts pass through ApplyColorModsTranslation, which has to run
 * again whenever the language, the view or the picker's visibility changes. Destruction cancels
 * the workers and waits for them.
 */
#include "colors/ui/ColorModsWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app/ui/App.h"
#include "app/ui/ColorConvert.h"
#include "app/ui/PageRegistry.h"
#include "app/ui/ResourceBinding.h"
#include "app/ui/ShellStyles.h"
#include "app/ui/ToolWindowFrame.h"
#include "app/ui/TtwIcon.h"
#include "colors/IColorModsHost.h"
#include "colors/ui/ColorModsPreviewPalette.h"
#include "colors/ui/ColorModsSpectrum.h"
#include "colors/ui/ColorModsTranslationBinder.h"
#include "colors/ui/ColorModsUiBridge.h"
#include "core/base/AtomicFile.h"
#include "themes/TwThemeManager.h"

namespace tw {

namespace K = ResourceKeys;

namespace {

// The style class that ties a button to the themed rules; BuildColorModsStyleSheet spells the same
// word in its selector, so the two must change together.
const QString kThemed = QStringLiteral("themed-control");

// The returned function reads App::DataPath each time it is called, so no path is fixed when a
// store is created.
DataFolderFunction DataFolder() {
    return [] { return App::DataPath(); };
}

// Works on a copy of the widget's font, so family and weight stay and only the size changes. The
// size is in pixels, not points.
void SetFontSize(QWidget* widget, int size) {
    QFont font = widget->font();
    font.setPixelSize(size);
    widget->setFont(font);
}

// A text block: transparent for the pointer so presses reach the control around it.
QLabel* TextBlock(const QString& text, int fontSize, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    SetFontSize(label, fontSize);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// The icon gets its colour through SetForeground, not through a style sheet. A resource under this
// key that is not a TwColor leaves the icon's colour as it was.
void BindIconForeground(TtwIcon* icon, std::string_view key) {
    ResourceBinding::Bind(icon, key, [icon](const ResourceValue& value) {
        if (const auto* color = std::get_if<TwColor>(&value)) icon->SetForeground(ToQColor(*color));
    });
}

// A width of 0 or less leaves the width to the layout, and an empty tip sets none. Only the text
// colour is bound here; background, border and the hover and pressed looks come from the window's
// sheet through the themed class.
QPushButton* FramedButton(QWidget* parent, int width, std::string_view foreground, const QString& tip) {
    auto* button = new QPushButton(parent);
    button->setAutoDefault(false);
    button->setFixedHeight(30);
    if (width > 0) button->setFixedWidth(width);
    SetFontSize(button, 13);
    SetStyleClasses(button, {kThemed});
    if (!tip.isEmpty()) button->setToolTip(tip);
    ResourceBinding::BindStyle(button, QStringLiteral("color"), foreground);
    return button;
}

// A framed button holding a centred label.
QLabel* LabelContent(QPushButton* button, const QString& name, const QString& text, int spacing) {
    // The text sits in a child label, and the button's own text stays empty. Translations must
    // therefore be written to the returned label; setting the button's text would draw a second
    // text behind it.
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    auto* label = TextBlock(text, 13, button);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label, 0, Qt::AlignCenter);
    return label;
}

// The icon is centred by a layout inside the button and lets the pointer through, so a click on it
// counts as a click on the button.
void IconContent(QPushButton* button, const QString& kind, double size, std::string_view foreground) {
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new TtwIcon(kind, button);
    icon->SetIconSize(size);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    BindIconForeground(icon, foreground);
    layout->addWidget(icon, 0, Qt::AlignCenter);
}

QLineEdit* TextBox(QWidget* parent, const QString& name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    SetFontSize(box, 13);
    ResourceBinding::BindStyle(box, QStringLiteral("color"), K::Text);
    return box;
}

// A missing colour becomes transparent instead of an empty string, so the rule it is put into
// still parses and the other declarations in it keep working.
QString Color(const ResourceDictionary& resources, std::string_view key) {
    const std::optional<TwColor> color = resources.FindColor(key);
    return color ? ToStyleColor(*color) : QStringLiteral("transparent");
}

// The window's own styles over the application's: framed controls with
// their hover and pressed looks, text boxes, and the list and preview looks.
QString BuildColorModsStyleSheet(const ResourceDictionary& r) {
    // Confines each rule to descendants of this window. The name must match the object name set in
    // InitializeComponent, and the trailing space is the descendant selector: without it the id
    // and the selector after it would run together.
    const QString scope = QStringLiteral("#ColorModsWindow ");
    QString sheet;
    // Adds one scoped rule to the sheet: the selector QLineEdit with a body B becomes
    // "#ColorModsWindow QLineEdit{B}".
    const auto rule = [&](const QString& selector, const QString& body) {
        sheet += scope + selector + QStringLiteral("{") + body + QStringLiteral("}\n");
    };
    const QString themed = QStringLiteral("QPushButton[class~=\"themed-control\"]");
    rule(themed, QStringLiteral("background-color:%1;border:1px solid %2;border-radius:3px;padding:0px;")
                     .arg(Color(r, K::ControlBackground), Color(r, K::Border)));
    rule(themed + QStringLiteral(":hover"), QStringLiteral("background-color:%1;border-color:%2;")
                                                .arg(Color(r, K::ControlHoverBackground), Color(r, K::FocusBorder)));
    // Comes after the hover rule on purpose. A pressed button is normally hovered too, both
    // selectors weigh the same, and the later rule wins, so the pressed background shows while the
    // hover border colour stays.
    rule(themed + QStringLiteral(":pressed"),
         QStringLiteral("background-color:%1;").arg(Color(r, K::ControlPressedBackground)));
    // The preview and list looks use fixed colours, like the cell they lie on, so a change of
    // theme leaves them as they are.
    const QString preview = QStringLiteral("QPushButton[class~=\"preview-control\"]");
    rule(preview + QStringLiteral(":hover"), QStringLiteral("background-color:#31404A;border-color:#7CC7E8;"));
    rule(preview + QStringLiteral(":pressed"), QStringLiteral("background-color:#3A4A55;"));
    const QString list = QStringLiteral("QListWidget[class~=\"preview-list\"]");
    rule(list, QStringLiteral("background:transparent;border:0px;"));
    rule(list + QStringLiteral("::item"),
         QStringLiteral("color:#D7DEE6;background:transparent;padding:0px;min-height:0px;"));
    rule(list + QStringLiteral("::item:hover"), QStringLiteral("background:#26313A;"));
    rule(list + QStringLiteral("::item:selected"), QStringLiteral("background:#31404A;"));
    rule(QStringLiteral("QLineEdit"), QStringLiteral("background-color:%1;border:1px solid %2;")
                                          .arg(Color(r, K::PanelBackground), Color(r, K::Border)));
    rule(QStringLiteral("QLineEdit:hover"), QStringLiteral("background-color:%1;border-color:%2;")
                                                .arg(Color(r, K::ControlHoverBackground), Color(r, K::FocusBorder)));
    // Last of the three QLineEdit rules, so a box that is focused and hovered takes its border
    // from here and its background from the hover rule.
    rule(QStringLiteral("QLineEdit:focus"), QStringLiteral("border-color:%1;").arg(Color(r, K::FocusBorder)));
    return sheet;
}

}  // namespace

const std::vector<QString>& ColorMods::PredefinedColorTags() {
    // The list's order is the order of the buttons in the header. Each entry serves both as a
    // button's background and as the colour PredefinedColor_Click parses, so it must start with #
    // and be a valid colour; other entries would be ignored on click.
    static const std::vector<QString> tags = {
        "#FF0000", "#FF8080", "#FFFF00", "#FFFF99", "#CC0066", "#CC6699", "#00FF00", "#99FF99",
        "#3399FF", "#99CCFF", "#CC00CC", "#FF66FF", "#FFA500", "#FFD580", "#FFFFFF", "#CCCCCC"};
    return tags;
}

ColorMods::ColorMods() : ColorMods(nullptr, nullptr) {}

ColorMods::ColorMods(IColorModsHost* host, QWidget* mainWindow, IColorModsDialogs* dialogs)
    : QWidget(nullptr),
      _colorModsStore(DataFolder()),
      _recentColorsStore(DataFolder()),
      _profilesStore(DataFolder()),
      _settingsStore(DataFolder()) {
    InitializeComponent();
    // Has to follow InitializeComponent, which sets the minimum size that the saved values are
    // checked against and the default size that stays when they are refused.
    LoadWindowSize();
    _host = host;
    _mainWindow = mainWindow;
    // The host is set once, before any worker can ask for it.
    const auto getMainWindow = [this]() -> IColorModsHost* { return _host; };
    // Called twice below, so the apply and the restore controller each get their own set of parts
    // while both work on the same mods store and the same GGPK service.
    const auto parts = [this, &getMainWindow] {
        ColorModsControllerParts p = ColorModsControllerParts::Standard(_colorModsStore, _ggpkService, getMainWindow);
        // Reads pause_ at each pause and not now, so a function put there later is used from then
        // on.
        p.Pause = [this](std::chrono::milliseconds duration, std::stop_token token) { pause_(duration, token); };
        return p;
    };
    _applyController = std::make_unique<ColorModsApplyController>(parts());
    // Dialogs passed in stay the caller's and have to outlive this window, which keeps only a
    // pointer. Without any, the window makes its own and ownDialogs_ holds them.
    if (!dialogs) {
        ownDialogs_ = std::make_unique<ShellColorModsDialogs>();
        dialogs = ownDialogs_.get();
    }
    dialogs_ = dialogs;
    StandardProfileDownload download;
    // Without a host the function stays empty, and the profiles service receives it that way.
    if (_host) download = [host = _host] { return host->DownloadStandardColorModsProfileAsync({}); };
    _profilesUi = std::make_unique<ColorModsProfilesUiService>(_profilesStore, *dialogs_, std::move(download));
    _recentColorsController = std::make_unique<RecentColorsController>(_recentColorsStore);
    _restoreController = std::make_unique<ColorModsRestoreController>(parts());
    ConnectActions();
    // Opens the gate for RgbInput_TextChanged, which ignores the number boxes until construction
    // has come this far.
    isInitialized = true;
    UpdateMaxRestoreGlyph();
    // Lets eventFilter see the main window's close event, so this window can follow it.
    if (_mainWindow) _mainWindow->installEventFilter(this);
}

ColorMods::~ColorMods() {
    // Workers still running use the stores and services below: stop them and let them end first.
    for (const BackgroundTask& task : actionTasks_) task.Cancel();
    // Close blocks until the last worker has left, so the cancelling above comes first; the other
    // way round the window would wait for work nobody had told to stop. The bridge may be null.
    if (uiBridge_) uiBridge_->Close();
}

std::filesystem::path ColorMods::ColorModsDirectoryPath() { return App::DataPath() / ColorModsFolderName; }
std::filesystem::path ColorMods::WindowSizeFilePath() { return ColorModsDirectoryPath() / WindowSizeFileName; }

// Builds the whole widget tree in three grid rows: header in row 0, content in row 1, bottom bar
// in row 2, and an overlay across all of them. It fills the member pointers the rest of the class
// uses, and Qt's parent links own the widgets. English texts set here stand until the first
// translation replaces them.
void ColorMods::InitializeComponent() {
    setObjectName(QStringLiteral("ColorModsWindow"));
    setWindowTitle(QStringLiteral("Color Mods Editor"));
    resize(kWidth, kHeight);
    setMinimumSize(kWidth, kHeight);
    QFont windowFont = font();
    // Verdana is tried first, and the family the window had before remains as the fallback.
    windowFont.setFamilies({QStringLiteral("Verdana"), windowFont.family()});
    setFont(windowFont);
    // Closing only hides the window. The object and its members live on until its holder deletes
    // it, and it can be shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    BuildStyles();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* root = new QWidget(this);
    root->setObjectName(QStringLiteral("ColorModsRoot"));
    root->setAttribute(Qt::WA_StyledBackground);
    ResourceBinding::BindStyle(root, QStringLiteral("background-color"), K::PanelBackground);
    outer->addWidget(root);
    auto* grid = new QGridLayout(root);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setRowMinimumHeight(0, 35);
    // Row 1 takes all the spare height, so header and bottom bar keep theirs when the window
    // grows.
    grid->setRowStretch(1, 1);

    // Header.
    HeaderBar = new QFrame(root);
    HeaderBar->setObjectName(QStringLiteral("HeaderBar"));
    ToolWindowFrame::StyleTitleBar(HeaderBar);
    auto* dock = new QHBoxLayout(HeaderBar);
    dock->setContentsMargins(15, 0, 0, 1);
    dock->setSpacing(0);

    auto* colors = new QHBoxLayout;
    colors->setSpacing(10);
    LanguageButton = FramedButton(HeaderBar, 40, K::Text, QStringLiteral("Language"));
    LanguageButton->setObjectName(QStringLiteral("LanguageButton"));
    IconContent(LanguageButton, QStringLiteral("Language"), 18, K::Text);
    connect(LanguageButton, &QPushButton::clicked, this, [this] { ColorModsLanguage_Click(); });
    colors->addWidget(LanguageButton);
    colors->addSpacing(10 - colors->spacing() + 10);  // the button's right margin of 10
    for (const QString& tag : PredefinedColorTags()) {
        auto* button = new QPushButton(HeaderBar);
        button->setFixedSize(24, 24);
        button->setAutoDefault(false);
        // The click handler reads the colour from this property and not from the style.
        button->setProperty("Tag", tag);
        ResourceBinding::SetStyle(button, QStringLiteral("background-color"), tag);
        ResourceBinding::SetStyle(button, QStringLiteral("border"), QStringLiteral("0px"));
        connect(button, &QPushButton::clicked, this, [this, button] { PredefinedColor_Click(button); });
        PredefinedColorButtons.push_back(button);
        colors->addWidget(button);
    }
    dock->addLayout(colors);
    dock->addSpacing(20);

    auto* profiles = new QHBoxLayout;
    profiles->setSpacing(8);
    // One row of the table below. Button and Label point at the class members to fill, so a single
    // loop can create the widgets and still leave them reachable by name.
    struct ProfileButton {
        QPushButton** Button;
        QLabel** Label;
        const char* Name;
        const char* LabelName;
        const char* Text;
        std::string_view Foreground;
        bool LabelColored;
        const char* Tip;
    };
    // Labels and tips here are first texts only; the translation binder overwrites both for each
    // of these buttons.
    const ProfileButton profileButtons[] = {
        {&SaveProfileButton, &SaveProfileLabel, "SaveProfileButton", "SaveProfileLabel", "Save", K::AccentSecondary,
         true, "Save current list as profile"},
        {&LoadProfileButton, &LoadProfileLabel, "LoadProfileButton", "LoadProfileLabel", "Load", K::AccentSecondary,
         false, "Load a saved profile"},
        {&NewListButton, &NewListLabel, "NewListButton", "NewListLabel", "New", K::Accent, false,
         "Create a new empty mod list"},
        {&DeleteProfileButton, &DeleteProfileLabel, "DeleteProfileButton", "DeleteProfileLabel", "Delete", K::Danger,
         true, "Delete a profile"},
    };
    for (const ProfileButton& p : profileButtons) {
        *p.Button = FramedButton(HeaderBar, 100, p.Foreground, QString::fromUtf8(p.Tip));
        (*p.Button)->setObjectName(QString::fromUtf8(p.Name));
        *p.Label = LabelContent(*p.Button, QString::fromUtf8(p.LabelName), QString::fromUtf8(p.Text), 4);
        ResourceBinding::BindStyle(*p.Label, QStringLiteral("color"), p.Foreground);
        profiles->addWidget(*p.Button);
    }
    ToggleColorPickerButton = FramedButton(HeaderBar, 35, K::AccentSecondary, QStringLiteral("Show/Hide Picker"));
    ToggleColorPickerButton->setObjectName(QStringLiteral("ToggleColorPickerButton"));
    IconContent(ToggleColorPickerButton, QStringLiteral("Palette"), 18, K::Text);
    connect(ToggleColorPickerButton, &QPushButton::clicked, this, [this] { ToggleColorPicker_Click(); });
    // The layout adds its own spacing of 8 between the two buttons, so 12 more makes the gap 20.
    profiles->addSpacing(20 - profiles->spacing());
    profiles->addWidget(ToggleColorPickerButton);
    dock->addLayout(profiles);
    dock->addStretch(1);
    dock->addSpacing(10);

    auto* windowButtons = new QHBoxLayout;
    windowButtons->setSpacing(0);
    auto* minimize = ToolWindowFrame::TitleBarButton(HeaderBar, QStringLiteral("Minimize"), "M 1,5 L 9,5",
                                                     {QStringLiteral("window-control")}, 1.2);
    connect(minimize, &QPushButton::clicked, this, [this] { MinimizeButton_Click(); });
    MaxRestoreButton = ToolWindowFrame::TitleBarButton(HeaderBar, QStringLiteral("Maximize / Restore"),
                                                       ToolWindowFrame::kOneSquare, {QStringLiteral("window-control")},
                                                       1.2, &MaxRestoreGlyph);
    MaxRestoreButton->setObjectName(QStringLiteral("MaxRestoreButton"));
    MaxRestoreGlyph->setObjectName(QStringLiteral("MaxRestoreGlyph"));
    // Records which shape the glyph shows. UpdateMaxRestoreGlyph compares this text to decide
    // whether a swap is needed, so it must always match the path in use.
    MaxRestoreGlyph->setProperty("GlyphData", QString::fromLatin1(ToolWindowFrame::kOneSquare));
    connect(MaxRestoreButton, &QPushButton::clicked, this, [this] { MaxRestoreButton_Click(); });
    CloseButton = ToolWindowFrame::TitleBarButton(HeaderBar, QStringLiteral("Close"), "M 1,1 L 9,9 M 9,1 L 1,9",
                                                  {QStringLiteral("window-control"), QStringLiteral("close")}, 1.2);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    connect(CloseButton, &QPushButton::clicked, this, [this] { CloseButton_Click(); });
    windowButtons->addWidget(minimize);
    windowButtons->addWidget(MaxRestoreButton);
    windowButtons->addWidget(CloseButton);
    dock->addLayout(windowButtons);
    grid->addWidget(HeaderBar, 0, 0);

    // Content: the list cell and the picker column.
    ContentGrid = new QWidget(root);
    ContentGrid->setObjectName(QStringLiteral("ContentGrid"));
    auto* content = new QGridLayout(ContentGrid);
    content->setContentsMargins(15, 15, 15, 15);
    content->setSpacing(0);
    content->setColumnStretch(0, 1);
    auto* cell = new QWidget(ContentGrid);
    cell->setObjectName(QStringLiteral("ModsCell"));
    cell->setAttribute(Qt::WA_StyledBackground);
    ResourceBinding::SetStyle(cell, QStringLiteral("background-color"), ColorModsPreviewPalette::Background.name());
    auto* cellGrid = new QGridLayout(cell);
    cellGrid->setContentsMargins(0, 0, 0, 0);
    ModsListBox = new QListWidget(cell);
    ModsListBox->setObjectName(QStringLiteral("ModsListBox"));
    SetStyleClasses(ModsListBox, {QStringLiteral("preview-list")});
    // A plain click switches a row on or off without touching the others, so several rows can be
    // chosen without a modifier key.
    ModsListBox->setSelectionMode(QAbstractItemView::MultiSelection);
    ModsListBox->setFrameShape(QFrame::NoFrame);
    SetFontSize(ModsListBox, 14);
    ModsScrollViewer = new QScrollArea(cell);
    ModsScrollViewer->setObjectName(QStringLiteral("ModsScrollViewer"));
    ModsScrollViewer->setWidgetResizable(true);
    ModsScrollViewer->setFrameShape(QFrame::NoFrame);
    ModsScrollViewer->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ModsScrollViewer->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    Mods = new QWidget;
    Mods->setObjectName(QStringLiteral("Mods"));
    Mods->setAutoFillBackground(false);
    // The layout installs itself on Mods. It has to exist before setWidget, since a scroll area
    // does not show a layout added to its widget afterwards in the same way.
    new QVBoxLayout(Mods);
    ModsScrollViewer->setWidget(Mods);
    ModsScrollViewer->viewport()->setAutoFillBackground(false);
    ModsScrollViewer->setVisible(false);
    // List and scroll area share one cell, so each fills the same space and switching views is a
    // matter of showing one and hiding the other. The scroll area was hidden above, which makes
    // the list the first view.
    cellGrid->addWidget(ModsListBox, 0, 0);
    cellGrid->addWidget(ModsScrollViewer, 0, 0);
    auto* cellMargin = new QWidget(ContentGrid);
    auto* cellMarginLayout = new QVBoxLayout(cellMargin);
    cellMarginLayout->setContentsMargins(10, 10, 10, 10);
    cellMarginLayout->addWidget(cell);
    content->addWidget(cellMargin, 0, 0);

    ColorPickerColumn = new QFrame(ContentGrid);
    ColorPickerColumn->setObjectName(QStringLiteral("ColorPickerColumn"));
    // The 330 less the layout's margins of 10 on both sides leaves 310, enough for the 280-wide
    // spectrum and a narrow scroll bar. ContentColumns reports the same number as text, so change
    // both together.
    ColorPickerColumn->setFixedWidth(330);
    ColorPickerColumn->setAttribute(Qt::WA_StyledBackground);
    ResourceBinding::BindStyle(ColorPickerColumn, QStringLiteral("background-color"), K::PanelBackground);
    auto* columnLayout = new QVBoxLayout(ColorPickerColumn);
    columnLayout->setContentsMargins(10, 10, 10, 10);
    auto* pickerScroll = new QScrollArea(ColorPickerColumn);
    pickerScroll->setWidgetResizable(true);
    pickerScroll->setFrameShape(QFrame::NoFrame);
    pickerScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pickerScroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    columnLayout->addWidget(pickerScroll);
    auto* pickerHolder = new QWidget;
    pickerHolder->setAutoFillBackground(false);
    auto* holderLayout = new QVBoxLayout(pickerHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    pickerScroll->setWidget(pickerHolder);
    pickerScroll->viewport()->setAutoFillBackground(false);
    ColorPickerPanel = new QWidget(pickerHolder);
    ColorPickerPanel->setObjectName(QStringLiteral("ColorPickerPanel"));
    auto* panel = new QVBoxLayout(ColorPickerPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(8);
    holderLayout->addWidget(ColorPickerPanel);
    // Takes the spare height below the panel, which keeps the picker at the top of the column.
    holderLayout->addStretch(1);
    ColorPickerTitle = TextBlock(QString::fromUtf8("\xF0\x9F\x8E\xA8 Color Picker"), 13, ColorPickerPanel);
    ColorPickerTitle->setObjectName(QStringLiteral("ColorPickerTitle"));
    ResourceBinding::BindStyle(ColorPickerTitle, QStringLiteral("color"), K::AccentSecondary);
    panel->addWidget(ColorPickerTitle);
    AvaloniaColorPicker = new ColorModsSpectrum(ColorPickerPanel);
    AvaloniaColorPicker->setObjectName(QStringLiteral("AvaloniaColorPicker"));
    // The spectrum raises this for presses and drags only, so setting its colour from code does
    // not come back through here.
    connect(AvaloniaColorPicker, &ColorModsSpectrum::ColorChanged, this,
            [this](const QColor&, const QColor& color) { ColorPicker_ColorChanged(color); });
    panel->addWidget(AvaloniaColorPicker, 0, Qt::AlignHCenter);
    auto* channels = new QVBoxLayout;
    channels->setSpacing(3);
    const std::pair<const char*, QLineEdit**> rows[] = {
        {"R:", &RedInput}, {"G:", &GreenInput}, {"B:", &BlueInput}};
    // Runs parallel to rows: entry i names the box that rows[i] fills.
    const char* names[] = {"RedInput", "GreenInput", "BlueInput"};
    for (int i = 0; i < 3; ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(3);
        auto* label = TextBlock(QString::fromLatin1(rows[i].first), 13, ColorPickerPanel);
        label->setFixedWidth(12);
        ResourceBinding::BindStyle(label, QStringLiteral("color"), K::Text);
        *rows[i].second = TextBox(ColorPickerPanel, QString::fromLatin1(names[i]));
        (*rows[i].second)->setFixedWidth(60);
        (*rows[i].second)->setAlignment(Qt::AlignCenter);
        // Every box leads to the same handler, which reads all three again, so it does not matter
        // which one changed.
        connect(*rows[i].second, &QLineEdit::textChanged, this, [this] { RgbInput_TextChanged(); });
        row->addWidget(label);
        row->addWidget(*rows[i].second);
        row->addStretch(1);
        channels->addLayout(row);
    }
    ColorPreview = new QFrame(ColorPickerPanel);
    ColorPreview->setObjectName(QStringLiteral("ColorPreview"));
    ColorPreview->setFixedHeight(30);
    ColorPreview->setAttribute(Qt::WA_StyledBackground);
    ResourceBinding::BindStyle(ColorPreview, QStringLiteral("background-color"), K::ControlBackground);
    ResourceBinding::BindStyle(ColorPreview, QStringLiteral("border-color"), K::Border);
    ResourceBinding::SetStyle(ColorPreview, QStringLiteral("border-width"), QStringLiteral("1px"));
    ResourceBinding::SetStyle(ColorPreview, QStringLiteral("border-style"), QStringLiteral("solid"));
    ResourceBinding::SetStyle(ColorPreview, QStringLiteral("border-radius"), QStringLiteral("2px"));
    channels->addSpacing(5);
    channels->addWidget(ColorPreview);
    RecentColorsLabel = TextBlock(QStringLiteral("Recent:"), 11, ColorPickerPanel);
    RecentColorsLabel->setObjectName(QStringLiteral("RecentColorsLabel"));
    RecentColorsLabel->setContentsMargins(0, 8, 0, 2);
    ResourceBinding::BindStyle(RecentColorsLabel, QStringLiteral("color"), K::Text);
    channels->addWidget(RecentColorsLabel);
    RecentColorsPanel = new QWidget(ColorPickerPanel);
    RecentColorsPanel->setObjectName(QStringLiteral("RecentColorsPanel"));
    auto* recent = new QHBoxLayout(RecentColorsPanel);
    recent->setContentsMargins(0, 0, 0, 0);
    recent->setSpacing(3);
    // The six buttons are slots: slot i shows entry i of the recent colours. They get their look,
    // and are enabled or disabled, only when UpdateRecentColorsUI runs.
    for (int i = 0; i < 6; ++i) {
        auto* button = new QPushButton(RecentColorsPanel);
        button->setFixedSize(24, 24);
        button->setAutoDefault(false);
        button->setProperty("Tag", QString::number(i));
        connect(button, &QPushButton::clicked, this, [this, button] { RecentColor_Click(button); });
        RecentColorButtons.push_back(button);
        recent->addWidget(button);
    }
    channels->addWidget(RecentColorsPanel, 0, Qt::AlignHCenter);
    panel->addLayout(channels);
    ApplyColorButton = FramedButton(ColorPickerPanel, 120, K::Accent, {});
    ApplyColorButton->setObjectName(QStringLiteral("ApplyColorButton"));
    ApplyColorButton->setText(QStringLiteral("Apply Color"));
    panel->addSpacing(5);
    panel->addWidget(ApplyColorButton, 0, Qt::AlignHCenter);
    content->addWidget(ColorPickerColumn, 0, 1);
    grid->addWidget(ContentGrid, 1, 0);

    // Bottom bar.
    auto* bottom = new QFrame(root);
    bottom->setObjectName(QStringLiteral("BottomBar"));
    bottom->setAttribute(Qt::WA_StyledBackground);
    ResourceBinding::BindStyle(bottom, QStringLiteral("background-color"), K::ControlBackground);
    ResourceBinding::BindStyle(bottom, QStringLiteral("border-top-color"), K::Border);
    ResourceBinding::SetStyle(bottom, QStringLiteral("border-top-width"), QStringLiteral("1px"));
    ResourceBinding::SetStyle(bottom, QStringLiteral("border-top-style"), QStringLiteral("solid"));
    auto* bar = new QHBoxLayout(bottom);
    bar->setContentsMargins(15, 15, 15, 15);
    bar->setSpacing(10);
    bar->addStretch(1);
    ViewModeToggleButton = FramedButton(bottom, 100, K::AccentSecondary, {});
    ViewModeToggleButton->setObjectName(QStringLiteral("ViewModeToggleButton"));
    ViewModeToggleButton->setText(QStringLiteral("View Search"));
    bar->addWidget(ViewModeToggleButton);
    auto* field = new QWidget(bottom);
    field->setFixedSize(780, 30);
    auto* fieldGrid = new QGridLayout(field);
    fieldGrid->setContentsMargins(0, 0, 0, 0);
    SearchBox = TextBox(field, QStringLiteral("SearchBox"));
    SearchBox->setPlaceholderText(QStringLiteral("search..."));
    SearchBox->setFixedHeight(30);
    // The search button lies over the right end of the box, 30 wide and 1 from the edge. A text
    // margin of 35 there ends the text 4 pixels before the button's 31.
    SearchBox->setTextMargins(5, 0, 35, 0);
    fieldGrid->addWidget(SearchBox, 0, 0);
    SearchButton = new QPushButton(field);
    SearchButton->setObjectName(QStringLiteral("SearchButton"));
    SearchButton->setAutoDefault(false);
    SearchButton->setFixedSize(30, 30);
    SetStyleClasses(SearchButton, {kThemed});
    ResourceBinding::BindStyle(SearchButton, QStringLiteral("background-color"), K::ControlBackground);
    ResourceBinding::SetStyle(SearchButton, QStringLiteral("border"), QStringLiteral("0px"));
    IconContent(SearchButton, QStringLiteral("Search"), 13, K::Text);
    auto* searchButtonHolder = new QHBoxLayout;
    searchButtonHolder->setContentsMargins(0, 0, 1, 0);
    searchButtonHolder->addStretch(1);
    searchButtonHolder->addWidget(SearchButton);
    // Goes into the same cell as the box and is added after it, so the button is drawn above the
    // box and gets the clicks there.
    fieldGrid->addLayout(searchButtonHolder, 0, 0);
    bar->addWidget(field);
    connect(ViewModeToggleButton, &QPushButton::clicked, this, [this] { ViewModeToggle_Click(); });
    connect(SearchBox, &QLineEdit::textChanged, this, [this] { SearchBox_TextChanged(SearchBox); });
    connect(SearchButton, &QPushButton::clicked, this, [this] { SearchButton_Click(); });
    // The filter sees key presses before the line edit does, which is how Enter reaches
    // SearchBox_KeyDown.
    SearchBox->installEventFilter(this);
    OpenJsonButton = FramedButton(bottom, 110, K::AccentSecondary, {});
    OpenJsonButton->setObjectName(QStringLiteral("OpenJsonButton"));
    EditJsonLabel = LabelContent(OpenJsonButton, QStringLiteral("EditJsonLabel"), QStringLiteral("Edit JSON"), 3);
    ResourceBinding::BindStyle(EditJsonLabel, QStringLiteral("color"), K::AccentSecondary);
    bar->addWidget(OpenJsonButton);
    ApplyFullProfileButton = FramedButton(bottom, 170, K::Accent, {});
    ApplyFullProfileButton->setObjectName(QStringLiteral("ApplyFullProfileButton"));
    ApplyProfileLabel =
        LabelContent(ApplyFullProfileButton, QStringLiteral("ApplyProfileLabel"), QStringLiteral("Apply Profile"), 3);
    ResourceBinding::BindStyle(ApplyProfileLabel, QStringLiteral("color"), K::Accent);
    bar->addWidget(ApplyFullProfileButton);
    bar->addStretch(1);
    grid->addWidget(bottom, 2, 0);

    // The overlay over all three rows: it takes the pointer but dims nothing.
    ProgressOverlay = new QWidget(root);
    ProgressOverlay->setObjectName(QStringLiteral("ProgressOverlay"));
    ProgressOverlay->setAttribute(Qt::WA_NoSystemBackground);
    auto* overlay = new QVBoxLayout(ProgressOverlay);
    overlay->setSpacing(20);
    overlay->addStretch(1);
    SpinningProgressRing = new QProgressBar(ProgressOverlay);
    SpinningProgressRing->setObjectName(QStringLiteral("SpinningProgressRing"));
    SpinningProgressRing->setFixedSize(120, 8);
    // Equal minimum and maximum put a QProgressBar into its busy state: it moves without showing a
    // share of work done.
    SpinningProgressRing->setRange(0, 0);
    SpinningProgressRing->setTextVisible(false);
    overlay->addWidget(SpinningProgressRing, 0, Qt::AlignHCenter);
    auto* statusBorder = new QFrame(ProgressOverlay);
    statusBorder->setAttribute(Qt::WA_StyledBackground);
    ResourceBinding::BindStyle(statusBorder, QStringLiteral("background-color"), K::PanelBackground);
    ResourceBinding::BindStyle(statusBorder, QStringLiteral("border-color"), K::Accent);
    ResourceBinding::SetStyle(statusBorder, QStringLiteral("border-width"), QStringLiteral("1px"));
    ResourceBinding::SetStyle(statusBorder, QStringLiteral("border-style"), QStringLiteral("solid"));
    ResourceBinding::SetStyle(statusBorder, QStringLiteral("border-radius"), QStringLiteral("6px"));
    auto* statusLayout = new QVBoxLayout(statusBorder);
    statusLayout->setContentsMargins(10, 6, 10, 6);
    ProgressStatusText = TextBlock(QStringLiteral("Applying Profile..."), 16, statusBorder);
    ProgressStatusText->setObjectName(QStringLiteral("ProgressStatusText"));
    ProgressStatusText->setAlignment(Qt::AlignCenter);
    ResourceBinding::BindStyle(ProgressStatusText, QStringLiteral("color"), K::Accent);
    statusLayout->addWidget(ProgressStatusText);
    overlay->addWidget(statusBorder, 0, Qt::AlignHCenter);
    overlay->addStretch(1);
    // Row 0, column 0, spanning three rows and one column: while visible it covers the header too,
    // so the window's own title buttons get no clicks either.
    grid->addWidget(ProgressOverlay, 0, 0, 3, 1);
    ProgressOverlay->raise();
    ProgressOverlay->setVisible(false);

    frame_ = new ToolWindowFrame(this, HeaderBar);
    // Uses the size set at the top of this method, so it must come after that resize.
    CenterOnScreen();
}

void ColorMods::BuildStyles() {
    // Rebuilt after every replacement of the resources.
    ResourceBinding::Bind(this, K::ControlHoverBackground, [this](const ResourceValue&) {
        if (ShellStyles* shell = ShellStyles::Instance()) setStyleSheet(BuildColorModsStyleSheet(shell->Resources()));
    });
}

void ColorMods::CenterOnScreen() {
    // The available area leaves out task bars and docks. In an area of 1920 by 1040 starting at
    // 0,0, a window of 1000 by 600 goes to 460,220. With no screen the position is left alone.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r(QPoint(), size());
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
}

// Reads a line such as 1600;900;2, that is width, height and an optional window state, and applies
// what is usable. A missing, unreadable or malformed file leaves the layout's size. It changes
// only the window, so it can run before the first show.
void ColorMods::LoadWindowSize() {
    try {
        QFile file(QString::fromStdString(WindowSizeFilePath().string()));
        if (!file.exists() || !file.open(QIODevice::ReadOnly)) return;
        // A size file is one short line; anything bigger is not ours.
        if (file.size() > 1024 * 1024) return;
        QStringList parts;
        // Empty pieces and pieces of white space are dropped before counting, so a trailing
        // semicolon or a line break at the end does no harm. The positions below count the pieces
        // that are left.
        for (const QString& part : QString::fromUtf8(file.readAll()).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString trimmed = part.trimmed();
            if (!trimmed.isEmpty()) parts.push_back(trimmed);
        }
        // Without both a width and a height nothing is applied, not even a state.
        if (parts.size() < 2) return;
        bool okWidth = false, okHeight = false;
        const double width = parts[0].toDouble(&okWidth);
        const double height = parts[1].toDouble(&okHeight);
        // Width and height are taken together or not at all: a good width with a height below the
        // minimum keeps the default for both. The state below is still applied in that case.
        if (okWidth && okHeight && width >= minimumWidth() && height >= minimumHeight())
            resize(int(std::lround(width)), int(std::lround(height)));
        if (parts.size() >= 3) {
            bool isNumber = false;
            const int state = parts[2].toInt(&isNumber);
            // The state may be a number or a word: 2 and maximized in any letter case count, while
            // 0, 1 or another word leave the window normal. SaveWindowSize writes the number.
            const bool maximized = isNumber ? state == 2 : parts[2].compare(QLatin1String("Maximized"), Qt::CaseInsensitive) == 0;
            // Added to the state while the window is still hidden, so it takes effect at the first
            // show.
            if (maximized) setWindowState(windowState() | Qt::WindowMaximized);
        }
    } catch (...) {
        // The layout's size stays.
    }
}

void ColorMods::SaveWindowSize() {
    try {
        // Never shown: no bounds of its own.
        if (!shownOnce_) return;
        // The size without the window frame, which is also what resize sets when the line is read
        // back, so the window does not grow by its frame at each start.
        const QRect bounds = geometry();
        if (bounds.width() <= 0 || bounds.height() <= 0) return;
        // A normal window of 1600 by 900 gives 1600;900;0. Both number conversions use the C
        // locale, so a comma from the system's settings cannot get into the line.
        const QString line = QStringLiteral("%1;%2;%3")
                                 .arg(QString::number(double(bounds.width()), 'g', QLocale::FloatingPointShortest),
                                      QString::number(double(bounds.height()), 'g', QLocale::FloatingPointShortest),
                                      isMaximized() ? QStringLiteral("2") : QStringLiteral("0"));
        // Makes the folder for the first save and does nothing when it is already there.
        std::filesystem::create_directories(ColorModsDirectoryPath());
        const QByteArray bytes = line.toUtf8();
        VuVereZaz::WriteFileAtomically(WindowSizeFilePath(),
                                       std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                 std::size_t(bytes.size())));
    } catch (...) {
        // A size that cannot be written is lost.
    }
}

void ColorMods::LoadColorModsSettings() { _colorModsLanguageStep = _settingsStore.LoadLanguageStep(0, 0, 5); }
void ColorMods::SaveColorModsSettings() { _settingsStore.SaveLanguageStep(_colorModsLanguageStep); }

void ColorMods::UpdateMaxRestoreGlyph() {
    if (!MaxRestoreGlyph) return;
    const QSize size(10, 10);
    // The glyph is a fixed path: swap it for one of the other shape.
    auto* button = MaxRestoreButton;
    auto* layout = button ? button->layout() : nullptr;
    const char* data = ToolWindowFrame::MaxRestoreGlyphData(isMaximized());
    // Called on every window state change, including minimizing, so it stops here when the right
    // shape is already shown.
    if (MaxRestoreGlyph->property("GlyphData").toString() == QLatin1String(data)) return;
    auto* glyph = new VectorPath(data, size, button);
    glyph->setObjectName(QStringLiteral("MaxRestoreGlyph"));
    glyph->setProperty("GlyphData", QString::fromLatin1(data));
    glyph->BindStroke(K::Text);
    glyph->SetStrokeThickness(1.2);
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (layout) {
        delete layout->replaceWidget(MaxRestoreGlyph, glyph);  // the returned layout item is ours
        // Alignment belongs to the layout item, and the new glyph has a new one, so it is centred
        // again.
        if (auto* box = qobject_cast<QBoxLayout*>(layout)) box->setAlignment(glyph, Qt::AlignCenter);
    }
    MaxRestoreGlyph->deleteLater();
    // The old glyph lives until the event loop deletes it. Without its name, a search by object
    // name finds only the new one in the meantime.
    MaxRestoreGlyph->setObjectName(QString());
    MaxRestoreGlyph = glyph;
    // A child created under a parent that is already on screen stays hidden until it is shown.
    glyph->show();
}

// Keeps the other state bits, so a maximized window comes back maximized after being minimized.
void ColorMods::MinimizeButton_Click() { setWindowState(windowState() | Qt::WindowMinimized); }
void ColorMods::MaxRestoreButton_Click() { ToolWindowFrame::ToggleMaximized(this); }
void ColorMods::CloseButton_Click() { close(); }

void ColorMods::ColorModsLanguage_Click() {
    _colorModsLanguageStep += 1;
    // Steps run from 0 to TotalColorModsLanguages minus 1, and the click after the last returns to
    // 0.
    if (_colorModsLanguageStep >= TotalColorModsLanguages) _colorModsLanguageStep = 0;
    SaveColorModsSettings();
    ApplyColorModsTranslation();
    // Comes after the translation, because that is what puts the new language's texts into _t.
    ReloadModsRows();
}

void ColorMods::ApplyColorModsTranslation() {
    ColorModsTranslationResult result = _translationProvider.Get(_colorModsLanguageStep);
    // The binder picks the header texts by this field, so it is set to the step in use here and
    // does not depend on what the provider put there.
    result.Language = _colorModsLanguageStep;
    setWindowTitle(result.WindowTitle);
    // Asks whether the column itself was hidden. isVisible would also be false while the window is
    // not yet on screen and would then give the wrong tooltip.
    const bool pickerShown = ColorPickerColumn && !ColorPickerColumn->isHidden();
    // Kept for texts written later outside the binder, such as the tips of empty recent colours.
    _t = result.T;
    ColorModsHeaderControls controls;
    controls.SaveProfileLabel = SaveProfileLabel;
    controls.LoadProfileLabel = LoadProfileLabel;
    controls.NewListLabel = NewListLabel;
    controls.DeleteProfileLabel = DeleteProfileLabel;
    controls.EditJsonLabel = EditJsonLabel;
    controls.ApplyProfileLabel = ApplyProfileLabel;
    controls.ApplyColorButton = ApplyColorButton;
    controls.SearchBox = SearchBox;
    controls.ProgressStatusText = ProgressStatusText;
    controls.ViewModeToggleButton = ViewModeToggleButton;
    controls.ToggleColorPickerButton = ToggleColorPickerButton;
    controls.ColorPickerTitle = ColorPickerTitle;
    controls.SaveProfileButton = SaveProfileButton;
    controls.LoadProfileButton = LoadProfileButton;
    controls.NewListButton = NewListButton;
    controls.DeleteProfileButton = DeleteProfileButton;
    controls.RecentColorsLabel = RecentColorsLabel;
    ColorModsTranslationBinder::Apply(_isViewingList, pickerShown, result, controls);
}

void ColorMods::DisplayMessage(QWidget* panel, const QString& message) {
    if (!panel) return;
    QLayout* layout = panel->layout();
    if (!layout) layout = new QVBoxLayout(panel);
    // takeAt hands over the layout item, so it is deleted here. The widget belongs to the panel
    // and needs a deletion of its own, put off because the message may come from one of those
    // widgets' own click handlers.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    auto* text = new QLabel(message, panel);
    text->setWordWrap(true);
    QFont font = text->font();
    font.setPixelSize(12);
    text->setFont(font);
    text->setContentsMargins(10, 10, 10, 10);
    text->setStyleSheet(QStringLiteral("color:%1;").arg(ToStyleColor(TwThemeManager::Current().Danger)));
    layout->addWidget(text);
}

std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode> ColorMods::GetOrBuildGgpkTree() {
    // The service is given the host at each call. What it caches stays until OnUnloaded clears it.
    return _ggpkService.GetOrBuildGgpkTree(_host);
}

void ColorMods::ToggleColorPicker_Click() {
    if (!ColorPickerColumn || !ContentGrid) return;
    if (!ColorPickerColumn->isHidden()) {
        ColorPickerColumn->setVisible(false);
    } else {
        // Opens at its declared 330: at 240 the 280-wide spectrum would be clipped.
        ColorPickerColumn->setVisible(true);
        if (ColorPickerPanel) ColorPickerPanel->setVisible(true);
    }
    // The toggle's tooltip says what the next click will do, so the texts are written again once
    // the column's state has changed.
    ApplyColorModsTranslation();
}

QString ColorMods::ContentColumns() const {
    // Describes the columns without setting them: the star is the list cell that takes the rest,
    // the second entry the picker's width, 330 when open and 0 when hidden.
    return ColorPickerColumn && !ColorPickerColumn->isHidden() ? QStringLiteral("*,330") : QStringLiteral("*,0");
}

// Receives picks from the spectrum. The spectrum already holds this colour, so only the numbers
// and the preview need to follow.
void ColorMods::ColorPicker_ColorChanged(const QColor& color) {
    red = std::uint8_t(color.red());
    green = std::uint8_t(color.green());
    blue = std::uint8_t(color.blue());
    UpdateColorDisplay();
}

namespace {
// 0 to 255, with white space around it and a leading sign allowed.
std::optional<std::uint8_t> ReadChannel(const QLineEdit* input) {
    bool ok = false;
    const int value = input->text().trimmed().toInt(&ok, 10);
    // An empty box, 12a, -1 and 256 all give nothing, which lets the caller tell bad input from a
    // real 0.
    if (!ok || value < 0 || value > 255) return std::nullopt;
    return std::uint8_t(value);
}
}  // namespace

void ColorMods::RgbInput_TextChanged() {
    // Leaves out changes during construction and those UpdateColorDisplay makes itself. It writes
    // the boxes one after another, so a pass in between would read a mix of old and new numbers.
    if (!isInitialized || updatingInputs_ || !RedInput || !GreenInput || !BlueInput) return;
    const auto r = ReadChannel(RedInput), g = ReadChannel(GreenInput), b = ReadChannel(BlueInput);
    // One bad box holds back all three: with 255, 128 and an empty box while typing, the last
    // complete colour stays in use until the third number is there.
    if (!r || !g || !b) return;
    red = *r;
    green = *g;
    blue = *b;
    UpdateColorDisplay();
}

void ColorMods::UpdateColorDisplay() {
    // Writing the numbers back must not come round as an edit.
    updatingInputs_ = true;
    const std::pair<QLineEdit*, std::uint8_t> inputs[] = {{RedInput, red}, {GreenInput, green}, {BlueInput, blue}};
    for (const auto& [input, value] : inputs) {
        // Only a differing text is written, so a box already showing the number keeps its cursor.
        // A typed 007 reads as 7 and is rewritten as 7.
        if (input && input->text() != QString::number(value)) input->setText(QString::number(value));
    }
    updatingInputs_ = false;
    if (ColorPreview) {
        ColorPreview->setStyleSheet(QStringLiteral("QFrame{background-color:%1;border:1px solid %2;border-radius:2px;}")
                                        .arg(CurrentColor().name(),
                                             ToStyleColor(TwThemeManager::Current().Border)));
    }
}

void ColorMods::PredefinedColor_Click(QObject* sender) {
    // While a colour is being applied, a click changes nothing, so the running work and the
    // display keep the same colour.
    if (_isApplyingColor) return;
    auto* button = qobject_cast<QPushButton*>(sender);
    if (!button) return;
    const QString tag = button->property("Tag").toString();
    if (!tag.startsWith(QLatin1Char('#'))) return;
    // The tag #FFA500 becomes 255, 165 and 0 in the three members.
    const QColor color = QColor::fromString(tag);
    if (!color.isValid()) return;
    red = std::uint8_t(color.red());
    green = std::uint8_t(color.green());
    blue = std::uint8_t(color.blue());
    UpdateColorDisplay();
    if (_recentColorsController->TryAdd(red, green, blue)) UpdateRecentColorsUI();
    // Put off to the event loop, so this click handler has ended before the applying starts. With
    // this as the context, the call is dropped if the window is destroyed first.
    QTimer::singleShot(0, this, [this] { RunGuarded([this] { ApplyColor_Click(); }); });
}

namespace {
void EmptyRecentLook(QPushButton* button, const QString& tip) {
    const TwThemePalette& palette = TwThemeManager::Current();
    button->setStyleSheet(QStringLiteral("QPushButton{background-color:%1;border:1px solid %2;}")
                              .arg(ToStyleColor(palette.ControlBackground), ToStyleColor(palette.Border)));
    // An invalid value marks the slot as empty: RecentColor_Click finds no colour in it and
    // returns.
    button->setProperty("BackgroundColor", QVariant());
    button->setEnabled(false);
    button->setToolTip(tip);
}
}  // namespace

void ColorMods::InitializeRecentColorsButtons() {
    if (!RecentColorsPanel) return;
    // Gives every slot the empty look first; the update then fills those that have a colour. The
    // recent colours have to be loaded before this runs.
    for (QPushButton* button : RecentColorButtons) EmptyRecentLook(button, _t.TipNoColorUsedYet);
    UpdateRecentColorsUI();
}

void ColorMods::UpdateRecentColorsUI() {
    if (!RecentColorsPanel) return;
    const std::vector<ColorValue> colors = _recentColorsController->GetColors();
    for (std::size_t i = 0; i < RecentColorButtons.size(); ++i) {
        QPushButton* button = RecentColorButtons[i];
        // With two recent colours, slots 0 and 1 show them and slots 2 to 5 are emptied again, so
        // a shorter list leaves no old colours behind. Colours beyond the last slot are not shown.
        if (i >= colors.size()) {
            EmptyRecentLook(button, _t.TipNoColorUsedYet);
            continue;
        }
        const QColor color(colors[i].R, colors[i].G, colors[i].B);
        button->setStyleSheet(QStringLiteral("QPushButton{background-color:%1;border:1px solid %2;}")
                                  .arg(color.name(), ToStyleColor(TwThemeManager::Current().Border)));
        // RecentColor_Click takes the colour from this property, so it has to be set together with
        // the style sheet.
        button->setProperty("BackgroundColor", color);
        button->setEnabled(true);
        button->setToolTip(QStringLiteral("RGB(%1, %2, %3)").arg(color.red()).arg(color.green()).arg(color.blue()));
    }
}

// Makes a recent colour the current one and goes no further: unlike a predefined button it neither
// applies the colour nor adds it to the recent list.
void ColorMods::RecentColor_Click(QObject* sender) {
    auto* button = qobject_cast<QPushButton*>(sender);
    if (!button) return;
    const QVariant background = button->property("BackgroundColor");
    if (!background.canConvert<QColor>() || !background.value<QColor>().isValid()) return;
    const QColor color = background.value<QColor>();
    red = std::uint8_t(color.red());
    green = std::uint8_t(color.green());
    blue = std::uint8_t(color.blue());
    UpdateColorDisplay();
    // Moves the ring to match. setColor raises no ColorChanged, so this does not run through
    // ColorPicker_ColorChanged again.
    if (AvaloniaColorPicker) AvaloniaColorPicker->setColor(color);
}

void ColorMods::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    shownOnce_ = true;
    // Loads once in the window's life: later shows keep the state it had. The flag is set before
    // the call, so a show event raised during loading cannot start a second load.
    if (!loaded_) {
        loaded_ = true;
        OnLoaded();
    }
}

// The order matters: the language step is read before the texts are chosen, the recent colours
// before their buttons are filled, the picker is hidden before its tooltip is picked, and the list
// box is set up before rows go into it.
void ColorMods::OnLoaded() {
    UpdateMaxRestoreGlyph();
    LoadColorModsSettings();
    _recentColorsController->Load();
    InitializeRecentColorsButtons();
    ColorPickerColumn->setVisible(false);
    ApplyColorModsTranslation();
    InitializeModsListBox();
    ReloadModsRows();
}

// The counterpart of OnLoaded. It saves only values that OnLoaded has read, which is why
// closeEvent calls it only for a window that was loaded.
void ColorMods::OnUnloaded() {
    SaveColorModsSettings();
    _recentColorsStore.Save(_recentColorsController->GetColors());
    _ggpkService.ClearCache();
}

void ColorMods::closeEvent(QCloseEvent* event) {
    // Runs on every close, so the size of the latest one is what the file keeps.
    SaveWindowSize();
    QWidget::closeEvent(event);
    event->accept();
    // Unloading happens once, and not for a window that was never shown: its unread defaults would
    // otherwise be saved over the stored settings. Closed is still emitted for each close.
    if (loaded_ && !closed_) {
        closed_ = true;
        OnUnloaded();
    }
    emit Closed();
}

void ColorMods::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The state can also change from outside the title button, for example through the window
    // manager, so the glyph follows the event and not the click.
    if (event->type() == QEvent::WindowStateChange) UpdateMaxRestoreGlyph();
}

bool ColorMods::eventFilter(QObject* watched, QEvent* event) {
    // The key is passed on but not held back here: the filter goes on to the base class, so the
    // box still gets ordinary typing.
    if (watched == SearchBox && event->type() == QEvent::KeyPress)
        SearchBox_KeyDown(watched, static_cast<QKeyEvent*>(event));
    if (watched == _mainWindow && event->type() == QEvent::Close) {
        // Only once the main window's close went through.
        QTimer::singleShot(0, this, [this] {
            // By now the main window has decided. If it refused to close it is still visible and
            // this window stays open; if it is gone or hidden, this one closes too, unless it is
            // already hidden.
            if ((!_mainWindow || !_mainWindow->isVisible()) && isVisible()) close();
        });
    }
    return QWidget::eventFilter(watched, event);
}

void RegisterColorModsPage() {
    // Each request makes a new window with the default constructor, so a page opened this way has
    // no host and no main window to follow. It has no parent, so whoever receives it owns it.
    PageRegistry::Register(QString::fromLatin1(ColorMods::kPage), [] { return static_cast<QObject*>(new ColorMods); });
}

}  // namespace tw
