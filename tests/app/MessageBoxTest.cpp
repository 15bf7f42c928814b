// The shared message box: results by way of closing, any-thread calls,
// keyboard, size limits, plain text and the missing owner.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <thread>

#include "app/ui/MessageBox.h"
#include "app/ui/PageRegistry.h"
#include "core/base/TwError.h"
#include "tests/support/app/ShellTestApp.h"

namespace tw {
namespace {

// Finds the boxes on screen, since MessageBox::ShowAsync returns a future and no pointer to its
// box. The tests call ShowAsync, let WaitForBoxes run the event loop until the box appears, act on
// it, and read the answer from the future. Hidden or closed boxes are left out, so an empty result
// means that nothing is showing even if a closed box has yet to be deleted.
std::vector<MessageBox*> OpenBoxes() {
    std::vector<MessageBox*> boxes;
    for (auto* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<MessageBox*>(w); box && box->isVisible()) boxes.push_back(box);
    }
    return boxes;
}

std::vector<MessageBox*> WaitForBoxes(std::size_t count) {
    // Polls up to 200 times for 5 ms, about one second, and then returns whatever is open. Callers
    // therefore check the size before using an entry.
    for (int i = 0; i < 200 && OpenBoxes().size() < count; ++i) QTest::qWait(5);
    return OpenBoxes();
}

struct Owner {
    // Shell() runs first in the comma expression, as the application must exist before a QWidget
    // is made.
    std::unique_ptr<QWidget> Window = (test::Shell(), std::make_unique<QWidget>());
    Owner() {
        Window->resize(300, 200);
        Window->show();
    }
};

TEST(MessageBox, EachWayOfClosingGivesItsResult) {
    Owner owner;
    enum class Close { Ok, Cancel, CloseButton, WindowManager };
    const std::pair<Close, bool> ways[] = {
        {Close::Ok, true}, {Close::Cancel, false}, {Close::CloseButton, false}, {Close::WindowManager, false}};
    for (bool showCancel : {true, false}) {
        for (const auto& [way, expected] : ways) {
            SCOPED_TRACE(testing::Message() << "way " << int(way) << " showCancel " << showCancel);
            auto future = MessageBox::ShowAsync(owner.Window.get(), "Text", "Title", showCancel);
            const auto boxes = WaitForBoxes(1);
            ASSERT_EQ(boxes.size(), 1u);
            MessageBox* box = boxes.front();
            EXPECT_EQ(box->cancel->isVisible(), showCancel);
            EXPECT_TRUE(box->OkButton()->isVisible());
            EXPECT_EQ(box->parentWidget(), owner.Window.get());
            EXPECT_EQ(box->windowModality(), Qt::WindowModal);
            EXPECT_TRUE(box->windowFlags() & Qt::FramelessWindowHint);
            // A hidden Cancel button cannot be clicked with the mouse, so this combination closes
            // the box another way and goes on; leaving it open would disturb the next round's
            // count.
            if (way == Close::Cancel && !showCancel) {
                box->CloseButton->click();
                ASSERT_TRUE(test::WaitForFinished(future));
                continue;
            }
            switch (way) {
                case Close::Ok: QTest::mouseClick(box->OkButton(), Qt::LeftButton); break;
                case Close::Cancel: QTest::mouseClick(box->cancel, Qt::LeftButton); break;
                case Close::CloseButton: QTest::mouseClick(box->CloseButton, Qt::LeftButton); break;
                case Close::WindowManager: box->close(); break;
            }
            ASSERT_TRUE(test::WaitForFinished(future));
            EXPECT_EQ(future.result(), expected);
            // Lets events queued by the closing run before looking for boxes that remain.
            QTest::qWait(1);
            EXPECT_TRUE(OpenBoxes().empty());
        }
    }
}

TEST(MessageBox, OpensAfterTheCurrentHandlerAndFromAnyThread) {
    Owner owner;
    auto onUiThread = MessageBox::ShowAsync(owner.Window.get(), "first", "T", false);
    EXPECT_TRUE(OpenBoxes().empty());  // posted, not shown inside this call
    QFuture<bool> fromWorker;
    std::thread worker([&] { fromWorker = MessageBox::ShowAsync(owner.Window.get(), "second", "T", true); });
    // The UI thread is blocked during this join, so ShowAsync has to return to the worker without
    // waiting for the box; otherwise both threads would hang. The boxes open afterwards, when
    // WaitForBoxes runs the event loop.
    worker.join();
    auto boxes = WaitForBoxes(2);
    ASSERT_EQ(boxes.size(), 2u);
    for (auto* box : boxes) {
        EXPECT_EQ(box->thread(), QApplication::instance()->thread());
        // The order of the top-level widgets is not fixed, so the boxes are told apart by their
        // text.
        if (box->message->toPlainText() == "second") {
            box->OkButton()->click();
        } else {
            // This box was opened without Cancel, but click() works on a hidden button too, and
            // the answer is false.
            box->cancel->click();
        }
    }
    ASSERT_TRUE(test::WaitForFinished(fromWorker));
    ASSERT_TRUE(test::WaitForFinished(onUiThread));
    EXPECT_TRUE(fromWorker.result());
    EXPECT_FALSE(onUiThread.result());
}

TEST(MessageBox, EnterAndEscapeLeaveTheBoxOpen) {
    Owner owner;
    auto future = MessageBox::ShowAsync(owner.Window.get(), "Text", "Title", true);
    auto boxes = WaitForBoxes(1);
    ASSERT_EQ(boxes.size(), 1u);
    MessageBox* box = boxes.front();
    // Keys go to the box and to its children in turn, since a focused button or the text field
    // could treat them differently from the window.
    for (QWidget* target : {static_cast<QWidget*>(box), static_cast<QWidget*>(box->OkButton()),
                            static_cast<QWidget*>(box->cancel), static_cast<QWidget*>(box->message)}) {
        for (auto key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            QTest::keyClick(target, key);
            QApplication::processEvents();
            EXPECT_TRUE(box->isVisible()) << key;
        }
    }
    EXPECT_FALSE(box->OkButton()->isDefault() || box->OkButton()->autoDefault());
    EXPECT_FALSE(box->cancel->isDefault() || box->cancel->autoDefault());
    EXPECT_FALSE(future.isFinished());
    box->OkButton()->click();
    ASSERT_TRUE(test::WaitForFinished(future));
}

TEST(MessageBox, SizeStaysWithinLimitsAndTextIsPlainAndSelectable) {
    test::Shell();
    MessageBox shortBox("Hi", "T", false);
    EXPECT_GE(shortBox.width(), 230);
    EXPECT_LT(shortBox.width(), 400);

    QString longText;
    // About 17,200 characters, enough to hit the height limit, which is why exactly 600 is
    // expected below.
    for (int i = 0; i < 400; ++i) longText += "A long message that keeps going and going. ";
    MessageBox longBox(longText, "T", true);
    EXPECT_LE(longBox.width(), 800);
    EXPECT_LE(longBox.height(), 600);
    EXPECT_GT(longBox.width(), 700);
    EXPECT_EQ(longBox.height(), 600);

    // One word without a space to break at must not widen the box past its limit.
    QString oneWord(3000, QChar('x'));
    MessageBox wordBox(oneWord, "T", true);
    EXPECT_LE(wordBox.width(), 800);
    EXPECT_LE(wordBox.height(), 600);

    MessageBox markup("<b>x</b>", "T", false);
    // The tags come back as typed, so text in a message cannot be turned into formatting.
    EXPECT_EQ(markup.message->toPlainText(), "<b>x</b>");
    EXPECT_TRUE(markup.message->isReadOnly());
    EXPECT_TRUE(markup.message->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(markup.font().family(), "Verdana");
}

TEST(MessageBox, NullOwnerFailsTheFuture) {
    test::Shell();
    auto future = MessageBox::ShowAsync(nullptr, "Text", "Title", false);
    ASSERT_TRUE(test::WaitForFinished(future));
    try {
        // A future that finished with an exception rethrows it here or in result(), so reaching
        // the line after both means that no failure was reported.
        future.waitForFinished();
        (void)future.result();
        ADD_FAILURE() << "no failure";
    } catch (const VuVereZaz::TwError& e) {
        EXPECT_EQ(e.Kind(), VuVereZaz::ErrorKind::ArgumentNull);
        EXPECT_EQ(e.ParamName(), "owner");
    }
    EXPECT_TRUE(OpenBoxes().empty());
}

TEST(MessageBox, ThePageBuildsTheSampleBox) {
    test::Shell();
    // The page has to be registered before Load can find it by its address.
    RegisterMessageBoxPage();
    std::unique_ptr<QObject> page(PageRegistry::Load("avares://Tarnwick1/MessageBox.axaml"));
    auto* box = qobject_cast<MessageBox*>(page.get());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->message->toPlainText(), "(Sample Message)");
    EXPECT_EQ(box->windowTitle(), "Tarnwick1");
    // The page is never shown, so isVisible() would be false for every child; isHidden() tells
    // whether Cancel itself was hidden.
    EXPECT_FALSE(box->cancel->isHidden());
    EXPECT_EQ(box->TopBar->objectName(), "TopBar");
    EXPECT_EQ(box->CloseButton->toolTip(), "Close");
}

}  // namespace
}  // namespace tw
