// Choosing the archive, its background load with the load status, the
// take-overs by an operation, and the quiet in-place reopen.
#include <filesystem>
#include <system_error>

#include "common/log/TextFormat.h"
#include "core/base/AsciiCase.h"
#include "core/base/DataFolder.h"
#include "engine/GamePathsFile.h"
#include "engine/MainWindowEngine.h"
#include "engine/ScopeExit.h"

namespace tw {

using VuVereZaz::ErrorKind;
using VuVereZaz::TwError;

namespace {

// The size check keeps the subtraction from wrapping on paths shorter than four characters.
// "index.BIN" matches, and so does a bare ".bin".
bool EndsWithBinIgnoreCase(std::string_view path) {
    return path.size() >= 4 && VuVereZaz::AsciiEqualsIgnoreCase(path.substr(path.size() - 4), ".bin");
}

// The folder holding path, as the file dialogs name it: "" when there is none.
std::string ContainingFolder(const std::string& path) {
    const std::filesystem::path p(path);
    // Without this check "/" would come back as its own parent. "/games/Content.ggpk" gives
    // "/games", while a bare "Content.ggpk" gives "".
    if (!p.has_relative_path()) return {};  // a root has no folder above it
    return p.parent_path().string();
}

// "/games/poe//" becomes "/games/poe", and "/" becomes "".
std::string TrimTrailingSlashes(std::string folder) {
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    return folder;
}

bool IsDirectory(const std::filesystem::path& path) {
    // With an error code, a path that cannot be examined counts as no directory instead of
    // throwing.
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

bool IsExistingFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

// ---- buttons

void MainWindowEngine::SetArchiveActionButtonsEnabled(bool enabled) {
    for (auto name : {control::ButtonApply, control::CheckRestoreBeforeApply, control::ButtonRestore,
                      control::ButtonGameFix, control::ButtonActive})
        view_.SetControlEnabled(name, enabled);
}

void MainWindowEngine::SetArchiveLoadingActionButtonsEnabled() {
    for (auto name : {control::ButtonApply, control::CheckRestoreBeforeApply, control::ButtonGameFix,
                      control::ButtonActive})
        view_.SetControlEnabled(name, false);
    // Restore depends only on the selected archive still being a file on disk, not on an open
    // session, so it can stay usable while the others wait for the load.
    view_.SetControlEnabled(control::ButtonRestore, HasSelectedArchivePath());
}

void MainWindowEngine::SetToolWindowButtonsEnabled(bool enabled) {
    view_.SetControlEnabled(control::ButtonSkills, enabled);
    view_.SetControlEnabled(control::ButtonEditor, enabled);
}

bool MainWindowEngine::IsArchiveLoading() const {
    std::lock_guard lock(mutex_);
    // An invalid future means no load. CancelArchiveLoadForImmediateOperation clears it, so this
    // turns false at once even while the cancelled thread is still winding down.
    return archiveLoadTask_.valid() && !IsFinished(archiveLoadTask_);
}

bool MainWindowEngine::HasSelectedArchivePath() const { return IsExistingFile(GgpkFilePath()); }

// ---- "paths"

void MainWindowEngine::EnsureGamePathsLoaded() {
    {
        std::lock_guard lock(mutex_);
        if (gamePaths_) return;
    }
    // Callers index the list by platform without checking its length, so it starts with one empty
    // entry for each platform.
    std::vector<std::string> paths(kGamePathPlatforms);
    const auto file = VuVereZaz::DataFolderPath() / "paths";
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
        try {
            paths = ReadGamePathsFile(file);
        } catch (const TwError&) {
            // Unreadable reads as nothing remembered.
        }
    }
    std::lock_guard lock(mutex_);
    // The file is read without the lock, so two threads may both get here. The first list stays,
    // and entries changed in it since are not overwritten.
    if (!gamePaths_) gamePaths_ = std::move(paths);
}

void MainWindowEngine::WriteGamePaths() {
    // GamePaths locks the mutex and returns a copy, so this must not be called with the mutex
    // held; the disk write then runs unlocked.
    WriteGamePathsFile(VuVereZaz::EnsureDataFolder() / "paths", GamePaths());
}

std::optional<std::filesystem::path> MainWindowEngine::GetGamePath(int platform) {
    // Checked before anything indexes the path list, which has no bounds check of its own.
    if (platform < 0 || platform >= kGamePathPlatforms)
        VuVereZaz::Throw(ErrorKind::ArgumentOutOfRange, "Unknown platform index " + std::to_string(platform) + ".",
                         "platform");
    EnsureGamePathsLoaded();
    {
        std::lock_guard lock(mutex_);
        const std::filesystem::path remembered = (*gamePaths_)[platform];
        // A remembered folder that no longer exists is passed over but stays in the list until a
        // found or picked folder replaces it.
        if (IsDirectory(remembered)) return remembered;
    }
    // Platform 2 has no default folders to try, so only a remembered one counts.
    if (platform == 2) return std::nullopt;

    std::vector<std::filesystem::path> candidates;
    if (auto local = LocalApplicationDataFolder(); !local.empty())
        candidates.push_back(local / "Steam/steamapps/common/Path of Exile");
    if (auto home = UserHomeFolder(); !home.empty())
        candidates.push_back(home / ".steam/steam/steamapps/common/Path of Exile");
    for (const auto& candidate : candidates) {
        if (!IsDirectory(candidate)) continue;
        {
            // The find is remembered and written out, so the next call returns it from the list
            // without searching.
            std::lock_guard lock(mutex_);
            (*gamePaths_)[platform] = candidate.string();
        }
        WriteGamePaths();
        return candidate;
    }
    return std::nullopt;
}

// ---- OpenGGPK

bool MainWindowEngine::OpenGGPK(int platform, std::optional<std::vector<std::string>> files, bool allowWhileRunning,
                                bool quietReload) {
    if (running_.load() && !allowWhileRunning) {
        const int steps = Steps();
        ShowMessageBoxAndWait(std::string(TaskAlreadyRunningMessage(steps)), std::string(ErrorTitle(steps)));
        return false;
    }
    // exchange returns the earlier value, so the flag belongs to this call only if it was clear.
    // When an operation calls in with allowWhileRunning, its flag is left set on return.
    const bool ownsRunningFlag = !running_.exchange(true);
    // Declared outside the try, so it runs after the catch block. On a worker thread the flag
    // therefore stays set until the error box is closed.
    Finally clearRunning{[&] {
        if (ownsRunningFlag) running_.store(false);
    }};

    try {
        VuVereZaz::EnsureDataFolder();
        // Needed even when files is given: it checks the platform and loads the path list, which
        // is dereferenced below without a test.
        const auto startFolder = GetGamePath(platform);

        if (!files) {
            ArchivePickerRequest request{std::string(kPickerTitle), std::string(kPickerFilterName),
                                         {"*.ggpk", "*.bin"}, std::string(kPickerSuggestedName), startFolder};
            std::optional<std::string> picked;
            // picked is captured by reference, so this relies on Invoke returning only after the
            // picker has closed. A cancelled picker leaves it empty.
            dispatcher_.Invoke([&] { picked = view_.PickArchiveFile(request); });
            if (picked) files = std::vector<std::string>{*picked};
        }
        if (!files || files->empty()) return false;

        const std::string filePath = files->front();
        {
            // filePath_ is set before PrepareLoadingUi, which reads it to decide on Restore.
            // ggpkFilePath_ follows only after the parent folder check, so a path refused there
            // leaves the earlier selected archive in place.
            std::lock_guard lock(mutex_);
            filePath_ = filePath;
            (*gamePaths_)[platform] = ContainingFolder(filePath);
        }
        try {
            WriteGamePaths();
        } catch (const std::exception&) {
            // Remembering the folder is a convenience; the load goes on.
        }

        if (!quietReload) dispatcher_.Invoke([this] { PrepareLoadingUi(); });

        std::string gamePath = ContainingFolder(filePath);
        // An index file lies one folder below the game folder, so one more level is removed.
        // "/games/poe/Bundles2/_.index.bin" gives "/games/poe/Bundles2" and then "/games/poe";
        // "/games/poe/Content.ggpk" gives "/games/poe" directly.
        if (EndsWithBinIgnoreCase(filePath)) {
            const std::string folder = gamePath;
            const std::filesystem::path folderPath(folder);
            // An empty folder or a root has no parent to take; the throw ends in the catch below,
            // before any load starts.
            if (folder.empty() || !folderPath.has_relative_path())
                VuVereZaz::Throw(ErrorKind::Generic, "Unable to get the parent path of: " + folder);
            gamePath = folderPath.parent_path().string();
        }
        {
            std::lock_guard lock(mutex_);
            gamePath_ = TrimTrailingSlashes(gamePath);
            ggpkFilePath_ = filePath;
        }

        if (!quietReload) {
            // True here means only that the load has started. Its result is reached through
            // ArchiveLoadTask and ArchiveLoadError.
            StartArchiveLoadAsync(filePath);
            return true;
        }
        return QuietReopen(filePath);
    } catch (...) {
        const auto error = VuVereZaz::CurrentError();
        AppendTwCoreLog("ERROR | " + error->FullText());
        ShowErrorBox(*error);
        return false;
    }
}

// Must run on the UI thread, after filePath_ is set and before the load starts, so that
// LoadSucceeded or LoadFailed has the last word on the controls.
void MainWindowEngine::PrepareLoadingUi() {
    for (auto name : {control::LoadingStack, control::ConnectionTestPanel, control::SafetyInfoPanel,
                      control::TestPlatformBottom})
        view_.SetControlVisible(name, false);
    view_.SetControlVisible(control::OptionsGrid, true);
    view_.SetControlVisible(control::ButtonApply, true);
    SetArchiveLoadingActionButtonsEnabled();
    // Restore is usable while the chosen file loads, also on the first pick,
    // before the file becomes the selected archive.
    view_.SetControlEnabled(control::ButtonRestore, IsExistingFile(FilePath()));
    view_.SetControlEnabled(control::ButtonSkills, true);
    view_.SetControlEnabled(control::ButtonEditor, false);
    view_.SetStatusForeground(FooterBrush::Text);
    view_.SetStatusText({});
    // LoadFailed turns the platform choices on again; LoadSucceeded leaves them off.
    for (auto name : {control::Official, control::Hotcool, control::Tencent}) view_.SetControlEnabled(name, false);
}

bool MainWindowEngine::QuietReopen(const std::string& path) {
    // The old session is let go before the same file is opened again. If the open throws, the
    // engine is left without a session and OpenGGPK reports the error.
    DisposeSession();
    auto session = Open(path, {}, PhaseLogger("Open phase | index/"), nullptr);
    SessionPtr old;
    {
        std::lock_guard lock(mutex_);
        // Another thread may have installed a session during the open, so the swap can still
        // return one to dispose.
        old = ReplaceSessionLocked(session);
        lastFullPathSource_ = IndexOf(session);
    }
    if (old) old->Dispose();
    LogSessionLine(*session, true, path);
    return true;
}

// ---- the background load

std::shared_future<bool> MainWindowEngine::StartArchiveLoadAsync(const std::string& path) {
    // Shared, so that the lambda can be copied and the promise lives until the thread has set its
    // value.
    auto promise = std::make_shared<std::promise<bool>>();
    std::shared_future<bool> task = promise->get_future().share();
    int loadVersion = 0;
    std::stop_token token;
    {
        // The reset of the old load's results, its stop request and the new version form one
        // locked step, so no other thread sees the new version with the old task or error.
        std::lock_guard lock(mutex_);
        archiveLoadError_.reset();
        restoreApplyPathSource_.reset();
        lastFullPathSource_.reset();
        deferredRestoreReloadTask_ = {};
        if (archiveLoadCts_) archiveLoadCts_->request_stop();
        // A fresh stop source is needed because a stop request cannot be taken back. The older
        // load's token keeps its own state and stays stopped.
        archiveLoadCts_.emplace();
        token = archiveLoadCts_->get_token();
        // Under the lock, so a load installs its session only while it is the newest.
        loadVersion = ++archiveLoadVersion_;
        archiveLoadTask_ = task;
        archiveLoadTaskVersion_ = loadVersion;
    }
    tasks_.Start([this, path, loadVersion, token, promise] {
        // The value is set after the load function has returned, so whoever waits on the future
        // finds a cancelled task already forgotten.
        promise->set_value(LoadArchiveSessionAsync(path, loadVersion, token));
    });
    return task;
}

bool MainWindowEngine::LoadArchiveSessionAsync(const std::string& path, int loadVersion, std::stop_token token) {
    Finally forgetCancelledTask{[&] {
        std::lock_guard lock(mutex_);
        // The version test protects a newer load: if load 4 is stopped because load 5 began, the
        // stored task version is 5 and the task is left alone.
        if (token.stop_requested() && archiveLoadTaskVersion_ == loadVersion) archiveLoadTask_ = {};
    }};
    try {
        StartArchiveLoadStatus(loadVersion);
        SessionPtr previous;
        {
            // A load already superseded leaves the newer load's session alone.
            std::lock_guard lock(mutex_);
            if (archiveLoadVersion_.load() == loadVersion) previous = ReplaceSessionLocked(nullptr);
        }
        // Disposed before the open, so this load does not keep the old archive open beside the new
        // one.
        if (previous) previous->Dispose();

        auto session = Open(path, token, PhaseLogger("Open phase | index/"), nullptr);
        SessionPtr old;
        bool installed = false;
        {
            std::lock_guard lock(mutex_);
            // The test and the swap share one lock with the version increment, so a load cannot be
            // superseded between them. If load 4 finishes opening after load 5 has begun, it sees
            // version 5 and does not install.
            if (!token.stop_requested() && archiveLoadVersion_.load() == loadVersion) {
                old = ReplaceSessionLocked(session);
                needsFullReloadForEditor_ = false;
                lastFullPathSource_ = IndexOf(session);
                installed = true;
            }
        }
        if (!installed) {
            // A session that was not installed is known only to this function, which has to
            // dispose it.
            session->Dispose();
            return false;
        }
        if (old) old->Dispose();

        LogSessionLine(*session, false, path);
        StartBackgroundTwCoreTreePreload("initial-load");
        // The task completes only after this call, so the UI thread must not wait for the task:
        // each would wait for the other.
        dispatcher_.Invoke([this, loadVersion] { LoadSucceeded(loadVersion); });
        return true;
    } catch (...) {
        const auto error = VuVereZaz::CurrentError();
        // A cancelled load ends quietly, with no stored error, log line or box, because whoever
        // cancelled it has already taken over the status.
        if (error->Kind() == ErrorKind::Cancelled) return false;
        {
            std::lock_guard lock(mutex_);
            if (archiveLoadVersion_.load() == loadVersion) archiveLoadError_ = error;
        }
        AppendTwCoreLog("ERROR | " + error->FullText());
        dispatcher_.Invoke([this, loadVersion] { LoadFailed(loadVersion); });
        // While an operation holds the busy flag the box is left out; for the newest load the
        // error can still be read from ArchiveLoadError.
        if (!running_.load()) ShowErrorBox(*error);
        return false;
    }
}

// ---- load status (UI thread)

void MainWindowEngine::StartArchiveLoadStatus(int loadVersion) {
    dispatcher_.Post([this, loadVersion] {
        // The post is not waited for, so a newer load or a take-over may have come first; the
        // version is tested when the lambda runs, not when it is queued.
        if (archiveLoadVersion_.load() != loadVersion) return;
        archiveLoadStopwatch_ = std::make_shared<Stopwatch>(Stopwatch::StartNew());
        view_.SetLoadingTimerForeground(FooterBrush::MutedText);
        view_.SetLoadingTimerText({});
        status_.StartOperationTimer(OperationStatusKind::Loading, archiveLoadStopwatch_, false, true);
    });
}

std::string MainWindowEngine::StopArchiveLoadStatus(bool success) {
    // There is no stopwatch if the status never started or StopArchiveLoadTimerOnly has dropped
    // it. The view is then left untouched and a zero time returned.
    if (!archiveLoadStopwatch_) return "0:00.000";
    // Stopped before it is read, so the returned text is the final load time that LoadSucceeded
    // puts in the footer.
    archiveLoadStopwatch_->Stop();
    const std::string elapsed = FormatElapsed(archiveLoadStopwatch_->Elapsed());
    if (success) {
        view_.SetLoadingTimerForeground(FooterBrush::ProgressForeground);
        view_.SetLoadingTimerText({});
    } else {
        view_.SetLoadingTimerForeground(FooterBrush::Danger);
        view_.SetLoadingTimerText(std::string(LoadingFailedStatusText(Steps())));
    }
    status_.StopOperationTimer();
    archiveLoadStopwatch_.reset();
    return elapsed;
}

void MainWindowEngine::StopArchiveLoadTimerOnly() {
    // Drops the timer without a result text or colour, for cases where an operation owns the
    // footer.
    archiveLoadStopwatch_.reset();
    view_.SetLoadingTimerText({});
    status_.StopOperationTimer();
}

void MainWindowEngine::LoadSucceeded(int loadVersion) {
    // The version may have changed while this call waited for the UI thread, and a stale load must
    // not touch the newer one's status.
    if (archiveLoadVersion_.load() != loadVersion) return;
    // A running operation controls the buttons and the footer, so the load only takes its own
    // timer away.
    if (running_.load()) {
        StopArchiveLoadTimerOnly();
        return;
    }
    const std::string elapsed = StopArchiveLoadStatus(true);
    SetArchiveActionButtonsEnabled(true);
    SetToolWindowButtonsEnabled(true);
    view_.SetStatusForeground(FooterBrush::ProgressForeground);
    status_.SetLoadedStatus(elapsed);
    view_.SetProgressForeground(FooterBrush::Transparent);
}

void MainWindowEngine::LoadFailed(int loadVersion) {
    if (archiveLoadVersion_.load() != loadVersion) return;
    if (running_.load()) {
        StopArchiveLoadTimerOnly();
        return;
    }
    // PrepareLoadingUi turned these off; they come back so that the user can choose again after a
    // failure.
    for (auto name : {control::Official, control::Hotcool, control::Tencent}) view_.SetControlEnabled(name, true);
    SetArchiveActionButtonsEnabled(false);
    SetToolWindowButtonsEnabled(false);
    view_.SetStatusForeground(FooterBrush::Danger);
    // The load timer stops first: while it runs, the display renders its time instead of a result.
    StopArchiveLoadStatus(false);
    status_.SetStaticWorkingStatus(WorkingStatusKind::LoadingFailed);
}

// ---- take-overs (UI thread)

void MainWindowEngine::CancelArchiveLoadForImmediateOperation() {
    {
        std::lock_guard lock(mutex_);
        // Raising the version with no new load makes the one in flight stale. With load 4 running
        // the version becomes 5, so load 4 can neither install its session nor update the status,
        // even if its open ends before the stop request is noticed. A session it has already
        // installed stays.
        ++archiveLoadVersion_;
        if (archiveLoadCts_) archiveLoadCts_->request_stop();
        archiveLoadTask_ = {};
    }
    // Called after the lock is released, since the mutex is not held across calls into the view or
    // the status display.
    StopArchiveLoadTimerOnly();
}

void MainWindowEngine::DetachArchiveLoadUiForOperation() {
    // Only the display is cleared. The version and the stop source are untouched, so the load goes
    // on and can still install its session.
    StopArchiveLoadTimerOnly();
    status_.StopBusyStatus();
    view_.SetLoadingTimerText({});
    view_.SetOperationTimerText({});
}

}  // namespace tw
