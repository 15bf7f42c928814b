// The colour-mods window's left side: the saved list's rows, the view switch,
// the list menu and the search handlers. The row set itself comes from
// BuildModsRows; this file only draws it.
#include <QApplication>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/ui/ColorConvert.h"
#include "app/ui/ShellStyles.h"
#include "app/ui/TtwIcon.h"
#include "colors/ColorModsSearchHelpers.h"
#include "colors/ui/ColorModsPreviewPalette.h"
#include "colors/ui/ColorModsWindow.h"
#include "themes/TwThemeManager.h"

namespace tw {

namespace {

using P = ColorModsPreviewPalette;

// Gives #AARRGGBB, which Qt style sheets accept, so a colour keeps its alpha: opaque red becomes
// #ffff0000.
QString Css(const QColor& c) { return c.name(QColor::HexArgb); }

// The size goes through the font in pixels and the colour through the style sheet. The transparent
// background lets the row or box behind the label show through.
QLabel* RowText(const QString& text, int size, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(size);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(Css(color)));
    return label;
}

// The row is created without a parent; ReloadModsRows hands it to the list with setItemWidget,
// which takes ownership.
QWidget* BuildHeaderRow(const QString& fileName) {
    auto* row = new QWidget;
    auto* stack = new QVBoxLayout(row);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto* box = new QFrame(row);
    box->setObjectName(QStringLiteral("ModsHeaderBox"));
    // The rule is tied to the object name because QLabel is itself a QFrame: an unscoped border
    // would be drawn around the text inside the box as well.
    box->setStyleSheet(QStringLiteral("#ModsHeaderBox{background:%1;border:1px solid %2;border-radius:4px;}")
                           .arg(Css(P::Surface), Css(P::Border)));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(8, 4, 8, 4);
    auto* text = RowText(fileName, 14, P::Accent, box);
    text->setObjectName(QStringLiteral("ModsHeaderText"));
    text->setWordWrap(true);
    boxLayout->addWidget(text);
    auto* holder = new QHBoxLayout;
    holder->setContentsMargins(5, 12, 5, 5);
    holder->addWidget(box);
    stack->addLayout(holder);
    auto* separator = new QFrame(row);
    separator->setFixedHeight(1);
    separator->setStyleSheet(QStringLiteral("background:%1;").arg(Css(P::Border)));
    auto* sepHolder = new QHBoxLayout;
    sepHolder->setContentsMargins(5, 0, 5, 5);
    sepHolder->addWidget(separator);
    stack->addLayout(sepHolder);
    return row;
}

QPushButton* RowButton(QWidget* parent, const QString& name, const QString& icon, double iconSize,
                       const QColor& iconColor, const QString& tip) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    // In a QDialog a push button is auto-default unless told otherwise, and Enter could then press
    // a row's button.
    button->setAutoDefault(false);
    button->setFixedSize(50, 24);
    button->setToolTip(tip);
    SetStyleClasses(button, {QStringLiteral("preview-control")});
    button->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:1px solid %2;border-radius:4px;padding:0;}")
                              .arg(Css(P::Surface), Css(P::Border)));
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* glyph = new TtwIcon(icon, button);
    glyph->setObjectName(name + QStringLiteral("Icon"));
    glyph->SetIconSize(iconSize);
    glyph->SetForeground(iconColor);
    // The icon lies on top of the button as a child widget; without this it would receive the
    // mouse presses meant for the button.
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(glyph, 0, Qt::AlignCenter);
    return button;
}

}  // namespace

void ColorMods::InitializeModsListBox() {
    if (!ModsListBox) return;
    connect(ModsListBox, &QListWidget::itemSelectionChanged, this, [this] {
        // Headings never stay selected.
        const QList<QListWidgetItem*> selected = ModsListBox->selectedItems();
        // Deselecting a heading emits itemSelectionChanged again, so this handler is re-entered.
        // The nested call finds that heading already deselected, and the outer loop goes on over
        // its own copy of the selection.
        for (QListWidgetItem* item : selected) {
            const int row = ModsListBox->row(item);
            // List row i stands for _modsRows[i], a match that ReloadModsRows sets up; the range
            // check covers moments when the two differ in length.
            if (row >= 0 && row < static_cast<int>(_modsRows.size()) && _modsRows[row].IsHeader())
                item->setSelected(false);
        }
    });
    // With this policy the list emits customContextMenuRequested instead of handling the menu
    // event itself.
    ModsListBox->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ModsListBox, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (!_isViewingList) return;
        ShowViewListContextMenu(ModsListBox, pos.x(), pos.y());
    });
}

QWidget* ColorMods::BuildItemRow(const ColorModEntry& entry) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("ModsItemRow"));
    if (entry.IsDisabled) {
        // The effect fades the whole row, buttons included, on top of the disabled text colour
        // chosen below. The row owns it.
        auto* effect = new QGraphicsOpacityEffect(row);
        effect->setOpacity(0.8);
        row->setGraphicsEffect(effect);
    }
    auto* dock = new QHBoxLayout(row);
    dock->setContentsMargins(14, 2, 5, 2);
    dock->setSpacing(0);
    // An enabled entry is drawn in its own red, green and blue, so the list previews the colour; a
    // disabled one gives that up for the palette's disabled colour.
    const QColor lineColor = entry.IsDisabled ? P::DisabledText : QColor(entry.Red, entry.Green, entry.Blue);
    auto* text = RowText(ColorModsSearchHelpers::ExtractCleanModText(entry.Line), 14, lineColor, row);
    text->setObjectName(QStringLiteral("ModLineText"));
    text->setWordWrap(true);
    text->setContentsMargins(0, 0, 8, 0);
    dock->addWidget(text, 1);
    // Icon colour and tip both follow the state at build time. They are not updated in place:
    // ToggleModLineEnabled rebuilds all rows instead.
    auto* enable = RowButton(row, QStringLiteral("EnableButton"), QStringLiteral("Apply"), 12,
                             entry.IsDisabled ? P::DisabledText : P::Accent,
                             entry.IsDisabled ? _t.TipToggleEnableOn : _t.TipToggleEnableOff);
    auto* restore = RowButton(row, QStringLiteral("RestoreButton"), QStringLiteral("Undo"), 12, P::Accent,
                              _t.TipRestoreFormatting);
    auto* remove = RowButton(row, QStringLiteral("DeleteButton"), QStringLiteral("Close"), 10,
                             ToQColor(TwThemeManager::Current().Danger), _t.TipRemoveFromList);
    dock->addWidget(enable);
    dock->addSpacing(10);
    dock->addWidget(restore);
    dock->addSpacing(10);
    dock->addWidget(remove);
    // Each handler captures a copy of the entry, because the reference passed in points into
    // _modsRows, which the next reload replaces.
    connect(enable, &QPushButton::clicked, this, [this, entry] { ToggleModLineEnabled(entry); });
    connect(restore, &QPushButton::clicked, this, [this, entry] { RunGuarded([&] { RestoreModLine_Click(entry); }); });
    connect(remove, &QPushButton::clicked, this, [this, entry] { RunGuarded([&] { DeleteModLine_Click(entry); }); });
    return row;
}

// Works on a freshly loaded list rather than on the rows shown, and uses the clicked entry to find
// its match there. The list is saved only if ToggleEntryDisabled returns true, but the rows are
// rebuilt from the store either way.
void ColorMods::ToggleModLineEnabled(const ColorModEntry& entry) {
    std::vector<ColorModEntry> list = _colorModsStore.Load();
    if (ToggleEntryDisabled(list, entry)) _colorModsStore.Save(list);
    if (ModsListBox) ModsListBox->clearSelection();
    ReloadModsRows();
}

// Rebuilds everything from the saved list, the view mode and the filter text; no row is patched in
// place. Without a list box _modsRows is still brought up to date, just not drawn.
void ColorMods::ReloadModsRows() {
    if (ModsListBox) ModsListBox->clear();
    // The row vector is complete before the first item is added, so each new item's position
    // matches its index here. BuildItemRow also takes references into this vector, so it must not
    // change during the loop.
    _modsRows = BuildModsRows(_colorModsStore.Load(), _isViewingList, _listViewFilterText, _t);
    if (!ModsListBox) return;
    for (const ModsRow& row : _modsRows) {
        auto* item = new QListWidgetItem(ModsListBox);
        QWidget* widget = row.IsHeader() ? BuildHeaderRow(row.AsHeader()->FileName) : BuildItemRow(row.AsItem()->Entry);
        // Takes selection away from headings at the item itself; the handler in
        // InitializeModsListBox drops any heading that gets selected all the same.
        if (row.IsHeader()) item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
        // The list lays out rows by the item's size hint and does not ask the embedded widget, so
        // without this a row would get the height of an empty text item.
        item->setSizeHint(widget->sizeHint());
        ModsListBox->setItemWidget(item, widget);
    }
}

// Flips between the saved list and the search panel, of which one is visible at a time. The flag
// changes first, because the visibility and the row building below read it.
void ColorMods::ViewModeToggle_Click() {
    _isViewingList = !_isViewingList;
    if (ModsListBox) ModsListBox->setVisible(_isViewingList);
    if (ModsScrollViewer) ModsScrollViewer->setVisible(!_isViewingList);
    ApplyColorModsTranslation();
    if (!Mods) return;
    ApplyColorModsTranslation();
    if (SearchBox) {
        // Clearing the box would otherwise emit textChanged, and a handler could filter or reload
        // in the middle of the switch.
        const QSignalBlocker quiet(SearchBox);
        SearchBox->clear();
    }
    if (_isViewingList) {
        // With the signal blocked nothing else resets the filter, and the reload would still
        // narrow the list by a text no longer in the box.
        _listViewFilterText.clear();
        ReloadModsRows();
        return;
    }
    ClearColorModsPanel(Mods);
    // Results kept from the last search are drawn again, so switching to the list and back does
    // not cost a new search. The prompt is for when there are none.
    if (!_searchResultsWithFiles.empty()) {
        RenderSearchResults(Mods, _searchResultsWithFiles);
        return;
    }
    auto* prompt = RowText(_t.TextEnterSearchTermPrompt, 12, ToQColor(TwThemeManager::Current().MutedText), Mods);
    prompt->setObjectName(QStringLiteral("SearchPromptText"));
    prompt->setWordWrap(true);
    prompt->setContentsMargins(10, 10, 10, 10);
    // A layout constructed with the panel as parent installs itself there, so the next line can
    // rely on one. The stretch added after the prompt keeps it at the top.
    if (!Mods->layout()) new QVBoxLayout(Mods);
    Mods->layout()->addWidget(prompt);
    if (auto* box = qobject_cast<QVBoxLayout*>(Mods->layout())) box->addStretch();
}

void ColorMods::ShowViewListContextMenu(QWidget* target, int x, int y) {
    // Any earlier popup goes first, since one field tracks the open menu.
    CloseViewListContextMenu();
    const TwThemePalette& theme = TwThemeManager::Current();
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setObjectName(QStringLiteral("ViewListContextPopup"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setMinimumWidth(100);
    popup->setStyleSheet(QStringLiteral("#ViewListContextPopup{background:%1;}").arg(ToStyleColor(theme.PanelBackground)));
    auto* stack = new QVBoxLayout(popup);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* refresh = new QPushButton(_t.ContextRefresh, popup);
    refresh->setObjectName(QStringLiteral("ContextRefreshButton"));
    refresh->setAutoDefault(false);
    refresh->setFixedHeight(30);
    refresh->setMinimumWidth(100);
    refresh->setStyleSheet(QStringLiteral("QPushButton{font-size:14px;color:%1;background:%2;border:0;padding:0;margin:0;}")
                               .arg(ToStyleColor(theme.AccentSecondary), ToStyleColor(theme.ControlBackground)));
    stack->addWidget(refresh);
    // Closing the popup from its own button is sound because WA_DeleteOnClose defers the deletion
    // until control is back in the event loop.
    connect(refresh, &QPushButton::clicked, this, [this] {
        ReloadModsRows();
        CloseViewListContextMenu();
    });
    _viewListContextPopup = popup;
    // A Qt::Popup closes itself on a press outside it; the pointer then
    // reaches nothing else, as with the toolkit's light-dismiss.
    const QPoint at = target ? target->mapToGlobal(QPoint(x, y)) : QPoint(x, y);
    popup->move(at);
    popup->show();
}

void ColorMods::CloseViewListContextMenu() {
    if (!_viewListContextPopup) return;
    QWidget* popup = _viewListContextPopup;
    // The field is emptied before close(), so a call arriving during the closing finds nothing
    // left to do. A popup that has already hidden itself is not closed a second time.
    _viewListContextPopup = nullptr;
    if (popup->isVisible()) popup->close();
}

// Only a QLineEdit sender is accepted. The service gets the text exactly as typed, plus two
// callbacks, one to store the filter and one to redraw; this handler changes neither the filter
// nor the rows itself.
void ColorMods::SearchBox_TextChanged(QObject* sender) {
    auto* box = qobject_cast<QLineEdit*>(sender);
    if (!box) return;
    _searchService.ListViewSearchTextChanged(
        _searchState, _isViewingList, sender, box->text(), [this](const QString& t) { _listViewFilterText = t; },
        [this] { ReloadModsRows(); });
}

void ColorMods::SearchBox_KeyDown(QObject* sender, QKeyEvent* event) {
    // The panel is passed as a function, so Mods is read when the service asks for it and not when
    // the key arrives.
    _searchService.SearchBoxKeyDown(
        _searchState, _isViewingList, sender, event, [this] { return static_cast<QWidget*>(Mods); },
        [this](const QString& text, QWidget* panel) { SearchGgpkView(text, panel); });
}

void ColorMods::SearchButton_Click() {
    if (!SearchBox) return;
    _searchService.SearchButtonClick(
        _searchState, _isViewingList, SearchBox->text().trimmed(),
        [this](const QString& t) { _listViewFilterText = t; }, [this] { ReloadModsRows(); },
        [this] { return static_cast<QWidget*>(Mods); },
        [this](const QString& text, QWidget* panel) { SearchGgpkView(text, panel); }, [] {});
}

// Packs what the search needs into functions, so the service can run without knowing this window.
// The texts are functions too: each is read from _t when it is used, so a language change during a
// run is picked up. All of them capture `this`, so the window has to outlive their use.
void ColorMods::SearchGgpkView(const QString& searchText, QWidget* modsPanel) {
    ColorModsSearchRunParts parts;
    parts.getOrBuildGgpkTree = [this] { return GetOrBuildGgpkTree(); };
    parts.findDirectoryInTree = &ColorModsGgpkService::FindDirectoryInTree;
    parts.displayMessage = &ColorMods::DisplayMessage;
    parts.translateEnterSearchPrompt = [this] { return _t.TextEnterSearchTermPrompt; };
    parts.textSearchingPleaseWait = [this] { return _t.TextSearchingPleaseWait; };
    parts.textGgpkIndexNotLoaded = [this] { return _t.TextGgpkIndexNotLoaded; };
    parts.textErrorPrefix = [this] { return _t.TextErrorPrefix; };
    parts.applyTranslation = [this] { ApplyColorModsTranslation(); };
    parts.setIsViewingListFalse = [this] { _isViewingList = false; };
    // An index counts as present only when there is a host and that host has a session.
    parts.hasIndex = [this] { return _host && _host->Session() != nullptr; };
    parts.setSearchResultsWithFiles = [this](const std::vector<ColorModsSearchResult>& r) {
        // This copy is what ViewModeToggle_Click draws from when the user returns to the search
        // panel.
        _searchResultsWithFiles = r;
    };
    parts.renderSearchResults = [this](QWidget* panel, const std::vector<ColorModsSearchResult>& r) {
        RenderSearchResults(panel, r);
    };
    parts.logSearchResults = [this](const QStringList& texts) { LogSearchResults(texts); };
    // Not awaited: the walk reports back on this thread; a newer run replaces the task.
    searchTask_ = _searchService.SearchGgpkViewAsync(_searchState, QString::fromLatin1(StatDescriptionsExtension),
                                                     QString::fromLatin1(StatDescriptionsPath), searchText, modsPanel,
                                                     parts);
}

// Serves both a finished search, through the callback set in SearchGgpkView, and the redraw in
// ViewModeToggle_Click, so both show the same rows and texts.
void ColorMods::RenderSearchResults(QWidget* panel, const std::vector<ColorModsSearchResult>& results) {
    ColorModsResultsViewParts parts;
    parts.textNoResults = [this] { return _t.TextNoResultsTryDifferentSearchTerms; };
    parts.textMoreResultsSuffix = [this] { return _t.TextMoreResultsAvailableSuffix; };
    parts.tipRowText = [this] { return _t.TipClickToEditColor; };
    parts.tipAddButton = [this] { return _t.TipAddThisLine; };
    // Adding a line needs its file name as well as its text, and the service supplies both for the
    // row clicked.
    parts.addModLineClick = [this](const QString& text, const QString& fileName) {
        RunGuarded([&] { AddModLine_Click(text, fileName); });
    };
    parts.logSearchResults = [this](const QStringList& texts) { LogSearchResults(texts); };
    _searchService.RenderSearchResults(_searchState, panel, results, parts);
}

}  // namespace tw
