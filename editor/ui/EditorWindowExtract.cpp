// Extraction of the selected file or folder to a folder the user picks: a
// file at once, a folder on a worker with the progress overlay. Nothing of
// the user's is replaced without asking.
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QTreeView>

#include <filesystem>

#include "common/log/MainLog.h"
#include "core/base/TwError.h"
#include "editor/EditorPaths.h"
#include "editor/Extraction.h"
#include "editor/ui/ArchiveTreeModel.h"
#include "editor/ui/EditorWindow.h"
#include "engine/StatusTexts.h"

namespace tw {

namespace {

// The view carries its own length and need not end in a zero byte, so the size is passed on. The
// bytes are read as UTF-8.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

const QString kError = QStringLiteral("Error");
const QString kDone = QStringLiteral("Done");

// One message from the folder worker to the window. The first is {0, total, true} and sets up the
// bar. Later ones have Started false and just move it.
struct ExtractionStep {
    std::int32_t Current = 0;
    std::int32_t Total = 0;
    bool Started = false;  // counted and prepared: "Extracting files: 0 / total"
};

}  // namespace

QString EditorWindow::FormatElapsed(std::chrono::nanoseconds elapsed) {
    return Q(MainWindowStatus::FormatElapsed(elapsed));
}

// Yields the chosen folder, or nullopt when the dialog was cancelled or gave an empty path. The
// continuation runs in the context of the window, so the remembered path is changed on its thread.
QFuture<std::optional<QString>> EditorWindow::SelectDestinationFolderAsync() {
    QString startFolder;
    if (const auto& last = RememberedEditorPaths().LastExtractionPath) {
        std::error_code error;
        // The error_code form does not throw. A remembered folder that is gone or cannot be read
        // leaves startFolder empty.
        if (std::filesystem::is_directory(*last, error)) startFolder = Q(*last);
    }
    return Dialogs()
        .PickFolder(this, QStringLiteral("Select destination folder"), startFolder)
        .then(this, [](std::optional<QString> chosen) -> std::optional<QString> {
            if (!chosen || chosen->isEmpty()) return std::nullopt;
            // The path is stored as soon as it is picked, so it is remembered even if the user
            // then declines to replace the target or the extraction fails.
            RememberedEditorPaths().LastExtractionPath = chosen->toStdString();
            SaveLastExtractionPath(chosen->toStdString());
            return chosen;
        });
}

void EditorWindow::Extract_Click() {
    if (host_ == nullptr || fileActionRunning_ || !host_->Session()) return;
    // The shared pointer keeps the node alive while the dialog is open, even if the tree is
    // rebuilt meanwhile.
    const TreeNodePtr selected = model_->SharedNodeAt(IndexTreeView->currentIndex());
    if (!selected) {
        ShowMessage(QStringLiteral("No item selected!"), kError);
        return;
    }
    // Set before the dialog opens, because clicks can still arrive while it waits for an answer.
    // From here each way out must reach FinishFileAction, or Extract, Save, Replace and Open Game
    // stay refused.
    fileActionRunning_ = true;
    SelectDestinationFolderAsync().then(this, [this, selected](std::optional<QString> folder) {
        if (!folder) {
            FinishFileAction();
            return;
        }
        ExtractContentAsync(selected, std::filesystem::path(folder->toStdString()));
    });
}

// Shared end of a failed file or folder extraction. The log gets the full error text, the user
// gets the general message, and the action is released.
void EditorWindow::ExtractionFailed(const VuVereZaz::TwError& error) {
    MainWindowLog::AppendTwCoreLog("Extraction failed: " + error.FullText());
    ShowMessage(Q(ExtractionFailedMessage()), kError);
    FinishFileAction();
}

// Sorts the node into file or folder, asks when the target is already there, then hands over to
// the matching worker. It sets the busy flag itself, so it does not depend on Extract_Click having
// done so.
void EditorWindow::ExtractContentAsync(const TreeNodePtr& selected, const std::filesystem::path& destination) {
    fileActionRunning_ = true;
    const bool isFile = dynamic_cast<const VuVereZaz::ITwCoreFileNode*>(selected.get()) != nullptr;
    if (!isFile && !IsDirectoryNode(*selected)) {
        ShowMessage(QStringLiteral("Selected item is neither a file nor a directory!"), kError);
        FinishFileAction();
        return;
    }
    const std::string name(selected->Name());
    // Everything is captured by value apart from the window, because this may run from the answer
    // to the question, long after the function has returned.
    const auto start = [this, selected, destination, isFile] {
        if (isFile) {
            ExtractFileAsync(std::dynamic_pointer_cast<VuVereZaz::ITwCoreFileNode>(selected), destination);
        } else {
            ExtractDirectoryWithProgressAsync(selected, destination);
        }
    };
    if (!ExtractionTargetExists(destination, name)) {
        start();
        return;
    }
    // Moving aside and deleting, or overwriting, what is there is the user's call.
    const QString target = Q((destination / name).string());
    // The two texts differ because a file is replaced while a folder is deleted and extracted
    // anew. With destination /out and a node named maps, the question names /out/maps.
    const QString question = isFile ? QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(target)
                                    : QStringLiteral("The folder %1 already exists.\nDo you want to delete it and "
                                                     "extract again?")
                                          .arg(target);
    // Declining starts no worker, so what is on disk stays as it was.
    Dialogs().ShowMessage(this, question, QStringLiteral("Warning"), true).then(this, [this, start](bool ok) {
        if (ok) {
            start();
        } else {
            FinishFileAction();
        }
    });
}

// Extracts one file on a worker without the overlay, since there is no count to show. The captured
// pointer keeps the node alive until the worker ends. The returned true carries no information:
// failure has its own handler.
void EditorWindow::ExtractFileAsync(const std::shared_ptr<VuVereZaz::ITwCoreFileNode>& file,
                                    const std::filesystem::path& destination) {
    fileTask_ = RunInBackground<bool>(
        this,
        [file, destination](std::stop_token, const auto&) {
            ExtractFile(*file, destination);
            return true;
        },
        TaskHandlers<bool>{
            .OnProgress = {},
            .OnCompleted =
                [this, file](bool) {
                    ShowMessage(QStringLiteral("Extracted ") + Q(file->Name()) + QStringLiteral(" successfully!"),
                                kDone);
                    FinishFileAction();
                },
            .OnFailed = [this](const VuVereZaz::TwError& error) { ExtractionFailed(error); },
            .OnCancelled = [this] { FinishFileAction(); },
        });
}

// Brings up the overlay and sets range, value and texts in one go. It is used at the turning
// points (counting, started, finished), while the steps between go through
// UpdateExtractionProgress.
void EditorWindow::ShowExtractionProgress(const QString& text, std::int32_t current, std::int32_t total,
                                          std::chrono::nanoseconds elapsed) {
    ExtractionProgressOverlay->show();
    ExtractionProgressOverlay->raise();
    // An empty folder has total 0, and a QProgressBar with range 0 to 0 shows a busy animation.
    // The range becomes 0 to 1 instead, with the value at 0.
    const int maximum = std::max(total, 1);
    ExtractionProgressBar->setRange(0, maximum);
    ExtractionProgressBar->setValue(std::min(current, maximum));
    ExtractionProgressText->setText(text);
    ExtractionTimerText->setText(FormatElapsed(elapsed));
    emit ExtractionProgressShown(text);
}

void EditorWindow::UpdateExtractionProgress(std::int32_t current, std::int32_t total) {
    // Reports may come far faster than anyone can read; the overlay shows
    // the newest one at most every 200 ms.
    pendingProgress_ = {current, total};
    // The running timer will read pendingProgress_ when it fires, so storing the newer numbers is
    // enough. Older ones are simply overwritten.
    if (progressApplyTimer_ && progressApplyTimer_->isActive()) return;
    const auto now = std::chrono::steady_clock::now();
    const auto since = now - lastProgressApplied_;
    if (since >= ExtractionProgressInterval) {
        ApplyPendingExtractionProgress();
        return;
    }
    // Created on first need and kept for later runs, so the timeout is connected once. The window
    // owns it as its parent.
    if (!progressApplyTimer_) {
        progressApplyTimer_ = new QTimer(this);
        progressApplyTimer_->setSingleShot(true);
        connect(progressApplyTimer_, &QTimer::timeout, this, &EditorWindow::ApplyPendingExtractionProgress);
    }
    // Waits for the rest of the interval. If the last update was 120 ms ago, 80 ms remain and the
    // timer gets 81. The extra 1 makes up for the fraction that duration_cast cuts off.
    progressApplyTimer_->start(
        int(std::chrono::duration_cast<std::chrono::milliseconds>(ExtractionProgressInterval - since).count()) + 1);
}

void EditorWindow::ApplyPendingExtractionProgress() {
    // A timeout or report that comes after the run has ended must not write over the final text.
    if (!extractionRunning_) return;
    lastProgressApplied_ = std::chrono::steady_clock::now();
    const auto [current, total] = pendingProgress_;
    // The maximum was set by the Started step. QProgressBar ignores a value outside its range, so
    // a larger count is cut to the maximum.
    ExtractionProgressBar->setValue(std::min(current, ExtractionProgressBar->maximum()));
    const QString text = QStringLiteral("Extracting files: %1 / %2").arg(current).arg(total);
    ExtractionProgressText->setText(text);
    // Elapsed time is measured with seams_.Now(), the source of extractionStarted_. The throttle
    // above uses steady_clock, and the two must not be mixed.
    ExtractionTimerText->setText(FormatElapsed(seams_.Now() - extractionStarted_));
    ++extractionOverlayUpdates_;
    emit ExtractionProgressShown(text);
}

// Runs a folder extraction from the first overlay text to the closing message. The worker counts,
// prepares the target folder, reports the total and then extracts. The handlers turn its reports
// and its outcome into overlay updates.
void EditorWindow::ExtractDirectoryWithProgressAsync(const TreeNodePtr& directory,
                                                     const std::filesystem::path& destination) {
    extractionStarted_ = seams_.Now();
    extractionRunning_ = true;
    extractionOverlayUpdates_ = 0;
    // Starting the interval now means a report within the first 200 ms waits for the timer instead
    // of being drawn at once.
    lastProgressApplied_ = std::chrono::steady_clock::now();
    ShowExtractionProgress(QStringLiteral("Counting files..."), 0, 1, std::chrono::nanoseconds(0));
    const auto session = host_->Session();
    // Time of the last report, as steady_clock ticks. It is atomic and shared so that the
    // completion callback can use it off the UI thread.
    const auto lastUpdate = std::make_shared<std::atomic<std::int64_t>>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    struct Run {
        DirectoryExtraction Result;
        std::int32_t Total = 0;
        // Set when preparing the target left an old folder behind that still has to be deleted.
        std::optional<std::filesystem::path> Stale;
    };
    fileTask_ = RunInBackground<Run, ExtractionStep>(
        this,
        [directory, destination, session, lastUpdate](std::stop_token token,
                                                       const ProgressReporter<ExtractionStep>& report) {
            // The result is dereferenced unchecked, which relies on ExtractContentAsync having let
            // just files and directories through.
            const auto& folder = *AsDirectory(*directory);
            // Decoded bundles and freed heap go back at the end, also after a failure.
            struct Release {
                VuVereZaz::VuZuviRireZorariv* Session;
                // Runs on a normal return and when an exception leaves the worker. The raw pointer
                // stays valid because the session captured by the lambda outlives this local.
                ~Release() { ReleaseExtractionMemory(Session); }
            } release{session.get()};
            Run run;
            // Counting comes before the target is prepared, so a failure while counting leaves the
            // disk untouched.
            run.Total = CountFiles(folder);
            run.Stale = PrepareCleanExtractionRoot(directory->Name(), destination);
            // Must go out before the first completion report, since those move the bar within the
            // range that this one sets.
            report({0, run.Total, true});
            const std::int32_t total = run.Total;
            run.Result = ExtractDirectoryParallel(
                folder, destination,
                [&report, total, lastUpdate](std::int32_t completed) {
                    // Thins the reports on the worker's side, before they are sent. The window
                    // then throttles what is left.
                    if (ShouldReportExtractionProgress(completed, total, *lastUpdate, std::chrono::steady_clock::now())) {
                        report({completed, total, false});
                    }
                },
                [session] {
                    if (session) session->Index().Dispose();
                },
                token);
            return run;
        },
        TaskHandlers<Run, ExtractionStep>{
            .OnProgress =
                [this](const ExtractionStep& step) {
                    if (step.Started) {
                        ShowExtractionProgress(QStringLiteral("Extracting files: 0 / %1").arg(step.Total), 0,
                                               step.Total, seams_.Now() - extractionStarted_);
                    } else {
                        UpdateExtractionProgress(step.Current, step.Total);
                    }
                },
            .OnCompleted =
                [this](Run run) {
                    // Read once, so the overlay and the message give the same duration even though
                    // time passes between them.
                    const auto elapsed = seams_.Now() - extractionStarted_;
                    // Cleared before the final numbers are shown, so a late
                    // ApplyPendingExtractionProgress returns without replacing them.
                    extractionRunning_ = false;
                    if (progressApplyTimer_) progressApplyTimer_->stop();
                    const std::int32_t extracted = run.Result.Extracted;
                    ShowExtractionProgress(QStringLiteral("Extracted files: %1 / %2").arg(extracted).arg(run.Total),
                                           extracted, run.Total, elapsed);
                    // The old folder goes on the delete queue after the new one has been
                    // extracted.
                    if (run.Stale) QueueStaleExtractionDelete(*run.Stale);
                    QString text = QStringLiteral("Extracted %1 files successfully in %2!")
                                       .arg(extracted)
                                       .arg(FormatElapsed(elapsed));
                    if (run.Result.Skipped > 0) {
                        text += QStringLiteral("\n%1 files were skipped: their archive names cannot be used as file "
                                               "names.")
                                    .arg(run.Result.Skipped);
                    }
                    // The overlay keeps showing the final count behind the message. The window
                    // stays busy until the user closes it.
                    Dialogs().ShowMessage(this, text, kDone, false).then(this, [this](bool) {
                        ExtractionProgressOverlay->hide();
                        FinishFileAction();
                    });
                },
            .OnFailed =
                [this](const VuVereZaz::TwError& error) {
                    extractionRunning_ = false;
                    if (progressApplyTimer_) progressApplyTimer_->stop();
                    // Hidden before the error message appears, so no half-filled bar stands behind
                    // it.
                    ExtractionProgressOverlay->hide();
                    ExtractionFailed(error);
                },
            .OnCancelled =
                [this] {
                    extractionRunning_ = false;
                    ExtractionProgressOverlay->hide();
                    FinishFileAction();
                },
        });
}

}  // namespace tw
