/*
 * Paints an antialiased circle that fills a fixed square widget; a new fill colour schedules a
 * repaint, and setting the current colour again does nothing.
 */
#include "service/ui/StatusDot.h"

#include <QPainter>

namespace tw {

StatusDot::StatusDot(QWidget* parent, int diameter) : QWidget(parent) {
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TranslucentBackground);
}

void StatusDot::SetFill(const QColor& fill) {
    if (fill_ == fill) return;
    fill_ = fill;
    update();
}

void StatusDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill_);
    painter.drawEllipse(rect());
}

}  // namespace tw
