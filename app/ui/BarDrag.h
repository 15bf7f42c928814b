// Moves a borderless window by a bar of its own: through the window manager
// where it takes the drag, else by following the pointer (offscreen, some
// window managers). One per window; UI thread only.
#pragma once

#include <QPoint>

class QEvent;
class QWidget;

namespace tw {

class BarDrag {
public:
    // Feeds one event of the bar; true when it was the drag's and is done with.
    bool Handle(QWidget& window, QEvent* event);

private:
    QPoint offset_;
    bool dragging_ = false;
};

}  // namespace tw
