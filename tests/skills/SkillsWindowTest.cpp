// The skills window borrowing the PoE1 panel from a stand-in home: going
// home on close, re-returning, the maximise glyph and the title-bar drag.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "skills/ui/SkillsPoE1.h"
#include "skills/ui/SkillsWindow.h"
#include "tests/support/app/ShellTestApp.h"

namespace {

namespace test = tw::test;
using tw::SkillsPoE1;
using tw::SkillsWindow;

// The main window's cell: the panel hidden in row 0, column 1 of a grid.
struct Home {
    // Declared first because the grid's initialiser takes its address, and members are initialised
    // in the order of declaration.
    QWidget widget;
    // Without a parent at first; addWidget in the constructor hands it to the widget, which then
    // owns it.
    SkillsPoE1* panel = new SkillsPoE1;
    QGridLayout* grid = new QGridLayout(&widget);
    Home() {
        grid->addWidget(new QLabel(QStringLiteral("left")), 0, 0);
        panel->hide();
        grid->addWidget(panel, 0, 1);
    }
    // Counts direct children only, so a panel that came back nested inside some other widget would
    // give 0.
    int Entries() const { return int(widget.findChildren<SkillsPoE1*>(Qt::FindDirectChildrenOnly).size()); }
    // An empty cell gives a null item, which is why the item is tested before its widget is read.
    bool InCell() const { return grid->itemAtPosition(0, 1) && grid->itemAtPosition(0, 1)->widget() == panel; }
};

TEST(SkillsWindow, ClosingPutsThePanelHomeHiddenWithItsStates) {
    test::Shell();
    // Covers both lifetimes: the window deleted right after closing, and the window still alive
    // while the home is checked.
    for (bool deleteAtOnce : {false, true}) {
        Home home;
        auto* window = new SkillsWindow(home.panel, &home.widget);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Skills and Effects"));
        EXPECT_EQ(window->size(), QSize(780, 760));
        EXPECT_EQ(window->minimumSize(), QSize(700, 520));
        window->show();
        QApplication::processEvents();
        // While borrowed, the panel is a child of the window's host widget and no longer of the
        // home.
        EXPECT_EQ(home.panel->parentWidget(), window->SkillsHost);
        EXPECT_TRUE(home.panel->isVisible());
        home.panel->RadioButton(QStringLiteral("s44_p"))->setChecked(true);
        window->close();
        if (deleteAtOnce) delete window;
        // No events are processed after close(), so the return cannot be left to a queued call.
        EXPECT_EQ(home.panel->parentWidget(), &home.widget) << deleteAtOnce;
        EXPECT_TRUE(home.panel->isHidden());
        EXPECT_EQ(home.Entries(), 1);
        EXPECT_TRUE(home.InCell());
        // The same panel object travels both ways, so the choice made in the window comes back
        // with it.
        EXPECT_TRUE(home.panel->RadioButton(QStringLiteral("s44_p"))->isChecked());
        EXPECT_FALSE(home.panel->RadioButton(QStringLiteral("s44_n"))->isChecked());
        if (!deleteAtOnce) delete window;
        // Deleting a window also deletes its children. The panel survives with its parent
        // unchanged only because it had already left the window.
        EXPECT_EQ(home.panel->parentWidget(), &home.widget);
    }
}

TEST(SkillsWindow, ReturningAPanelAlreadyHomeLeavesOneEntryAtTheEnd) {
    test::Shell();
    QWidget home;
    auto* column = new QVBoxLayout(&home);
    auto* panel = new SkillsPoE1;
    column->addWidget(panel);
    column->addWidget(new QLabel(QStringLiteral("after")));
    SkillsWindow window;
    // The fields are filled in by hand, so that the return runs on a panel that never left its
    // home.
    window.skillsControl = panel;
    window.returnParent = &home;
    window.ReturnSkillsControl();
    EXPECT_EQ(column->count(), 2);
    // The column starts as panel, "after" and ends as "after", panel. The old entry is removed
    // before the new one is appended, otherwise the count would be 3.
    EXPECT_EQ(column->indexOf(panel), 1);
    EXPECT_TRUE(panel->isHidden());
}

TEST(SkillsWindow, MaximiseTwiceGivesTheNormalSizeAndOneSquare) {
    test::Shell();
    SkillsWindow window;
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(window.MaxRestoreGlyph->GeometryData(), SkillsWindow::kMaximizeGlyph);
    window.MaxRestoreButton->click();
    // Lets the window state change be delivered before the state and the glyph are read.
    QApplication::processEvents();
    EXPECT_TRUE(window.isMaximized());
    EXPECT_EQ(window.MaxRestoreGlyph->GeometryData(), SkillsWindow::kRestoreGlyph);
    window.MaxRestoreButton->click();
    QApplication::processEvents();
    EXPECT_FALSE(window.isMaximized());
    // The size the window had before it was maximised, which is also its default, has to come
    // back.
    EXPECT_EQ(window.size(), QSize(780, 760));
    EXPECT_EQ(window.MaxRestoreGlyph->GeometryData(), SkillsWindow::kMaximizeGlyph);
}

TEST(SkillsWindow, OnlyALeftPressOffTheButtonsMovesTheWindow) {
    test::Shell();
    SkillsWindow window;
    int moves = 0;
    // The callback counts the requests in place of a real window drag, which would depend on the
    // platform.
    window.SetWindowMove([&](QWindow*) { ++moves; });
    window.show();
    QApplication::processEvents();
    const struct {
        QWidget* target;
        Qt::MouseButton button;
        int moves;
    } cases[] = {
        {window.TitleText, Qt::LeftButton, 1},
        {window.TopBar, Qt::LeftButton, 1},
        {window.CloseButton, Qt::LeftButton, 0},
        {window.MaxRestoreButton, Qt::LeftButton, 0},
        {window.TitleText, Qt::RightButton, 0},
    };
    for (const auto& c : cases) {
        // Reset for each case, so the expected number belongs to a single press.
        moves = 0;
        QPoint at = c.target->rect().center();
        if (c.target == window.TopBar) at = QPoint(window.TopBar->width() / 2, 17);
        QTest::mousePress(c.target, c.button, {}, at);
        QTest::mouseRelease(c.target, c.button, {}, at);
        EXPECT_EQ(moves, c.moves) << c.target->objectName().toStdString() << ' ' << int(c.button);
    }
    EXPECT_TRUE(window.isVisible()) << "a press is no click";
}

TEST(SkillsWindow, ChoiceMadeInTheWindowIsReadByNameAtHome) {
    test::Shell();
    // Declared outside the inner block so that the home outlives the window that returns the panel
    // to it.
    Home home;
    {
        SkillsWindow window(home.panel, &home.widget);
        window.show();
        QApplication::processEvents();
        // The button is looked up through the window, which works only while the panel is inside
        // it, and is clicked by mouse so that the choice takes the same route as a user's.
        QTest::mouseClick(window.findChild<QRadioButton*>(QStringLiteral("s209_d")), Qt::LeftButton);
        window.close();
    }
    // The main window looks the buttons up by name on its own layout.
    auto* found = home.widget.findChild<QRadioButton*>(QStringLiteral("s209_d"));
    // The search covers all levels below the home, so a null result means that the panel did not
    // come back.
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->isChecked());
    EXPECT_FALSE(home.widget.findChild<QRadioButton*>(QStringLiteral("s209_n"))->isChecked());
}

}  // namespace
