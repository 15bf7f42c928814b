/*
 * Turns the bar's mouse events into window moves: a left press starts a drag, pointer moves shift
 * the window and a release ends it.
 */
#include "app/ui/BarDrag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace tw {

bool BarDrag::Handle(QWidget& window, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* press = static_cast<QMouseEvent*>(event);
            if (press->button() != Qt::LeftButton) return false;
            // A move the system takes over does not set dragging_, so Handle does not follow the
            // pointer as well.
            if (window.windowHandle() && window.windowHandle()->startSystemMove()) return true;
            dragging_ = true;
            // Window at (100,50), press at (110,60): the offset is (10,10), and a pointer at
            // (150,80) puts the window at (140,70).
            offset_ = press->globalPosition().toPoint() - window.frameGeometry().topLeft();
            return true;
        }
        case QEvent::MouseMove:
            if (!dragging_) return false;
            window.move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - offset_);
            return true;
        case QEvent::MouseButtonRelease:
            dragging_ = false;
            return false;
        default:
            return false;
    }
}

}  // namespace tw
