/*
 * Stretches the atlas bitmap over a widget whose fixed size is the bitmap's size times the display
 * scale, and passes mouse positions on as signals.
 */
#include "minimapicons/ui/AtlasView.h"

#include "minimapicons/IconAtlas.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace tw {

AtlasView::AtlasView(QImage atlas, QWidget* parent) : QWidget(parent), atlas_(std::move(atlas)) {
    setObjectName(QStringLiteral("AtlasImage"));
    // Without tracking, Qt delivers moves only while a button is held, so Moved would stay silent
    // during plain hovering.
    setMouseTracking(true);
    setFixedSize(static_cast<int>(std::lround(atlas_.width() * IconAtlas::AtlasDisplayScale)),
                 static_cast<int>(std::lround(atlas_.height() * IconAtlas::AtlasDisplayScale)));
}

void AtlasView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), atlas_);
}

void AtlasView::mousePressEvent(QMouseEvent* event) {
    emit Pressed(event->position());
    event->accept();
}

void AtlasView::mouseMoveEvent(QMouseEvent* event) { emit Moved(event->position()); }

}  // namespace tw
