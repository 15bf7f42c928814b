/*
 * Draws the check box, radio button and theme swatch indicators and hands all other painting to
 * Fusion. For an indicator, the style option becomes a LookState, ResolveLook gives the look,
 * ResolvePaint turns its keys into current colours, and PaintRing draws the frame before the mark
 * goes on top. The size functions report the same 18, 14 and 13 pixel cells that drawPrimitive
 * fills, so a size has to change in both places. The style keeps a reference to the shell, which
 * must exist whenever something is painted.
 */
#include "app/ui/ShellProxyStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include "app/ui/ColorConvert.h"
#include "app/ui/ShellStyles.h"

namespace tw {
namespace {

// Qt may call a style without a widget; that counts as no swatch.
bool IsSwatch(const QWidget* widget) {
    return widget && StyleClasses(widget).contains(QStringLiteral("theme-select"));
}

// Focus stays false, as no indicator look depends on it.
LookState StateOfOption(const QStyleOption* option) {
    LookState s;
    s.Hover = option->state & QStyle::State_MouseOver;
    s.Pressed = option->state & QStyle::State_Sunken;
    s.Disabled = !(option->state & QStyle::State_Enabled);
    s.Checked = option->state & QStyle::State_On;
    return s;
}

void PaintRing(QPainter* p, QRectF box, double radius, const std::optional<TwColor>& fill,
               const std::optional<TwColor>& stroke, double strokeWidth) {
    // The stroke lies inside the box, as a border does.
    const double inset = strokeWidth / 2;
    // Qt centres a stroke on its path, so half the width is taken off each side. An 18 pixel box
    // with a 1 pixel stroke gives a path of 17 by 17, and radius 3 becomes 2.5, which leaves the
    // outer edge at 18 and 3.
    box.adjust(inset, inset, -inset, -inset);
    p->setBrush(fill ? QBrush(ToQColor(*fill)) : Qt::NoBrush);
    p->setPen(stroke && strokeWidth > 0 ? QPen(ToQColor(*stroke), strokeWidth) : Qt::NoPen);
    // A stroke wider than twice the radius would make this negative; it then ends in square
    // corners.
    const double r = std::max(0.0, radius - inset);
    p->drawRoundedRect(box, r, r);
}

}  // namespace

// QProxyStyle takes ownership of the Fusion style. The shell is still inside its own constructor
// at this point, so it is stored here and not called.
ShellProxyStyle::ShellProxyStyle(const ShellStyles& shell)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), shell_(shell) {}

int ShellProxyStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
            // Reads the same key and fallback as drawPrimitive, cut to a whole pixel here.
            return static_cast<int>(shell_.Number(ShellResourceKeys::CompactCheckBoxSize, 18));
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
            return IsSwatch(widget) ? 13 : 14;
        case PM_CheckBoxLabelSpacing:
            return 5;
        case PM_RadioButtonLabelSpacing:
            // A swatch draws no label, so a gap would only widen it.
            return IsSwatch(widget) ? 0 : 4;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

void ShellProxyStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                    const QWidget* widget) const {
    // The cast reaches Resources() through the const reference; the dictionary is only read here.
    const auto& resources = const_cast<ShellStyles&>(shell_).Resources();
    if (element == PE_IndicatorCheckBox) {
        const EffectiveLook look = ResolveLook(LookControl::CheckBox, StateOfOption(option));
        const double size = shell_.Number(ShellResourceKeys::CompactCheckBoxSize, 18);
        const double radius = shell_.Number(ShellResourceKeys::CompactCheckBoxCornerRadius, 3);
        // Left-aligned and centred vertically: in a rect 24 high, a box of 18 starts 3 pixels
        // down.
        const QRectF box(option->rect.x(), option->rect.y() + (option->rect.height() - size) / 2, size, size);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        PaintRing(painter, box, radius, ResolvePaint(look.IndicatorFill, resources),
                  ResolvePaint(look.IndicatorBorder, resources), look.IndicatorBorderWidth);
        if (look.MarkVisible) {
            if (auto stroke = ResolvePaint(look.Mark, resources)) {
                QPainterPath mark;
                // Points on a 10 by 10 grid that the translate below centres in the box. With an
                // 18 pixel box at 0,0 the grid starts at 4,4, so the stroke runs from 5,8 through
                // 8,11 to 13,5.
                mark.moveTo(1, 4);
                mark.lineTo(4, 7);
                mark.lineTo(9, 1);
                const double thickness = shell_.Number(ResourceKeys::CheckMarkStrokeThickness, 1);
                QPen pen(ToQColor(*stroke), thickness, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
                painter->setPen(pen);
                painter->setBrush(Qt::NoBrush);
                painter->translate(box.center() - QPointF(look.MarkSize / 2, look.MarkSize / 2));
                painter->drawPath(mark);
            }
        }
        // Undoes the translate, pen and brush, which would otherwise shift whatever Qt paints
        // next.
        painter->restore();
        return;
    }
    if (element == PE_IndicatorRadioButton) {
        const bool swatch = IsSwatch(widget);
        const EffectiveLook look = swatch
            ? ResolveLook(LookControl::ThemeSwatch, StateOfOption(option), SwatchClassOf(widget))
            : ResolveLook(LookControl::RadioButton, StateOfOption(option));
        const double cell = swatch ? 13 : 14;
        const QRectF area(option->rect.x(), option->rect.y() + (option->rect.height() - cell) / 2, cell, cell);
        // Centred in the cell: a swatch ring of 11 in a cell of 13 runs from 1 to 12.
        const QRectF ring(area.center().x() - look.IndicatorSize / 2, area.center().y() - look.IndicatorSize / 2,
                          look.IndicatorSize, look.IndicatorSize);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Half the size as radius makes the rounded rect a circle.
        PaintRing(painter, ring, look.IndicatorSize / 2, ResolvePaint(look.IndicatorFill, resources),
                  ResolvePaint(look.IndicatorBorder, resources), look.IndicatorBorderWidth);
        if (look.MarkVisible) {
            if (auto fill = ResolvePaint(look.Mark, resources)) {
                // Set after the ring is drawn, so it dims the dot alone; restore brings the old
                // opacity back.
                painter->setOpacity(look.MarkOpacity);
                painter->setPen(Qt::NoPen);
                painter->setBrush(ToQColor(*fill));
                painter->drawEllipse(area.center(), look.MarkSize / 2, look.MarkSize / 2);
            }
        }
        painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void ShellProxyStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const {
    // A swatch shows no content.
    if ((element == CE_RadioButtonLabel || element == CE_FocusFrame) && IsSwatch(widget)) return;
    QProxyStyle::drawControl(element, option, painter, widget);
}

QSize ShellProxyStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                        const QWidget* widget) const {
    // The whole control is just the indicator cell, without room for text.
    if (type == CT_RadioButton && IsSwatch(widget)) return QSize(13, 13);
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

QRect ShellProxyStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const {
    if (IsSwatch(widget)) {
        // Pinned to the top left at the size reported above; the empty rects leave no room for a
        // label or focus frame.
        if (element == SE_RadioButtonIndicator) return QRect(option->rect.topLeft(), QSize(13, 13));
        if (element == SE_RadioButtonFocusRect || element == SE_RadioButtonContents) return QRect();
    }
    return QProxyStyle::subElementRect(element, option, widget);
}

}  // namespace tw
