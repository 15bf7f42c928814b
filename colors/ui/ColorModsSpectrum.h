// A hue by saturation field for choosing a colour: hue runs left to right
// from 0 to 360 degrees, saturation from full at the top to none at the
// bottom, drawn at the current colour's value. A press or drag picks the
// colour under the pointer with that value kept. ColorChanged follows every
// change of the colour, picked or set.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

namespace tw {

class ColorModsSpectrum : public QWidget {
    Q_OBJECT
public:
    static constexpr int DefaultWidth = 280;
    static constexpr int DefaultHeight = 220;

    explicit ColorModsSpectrum(QWidget* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& color);

    // The colour a press at that point picks.
    QColor ColorAt(QPointF point) const;
    // Where the colour sits in the field.
    QPointF PositionOf(const QColor& color) const;

    QSize sizeHint() const override { return {DefaultWidth, DefaultHeight}; }

signals:
    void ColorChanged(const QColor& oldColor, const QColor& newColor);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PickAt(QPointF point);
    void RebuildField();

    QColor color_{Qt::white};
    // Hue and saturation survive colours that have none (grey, black).
    double hue_ = 0;
    double saturation_ = 0;
    double value_ = 1;
    QImage field_;
    double fieldValue_ = -1;
};

}  // namespace tw
