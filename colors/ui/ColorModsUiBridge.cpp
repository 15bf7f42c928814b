/*
 * Lets a worker run code on the window's thread and wait for its end, with one mutex and one
 * condition variable for all sides. A finished call, the closing and a leaving worker each notify
 * everyone. Run waits for either of the first two, Close for the last.
 */
#include "colors/ui/ColorModsUiBridge.h"

#include <QThread>

namespace tw {

bool ColorModsUiBridge::Run(std::function<void()> call) {
    if (QThread::currentThread() == window_->thread()) {
        {
            std::lock_guard lock(mutex_);
            if (closed_) return false;
        }
        // Outside the lock, because the call may come back to Run and a std::mutex cannot be
        // locked twice by one thread.
        call();
        return true;
    }
    auto done = std::make_shared<bool>(false);
    auto ran = std::make_shared<bool>(false);
    std::unique_lock lock(mutex_);
    if (closed_) return false;
    // Posted under the lock: Close cannot run in between, so the window is alive.
    QMetaObject::invokeMethod(
        window_,
        [self = shared_from_this(), call = std::move(call), done, ran] {
            bool open = false;
            {
                std::lock_guard inner(self->mutex_);
                open = !self->closed_;
            }
            if (open) {
                try {
                    call();
                    *ran = true;
                } catch (...) {
                    // A window part that failed must not take the worker down.
                }
            }
            {
                std::lock_guard inner(self->mutex_);
                *done = true;
            }
            self->changed_.notify_all();
        },
        Qt::QueuedConnection);
    // Waiting gives up the mutex, which the posted call needs. The flags are shared pointers
    // because Run may return at closing while that call is still queued.
    changed_.wait(lock, [&] { return *done || closed_; });
    return *done && *ran;
}

ColorModsUiBridge::Work::Work(std::shared_ptr<ColorModsUiBridge> bridge) : bridge_(std::move(bridge)) {
    std::lock_guard lock(bridge_->mutex_);
    ++bridge_->workers_;
}

ColorModsUiBridge::Work::~Work() {
    {
        std::lock_guard lock(bridge_->mutex_);
        --bridge_->workers_;
    }
    bridge_->changed_.notify_all();
}

void ColorModsUiBridge::Close() {
    std::unique_lock lock(mutex_);
    closed_ = true;
    // Wakes waiting workers first, or their count could not reach zero.
    changed_.notify_all();
    changed_.wait(lock, [&] { return workers_ == 0; });
}

}  // namespace tw
