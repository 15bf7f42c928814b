/*
 * Builds and runs the ignore-list editor, a frameless dialog that draws its own top bar. The
 * constructor lays out the controls, settles the old and new file places, restores the size and
 * loads the text, and connects the text box to SaveContent only after that. From then on each edit
 * goes through IgnoreListStore to disk. OK fills result_ before it accepts, and closing passes
 * through done(), which saves size and text once more. Window state changes arrive in changeEvent
 * and swap the maximise drawing, while mouse events of the bar arrive in eventFilter and drag the
 * window.
 */
#include "engine/ui/IgnoreListWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>
#include <array>
#include <fstream>
#include <iterator>

#include "app/ui/PageRegistry.h"
#include "app/ui/ResourceBinding.h"
#include "app/ui/ShellStyles.h"
#include "app/ui/TtwIcon.h"
#include "core/base/AtomicFile.h"
#include "engine/IgnoreListStore.h"

namespace tw {
namespace {

namespace K = ResourceKeys;

constexpr int kTopBarHeight = 35;

// Indexed by interface language: 0 English, 1 Chinese, 2 Korean, 3 Portuguese, 4 Russian. The
// clamp in GetTitle relies on there being exactly five.
const std::array<const char*, 5> kTitles = {"Ignore List", "忽略列表", "무시 목록", "Lista de ignorados",
                                            "Список игнорирования"};

}  // namespace

// An index outside the table takes the nearest end: -1 gives the English title, 9 the Russian one.
QString IgnoreListWindow::GetTitle(int language) {
    const int clamped = language < 0 ? 0 : language > 4 ? 4 : language;
    return QString::fromUtf8(kTitles[std::size_t(clamped)]);
}

std::filesystem::path IgnoreListWindow::WindowSizeFilePath() {
    return IgnoreListStore::DirectoryPath() / "ignoreListWindowSize.txt";
}

// The old size file lay beside the old list file under the same name, so its folder is taken from
// that path.
std::filesystem::path IgnoreListWindow::LegacyWindowSizeFilePath() {
    return IgnoreListStore::LegacyFilePath().parent_path() / "ignoreListWindowSize.txt";
}

void IgnoreListWindow::EnsureDefaultIgnoreListExists() { IgnoreListStore::EnsureDefaultExists(0); }

std::vector<std::string> IgnoreListWindow::LoadActiveIgnoreList() { return IgnoreListStore::LoadActiveEntries(); }

// The order matters here: controls first, then the file moves, then size and text, and the change
// signal last. An exception from loading the text leaves the constructor, so the caller gets no
// window.
IgnoreListWindow::IgnoreListWindow(int language, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("IgnoreListWindow"));
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(14);
    setFont(font);
    setWindowTitle(GetTitle(language));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(kDefaultWidth, kDefaultHeight);
    setAttribute(Qt::WA_StyledBackground);
    ResourceBinding::BindStyle(this, QStringLiteral("background-color"), K::ControlBackground);
    ResourceBinding::BindStyle(this, QStringLiteral("color"), K::Text);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    TopBar = new QWidget(this);
    TopBar->setObjectName(QStringLiteral("TopBar"));
    TopBar->setFixedHeight(kTopBarHeight);
    // Asks Qt to draw the style-sheet background and border on this plain QWidget, which the line
    // under the bar depends on.
    TopBar->setAttribute(Qt::WA_StyledBackground);
    ResourceBinding::BindStyle(TopBar, QStringLiteral("border-color"), K::Border);
    // The widths run top, right, bottom, left, so only the bottom edge gets a line.
    ResourceBinding::SetStyle(TopBar, QStringLiteral("border-width"), QStringLiteral("0px 0px 1px 0px"));
    ResourceBinding::SetStyle(TopBar, QStringLiteral("border-style"), QStringLiteral("solid"));
    // A frameless window has no system title bar to drag, so eventFilter watches this one instead.
    TopBar->installEventFilter(this);
    auto* bar = new QHBoxLayout(TopBar);
    bar->setContentsMargins(12, 0, 0, 0);
    bar->setSpacing(0);
    auto* title = new QLabel(windowTitle(), TopBar);
    // Lets presses on the title fall through to TopBar, so the window can be dragged by its title
    // too.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    ResourceBinding::BindStyle(title, QStringLiteral("color"), K::Text);
    bar->addWidget(title, 1, Qt::AlignVCenter);
    MinimizeButton = WindowButton("MinimizeButton", "Minimize", "M 1,5 L 9,5", nullptr);
    // This drawing's pointer is kept because UpdateMaxRestoreGlyph swaps it with the maximised
    // one; the other two buttons never change theirs and pass null.
    MaxRestoreButton = WindowButton("MaxRestoreButton", "Maximize / Restore", kNormalGlyph, &normalGlyph_);
    maximisedGlyph_ = new VectorPath(kMaximisedGlyph, QSize(10, 10), MaxRestoreButton);
    maximisedGlyph_->BindStroke(K::Text);
    maximisedGlyph_->SetStrokeThickness(1.2);
    MaxRestoreButton->layout()->addWidget(maximisedGlyph_);
    // layout() gives the QLayout base, whose addWidget takes no alignment, so it is set
    // separately.
    MaxRestoreButton->layout()->setAlignment(maximisedGlyph_, Qt::AlignCenter);
    // Must be set before the first UpdateMaxRestoreGlyph, which does nothing while it is null.
    MaxRestoreGlyph = normalGlyph_;
    CloseButton = WindowButton("CloseButton", "Close", "M 1,1 L 9,9 M 9,1 L 1,9", nullptr);
    SetStyleClasses(CloseButton, {QStringLiteral("window-control"), QStringLiteral("close")});
    for (auto* b : {MinimizeButton, MaxRestoreButton, CloseButton}) bar->addWidget(b, 0, Qt::AlignVCenter);
    connect(MinimizeButton, &QPushButton::clicked, this, &IgnoreListWindow::MinimizeButton_Click);
    connect(MaxRestoreButton, &QPushButton::clicked, this, &IgnoreListWindow::MaxRestoreButton_Click);
    connect(CloseButton, &QPushButton::clicked, this, &IgnoreListWindow::CloseButton_Click);
    outer->addWidget(TopBar);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(15, 15, 15, 0);
    content = new QPlainTextEdit(this);
    content->setObjectName(QStringLiteral("content"));
    content->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Makes Qt emit customContextMenuRequested in place of showing the built-in menu; the
    // connection further down opens our own.
    content->setContextMenuPolicy(Qt::CustomContextMenu);
    body->addWidget(content, 1);
    outer->addLayout(body, 1);

    button = new QPushButton(QStringLiteral("OK"), this);
    button->setObjectName(QStringLiteral("button"));
    QFont buttonFont = button->font();
    buttonFont.setPixelSize(16);
    button->setFont(buttonFont);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter could then click
    // them.
    button->setAutoDefault(false);
    // 50 below the text box: the button's height and its margin of 10 around it.
    auto* row = new QHBoxLayout;
    // Of the fixed 50 below, 10 above and 10 below leave 30 for the button.
    row->setContentsMargins(10, 10, 10, 10);
    row->addStretch();
    row->addWidget(button);
    row->addStretch();
    auto* bottom = new QWidget(this);
    bottom->setFixedHeight(50);
    // Setting the layout also makes the button a child of this widget, though it was created on
    // the window.
    bottom->setLayout(row);
    outer->addWidget(bottom);
    connect(button, &QPushButton::clicked, this, &IgnoreListWindow::Button_Click);

    BuildContextMenu();
    connect(content, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { DefaultTextBoxContextFlyout->popup(content->mapToGlobal(at)); });

    // The legacy size file moves next to the list, then the size is restored.
    IgnoreListStore::EnsureMigrated();
    // Has to come before RestoreWindowSize, which reads the new path only.
    IgnoreListStore::MoveLegacyFile(LegacyWindowSizeFilePath(), WindowSizeFilePath());
    RestoreWindowSize();

    // While this is set SaveContent returns at once, so a half-loaded box cannot overwrite the
    // stored list. It is cleared on the failure path as well.
    loading_ = true;
    try {
        content->setPlainText(QString::fromStdString(IgnoreListStore::LoadText(language)));
    } catch (...) {
        loading_ = false;
        throw;
    }
    loading_ = false;
    // Connected after the load, so that filling the box does not count as an edit and write the
    // file again.
    connect(content, &QPlainTextEdit::textChanged, this, &IgnoreListWindow::SaveContent);
    // Until this call both drawings sit in the button; it hides the one that does not fit the
    // current state.
    UpdateMaxRestoreGlyph();
}

// Needs TopBar to exist, as the button becomes its child. The drawing is a child of the button and
// is reported through path when the caller passes one.
QPushButton* IgnoreListWindow::WindowButton(const char* name, const char* toolTip, const char* glyph,
                                            VectorPath** path) {
    auto* b = new QPushButton(TopBar);
    b->setObjectName(QString::fromLatin1(name));
    SetStyleClasses(b, {QStringLiteral("window-control")});
    b->setToolTip(QString::fromLatin1(toolTip));
    b->setAutoDefault(false);
    // Clicking a window button leaves the keyboard focus in the text box.
    b->setFocusPolicy(Qt::NoFocus);
    auto* drawing = new VectorPath(glyph, QSize(10, 10), b);
    drawing->BindStroke(K::Text);
    drawing->SetStrokeThickness(1.2);
    auto* layout = new QHBoxLayout(b);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(drawing, 0, Qt::AlignCenter);
    if (path) *path = drawing;
    return b;
}

// Fills the menu from a table. UnknownKey marks entries that show no shortcut, and a null command
// marks Delete, for which QPlainTextEdit has no slot.
void IgnoreListWindow::BuildContextMenu() {
    DefaultTextBoxContextFlyout = new QMenu(this);
    DefaultTextBoxContextFlyout->setObjectName(QStringLiteral("DefaultTextBoxContextFlyout"));
    struct Item {
        const char* text;
        const char* icon;
        QKeySequence::StandardKey gesture;
        void (QPlainTextEdit::*command)();
    };
    const Item items[] = {
        {"Cut", "Cut", QKeySequence::Cut, &QPlainTextEdit::cut},
        {"Copy", "Copy", QKeySequence::Copy, &QPlainTextEdit::copy},
        {"Paste", "Paste", QKeySequence::Paste, &QPlainTextEdit::paste},
        {"Undo", "Undo", QKeySequence::UnknownKey, &QPlainTextEdit::undo},
        {"Redo", "Redo", QKeySequence::UnknownKey, &QPlainTextEdit::redo},
        {"Select All", "SelectAll", QKeySequence::UnknownKey, &QPlainTextEdit::selectAll},
        {"Delete", "Delete", QKeySequence::UnknownKey, nullptr},
    };
    for (const auto& item : items) {
        // The icon widget lives only for this pass; grab() turns it into a picture that the action
        // keeps. Its colour is therefore the palette's at build time and does not follow a later
        // change.
        TtwIcon icon(QString::fromLatin1(item.icon));
        icon.SetIconSize(16);
        icon.resize(16, 16);
        icon.SetForeground(palette().color(QPalette::Text));
        auto* action = DefaultTextBoxContextFlyout->addAction(QIcon(icon.grab()), QString::fromLatin1(item.text));
        action->setObjectName(QString::fromLatin1(item.icon));
        if (item.gesture != QKeySequence::UnknownKey) action->setShortcut(QKeySequence(item.gesture));
        action->setShortcutVisibleInContextMenu(item.gesture != QKeySequence::UnknownKey);
        if (item.command) {
            connect(action, &QAction::triggered, content, item.command);
        } else {
            // textCursor() returns a copy, but removing through it edits the document itself.
            // Without a selection nothing happens.
            connect(action, &QAction::triggered, content, [this] { content->textCursor().removeSelectedText(); });
        }
    }
}

// With no file, or with text that Parse rejects, the default 700 by 700 from the constructor
// stays. Parse is given the window's minimum size, 400 by 300.
void IgnoreListWindow::RestoreWindowSize() {
    try {
        std::ifstream in(WindowSizeFilePath(), std::ios::binary);
        if (!in) return;
        // The extra parentheses around the first iterator keep this from being read as a function
        // declaration.
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (const auto size = IgnoreListWindowSize::Parse(text, minimumWidth(), minimumHeight()))
            resize(int(size->first), int(size->second));
    } catch (const std::exception&) {
        // The default size stays.
    }
}

// Writes the complete text each time, not a difference. Failures of std::exception kind end here,
// so typing and closing go on.
void IgnoreListWindow::SaveContent() {
    if (loading_) return;
    try {
        IgnoreListStore::SaveText(content->toPlainText().toStdString());
    } catch (const std::exception&) {
        // The text stays in the box; the next change saves again.
    }
}

void IgnoreListWindow::SaveWindowSize() {
    if (width() <= 0 || height() <= 0) return;
    try {
        std::error_code ec;
        // The error code overload keeps a failure here from throwing; the write that follows is
        // still tried.
        std::filesystem::create_directories(IgnoreListStore::DirectoryPath(), ec);
        const std::string text = IgnoreListWindowSize::Format(width(), height());
        // The span only points into text, which outlives the call.
        VuVereZaz::WriteFileAtomically(WindowSizeFilePath(),
                                       std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    } catch (const std::exception&) {
        // The next close tries again.
    }
}

// The result comes from the box, not from the file, so it is right even when a save failed. It is
// set before accept(), because accept() runs done() and callers may read Result() as soon as that
// signals the end.
void IgnoreListWindow::Button_Click() {
    result_ = IgnoreListStore::ActiveEntriesOf(content->toPlainText().toStdString());
    accept();
}

// Saves before the base class hides the dialog and emits its finished signals. Only Button_Click
// writes result_, so the other ways of closing leave it empty.
void IgnoreListWindow::done(int result) {
    // Every way of closing ends here (OK, the close button, Escape, the window manager).
    SaveWindowSize();
    SaveContent();
    QDialog::done(result);
}

void IgnoreListWindow::MinimizeButton_Click() { showMinimized(); }

// Does not touch the drawing: the state change comes back through changeEvent, which also covers
// changes made by the window manager.
void IgnoreListWindow::MaxRestoreButton_Click() {
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

// QDialog answers close() with reject(), which leads to done(), so the text and size are saved
// here too.
void IgnoreListWindow::CloseButton_Click() { close(); }

void IgnoreListWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) UpdateMaxRestoreGlyph();
    QDialog::changeEvent(event);
}

void IgnoreListWindow::UpdateMaxRestoreGlyph() {
    if (!MaxRestoreGlyph || !maximisedGlyph_) return;
    // Both glyphs live in the button; the one for the current state shows and carries the name.
    const bool maximised = isMaximized();
    VectorPath* shown = maximised ? maximisedGlyph_ : normalGlyph_;
    VectorPath* hidden = maximised ? normalGlyph_ : maximisedGlyph_;
    hidden->hide();
    // The object name moves with visibility, so a lookup of MaxRestoreGlyph finds the drawing on
    // show and not the hidden one.
    hidden->setObjectName(QString());
    shown->show();
    shown->setObjectName(QStringLiteral("MaxRestoreGlyph"));
    MaxRestoreGlyph = shown;
}

// Returning false lets the event go on to the bar as usual; true swallows it once barDrag_ has
// handled it.
bool IgnoreListWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TopBar) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* press = static_cast<QMouseEvent*>(event);
            if (press->button() != Qt::LeftButton) return false;
            // Presses on the window buttons reach them; only the bar itself drags.
            QWidget* under = TopBar->childAt(press->position().toPoint());
            // childAt gives the deepest child, so a press on the cross lands on its drawing first;
            // the walk up then meets the QPushButton and leaves the press alone.
            for (QWidget* w = under; w != nullptr && w != TopBar; w = w->parentWidget()) {
                if (qobject_cast<QPushButton*>(w) || qobject_cast<QPlainTextEdit*>(w)) return false;
            }
        }
        if (barDrag_.Handle(*this, event)) return true;
    }
    return QDialog::eventFilter(watched, event);
}

void RegisterIgnoreListWindowPage() {
    // The page is made without a parent and with language index 0.
    PageRegistry::Register(IgnoreListWindow::kPage, [] { return static_cast<QObject*>(new IgnoreListWindow(0)); });
}

}  // namespace tw
