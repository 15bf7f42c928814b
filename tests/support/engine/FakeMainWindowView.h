// The main window's controls and footer as plain fields: control states by
// name, footer texts and brushes, the picker's requests with queued answers,
// and every message box shown. Boxes may come from any thread and close at
// once unless the test holds them open.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/MainWindowView.h"
#include "tests/support/engine/FakeFooterTimers.h"

namespace twtest {

class FakeMainWindowView final : public tw::IMainWindowView {
public:
    struct Box {
        std::string text;
        std::string title;
        bool operator==(const Box&) const = default;
    };

    // Footer.
    std::string status;
    tw::FooterBrush statusBrush = tw::FooterBrush::Transparent;
    std::string loadingTimerText, operationTimerText;
    std::optional<tw::FooterBrush> loadingTimerBrush;
    bool progressVisible = false;
    tw::FooterBrush progressBrush = tw::FooterBrush::Transparent;
    bool indeterminate = false;
    double progressValue = 0, progressMaximum = 0;
    FakeFooterTimers timers;

    // Controls never touched are absent.
    std::map<std::string, bool, std::less<>> enabled, visible;

    std::vector<tw::ArchivePickerRequest> pickerRequests;
    // Answers in order; none left means cancelled.
    std::deque<std::optional<std::string>> pickerAnswers;
    // Called with each request while the picker is "open".
    std::function<void(const tw::ArchivePickerRequest&)> onPick;

    // What ReadApplyChoices answers.
    tw::ApplyChoices choices;

    std::atomic<int> steps{0};
    std::function<bool()> running = [] { return false; };
    std::function<bool()> archiveLoading = [] { return false; };

    std::vector<Box> Boxes() const;
    // While held, boxes stay open until ReleaseBoxes.
    void HoldBoxes();
    void ReleaseBoxes();

    // True when every named control is enabled (or, with false, disabled).
    bool AllEnabled(std::initializer_list<std::string_view> names, bool expected = true) const;

    std::string StatusText() const override { return status; }
    void SetStatusText(const std::string& text) override { status = text; }
    void SetStatusForeground(tw::FooterBrush brush) override { statusBrush = brush; }
    void SetLoadingTimerText(const std::string& text) override { loadingTimerText = text; }
    void SetOperationTimerText(const std::string& text) override { operationTimerText = text; }
    void SetProgressVisible(bool v) override { progressVisible = v; }
    void SetProgressForeground(tw::FooterBrush brush) override { progressBrush = brush; }
    bool ProgressIndeterminate() const override { return indeterminate; }
    void SetProgressIndeterminate(bool v) override { indeterminate = v; }
    double ProgressValue() const override { return progressValue; }
    void SetProgressValue(double v) override { progressValue = v; }
    void SetProgressMaximum(double m) override { progressMaximum = m; }
    bool IsRunning() const override { return running(); }
    bool IsArchiveLoading() const override { return archiveLoading(); }
    int LanguageStep() const override { return steps.load(); }
    std::unique_ptr<tw::IFooterTimer> CreateTimer(std::chrono::milliseconds interval,
                                                  std::function<void()> tick) override;

    void SetControlEnabled(std::string_view name, bool value) override { enabled[std::string(name)] = value; }
    void SetControlVisible(std::string_view name, bool value) override { visible[std::string(name)] = value; }
    void SetLoadingTimerForeground(tw::FooterBrush brush) override { loadingTimerBrush = brush; }
    std::optional<std::string> PickArchiveFile(const tw::ArchivePickerRequest& request) override;
    tw::ApplyChoices ReadApplyChoices() override { return choices; }
    std::shared_future<void> ShowMessageBox(std::string text, std::string title) override;

private:
    mutable std::mutex boxMutex_;
    std::vector<Box> boxes_;
    bool holdBoxes_ = false;
    std::vector<std::promise<void>> openBoxes_;
};

}  // namespace twtest
