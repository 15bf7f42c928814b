/*
 * Joins two stop reasons in one stop source: a callback forwards the caller's stop, and a timer
 * thread requests a stop unless the destructor sets done_ first.
 */
#include "service/AttemptTimeLimit.h"

#include <functional>

#include "service/TimeLimits.h"

namespace tw {

AttemptTimeLimit::AttemptTimeLimit(std::chrono::milliseconds limit, const std::stop_token& callerToken)
    : forward_(callerToken, std::function<void()>([this] { source_.request_stop(); })) {
    if (limit.count() <= 0) return;  // no limit
    limit = BoundedWait(limit);
    timer_ = std::thread([this, limit] {
        std::unique_lock lock(lock_);
        if (!wake_.wait_for(lock, limit, [this] { return done_; })) {
            expired_ = true;
            // request_stop runs registered callbacks on this thread, and one calling Expired()
            // would block on a held mutex.
            lock.unlock();
            source_.request_stop();
        }
    });
}

AttemptTimeLimit::~AttemptTimeLimit() {
    {
        std::lock_guard lock(lock_);
        done_ = true;
    }
    wake_.notify_all();
    if (timer_.joinable()) timer_.join();
}

bool AttemptTimeLimit::Expired() const {
    std::lock_guard lock(lock_);
    return expired_;
}

}  // namespace tw
