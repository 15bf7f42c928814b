// The bar drag of the borderless windows: where the platform refuses a
// system move (offscreen here), the window follows the pointer by the
// offset of the press, and only the left button starts it.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QWidget>

#include "app/ui/BarDrag.h"
#include "tests/support/app/ShellTestApp.h"

namespace {

QMouseEvent Mouse(QEvent::Type type, QPoint global, Qt::MouseButton button) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    return QMouseEvent(type, QPointF(0, 0), QPointF(global), button, held, Qt::NoModifier);
}

TEST(BarDrag, TheWindowFollowsThePointerFromTheLeftPressUntilTheRelease) {
    tw::test::Shell();
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setGeometry(100, 100, 200, 100);
    window.show();
    tw::BarDrag drag;
    const QPoint start = window.frameGeometry().topLeft();

    auto right = Mouse(QEvent::MouseButtonPress, start + QPoint(10, 10), Qt::RightButton);
    EXPECT_FALSE(drag.Handle(window, &right));
    auto idle = Mouse(QEvent::MouseMove, start + QPoint(60, 60), Qt::NoButton);
    EXPECT_FALSE(drag.Handle(window, &idle));
    EXPECT_EQ(window.frameGeometry().topLeft(), start);

    auto press = Mouse(QEvent::MouseButtonPress, start + QPoint(10, 10), Qt::LeftButton);
    EXPECT_TRUE(drag.Handle(window, &press));
    auto move = Mouse(QEvent::MouseMove, start + QPoint(40, 25), Qt::LeftButton);
    EXPECT_TRUE(drag.Handle(window, &move));
    EXPECT_EQ(window.frameGeometry().topLeft(), start + QPoint(30, 15));

    auto release = Mouse(QEvent::MouseButtonRelease, start + QPoint(40, 25), Qt::LeftButton);
    EXPECT_FALSE(drag.Handle(window, &release));
    auto after = Mouse(QEvent::MouseMove, start + QPoint(90, 90), Qt::NoButton);
    EXPECT_FALSE(drag.Handle(window, &after));
    EXPECT_EQ(window.frameGeometry().topLeft(), start + QPoint(30, 15));
}

}  // namespace
