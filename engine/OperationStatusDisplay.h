// The state machine behind the main window's footer: an animated busy text,
// or an operation's name with its running time, and afterwards a result that
// is re-rendered in the new language after a switch. At most one of its two
// timers runs. Every member runs on the UI thread.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "engine/StatusFooter.h"
#include "engine/StatusTexts.h"
#include "engine/Stopwatch.h"

namespace tw {

class OperationStatusDisplay {
public:
    static constexpr std::chrono::milliseconds kBusyInterval{500};
    static constexpr std::chrono::milliseconds kOperationInterval{250};

    explicit OperationStatusDisplay(IStatusFooter& footer) : footer_(footer) {}
    OperationStatusDisplay(const OperationStatusDisplay&) = delete;
    OperationStatusDisplay& operator=(const OperationStatusDisplay&) = delete;

    // The base text followed by one to three moving dots, padded to a fixed width.
    void StartBusyStatus(const std::string& text, bool indeterminate);
    void StopBusyStatus();
    void SetProgressBusy(bool busy);

    // "Name: 0:05", refreshed every 250 ms from the caller's running stopwatch.
    void StartOperationTimer(OperationStatusKind kind, std::shared_ptr<const Stopwatch> stopwatch, bool indeterminate,
                             bool coloured);
    void StopOperationTimer();

    // The footer back to idle, unless an operation runs or an archive loads.
    void ResetIdleProgressVisual();

    void SetLoadedStatus(const std::string& elapsedText);
    void SetAllDoneStatus(int applied, int skipped, std::chrono::nanoseconds elapsed);
    void SetRestoredStatus(std::chrono::nanoseconds elapsed);
    void SetStaticWorkingStatus(WorkingStatusKind kind);

    void RefreshTranslatedWorkingText();

    const WorkingStatusSnapshot& Snapshot() const { return snapshot_; }
    // The kind of the running operation timer; None when none runs.
    OperationStatusKind OperationKind() const { return operationStatusKind_; }

private:
    void UpdateBusyStatusText(bool fromTick);
    void UpdateOperationTimerText();
    void StopTimer(std::unique_ptr<IFooterTimer>& timer);
    void StoreResult(WorkingStatusSnapshot snapshot);

    IStatusFooter& footer_;

    std::unique_ptr<IFooterTimer> busyStatusTimer_;
    std::string busyStatusText_;
    int busyStatusDotStep_ = 0;

    std::unique_ptr<IFooterTimer> operationStatusTimer_;
    OperationStatusKind operationStatusKind_ = OperationStatusKind::None;
    std::shared_ptr<const Stopwatch> operationStatusStopwatch_;

    WorkingStatusSnapshot snapshot_;
};

}  // namespace tw
