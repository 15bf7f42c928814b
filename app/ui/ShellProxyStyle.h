// Fusion with the shell's own check box glyph, radio ring and theme swatch,
// painted from the effective looks and the current resources. The style
// sheet never styles ::indicator, so these always reach this painter.
#pragma once

#include <QProxyStyle>

namespace tw {

class ShellStyles;

class ShellProxyStyle final : public QProxyStyle {
    Q_OBJECT
public:
    explicit ShellProxyStyle(const ShellStyles& shell);

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override;

private:
    const ShellStyles& shell_;
};

}  // namespace tw
