/*
 * Builds the editor's frameless window and ties its widgets to the archive tree, the search and
 * filter, and the text commands. Construction fills in default seams, lays out the top bar and the
 * splitter, restores the saved size and, given a host, wires the inputs and queues the tree load.
 * The load runs in the background, hands its roots to narrowing_ and shows them through model_; a
 * search or filter then puts a narrowed list into the same model. Results come back as handlers on
 * this object, so flags and a generation number decide whether they still count. Closing saves the
 * size and frees the tree, but leaves the window object alive.
 */
#include "editor/ui/EditorWindow.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWindow>

#include "app/ui/ColorConvert.h"
#include "app/ui/PageRegistry.h"
#include "app/ui/ResourceBinding.h"
#include "app/ui/ShellStyles.h"
#include "app/ui/ToolWindowFrame.h"
#include "app/ui/TtwIcon.h"
#include "editor/EditorPaths.h"
#include "editor/EditorTextCommands.h"
#include "editor/EditorWindowSize.h"
#include "editor/ui/ArchiveTreeModel.h"
#include "editor/ui/EditorTextView.h"
#include "editor/ui/TwCoreSyntaxColorizer.h"
#include "themes/ThemeResources.h"
#include "themes/TwThemeManager.h"

namespace tw {

namespace K = ResourceKeys;

namespace {

// The title bar's glyph while the window is not maximized; kTwoSquares stands in for it while it
// is. Both are drawn in the 10×10 box that UpdateMaxRestoreGlyph asks for. A stroke one unit wide,
// centred on 1.5, covers 1 to 2, so at 100% scale it fills whole pixels.
constexpr const char* kOneSquare = "M 1.5,1.5 L 8.5,1.5 L 8.5,8.5 L 1.5,8.5 Z";
constexpr const char* kTwoSquares = "M 3.5,1.5 L 8.5,1.5 L 8.5,6.5 M 1.5,3.5 L 6.5,3.5 L 6.5,8.5 L 1.5,8.5 Z";
// Used both as the root layout's margin and as the hit width in EdgesAt. The two must stay equal:
// child widgets cover the area inside the margin, so a wider hit zone would lie under them.
constexpr int kResizeBorder = 5;

// The length is passed along with the pointer, so the view needs no terminating zero.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The culture is the invariant one, so the English column shows.
const std::string kExtractionFailed = "Extraction failed, please try again!";
const std::string kReplaceFailed = "File replacement failed, please try again!";
// A stem, not a whole label: TickLoadingTimer appends ": " and the elapsed time, the end of a load
// appends "...".
const std::string kLoadingTree = "Loading tree";

// The resource value is a variant. A value that is not a colour is ignored and the icon keeps the
// colour it had.
void BindIconForeground(TtwIcon* icon, std::string_view key) {
    ResourceBinding::Bind(icon, key, [icon](const ResourceValue& value) {
        if (const auto* color = std::get_if<TwColor>(&value)) icon->SetForeground(ToQColor(*color));
    });
}

// A toolbar button: 45×35, transparent, an icon as its content.
QPushButton* ToolbarButton(QWidget* parent, const QString& tip, const QString& kind, double iconSize,
                           std::string_view iconKey, bool checkable = false) {
    auto* button = new QPushButton(parent);
    button->setToolTip(tip);
    button->setFixedSize(45, 35);
    button->setCheckable(checkable);
    button->setAutoDefault(false);
    // Without focus on click, the keyboard stays with the text editor, and the caret is still
    // where the command should act.
    button->setFocusPolicy(Qt::NoFocus);
    SetStyleClasses(button, {QStringLiteral("editor-control")});
    auto* icon = new TtwIcon(kind, button);
    icon->SetIconSize(iconSize);
    // The icon lies over the button's middle; presses must fall through it to the button.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    // An empty key leaves the colour to the caller, as the Open Game button does with its fixed
    // green.
    if (!iconKey.empty()) BindIconForeground(icon, iconKey);
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(icon, 0, Qt::AlignCenter);
    return button;
}

QFrame* ToolbarSeparator(QWidget* parent) {
    auto* separator = new QFrame(parent);
    separator->setFixedSize(1, 25);
    separator->setAttribute(Qt::WA_StyledBackground);
    ResourceBinding::BindStyle(separator, QStringLiteral("background-color"), K::Border);
    return separator;
}

QLineEdit* TopBarTextBox(QWidget* parent, const QString& tip, const QString& placeholder) {
    auto* box = new QLineEdit(parent);
    box->setToolTip(tip);
    box->setPlaceholderText(placeholder);
    box->setFixedHeight(35);
    QFont font = box->font();
    font.setPixelSize(13);
    box->setFont(font);
    ResourceBinding::BindStyle(box, QStringLiteral("background-color"), K::PanelBackground);
    ResourceBinding::BindStyle(box, QStringLiteral("border-color"), K::Border);
    ResourceBinding::BindStyle(box, QStringLiteral("color"), K::Text);
    // In a style sheet a border shows only once it has a width and a style; the bound colour alone
    // would draw nothing.
    ResourceBinding::SetStyle(box, QStringLiteral("border-width"), QStringLiteral("1px"));
    ResourceBinding::SetStyle(box, QStringLiteral("border-style"), QStringLiteral("solid"));
    return box;
}

}  // namespace

const std::string& EditorWindow::ExtractionFailedMessage() { return kExtractionFailed; }
const std::string& EditorWindow::ReplaceFailedMessage() { return kReplaceFailed; }
const std::string& EditorWindow::LoadingTreeLabel() { return kLoadingTree; }

// Without a host the main constructor still builds, sizes and themes the window, then returns
// before it wires search, filter, save and Open Game or queues a tree load.
EditorWindow::EditorWindow() : EditorWindow(nullptr) {}

EditorWindow::EditorWindow(IEditorHost* host, Seams seams) : QWidget(nullptr), host_(host), seams_(std::move(seams)) {
    // The seams are filled in before anything else, because the rest of the class calls them
    // without checking. A caller may set just some of them and get the real clock, window moves
    // and dialogs for the others.
    if (!seams_.Now) seams_.Now = [] { return std::chrono::steady_clock::now(); };
    if (!seams_.StartMove) seams_.StartMove = [](QWindow* window) {
        if (window) window->startSystemMove();
    };
    if (!seams_.StartResize) seams_.StartResize = [](QWindow* window, Qt::Edges edges) {
        if (window) window->startSystemResize(edges);
    };
    if (!seams_.Dialogs) seams_.Dialogs = std::make_shared<ShellEditorDialogs>();
    // A closed window stays allocated, which is why closeEvent frees the tree itself instead of
    // leaving that to the destructor.
    setAttribute(Qt::WA_DeleteOnClose, false);
    LoadLastExtractionPath();
    InitializeComponent();
    // Has to follow InitializeComponent: the minimum size set there is passed to the parser of the
    // saved size, and a saved position replaces the centred one.
    LoadWindowSize();
    UpdateMaxRestoreGlyph();
    // The button takes its state from the editor. If that changes it, the toggled handler writes
    // the same mode back, which does no harm.
    WordWrapToggle->setChecked(TextEditor->lineWrapMode() != EditorTextView::NoWrap);
    RefreshSyntaxSelector();
    connect(&TwThemeManager::Events(), &TwThemeEvents::ThemeChanged, this, [this] {
        RefreshSyntaxSelector();
        ApplyEditorTheme();
    });
    colorizer_ = new TwCoreSyntaxColorizer(TextEditor);
    // Comes after colorizer_ is made, since ApplyEditorTheme skips the rehighlighting while that
    // pointer is null.
    ApplyEditorTheme();

    if (!host_) return;
    connect(SearchBox, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Before a tree has been loaded there is nothing to search, so typing does not start the
        // timer.
        if (!narrowing_.HasRoots()) return;
        // Starting a running timer restarts it, so the search waits for a pause in typing. Five
        // characters or fewer wait 200 ms, six or more wait 300 ms.
        searchDebounce_->start(text.size() > 5 ? 300 : 200);
    });
    connect(FilterButton, &QPushButton::clicked, this, [this] { FilterButton_Click(); });
    // Enter and Escape in the two boxes are handled in eventFilter.
    for (QLineEdit* box : {SearchBox, FilterBox}) box->installEventFilter(this);
    // The selection model belongs to the view and is replaced by setModel. This connection lasts
    // because later trees are put into model_ in place; swapping the model object would silently
    // cut it.
    connect(IndexTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { IndexTreeView_SelectionChanged(true); });
    // The save button has no member of its own and is found by its object name, so a rename in
    // BuildTopBar has to be made here too.
    connect(findChild<QPushButton*>(QStringLiteral("SaveButton")), &QPushButton::clicked, this,
            &EditorWindow::Save_Click);
    connect(button_opengame, &QPushButton::clicked, this, &EditorWindow::OpenGame_Click);
    ExtractCommand = [this] { Extract_Click(); };
    ReplaceCommand = [this] { Replace_Click(); };
    // Loaded once the window has opened, so the empty window shows first.
    QTimer::singleShot(0, this, [this] { EnsureTreeLoadedAsync(false); });
}

EditorWindow::~EditorWindow() {
    // The handlers of these tasks work on this window, so the tasks are cancelled before its
    // members are destroyed.
    loadTask_.Cancel();
    narrowingTask_.Cancel();
    openTask_.Cancel();
    fileTask_.Cancel();
}

void EditorWindow::InitializeComponent() {
    setObjectName(QStringLiteral("EditorWindow"));
    setWindowTitle(QStringLiteral("GGPK Editor"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    resize(kWidth, kHeight);
    setMinimumSize(kMinWidth, kMinHeight);
    QFont windowFont = font();
    // Verdana comes first; the family the font had before stays as the fallback where Verdana is
    // not installed.
    windowFont.setFamilies({QStringLiteral("Verdana"), windowFont.family()});
    setFont(windowFont);
    setAttribute(Qt::WA_StyledBackground);
    // Without tracking, move events arrive only while a button is held, and the resize cursors in
    // mouseMoveEvent would not appear on hover.
    setMouseTracking(true);
    ResourceBinding::BindStyle(this, QStringLiteral("background-color"), K::ControlBackground);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centres the default size in the area left free by task bars and docks. LoadWindowSize
        // may move the window again.
        move(screen->availableGeometry().center() - QPoint(kWidth / 2, kHeight / 2));
    }

    auto* root = new QVBoxLayout(this);
    // A frameless window has no system edges: the margin is the resize grip.
    root->setContentsMargins(kResizeBorder, 0, kResizeBorder, kResizeBorder);
    root->setSpacing(0);
    // The top bar is built before TextEditor exists, though some of its handlers use TextEditor.
    // That works because they only run on later signals: nothing in BuildTopBar may toggle the
    // wrap button or fill the syntax list.
    BuildTopBar();
    root->addWidget(TopBar);
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("EditorContent"));
    BuildContent(content);
    root->addWidget(content, 1);

    searchDebounce_ = new QTimer(this);
    // Single shot: one pause in typing gives one search. PerformSearch reads the box when the
    // timer fires, so it sees the latest text.
    searchDebounce_->setSingleShot(true);
    connect(searchDebounce_, &QTimer::timeout, this, [this] { PerformSearch(SearchBox->text()); });
    loadingTimer_ = new QTimer(this);
    // The tick only refreshes the label. The elapsed time is measured from loadStarted_, so late
    // ticks do not add up to an error.
    loadingTimer_->setInterval(1000);
    connect(loadingTimer_, &QTimer::timeout, this, &EditorWindow::TickLoadingTimer);
}

// Lays the bar out as a grid of three columns: filter and search, the editing tools, the window
// buttons. Most tool buttons come from a table of member function pointers; the ones with a
// toggle, a colour or a connection of their own are written out.
void EditorWindow::BuildTopBar() {
    TopBar = new QWidget(this);
    TopBar->setObjectName(QStringLiteral("TopBar"));
    ToolWindowFrame::StyleTitleBar(TopBar);
    auto* bar = new QGridLayout(TopBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);

    // Column 0: filter and search.
    auto* left = new QWidget(TopBar);
    left->setObjectName(QStringLiteral("FilterAndSearch"));
    left->setMinimumWidth(300);
    auto* leftRow = new QHBoxLayout(left);
    leftRow->setContentsMargins(0, 0, 0, 0);
    leftRow->setSpacing(0);
    FilterBox = TopBarTextBox(left, QStringLiteral("filter by extenstion (.aoc)"), QStringLiteral(".pet"));
    FilterBox->setObjectName(QStringLiteral("FilterBox"));
    FilterBox->setFixedWidth(60);
    FilterButton = ToolbarButton(left, QStringLiteral("Filter"), QStringLiteral("Filter"), 16, K::Text);
    FilterButton->setObjectName(QStringLiteral("FilterButton"));
    SearchBox = TopBarTextBox(left, QStringLiteral("Search"), QStringLiteral("search..."));
    SearchBox->setObjectName(QStringLiteral("SearchBox"));
    SearchBox->setMinimumWidth(140);
    leftRow->addWidget(FilterBox);
    leftRow->addWidget(FilterButton);
    leftRow->addWidget(SearchBox, 1);
    leftRow->addSpacing(8);

    // Column 1: the editing toolbar.
    EditorArea = new QWidget(TopBar);
    EditorArea->setObjectName(QStringLiteral("EditorArea"));
    auto* tools = new QHBoxLayout(EditorArea);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(6);
    // Each tool goes in with no stretch and centred vertically, so the 25-pixel separators line up
    // with the 35-pixel buttons.
    const auto add = [&](QWidget* widget) { tools->addWidget(widget, 0, Qt::AlignVCenter); };
    auto* save = ToolbarButton(EditorArea, QStringLiteral("Save"), QStringLiteral("Save"), 18, K::AccentSecondary);
    save->setObjectName(QStringLiteral("SaveButton"));
    add(save);
    add(ToolbarSeparator(EditorArea));
    const struct {
        const char* name;
        const char* tip;
        const char* kind;
        void (EditorWindow::*handler)();
        std::string_view key;
        bool separatorAfter;
    } buttons[] = {
        {"UndoButton", "Undo", "Undo", &EditorWindow::Undo_Click, K::Text, false},
        {"RedoButton", "Redo", "Redo", &EditorWindow::Redo_Click, K::Text, true},
        {"SelectAllButton", "Select all", "SelectAll", &EditorWindow::SelectAll_Click, K::Text, false},
        {"CopyButton", "Copy", "Copy", &EditorWindow::Copy_Click, K::Text, false},
        {"PasteButton", "Paste", "Paste", &EditorWindow::Paste_Click, K::Text, false},
        {"CutButton", "Cut", "Cut", &EditorWindow::Cut_Click, K::Text, true},
        {"DeleteButton", "Delete", "Delete", &EditorWindow::Delete_Click, K::Danger, true},
    };
    for (const auto& b : buttons) {
        auto* button = ToolbarButton(EditorArea, Q(b.tip), Q(b.kind), 16, b.key);
        button->setObjectName(Q(b.name));
        // The member pointer is copied into the lambda, because `b` is gone by the time the button
        // is clicked.
        connect(button, &QPushButton::clicked, this, [this, h = b.handler] { (this->*h)(); });
        add(button);
        if (b.separatorAfter) add(ToolbarSeparator(EditorArea));
    }
    WordWrapToggle = ToolbarButton(EditorArea, QStringLiteral("Text wrap"), QStringLiteral("Wrap"), 16, K::Text, true);
    WordWrapToggle->setObjectName(QStringLiteral("WordWrapToggle"));
    // toggled, not clicked, so a change made in code by setChecked reaches the editor as well and
    // the two cannot drift apart.
    connect(WordWrapToggle, &QPushButton::toggled, this, [this](bool checked) {
        TextEditor->setLineWrapMode(checked ? EditorTextView::WidgetWidth : EditorTextView::NoWrap);
    });
    add(WordWrapToggle);
    auto* comment = ToolbarButton(EditorArea, QStringLiteral("Comment selected lines"), QStringLiteral("Comment"), 16, K::Text);
    comment->setObjectName(QStringLiteral("CommentButton"));
    connect(comment, &QPushButton::clicked, this, &EditorWindow::CommentSelection_Click);
    add(comment);
    auto* uncomment =
        ToolbarButton(EditorArea, QStringLiteral("Uncomment selected lines"), QStringLiteral("Uncomment"), 16, K::Text);
    uncomment->setObjectName(QStringLiteral("UncommentButton"));
    connect(uncomment, &QPushButton::clicked, this, &EditorWindow::UncommentSelection_Click);
    add(uncomment);
    add(ToolbarSeparator(EditorArea));
    // The layout's own spacing of 6 still applies between the neighbouring widgets, so adding 19
    // makes the gap 25. The 30 further down is made the same way, from 6 and 24.
    tools->addSpacing(25 - 6);
    SyntaxThemeSelector = new QComboBox(EditorArea);
    SyntaxThemeSelector->setObjectName(QStringLiteral("SyntaxThemeSelector"));
    SyntaxThemeSelector->setToolTip(QStringLiteral("Syntax colors"));
    SyntaxThemeSelector->setFixedSize(30, 26);
    SyntaxThemeSelector->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Only the arrow shows; the list opens wide enough for the names.
    ResourceBinding::SetStyle(SyntaxThemeSelector, QStringLiteral("color"), QStringLiteral("transparent"));
    ResourceBinding::SetStyle(SyntaxThemeSelector, QStringLiteral("padding"), QStringLiteral("0px"));
    SyntaxThemeSelector->view()->setMinimumWidth(220);
    // The list would otherwise take over the transparent text colour set on the box, and its names
    // could not be read.
    ResourceBinding::BindStyle(SyntaxThemeSelector->view(), QStringLiteral("color"), K::Text);
    connect(SyntaxThemeSelector, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        // Refilling the list changes the current text too. Without the flag RefreshSyntaxSelector
        // would apply whichever name came up first; the empty text is what a cleared list reports.
        if (updatingSyntaxSelector_ || text.isEmpty()) return;
        TwThemeManager::ApplySyntaxTheme(text.toStdString());
        ApplyEditorTheme();
    });
    add(SyntaxThemeSelector);
    tools->addSpacing(30 - 6);
    button_opengame = ToolbarButton(EditorArea, QStringLiteral("Open Game"), QStringLiteral("OpenGame"), 18, {});
    button_opengame->setObjectName(QStringLiteral("button_opengame"));
    // ToolbarButton returns the button, so its icon is looked up among the children. This green is
    // set once and does not follow the theme.
    if (auto* icon = button_opengame->findChild<TtwIcon*>()) icon->SetForeground(QColor(0x2E, 0xA0, 0x43));
    ResourceBinding::SetStyle(button_opengame, QStringLiteral("border-width"), QStringLiteral("1px"));
    ResourceBinding::SetStyle(button_opengame, QStringLiteral("border-style"), QStringLiteral("solid"));
    ResourceBinding::BindStyle(button_opengame, QStringLiteral("border-color"), K::Border);
    add(button_opengame);

    // Column 2: the window buttons.
    auto* windowButtons = new QWidget(TopBar);
    windowButtons->setObjectName(QStringLiteral("WindowButtons"));
    windowButtons->setFixedWidth(138);
    auto* right = new QHBoxLayout(windowButtons);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    auto* minimize =
        ToolWindowFrame::TitleBarButton(windowButtons, QStringLiteral("Minimize"), "M 1,5 L 9,5", {QStringLiteral("window-control")});
    minimize->setObjectName(QStringLiteral("MinimizeButton"));
    // The minimized bit is added to the state instead of replacing it, so a maximized window comes
    // back maximized.
    connect(minimize, &QPushButton::clicked, this, [this] { setWindowState(windowState() | Qt::WindowMinimized); });
    // The last argument hands out the glyph widget, which UpdateMaxRestoreGlyph needs later to
    // swap it for another.
    MaxRestoreButton = ToolWindowFrame::TitleBarButton(windowButtons, QStringLiteral("Maximize / Restore"), kOneSquare,
                                                       {QStringLiteral("window-control")}, 1.0, &MaxRestoreGlyph);
    MaxRestoreButton->setObjectName(QStringLiteral("MaxRestoreButton"));
    MaxRestoreGlyph->setObjectName(QStringLiteral("MaxRestoreGlyph"));
    connect(MaxRestoreButton, &QPushButton::clicked, this, &EditorWindow::ToggleMaxRestore);
    CloseButton = ToolWindowFrame::TitleBarButton(windowButtons, QStringLiteral("Close"), "M 1,1 L 9,9 M 9,1 L 1,9",
                                                  {QStringLiteral("window-control"), QStringLiteral("close")});
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    // Goes through close(), and so through closeEvent, where the size is saved and the tree freed.
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
    right->addWidget(minimize);
    right->addWidget(MaxRestoreButton);
    right->addWidget(CloseButton);

    bar->addWidget(left, 0, 0);
    bar->addWidget(EditorArea, 0, 1, Qt::AlignCenter);
    bar->addWidget(windowButtons, 0, 2, Qt::AlignRight);
    // The same 3 to 10 as the splitter's stretch factors below, so the search column roughly
    // follows the tree's width. The window buttons get no stretch.
    bar->setColumnStretch(0, 3);
    bar->setColumnStretch(1, 10);
    bar->setColumnMinimumWidth(0, 300);
    // A press on an empty stretch of the bar lands on one of the three column widgets, not on
    // TopBar, so each of them is watched as well. A new column would need the same to drag the
    // window.
    for (QWidget* part : {TopBar, left, EditorArea, windowButtons}) part->installEventFilter(this);
}

// The splitter fills the layout. The loading label and the extraction overlay are children of the
// same widget but in no layout: they are created after the splitter, so they stack above it, and
// are placed by hand.
void EditorWindow::BuildContent(QWidget* parent) {
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    ContentSplitter = new QSplitter(Qt::Horizontal, parent);
    ContentSplitter->setObjectName(QStringLiteral("ContentSplitter"));
    ContentSplitter->setHandleWidth(5);
    // Neither pane can be dragged down to nothing; each stops at its minimum width.
    ContentSplitter->setChildrenCollapsible(false);
    layout->addWidget(ContentSplitter);

    IndexTreeView = new QTreeView(ContentSplitter);
    IndexTreeView->setObjectName(QStringLiteral("IndexTreeView"));
    IndexTreeView->setHeaderHidden(true);
    // Lets the view take one row's height for all of them instead of measuring each, which counts
    // in a tree of many rows.
    IndexTreeView->setUniformRowHeights(true);
    IndexTreeView->setMinimumWidth(300);
    IndexTreeView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    IndexTreeView->verticalScrollBar()->setFixedWidth(12);
    IndexTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QFont treeFont = IndexTreeView->font();
    treeFont.setPixelSize(14);
    IndexTreeView->setFont(treeFont);
    model_ = new ArchiveTreeModel(this);
    IndexTreeView->setModel(model_);
    IndexTreeView->viewport()->installEventFilter(this);  // the node menu

    // The parent chain from here, splitter and then content widget, is what eventFilter uses to
    // recognise the content widget. A widget put in between would stop the overlay from being
    // centred.
    TextEditor = new EditorTextView(ContentSplitter);
    TextEditor->setObjectName(QStringLiteral("TextEditor"));
    TextEditor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TextEditor->verticalScrollBar()->setFixedWidth(12);
    TextEditor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TextEditor, &QWidget::customContextMenuRequested, this, &EditorWindow::ShowEditorContextMenu);
    // Adding them in this order puts the tree on the left and the editor on the right. The indexes
    // of the stretch factors and sizes below depend on it.
    ContentSplitter->addWidget(IndexTreeView);
    ContentSplitter->addWidget(TextEditor);
    ContentSplitter->setStretchFactor(0, 3);
    ContentSplitter->setStretchFactor(1, 10);
    // Sets the first split; the stretch factors above only share out the width that later resizes
    // add or take away.
    ContentSplitter->setSizes({3 * kWidth / 13, 10 * kWidth / 13});
    ResourceBinding::BindStyle(ContentSplitter, QStringLiteral("background-color"), K::ControlBackground);

    TreeLoadingText = new QLabel(parent);
    TreeLoadingText->setObjectName(QStringLiteral("TreeLoadingText"));
    // The label also shows the text of load errors. As plain text, any markup characters in it are
    // shown as they are.
    TreeLoadingText->setTextFormat(Qt::PlainText);
    TreeLoadingText->setMargin(8);
    TreeLoadingText->setAttribute(Qt::WA_StyledBackground);
    ResourceBinding::BindStyle(TreeLoadingText, QStringLiteral("color"), K::Text);
    ResourceBinding::BindStyle(TreeLoadingText, QStringLiteral("background-color"), K::PanelBackground);
    TreeLoadingText->move(8, 8);
    TreeLoadingText->hide();

    ExtractionProgressOverlay = new QFrame(parent);
    ExtractionProgressOverlay->setObjectName(QStringLiteral("ExtractionProgressOverlay"));
    ExtractionProgressOverlay->setFixedSize(540, 72);
    ExtractionProgressOverlay->setAttribute(Qt::WA_StyledBackground);
    ResourceBinding::BindStyle(ExtractionProgressOverlay, QStringLiteral("background-color"), K::PanelBackground);
    ResourceBinding::BindStyle(ExtractionProgressOverlay, QStringLiteral("border-color"), K::Border);
    ResourceBinding::SetStyle(ExtractionProgressOverlay, QStringLiteral("border-width"), QStringLiteral("1px"));
    ResourceBinding::SetStyle(ExtractionProgressOverlay, QStringLiteral("border-style"), QStringLiteral("solid"));
    ResourceBinding::SetStyle(ExtractionProgressOverlay, QStringLiteral("border-radius"), QStringLiteral("4px"));
    auto* overlay = new QVBoxLayout(ExtractionProgressOverlay);
    overlay->setContentsMargins(12, 12, 12, 12);
    overlay->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Extracting directory..."), ExtractionProgressOverlay);
    QFont titleFont = title->font();
    titleFont.setPixelSize(12);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    ResourceBinding::BindStyle(title, QStringLiteral("color"), K::Text);
    overlay->addWidget(title, 0, Qt::AlignHCenter);
    ExtractionProgressBar = new QProgressBar(ExtractionProgressOverlay);
    ExtractionProgressBar->setObjectName(QStringLiteral("ExtractionProgressBar"));
    ExtractionProgressBar->setFixedHeight(25);
    ExtractionProgressBar->setRange(0, 1000);
    ExtractionProgressBar->setValue(0);
    // The bar's built-in percentage is off, since two labels of our own lie on top of it.
    ExtractionProgressBar->setTextVisible(false);
    overlay->addWidget(ExtractionProgressBar);
    auto* barLayout = new QHBoxLayout(ExtractionProgressBar);
    barLayout->setContentsMargins(0, 0, 8, 0);
    ExtractionProgressText = new QLabel(QStringLiteral("Counting files..."), ExtractionProgressBar);
    ExtractionProgressText->setObjectName(QStringLiteral("ExtractionProgressText"));
    ExtractionTimerText = new QLabel(ExtractionProgressBar);
    ExtractionTimerText->setObjectName(QStringLiteral("ExtractionTimerText"));
    for (QLabel* label : {ExtractionProgressText, ExtractionTimerText}) {
        QFont small = label->font();
        small.setPixelSize(11);
        label->setFont(small);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    ResourceBinding::BindStyle(ExtractionProgressText, QStringLiteral("color"), K::Text);
    ResourceBinding::BindStyle(ExtractionTimerText, QStringLiteral("color"), K::MutedText);
    // The stretches on both sides centre the progress text in the room left of the timer. The
    // timer stays at the right end, 8 pixels from the edge.
    barLayout->addStretch(1);
    barLayout->addWidget(ExtractionProgressText);
    barLayout->addStretch(1);
    barLayout->addWidget(ExtractionTimerText);
    ExtractionProgressOverlay->hide();
    parent->installEventFilter(this);  // keeps the overlays placed
}

// ---- window size ---------------------------------------------------------

void EditorWindow::LoadWindowSize() {
    const auto text = ReadEditorWindowSizeFile();
    // Without a saved file the window keeps the default size and its centred place.
    if (!text) return;
    const auto geometry = ParseEditorWindowSize(*text, minimumWidth(), minimumHeight());
    // Size and position are taken separately, so a file may supply one without the other. Within
    // each, only the first value is tested: the parser has to give width with height and left with
    // top. Fractions are rounded, so 1280.5 becomes 1281.
    if (geometry.width) resize(int(std::lround(*geometry.width)), int(std::lround(*geometry.height)));
    if (geometry.left) move(*geometry.left, *geometry.top);
}

// A maximized, minimized or full-screen window does not have its normal geometry. Leaving the file
// untouched then keeps the last normal size for the next start.
void EditorWindow::SaveWindowSize() {
    if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) return;
    const auto text = FormatEditorWindowSize(width(), height(), x(), y(), minimumWidth(), minimumHeight());
    // No text means there is nothing fit to store, and the earlier file stays.
    if (text) WriteEditorWindowSizeFile(*text);
}

// ---- tree loading --------------------------------------------------------

void EditorWindow::ClearEditorAndSelection(bool hideEditor) {
    // The file and the selection are let go before the model is emptied, as they belong to nodes
    // of the tree that is about to disappear. The editor is left empty and read-only.
    ClearLoadedFile();
    lastSelected_.reset();
    ++openGeneration_;
    TextEditor->setPlainText(QString());
    TextEditor->document()->clearUndoRedoStacks();
    TextEditor->setReadOnly(true);
    if (hideEditor) TextEditor->hide();
    IndexTreeView->clearSelection();
    model_->Clear();
}

void EditorWindow::StopLoadingTimer() { loadingTimer_->stop(); }

void EditorWindow::TickLoadingTimer() {
    // Time comes from the Now seam, so a replaced clock drives the label too.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(seams_.Now() - loadStarted_);
    TreeLoadingText->setText(Q(kLoadingTree + ": " + FormatTreeLoadElapsed(elapsed)));
    // The label is in no layout, so it has to be fitted to each new text by hand.
    TreeLoadingText->adjustSize();
}

// Starts a tree load unless one is running, or one was already done and no reload is forced. Both
// flags go up before the task starts, so a second call during the load returns at once. The
// handlers run through `finish`, which lowers reloadingTree_ and stops the label's timer.
void EditorWindow::EnsureTreeLoadedAsync(bool forceReload) {
    if (reloadingTree_ || (treeLoaded_ && !forceReload)) return;
    reloadingTree_ = true;
    treeLoaded_ = true;
    // A forced reload empties the window first, so no row, file or search result of the old tree
    // can be used while the new one is being built.
    if (forceReload) {
        ClearEditorAndSelection(true);
        narrowing_.Clear();
    }
    TreeLoadingText->show();
    TreeLoadingText->raise();
    // The start time is set before the first tick, which reads it. That tick fills the label at
    // once instead of a second later.
    loadStarted_ = seams_.Now();
    TickLoadingTimer();
    loadingTimer_->start();

    // What the background work hands over in one piece. Ready tells "no session" from a session
    // whose tree is empty. Session is held weakly, so keeping a result does not keep the session
    // alive.
    struct Loaded {
        bool Ready = false;
        TreeNodeList Roots;
        std::shared_ptr<const TreeNameTable> Names;
        std::int32_t Version = -1;
        std::weak_ptr<VuVereZaz::VuZuviRireZorariv> Session;
    };
    // Copied to a local so that the background work captures the host pointer and not the window.
    IEditorHost* host = host_;
    // The shared ending. The signal goes out last, with reloadingTree_ already down, so a listener
    // may start another load.
    const auto finish = [this] {
        reloadingTree_ = false;
        StopLoadingTimer();
        emit TreeLoadFinished();
    };
    loadTask_ = RunInBackground<Loaded>(
        this,
        [host](std::stop_token token, const auto&) {
            Loaded loaded;
            // Returns with Ready still false, which the completion handler turns into a message.
            if (host == nullptr || !host->EnsureTwCoreSessionReadyForEditorAsync()) return loaded;
            const auto tree = host->GetOrBuildTwCoreTree();
            loaded.Ready = true;
            // A session that yields no tree still counts as ready and is shown as an empty list.
            if (tree) loaded.Roots.assign(tree->Children().begin(), tree->Children().end());
            // Searches of a large tree read this table; built here, off the UI thread.
            if (CountNodes(loaded.Roots, kParallelSearchNodeCount) > kParallelSearchNodeCount) {
                // Smaller trees leave Names null.
                loaded.Names = TreeNameTable::Build(loaded.Roots, token);
            }
            loaded.Version = host->TwCoreTreeVersion();
            loaded.Session = host->Session();
            return loaded;
        },
        TaskHandlers<Loaded>{
            .OnProgress = {},
            .OnCompleted =
                [this, finish](Loaded loaded) {
                    if (!loaded.Ready) {
                        // Said plainly: an empty tree alone would look like an empty archive.
                        TreeLoadingText->setText(QStringLiteral("No archive is open, so there is no tree to show."));
                        TreeLoadingText->adjustSize();
                        finish();
                        return;
                    }
                    // narrowing_ takes the roots first, since ShowTree is then given the list that
                    // narrowing_ holds. RunNarrowing later compares against that same pointer to
                    // tell the full tree from a narrowed one.
                    narrowing_.SetRoots(std::move(loaded.Roots), std::move(loaded.Names));
                    ShowTree(narrowing_.Roots(), false);
                    loadedTreeVersion_ = loaded.Version;
                    treeSession_ = loaded.Session;
                    TextEditor->show();
                    TreeLoadingText->setText(Q(kLoadingTree + "..."));
                    TreeLoadingText->hide();
                    finish();
                    if (pendingSelectPath_) {
                        // The path is taken out of the member before the selection is set.
                        // setCurrentIndex runs the selection handler straight away, and that
                        // handler must not find the old request still pending.
                        const std::string path = *std::exchange(pendingSelectPath_, std::nullopt);
                        const auto roots = narrowing_.Roots();
                        // Only a file node is selected. A path that has vanished from the new
                        // tree, or now names a directory, is dropped without a message.
                        if (auto node = roots ? FindNodeByPath(*roots, path) : nullptr;
                            node && dynamic_cast<VuVereZaz::ITwCoreFileNode*>(node.get())) {
                            const QModelIndex index = model_->IndexOfPath(node->Path());
                            if (index.isValid()) {
                                // Opens each ancestor up to the root, or the selected row would
                                // sit hidden inside a closed directory.
                                for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) IndexTreeView->expand(up);
                                // The selection opens the file knowing it is the retry.
                                IndexTreeView->setCurrentIndex(index);
                            }
                        }
                        // Lowered only after the selection has run. If the file turns out stale
                        // again, ReloadTreeAndSelectPathAsync sees the flag and returns, so there
                        // is one retry and not a loop.
                        retryingStaleSelection_ = false;
                    }
                },
            .OnFailed =
                [this, finish](const VuVereZaz::TwError& error) {
                    // Lets a later call without forceReload try again.
                    treeLoaded_ = false;
                    loadedTreeVersion_ = -1;
                    // With the roots gone, HasRoots is false and the search and filter boxes do
                    // nothing until a load succeeds.
                    narrowing_.Clear();
                    ClearEditorAndSelection(true);
                    TreeLoadingText->setText(QStringLiteral("Could not load the tree: ") + Q(error.what()));
                    TreeLoadingText->adjustSize();
                    // The wish to select belongs to the failed load. Dropping it, and the retry
                    // flag with it, keeps a later load from jumping to an old path.
                    pendingSelectPath_.reset();
                    retryingStaleSelection_ = false;
                    finish();
                },
            .OnCancelled = {},
        });
}

// Recovers from a selection that no longer matches the archive: it drops the host's cached tree,
// notes the path and forces a reload, whose completion handler selects the path again. A call
// during such a retry, or without a host, does nothing.
void EditorWindow::ReloadTreeAndSelectPathAsync(const std::string& path) {
    if (retryingStaleSelection_ || host_ == nullptr) return;
    retryingStaleSelection_ = true;
    host_->InvalidateTwCoreTreeCache();
    // Stored before the load starts. If a load is already running, the call below returns early
    // and the running one picks the path up when it completes.
    pendingSelectPath_ = path;
    EnsureTreeLoadedAsync(true);
    // With no load under way there is no handler left to lower the flag, and it would block every
    // later retry.
    if (!reloadingTree_) retryingStaleSelection_ = false;
}

// Puts the list in the model and, for a narrowed one, opens its directories so the hits show
// without clicking. The full tree is shown closed.
void EditorWindow::ShowTree(const std::shared_ptr<const TreeNodeList>& nodes, bool expandWrappers) {
    model_->SetRoots(nodes);
    if (!expandWrappers) return;
    for (int row = 0; row < model_->rowCount(); ++row) ExpandAllDirectories(model_->index(row, 0));
}

// Opens only the directories that narrowing made and stops at any other node. With a filtered
// directory inside a filtered directory holding an ordinary one, the first two open and the third
// stays closed, so ordinary subtrees are not walked.
void EditorWindow::ExpandAllDirectories(const QModelIndex& index) {
    if (dynamic_cast<const FilteredDirectoryNode*>(model_->NodeAt(index)) == nullptr) return;
    IndexTreeView->expand(index);
    for (int row = 0; row < model_->rowCount(index); ++row) ExpandAllDirectories(model_->index(row, 0, index));
}

// ---- search and filter ---------------------------------------------------

void EditorWindow::RunNarrowing(std::function<ArchiveTreeNarrowing::Results(std::stop_token)> walk) {
    // A newer keystroke stops the older walk and drops its result.
    narrowingTask_.Cancel();
    // Each walk carries its own number. If walk 7 has finished and its result is waiting when a
    // keystroke starts walk 8, the handler finds 7 against 8 and drops it, so an old result cannot
    // replace a newer one.
    const std::uint64_t generation = ++narrowingGeneration_;
    narrowingTask_ = RunInBackground<ArchiveTreeNarrowing::Results>(
        this, [walk = std::move(walk)](std::stop_token token, const auto&) { return walk(token); },
        TaskHandlers<ArchiveTreeNarrowing::Results>{
            .OnProgress = {},
            .OnCompleted =
                [this, generation](ArchiveTreeNarrowing::Results results) {
                    // A null result means the walk produced nothing to show; the tree on screen
                    // stays.
                    if (generation != narrowingGeneration_ || !results) return;
                    // Compares pointers: getting the full list back means nothing was narrowed,
                    // and it is shown closed. Any other list is shown with its directories open.
                    ShowTree(results, results != narrowing_.Roots());
                    emit NarrowingFinished();
                },
            .OnFailed = [](const VuVereZaz::TwError&) {},  // a failed search shows nothing new
            .OnCancelled = {},
        });
}

void EditorWindow::PerformSearch(const QString& text) {
    // Enter can arrive while the timer is still running; without this the same search would run a
    // second time.
    searchDebounce_->stop();
    if (!narrowing_.HasRoots()) return;
    // The text is copied before the walk starts, so the background thread does not touch the
    // widget.
    RunNarrowing([this, text = text.toStdString()](std::stop_token token) { return narrowing_.Search(text, token); });
}

// Applies the extension filter and then, if the search box holds anything after normalizing, the
// search, both in one background walk. A null from the filter is passed on as it is, and
// RunNarrowing then leaves the tree alone. Both boxes are read here, on the UI thread.
void EditorWindow::ApplyFilterFromTextBox() {
    if (!narrowing_.HasRoots()) return;
    const std::string filter = FilterBox->text().toStdString();
    const std::string search = SearchBox->text().toStdString();
    RunNarrowing([this, filter, search](std::stop_token token) -> ArchiveTreeNarrowing::Results {
        auto filtered = narrowing_.ApplyFilter(filter, token);
        if (!filtered || NormalizeSearchText(search).empty()) return filtered;
        return narrowing_.Search(search, token);
    });
}

// ---- theme ---------------------------------------------------------------

void EditorWindow::ApplyEditorTheme() {
    const TwThemePalette& theme = TwThemeManager::Current();
    const TwSyntaxPalette syntax = TwThemeManager::CurrentSyntax();
    // These colours are set as fixed values, not bound to a resource key, so this method has to
    // run again after each theme or syntax change. The background comes from the window theme, the
    // text colour from the syntax palette.
    ResourceBinding::SetStyle(TextEditor, QStringLiteral("background-color"), ToStyleColor(theme.EditorBackground));
    ResourceBinding::SetStyle(TextEditor, QStringLiteral("color"), ToStyleColor(syntax.Foreground));
    TextEditor->SetLineNumbersForeground(ToQColor(theme.EditorLineNumbers));
    // The toolbar's buttons are flat; hover, press and the wrap toggle's
    // checked state show on their background.
    const QString flat = QStringLiteral(
                             "QPushButton { background: transparent; border: 0px; padding: 0px; margin: 0px; }"
                             "QPushButton:hover { background: %1; border: 1px solid %2; }"
                             "QPushButton:pressed, QPushButton:checked { background: %3; }")
                             .arg(ToStyleColor(theme.ControlHoverBackground), ToStyleColor(theme.FocusBorder),
                                  ToStyleColor(theme.ControlPressedBackground));
    // A sheet on EditorArea reaches all the buttons inside it. FilterButton sits in the search
    // column, outside it, and needs its own copy.
    EditorArea->setStyleSheet(flat);
    FilterButton->setStyleSheet(flat);
    // The text already coloured keeps the old palette until it is highlighted again.
    if (colorizer_) colorizer_->rehighlight();
}

void EditorWindow::RefreshSyntaxSelector() {
    // Raised for the whole refill, because clearing, adding the first name and choosing the
    // current one can each signal a text change. Lowered at the end, so that the user's own
    // choices count again.
    updatingSyntaxSelector_ = true;
    SyntaxThemeSelector->clear();
    for (const auto& name : TwThemeManager::SyntaxDisplayNames()) SyntaxThemeSelector->addItem(Q(name));
    SyntaxThemeSelector->setCurrentText(Q(TwThemeManager::CurrentSyntaxDisplayName()));
    updatingSyntaxSelector_ = false;
}

// ---- chrome --------------------------------------------------------------

bool EditorWindow::IsInteractivePointerSource(const QWidget* source) {
    // Walks up from the widget under the pointer, so a part inside a combo box or button counts as
    // that control. A null source gives false.
    for (const QWidget* w = source; w; w = w->parentWidget()) {
        if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
            qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSlider*>(w)) {
            return true;
        }
    }
    return false;
}

// Starts a window move on a left press on bare bar and returns true, which makes the filter
// swallow the press. Presses on controls return false and reach the control. A double press
// toggles the maximized state and also returns false; eventFilter deals with that case itself.
bool EditorWindow::TopBar_PointerPressed(QWidget* source, Qt::MouseButton button, bool doublePress) {
    if (button != Qt::LeftButton || IsInteractivePointerSource(source)) return false;
    if (doublePress) {
        ToggleMaxRestore();
        return false;
    }
    seams_.StartMove(windowHandle());
    return true;
}

void EditorWindow::ToggleMaxRestore() {
    // Only the maximized bit is changed; the other state bits are carried over.
    setWindowState(windowState() & Qt::WindowMaximized ? windowState() & ~Qt::WindowMaximized
                                                         : windowState() | Qt::WindowMaximized);
    UpdateMaxRestoreGlyph();
}

// Runs from the constructor, from ToggleMaxRestore and on each window state change. The stored
// path data lets repeated calls return before anything is rebuilt.
void EditorWindow::UpdateMaxRestoreGlyph() {
    const QString data = Q((windowState() & Qt::WindowMaximized) ? kTwoSquares : kOneSquare);
    if (data == maxRestoreGlyphData_) return;
    maxRestoreGlyphData_ = data;
    // A path's geometry is fixed when it is made, so the glyph is made anew.
    auto* glyph = new VectorPath(data.toStdString(), QSize(10, 10), MaxRestoreButton);
    glyph->setObjectName(QStringLiteral("MaxRestoreGlyph"));
    glyph->BindStroke(K::Text);
    auto* layout = MaxRestoreButton->layout();
    delete layout->replaceWidget(MaxRestoreGlyph, glyph);  // the returned layout item is ours
    // The old glyph is deleted only once the new one has its place in the layout, and the member
    // is moved on directly after, so the next swap does not work on a deleted widget.
    delete MaxRestoreGlyph;
    MaxRestoreGlyph = glyph;
}

void EditorWindow::changeEvent(QEvent* event) {
    // Also catches changes the window system makes by itself, which do not pass through
    // ToggleMaxRestore.
    if (event->type() == QEvent::WindowStateChange) UpdateMaxRestoreGlyph();
    QWidget::changeEvent(event);
}

// Turns a point into the edges a press there would drag; two edges mean a corner. In a window 800
// wide, x = 4 is the left edge and 5 is none, 794 is none and 795 is the right edge. The top strip
// is only 2 pixels deep. A maximized window has no edges.
Qt::Edges EditorWindow::EdgesAt(QPoint position) const {
    Qt::Edges edges;
    if (windowState() & Qt::WindowMaximized) return edges;
    if (position.x() < kResizeBorder) edges |= Qt::LeftEdge;
    if (position.x() >= width() - kResizeBorder) edges |= Qt::RightEdge;
    if (position.y() >= height() - kResizeBorder) edges |= Qt::BottomEdge;
    if (position.y() < 2) edges |= Qt::TopEdge;
    return edges;
}

// Gets presses on the margin and those that child widgets ignore, with the position mapped to this
// window. An edge starts a resize; any other left press starts a move.
void EditorWindow::mousePressEvent(QMouseEvent* event) {
    const Qt::Edges edges = EdgesAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && edges) {
        seams_.StartResize(windowHandle(), edges);
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) seams_.StartMove(windowHandle());
    QWidget::mousePressEvent(event);
}

void EditorWindow::mouseMoveEvent(QMouseEvent* event) {
    const Qt::Edges edges = EdgesAt(event->position().toPoint());
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        setCursor((edges & Qt::LeftEdge) ? Qt::SizeBDiagCursor : Qt::SizeFDiagCursor);
    } else if (horizontal) {
        setCursor(Qt::SizeHorCursor);
    } else if (vertical) {
        setCursor(Qt::SizeVerCursor);
    } else {
        unsetCursor();
    }
    QWidget::mouseMoveEvent(event);
}

// One filter serves the tree's viewport, the content widget, the top bar with its columns, and the
// two text boxes. Returning true keeps the event from the watched widget; whatever is not handled
// goes to the base class.
bool EditorWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && watched == IndexTreeView->viewport()) {
        return IndexTreeView_PointerPressed_Direct(static_cast<QMouseEvent*>(event));
    }
    if (event->type() == QEvent::Resize && watched == TextEditor->parentWidget()->parentWidget()) {
        auto* content = static_cast<QWidget*>(watched);
        // Centres the overlay: in a content area of 1000×600 the 540×72 frame goes to 230, 264.
        // The event is not swallowed, so the content widget still handles its own resize.
        ExtractionProgressOverlay->move((content->width() - ExtractionProgressOverlay->width()) / 2,
                                        (content->height() - ExtractionProgressOverlay->height()) / 2);
    }
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
        (watched == TopBar || (watched->isWidgetType() && static_cast<QWidget*>(watched)->parentWidget() == TopBar))) {
        const auto* press = static_cast<QMouseEvent*>(event);
        auto* bar = static_cast<QWidget*>(watched);
        QWidget* source = bar->childAt(press->position().toPoint());
        // No child under the pointer means a press on the bar itself.
        if (!source) source = bar;
        const bool handled =
            TopBar_PointerPressed(source, press->button(), event->type() == QEvent::MouseButtonDblClick);
        // A left double press on bare bar is swallowed here although the call above returned
        // false. Left alone it would travel up to the window, where Qt's default double-click
        // handler calls mousePressEvent, and that would start a move right after the toggle.
        return handled || (event->type() == QEvent::MouseButtonDblClick && press->button() == Qt::LeftButton &&
                           !IsInteractivePointerSource(source));
    }
    if (event->type() == QEvent::KeyPress && (watched == SearchBox || watched == FilterBox)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (!enter && key->key() != Qt::Key_Escape) return false;
        if (watched == SearchBox) {
            if (enter) {
                PerformSearch(SearchBox->text());
            } else {
                // Clearing the text signals textChanged, which starts the delayed search, so no
                // direct call is needed here. The filter box has no such connection, so its Escape
                // branch applies the filter itself.
                SearchBox->setText(QString());
            }
        } else if (enter) {
            ApplyFilterFromTextBox();
        } else {
            FilterBox->setText(QString());
            ApplyFilterFromTextBox();
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- closing -------------------------------------------------------------

void EditorWindow::ReleaseTreeMemory() {
    CloseContextMenu();
    ClearLoadedFile();
    lastSelected_.reset();
    IndexTreeView->clearSelection();
    model_->Clear();
    // The timer and both tasks are stopped before narrowing_ is cleared. A late search or a
    // finishing load would otherwise fill the emptied model again behind the closed window.
    searchDebounce_->stop();
    narrowingTask_.Cancel();
    loadTask_.Cancel();
    narrowing_.Clear();
}

void EditorWindow::closeEvent(QCloseEvent* event) {
    // Saved before the base class decides, while the window still has its geometry on screen.
    SaveWindowSize();
    QWidget::closeEvent(event);
    // A refused close leaves the window in use, so its tree must stay. Closed goes out last, after
    // the tree has been let go.
    if (!event->isAccepted()) return;
    ReleaseTreeMemory();
    emit Closed();
}

// ---- text commands -------------------------------------------------------

void EditorWindow::Undo_Click() { TextEditor->undo(); }
void EditorWindow::Redo_Click() { TextEditor->redo(); }
void EditorWindow::Copy_Click() { TextEditor->copy(); }
void EditorWindow::Paste_Click() { TextEditor->paste(); }
void EditorWindow::Cut_Click() { TextEditor->cut(); }

void EditorWindow::SelectAll_Click() {
    // The toolbar buttons take no focus, so it may still be in the search box. Moving it here
    // makes the next key act on the selection.
    TextEditor->setFocus();
    TextEditor->selectAll();
}

// Removes the selection or, without one, the character after the caret, as the Delete key does.
// The edit goes through a cursor straight into the document, where the view's read-only flag does
// not apply, so the flag is checked here first.
void EditorWindow::Delete_Click() {
    if (TextEditor->isReadOnly()) return;
    QTextCursor cursor = TextEditor->textCursor();
    if (cursor.hasSelection()) {
        cursor.removeSelectedText();
    } else {
        cursor.deleteChar();
    }
    // textCursor() returned a copy; handing it back puts the view's caret where the deletion
    // happened.
    TextEditor->setTextCursor(cursor);
}

void EditorWindow::CommentSelection_Click() { ToggleSelectedLinesComment(true); }
void EditorWindow::UncommentSelection_Click() { ToggleSelectedLinesComment(false); }

void EditorWindow::ToggleSelectedLinesComment(bool comment) {
    QTextDocument* document = TextEditor->document();
    if (document->isEmpty()) return;
    const QTextCursor cursor = TextEditor->textCursor();
    const int start = cursor.selectionStart();
    // The range is passed as start and length: a selection from 10 to 25 gives 10 and 15, and a
    // bare caret gives length 0. selectionStart is the smaller end whichever way the user dragged.
    ToggleLinesComment(*document, GetSelectedLineRange(*document, start, cursor.selectionEnd() - start), comment);
    TextEditor->setFocus();
}

void EditorWindow::CloseContextMenu() {
    if (currentNodeContextMenu_) currentNodeContextMenu_->close();
    // The pointer is dropped along with the menu, so a second call does nothing.
    currentNodeContextMenu_ = nullptr;
}

void EditorWindow::ShowEditorContextMenu(QPoint position) {
    // The menu is built on first use and kept for later ones. It belongs to the window and goes
    // with it.
    if (!editorContextMenu_) {
        editorContextMenu_ = new QMenu(this);
        editorContextMenu_->setObjectName(QStringLiteral("EditorTextContextFlyout"));
        const struct {
            const char* header;
            const char* kind;
            void (EditorWindow::*handler)();
            bool separatorAfter;
        } items[] = {
            {"Copy", "Copy", &EditorWindow::Copy_Click, false},
            {"Paste", "Paste", &EditorWindow::Paste_Click, false},
            {"Cut", "Cut", &EditorWindow::Cut_Click, true},
            {"Undo", "Undo", &EditorWindow::Undo_Click, false},
            {"Redo", "Redo", &EditorWindow::Redo_Click, true},
            {"Select All", "SelectAll", &EditorWindow::SelectAll_Click, false},
            {"Delete", "Delete", &EditorWindow::Delete_Click, false},
        };
        for (const auto& item : items) {
            QAction* action = editorContextMenu_->addAction(Q(item.header));
            action->setObjectName(Q(item.header));
            connect(action, &QAction::triggered, this, [this, h = item.handler] { (this->*h)(); });
            if (item.separatorAfter) editorContextMenu_->addSeparator();
        }
    }
    // For a scroll area Qt reports the menu position in viewport coordinates, so it is mapped from
    // the viewport and not from the editor. popup returns at once; the actions arrive later
    // through their signals.
    editorContextMenu_->popup(TextEditor->viewport()->mapToGlobal(position));
}

// Registers a factory, not a window: each call makes a new EditorWindow without host or parent,
// and nothing here keeps the pointer.
void RegisterEditorWindowPage() {
    PageRegistry::Register(EditorWindow::kPage, [] { return static_cast<QObject*>(new EditorWindow); });
}

}  // namespace tw
