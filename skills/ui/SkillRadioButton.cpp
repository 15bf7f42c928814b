/*
 * Draws a radio button by hand from values looked up while painting. Sizes come from the nearest
 * ancestor that has the property, and the role comes from the button's index in its parent's
 * layout. Neither is stored, so a move to another panel needs no extra call. The role colours the
 * ring only under the pointer, but the dot whenever it is shown.
 */
#include "skills/ui/SkillRadioButton.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>

#include "app/ui/ColorConvert.h"
#include "app/ui/ShellStyles.h"

namespace tw {
namespace {

const QColor kDisableColor(0xFF, 0x00, 0x00);
const QColor kProtectColor(0x33, 0x99, 0xFF);

QColor TextColor() {
    // White is used when there is no style instance or it has no text colour.
    if (auto* shell = ShellStyles::Instance())
        if (auto color = shell->Color(ResourceKeys::Text)) return ToQColor(*color);
    return Qt::white;
}

}  // namespace

SkillRadioButton::SkillRadioButton(QWidget* parent) : QRadioButton(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Makes Qt repaint on enter and leave, which the hover colour of the ring depends on.
    setAttribute(Qt::WA_Hover);
    if (auto* shell = ShellStyles::Instance())
        connect(shell, &ShellStyles::ResourcesReplaced, this, qOverload<>(&QWidget::update));
}

double SkillRadioButton::Metric(const char* key, double fallback) const {
    // Starts at the parent, so a property set on the button itself is not seen, and a nearer
    // ancestor wins over a farther one.
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        const QVariant value = w->property(key);
        if (value.isValid()) return value.toDouble();
    }
    return fallback;
}

SkillRadioButton::Role SkillRadioButton::CurrentRole() const {
    const QWidget* panel = parentWidget();
    if (!panel || !panel->layout()) return Role::Plain;
    // Counts layout items, so inserting or reordering items changes the roles. A button missing
    // from the layout gives -1 and stays plain.
    const int index = panel->layout()->indexOf(const_cast<SkillRadioButton*>(this));
    return index == 1 ? Role::Disable : index == 2 ? Role::Protect : Role::Plain;
}

// The property forces the hovered look without a pointer over the button.
bool SkillRadioButton::Hovered() const { return underMouse() || property("twGalleryHover").toBool(); }

QColor SkillRadioButton::RingColor() const {
    if (Hovered()) {
        if (CurrentRole() == Role::Disable) return kDisableColor;
        if (CurrentRole() == Role::Protect) return kProtectColor;
    }
    return TextColor();
}

QColor SkillRadioButton::DotColor() const {
    switch (CurrentRole()) {
        case Role::Disable: return kDisableColor;
        case Role::Protect: return kProtectColor;
        case Role::Plain: break;
    }
    return TextColor();
}

QSize SkillRadioButton::sizeHint() const {
    const int side = qRound(Metric("SkillRadioOuterSize", 15));
    return {side, side};
}

QSize SkillRadioButton::minimumSizeHint() const { return sizeHint(); }

// The whole square takes clicks, including the corners outside the ring.
bool SkillRadioButton::hitButton(const QPoint& pos) const { return rect().contains(pos); }

bool SkillRadioButton::event(QEvent* event) {
    // The new ancestors may carry another outer size, so the layout has to ask for the size hint
    // again.
    if (event->type() == QEvent::ParentChange) updateGeometry();
    return QRadioButton::event(event);
}

void SkillRadioButton::paintEvent(QPaintEvent*) {
    const double outer = Metric("SkillRadioOuterSize", 15);
    const double dot = Metric("SkillRadioDotSize", 10);
    const double stroke = Metric("SkillRadioStrokeThickness", 1);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The ring sits inside the button, its stroke centred half a width in.
    const QRectF ring(stroke / 2, stroke / 2, outer - stroke, outer - stroke);
    painter.setPen(QPen(RingColor(), stroke));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring);
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(DotColor());
        // Shares the ring's centre: with an outer size of 15 and a dot of 10 the offset is 2.5.
        painter.drawEllipse(QRectF((outer - dot) / 2, (outer - dot) / 2, dot, dot));
    }
}

}  // namespace tw
