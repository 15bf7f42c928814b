/*
 * Stacks items down a column and lets marked ones join the line above. Arrange is the one pass
 * behind measuring and placing: sizeHint runs it without moving anything, setGeometry runs it
 * again to apply the result. Heights come from the item hints alone, so a measured height holds
 * for every width.
 */
#include "skills/ui/SkillColumnLayout.h"

#include <QWidget>

namespace tw {
namespace {

// Having the property is the mark and its value is the right margin, so a margin of 0 still shares
// the line.
constexpr char kSharesLine[] = "twSharesLineMargin";

bool SharesLine(const QLayoutItem* item) {
    return item->widget() && item->widget()->property(kSharesLine).isValid();
}

}  // namespace

SkillColumnLayout::SkillColumnLayout(QWidget* parent) : QLayout(parent) {}

// The layout owns its items, but deleting a widget's item leaves the widget itself alone.
SkillColumnLayout::~SkillColumnLayout() { qDeleteAll(items_); }

void SkillColumnLayout::SetSharesLine(QWidget* widget, int rightMargin) { widget->setProperty(kSharesLine, rightMargin); }

void SkillColumnLayout::addItem(QLayoutItem* item) { items_.push_back(item); }
QLayoutItem* SkillColumnLayout::itemAt(int index) const { return index >= 0 && index < items_.size() ? items_[index] : nullptr; }
QLayoutItem* SkillColumnLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}
int SkillColumnLayout::count() const { return int(items_.size()); }

QSize SkillColumnLayout::sizeHint() const {
    const QMargins m = contentsMargins();
    int width = 0;
    for (const QLayoutItem* item : items_)
        if (!item->isEmpty()) width = std::max(width, item->sizeHint().width());
    return {width + m.left() + m.right(), Arrange(QRect(0, 0, width, 0), false) + m.top() + m.bottom()};
}

QSize SkillColumnLayout::minimumSize() const { return sizeHint(); }

void SkillColumnLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    Arrange(contentsRect(), true);
}

// Returns the height used.
int SkillColumnLayout::Arrange(const QRect& rect, bool apply) const {
    int y = rect.top();
    int lineTop = y;
    int lineHeight = 0;
    bool haveLine = false;
    for (int i = 0; i < items_.size(); ++i) {
        QLayoutItem* item = items_[i];
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        // A marked item with no visible item before it has no line to join and starts its own at
        // the left.
        if (SharesLine(item) && haveLine) {
            const int margin = item->widget()->property(kSharesLine).toInt();
            // Centres the item on the line: 15 high on a line of 21 starts 3 below its top. A
            // taller item starts at the top.
            const int top = lineTop + std::max(0, (lineHeight - hint.height()) / 2);
            if (apply) item->setGeometry(QRect(rect.right() + 1 - margin - hint.width(), top, hint.width(), hint.height()));
            // A taller item stretches the line, so one of 30 on a line of 20 moves y down by 10
            // and the next line stays clear.
            if (hint.height() > lineHeight) {
                y += hint.height() - lineHeight;
                lineHeight = hint.height();
            }
            continue;
        }
        if (haveLine) y += spacing();
        lineTop = y;
        lineHeight = hint.height();
        if (apply) item->setGeometry(QRect(rect.left(), y, std::min(hint.width(), rect.width()), hint.height()));
        y += hint.height();
        haveLine = true;
    }
    return y - rect.top();
}

}  // namespace tw
