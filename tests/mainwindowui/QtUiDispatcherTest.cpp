// The window's dispatcher: work from engine threads runs on the UI thread,
// failures come back to the caller, and Close frees a waiting thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QObject>
#include <QThread>

#include <atomic>
#include <future>
#include <stdexcept>

#include "mainwindow/ui/MainWindowEngineBinding.h"
#include "tests/support/app/ShellTestApp.h"

namespace {

// Runs the UI event loop until done() holds or 2000 rounds have passed. A round sleeps 1 ms and
// handles events for up to about 5 ms, so giving up takes at least two seconds.
template <class Done>
bool Pump(Done done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return done();
}

}  // namespace

TEST(QtUiDispatcher, InvokeRunsOnTheUiThreadAndPassesFailuresBack) {
    tw::test::Shell();
    QObject target;
    tw::ui::QtUiDispatcher dispatcher(target);
    EXPECT_TRUE(dispatcher.IsUiThread());
    QThread* ranOn = nullptr;
    // Invoke blocks its caller until the UI thread has run the work, so it is called from a second
    // thread while this one pumps events. Calling worker.get() without pumping first would leave
    // both threads waiting for each other.
    auto worker = std::async(std::launch::async, [&] {
        const bool ran = dispatcher.Invoke([&] { ranOn = QThread::currentThread(); });
        bool failed = false;
        try {
            dispatcher.Invoke([] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error&) {
            failed = true;
        }
        return ran && failed && !dispatcher.IsUiThread();
    });
    ASSERT_TRUE(Pump([&] { return worker.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(worker.get());
    EXPECT_EQ(ranOn, target.thread());
}

TEST(QtUiDispatcher, CloseReleasesAWaiterAndDropsLaterWork) {
    tw::test::Shell();
    QObject target;
    tw::ui::QtUiDispatcher dispatcher(target);
    std::atomic<bool> ran{false};
    // The UI thread is not pumped: the waiter is released by Close alone.
    auto worker = std::async(std::launch::async, [&] { return dispatcher.Invoke([&] { ran = true; }); });
    // Still waiting after 50 ms shows that Invoke is blocked, so the release below can be credited
    // to Close.
    EXPECT_EQ(worker.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    dispatcher.Close();
    ASSERT_EQ(worker.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(worker.get());
    dispatcher.Post([&] { ran = true; });
    // Gives work left in the queue, from the released Invoke or the late Post, its chance to run
    // before ran is checked.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_FALSE(ran.load());
    EXPECT_FALSE(dispatcher.Invoke([&] { ran = true; }));
    EXPECT_FALSE(ran.load());
}
