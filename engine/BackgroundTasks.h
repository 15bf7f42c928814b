// The engine's own worker threads: each task runs on a thread of its own and
// hands its result (or failure) to a shared future. JoinAll waits for every
// task, also those started while it waits, so shutting down never leaves a
// thread behind. Any thread may start tasks; JoinAll must not run on one.
#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

namespace tw {

class BackgroundTasks {
public:
    BackgroundTasks() = default;
    BackgroundTasks(const BackgroundTasks&) = delete;
    BackgroundTasks& operator=(const BackgroundTasks&) = delete;
    ~BackgroundTasks() { JoinAll(); }

    template <class F>
    auto Start(F work) -> std::shared_future<std::invoke_result_t<F>> {
        using R = std::invoke_result_t<F>;
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(work));
        std::shared_future<R> result = task->get_future().share();
        StartThread([task] { (*task)(); });
        return result;
    }

    // Waits for every task.
    void JoinAll();

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void StartThread(std::function<void()> body);
    // Joins the finished workers; called with mutex_ held.
    void ReapFinishedLocked();

    std::mutex mutex_;
    std::list<Worker> workers_;
};

// True once the future holds its result (a default future never does).
template <class T>
bool IsFinished(const std::shared_future<T>& future) {
    return future.valid() && future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace tw
