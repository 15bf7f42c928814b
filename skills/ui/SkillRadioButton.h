// A skill state button: no caption, a ring with a centre dot shown when
// checked, sized by the panel's "SkillRadioOuterSize", "SkillRadioDotSize"
// and "SkillRadioStrokeThickness" (dynamic properties of an ancestor; 15, 10
// and 1 otherwise). The text brush is read at every paint, so a theme change
// recolours it. As the second button of its radio panel it rings red under
// the pointer and has a red dot; as the third, #3399FF.
#pragma once

#include <QColor>
#include <QRadioButton>

namespace tw {

class SkillRadioButton : public QRadioButton {
    Q_OBJECT
public:
    enum class Role { Plain, Disable, Protect };

    explicit SkillRadioButton(QWidget* parent = nullptr);

    // From the button's place among its radio panel's widgets.
    Role CurrentRole() const;
    QColor RingColor() const;
    QColor DotColor() const;  // the colour of a shown dot

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    bool event(QEvent* event) override;

private:
    double Metric(const char* key, double fallback) const;
    bool Hovered() const;
};

}  // namespace tw
