// The atlas as a window shows it: the bitmap drawn at 0.68 of its pixel
// size. Reports pointer presses (any button) and moves in its own
// coordinates, which are the shown coordinates the hit tests take.
#pragma once

#include <QImage>
#include <QPointF>
#include <QWidget>

namespace tw {

class AtlasView final : public QWidget {
    Q_OBJECT
public:
    explicit AtlasView(QImage atlas, QWidget* parent = nullptr);

    const QImage& Atlas() const { return atlas_; }

signals:
    void Pressed(QPointF point);
    void Moved(QPointF point);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QImage atlas_;
};

}  // namespace tw
