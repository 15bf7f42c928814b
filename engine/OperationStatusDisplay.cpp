/*
 * Drives the footer through two alternating modes, a busy text with moving dots and a named
 * operation with its elapsed time, and keeps the last result as a snapshot of data instead of
 * finished text. Starting one mode stops the other's timer, and both timers write the same status
 * line. Results pass through StoreResult, which saves the snapshot and renders it through
 * RefreshTranslatedWorkingText, the method that also serves a language switch. While an operation
 * timer exists, that refresh shows the operation and not the result, so StopOperationTimer has to
 * come before a result is set.
 */
#include "engine/OperationStatusDisplay.h"

#include <algorithm>
#include <cmath>

namespace tw {

namespace {

// Each suffix is six characters wide, padded with no-break spaces, so the
// line keeps its width while the dots move.
const char* const kDotSuffixes[] = {
    "\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0",
    " .\u00A0\u00A0\u00A0\u00A0",
    " . .\u00A0\u00A0",
    " . . .",
};

}  // namespace

// Accepts an empty pointer. The pointer is left null, which RefreshTranslatedWorkingText relies on
// to tell whether an operation is being shown.
void OperationStatusDisplay::StopTimer(std::unique_ptr<IFooterTimer>& timer) {
    if (timer) timer->Stop();
    timer.reset();
}

// When not busy, the bar stays visible but is drawn transparent, at 0 of 1.
void OperationStatusDisplay::SetProgressBusy(bool busy) {
    footer_.SetProgressVisible(true);
    footer_.SetProgressForeground(busy ? FooterBrush::ProgressValue : FooterBrush::Transparent);
    footer_.SetProgressIndeterminate(busy);
    footer_.SetProgressValue(0);
    footer_.SetProgressMaximum(1);
}

// Leaves the snapshot alone, unlike StartOperationTimer, so an earlier result can be rendered
// again once the busy text ends.
void OperationStatusDisplay::StartBusyStatus(const std::string& text, bool indeterminate) {
    // Comes before the progress settings below because it switches the indeterminate state off.
    StopOperationTimer();
    StopTimer(busyStatusTimer_);

    busyStatusText_ = text;
    busyStatusDotStep_ = 0;

    footer_.SetProgressVisible(true);
    footer_.SetProgressForeground(FooterBrush::ProgressValue);
    footer_.SetProgressIndeterminate(indeterminate);
    // A determinate bar starts at 1 of 100 instead of empty.
    footer_.SetProgressValue(indeterminate ? 0 : 1);
    footer_.SetProgressMaximum(100);
    footer_.SetStatusForeground(FooterBrush::Text);

    // The first step always writes: the line still shows whatever came before.
    UpdateBusyStatusText(false);
    busyStatusTimer_ = footer_.CreateTimer(kBusyInterval, [this] { UpdateBusyStatusText(true); });
    busyStatusTimer_->Start();
}

void OperationStatusDisplay::UpdateBusyStatusText(bool fromTick) {
    if (fromTick) {
        const std::string current = footer_.StatusText();
        // Tests whether the line still begins with the base text: with the base "Working", the
        // line "Working . ." passes and "Done" does not. An empty line counts as free and is
        // written again.
        if (!current.empty() && current.rfind(busyStatusText_, 0) != 0) {
            // Someone else has written the line since; leave their text alone.
            if (busyStatusTimer_) busyStatusTimer_->Stop();
            return;
        }
    }
    // The step is advanced before it is used, so after a start at 0 the line shows one dot, then
    // two, three, none, and one again.
    busyStatusDotStep_ = (busyStatusDotStep_ + 1) % 4;
    footer_.SetStatusText(busyStatusText_ + kDotSuffixes[busyStatusDotStep_]);
}

// The status line keeps its last busy text; the caller has to write what should follow.
void OperationStatusDisplay::StopBusyStatus() {
    StopTimer(busyStatusTimer_);
    SetProgressBusy(false);
}

void OperationStatusDisplay::StartOperationTimer(OperationStatusKind kind, std::shared_ptr<const Stopwatch> stopwatch,
                                                 bool indeterminate, bool coloured) {
    StopTimer(busyStatusTimer_);
    // Forgets the previous result, so a refresh after this operation cannot bring it back.
    snapshot_ = {};

    operationStatusKind_ = kind;
    // Shared and read-only: the caller keeps control of the stopwatch, and the display only reads
    // its elapsed time.
    operationStatusStopwatch_ = std::move(stopwatch);
    StopTimer(operationStatusTimer_);

    footer_.SetOperationTimerText({});
    footer_.SetStatusForeground(FooterBrush::Text);

    footer_.SetProgressVisible(true);
    footer_.SetProgressForeground(coloured ? FooterBrush::ProgressValue : FooterBrush::Transparent);
    footer_.SetProgressIndeterminate(indeterminate);
    footer_.SetProgressValue(0);
    footer_.SetProgressMaximum(1000);

    // Writes the line at once instead of leaving the old text for the first 250 ms. The kind and
    // the stopwatch must be set by now, or the update returns without writing.
    UpdateOperationTimerText();
    operationStatusTimer_ = footer_.CreateTimer(kOperationInterval, [this] { UpdateOperationTimerText(); });
    operationStatusTimer_->Start();
}

void OperationStatusDisplay::UpdateOperationTimerText() {
    if (operationStatusKind_ == OperationStatusKind::None || !operationStatusStopwatch_) return;
    const auto elapsed = operationStatusStopwatch_->Elapsed();
    // Read on each update, so a language switch shows by the next tick.
    const int steps = footer_.LanguageStep();
    footer_.SetStatusText(std::string(MainWindowStatus::GetOperationStatusText(operationStatusKind_, steps)) + ": " +
                          MainWindowStatus::FormatElapsed(elapsed));

    // Only a determinate bar of the loading operation moves with time; for the other kinds the
    // value stays where it was.
    if (operationStatusKind_ == OperationStatusKind::Loading && !footer_.ProgressIndeterminate()) {
        // An easing curve from 80 towards 930 of 1000 that never moves back.
        const double seconds = std::chrono::duration<double>(elapsed).count();
        // At 0 s this gives 80, at 4 s about 617 and at 8 s about 815, so the bar slows down as it
        // nears 930 and leaves the last part of the 1000 open.
        const double target = std::min(930.0, (1.0 - std::exp(-seconds / 4.0)) * 850.0 + 80.0);
        footer_.SetProgressValue(std::max(footer_.ProgressValue(), target));
    }
}

// Ends the operation without touching the status text, the progress value or the snapshot. With
// the kind back at None, OperationKind reports that nothing runs.
void OperationStatusDisplay::StopOperationTimer() {
    StopTimer(operationStatusTimer_);
    operationStatusKind_ = OperationStatusKind::None;
    operationStatusStopwatch_.reset();
    footer_.SetOperationTimerText({});
    footer_.SetProgressIndeterminate(false);
}

// The snapshot is dropped too, so a later language switch finds no result to render. The status
// text itself is left as it is.
void OperationStatusDisplay::ResetIdleProgressVisual() {
    if (footer_.IsRunning() || footer_.IsArchiveLoading()) return;
    snapshot_ = {};
    StopTimer(busyStatusTimer_);
    StopTimer(operationStatusTimer_);
    operationStatusKind_ = OperationStatusKind::None;
    operationStatusStopwatch_.reset();
    footer_.SetOperationTimerText({});
    footer_.SetLoadingTimerText({});
    footer_.SetProgressVisible(true);
    footer_.SetProgressIndeterminate(false);
    footer_.SetProgressValue(0);
    footer_.SetProgressMaximum(1);
    footer_.SetProgressForeground(FooterBrush::Transparent);
}

// If the busy animation is still running, its next tick finds the foreign text and stops itself.
void OperationStatusDisplay::StoreResult(WorkingStatusSnapshot snapshot) {
    snapshot_ = std::move(snapshot);
    RefreshTranslatedWorkingText();
}

void OperationStatusDisplay::SetLoadedStatus(const std::string& elapsedText) {
    StoreResult({WorkingStatusKind::Loaded, elapsedText, 0, 0});
}

// The elapsed time is formatted once, here; a later refresh changes the words around it but not
// the time.
void OperationStatusDisplay::SetAllDoneStatus(int applied, int skipped, std::chrono::nanoseconds elapsed) {
    StoreResult({WorkingStatusKind::AllDone, MainWindowStatus::FormatElapsed(elapsed), applied, skipped});
}

void OperationStatusDisplay::SetRestoredStatus(std::chrono::nanoseconds elapsed) {
    StoreResult({WorkingStatusKind::Restored, MainWindowStatus::FormatElapsed(elapsed), 0, 0});
}

void OperationStatusDisplay::SetStaticWorkingStatus(WorkingStatusKind kind) { StoreResult({kind, std::string(), 0, 0}); }

void OperationStatusDisplay::RefreshTranslatedWorkingText() {
    // A running operation takes precedence over a stored result and is redrawn at once in the new
    // language.
    if (operationStatusTimer_) {
        UpdateOperationTimerText();
        return;
    }
    const int steps = footer_.LanguageStep();
    const std::string elapsed = snapshot_.ElapsedText.value_or("");
    std::string line;
    switch (snapshot_.Kind) {
        case WorkingStatusKind::Loaded:
            line = std::string(MainWindowStatus::LoadedInStatusText(steps)) + ": " + elapsed;
            break;
        case WorkingStatusKind::LoadingFailed:
            line = MainWindowStatus::LoadingFailedStatusText(steps);
            break;
        case WorkingStatusKind::AllDone:
            line = MainWindowStatus::FormatAllDoneStatus(snapshot_.AppliedFiles, snapshot_.SkippedFiles, elapsed, steps);
            break;
        case WorkingStatusKind::Restored:
            line = std::string(MainWindowStatus::RestoredInStatusText(steps)) + ": " + elapsed + " !";
            break;
        case WorkingStatusKind::None:
        default:
            // Without a result the current line is written back unchanged, so text set by others
            // survives a refresh but is not translated.
            line = footer_.StatusText();
            break;
    }
    footer_.SetStatusText(line);
}

}  // namespace tw
