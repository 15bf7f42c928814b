// The Apply/Restore dispatch and the apply run: the busy flag, the status,
// an optional restore first, the choices saved, the manifest preflight,
// payloads fetched and decoded, the write step and the refresh; a failure
// becomes the user's message.
#include <cfenv>
#include <cmath>
#include <filesystem>
#include <set>
#include <unordered_set>

#include "common/log/TextFormat.h"
#include "core/base/AtomicFile.h"
#include "core/base/DataFolder.h"
#include "engine/MainWindowEngine.h"
#include "engine/OptionPayloadDecoding.h"
#include "engine/OptionPayloadDownload.h"
#include "engine/ScopeExit.h"
#include "service/ServiceBodies.h"
#include "service/ServiceClient.h"
#include "service/ServicePlatforms.h"

namespace tw {

using VuVereZaz::ErrorKind;
using VuVereZaz::TwError;
namespace fs = std::filesystem;

namespace {

std::string Join(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
    return out;
}

// Turns the zoom choice into a whole step. A reversed range is refused first, because std::clamp
// is undefined when the minimum exceeds the maximum.
std::int32_t ZoomStep(const ApplyChoices& choices) {
    if (choices.ZoomMinimum > choices.ZoomMaximum)
        VuVereZaz::Throw(ErrorKind::Argument, "'" + std::to_string(choices.ZoomMinimum) +
                                                  "' cannot be greater than " + std::to_string(choices.ZoomMaximum) + ".");
    const double clamped = std::clamp(choices.ZoomValue, choices.ZoomMinimum, choices.ZoomMaximum);
    // Halves go to the even neighbour.
    const int mode = std::fegetround();
    // nearbyint follows the thread's rounding mode, so the mode is set for this one call and then
    // put back for other code on the thread. With it 2.5 gives 2 and 3.5 gives 4.
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(clamped);
    std::fesetround(mode);
    return static_cast<std::int32_t>(rounded);
}

}  // namespace

// Official and Test share index 0. A name not listed here throws, so a restore cannot start on a
// guessed platform.
int MainWindowEngine::GetRestorePlatformIndex(std::string_view platform) {
    if (platform == "Official" || platform == "Test") return 0;
    if (platform == "Hotcool") return 1;
    if (platform == "Tencent") return 2;
    VuVereZaz::Throw(ErrorKind::InvalidOperation, "ggpk/index file is not loaded");
}

// Returns a copy made under the lock, since a new dispatch replaces the member; the caller can
// wait on the copy without holding the mutex.
std::shared_future<void> MainWindowEngine::DispatchTask() const {
    std::lock_guard lock(mutex_);
    return dispatchTask_;
}

// Writes one entry per line: ticked ids, keys of disabled skills, the zoom step, then the skill
// markers. With option A, skill X disabled, skill Y protected and zoom 3 the lines are A, X, 3,
// X_D, Y_P. A disabled skill thus appears on both sides of the number, and a skill in neither
// state leaves no line.
std::string MainWindowEngine::FormatOptionsFile(const ApplyChoices& choices, std::int32_t zmi) {
    std::string text;
    for (const auto& id : choices.TickedOptionIds) text += id + "\n";
    for (const auto& skill : choices.Skills)
        if (skill.Selected == SkillChoice::State::Disable) text += skill.Key + "\n";
    text += std::to_string(zmi) + "\n";
    for (const auto& skill : choices.Skills) {
        if (skill.Selected == SkillChoice::State::Disable) text += skill.Key + "_D\n";
        if (skill.Selected == SkillChoice::State::Protect) text += skill.Key + "_P\n";
    }
    return text;
}

void MainWindowEngine::ApplyOrRestore_Click(Sender sender) {
    // The check and the store below are separate steps, so clicks have to arrive on one thread for
    // the flag to admit a single run.
    if (running_.load()) {
        const int steps = Steps();
        view_.ShowMessageBox(std::string(TaskAlreadyRunningMessage(steps)), std::string(ErrorTitle(steps)));
        return;
    }
    running_.store(true);
    SetArchiveActionButtonsEnabled(false);
    SetToolWindowButtonsEnabled(false);
    if (sender == Sender::Restore)
        CancelArchiveLoadForImmediateOperation();
    else
        DetachArchiveLoadUiForOperation();

    // Shared because the status timer and the task both use it after this method has returned.
    auto operationStopwatch = std::make_shared<Stopwatch>(Stopwatch::StartNew());
    const OperationStatusKind kind = sender == Sender::Apply     ? OperationStatusKind::Preparing
                                     : sender == Sender::Restore ? OperationStatusKind::Restoring
                                                                 : OperationStatusKind::Working;
    status_.StartOperationTimer(kind, operationStopwatch, true, true);
    // Read before the task starts and copied into it, so changes made in the window during the run
    // do not affect it.
    const ApplyChoices choices = view_.ReadApplyChoices();

    auto task = tasks_.Start([this, sender, operationStopwatch, choices] {
        // Declared outside the try, so it runs after the success path or the error handling has
        // finished. The flag therefore stays set while an error box is being shown.
        Finally always{[this] {
            if (const auto session = Session()) session->ClearBundleCache();
            dispatcher_.Invoke([this] {
                // The flag is cleared before the buttons come back, so a click on a button just
                // enabled is not turned away. They come back only with an archive path selected
                // and no load in progress.
                running_.store(false);
                const bool usable = HasSelectedArchivePath() && !IsArchiveLoading();
                SetArchiveActionButtonsEnabled(usable);
                SetToolWindowButtonsEnabled(usable);
            });
            running_.store(false);  // also when the window has closed
        }};
        try {
            dispatcher_.LetUiRender();
            // Called inside the try, so a missing tag ends as the user's error message like any
            // other failure.
            auto platformOf = [&]() -> std::string {
                if (!choices.ApplyButtonTag)
                    VuVereZaz::Throw(ErrorKind::InvalidOperation, "ggpk/index file is not loaded");
                return *choices.ApplyButtonTag;
            };
            if (sender == Sender::Apply) {
                const std::string platform = platformOf();
                if (choices.RestoreBeforeApply) {
                    AppendTwCoreLog("Apply phase | auto-restore before apply start platform=" + platform);
                    // The same stopwatch goes to each status, so the time shown covers the restore
                    // and the apply together.
                    dispatcher_.Invoke([&] {
                        status_.StartOperationTimer(OperationStatusKind::Restoring, operationStopwatch, true, true);
                    });
                    // A restore that throws skips Run, so the new options are not applied over an
                    // archive that was not restored.
                    Restore(GetRestorePlatformIndex(platform));
                    AppendTwCoreLog("Apply phase | auto-restore before apply complete");
                    dispatcher_.Invoke([&] {
                        status_.StartOperationTimer(OperationStatusKind::Preparing, operationStopwatch, true, true);
                    });
                    dispatcher_.LetUiRender();
                } else {
                    AppendTwCoreLog("Apply phase | auto-restore before apply skipped by user setting");
                }
                Run(platform, operationStopwatch, choices);
            } else if (sender == Sender::Restore) {
                Restore(GetRestorePlatformIndex(platformOf()));
            } else {
                // Such a sender has already set the busy state; throwing here lets the catch and
                // the cleanup below undo it.
                VuVereZaz::Throw(ErrorKind::ArgumentOutOfRange, "The sender is neither Apply nor Restore.", "sender");
            }
            operationStopwatch->Stop();
            dispatcher_.Invoke([&] {
                status_.StopOperationTimer();
                // Only a restore sets its final status here. An apply has already shown its counts
                // at the end of RunApplyWorkAsync.
                if (sender == Sender::Restore) {
                    view_.SetStatusForeground(FooterBrush::ProgressForeground);
                    status_.SetRestoredStatus(operationStopwatch->Elapsed());
                    view_.SetProgressForeground(FooterBrush::Transparent);
                }
            });
        } catch (...) {
            operationStopwatch->Stop();
            // CurrentError reads the exception being handled, so it has to be called inside the
            // catch. The failure is turned into a log entry, a message and the error status, and
            // is not rethrown to those waiting on the dispatch.
            const auto error = VuVereZaz::CurrentError();
            AppendTwCoreLog("ERROR | " + error->FullText());
            ShowErrorBox(*error);
            dispatcher_.Invoke([this] {
                status_.StopBusyStatus();
                view_.SetStatusForeground(FooterBrush::Danger);
                view_.SetStatusText("Error!");
                status_.StopOperationTimer();
            });
        }
    });
    std::lock_guard lock(mutex_);
    dispatchTask_ = task;
}

// Builds the run's inputs from the choices, saves the choices, then starts the work and waits for
// it. It runs inside the dispatch task, so the wait does not hold up the click handler.
void MainWindowEngine::Run(const std::string& platform, std::shared_ptr<Stopwatch> operationStopwatch,
                           const ApplyChoices& choices) {
    ApplyRunInputs inputs;
    inputs.platform = platform;
    inputs.operationStopwatch = *operationStopwatch;
    const fs::path cacheFolder = VuVereZaz::EnsureDataFolder() / platform;
    fs::create_directories(cacheFolder);
    inputs.basePath = fs::absolute(cacheFolder).string() + "/";

    // A protected skill adds its effect paths to the ignore set, while a disabled one joins the
    // option list under its key as if it had been ticked. The set also drops paths that several
    // skills share.
    std::set<std::string> ignore(choices.IgnoreEntries.begin(), choices.IgnoreEntries.end());
    inputs.list = choices.TickedOptionIds;
    for (const auto& skill : choices.Skills) {
        if (skill.Selected == SkillChoice::State::Protect) {
            ignore.insert(skill.EffectPaths.begin(), skill.EffectPaths.end());
            inputs.protectedSkillOptionNames.push_back(skill.Key);
        } else if (skill.Selected == SkillChoice::State::Disable) {
            inputs.list.push_back(skill.Key);
        }
    }
    inputs.SetIgnore(std::move(ignore));
    // Throws on a reversed zoom range before the options file is written, so the saved choices
    // stay as they were.
    inputs.zmi = ZoomStep(choices);

    try {
        // A torn file would bring back wrong choices, so it is replaced whole.
        const std::string text = FormatOptionsFile(choices, inputs.zmi);
        VuVereZaz::WriteFileAtomically(VuVereZaz::EnsureDataFolder() / "options",
                                       std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    } catch (const std::exception&) {
        // Remembering the choices never fails the run.
    }
    inputs.applyingStopwatch = Stopwatch();
    inputs.optionsPlatform = ToOptionsPlatform(platform);
    auto work = tasks_.Start([this, &inputs, operationStopwatch] {
        const auto summary = RunApplyWorkAsync(inputs);
        (void)summary;
    });
    // The task holds inputs by reference, so this method must not return before it ends. get()
    // also rethrows the task's exception, which carries it to the dispatch's catch.
    work.get();
}

// Blocks until the apply is done, despite its name. The session is checked before the manifest is
// requested, so without an archive the run fails before asking the service.
TwCoreApplySummary MainWindowEngine::RunApplyWorkAsync(ApplyRunInputs& inputs) {
    auto preflight = Stopwatch::StartNew();
    AppendTwCoreLog("Apply phase | preflight/session start");
    if (!EnsureTwCoreSessionAsync())
        VuVereZaz::Throw(ErrorKind::InvalidOperation, "ggpk/index file is not loaded");
    AppendTwCoreLog("Apply phase | preflight/session=" + FormatLogElapsed(preflight.Elapsed()));

    preflight.Restart();
    const std::string endpoint = "Options/" + inputs.optionsPlatform + "/Pro";
    AppendTwCoreLog("Apply phase | preflight/manifest start endpoint=" + endpoint);
    inputs.options = service_->GetFromJsonApiWithFallbackAsync<OptionsBody>(endpoint);
    AppendTwCoreLog("Apply phase | preflight/manifest=" + FormatLogElapsed(preflight.Elapsed()) +
                    ", options=" + FormatN0(std::int64_t(inputs.options.Options.size())) +
                    ", version=" + LogText(inputs.options.Version));

    const TwCoreApplySummary summary = RunTwCoreApplyAsync(inputs);
    const std::string path = GgpkFilePath();
    AppendTwCoreLog("Apply complete | applied=" + FormatN0(summary.AppliedFiles) +
                    ", bundle=" + FormatN0(summary.BundleFiles) + ", ggpk=" + FormatN0(summary.GgpkFiles) +
                    ", skippedMissing=" + FormatN0(summary.SkippedMissingBundleFiles) +
                    ", skippedIgnored=" + FormatN0(summary.SkippedIgnoredBundleFiles) +
                    ", options=" + FormatN0(summary.SelectedOptions) +
                    ", elapsed=" + FormatLogElapsed(summary.ApplyElapsed) +
                    ", growth=" + FormatBytes(summary.SizeAfter - summary.SizeBefore) +
                    ", size=" + FormatBytes(summary.SizeBefore) + "->" + FormatBytes(summary.SizeAfter) +
                    ", path=" + path);
    // This time includes an automatic restore, unlike ApplyElapsed, which stands in only when the
    // reading is zero.
    const auto elapsed = inputs.operationStopwatch.Elapsed();
    // The callback uses locals by reference, so it relies on Invoke finishing before it returns.
    dispatcher_.Invoke([&] {
        status_.StopBusyStatus();
        status_.StopOperationTimer();
        status_.SetAllDoneStatus(summary.AppliedFiles, summary.SkippedFiles(),
                                 elapsed.count() > 0 ? elapsed : summary.ApplyElapsed);
        view_.SetProgressForeground(FooterBrush::Transparent);
        view_.SetStatusForeground(FooterBrush::ProgressForeground);
    });
    return summary;
}

// Sorts the options into local and server ones, fetches and decodes the payloads, and only then
// locks the session to write. A missing option or a failed download therefore ends the run before
// the write step.
TwCoreApplySummary MainWindowEngine::RunTwCoreApplyAsync(ApplyRunInputs& inputs) {
    ApplyRunState state;
    state.selectedOptions = inputs.list;
    // Steps 1 to 6 pick entries 0 to 5 of the two tables, so step 3 takes Zooms[2]. Any other step
    // adds no zoom option and leaves the zoom value unset.
    if (inputs.zmi >= 1 && inputs.zmi <= 6) {
        state.selectedOptions.emplace_back(Zooms[std::size_t(inputs.zmi - 1)]);
        state.selectedCameraZoomValue = std::string(ZoomFactors[std::size_t(inputs.zmi - 1)]);
    }
    // Removes the first match and tells whether there was one.
    auto takeLocal = [&](std::string_view id) {
        const auto it = std::find(state.selectedOptions.begin(), state.selectedOptions.end(), id);
        if (it == state.selectedOptions.end()) return false;
        state.selectedOptions.erase(it);
        return true;
    };
    state.localMinimapIconsSelected = takeLocal("MinimapIcons");
    state.localBeastsSelected = takeLocal("Beasts");
    // Copied while the two local options are out, because the manifest check below would report
    // them as missing. They then go back at the end: Beasts, A, B gives A, B for the server and A,
    // B, Beasts as the full selection.
    state.serverSelectedOptions = state.selectedOptions;
    if (state.localMinimapIconsSelected) state.selectedOptions.emplace_back("MinimapIcons");
    if (state.localBeastsSelected) state.selectedOptions.emplace_back("Beasts");
    AppendTwCoreLog("Apply phase | selected options=" + Join(state.selectedOptions));

    std::vector<std::string> missing;
    // Keeps an id selected twice from being listed twice. The loop collects the missing ids before
    // throwing, so the log names them together.
    std::unordered_set<std::string> seen;
    for (const auto& id : state.serverSelectedOptions)
        if (!inputs.options.Options.contains(id) && seen.insert(id).second) missing.push_back(id);
    if (!missing.empty()) {
        AppendTwCoreLog("Apply phase | server payload manifest missing selected option(s): " + Join(missing));
        throw ClientVisibleException(std::string(OptionNotReadyMessage(Steps())));
    }

    auto prepare = Stopwatch::StartNew();
    OptionPayloadDownloader downloader(
        {*service_, gatewayPrewarm_ ? GatewayOrderOf(*gatewayPrewarm_) : PayloadGatewayOrder{}, {}}, inputs);
    // Fetch() finishes before decoding begins, as its result is an argument. Decoding works on
    // state, whose counters the log below reads.
    DecodeOptionPayloadsAsync(state, inputs, downloader.Fetch());
    prepare.Stop();
    AppendTwCoreLog("Apply phase | prepare/decode options=" + FormatLogElapsed(prepare.Elapsed()) +
                    ", options=" + FormatN0(std::int64_t(state.selectedOptions.size())) +
                    ", replacements=" + FormatN0(state.decodedReplacementOperations) +
                    ", protectedOptions=" + FormatN0(std::int64_t(inputs.protectedSkillOptionNames.size())) +
                    ", protectedTargets=" + FormatN0(state.decodedProtectedOperations));

    // The path, size and session are read after this check and not before the downloads, so they
    // describe the archive about to be written.
    if (!EnsureTwCoreSessionReadyForToolWritesAsync())
        VuVereZaz::Throw(ErrorKind::InvalidOperation, "GGPK/index file is not loaded.");
    const std::string path = GgpkFilePath();
    if (path.empty()) VuVereZaz::Throw(ErrorKind::InvalidOperation, "GGPK path is not loaded.");
    state.pathToReopen = path;
    // Has to be taken before the write step, which can change the file's size.
    state.sizeBefore = std::int64_t(fs::file_size(path));
    state.activeSession = Session();
    if (!state.activeSession) VuVereZaz::Throw(ErrorKind::InvalidOperation, "GGPK session is not loaded.");
    // This copy keeps the session alive while it is locked, even if the engine lets go of it, and
    // lets the code below tell whether the engine still uses the same one.
    const SessionPtr active = state.activeSession;

    // The write and the refresh under one exclusive hold: no tool window
    // reads the index while it is half changed.
    std::exception_ptr writeFailure;
    ErrorPtr refreshFailure;
    std::chrono::nanoseconds refreshElapsed{};
    {
        auto hold = active->LockExclusive();
        try {
            WriteApplyReplacementsAsync(state, inputs, hold);
        } catch (...) {
            // Kept instead of thrown on, so that the exclusive hold is released at the end of this
            // block before the session is disposed of.
            writeFailure = std::current_exception();
        }
        if (!writeFailure) {
            // The maximum keeps the bar from moving back: 960 goes to 975, while 980 stays.
            dispatcher_.Invoke([this] { view_.SetProgressValue(std::max(975.0, view_.ProgressValue())); });
            try {
                // Inside the try, so an exception from the hook is treated as a failed refresh and
                // takes the reload path.
                if (refreshHook_) refreshHook_();
                refreshElapsed = hold.RefreshArchiveOnly();
            } catch (...) {
                refreshFailure = VuVereZaz::CurrentError();
            }
        }
    }
    if (writeFailure) {
        // After a failed write the index may be half changed, so the session is dropped if it is
        // still the engine's. If another has taken its place, that one is left open and only the
        // tree cache is invalidated.
        if (Session() == active)
            DisposeSession();
        else
            InvalidateTwCoreTreeCache();
        std::rethrow_exception(writeFailure);
    }
    if (!refreshFailure) {
        // An empty path table means the editor needs a full reload, which is put off by setting
        // the flag. Otherwise this index is recorded as the last source of full paths.
        const bool needsFull = active->Index().FilesByPath().Empty();
        SetSessionNeedsFullReloadForEditor(needsFull);
        if (!needsFull) {
            std::lock_guard lock(mutex_);
            lastFullPathSource_ = IndexOf(active);
        }
        AppendTwCoreLog("Apply phase | refresh archive only=" + FormatLogElapsed(refreshElapsed) +
                        ", editorReloadDeferred=" + (needsFull ? "True" : "False"));
    } else {
        // The write has already succeeded here, so a failed refresh does not fail the run: the
        // archive is opened again from the same path instead.
        AppendTwCoreLog("Apply phase | refresh archive only failed, falling back to reload: " +
                        std::string(VuVereZaz::KindName(refreshFailure->Kind())) + ": " + refreshFailure->Message());
        // The old session goes before the reopen, unless the engine has already moved on to
        // another.
        if (Session() == active) DisposeSession();
        OpenGGPK(GetPlatformIndex(inputs.platform), std::vector<std::string>{path}, true, true);
        SetSessionNeedsFullReloadForEditor(false);
    }
    if (active->Index().FilesByPath().Empty()) InvalidateTwCoreTreeCache();
    SetRestoreApplyPathSource(nullptr);
    dispatcher_.Invoke([this] { view_.SetProgressValue(1000); });
    // If the write step left no summary, the caller gets a default one.
    return state.summary.value_or(TwCoreApplySummary{});
}

}  // namespace tw
