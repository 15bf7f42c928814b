/*
 * Maps the pointer to a colour, and the colour back to a ring position. A left press or drag goes
 * through Pick, which stores the colour and the ring's place, asks for a repaint and emits the
 * change. Painting draws a cached image of the field and then the ring over it; the image is
 * filled again only when the value or the size differs.
 */
#include "colors/ui/ColorModsSpectrum.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace tw {

ColorModsSpectrum::ColorModsSpectrum(QWidget* parent) : QWidget(parent) {
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::CrossCursor);
    setColor(color_);
}

void ColorModsSpectrum::setColor(const QColor& color) {
    color_ = color.toRgb();
    const QColor hsv = color_.toHsv();
    // A grey has no hue of its own: keep the ring's column.
    if (hsv.hsvHueF() >= 0) hue_ = hsv.hsvHueF();
    saturation_ = hsv.hsvSaturationF();
    update();
}

QColor ColorModsSpectrum::ColorAt(QPoint p) const {
    // At least 1, so a field one pixel wide does not divide by zero.
    const double w = std::max(1, width() - 1);
    const double h = std::max(1, height() - 1);
    const double hue = std::clamp(p.x() / w, 0.0, 1.0);
    const double saturation = 1.0 - std::clamp(p.y() / h, 0.0, 1.0);
    return QColor::fromHsvF(float(std::min(hue, 0.9999)), float(saturation), color_.toHsv().valueF()).toRgb();
}

void ColorModsSpectrum::Pick(QPoint p) {
    const QColor old = color_;
    const QColor picked = ColorAt(p);
    color_ = picked;
    // Taken from the point, since a grey has lost its hue: x 93, y 219 in the 280 by 220 field
    // gives saturation 0, yet the ring stays a third across (93/279).
    hue_ = std::clamp(p.x() / double(std::max(1, width() - 1)), 0.0, 1.0);
    saturation_ = 1.0 - std::clamp(p.y() / double(std::max(1, height() - 1)), 0.0, 1.0);
    update();
    if (old != picked) emit ColorChanged(old, picked);
}

void ColorModsSpectrum::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) Pick(event->position().toPoint());
}

void ColorModsSpectrum::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) Pick(event->position().toPoint());
}

// No colour has the value -1, so the next paint fills the image again.
void ColorModsSpectrum::resizeEvent(QResizeEvent*) { fieldValue_ = -1; }

void ColorModsSpectrum::RebuildField() {
    const int value = color_.toHsv().value();
    if (value == fieldValue_ && field_.size() == size()) return;
    fieldValue_ = value;
    field_ = QImage(size(), QImage::Format_RGB32);
    const double w = std::max(1, width() - 1);
    const double h = std::max(1, height() - 1);
    for (int y = 0; y < field_.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(field_.scanLine(y));
        for (int x = 0; x < field_.width(); ++x)
            line[x] = QColor::fromHsvF(float(std::min(x / w, 0.9999)), float(1.0 - y / h), value / 255.0f).rgb();
    }
}

void ColorModsSpectrum::paintEvent(QPaintEvent*) {
    RebuildField();
    QPainter painter(this);
    painter.drawImage(0, 0, field_);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF at(hue_ * (width() - 1), (1.0 - saturation_) * (height() - 1));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 3));
    // The wide black ring lies under the thin white one, so it shows on light and dark colours.
    painter.drawEllipse(at, 6, 6);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.drawEllipse(at, 6, 6);
}

}  // namespace tw
