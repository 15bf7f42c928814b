/*
 * Queues actions from any thread and runs them, in order, on the thread that pumps. Post and
 * Invoke append under mutex_, while RunPending and PumpUntil take one action at a time and run it
 * with the lock released, so an action may itself post. After Close, new work is refused.
 */
#include "tests/support/engine/QueueDispatcher.h"

#include <memory>
#include <stdexcept>

namespace twtest {

QueueDispatcher::QueueDispatcher() : uiThread_(std::this_thread::get_id()) {}

QueueDispatcher::~QueueDispatcher() { Close(); }

void QueueDispatcher::Post(std::function<void()> action) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        queue_.push_back(std::move(action));
    }
    queued_.notify_all();
}

bool QueueDispatcher::Invoke(std::function<void()> action) {
    // The UI thread runs the action directly; queuing it and waiting would block the thread that
    // has to pump.
    if (IsUiThread()) {
        if (IsClosed()) return false;
        action();
        return true;
    }
    auto task = std::make_shared<std::packaged_task<void()>>(std::move(action));
    auto done = task->get_future();
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        queue_.push_back([task] { (*task)(); });
    }
    queued_.notify_all();
    try {
        done.get();
    } catch (const std::future_error&) {
        return false;  // dropped by Close
    }
    return true;
}

void QueueDispatcher::LetUiRender() {
    Invoke([] {});
}

bool QueueDispatcher::IsClosed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

void QueueDispatcher::Close() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        // Swapped out so the actions are destroyed after the lock is released; a captured object's
        // destructor may then call the dispatcher.
        dropped.swap(queue_);
    }
    queued_.notify_all();
    // Destroying the actions releases every Invoke still waiting.
}

bool QueueDispatcher::TakeOne(std::function<void()>& action) {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return false;
    action = std::move(queue_.front());
    queue_.pop_front();
    return true;
}

std::size_t QueueDispatcher::RunPending() {
    std::size_t ran = 0;
    std::function<void()> action;
    while (TakeOne(action)) {
        action();
        // Frees the captures now instead of when the next action replaces them.
        action = nullptr;
        ++ran;
    }
    return ran;
}

bool QueueDispatcher::PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        RunPending();
        // Tested before the deadline, so even a zero time-out runs the queue once.
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::unique_lock lock(mutex_);
        // Wakes after 2 ms at the latest, because the condition can turn true without anything
        // being queued, as when a future becomes ready.
        queued_.wait_for(lock, std::chrono::milliseconds(2), [this] { return !queue_.empty(); });
    }
}

void QueueDispatcher::ExpectReady(bool ready) {
    // Throwing ends the test instead of leaving it blocked on the future.
    if (!ready) throw std::runtime_error("timed out pumping the UI queue");
}

}  // namespace twtest
