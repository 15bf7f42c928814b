/*
 * Builds the marker settings dialog around an editor object that holds the working state. Controls
 * pass clicks, ticks, searches and atlas presses to the editor; Sync then copies the editor's
 * state back into the fixed controls, while RefreshCustomRows rebuilds the list of custom markers.
 * The syncing_ flag keeps programmatic changes from being taken for user input. Only the Save
 * button fills result_, and the function at the end writes settings to the store just when that
 * result exists.
 */
#include "minimapicons/ui/MinimapIconsConfigWindow.h"

#include "app/ui/ColorConvert.h"
#include "app/ui/LayoutClearing.h"
#include "core/base/DataFolder.h"
#include "minimapicons/IconAtlas.h"
#include "minimapicons/MinimapIconSettingsStore.h"
#include "minimapicons/MinimapIconsTexts.h"
#include "minimapicons/ui/AtlasView.h"
#include "minimapicons/ui/FitText.h"
#include "minimapicons/ui/WindowPlacement.h"
#include "themes/TwThemeManager.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

#include <functional>

namespace tw {

namespace {

// Key of the dynamic property that holds a row's RarityKind as an int. CreateRarityRow sets it and
// eventFilter reads it to tell which row was pressed.
const char* const kRarityProperty = "twRarity";

// A marker row: a press outside its tick box and button starts editing it.
class PressFrame final : public QFrame {
public:
    std::function<void()> OnPress;

protected:
    // The tick box and the delete button accept their own presses, so those do not arrive here.
    // Labels and the preview ignore presses, and Qt then offers them to this parent frame.
    void mousePressEvent(QMouseEvent* event) override {
        QFrame::mousePressEvent(event);
        if (OnPress) OnPress();
    }
};

// Counts whole slot rows. The integer division drops a partial row at the bottom: with a slot size
// of 64, say, a height of 200 would give 3. A missing atlas gives 0.
int AtlasRowsOf(const std::optional<QImage>& atlas) {
    if (!atlas) return 0;
    const int rows = atlas->height() / IconAtlas::VisualSlotSize;
    return rows < 1 ? 0 : rows;
}

// The #name selector ties the rule to the one frame with that object name. A bare rule would
// cascade to the child widgets and draw a border around each of them. The name passed must
// therefore equal the frame's objectName.
QString FrameStyle(const QString& name, TwColor background, TwColor border) {
    return QStringLiteral("#%1 { background: %2; border: 1px solid %3; }")
        .arg(name, ToStyleColor(background), ToStyleColor(border));
}

QPushButton* MakeButton(const QString& text, int width, int height, int fontSize, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFixedSize(width, height);
    // The 10 pixels taken off cover the 4-pixel padding on both sides set below and leave 2 spare.
    // A button 72 wide thus fits its text into 62 pixels. A change to the padding needs a matching
    // change here.
    FitButtonFont(button, fontSize, width - 10);
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 0px 4px; }"));
    return button;
}

}  // namespace

// Members are initialised in the order of their declaration, whatever the order written here.
// atlas_ has to be declared before editor_, because AtlasRowsOf(atlas_) is an argument of the
// editor's constructor.
MinimapIconsConfigWindow::MinimapIconsConfigWindow(const MinimapIconSettings& settings, std::vector<QString> otPaths,
                                                   std::span<const std::uint8_t> playerDdsBytes, int languageStep,
                                                   MinimapIconGame game, QWidget* owner)
    : QDialog(owner),
      atlas_(IconAtlas::TryDecodeDdsBitmap(playerDdsBytes)),
      editor_(settings, std::move(otPaths), languageStep, game, AtlasRowsOf(atlas_)),
      game_(game) {
    setObjectName(QStringLiteral("MinimapIconsConfigWindow"));
    const TwThemePalette& theme = TwThemeManager::Current();
    setWindowTitle(T(MinimapText::Title));
    resize(DefaultWidth, DefaultHeight);
    setMinimumSize(MinWidth, MinHeight);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, ToQColor(theme.WindowBackground));
    setPalette(colours);

    // The two status labels, the add button and the result list are made before BuildLayout runs,
    // because the panel builders put these existing widgets into their layouts. Creating them
    // later would hand uninitialised or null pointers to addWidget.
    hoverText_ = new QLabel(editor_.HoverText(), this);
    hoverText_->setObjectName(QStringLiteral("_hoverText"));
    hoverText_->setWordWrap(true);
    hoverText_->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(ToStyleColor(theme.MutedText)));
    selectedPathText_ = new QLabel(editor_.SelectedPathText(), this);
    selectedPathText_->setObjectName(QStringLiteral("_selectedPathText"));
    selectedPathText_->setWordWrap(true);
    selectedPathText_->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(ToStyleColor(theme.MutedText)));
    addCustomButton_ = MakeButton(T(MinimapText::Add), 72, 25, 12, this);
    addCustomButton_->setObjectName(QStringLiteral("_addCustomButton"));
    connect(addCustomButton_, &QPushButton::clicked, this, [this] {
        // The marker rows are rebuilt only when the editor reports that it added something. Sync
        // runs in both cases, since the status texts and the button caption come from the editor
        // too.
        if (editor_.AddCustomMarker()) RefreshCustomRows();
        Sync();
    });
    searchResults_ = new QListWidget(this);
    searchResults_->setObjectName(QStringLiteral("_searchResults"));
    searchResults_->setMaximumHeight(256);
    searchResults_->setVisible(false);
    searchResults_->setStyleSheet(QStringLiteral("QListWidget { background: %1; color: %2; font-size: 12px; }")
                                      .arg(ToStyleColor(theme.ControlBackground), ToStyleColor(theme.Text)));
    connect(searchResults_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        // Refilling the list can change the current item by itself, and clearing it reports a null
        // item. Neither is a choice by the user, so both are dropped here.
        if (syncing_ || !item) return;
        editor_.SelectSearchResult(item->text());
        Sync();
    });

    auto* content = new QFrame(this);
    content->setObjectName(QStringLiteral("ContentBorder"));
    content->setStyleSheet(QStringLiteral("#ContentBorder { background: %1; }").arg(ToStyleColor(theme.WindowBackground)));
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(8, 8, 8, 8);
    contentLayout->addWidget(BuildLayout());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(content);

    // Uses the same file that done() writes, with the window's minimum size as the lower limits.
    // It comes after resize so that the default size is already in place.
    placedFromBounds_ = ApplyStoredBounds(this, WindowBoundsPath(), MinWidth, MinHeight);
    editor_.SetActiveRarity(RarityKind::Normal);
    // The first Sync gives the controls their starting state. It touches the rarity rows, the
    // labels, the add button and the custom preview, so it can run only once BuildLayout has made
    // them all.
    Sync();
}

// Both the constructor and done() take the path from here, so reading and writing the window
// placement cannot drift apart.
std::filesystem::path MinimapIconsConfigWindow::WindowBoundsPath() {
    return VuVereZaz::DataFolderPath() / "MinimapIcons" / "window.txt";
}

// Takes the language from the editor, so it must not be called before editor_ is constructed.
QString MinimapIconsConfigWindow::T(MinimapText text) const { return MinimapIconsText(text, editor_.LanguageStep()); }

// Sidebar on the left; on the right the atlas above the search panel. The panels are created
// without parents and become children of the splitters when added.
QWidget* MinimapIconsConfigWindow::BuildLayout() {
    const TwThemePalette& theme = TwThemeManager::Current();
    const QString handle = QStringLiteral("QSplitter::handle { background: %1; }").arg(ToStyleColor(theme.Border));
    auto* columns = new QSplitter(Qt::Horizontal);
    columns->setObjectName(QStringLiteral("ColumnSplitter"));
    columns->setHandleWidth(5);
    columns->setChildrenCollapsible(false);
    columns->setStyleSheet(handle);
    auto* rows = new QSplitter(Qt::Vertical);
    rows->setObjectName(QStringLiteral("RowSplitter"));
    rows->setHandleWidth(5);
    rows->setChildrenCollapsible(false);
    rows->setStyleSheet(handle);
    columns->addWidget(BuildSidebar());
    rows->addWidget(BuildAtlasPanel());
    rows->addWidget(BuildSearchPanel());
    rows->setStretchFactor(0, 1);
    // The search panel starts at 170 pixels and the atlas gets the rest of the default height.
    // With the stretch factor on row 0, extra height goes to the atlas when the window grows.
    rows->setSizes({DefaultHeight - 170, 170});
    columns->addWidget(rows);
    columns->setStretchFactor(1, 1);
    // Same scheme across: 330 pixels for the sidebar, the remainder for the right side, which also
    // takes the extra width.
    columns->setSizes({330, DefaultWidth - 330});
    return columns;
}

QWidget* MinimapIconsConfigWindow::CreateHeader(const QString& text) {
    auto* header = new QLabel(text);
    header->setContentsMargins(8, 8, 8, 0);
    header->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-weight: 600;")
                              .arg(ToStyleColor(TwThemeManager::Current().Text)));
    return header;
}

QWidget* MinimapIconsConfigWindow::BuildSidebar() {
    const TwThemePalette& theme = TwThemeManager::Current();
    auto* sidebar = new QFrame;
    sidebar->setObjectName(QStringLiteral("Sidebar"));
    sidebar->setMinimumWidth(260);
    sidebar->setStyleSheet(FrameStyle(QStringLiteral("Sidebar"), theme.PanelBackground, theme.Border));
    auto* grid = new QVBoxLayout(sidebar);
    // One pixel on each side keeps the children off the frame's own 1-pixel border.
    grid->setContentsMargins(1, 1, 1, 1);
    grid->setSpacing(8);

    auto* stack = new QVBoxLayout;
    stack->setSpacing(8);
    stack->addWidget(CreateHeader(T(MinimapText::RarityIcons)));
    stack->addWidget(CreateRarityRow(RarityKind::Normal, T(MinimapText::Normal)));
    stack->addWidget(CreateRarityRow(RarityKind::Magic, T(MinimapText::Magic)));
    stack->addWidget(CreateRarityRow(RarityKind::Rare, T(MinimapText::Rare)));
    stack->addWidget(CreateRarityRow(RarityKind::Unique, T(MinimapText::UniqueBoss)));
    stack->addWidget(CreateHeader(T(MinimapText::CustomObjects)));
    grid->addLayout(stack);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("CustomMarkerScroll"));
    // The panel follows the width of the viewport. With the horizontal bar switched off, long
    // marker names have to wrap instead of running out to the side.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("_customMarkerPanel"));
    panel->setStyleSheet(QStringLiteral("#_customMarkerPanel { background: transparent; }"));
    customMarkerPanel_ = new QVBoxLayout(panel);
    customMarkerPanel_->setContentsMargins(6, 0, 6, 0);
    customMarkerPanel_->setSpacing(4);
    scroll->setWidget(panel);
    scroll->viewport()->setAutoFillBackground(false);
    // The stretch of 1 gives the list all spare height, so the rarity rows stay at the top and the
    // buttons at the bottom.
    grid->addWidget(scroll, 1);
    // First fill of the list. It writes into customMarkerPanel_, so it has to follow the creation
    // of that layout above.
    RefreshCustomRows();

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->setContentsMargins(6, 6, 6, 8);
    buttons->addStretch();
    auto* loadDefaults = MakeButton(T(MinimapText::LoadDefaults), 92, 26, 11, sidebar);
    loadDefaults->setObjectName(QStringLiteral("LoadDefaultsButton"));
    // The button is built for either game but shown only for Poe1, so the code below can treat the
    // four buttons alike.
    loadDefaults->setVisible(game_ == MinimapIconGame::Poe1);
    connect(loadDefaults, &QPushButton::clicked, this, [this] {
        editor_.LoadDefaultCustomObjects();
        // Sync does not touch the marker rows, so an action that changes the custom list needs
        // this rebuild as well.
        RefreshCustomRows();
        Sync();
    });
    auto* reset = MakeButton(T(MinimapText::ResetRarity), 82, 26, 11, sidebar);
    reset->setObjectName(QStringLiteral("ResetRarityButton"));
    connect(reset, &QPushButton::clicked, this, [this] {
        editor_.ResetRecommended();
        Sync();
    });
    auto* discard = MakeButton(T(MinimapText::Discard), 64, 26, 11, sidebar);
    discard->setObjectName(QStringLiteral("DiscardButton"));
    // Ends the dialog with result_ still empty, which the caller takes as nothing to save. The
    // edits live only in editor_ and go away with the window.
    connect(discard, &QPushButton::clicked, this, [this] { reject(); });
    auto* save = MakeButton(T(MinimapText::Save), 58, 26, 12, sidebar);
    save->setObjectName(QStringLiteral("SaveButton"));
    connect(save, &QPushButton::clicked, this, [this] {
        // The result is stored before accept() ends the modal loop, so it is there when exec()
        // returns to the caller.
        result_ = editor_.BuildSettings();
        accept();
    });
    for (QPushButton* button : {loadDefaults, reset, discard, save}) buttons->addWidget(button);
    buttons->addStretch();
    grid->addLayout(buttons);
    return sidebar;
}

// Builds one row and files its controls under the numeric value of the rarity. Sync finds them by
// the same index and uses the pointers without a check, so each member of kRarityKinds needs a row
// before the first Sync.
QWidget* MinimapIconsConfigWindow::CreateRarityRow(RarityKind rarity, const QString& label) {
    const TwThemePalette& theme = TwThemeManager::Current();
    const int index = static_cast<int>(rarity);
    RarityControls& controls = rarityControls_[static_cast<std::size_t>(index)];
    auto* row = new QFrame;
    row->setObjectName(QStringLiteral("RarityRow%1").arg(RarityName(rarity)));
    row->setProperty(kRarityProperty, index);
    row->setContentsMargins(6, 0, 6, 0);
    // A plain QFrame has no press signal, so the window watches the row's events itself. Presses
    // on the label or the preview also reach the row, while the tick box and the button keep
    // theirs.
    row->installEventFilter(this);
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setHorizontalSpacing(5);
    grid->setColumnMinimumWidth(0, 28);
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(2, 42);
    grid->setColumnMinimumWidth(3, 58);

    auto* check = new QCheckBox(row);
    check->setObjectName(QStringLiteral("RarityCheck%1").arg(RarityName(rarity)));
    check->setStyleSheet(QStringLiteral("color: %1;").arg(ToStyleColor(theme.Text)));
    connect(check, &QCheckBox::toggled, this, [this, rarity](bool on) {
        // Sync calls setChecked, which emits toggled whenever the state changes. Without this
        // guard that would be sent back to the editor as a user action and would start another
        // Sync inside the running one.
        if (syncing_) return;
        editor_.SetChecked(rarity, on);
        Sync();
    });
    auto* text = new QLabel(label, row);
    text->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(ToStyleColor(theme.Text)));
    const QImage* atlas = atlas_ ? &*atlas_ : nullptr;
    auto* preview = IconAtlasPreviews::CreateIconPreview(atlas, editor_.PreviewIcon(rarity), game_, 28, 26, row);
    preview->setObjectName(QStringLiteral("RarityPreview%1").arg(RarityName(rarity)));
    auto* pick = MakeButton(T(MinimapText::Pick), 54, 24, 12, row);
    pick->setObjectName(QStringLiteral("RarityPick%1").arg(RarityName(rarity)));
    connect(pick, &QPushButton::clicked, this, [this, rarity] {
        editor_.Pick(rarity);
        Sync();
    });
    grid->addWidget(check, 0, 0, Qt::AlignVCenter);
    grid->addWidget(text, 0, 1, Qt::AlignVCenter);
    grid->addWidget(preview, 0, 2, Qt::AlignCenter);
    grid->addWidget(pick, 0, 3, Qt::AlignCenter);
    controls = RarityControls{row, check, preview, pick};
    return row;
}

// Handles presses on the rarity rows, with any mouse button. An object without the property yields
// an invalid QVariant and is passed over. The event is not swallowed: the base class decides the
// return value, so the row still receives its press.
bool MinimapIconsConfigWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        const QVariant rarity = watched->property(kRarityProperty);
        if (rarity.isValid()) {
            editor_.PressRow(static_cast<RarityKind>(rarity.toInt()));
            Sync();
        }
    }
    return QDialog::eventFilter(watched, event);
}

QWidget* MinimapIconsConfigWindow::BuildAtlasPanel() {
    const TwThemePalette& theme = TwThemeManager::Current();
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("AtlasPanel"));
    panel->setStyleSheet(FrameStyle(QStringLiteral("AtlasPanel"), theme.PanelBackground, theme.Border));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    auto* scroll = new QScrollArea(panel);
    scroll->setObjectName(QStringLiteral("AtlasScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    if (atlas_) {
        auto* image = new AtlasView(*atlas_);
        connect(image, &AtlasView::Pressed, this, [this](QPointF point) {
            // The point goes to the editor unchanged, in the coordinates of the scaled view.
            // Turning it into a slot is left to the editor.
            editor_.AtlasPressed(point);
            Sync();
        });
        connect(image, &AtlasView::Moved, this, [this](QPointF point) {
            editor_.AtlasMoved(point);
            // Runs for every mouse move over the atlas and refreshes all fixed controls, previews
            // included. Slow work added to Sync would be felt here first.
            Sync();
        });
        scroll->setWidget(image);
    } else {
        auto* hint = new QLabel(QString::fromUtf8(kAtlasHint));
        hint->setObjectName(QStringLiteral("AtlasHint"));
        hint->setWordWrap(true);
        hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        hint->setContentsMargins(12, 12, 12, 12);
        hint->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; background: transparent;")
                                .arg(ToStyleColor(theme.MutedText)));
        // Lets the hint take the viewport's width so that its words wrap. The atlas view above
        // goes without this, because it has a fixed size and is meant to be scrolled.
        scroll->setWidgetResizable(true);
        scroll->setWidget(hint);
    }
    layout->addWidget(scroll, 1);
    // The status line: results of actions and the chosen object path.
    layout->addWidget(hoverText_);
    layout->addWidget(selectedPathText_);
    return panel;
}

QWidget* MinimapIconsConfigWindow::BuildSearchPanel() {
    const TwThemePalette& theme = TwThemeManager::Current();
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("SearchPanel"));
    panel->setMinimumHeight(90);
    panel->setStyleSheet(FrameStyle(QStringLiteral("SearchPanel"), theme.PanelBackground, theme.Border));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    auto* search = new QLineEdit(panel);
    search->setObjectName(QStringLiteral("SearchBox"));
    search->setFixedHeight(26);
    QFont font = search->font();
    font.setPixelSize(12);
    search->setFont(font);
    search->setPlaceholderText(T(MinimapText::SearchPlaceholder));
    connect(search, &QLineEdit::textChanged, this, [this](const QString& text) {
        editor_.UpdateSearch(text);
        // Emptying and refilling the list may move its current item. The flag makes the
        // currentItemChanged handler ignore that, so typing in the search box does not select a
        // path on its own.
        syncing_ = true;
        searchResults_->clear();
        for (const QString& path : editor_.SearchResults()) searchResults_->addItem(path);
        // With no matches the list is hidden altogether instead of leaving an empty box.
        searchResults_->setVisible(!editor_.SearchResults().empty());
        syncing_ = false;
    });
    layout->addWidget(search);
    layout->addWidget(searchResults_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    bottom->addStretch();
    const QImage* atlas = atlas_ ? &*atlas_ : nullptr;
    // Starts empty; the Sync at the end of the constructor fills it from the editor's
    // CustomPreviewIcon.
    customPreview_ = IconAtlasPreviews::CreateIconPreview(atlas, std::nullopt, game_, 28, 26, panel);
    customPreview_->setObjectName(QStringLiteral("CustomPreview"));
    bottom->addWidget(customPreview_);
    bottom->addWidget(addCustomButton_);
    bottom->addStretch();
    layout->addLayout(bottom);
    return panel;
}

// Throws the whole list away and builds it again from the editor. The rows keep no state of their
// own, so this must follow each change to the markers or to a group's toggle state.
void MinimapIconsConfigWindow::RefreshCustomRows() {
    // The old controls go with deleteLater: the one whose signal asked for
    // this refresh is still on the stack.
    ClearLayoutLater(customMarkerPanel_);
    const TwThemePalette& theme = TwThemeManager::Current();
    const std::vector<MinimapIconsEditor::ListLine> lines = editor_.CustomListLines();
    // Asks the markers and not the lines, so the hint depends only on whether there are custom
    // objects at all, not on which lines the editor returns for them.
    if (editor_.CustomMarkers().empty()) {
        auto* empty = new QLabel(T(MinimapText::NoCustomObjects));
        empty->setObjectName(QStringLiteral("NoCustomObjects"));
        empty->setContentsMargins(8, 0, 8, 0);
        empty->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(ToStyleColor(theme.MutedText)));
        customMarkerPanel_->addWidget(empty);
    }
    const QImage* atlas = atlas_ ? &*atlas_ : nullptr;
    for (const auto& line : lines) {
        if (line.IsHeader) {
            auto* header = new QPushButton(line.HeaderText);
            header->setObjectName(QStringLiteral("GroupHeader") + line.Group);
            header->setProperty("twGroupHeader", true);
            header->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 3px 8px; font-size: 12px; "
                                                 "font-weight: 600; }"));
            header->setContentsMargins(0, 0, 0, 0);
            // line refers into a vector that is gone when this method returns, while the handler
            // runs on a later click. It therefore captures its own copy of the group name.
            const QString group = line.Group;
            connect(header, &QPushButton::clicked, this, [this, group] {
                editor_.ToggleGroup(group);
                RefreshCustomRows();
            });
            // The holder adds 8 pixels above the header on top of the layout's spacing of 4, which
            // sets a group 12 pixels off the row before it.
            auto* holder = new QWidget;
            holder->setProperty("twGroupHeaderHolder", true);
            auto* holderLayout = new QVBoxLayout(holder);
            holderLayout->setContentsMargins(0, 8, 0, 0);
            holderLayout->addWidget(header);
            customMarkerPanel_->addWidget(holder);
            continue;
        }
        // line.Marker is an index that holds only for this pass. The handlers below keep a copy of
        // the marker or its path instead: once the first of three markers is deleted, the one at
        // index 2 sits at index 1, and a stored 2 would be out of range.
        const MinimapIconCustomMarker marker = editor_.CustomMarkers()[static_cast<std::size_t>(line.Marker)];
        const QString path = marker.Path.value_or(QString());
        auto* row = new PressFrame;
        row->setObjectName(QStringLiteral("MarkerRow"));
        row->setProperty("twMarkerPath", path);
        row->setStyleSheet(QStringLiteral("#MarkerRow { background: %1; border: 1px solid %2; }")
                               .arg(ToStyleColor(theme.ControlBackground), ToStyleColor(theme.Border)));
        if (!marker.Enabled) {
            // The effect applies to the row with everything in it, so the preview, tick box and
            // texts fade together. The row owns the effect and deletes it.
            auto* dim = new QGraphicsOpacityEffect(row);
            dim->setOpacity(0.55);
            row->setGraphicsEffect(dim);
        }
        // Starts editing the marker as it was when the row was built. Only Sync follows, not a
        // rebuild, so the frame whose press is being handled stays in place.
        row->OnPress = [this, marker] {
            editor_.PressMarkerRow(marker);
            Sync();
        };
        auto* grid = new QGridLayout(row);
        grid->setContentsMargins(6, 4, 6, 4);
        grid->setHorizontalSpacing(4);
        grid->setColumnMinimumWidth(0, 42);
        grid->setColumnMinimumWidth(1, 26);
        grid->setColumnStretch(2, 1);
        grid->setColumnMinimumWidth(3, 48);
        grid->setColumnMinimumWidth(4, 24);
        auto* preview = IconAtlasPreviews::CreateIconPreview(atlas, marker.Icon, game_, 28, 26, row);
        auto* tick = new QCheckBox(row);
        tick->setObjectName(QStringLiteral("MarkerCheck"));
        tick->setFixedSize(22, 22);
        // Set before the connect below, so showing the stored state does not fire the handler and
        // start a rebuild in the middle of this one.
        tick->setChecked(marker.Enabled);
        tick->setToolTip(T(MinimapText::EnableDisableTooltip));
        connect(tick, &QCheckBox::toggled, this, [this, path](bool on) {
            editor_.SetMarkerEnabled(path, on);
            // The fading and the text colour are chosen while a row is built, so a rebuild is what
            // makes the new state visible.
            RefreshCustomRows();
        });
        auto* name = new QLabel(MinimapIconSettingsStore::GetBuiltInCustomMarkerName(path), row);
        name->setObjectName(QStringLiteral("MarkerName"));
        name->setWordWrap(true);
        // The label shows the name the store gives for the path; the tooltip keeps the full path
        // within reach.
        name->setToolTip(path);
        name->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;")
                                .arg(ToStyleColor(marker.Enabled ? theme.Text : theme.MutedText)));
        auto* label = new QLabel(MinimapIconSettingsStore::IsBuiltInDefaultCustomMarker(path)
                                     ? T(MinimapText::DefaultLabel)
                                     : QString(),
                                 row);
        label->setObjectName(QStringLiteral("MarkerDefault"));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setStyleSheet(QStringLiteral("color: %1; font-size: 10px;").arg(ToStyleColor(theme.MutedText)));
        auto* remove = new QPushButton(QStringLiteral("x"), row);
        remove->setObjectName(QStringLiteral("MarkerDelete"));
        remove->setFixedSize(22, 22);
        remove->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; font-size: 11px; }"));
        connect(remove, &QPushButton::clicked, this, [this, path] {
            editor_.DeleteMarker(path);
            RefreshCustomRows();
        });
        grid->addWidget(preview, 0, 0, Qt::AlignVCenter);
        grid->addWidget(tick, 0, 1, Qt::AlignCenter);
        grid->addWidget(name, 0, 2, Qt::AlignVCenter);
        grid->addWidget(label, 0, 3, Qt::AlignVCenter);
        grid->addWidget(remove, 0, 4, Qt::AlignCenter);
        customMarkerPanel_->addWidget(row);
    }
    // Takes up the height left below the last row. A short list then stays together at the top
    // instead of being spread over the panel.
    customMarkerPanel_->addStretch();
}

// Copies state one way, from the editor to the controls, and never reads a control back. Call it
// after any editor action that can alter ticks, previews, the active row or the status texts.
// Custom marker rows are not covered; they need RefreshCustomRows.
void MinimapIconsConfigWindow::Sync() {
    syncing_ = true;
    const TwThemePalette& theme = TwThemeManager::Current();
    const QImage* atlas = atlas_ ? &*atlas_ : nullptr;
    for (const RarityKind rarity : kRarityKinds) {
        const RarityControls& controls = rarityControls_[static_cast<std::size_t>(rarity)];
        controls.Check->setChecked(editor_.IsChecked(rarity));
        IconAtlasPreviews::UpdateIconPreview(controls.Preview, atlas, editor_.PreviewIcon(rarity), game_);
        // Inactive rows keep a 1-pixel border too and differ only in its colour, so the contents
        // of a row do not shift when the active rarity changes.
        const TwColor border = rarity == editor_.ActiveRarity() ? theme.FocusBorder : TwColor{};
        controls.Row->setStyleSheet(QStringLiteral("#%1 { border: 1px solid %2; background: transparent; }")
                                        .arg(controls.Row->objectName(), ToStyleColor(border)));
    }
    hoverText_->setText(editor_.HoverText());
    selectedPathText_->setText(editor_.SelectedPathText());
    addCustomButton_->setText(editor_.AddButtonText());
    IconAtlasPreviews::UpdateIconPreview(customPreview_, atlas, editor_.CustomPreviewIcon(), game_);
    syncing_ = false;
}

// Accepting, rejecting and closing a QDialog all pass through done(), so the window placement is
// saved whichever way the user leaves. It is read before the base class hides the window.
void MinimapIconsConfigWindow::done(int result) {
    SaveCurrentBounds(this, WindowBoundsPath());
    QDialog::done(result);
}

// Runs the dialog modally on the stored Poe1 settings and returns true only after new ones were
// handed to the store. Load, window and Save must name the same game, or one game's settings would
// be written over the other's.
bool EditMinimapIconSettings(QWidget* owner, std::vector<QString> otPaths,
                             std::span<const std::uint8_t> playerDdsBytes, int languageStep) {
    const MinimapIconSettings settings = MinimapIconSettingsStore::Load(MinimapIconGame::Poe1);
    MinimapIconsConfigWindow window(settings, std::move(otPaths), playerDdsBytes, languageStep, MinimapIconGame::Poe1,
                                    owner);
    window.exec();
    // exec()'s return code is not needed: the result is set in the Save handler alone, so an empty
    // one means the window was discarded or closed, and the store stays untouched.
    if (!window.Result()) return false;
    MinimapIconSettingsStore::Save(*window.Result(), MinimapIconGame::Poe1);
    return true;
}

}  // namespace tw
