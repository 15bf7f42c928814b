// A small filled circle whose colour tells a state (the connection dot).
#pragma once

#include <QColor>
#include <QWidget>

namespace tw {

class StatusDot : public QWidget {
    Q_OBJECT
public:
    explicit StatusDot(QWidget* parent = nullptr, int diameter = 8);

    QColor Fill() const { return fill_; }
    void SetFill(const QColor& fill);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_{0xFF, 0xB3, 0x00};
};

}  // namespace tw
