/*
 * Gives a skills panel its search, row filtering and set-all menu, working on widgets found by
 * object name. InitializeSkillsBase has to run after the search box exists; it installs an
 * application-wide event filter, through which keys and presses from the panel's window arrive.
 * Typing restarts a timer, its timeout filters the rows, and the first match is scrolled to in a
 * later turn of the event loop. Rows are not stored: each search collects them again from the
 * widgets.
 */
#include "skills/ui/SkillsBase.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "skills/SkillSearch.h"

namespace tw {
namespace {

// A container in the walk's sense: a plain widget, not a control of its own.
bool IsPanel(const QWidget* widget) { return widget && widget->metaObject() == &QWidget::staticMetaObject; }

// Direct child widgets in layout order when the widget has a layout.
std::vector<QWidget*> ChildrenOf(QWidget* widget) {
    // Layout order matters, because GetAllSkillRows pairs a row panel with the widget right after
    // it. Layout items without a widget, such as spacers, are left out.
    std::vector<QWidget*> children;
    if (QLayout* layout = widget->layout()) {
        for (int i = 0; i < layout->count(); ++i)
            if (QWidget* child = layout->itemAt(i)->widget()) children.push_back(child);
        return children;
    }
    // Child windows, such as dialogs parented here, are not part of the content.
    for (QObject* object : widget->children())
        if (auto* child = qobject_cast<QWidget*>(object); child && !child->isWindow()) children.push_back(child);
    return children;
}

// Depth first, a child before its own children; the starting control is not listed. Labels and
// buttons are listed but not entered, so their inner widgets stay out.
void Walk(QWidget* control, std::vector<QWidget*>& out) {
    if (IsPanel(control)) {
        for (QWidget* child : ChildrenOf(control)) {
            out.push_back(child);
            Walk(child, out);
        }
    } else if (auto* scroll = qobject_cast<QScrollArea*>(control); scroll && scroll->widget()) {
        // Listed here because the recursive call adds only what lies below it.
        out.push_back(scroll->widget());
        Walk(scroll->widget(), out);
    }
}

// A widget counts as within itself, so a press on the menu's bare frame is inside too.
bool IsWithin(const QWidget* widget, const QWidget* ancestor) {
    for (; widget; widget = widget->parentWidget())
        if (widget == ancestor) return true;
    return false;
}

const char* const kMenuStyle =
    "QFrame#SkillsContextMenu { background-color: #2D2D30; border: none; }"
    "QFrame#SkillsContextMenu QPushButton { font-size: 14px; color: #99ccff; background: transparent;"
    " border: 1px solid black; padding: 0px; }";

}  // namespace

SkillsBase::SkillsBase(QWidget* parent) : QWidget(parent) {
    // Each text change starts the timer anew, so a burst of typing leads to one search,
    // SearchDebounceMs after the last change.
    searchDebounce_.setSingleShot(true);
    searchDebounce_.setInterval(SearchDebounceMs);
    connect(&searchDebounce_, &QTimer::timeout, this, [this] {
        if (searchBox_) PerformSearch(searchBox_->text());
    });
}

SkillsBase::~SkillsBase() {
    if (initialised_) qApp->removeEventFilter(this);
}

void SkillsBase::SetSkillsLanguageStep(int step) { SkillsLanguage::SetStep(step); }
int SkillsBase::SkillsLanguageStep() { return SkillsLanguage::Step(); }
const SkillsTranslations& SkillsBase::GetSkillsTranslations() { return SkillsTranslations::ForStep(SkillsLanguage::Step()); }

std::vector<QWidget*> SkillsBase::Descendants(QWidget* control) {
    std::vector<QWidget*> out;
    if (control) Walk(control, out);
    return out;
}

// A row is a panel with a non-empty label somewhere below it. The next sibling becomes its radio
// panel if it is a panel with a radio button as a direct child. Label panel, radio panel, label
// panel thus give two rows, the second with a null RadioPanel. A radio panel is visited as well,
// but without a label of its own it makes no row.
std::vector<SkillsBase::SkillRow> SkillsBase::GetAllSkillRows() const {
    std::vector<SkillRow> rows;
    for (const QString& name : ContainerNames()) {
        auto* container = Named<QWidget>(name);
        if (!container) continue;
        const std::vector<QWidget*> children = ChildrenOf(container);
        for (std::size_t i = 0; i < children.size(); ++i) {
            QWidget* child = children[i];
            if (!IsPanel(child)) continue;
            QLabel* text = nullptr;
            // A label without text is set back to null, so a pointer left after the loop means a
            // label with text was found.
            for (QWidget* d : Descendants(child))
                if ((text = qobject_cast<QLabel*>(d)) && !text->text().isEmpty()) break;
                else text = nullptr;
            if (!text) continue;
            QWidget* radios = nullptr;
            if (i + 1 < children.size() && IsPanel(children[i + 1]))
                for (QWidget* c : ChildrenOf(children[i + 1]))
                    if (qobject_cast<QRadioButton*>(c)) {
                        radios = children[i + 1];
                        break;
                    }
            rows.push_back({child, radios, text});
        }
    }
    return rows;
}

void SkillsBase::InitializeSkillsBase() {
    // Installed on the application rather than the window, so it keeps working when the panel
    // moves to another window.
    if (!initialised_) qApp->installEventFilter(this);
    initialised_ = true;
    // Lets event() tell a move to another window from a new parent inside the same one.
    attachedWindow_ = window();
    searchBox_ = Named<QLineEdit>(QStringLiteral("SearchBox"));
    if (searchBox_) {
        connect(searchBox_, &QLineEdit::textChanged, this, &SkillsBase::SearchBox_TextChanged);
    }
}

void SkillsBase::SkillsPanel_ContextRequested(QWidget* sender, QContextMenuEvent* event) {
    if (!sender) return;
    // Comes before the reason check, so a keyboard request closes an open menu although it opens
    // none.
    CloseSkillsContextMenu();
    if (event->reason() != QContextMenuEvent::Mouse) {
        // Ignored, the request goes on to the parent widget.
        event->ignore();
        return;
    }
    ShowSkillsContextMenu(sender, event->pos());
    event->accept();
}

void SkillsBase::ShowSkillsContextMenu(QWidget* target, QPoint point) {
    const SkillsTranslations& texts = GetSkillsTranslations();
    // As a child of the window the menu can reach beyond the panel without being clipped. It is no
    // popup, so OnPointerPressed has to close it on a press elsewhere.
    QWidget* host = window();
    auto* menu = new QFrame(host);
    menu->setObjectName(QStringLiteral("SkillsContextMenu"));
    menu->setAttribute(Qt::WA_StyledBackground);
    menu->setStyleSheet(QString::fromLatin1(kMenuStyle));
    menu->setMinimumWidth(160);
    auto* stack = new QVBoxLayout(menu);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // Pairs each text with the object name ending of the radio buttons that its action checks.
    const std::pair<const QString*, QString> actions[] = {
        {&texts.SetAllNoAction, QStringLiteral("_n")},
        {&texts.DisableAll, QStringLiteral("_d")},
        {&texts.ProtectAll, QStringLiteral("_p")},
    };
    for (const auto& [text, suffix] : actions) {
        auto* button = new QPushButton(*text, menu);
        button->setFixedHeight(35);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setCursor(Qt::PointingHandCursor);
        stack->addWidget(button);
        // The suffix is copied into the handler, because the array is gone by the time of a click.
        connect(button, &QPushButton::clicked, this, [this, suffix = suffix] {
            SetAllSkillsState(suffix);
            CloseSkillsContextMenu();
        });
    }
    menu_ = menu;
    // The size has to be settled before the position is limited by it.
    menu->adjustSize();
    // At the request point, kept inside the window.
    QPoint at = target->mapTo(host, point);
    // With a window 400 wide and a menu of 160, x stays in 0 to 240, so a request at 390 opens at
    // 240. The inner max keeps the upper bound at 0 when the menu is wider than the window, since
    // clamp needs ordered bounds.
    at.setX(std::clamp(at.x(), 0, std::max(0, host->width() - menu->width())));
    at.setY(std::clamp(at.y(), 0, std::max(0, host->height() - menu->height())));
    menu->move(at);
    menu->raise();
    menu->show();
}

void SkillsBase::CloseSkillsContextMenu() {
    if (!menu_) return;
    QFrame* menu = menu_;
    menu_ = nullptr;
    menu->hide();
    // Deferred because the click handler of a menu button gets here, and deleting the button at
    // once would destroy it while its signal is still running.
    menu->deleteLater();
}

// Goes by the end of the object name, so "_d" checks "s109_d". Rows hidden by a search are changed
// too.
void SkillsBase::SetAllSkillsState(const QString& suffix) {
    for (const QString& name : ContainerNames()) {
        auto* container = Named<QWidget>(name);
        if (!container) continue;
        for (QWidget* widget : Descendants(container))
            if (auto* radio = qobject_cast<QRadioButton*>(widget); radio && radio->objectName().endsWith(suffix, Qt::CaseInsensitive))
                radio->setChecked(true);
    }
}

void SkillsBase::ShowSearchBox() {
    auto* container = Named<QWidget>(QStringLiteral("SearchBoxContainer"));
    if (!container || !searchBox_) return;
    container->setVisible(true);
    // HideSearchBox leaves the typed text in place, so it is cleared here. If there was any, the
    // change also starts the search timer, whose run with empty text shows all rows.
    searchBox_->setText(QString());
    searchBox_->setFocus();
    searchBox_->setCursorPosition(0);
}

void SkillsBase::HideSearchBox() {
    if (auto* container = Named<QWidget>(QStringLiteral("SearchBoxContainer"))) container->setVisible(false);
    // A search still waiting would filter the rows shown again below.
    searchDebounce_.stop();
    ShowAllSkillRows();
}

void SkillsBase::PerformSearch(const QString& text) {
    if (text.trimmed().isEmpty()) {
        ShowAllSkillRows();
        return;
    }
    const QString query = text.trimmed();
    QWidget* first = nullptr;
    for (const SkillRow& row : GetAllSkillRows()) {
        const bool match = SkillNameMatches(row.NameText->text(), query);
        row.RowPanel->setVisible(match);
        // Both panels have to go together, or the column would keep a line for the one left
        // visible.
        if (row.RadioPanel) row.RadioPanel->setVisible(match);
        if (match && !first) first = row.RowPanel;
    }
    // Without a match the scroll position stays as it is.
    if (first) BringIntoViewBelowOverlay(first);
}

void SkillsBase::ShowAllSkillRows() {
    for (const SkillRow& row : GetAllSkillRows()) {
        row.RowPanel->setVisible(true);
        if (row.RadioPanel) row.RadioPanel->setVisible(true);
    }
}

void SkillsBase::BringIntoViewBelowOverlay(QWidget* target) {
    auto* scroll = Named<QScrollArea>(QStringLiteral("MainScroll"));
    if (!scroll) return;
    // Row and view may be deleted before the queued call runs; these pointers then become null and
    // the call does nothing.
    QPointer<QWidget> row = target;
    QPointer<QScrollArea> view = scroll;
    // After the layout pass that the visibility changes asked for.
    QMetaObject::invokeMethod(
        this,
        [this, row, view] {
            if (!row || !view) return;
            // Carries out waiting layout work now, so that the row's position below is final. The
            // second call takes up requests raised by the first.
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            // The second test looks only as far up as the scroll content. A row filtered out
            // meanwhile is skipped, while one in a panel that is itself hidden is still scrolled
            // to.
            if (!row->isVisible() && !row->isVisibleTo(view->widget())) return;
            const int y = row->mapTo(view->viewport(), QPoint(0, 0)).y();
            auto* container = Named<QWidget>(QStringLiteral("SearchBoxContainer"));
            const int overlay = container ? container->height() : 44;
            QScrollBar* bar = view->verticalScrollBar();
            // y is relative to the viewport, so adding the bar's value gives the place in the
            // content. With the bar at 100, y 300 and an overlay of 44 the new value is 348, which
            // leaves the row 52 below the viewport's top, 8 under the search box.
            bar->setValue(std::max(0, bar->value() + y - overlay - 8));
        },
        Qt::QueuedConnection);
}

bool SkillsBase::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange && initialised_) {
        // A menu belongs to the old window, so it is closed and a waiting search dropped. A move
        // inside the same window keeps both.
        if (attachedWindow_ != window()) Detach();
        attachedWindow_ = window();
    }
    return QWidget::event(event);
}

void SkillsBase::Detach() {
    CloseSkillsContextMenu();
    searchDebounce_.stop();
}

bool SkillsBase::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress) return false;
    auto* source = qobject_cast<QWidget*>(watched);
    // Drops events of other windows and those sent to objects that are no widgets.
    if (!source || source->window() != window()) return false;
    if (type == QEvent::MouseButtonPress) {
        // The press is only watched and passed on, so the click that closes the menu still reaches
        // the widget under it.
        OnPointerPressed(source);
        return false;
    }
    // A hidden panel leaves the keys to whatever its window shows.
    if (!isVisible()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Window keys come first, so Escape closes an open menu before the search box gets to see it.
    if (Window_KeyDown(key)) return true;
    return watched == searchBox_ && SearchBox_KeyDown(key);
}

bool SkillsBase::Window_KeyDown(QKeyEvent* event) {
    // One Escape closes one thing: the menu if it is open, otherwise the search box.
    if (event->key() == Qt::Key_Escape && menu_) {
        CloseSkillsContextMenu();
        return true;
    }
    if (event->key() == Qt::Key_F && (event->modifiers() & Qt::ControlModifier)) {
        ShowSearchBox();
        return true;
    }
    auto* container = Named<QWidget>(QStringLiteral("SearchBoxContainer"));
    if (event->key() == Qt::Key_Escape && container && container->isVisible()) {
        HideSearchBox();
        return true;
    }
    return false;
}

bool SkillsBase::SearchBox_KeyDown(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            HideSearchBox();
            return true;
        case Qt::Key_Backspace:
            // With text in the box the key is left to normal editing; only in an empty box does it
            // close the search.
            if (!searchBox_->text().isEmpty()) return false;
            HideSearchBox();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            const QString typed = searchBox_->text();
            // Looks through the rows at once instead of waiting for the timer. Every name contains
            // the empty text, so with an empty box the first row is the target.
            for (const SkillRow& row : GetAllSkillRows())
                if (SkillNameMatches(row.NameText->text(), typed)) {
                    BringIntoViewBelowOverlay(row.RowPanel);
                    break;
                }
            // Enter is used up even when nothing matches.
            return true;
        }
        default:
            return false;
    }
}

void SkillsBase::SearchBox_TextChanged() { searchDebounce_.start(); }

void SkillsBase::OnPointerPressed(QWidget* source) {
    if (!menu_ || !menu_->isVisible()) return;
    // Closing here would hide the button before the release that completes its click, and the
    // action would not run.
    if (IsWithin(source, menu_)) return;
    CloseSkillsContextMenu();
}

}  // namespace tw
