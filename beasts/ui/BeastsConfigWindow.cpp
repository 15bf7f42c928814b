/*
 * Shows the ranked beasts as a list of rows and lets the user enable, reorder, recolour, add and
 * remove them, or save and load whole profiles. The working state lives in editor_: a handler
 * changes it and then calls RefreshRows, which discards the row widgets and builds new ones from
 * the editor. Pickers, questions and notices go through dialogs_, which hands the answer to a
 * callback, so the code that follows an answer stands inside that callback. Only the Save button
 * fills result_; EditBeastSettings runs the window and writes the settings to the store when it
 * finds a result there.
 */
#include "beasts/ui/BeastsConfigWindow.h"

#include "app/ui/ColorConvert.h"
#include "app/ui/LayoutClearing.h"
#include "beasts/BeastSettingsStore.h"
#include "core/base/DataFolder.h"
#include "minimapicons/IconAtlas.h"
#include "minimapicons/ui/FitText.h"
#include "minimapicons/ui/IconPreview.h"
#include "minimapicons/ui/WindowPlacement.h"
#include "themes/TwThemeManager.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

namespace tw {

namespace {

// A row: releasing the pointer on it, outside its controls, selects it.
class ReleaseFrame final : public QFrame {
public:
    std::function<void()> OnRelease;

protected:
    // Qt sends the release to the widget that accepted the press. QWidget ignores presses by
    // default, so without this override the release handler below would not be reached.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        if (OnRelease) OnRelease();
    }
};

// The icon preview of a row: a press opens the picker.
class PressPreview final : public QWidget {
public:
    std::function<void()> OnPress;

protected:
    // Accepting the press keeps it from being passed up to the row beneath the preview.
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        if (OnPress) OnPress();
    }
};

// A negative padding leaves it to the rows' sheet.
QPushButton* MakeButton(const QString& text, int fontSize, int horizontalPadding, QWidget* parent = nullptr) {
    auto* button = new QPushButton(text, parent);
    QFont font = button->font();
    font.setPixelSize(fontSize);
    button->setFont(font);
    if (horizontalPadding >= 0) {
        button->setStyleSheet(QStringLiteral("QPushButton { padding: 0px %1px; }").arg(horizontalPadding));
    }
    return button;
}

// Turns a colour component, nominally 0 to 1, into a byte: 0.5 becomes 127.5 and rounds to 128,
// 2.0 becomes 510 and is cut to 255, and -1.0 gives 0. NaN is caught first because std::clamp
// would let it through, and converting NaN to int is undefined.
int ColorByte(float component) {
    const double scaled = std::nearbyint(static_cast<double>(component * 255.0f));
    if (std::isnan(scaled)) return 0;
    if (scaled >= 2147483648.0) return 255;
    return static_cast<int>(std::clamp(scaled, 0.0, 255.0));
}

}  // namespace

// Returns a plain opaque colour. As alpha is fixed at 255, name() in the form #rrggbb loses
// nothing when the style sheets here and in the tier picker use it.
QColor BeastsConfigWindow::BuildColorBrush(const BeastRgbColor& color) {
    return QColor(ColorByte(color.R), ColorByte(color.G), ColorByte(color.B), 255);
}

// Members are initialised in the order the class declares them, whatever the order written here.
// editor_ must come before otPaths_, because it reads the argument that is then moved from, and
// playerDdsBytes_ before atlas_, which is decoded from the stored bytes. Without a dialogs
// argument the window makes its own BeastsDialogs; passing another implementation replaces the
// pickers, questions and notices without touching the window.
BeastsConfigWindow::BeastsConfigWindow(const BeastSettings& settings, int languageStep, std::vector<QString> otPaths,
                                       std::vector<std::uint8_t> playerDdsBytes, QWidget* owner,
                                       std::shared_ptr<IBeastsDialogs> dialogs)
    : QDialog(owner),
      editor_(settings, languageStep, otPaths),
      otPaths_(std::move(otPaths)),
      playerDdsBytes_(std::move(playerDdsBytes)),
      atlas_(IconAtlas::TryDecodeDdsBitmap(playerDdsBytes_)),
      dialogs_(dialogs ? std::move(dialogs) : std::make_shared<BeastsDialogs>()) {
    setObjectName(QStringLiteral("BeastsConfigWindow"));
    const TwThemePalette& theme = TwThemeManager::Current();
    setWindowTitle(T(BeastText::Title));
    resize(DefaultWidth, DefaultHeight);
    setMinimumSize(MinWidth, MinHeight);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, ToQColor(theme.WindowBackground));
    setPalette(colours);

    auto* content = new QFrame(this);
    content->setObjectName(QStringLiteral("ContentBorder"));
    // The #ContentBorder selector limits the sheet to this frame; a bare background rule would
    // also reach the child widgets.
    content->setStyleSheet(QStringLiteral("#ContentBorder { background: %1; }").arg(ToStyleColor(theme.WindowBackground)));
    auto* grid = new QVBoxLayout(content);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setSpacing(8);
    grid->addWidget(BuildCustomEditor());

    auto* listBorder = new QFrame;
    listBorder->setObjectName(QStringLiteral("RowsBorder"));
    listBorder->setStyleSheet(QStringLiteral("#RowsBorder { background: %1; border: 1px solid %2; }")
                                  .arg(ToStyleColor(theme.PanelBackground), ToStyleColor(theme.Border)));
    auto* listLayout = new QVBoxLayout(listBorder);
    listLayout->setContentsMargins(8, 8, 8, 8);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("RowsScroll"));
    // The inner widget follows the viewport's width, so rows grow and shrink with the window and
    // the list scrolls only vertically.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* stack = new QWidget;
    stack->setObjectName(QStringLiteral("_rowsPanel"));
    // One sheet for all rows: a sheet per row widget made rebuilding the
    // rows several times slower.
    stack->setStyleSheet(
        QStringLiteral("#_rowsPanel { background: transparent; }"
                       "#BeastRow[twSelected=\"true\"] { background: %1; border: 2px solid black; }"
                       "#BeastRow[twSelected=\"false\"] { background: %2; border: 1px solid %3; }"
                       "QCheckBox#OnCheck { color: %4; font-size: 12px; }"
                       "QLabel#RankText { color: %5; font-size: 13px; }"
                       "QLabel#NameText { color: %4; font-size: 13px; }"
                       "QPushButton#UpButton, QPushButton#DownButton { padding: 0px 6px; }"
                       "QPushButton#RemoveButton { padding: 0px 0px; }")
            .arg(ToStyleColor(theme.PanelBackground), ToStyleColor(theme.ControlBackground), ToStyleColor(theme.Border),
                 ToStyleColor(theme.Text), ToStyleColor(theme.MutedText)));
    // This is the layout that RefreshRows empties and fills; the widget around it and its sheet
    // stay for the life of the window.
    rowsPanel_ = new QVBoxLayout(stack);
    rowsPanel_->setContentsMargins(0, 0, 0, 0);
    rowsPanel_->setSpacing(4);
    scroll->setWidget(stack);
    scroll->viewport()->setAutoFillBackground(false);
    listLayout->addWidget(scroll);
    // The stretch of 1 gives the spare height to the list, while the custom editor and the footer
    // keep theirs.
    grid->addWidget(listBorder, 1);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    auto* reset = MakeButton(T(BeastText::Reset), 12, 8);
    reset->setObjectName(QStringLiteral("ResetButton"));
    reset->setFixedSize(84, 28);
    // The last argument is the button's fixed width less 18, which is the two 8-pixel paddings and
    // 2 pixels more: 84 leaves 66 here, and 120 leaves 102 for the next button. Change it together
    // with setFixedSize.
    FitButtonFont(reset, 12, 84 - 18);
    connect(reset, &QPushButton::clicked, this, &BeastsConfigWindow::ResetClicked);
    footer->addWidget(reset);
    footer->addStretch();
    auto* saveAs = MakeButton(T(BeastText::SaveAs), 12, 8);
    saveAs->setObjectName(QStringLiteral("SaveAsButton"));
    saveAs->setFixedSize(120, 28);
    FitButtonFont(saveAs, 12, 120 - 18);
    connect(saveAs, &QPushButton::clicked, this, &BeastsConfigWindow::SaveProfileAsync);
    footer->addWidget(saveAs);
    auto* load = MakeButton(T(BeastText::Load), 12, 8);
    load->setObjectName(QStringLiteral("LoadButton"));
    load->setFixedSize(84, 28);
    FitButtonFont(load, 12, 84 - 18);
    connect(load, &QPushButton::clicked, this, &BeastsConfigWindow::LoadProfileAsync);
    footer->addWidget(load);
    auto* save = MakeButton(T(BeastText::Save), 12, 8);
    save->setObjectName(QStringLiteral("SaveButton"));
    save->setFixedSize(64, 28);
    FitButtonFont(save, 12, 64 - 18);
    // The settings are taken from the editor before accept() ends the dialog. Closing the window
    // in another way leaves result_ empty, and the edits are dropped with the window.
    connect(save, &QPushButton::clicked, this, [this] {
        result_ = editor_.BuildSettings();
        accept();
    });
    footer->addWidget(save);
    grid->addLayout(footer);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(content);

    // This comes after the default resize() so that the default size cannot overwrite bounds
    // applied here.
    placedFromBounds_ = ApplyStoredBounds(this, WindowBoundsPath(), MinWidth, MinHeight);
    // The first fill needs rowsPanel_, so it has to follow the building of the list.
    RefreshRows();
}

// Builds the area for adding a custom beast: a heading across three columns, then name, path and
// button, then the search results below the path and the button. It sets the member pointers that
// the handlers use, so it has to run once, before any of them. The returned widget has no parent
// until the caller's layout takes it.
QWidget* BeastsConfigWindow::BuildCustomEditor() {
    const TwThemePalette& theme = TwThemeManager::Current();
    auto* area = new QFrame;
    area->setObjectName(QStringLiteral("CustomEditor"));
    area->setStyleSheet(QStringLiteral("#CustomEditor { background: %1; border: 1px solid %2; }")
                            .arg(ToStyleColor(theme.ControlBackground), ToStyleColor(theme.Border)));
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setVerticalSpacing(6);
    grid->setHorizontalSpacing(8);
    // Spare width is shared 1 to 2 between name and path, as paths are the longer texts; the
    // button's column gets none.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 2);
    auto* heading = new QLabel(BeastsText(BeastText::CustomBeasts, editor_.LanguageStep()));
    heading->setStyleSheet(
        QStringLiteral("color: %1; font-size: 12px; font-weight: 600; background: transparent;").arg(ToStyleColor(theme.Text)));
    grid->addWidget(heading, 0, 0, 1, 3);

    QFont font;
    font.setPixelSize(12);
    customNameText_ = new QLineEdit;
    customNameText_->setObjectName(QStringLiteral("_customNameText"));
    customNameText_->setFixedHeight(26);
    customNameText_->setFont(font);
    customNameText_->setPlaceholderText(BeastsText(BeastText::DisplayName, editor_.LanguageStep()));
    customPathText_ = new QLineEdit;
    customPathText_->setObjectName(QStringLiteral("_customPathText"));
    customPathText_->setFixedHeight(26);
    customPathText_->setFont(font);
    customPathText_->setPlaceholderText(BeastsText(BeastText::SearchOrPaste, editor_.LanguageStep()));
    // The handler uses searchResults_, which is created further down. That works because nothing
    // changes the text while the area is being built; setting a placeholder does not emit
    // textChanged.
    connect(customPathText_, &QLineEdit::textChanged, this, &BeastsConfigWindow::CustomPathText_TextChanged);
    addCustomButton_ = MakeButton(BeastsText(BeastText::Add, editor_.LanguageStep()), 12, 6);
    addCustomButton_->setObjectName(QStringLiteral("_addCustomButton"));
    addCustomButton_->setFixedSize(72, 26);
    connect(addCustomButton_, &QPushButton::clicked, this, &BeastsConfigWindow::AddCustomButton_Click);
    searchResults_ = new QListWidget;
    searchResults_->setObjectName(QStringLiteral("_searchResults"));
    searchResults_->setMaximumHeight(120);
    searchResults_->setVisible(false);
    searchResults_->setStyleSheet(QStringLiteral("QListWidget { background: %1; color: %2; font-size: 12px; }")
                                      .arg(ToStyleColor(theme.ControlBackground), ToStyleColor(theme.Text)));
    connect(searchResults_, &QListWidget::itemSelectionChanged, this, &BeastsConfigWindow::SearchResults_SelectionChanged);
    grid->addWidget(customNameText_, 1, 0);
    grid->addWidget(customPathText_, 1, 1);
    grid->addWidget(addCustomButton_, 1, 2);
    grid->addWidget(searchResults_, 2, 1, 1, 2);
    return area;
}

// Runs for typed text and also when the code changes the field, as SearchResults_SelectionChanged
// and ClearCustomEditor do. The list is filled anew each time and shown only if there are matches.
void BeastsConfigWindow::CustomPathText_TextChanged(const QString& text) {
    const std::vector<QString> results = editor_.SearchPaths(text);
    // Clearing the list can change its selection; with its signals blocked, that does not call
    // SearchResults_SelectionChanged in the middle of the refill.
    const QSignalBlocker quiet(searchResults_);
    searchResults_->clear();
    for (const QString& path : results) searchResults_->addItem(path);
    searchResults_->setVisible(!results.empty());
}

// Takes the chosen path into the path field and closes the list. The order matters: setText makes
// CustomPathText_TextChanged search again and possibly show the list, so hiding it has to come
// last.
void BeastsConfigWindow::SearchResults_SelectionChanged() {
    const QList<QListWidgetItem*> chosen = searchResults_->selectedItems();
    // The signal also comes when a selection is removed, and then there is nothing to take over.
    if (chosen.isEmpty()) return;
    // The text is copied out first, because the search started by setText clears the list and
    // deletes this item.
    const QString path = chosen.front()->text();
    customPathText_->setText(path);
    // A name already typed is kept; one made only of spaces counts as empty and is replaced by the
    // stem of the path.
    if (customNameText_->text().trimmed().isEmpty()) customNameText_->setText(BeastsEditor::FileStem(path));
    const QSignalBlocker quiet(searchResults_);
    searchResults_->clearSelection();
    searchResults_->setVisible(false);
}

// When the editor refuses the entry, both fields keep their text so that it can be corrected. Only
// an accepted beast clears them and rebuilds the rows.
void BeastsConfigWindow::AddCustomButton_Click() {
    if (!editor_.AddCustomBeast(customNameText_->text(), customPathText_->text())) return;
    ClearCustomEditor();
    RefreshRows();
}

void BeastsConfigWindow::ClearCustomEditor() {
    customNameText_->clear();
    // Emptying a filled path field emits textChanged, so the search results are brought up to date
    // as well.
    customPathText_->clear();
    addCustomButton_->setText(BeastsText(BeastText::Add, editor_.LanguageStep()));
}

// The constructor reads the window's bounds from this path and done() writes them to it, so both
// must go on using this one function.
std::filesystem::path BeastsConfigWindow::WindowBoundsPath() {
    return VuVereZaz::DataFolderPath() / "Beasts" / "window.txt";
}

// Rebuilds the whole list from the editor. Rows hold their index, colours and enabled state as
// they were when built, so a handler that changes the editor's rows has to call this afterwards.
void BeastsConfigWindow::RefreshRows() {
    // Old rows go with deleteLater: the control whose signal asked for this
    // refresh is still on the stack.
    ClearLayoutLater(rowsPanel_);
    const std::vector<BeastRank> rows = editor_.RankedRows();
    // The index passed on is the row's place in the ranked list, which the Up and Down buttons
    // hand back to the editor.
    for (std::size_t i = 0; i < rows.size(); ++i) rowsPanel_->addWidget(BuildRow(rows[i], static_cast<int>(i)));
    // The stretch at the end keeps a short list at the top instead of spreading the rows over the
    // height.
    rowsPanel_->addStretch();
}

// Builds one row with its controls in eight columns. beast refers to an element of a vector local
// to RefreshRows, so the click handlers capture a copy of the id and never the reference. A
// captured index stays right only because the rows are rebuilt after each successful move.
QWidget* BeastsConfigWindow::BuildRow(const BeastRank& beast, int index) {
    const QString id = beast.Definition.Id;
    const bool selected = editor_.IsSelected(id);
    auto* row = new ReleaseFrame;
    row->setObjectName(QStringLiteral("BeastRow"));
    row->setProperty("twBeastId", id);
    // The shared sheet picks the frame by this property. Qt does not restyle a widget by itself
    // when a property changes later, so a new selection is shown by building new rows.
    row->setProperty("twSelected", selected);
    // A disabled beast is only drawn fainter; its controls keep working, so it can be switched on
    // again or moved.
    if (!beast.Enabled) {
        auto* dim = new QGraphicsOpacityEffect(row);
        dim->setOpacity(0.55);
        row->setGraphicsEffect(dim);
    }
    row->OnRelease = [this, id] {
        editor_.Select(id);
        RefreshRows();
    };
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(8, 5, 8, 5);
    grid->setHorizontalSpacing(8);
    // The 0 marks the name column, which has no minimum and takes the spare width through its
    // stretch. The other widths add up to 330; with seven gaps of 8 and side margins of 16, a row
    // needs 402 pixels besides the name.
    const int widths[] = {66, 34, 42, 0, 44, 58, 58, 28};
    for (int c = 0; c < 8; ++c) {
        if (widths[c]) grid->setColumnMinimumWidth(c, widths[c]);
    }
    grid->setColumnStretch(3, 1);

    auto* on = new QCheckBox(T(BeastText::On), row);
    on->setObjectName(QStringLiteral("OnCheck"));
    on->setChecked(beast.Enabled);
    // Connected after setChecked, since an enabled beast would otherwise emit toggled here and
    // start a refresh while the rows are still being built.
    connect(on, &QCheckBox::toggled, this, [this, id](bool checked) {
        editor_.SetEnabled(id, checked);
        RefreshRows();
    });

    auto* previewHost = new PressPreview;
    previewHost->setObjectName(QStringLiteral("IconPreviewHost"));
    previewHost->setFixedSize(26, 24);
    auto* previewLayout = new QVBoxLayout(previewHost);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    // The pointer is null when the image could not be decoded; otherwise it points into the
    // window's own atlas_, which outlives the rows.
    const QImage* atlas = atlas_ ? &*atlas_ : nullptr;
    auto* preview = IconAtlasPreviews::CreateIconPreview(atlas, editor_.GetCurrentBeastIcon(beast),
                                                         MinimapIconGame::Poe1, 26, 24, previewHost);
    preview->setObjectName(QStringLiteral("IconPreview"));
    // Lets presses pass through the drawn icon to previewHost, which holds the handler.
    preview->setAttribute(Qt::WA_TransparentForMouseEvents);
    previewLayout->addWidget(preview);
    previewHost->OnPress = [this, id] { PickIconFor(id); };

    auto* rank = new QLabel(QString::number(beast.Rank), row);
    rank->setObjectName(QStringLiteral("RankText"));
    rank->setAlignment(Qt::AlignCenter);
    auto* name = new QLabel(beast.Definition.DisplayName, row);
    name->setObjectName(QStringLiteral("NameText"));

    // Makes the Up button with offset -1 and the Down button with offset 1. CanMove greys out a
    // move that is not possible, and Move reports whether anything changed, so an unsuccessful
    // move costs no rebuild. The outer lambda may capture by reference because it runs only inside
    // BuildRow; the click handler outlives that call and therefore copies index and offset.
    const auto moveButton = [&](BeastText label, int offset, const char* objectName) {
        auto* button = MakeButton(T(label), 11, -1, row);
        button->setObjectName(QString::fromUtf8(objectName));
        button->setFixedHeight(26);
        // 44 pixels remain of the 58-pixel column: the sheet's two 6-pixel paddings and 2 pixels
        // more are taken off.
        FitButtonFont(button, 11, 58 - 14);
        button->setEnabled(editor_.CanMove(index, offset));
        connect(button, &QPushButton::clicked, this, [this, index, offset] {
            if (editor_.Move(index, offset)) RefreshRows();
        });
        return button;
    };
    auto* remove = MakeButton(beast.Definition.IsCustom ? QStringLiteral("x") : QString(), 11, -1, row);
    remove->setObjectName(QStringLiteral("RemoveButton"));
    remove->setFixedSize(22, 22);
    remove->setEnabled(beast.Definition.IsCustom);
    // Built-in beasts cannot be removed. Their button is disabled and fully transparent rather
    // than hidden, so it still fills its cell and the columns line up with those of custom beasts.
    if (!beast.Definition.IsCustom) {
        auto* invisible = new QGraphicsOpacityEffect(remove);
        invisible->setOpacity(0);
        remove->setGraphicsEffect(invisible);
    }
    connect(remove, &QPushButton::clicked, this, [this, id] {
        editor_.RemoveCustomBeast(id);
        RefreshRows();
    });

    grid->addWidget(on, 0, 0, Qt::AlignVCenter);
    grid->addWidget(previewHost, 0, 1, Qt::AlignCenter);
    grid->addWidget(rank, 0, 2, Qt::AlignCenter);
    grid->addWidget(name, 0, 3, Qt::AlignVCenter);
    grid->addWidget(BuildTierColorButton(beast), 0, 4, Qt::AlignCenter);
    grid->addWidget(moveButton(BeastText::Up, -1, "UpButton"), 0, 5);
    grid->addWidget(moveButton(BeastText::Down, 1, "DownButton"), 0, 6);
    grid->addWidget(remove, 0, 7, Qt::AlignCenter);
    return row;
}

// Shows the beast's tier colour, or a dash when an override says no color. A beast without an
// override has a null entry and is treated as having a colour. The entry is read only during this
// call, so no handler holds a pointer into the editor.
QWidget* BeastsConfigWindow::BuildTierColorButton(const BeastRank& beast) {
    const TwThemePalette& theme = TwThemeManager::Current();
    const BeastAppearanceOverride* entry = editor_.FindOverride(beast.Definition.Id);
    const bool noColor = entry && entry->NoColor;
    auto* box = new QPushButton;
    box->setObjectName(QStringLiteral("TierColorButton"));
    box->setFixedSize(30, 20);
    if (noColor) {
        box->setText(QStringLiteral("-"));
        box->setToolTip(T(BeastText::NoColor));
        box->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; border: 1px solid %2; color: %3; padding: 0px; font-size: 12px; }")
                .arg(ToStyleColor(theme.ControlBackground), ToStyleColor(theme.Border), ToStyleColor(theme.MutedText)));
    } else {
        box->setToolTip(GetTierDisplayName(beast.Tier, editor_.LanguageStep()));
        box->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; padding: 0px; }")
                               .arg(BuildColorBrush(editor_.TierColor(beast.Tier)).name(), ToStyleColor(theme.Border)));
    }
    const QString id = beast.Definition.Id;
    // An empty value tells the picker to frame its no-color button; otherwise it frames the swatch
    // of the current tier.
    const std::optional<BeastTier> selected = noColor ? std::nullopt : std::optional<BeastTier>(beast.Tier);
    connect(box, &QPushButton::clicked, this, [this, id, selected] { PickTierFor(id, selected); });
    return box;
}

// Opens the tier picker for one beast and applies the answer. The callback holds its own copy of
// beastId, because the reference comes from a row's click handler and need not last until the
// answer arrives.
void BeastsConfigWindow::PickTierFor(const QString& beastId, std::optional<BeastTier> selectedTier) {
    std::array<BeastRgbColor, kBeastTierCount> colors{};
    // The array is filled for every tier number, not just the visible ones, because the picker
    // uses the tier's number as the index.
    for (int i = 0; i < kBeastTierCount; ++i) colors[static_cast<std::size_t>(i)] = editor_.TierColor(static_cast<BeastTier>(i));
    const int language = editor_.LanguageStep();
    auto* picker = new BeastTierPickerWindow(BeastsEditor::VisibleTiers(), colors, selectedTier, T(BeastText::PickColor),
                                             T(BeastText::ChooseBeastColor), T(BeastText::NoColor),
                                             [language](BeastTier tier) { return GetTierDisplayName(tier, language); },
                                             this);
    dialogs_->PickTier(this, picker, [this, beastId](std::optional<BeastTierPickResult> result) {
        // No result means that the picker was closed without a choice, so the override and the
        // selection stay as they are.
        if (!result) return;
        // A swatch passes its tier with false, the no-color button an empty tier with true. The
        // icon argument is left empty here, just as PickIconFor leaves the other two empty.
        editor_.SetAppearanceOverride(beastId, result->Tier, std::nullopt, result->NoColor);
        editor_.Select(beastId);
        RefreshRows();
    });
}

// Resets only after a confirmation. The result shows in the rows at once, but reaches result_ only
// through the Save button.
void BeastsConfigWindow::ResetClicked() {
    dialogs_->Confirm(this, T(BeastText::AreYouSure), T(BeastText::Confirm), [this](bool confirmed) {
        if (!confirmed) return;
        editor_.Reset();
        RefreshRows();
    });
}

// Passes the raw image bytes to the icon picker rather than the decoded atlas_. An empty answer
// changes nothing; unlike PickTierFor, a chosen icon does not select the beast.
void BeastsConfigWindow::PickIconFor(const QString& beastId) {
    dialogs_->PickIcon(this, playerDdsBytes_, [this, beastId](std::optional<int> icon) {
        if (!icon) return;
        editor_.SetAppearanceOverride(beastId, std::nullopt, *icon, std::nullopt);
        RefreshRows();
    });
}

// Builds the content of the save dialog: a name field and, if there are profiles, a scrolling list
// of their names. Clicking a name only copies it into the field; saving still takes the dialog's
// own button. SaveProfileAsync finds the field by its object name, so the two must be renamed
// together.
QWidget* BeastsConfigWindow::BuildSaveProfileContent(const std::vector<QString>& names, int languageStep) {
    const TwThemePalette& theme = TwThemeManager::Current();
    auto* stack = new QWidget;
    stack->setObjectName(QStringLiteral("SaveProfileContent"));
    auto* layout = new QVBoxLayout(stack);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(10);
    // Appends a caption to the layout, so the place of each call among the addWidget calls decides
    // where the caption appears.
    const auto label = [&](BeastText text, const TwColor& colour) {
        auto* caption = new QLabel(BeastsText(text, languageStep));
        caption->setTextFormat(Qt::PlainText);
        caption->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; background: transparent;").arg(ToStyleColor(colour)));
        layout->addWidget(caption);
    };
    label(BeastText::ProfileName, theme.Text);
    auto* nameBox = new QLineEdit;
    nameBox->setObjectName(QStringLiteral("ProfileNameText"));
    nameBox->setPlaceholderText(BeastsText(BeastText::EnterProfileName, languageStep));
    nameBox->setMinimumHeight(35);
    nameBox->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; color: %3; font-size: 12px; "
                                          "padding: 0px 10px; }")
                               .arg(ToStyleColor(theme.PanelBackground), ToStyleColor(theme.Border),
                                    ToStyleColor(theme.Text)));
    layout->addWidget(nameBox);
    if (!names.empty()) {
        label(BeastText::ExistingProfiles, theme.MutedText);
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("ExistingProfiles"));
        scroll->setMaximumHeight(150);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        auto* list = new QWidget;
        auto* buttons = new QVBoxLayout(list);
        buttons->setContentsMargins(0, 0, 0, 0);
        buttons->setSpacing(2);
        for (const QString& name : names) {
            auto* button = new QPushButton(name);
            button->setObjectName(QStringLiteral("ProfileButton"));
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px 10px; }"));
            // With nameBox as the context object, Qt drops the connection when the field is
            // destroyed, so the handler cannot use a dead pointer.
            QObject::connect(button, &QPushButton::clicked, nameBox, [nameBox, name] { nameBox->setText(name); });
            buttons->addWidget(button);
        }
        buttons->addStretch();
        scroll->setWidget(list);
        layout->addWidget(scroll);
    }
    return stack;
}

// LoadProfileAsync casts the returned widget straight back to QListWidget, so the list must remain
// the outermost widget; wrapping it in a container would break that cast.
QWidget* BeastsConfigWindow::BuildLoadProfileContent(const std::vector<QString>& names) {
    const TwThemePalette& theme = TwThemeManager::Current();
    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("ProfileList"));
    list->setMaximumHeight(260);
    list->setStyleSheet(QStringLiteral("QListWidget { background: %1; color: %2; }")
                            .arg(ToStyleColor(theme.PanelBackground), ToStyleColor(theme.Text)));
    for (const QString& name : names) list->addItem(name);
    // The first profile is preselected, so the dialog can be confirmed at once; an empty list has
    // no row to select.
    if (list->count() > 0) list->setCurrentRow(0);
    return list;
}

// Asks for a name, then writes the editor's current settings as a profile. A new name is written
// directly, an existing one only after a second question. This leaves the window open and result_
// untouched.
void BeastsConfigWindow::SaveProfileAsync() {
    const std::vector<QString> names = BeastSettingsStore::GetProfileNames();
    QWidget* content = BuildSaveProfileContent(names, editor_.LanguageStep());
    // The QPointer turns null if the content is destroyed before the answer comes, and the
    // callback checks for that.
    QPointer<QLineEdit> nameBox = content->findChild<QLineEdit*>(QStringLiteral("ProfileNameText"));
    dialogs_->ShowContent(this, T(BeastText::SaveBeastsProfile), content, T(BeastText::Save), T(BeastText::Cancel),
                          [this, nameBox](bool primary) {
        if (!primary || !nameBox) return;
        // Spaces around the name are dropped; if nothing is left, the save ends without a notice.
        const QString name = nameBox->text().trimmed();
        if (name.isEmpty()) return;
        const auto fail = [this](const std::exception& error) {
            dialogs_->Notice(this, QString::fromUtf8(error.what()), T(BeastText::SaveFailed), [] {});
        };
        // write holds copies of name and fail, because the overwrite question below keeps it in a
        // callback that may run after this one has returned. The settings are built when write
        // runs, not when the name was entered. It reports its own errors, and success is announced
        // only after SaveProfile has returned.
        const auto write = [this, name, fail] {
            try {
                BeastSettingsStore::SaveProfile(name, editor_.BuildSettings());
            } catch (const std::exception& error) {
                fail(error);
                return;
            }
            dialogs_->Notice(this, T(BeastText::ProfileSaved), T(BeastText::Done), [] {});
        };
        try {
            // With an error_code, exists() reports a filesystem error without throwing. The catch
            // below serves other exceptions, such as one raised while the path is made.
            std::error_code ignored;
            if (!std::filesystem::exists(BeastSettingsStore::GetProfilePath(name), ignored)) {
                write();
                return;
            }
        } catch (const std::exception& error) {
            fail(error);
            return;
        }
        // Filled in one pass, so braces inside the name stay as typed.
        const QString question = T(BeastText::ProfileExists).replace(QStringLiteral("{0}"), name);
        dialogs_->Confirm(this, question, T(BeastText::Confirm), [write](bool confirmed) {
            if (confirmed) write();
        });
    });
}

// Lets the user choose a stored profile and puts it into the editor. Failing to list the profiles
// and having none each end in a notice, before a dialog is built.
void BeastsConfigWindow::LoadProfileAsync() {
    std::vector<QString> names;
    try {
        names = BeastSettingsStore::GetProfileNames();
    } catch (const std::exception& error) {
        dialogs_->Notice(this, QString::fromUtf8(error.what()), T(BeastText::LoadFailed), [] {});
        return;
    }
    if (names.empty()) {
        dialogs_->Notice(this, T(BeastText::NoProfileYet), T(BeastText::LoadBeastsProfile), [] {});
        return;
    }
    QWidget* content = BuildLoadProfileContent(names);
    QPointer<QListWidget> list = static_cast<QListWidget*>(content);
    dialogs_->ShowContent(this, T(BeastText::LoadBeastsProfile), content, T(BeastText::Load), T(BeastText::Cancel),
                          [this, list](bool primary) {
        // A list can have a current item that is not selected, so both are checked before the name
        // is used.
        if (!primary || !list || !list->currentItem() || !list->currentItem()->isSelected()) return;
        const QString name = list->currentItem()->text();
        try {
            const std::optional<BeastSettings> profile = BeastSettingsStore::LoadProfile(name);
            // A profile that comes back empty is turned into an exception, so it ends in the same
            // notice as a read that throws.
            if (!profile) throw std::runtime_error(T(BeastText::ProfileNotLoaded).toStdString());
            editor_.ApplySettings(*profile);
        } catch (const std::exception& error) {
            dialogs_->Notice(this, QString::fromUtf8(error.what()), T(BeastText::LoadFailed), [] {});
            return;
        }
        // Reached only when the settings were applied; the error path returns earlier and leaves
        // the rows alone.
        RefreshRows();
        dialogs_->Notice(this, T(BeastText::ProfileLoaded), T(BeastText::Done), [] {});
    });
}

// Accepting, rejecting and closing the visible dialog all pass through done(), so the bounds are
// stored whether or not the edits are kept. They are saved first, while the window is still open,
// because QDialog::done hides it.
void BeastsConfigWindow::done(int result) {
    SaveCurrentBounds(this, WindowBoundsPath());
    QDialog::done(result);
}

// Loads the stored settings, runs the window modally and saves what it produced. It returns true
// only if the Save button ended the dialog and the store's Save returned; after any other close
// the store is not written here. The result belongs to the local window, so it has to be used
// before the function ends.
bool EditBeastSettings(QWidget* owner, std::vector<QString> otPaths, std::vector<std::uint8_t> playerDdsBytes,
                       int languageStep) {
    BeastsConfigWindow window(BeastSettingsStore::Load(), languageStep, std::move(otPaths), std::move(playerDdsBytes),
                              owner);
    window.exec();
    if (!window.Result()) return false;
    BeastSettingsStore::Save(*window.Result());
    return true;
}

}  // namespace tw
