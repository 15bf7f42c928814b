// The layout of a skills column: its widgets stacked top to bottom with a
// spacing, except that a widget marked as sharing the line of the one before
// it (a row's radio panel) is placed on that line, at the right edge less a
// margin. So a row's label panel and radio panel stay two consecutive
// children of the column, and hiding both removes the line.
#pragma once

#include <QLayout>
#include <QList>

namespace tw {

class SkillColumnLayout final : public QLayout {
public:
    explicit SkillColumnLayout(QWidget* parent = nullptr);
    ~SkillColumnLayout() override;

    // Marks `widget` to share the line of the widget before it.
    static void SetSharesLine(QWidget* widget, int rightMargin);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return {}; }

private:
    int Arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
};

}  // namespace tw
