// Runs one blocking operation that takes a stop token on the Qt thread pool
// and hands its progress reports and its outcome back to the thread of a
// context object (the window). Windows start every long operation this way.
//
//   auto task = RunInBackground<Summary, OpenProgress>(this,
//       [path](std::stop_token stop, const auto& report) { return Open(path, report, stop); },
//       {.OnProgress = ..., .OnCompleted = ..., .OnFailed = ...});
//   ...
//   task.Cancel();
//
// Every progress report is delivered, in order, before the outcome. Exactly
// one of OnCompleted, OnFailed and OnCancelled runs, unless the context
// object is destroyed first: then nothing more is delivered and the
// operation's token is stopped.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/base/TwError.h"

namespace tw {

namespace detail {

// Shared by the handle, the pool thread and the context's stop link.
class TaskState {
public:
    // Links the task to its context: destroying the context stops the task
    // and drops everything not yet delivered.
    explicit TaskState(QObject* context);
    ~TaskState();

    std::stop_token Token() const { return stop_.get_token(); }
    void RequestStop() { stop_.request_stop(); }
    bool StopRequested() const { return stop_.stop_requested(); }
    bool IsRunning() const { return running_.load(); }

    // From any thread: queues the call on the context's thread, or drops it
    // once the context is gone.
    void Post(std::function<void()> call);
    // On the context's thread, before the outcome's handler runs.
    void MarkFinished();

private:
    void ContextDestroyed();

    std::stop_source stop_;
    std::atomic<bool> running_{true};
    std::mutex mutex_;
    QObject* context_;
    QMetaObject::Connection link_;
};

template <typename Result>
struct CompletedHandler {
    using Type = std::function<void(Result)>;
};
template <>
struct CompletedHandler<void> {
    using Type = std::function<void()>;
};

}  // namespace detail

// The caller's handle on one started operation; copies share the task.
class BackgroundTask {
public:
    BackgroundTask() = default;
    explicit BackgroundTask(std::shared_ptr<detail::TaskState> state) : state_(std::move(state)) {}

    // Asks the operation to stop; it sees the request through its token.
    // Harmless once the task has finished.
    void Cancel() const {
        if (state_) state_->RequestStop();
    }
    bool IsCancelRequested() const { return state_ && state_->StopRequested(); }
    // True until the outcome has been delivered (or dropped with the context).
    bool IsRunning() const { return state_ && state_->IsRunning(); }

private:
    std::shared_ptr<detail::TaskState> state_;
};

template <typename Progress>
using ProgressReporter = std::function<void(Progress)>;

template <typename Result, typename Progress = std::monostate>
struct TaskHandlers {
    std::function<void(const Progress&)> OnProgress;
    typename detail::CompletedHandler<Result>::Type OnCompleted;
    std::function<void(const VuVereZaz::TwError&)> OnFailed;
    // A Cancelled failure goes here when set, else to OnFailed.
    std::function<void()> OnCancelled;
};

// `operation(std::stop_token, const ProgressReporter<Progress>&)` runs on a
// pool thread; the handlers run on the context object's thread. A failure of
// any other type than TwError arrives as a Generic TwError with its text.
template <typename Result, typename Progress = std::monostate, typename Operation>
BackgroundTask RunInBackground(QObject* context, Operation operation, TaskHandlers<Result, Progress> handlers,
                               QThreadPool* pool = QThreadPool::globalInstance()) {
    auto state = std::make_shared<detail::TaskState>(context);
    auto shared = std::make_shared<TaskHandlers<Result, Progress>>(std::move(handlers));

    pool->start([state, shared, operation = std::move(operation)]() mutable {
        const ProgressReporter<Progress> report = [state, shared](Progress progress) {
            auto held = std::make_shared<Progress>(std::move(progress));
            state->Post([shared, held] {
                if (shared->OnProgress) shared->OnProgress(*held);
            });
        };
        try {
            if constexpr (std::is_void_v<Result>) {
                operation(state->Token(), report);
                state->Post([state, shared] {
                    state->MarkFinished();
                    if (shared->OnCompleted) shared->OnCompleted();
                });
            } else {
                // Held by pointer so that move-only results pass through.
                auto result = std::make_shared<std::optional<Result>>(operation(state->Token(), report));
                state->Post([state, shared, result] {
                    state->MarkFinished();
                    if (shared->OnCompleted) shared->OnCompleted(std::move(**result));
                });
            }
        } catch (...) {
            std::shared_ptr<const VuVereZaz::TwError> error = VuVereZaz::CurrentError();
            state->Post([state, shared, error] {
                state->MarkFinished();
                if (error->Kind() == VuVereZaz::ErrorKind::Cancelled && shared->OnCancelled) {
                    shared->OnCancelled();
                } else if (shared->OnFailed) {
                    shared->OnFailed(*error);
                }
            });
        }
    });
    return BackgroundTask(state);
}

}  // namespace tw
