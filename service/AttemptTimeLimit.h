// The stop token of one attempt: it fires when the attempt's time limit runs
// out or when the caller's own token fires, and remembers which of the two.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace tw {

class AttemptTimeLimit {
public:
    AttemptTimeLimit(std::chrono::milliseconds limit, const std::stop_token& callerToken);
    ~AttemptTimeLimit();
    AttemptTimeLimit(const AttemptTimeLimit&) = delete;
    AttemptTimeLimit& operator=(const AttemptTimeLimit&) = delete;

    std::stop_token Token() const { return source_.get_token(); }
    // True once the time limit itself has run out.
    bool Expired() const;

private:
    std::stop_source source_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool done_ = false;
    bool expired_ = false;
    std::stop_callback<std::function<void()>> forward_;
    std::thread timer_;
};

}  // namespace tw
