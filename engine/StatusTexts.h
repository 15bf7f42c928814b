// Texts of the main window's footer in the five interface languages, and the
// formatting of elapsed times and the all-done result. The language index is
// read when a text is needed: 1 Chinese, 2 Korean, 3 Portuguese, 4 Russian,
// anything else English.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

enum class OperationStatusKind : int { None = 0, Loading = 1, Preparing = 2, Applying = 3, Restoring = 4, Working = 5 };

enum class WorkingStatusKind : int { None = 0, Loaded = 1, LoadingFailed = 2, AllDone = 3, Restored = 4 };

// The last result shown in the status line, kept to re-render it after a
// language switch. The default value means there is nothing to re-render.
struct WorkingStatusSnapshot {
    WorkingStatusKind Kind = WorkingStatusKind::None;
    std::optional<std::string> ElapsedText;
    int AppliedFiles = 0;
    int SkippedFiles = 0;

    bool operator==(const WorkingStatusSnapshot&) const = default;
    // "WorkingStatusSnapshot { Kind = AllDone, ElapsedText = 0:42, AppliedFiles = 3, SkippedFiles = 0 }"
    std::string ToString() const;
};

enum class StatusText {
    Loading,
    LoadedIn,
    LoadingFailed,
    Preparing,
    Applying,
    Restoring,
    RestoredIn,
    Validating,
    Working,
    FilesReplaced,
    Skipped,
    AllDonePrefix,
};

// The footer's text table.
std::string_view StatusTextFor(StatusText text, int steps);

struct MainWindowStatus {
    static std::string_view LoadingStatusText(int steps) { return StatusTextFor(StatusText::Loading, steps); }
    static std::string_view LoadedInStatusText(int steps) { return StatusTextFor(StatusText::LoadedIn, steps); }
    static std::string_view LoadingFailedStatusText(int steps) { return StatusTextFor(StatusText::LoadingFailed, steps); }
    static std::string_view PreparingStatusText(int steps) { return StatusTextFor(StatusText::Preparing, steps); }
    static std::string_view ApplyingStatusText(int steps) { return StatusTextFor(StatusText::Applying, steps); }
    static std::string_view RestoringStatusText(int steps) { return StatusTextFor(StatusText::Restoring, steps); }
    static std::string_view RestoredInStatusText(int steps) { return StatusTextFor(StatusText::RestoredIn, steps); }
    static std::string_view ValidatingStatusText(int steps) { return StatusTextFor(StatusText::Validating, steps); }
    static std::string_view WorkingStatusText(int steps) { return StatusTextFor(StatusText::Working, steps); }
    static std::string_view FilesReplacedText(int steps) { return StatusTextFor(StatusText::FilesReplaced, steps); }
    static std::string_view SkippedText(int steps) { return StatusTextFor(StatusText::Skipped, steps); }

    // The name of a running operation; empty for None and unknown kinds.
    static std::string_view GetOperationStatusText(OperationStatusKind kind, int steps);

    // "h:mm:ss" from one hour on, else "m:ss". The hours are the total, days
    // included, so 25 hours read "25:00:00". Negative spans read as 0:00.
    static std::string FormatElapsed(std::chrono::nanoseconds elapsed);

    // "All done! (1,234 files replaced, 5 skipped in 1:02:03)"; the skipped part
    // only when some were skipped, the time part only with a time. " in " is
    // the same in every language.
    static std::string FormatAllDoneStatus(int applied, int skipped, std::string_view elapsedText, int steps);
};

}  // namespace tw
