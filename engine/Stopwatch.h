// A stopwatch over an exchangeable clock, so that timed texts can be tested.
#pragma once

#include <chrono>
#include <functional>
#include <utility>

namespace tw {

// Banks finished runs in banked_ and adds the current one on demand: 2 s run, a pause, then 3 s so
// far reads as 5 s. It has no locking.
class Stopwatch {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    explicit Stopwatch(Now now = &Clock::now) : now_(std::move(now)) {}

    // Starts the watch before handing it back, so the first clock reading is taken here.
    static Stopwatch StartNew(Now now = &Clock::now) {
        Stopwatch watch(std::move(now));
        watch.Start();
        return watch;
    }

    void Start() {
        // A second Start must not move startedAt_, or the time since the first would be lost.
        if (running_) return;
        startedAt_ = now_();
        running_ = true;
    }
    void Stop() {
        if (!running_) return;
        banked_ += now_() - startedAt_;
        running_ = false;
    }
    void Restart() {
        // Clearing running_ is needed, or Start would return early and keep the old start point.
        banked_ = {};
        running_ = false;
        Start();
    }
    bool IsRunning() const { return running_; }
    std::chrono::nanoseconds Elapsed() const {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(banked_ + (running_ ? now_() - startedAt_ : Clock::duration{}));
    }

private:
    Now now_;
    Clock::time_point startedAt_{};
    Clock::duration banked_{};
    bool running_ = false;
};

}  // namespace tw
