// Footer timers as plain state the test ticks by hand. A timer's state
// outlives the timer itself, which marks it no longer alive.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "engine/StatusFooter.h"

namespace twtest {

class FakeFooterTimers {
public:
    struct State {
        std::chrono::milliseconds interval;
        std::function<void()> tick;
        bool running = false;
        bool alive = true;
    };

    std::unique_ptr<tw::IFooterTimer> Create(std::chrono::milliseconds interval, std::function<void()> tick) {
        auto state = std::make_shared<State>(State{interval, std::move(tick)});
        timers_.push_back(state);
        struct Timer final : tw::IFooterTimer {
            std::shared_ptr<State> state;
            explicit Timer(std::shared_ptr<State> s) : state(std::move(s)) {}
            ~Timer() override { state->alive = false; }
            void Start() override { state->running = true; }
            void Stop() override { state->running = false; }
        };
        return std::make_unique<Timer>(state);
    }

    // The intervals of the live, running timers, oldest first.
    std::vector<std::chrono::milliseconds> Running() const {
        std::vector<std::chrono::milliseconds> out;
        for (const auto& t : timers_) {
            if (t->alive && t->running) out.push_back(t->interval);
        }
        return out;
    }
    // One tick of every live, running timer.
    void Tick() {
        auto current = timers_;
        for (const auto& t : current) {
            if (t->alive && t->running) t->tick();
        }
    }

private:
    std::vector<std::shared_ptr<State>> timers_;
};

}  // namespace twtest
