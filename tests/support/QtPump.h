// Runs the Qt event loop until a condition holds, for tests whose work comes
// back to the UI thread through queued calls.
#pragma once

#include <QCoreApplication>
#include <QThread>
#include <chrono>

namespace twtest {

// False when `limit` passes first.
template <class Done>
bool PumpUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

}  // namespace twtest
