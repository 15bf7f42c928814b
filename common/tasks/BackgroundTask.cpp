#include "common/tasks/BackgroundTask.h"

namespace tw::detail {

TaskState::TaskState(QObject* context) : context_(context) {
    link_ = QObject::connect(context, &QObject::destroyed, [this] { ContextDestroyed(); });
}

TaskState::~TaskState() {
    // The last holder may be the pool thread; the link is cut on the
    // context's thread in MarkFinished or ContextDestroyed, so this only
    // covers a task that never reached either.
    std::lock_guard lock(mutex_);
    if (context_ != nullptr) QObject::disconnect(link_);
}

void TaskState::Post(std::function<void()> call) {
    // Under the lock the context is either alive or already unlinked: its
    // destructor announces itself through ContextDestroyed first, and any
    // call posted before that is removed with the object's posted events.
    std::lock_guard lock(mutex_);
    if (context_ == nullptr) return;
    QMetaObject::invokeMethod(context_, std::move(call), Qt::QueuedConnection);
}

void TaskState::MarkFinished() {
    running_ = false;
    std::lock_guard lock(mutex_);
    QObject::disconnect(link_);
}

void TaskState::ContextDestroyed() {
    stop_.request_stop();
    running_ = false;
    std::lock_guard lock(mutex_);
    context_ = nullptr;
}

}  // namespace tw::detail
