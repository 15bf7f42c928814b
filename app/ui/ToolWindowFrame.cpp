/*
 * Watches the mouse across the whole application and turns presses on one frameless window into
 * resizes, moves and maximise toggles. A left press is tested for a border edge first and for the
 * header second; whatever matches neither goes on to its widget. The platform is asked to run each
 * drag. When it declines, the press position and window geometry are stored, and later mouse
 * events replay the offset against them until a button is released. The static helpers at the end
 * build the matching title bar and need no frame object.
 */
#include "app/ui/ToolWindowFrame.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "app/ui/ResourceBinding.h"
#include "app/ui/ShellStyles.h"
#include "app/ui/TtwIcon.h"
#include "themes/ThemeResources.h"

namespace tw {

// `window` must not be null: it becomes the parent, so the frame dies with it. A null `header`
// leaves edge resizing working but disables moving and toggling.
ToolWindowFrame::ToolWindowFrame(QWidget* window, QWidget* header, ControlTest isControl, Seams seams)
    : QObject(window), window_(window), header_(header), isControl_(std::move(isControl)), seams_(std::move(seams)) {
    if (!isControl_) isControl_ = [this](const QWidget* w) { return InsideControl(w, header_); };
    // A window without a native handle gives false here, which makes the filter start its own
    // drag.
    if (!seams_.StartMove) seams_.StartMove = [](QWindow* w) { return w && w->startSystemMove(); };
    if (!seams_.StartResize) seams_.StartResize = [](QWindow* w, Qt::Edges edges) {
        return w && w->startSystemResize(edges);
    };
    // Qt hides a visible window when its flags change, so build the frame before showing it, or
    // show it again afterwards.
    window->setWindowFlags(window->windowFlags() | Qt::Window | Qt::FramelessWindowHint);
    // Presses land on child widgets, which a filter on the window alone would not see.
    qApp->installEventFilter(this);
}

// With size 100×80 and border 5, point (2, 77) gives left and bottom, since 2 < 5 and 77 >= 75.
// Points outside give no edge. A side shorter than twice the border can report both opposite
// edges.
Qt::Edges ToolWindowFrame::EdgesAt(QSize size, QPoint p, int border) {
    Qt::Edges edges;
    if (p.x() < 0 || p.y() < 0 || p.x() >= size.width() || p.y() >= size.height()) return edges;
    if (p.x() < border) edges |= Qt::LeftEdge;
    if (p.x() >= size.width() - border) edges |= Qt::RightEdge;
    if (p.y() < border) edges |= Qt::TopEdge;
    if (p.y() >= size.height() - border) edges |= Qt::BottomEdge;
    return edges;
}

// The walk includes `widget` but not `stop`, so a label inside a button counts as the button. A
// null `widget` gives false.
bool ToolWindowFrame::InsideControl(const QWidget* widget, const QWidget* stop) {
    for (const QWidget* w = widget; w && w != stop; w = w->parentWidget()) {
        if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
            qobject_cast<const QComboBox*>(w))
            return true;
    }
    return false;
}

void ToolWindowFrame::ToggleMaximized(QWidget* window) {
    if (window->isMaximized())
        window->showNormal();
    else
        window->showMaximized();
}

// The application filter also sees QWindow objects and other windows' widgets. A child dialog or
// popup is a window of its own and is left alone.
bool ToolWindowFrame::OwnsTarget(QObject* watched) const {
    auto* widget = qobject_cast<QWidget*>(watched);
    return widget && window_ && (widget == window_ || window_->isAncestorOf(widget)) && widget->window() == window_;
}

// Works from the geometry at the press, not from the last move, so rounding never adds up and a
// clamped edge picks up the pointer again when it returns.
void ToolWindowFrame::Follow(QPoint global) {
    const QPoint delta = global - dragStart_;
    QRect g = startGeometry_;
    if (dragEdges_ == Qt::Edges()) {
        window_->move(g.topLeft() + delta);
        return;
    }
    const QSize min = window_->minimumSize();
    // Clamping the moving edge keeps the opposite one still. QRect's right is left + width - 1:
    // with left 100, right 399 and minimum width 200, a delta of 150 gives min(250, 200) = 200,
    // exactly 200 wide.
    if (dragEdges_ & Qt::LeftEdge) g.setLeft(std::min(g.left() + delta.x(), g.right() + 1 - min.width()));
    if (dragEdges_ & Qt::RightEdge) g.setRight(std::max(g.right() + delta.x(), g.left() - 1 + min.width()));
    if (dragEdges_ & Qt::TopEdge) g.setTop(std::min(g.top() + delta.y(), g.bottom() + 1 - min.height()));
    if (dragEdges_ & Qt::BottomEdge) g.setBottom(std::max(g.bottom() + delta.y(), g.top() - 1 + min.height()));
    window_->setGeometry(g);
}

bool ToolWindowFrame::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Runs for every event in the application, so the cheap type test comes first; it also makes
    // the QMouseEvent cast below valid.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease)
        return false;
    if (!window_ || !OwnsTarget(watched)) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint global = mouse->globalPosition().toPoint();
    // During our own drag the window's widgets get none of these mouse events, and the release of
    // any button ends it.
    if (dragging_) {
        if (type == QEvent::MouseMove) Follow(global);
        if (type == QEvent::MouseButtonRelease) dragging_ = false;
        return true;
    }
    // Qt delivers the second press of a double press as MouseButtonDblClick instead of a press, so
    // both types must be able to start a resize.
    if (mouse->button() != Qt::LeftButton || (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick))
        return false;

    auto* target = static_cast<QWidget*>(watched);
    const QPoint inWindow = target->mapTo(window_, mouse->position().toPoint());
    // A maximised window has no resize edges, so a press at its very top still reaches the header
    // test.
    const Qt::Edges edges = window_->isMaximized() ? Qt::Edges() : EdgesAt(window_->size(), inWindow);
    if (edges != Qt::Edges()) {
        if (!seams_.StartResize(window_->windowHandle(), edges)) {
            dragging_ = true;
            dragEdges_ = edges;
            dragStart_ = global;
            startGeometry_ = window_->geometry();
        }
        return true;
    }
    if (!header_ || (target != header_ && !header_->isAncestorOf(target)) || isControl_(target)) return false;
    if (type == QEvent::MouseButtonDblClick) {
        ToggleMaximized(window_);
        emit HeaderDoublePressed();
        return true;
    }
    // Emitted before the drag is attempted, and also for the first press of a double press. Our
    // own drag is skipped while maximised, because move() would shift a window that is still in
    // that state.
    emit HeaderMoveStarted();
    if (!seams_.StartMove(window_->windowHandle()) && !window_->isMaximized()) {
        dragging_ = true;
        dragEdges_ = Qt::Edges();
        dragStart_ = global;
        startGeometry_ = window_->geometry();
    }
    return true;
}

void ToolWindowFrame::StyleTitleBar(QWidget* bar) {
    namespace K = ResourceKeys;
    bar->setFixedHeight(35);
    bar->setAttribute(Qt::WA_StyledBackground);
    ResourceBinding::BindStyle(bar, QStringLiteral("background-color"), K::ControlBackground);
    ResourceBinding::BindStyle(bar, QStringLiteral("border-bottom-color"), K::Border);
    ResourceBinding::SetStyle(bar, QStringLiteral("border-bottom-width"), QStringLiteral("1px"));
    ResourceBinding::SetStyle(bar, QStringLiteral("border-bottom-style"), QStringLiteral("solid"));
}

// The button owns the glyph widget, so the pointer handed out through `glyphPath` is valid only as
// long as the button lives.
QPushButton* ToolWindowFrame::TitleBarButton(QWidget* parent, const QString& tip, const char* glyph,
                                             const QStringList& classes, double strokeThickness,
                                             VectorPath** glyphPath) {
    auto* button = new QPushButton(parent);
    button->setToolTip(tip);
    button->setFixedSize(46, 35);
    // Inside a QDialog a push button is auto-default, and Enter could trigger it.
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::NoFocus);
    SetStyleClasses(button, classes);
    auto* vector = new VectorPath(glyph, QSize(10, 10), button);
    vector->BindStroke(ResourceKeys::Text);
    vector->SetStrokeThickness(strokeThickness);
    vector->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(vector, 0, Qt::AlignCenter);
    if (glyphPath) *glyphPath = vector;
    return button;
}

}  // namespace tw
