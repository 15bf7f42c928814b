/*
 * Keeps the window's answers scripted by the test: the picker takes queued answers, and each
 * message box is recorded and returns a future for its closing. HoldBoxes makes later boxes keep
 * their promise open until ReleaseBoxes fulfils them all. boxMutex_ guards only the box state; the
 * picker's fields and the control maps are used without a lock.
 */
#include "tests/support/engine/FakeMainWindowView.h"

namespace twtest {

std::vector<FakeMainWindowView::Box> FakeMainWindowView::Boxes() const {
    std::lock_guard lock(boxMutex_);
    return boxes_;
}

void FakeMainWindowView::HoldBoxes() {
    std::lock_guard lock(boxMutex_);
    holdBoxes_ = true;
}

void FakeMainWindowView::ReleaseBoxes() {
    std::vector<std::promise<void>> open;
    {
        std::lock_guard lock(boxMutex_);
        holdBoxes_ = false;
        open.swap(openBoxes_);
    }
    // Fulfilled after the lock is gone, so a woken waiter can show its next box without contending
    // for boxMutex_.
    for (auto& box : open) box.set_value();
}

bool FakeMainWindowView::AllEnabled(std::initializer_list<std::string_view> names, bool expected) const {
    for (auto name : names) {
        const auto it = enabled.find(name);
        // A control that was never set fails the check for either expected value.
        if (it == enabled.end() || it->second != expected) return false;
    }
    return true;
}

std::unique_ptr<tw::IFooterTimer> FakeMainWindowView::CreateTimer(std::chrono::milliseconds interval,
                                                                  std::function<void()> tick) {
    return timers.Create(interval, std::move(tick));
}

std::optional<std::string> FakeMainWindowView::PickArchiveFile(const tw::ArchivePickerRequest& request) {
    pickerRequests.push_back(request);
    // Runs before the answers are looked at, so the callback can still queue the answer to this
    // request.
    if (onPick) onPick(request);
    if (pickerAnswers.empty()) return std::nullopt;
    auto answer = pickerAnswers.front();
    pickerAnswers.pop_front();
    return answer;
}

std::shared_future<void> FakeMainWindowView::ShowMessageBox(std::string text, std::string title) {
    std::promise<void> closed;
    auto future = closed.get_future().share();
    std::lock_guard lock(boxMutex_);
    boxes_.push_back({std::move(text), std::move(title)});
    if (holdBoxes_)
        openBoxes_.push_back(std::move(closed));
    else
        closed.set_value();
    return future;
}

}  // namespace twtest
