// A hue × saturation field (hue across, saturation from full at the top to
// none at the bottom) at the value of the current colour, with a ring at
// the current colour. A press or drag picks a colour and raises
// ColorChanged; setColor moves the ring without raising it. UI thread only.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

namespace tw {

class ColorModsSpectrum final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;
    static constexpr int kHeight = 220;

    explicit ColorModsSpectrum(QWidget* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& color);
    // The colour at a point of the field, at the current value.
    QColor ColorAt(QPoint position) const;
    QSize sizeHint() const override { return {kWidth, kHeight}; }

signals:
    void ColorChanged(const QColor& oldColor, const QColor& newColor);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Pick(QPoint position);
    void RebuildField();

    QColor color_{49, 51, 56};
    double hue_ = 0;         // 0..1
    double saturation_ = 0;  // 0..1
    QImage field_;
    int fieldValue_ = -1;
};

}  // namespace tw
