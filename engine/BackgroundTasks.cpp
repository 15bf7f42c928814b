/*
 * Runs each task on its own thread and reclaims the threads later: a new start first joins the
 * workers that have finished, and JoinAll takes the whole list again and again until it finds it
 * empty.
 */
#include "engine/BackgroundTasks.h"

namespace tw {

void BackgroundTasks::StartThread(std::function<void()> body) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(mutex_);
    ReapFinishedLocked();
    workers_.push_back(Worker{std::thread([body = std::move(body), done] {
                                  body();
                                  done->store(true);
                              }),
                              done});
}

void BackgroundTasks::ReapFinishedLocked() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

void BackgroundTasks::JoinAll() {
    for (;;) {
        std::list<Worker> taken;
        {
            std::lock_guard lock(mutex_);
            if (workers_.empty()) return;
            taken.swap(workers_);
        }
        // Joined without holding mutex_, so a task that starts another one meanwhile can take the
        // lock.
        for (auto& worker : taken) worker.thread.join();
    }
}

}  // namespace tw
