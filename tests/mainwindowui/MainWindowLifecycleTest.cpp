#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>

#include <memory>

#include "app/ui/PointerSource.h"
#include "mainwindow/ui/MainWindow.h"
#include "tests/support/app/ShellTestApp.h"

namespace {

using tw::ui::MainWindow;
using tw::ui::MainWindowServices;

std::unique_ptr<MainWindow> Build(int language = 0) {
    tw::test::Shell();
    return std::make_unique<MainWindow>(language, MainWindowServices::StandIns());
}

TEST(MainWindowLifecycle, LanguagePressesCycleThroughTheFiveLanguages) {
    auto window = Build();
    const QString english = window->loading_message->text();
    std::vector<QString> seen;
    // Starting at language 0, five presses give steps 1, 2, 3, 4 and 0. The last text must
    // therefore equal the first one, and the four between must differ from it.
    for (int expected : {1, 2, 3, 4, 0}) {
        window->button_change_lang->click();
        EXPECT_EQ(window->Steps(), expected);
        seen.push_back(window->loading_message->text());
    }
    EXPECT_EQ(seen.back(), english);
    for (std::size_t i = 0; i + 1 < seen.size(); ++i) EXPECT_NE(seen[i], english) << "step " << i + 1;
    // seen[1] is the text after the second press, when Steps() was 2, so it is compared with a
    // window built with language 2.
    EXPECT_EQ(Build(2)->loading_message->text(), seen[1]) << "a press lands where the constructor would";
}

TEST(MainWindowLifecycle, OnlyPressesOnEmptySpotsMoveTheWindow) {
    auto window = Build();
    window->options_grid->show();
    window->show();
    QApplication::processEvents();
    int moves = 0;
    window->SetWindowMoveForTesting([&] { ++moves; });
    const auto press = [&](QWidget* at, Qt::MouseButton button = Qt::LeftButton) {
        // The event goes straight to the window, so the child's centre is mapped into window
        // coordinates first.
        const QPoint inWindow = at->mapTo(window.get(), at->rect().center());
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(inWindow), QPointF(window->mapToGlobal(inWindow)), button,
                          button, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &event);
    };
    struct Case {
        QWidget* at;
        int moves;
    };
    auto* insideButton = window->button_change_lang->findChild<QWidget*>();
    for (const Case& c : {Case{window->fmod, 0}, Case{window->button_apply, 0}, Case{window->ThemeSelector, 0},
                          Case{window->zoom, 0}, Case{insideButton, 0}, Case{window->loading_stack, 1}}) {
        moves = 0;
        // Events reach the window only where no child takes them; a press on a
        // child is what the window sees when the child passes it on.
        if (c.at == window->loading_stack) {
            // Hiding both leaves the point (300, 200) bare. They stay hidden, so the right press
            // after the loop hits the same spot and differs only in its button.
            window->loading_stack->hide();
            window->options_grid->hide();
            const QPoint empty(300, 200);
            QMouseEvent event(QEvent::MouseButtonPress, QPointF(empty), QPointF(window->mapToGlobal(empty)),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(window.get(), &event);
        } else {
            // findChild gives null when the button has no child widget, and press would
            // dereference it.
            ASSERT_NE(c.at, nullptr);
            EXPECT_TRUE(tw::IsInteractivePointerSource(c.at));
            press(c.at);
        }
        EXPECT_EQ(moves, c.moves) << (c.at ? c.at->objectName().toStdString() : "");
    }
    moves = 0;
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(300, 200), QPointF(window->mapToGlobal(QPoint(300, 200))),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &right);
    EXPECT_EQ(moves, 0) << "a right press never moves";
    EXPECT_FALSE(tw::IsInteractivePointerSource(window->loading_message));
    EXPECT_FALSE(tw::IsInteractivePointerSource(nullptr));
    window->close();
}

}  // namespace
