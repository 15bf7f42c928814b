#include "colors/ui/ColorModsSpectrum.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace tw {

ColorModsSpectrum::ColorModsSpectrum(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AvaloniaColorPicker"));
    setMinimumSize(40, 40);
    resize(DefaultWidth, DefaultHeight);
    setCursor(Qt::CrossCursor);
}

void ColorModsSpectrum::setColor(const QColor& color) {
    const QColor rgb = QColor::fromRgb(color.red(), color.green(), color.blue(), color.alpha());
    float h = 0, s = 0, v = 0;
    rgb.getHsvF(&h, &s, &v);
    if (h >= 0 && s > 0 && v > 0) hue_ = h * 360.0;
    if (v > 0) saturation_ = s;
    value_ = v;
    if (rgb == color_) {
        update();
        return;
    }
    const QColor old = color_;
    color_ = rgb;
    update();
    emit ColorChanged(old, color_);
}

QColor ColorModsSpectrum::ColorAt(QPointF point) const {
    const double w = std::max(1, width() - 1);
    const double h = std::max(1, height() - 1);
    const double hue = std::clamp(point.x() / w, 0.0, 1.0) * 359.999;
    const double saturation = 1.0 - std::clamp(point.y() / h, 0.0, 1.0);
    return QColor::fromHsvF(static_cast<float>(hue / 360.0), static_cast<float>(saturation), static_cast<float>(value_))
        .toRgb();
}

QPointF ColorModsSpectrum::PositionOf(const QColor& color) const {
    float h = 0, s = 0, v = 0;
    color.toHsv().getHsvF(&h, &s, &v);
    const double hue = h >= 0 ? h * 360.0 : hue_;
    return {hue / 359.999 * std::max(1, width() - 1), (1.0 - s) * std::max(1, height() - 1)};
}

void ColorModsSpectrum::PickAt(QPointF point) {
    const double w = std::max(1, width() - 1);
    const double h = std::max(1, height() - 1);
    const QColor picked = ColorAt(point);
    const double hue = std::clamp(point.x() / w, 0.0, 1.0) * 359.999;
    const double saturation = 1.0 - std::clamp(point.y() / h, 0.0, 1.0);
    setColor(picked);
    // The point itself is what the user chose, even where the colour rounds.
    hue_ = hue;
    saturation_ = saturation;
    update();
}

void ColorModsSpectrum::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    PickAt(event->position());
    event->accept();
}

void ColorModsSpectrum::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    PickAt(event->position());
    event->accept();
}

void ColorModsSpectrum::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fieldValue_ = -1;
}

void ColorModsSpectrum::RebuildField() {
    const QSize size = this->size().expandedTo(QSize(1, 1));
    field_ = QImage(size, QImage::Format_RGB32);
    const double w = std::max(1, size.width() - 1);
    const double h = std::max(1, size.height() - 1);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(field_.scanLine(y));
        const float saturation = static_cast<float>(1.0 - y / h);
        for (int x = 0; x < size.width(); ++x) {
            const float hue = static_cast<float>(x / w * 0.99999);
            line[x] = QColor::fromHsvF(hue, saturation, static_cast<float>(value_)).rgb();
        }
    }
    fieldValue_ = value_;
}

void ColorModsSpectrum::paintEvent(QPaintEvent*) {
    if (fieldValue_ != value_ || field_.size() != size()) RebuildField();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 4, 4);
    painter.setClipPath(clip);
    painter.drawImage(0, 0, field_);
    painter.setClipping(false);

    // The selection: a ring that stays visible on light and dark fields.
    const QPointF at(hue_ / 359.999 * std::max(1, width() - 1), (1.0 - saturation_) * std::max(1, height() - 1));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 0, 0, 160), 3));
    painter.drawEllipse(at, 6, 6);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.drawEllipse(at, 6, 6);
}

}  // namespace tw
