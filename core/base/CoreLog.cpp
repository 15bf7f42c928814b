/*
 * Keeps one warning sink for the whole process and calls a copy of it outside the lock, so a sink
 * may log or be replaced without deadlock.
 */
#include "core/base/CoreLog.h"

#include <mutex>

namespace VuVereZaz {
namespace {

std::mutex& SinkLock() {
    static std::mutex lock;
    return lock;
}

CoreLogSink& Sink() {
    static CoreLogSink sink;
    return sink;
}

}  // namespace

CoreLogSink SetCoreLogSink(CoreLogSink sink) {
    std::lock_guard guard(SinkLock());
    std::swap(Sink(), sink);
    return sink;
}

void LogCoreWarning(std::string_view message) {
    CoreLogSink sink;
    {
        std::lock_guard guard(SinkLock());
        sink = Sink();
    }
    if (sink) sink(message);
}

}  // namespace VuVereZaz
