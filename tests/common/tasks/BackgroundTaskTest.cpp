/*
 * Runs operations on a worker thread and checks what comes back on the thread of the Qt
 * application. The handlers write into a Seen record, and Finish pumps the event loop until the
 * task has ended, since the test thread is also the UI thread. The tests cover progress order, the
 * choice of a single outcome handler, destruction of the owning window during a run, and a cancel
 * after the end.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/tasks/BackgroundTask.h"

using tw::BackgroundTask;
using tw::ProgressReporter;
using tw::RunInBackground;
using tw::TaskHandlers;
using VuVereZaz::ErrorKind;
using VuVereZaz::TwError;

namespace {

// Shared setup for the tests: one application object, an event pump and handlers that record their
// calls.
class BackgroundTaskTest : public ::testing::Test {
protected:
    // QCoreApplication keeps references to argc and argv, so they are static and outlive this
    // call. An application that already exists is reused, because Qt allows just one per process.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test_common_tasks";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
    }

    // Runs the UI thread's event loop until the task has delivered its outcome.
    static bool Finish(const BackgroundTask& task, int timeoutMs = 10000) {
        // The time limit turns a task that never ends into a failed assertion instead of a hung
        // test run.
        QElapsedTimer timer;
        timer.start();
        while (task.IsRunning() && timer.elapsed() < timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        // One more pass after the end, so that a surplus handler call still waiting in the queue
        // would be recorded and fail the test.
        QCoreApplication::processEvents();
        return !task.IsRunning();
    }

    // What the handlers saw, and on which thread.
    struct Seen {
        // Plain vectors without a lock: the handlers are expected on the thread that also reads
        // them.
        std::vector<int> progress;
        std::vector<std::string> outcomes;
        // Starts true and is cleared by any handler that runs on a thread other than the
        // application's, so true at the end means that none did.
        bool offUiThread = true;
    };

    // The handlers keep a reference to seen, so it must outlive the task. A Result other than void
    // must be dereferenceable to something std::to_string accepts, such as a unique_ptr<int>.
    // Without withCancelled, OnCancelled stays empty and a cancellation has to surface elsewhere.
    template <typename Result>
    static TaskHandlers<Result, int> Recording(Seen& seen, bool withCancelled = true) {
        TaskHandlers<Result, int> handlers;
        auto onUi = [&seen] {
            if (QThread::currentThread() != QCoreApplication::instance()->thread()) seen.offUiThread = false;
        };
        handlers.OnProgress = [&seen, onUi](const int& step) {
            onUi();
            seen.progress.push_back(step);
        };
        // A void result leaves nothing to pass on, so OnCompleted takes no argument there and the
        // two forms need separate lambdas.
        if constexpr (std::is_void_v<Result>) {
            handlers.OnCompleted = [&seen, onUi] {
                onUi();
                seen.outcomes.push_back("completed");
            };
        } else {
            // Taken by value, so a move-only result can be handed over to the handler.
            handlers.OnCompleted = [&seen, onUi](Result result) {
                onUi();
                seen.outcomes.push_back("completed " + std::to_string(*result));
            };
        }
        handlers.OnFailed = [&seen, onUi](const TwError& error) {
            onUi();
            seen.outcomes.push_back("failed " + std::string(VuVereZaz::KindName(error.Kind())) + ": " + error.Message());
        };
        if (withCancelled) {
            handlers.OnCancelled = [&seen, onUi] {
                onUi();
                seen.outcomes.push_back("cancelled");
            };
        }
        return handlers;
    }
};

// Blocks until stopped, then fails the way the archive operations do.
void WaitForStop(std::stop_token stop) {
    while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The stop has been requested by now, so this throws the Cancelled kind, which the task can
    // tell apart from other failures.
    VuVereZaz::ThrowIfCancelled(stop);
}

}  // namespace

TEST_F(BackgroundTaskTest, ProgressInOrderThenTheResultOnTheUiThread) {
    QObject window;
    Seen seen;
    // Written on the worker and read here only after Finish has seen the task end.
    std::thread::id worker;
    // A move-only result passes through untouched.
    const auto task = RunInBackground<std::unique_ptr<int>, int>(
        &window,
        [&worker](std::stop_token, const ProgressReporter<int>& report) {
            worker = std::this_thread::get_id();
            for (int i = 1; i <= 100; ++i) report(i);
            return std::make_unique<int>(42);
        },
        Recording<std::unique_ptr<int>>(seen));
    // Must come before the checks below, as no handler runs until this thread processes events.
    ASSERT_TRUE(Finish(task));
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_TRUE(seen.offUiThread);
    ASSERT_EQ(seen.progress.size(), 100u);
    // Step i + 1 at index i shows that no report was lost, merged or reordered.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen.progress[static_cast<std::size_t>(i)], i + 1);
    EXPECT_EQ(seen.outcomes, std::vector<std::string>{"completed 42"});
}

// Each case names an operation, whether to cancel it, whether a cancel handler is set, and the one
// outcome expected. Without its own handler a cancellation arrives as a failure of the cancelled
// kind. Exceptions of other types become the generic kind, with their text kept if they derive
// from std::exception.
TEST_F(BackgroundTaskTest, EachOutcomeReachesExactlyOneHandler) {
    struct Case {
        const char* name;
        std::function<void(std::stop_token, const ProgressReporter<int>&)> operation;
        bool cancel;
        bool withCancelled;
        std::string outcome;
    };
    const Case cases[] = {
        {"void result", [](std::stop_token, const ProgressReporter<int>&) {}, false, true, "completed"},
        {"own failure",
         [](std::stop_token, const ProgressReporter<int>&) { VuVereZaz::Throw(ErrorKind::InvalidData, "Bad header."); },
         false, true, "failed InvalidDataException: Bad header."},
        {"foreign failure", [](std::stop_token, const ProgressReporter<int>&) { throw std::runtime_error("disk gone"); },
         false, true, "failed Exception: disk gone"},
        {"not a std::exception", [](std::stop_token, const ProgressReporter<int>&) { throw 7; }, false, true,
         "failed Exception: Unknown failure."},
        {"cancelled", [](std::stop_token stop, const ProgressReporter<int>&) { WaitForStop(stop); }, true, true,
         "cancelled"},
        {"cancelled without its own handler",
         [](std::stop_token stop, const ProgressReporter<int>&) { WaitForStop(stop); }, true, false,
         "failed OperationCanceledException: The operation was canceled."},
        // A stop the operation ignores does not hide its result.
        {"cancel ignored", [](std::stop_token, const ProgressReporter<int>&) {}, true, true, "completed"},
    };
    for (const auto& c : cases) {
        // A fresh window and record for each case, so an outcome cannot leak into the next one.
        QObject window;
        Seen seen;
        const auto task = RunInBackground<void, int>(&window, c.operation, Recording<void>(seen, c.withCancelled));
        // This thread has not processed events since the start, so the cancel comes before any
        // handler has run, even if the operation has already returned.
        if (c.cancel) task.Cancel();
        ASSERT_TRUE(Finish(task)) << c.name;
        EXPECT_EQ(task.IsCancelRequested(), c.cancel) << c.name;
        EXPECT_TRUE(seen.offUiThread) << c.name;
        // Comparing the whole vector also catches a second handler call, not just a wrong one.
        EXPECT_EQ(seen.outcomes, std::vector<std::string>{c.outcome}) << c.name;
    }
}

TEST_F(BackgroundTaskTest, ClosingTheWindowStopsTheTaskAndDeliversNothing) {
    Seen seen;
    // Atomic because the worker sets them while this thread polls.
    std::atomic<bool> stopped{false};
    std::atomic<bool> done{false};
    // Declared outside the block so the handle can still be queried after the window is gone.
    BackgroundTask task;
    {
        // Destroyed at the end of the block while the operation is still looping, which is what
        // has to request the stop.
        QObject window;
        task = RunInBackground<void, int>(
            &window,
            [&](std::stop_token stop, const ProgressReporter<int>& report) {
                // Sent while the window exists, but this thread only sleeps and processes no
                // events before the window dies, so the report must be dropped.
                report(1);
                while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                stopped = true;
                // Reporting after the window is destroyed must do no harm on the worker.
                report(2);
                done = true;
            },
            Recording<void>(seen));
        // Gives the worker time to start and send its first report before the window goes.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The handle counts as ended once the window is gone, without waiting for the worker to
    // return.
    EXPECT_FALSE(task.IsRunning());
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The operation refers to locals of this test, so work in the global pool is drained before
    // they go out of scope. The event pass that follows would bring out any late delivery.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(seen.progress.empty());
    EXPECT_TRUE(seen.outcomes.empty());
}

TEST_F(BackgroundTaskTest, CancelAfterTheEndChangesNothing) {
    QObject window;
    Seen seen;
    const auto task = RunInBackground<std::unique_ptr<int>, int>(
        &window, [](std::stop_token, const ProgressReporter<int>&) { return std::make_unique<int>(5); },
        Recording<std::unique_ptr<int>>(seen));
    ASSERT_TRUE(Finish(task));
    // The outcome is already delivered, so this must not add a "cancelled" entry after "completed
    // 5".
    task.Cancel();
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.outcomes, std::vector<std::string>{"completed 5"});
    // A default-made handle has no task behind it: it reports not running and accepts a cancel.
    EXPECT_FALSE(BackgroundTask().IsRunning());
    BackgroundTask().Cancel();
}
