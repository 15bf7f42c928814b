// A UI dispatcher whose thread is the test's: actions wait in a queue until
// the test pumps it, so a test decides when window updates happen.
//
//   twtest::QueueDispatcher ui;                 // this thread is the UI thread
//   auto done = std::async(std::launch::async, [&] { return engine.EnsureTwCoreSessionAsync(); });
//   EXPECT_TRUE(ui.PumpUntilReady(done));
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "engine/UiDispatcher.h"

namespace twtest {

class QueueDispatcher final : public tw::IUiDispatcher {
public:
    QueueDispatcher();
    ~QueueDispatcher() override;

    void Post(std::function<void()> action) override;
    bool Invoke(std::function<void()> action) override;
    // Waits for an empty action, without the window's extra pause.
    void LetUiRender() override;
    bool IsUiThread() const override { return std::this_thread::get_id() == uiThread_; }
    bool IsClosed() const override;
    void Close() override;

    // Runs what is queued now (and what those actions queue); returns how many ran.
    std::size_t RunPending();
    // Pumps until the condition holds or the time is up; the condition's value.
    bool PumpUntil(const std::function<bool()>& condition,
                   std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Pumps until the future is ready and returns its value; throws after the time-out.
    template <class T>
    T PumpUntilReady(std::future<T>& future, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        PumpUntil([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, timeout);
        ExpectReady(future.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        return future.get();
    }
    template <class T>
    T PumpUntilReady(const std::shared_future<T>& future,
                     std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        PumpUntil([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, timeout);
        ExpectReady(future.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        return future.get();
    }

private:
    static void ExpectReady(bool ready);
    bool TakeOne(std::function<void()>& action);

    const std::thread::id uiThread_;
    mutable std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::function<void()>> queue_;
    bool closed_ = false;
};

}  // namespace twtest
