// Session readiness for later users, the editor's reopen, the one cached
// browser tree with its preload, and the background reopen after a restore.
#include <malloc.h>

#include <filesystem>
#include <system_error>

#include "common/log/TextFormat.h"
#include "engine/MainWindowEngine.h"
#include "engine/ScopeExit.h"

namespace tw {

using VuVereZaz::ErrorKind;
using VuVereZaz::TwError;

namespace {

// The error_code overload makes a missing or unreadable path come back as false instead of
// throwing; an empty path is false without touching the disk.
bool IsExistingFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

std::string KindAndMessage(const TwError& error) {
    return std::string(VuVereZaz::KindName(error.Kind())) + ": " + error.Message();
}

}  // namespace

// Hands heap pages that are already free back to the system; memory still in use is unaffected.
// The argument 0 keeps no spare room at the top of the heap.
void MainWindowEngine::ClearLargeTemporaryMemory() { malloc_trim(0); }

// Blocks the calling thread until a session exists or cannot be had. The sources are tried in
// order: the current session, a pending reopen after a restore, the archive load, then an open of
// its own. It returns false when the selected path is no existing file, and throws when the load
// left an error or the open fails.
bool MainWindowEngine::EnsureTwCoreSessionAsync() {
    std::shared_future<bool> deferred;
    {
        std::lock_guard lock(mutex_);
        if (session_) return true;
        // The future is copied under the lock and waited on outside it, because the background
        // reopen needs mutex_ to install its session and would otherwise never finish.
        deferred = deferredRestoreReloadTask_;
    }
    if (deferred.valid()) {
        const bool reopened = deferred.get();
        std::lock_guard lock(mutex_);
        // The field is tested rather than the local copy: another restore may have stored a newer,
        // unfinished task during the wait, and that one must stay.
        if (IsFinished(deferredRestoreReloadTask_)) deferredRestoreReloadTask_ = {};
        if (reopened && session_) return true;
    }

    std::shared_future<bool> load;
    {
        std::lock_guard lock(mutex_);
        load = archiveLoadTask_;
    }
    if (load.valid()) {
        const bool loaded = load.get();
        std::lock_guard lock(mutex_);
        if (loaded && session_) return true;
        // A load that ended false without a stored error falls through to the open below; one with
        // an error is reported to the caller instead of being retried here.
        if (!loaded && archiveLoadError_)
            VuVereZaz::ThrowWithInner(ErrorKind::InvalidOperation, "GGPK/index loading failed.", archiveLoadError_);
    }

    const std::string path = GgpkFilePath();
    if (!IsExistingFile(path)) return false;

    // Callers that find no session at the same time share one open.
    std::shared_ptr<std::promise<bool>> mine;
    std::shared_future<bool> shared;
    {
        std::lock_guard lock(mutex_);
        // Checked again because a session may have been installed since the lock was last held.
        // The same locked block decides who opens, so two callers cannot both create the promise.
        if (session_) return true;
        if (onDemandOpen_.valid()) {
            shared = onDemandOpen_;
        } else {
            mine = std::make_shared<std::promise<bool>>();
            onDemandOpen_ = mine->get_future().share();
            archiveLoadError_.reset();
        }
    }
    if (!mine) {
        shared.get();  // the sharing open's failure reaches every caller
        std::lock_guard lock(mutex_);
        // The opener's result is not taken over: the session could have been replaced or disposed
        // between its success and this point.
        return session_ != nullptr;
    }

    try {
        auto session = Open(path, {}, {}, nullptr);
        SessionPtr old;
        {
            std::lock_guard lock(mutex_);
            old = ReplaceSessionLocked(session);
            lastFullPathSource_ = IndexOf(session);
            // Cleared together with the install, so a later caller sees either the session or no
            // pending open. Those already waiting hold their own copy of the future.
            onDemandOpen_ = {};
        }
        // The replaced session is disposed outside the lock, and before the waiting callers are
        // released.
        if (old) old->Dispose();
        mine->set_value(true);
        return true;
    } catch (...) {
        {
            std::lock_guard lock(mutex_);
            // Without this reset every later call would join the failed open and get its old
            // exception instead of trying again.
            onDemandOpen_ = {};
        }
        mine->set_exception(std::current_exception());
        throw;
    }
}

// A session that already meets the editor's needs is used as it stands. Otherwise it is reopened
// with the last full path source; a failure of either open reaches the caller as an exception.
bool MainWindowEngine::EnsureTwCoreSessionReadyForEditorAsync() {
    if (!EnsureTwCoreSessionAsync()) return false;
    if (!SessionNeedsFullReloadForEditor()) return true;
    ReloadTwCoreSessionForEditorAsync(true);
    return Session() != nullptr;
}

// Replaces the session by a fresh one while the footer shows a busy text. The old session goes
// before the new one is opened, so a failed open leaves the engine without a session.
void MainWindowEngine::ReloadTwCoreSessionForEditorAsync(bool reusePathSource) {
    std::string shownBefore;
    dispatcher_.Invoke([&] {
        // Must be read before StartBusyStatus overwrites the line, since the cleanup below puts
        // this text back.
        shownBefore = view_.StatusText();
        status_.StartBusyStatus(std::string(kEditorReloadBusyText), true);
    });
    // Runs on the early return and on exceptions too. The busy timer is stopped first so that no
    // tick can write over the restored text.
    Finally updateButtons{[&] {
        dispatcher_.Invoke([&] {
            // The line goes back to what it showed, re-rendered when it was a result.
            status_.StopBusyStatus();
            view_.SetStatusText(shownBefore);
            status_.RefreshTranslatedWorkingText();
            SetToolWindowButtonsEnabled(Session() != nullptr && !IsArchiveLoading());
        });
    }};

    const std::string path = GgpkFilePath();
    // Tested before DisposeSession, so a missing file leaves the current session in place.
    if (!IsExistingFile(path)) return;
    const IndexPtr pathSource = reusePathSource ? LastFullPathSource() : nullptr;
    DisposeSession();

    auto session = Open(path, {}, PhaseLogger("Editor reopen phase | index/"), pathSource.get());
    SessionPtr old;
    {
        std::lock_guard lock(mutex_);
        // Usually there is nothing to replace after DisposeSession, but another thread may have
        // installed a session while this open ran.
        old = ReplaceSessionLocked(session);
        lastFullPathSource_ = IndexOf(session);
        needsFullReloadForEditor_ = false;
    }
    if (old) old->Dispose();
    AppendTwCoreLog("Editor reopen complete after apply.");
}

// Reopens on a background task without reusing the path source. No caller waits for the outcome,
// so a failure ends in the log.
void MainWindowEngine::EditorWindowClosed() {
    tasks_.Start([this] {
        try {
            ReloadTwCoreSessionForEditorAsync(false);
        } catch (...) {
            AppendTwCoreLog("ERROR | " + VuVereZaz::CurrentError()->FullText());
        }
    });
}

// ---- the tree cache

MainWindowEngine::TreePtr MainWindowEngine::GetOrBuildTwCoreTree() {
    SessionPtr session;
    {
        std::lock_guard lock(mutex_);
        if (!session_) VuVereZaz::Throw(ErrorKind::InvalidOperation, "TwCore session is not loaded.");
        if (treeCache_) return treeCache_;
        session = session_;
    }
    // Built outside the lock: a build takes long, and readers of the fields must not wait for it.
    auto tree = VuVereZaz::TwCoreTreeBuilder::Build(session);
    std::lock_guard lock(mutex_);
    // Three outcomes after the build: another thread cached a tree for the same session first, and
    // that one is shared; the session is unchanged, and this tree is cached; or the session was
    // replaced, and the tree goes to this caller alone, so the cache never gets a tree of an older
    // session.
    if (treeCache_ && session_ == session) return treeCache_;
    if (session_ == session) treeCache_ = tree;
    return tree;
}

int MainWindowEngine::TwCoreTreeVersion() const {
    std::lock_guard lock(mutex_);
    return treeVersion_;
}

void MainWindowEngine::InvalidateTwCoreTreeCache() {
    std::lock_guard lock(mutex_);
    DropTreeCacheLocked();
}

// Fills the tree cache ahead of its first use and does nothing when a tree is cached or no session
// exists. The token is looked at only after the build, so a stop request discards the result but
// does not shorten the work.
void MainWindowEngine::PreloadTwCoreTreeCacheAsync(const std::string& reason, std::stop_token token) {
    SessionPtr session;
    {
        std::lock_guard lock(mutex_);
        if (treeCache_ || !session_) return;
        session = session_;
    }
    auto stopwatch = Stopwatch::StartNew();
    auto tree = VuVereZaz::TwCoreTreeBuilder::Build(session);
    stopwatch.Stop();
    {
        std::lock_guard lock(mutex_);
        if (session_ != session || token.stop_requested() || treeCache_) return;
        treeCache_ = tree;
    }
    AppendTwCoreLog("Open phase | preload editor tree=" + FormatLogElapsed(stopwatch.Elapsed()) +
                    ", nodes=" + FormatN0(static_cast<std::int64_t>(tree->Children().size())) + ", reason=" + reason);
}

void MainWindowEngine::StartBackgroundTwCoreTreePreload(const std::string& reason) {
    tasks_.Start([this, reason] {
        try {
            // An empty stop token never reports a stop, so this preload is dropped only when the
            // session changes or a tree is already cached.
            PreloadTwCoreTreeCacheAsync(reason, {});
        } catch (...) {
            AppendTwCoreLog("Open phase | preload editor tree failed, reason=" + reason + ": " +
                            KindAndMessage(*VuVereZaz::CurrentError()));
        }
    });
}

// ---- the reopen after a restore

void MainWindowEngine::StartDeferredRestoreReload(const std::string& path, IndexPtr pathSource) {
    auto promise = std::make_shared<std::promise<bool>>();
    {
        std::lock_guard lock(mutex_);
        // Stored before the task starts, so a caller arriving right after this method already
        // finds something to wait for.
        deferredRestoreReloadTask_ = promise->get_future().share();
    }
    tasks_.Start([this, path, pathSource, promise] {
        bool reopened = false;
        try {
            ClearLargeTemporaryMemory();
            auto session = Open(path, {}, PhaseLogger("Restore phase | deferred reopen index/"), pathSource.get());
            SessionPtr old;
            {
                std::lock_guard lock(mutex_);
                old = ReplaceSessionLocked(session);
                // A session whose index has no file paths is marked here, and the editor then gets
                // a full reload before it opens.
                needsFullReloadForEditor_ = session->Index().FilesByPath().Empty();
            }
            if (old) old->Dispose();
            AppendTwCoreLog("Restore phase | deferred archive session ready, total=" +
                            FormatLogElapsed(session->Stats().TotalElapsed));
            dispatcher_.Invoke([this] {
                // The conditions are tested on the dispatcher's thread at the moment of enabling,
                // as a run or a load may have begun during the reopen.
                if (!running_.load() && HasSelectedArchivePath() && !IsArchiveLoading())
                    SetToolWindowButtonsEnabled(true);
            });
            reopened = true;
        } catch (...) {
            AppendTwCoreLog("Restore phase | deferred archive reopen failed: " +
                            KindAndMessage(*VuVereZaz::CurrentError()));
        }
        // Reached on success and failure alike, and only after the button update. A thread waiting
        // for this value must therefore not be the one the dispatcher needs.
        promise->set_value(reopened);
    });
}

}  // namespace tw
