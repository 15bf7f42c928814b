// The UI thread's queue as the engine sees it. The main window implements it
// over its event loop; tests pump a queue by hand.
//
// Engine threads post window updates here and may wait for them; the UI
// thread itself never waits for engine work, so the two cannot deadlock.
// After Close every action is dropped and no caller waits any longer.
#pragma once

#include <functional>

namespace tw {

class IUiDispatcher {
public:
    virtual ~IUiDispatcher() = default;

    // Queues action for the UI thread and returns at once.
    virtual void Post(std::function<void()> action) = 0;
    // Runs action on the UI thread and waits until it has run; runs it inline
    // when called there. A failure of the action reaches the caller. False
    // when the dispatcher was closed and the action dropped.
    virtual bool Invoke(std::function<void()> action) = 0;
    // Lets the window paint before long work starts: an empty action queued
    // below input and painting, waited for, then a further 50 ms.
    virtual void LetUiRender() = 0;

    virtual bool IsUiThread() const = 0;
    virtual bool IsClosed() const = 0;
    virtual void Close() = 0;
};

}  // namespace tw
