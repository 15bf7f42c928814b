/*
 * Builds the engine, shuts it down, and holds the helpers that its load code calls to open, swap,
 * log and dispose a session and to show message boxes. The getters copy a field under the mutex,
 * so a caller keeps its own shared reference after the lock is gone, even if the engine has moved
 * on to another session. A swap takes place under the lock and hands the old session back, so its
 * disposal runs with the lock free. Shutdown depends on its order: close the dispatcher, stop the
 * load, join the threads, then dispose.
 */
#include "engine/MainWindowEngine.h"

#include <chrono>

#include "common/log/TextFormat.h"
#include "service/StartWindowClient.h"

namespace tw {

using VuVereZaz::TwError;

// The dispatcher, view and status are kept as references and must outlive the engine. The optional
// parts are replaced by defaults below, so later code can use them without null checks.
MainWindowEngine::MainWindowEngine(MainWindowEngineDependencies dependencies)
    : dispatcher_(dependencies.Dispatcher),
      view_(dependencies.View),
      status_(dependencies.Status),
      gatewayPrewarm_(dependencies.GatewayPrewarm),
      openSession_(std::move(dependencies.OpenSession)),
      minimapIcons_(std::move(dependencies.MinimapIcons)),
      beasts_(std::move(dependencies.Beasts)),
      now_(std::move(dependencies.Now)),
      service_(std::move(dependencies.Service)) {
    if (!service_) service_ = StartWindowClient::Client();
    if (!minimapIcons_) minimapIcons_ = std::make_shared<NoMinimapIconsLocalGenerator>();
    if (!beasts_) beasts_ = std::make_shared<NoBeastsLocalGenerator>();
    if (!now_) now_ = &std::chrono::steady_clock::now;
    if (!openSession_) {
        openSession_ = [](const SessionOpenRequest& request) {
            return ArchiveSession::OpenAsync(request.Path, FindTwCoreOodleLibraryPath(), {}, request.Token,
                                             request.IndexDiagnostics, request.PathSource, true);
        };
    }
}

// Engine threads run lambdas that capture this, so they have to be joined before the members are
// destroyed.
MainWindowEngine::~MainWindowEngine() { Shutdown(); }

void MainWindowEngine::Shutdown() {
    // Closing comes first because a thread waiting in ShowMessageBoxAndWait gives up only once
    // IsClosed is true; otherwise the join could hang on an open box.
    dispatcher_.Close();
    {
        std::lock_guard lock(mutex_);
        if (archiveLoadCts_) archiveLoadCts_->request_stop();
    }
    // Joined without the mutex, which a finishing load still needs. The session is disposed after
    // this, when no engine thread can install another.
    tasks_.JoinAll();
    DisposeSession();
}

std::string MainWindowEngine::GamePath() const {
    std::lock_guard lock(mutex_);
    return gamePath_;
}

std::string MainWindowEngine::FilePath() const {
    std::lock_guard lock(mutex_);
    return filePath_;
}

std::string MainWindowEngine::GgpkFilePath() const {
    std::lock_guard lock(mutex_);
    return ggpkFilePath_;
}

MainWindowEngine::SessionPtr MainWindowEngine::Session() const {
    std::lock_guard lock(mutex_);
    return session_;
}

void MainWindowEngine::DisposeSession() {
    SessionPtr old;
    {
        std::lock_guard lock(mutex_);
        // Of two concurrent callers, only one gets the old pointer; the other gets null, so the
        // session is disposed once.
        old = ReplaceSessionLocked(nullptr);
    }
    if (old) old->Dispose();
}

MainWindowEngine::IndexPtr MainWindowEngine::LastFullPathSource() const {
    std::lock_guard lock(mutex_);
    return lastFullPathSource_;
}

MainWindowEngine::IndexPtr MainWindowEngine::RestoreApplyPathSource() const {
    std::lock_guard lock(mutex_);
    return restoreApplyPathSource_;
}

void MainWindowEngine::SetRestoreApplyPathSource(IndexPtr pathSource) {
    std::lock_guard lock(mutex_);
    restoreApplyPathSource_ = std::move(pathSource);
}

MainWindowEngine::ErrorPtr MainWindowEngine::ArchiveLoadError() const {
    std::lock_guard lock(mutex_);
    return archiveLoadError_;
}

std::shared_future<bool> MainWindowEngine::ArchiveLoadTask() const {
    std::lock_guard lock(mutex_);
    return archiveLoadTask_;
}

std::shared_future<bool> MainWindowEngine::DeferredRestoreReloadTask() const {
    std::lock_guard lock(mutex_);
    return deferredRestoreReloadTask_;
}

bool MainWindowEngine::SessionNeedsFullReloadForEditor() const {
    std::lock_guard lock(mutex_);
    return needsFullReloadForEditor_;
}

void MainWindowEngine::SetSessionNeedsFullReloadForEditor(bool needed) {
    std::lock_guard lock(mutex_);
    needsFullReloadForEditor_ = needed;
}

std::vector<std::string> MainWindowEngine::GamePaths() const {
    std::lock_guard lock(mutex_);
    // Gives an empty list until EnsureGamePathsLoaded has run; this getter does not read the file
    // itself.
    return gamePaths_.value_or(std::vector<std::string>{});
}

MainWindowEngine::IndexPtr MainWindowEngine::IndexOf(const SessionPtr& session) {
    if (!session) return nullptr;
    // The aliasing constructor points at the index but shares ownership with the session, so no
    // separate index object is allocated.
    return IndexPtr(session, &session->Index());
}

MainWindowEngine::SessionPtr MainWindowEngine::Open(const std::string& path, std::stop_token token,
                                                    VuVereZaz::IndexDiagnostics diagnostics,
                                                    const VuVereZaz::BundleIndex* pathSource) {
    // pathSource is a raw pointer, so the caller has to keep its owner alive for the whole open.
    return openSession_(SessionOpenRequest{path, std::move(token), std::move(diagnostics), pathSource});
}

MainWindowEngine::SessionPtr MainWindowEngine::ReplaceSessionLocked(SessionPtr session) {
    SessionPtr old = std::move(session_);
    session_ = std::move(session);
    DropTreeCacheLocked();
    return old;
}

void MainWindowEngine::DropTreeCacheLocked() {
    treeCache_.reset();
    // The version rises even when no tree was cached, so every session swap can be noticed by
    // comparing versions.
    ++treeVersion_;
}

VuVereZaz::IndexDiagnostics MainWindowEngine::PhaseLogger(std::string prefix) {
    // The prefix is captured by value because the callback outlives this call. Prefix "Open phase
    // | index/" and stage "read" log "Open phase | index/read=" and the elapsed time.
    return [prefix = std::move(prefix)](std::string_view stage, std::chrono::nanoseconds elapsed) {
        AppendTwCoreLog(prefix + std::string(stage) + "=" + FormatLogElapsed(elapsed));
    };
}

void MainWindowEngine::LogSessionLine(const ArchiveSession& session, bool quiet, const std::string& path) {
    const auto& stats = session.Stats();
    AppendTwCoreLog("Open session OK | standaloneIndex=" + std::string(session.Archive() ? "False" : "True") +
                    ", ggpkFiles=" + FormatN0(stats.GgpkFiles) + ", bundleFiles=" + FormatN0(stats.BundleFilesByHash) +
                    ", bundlePaths=" + FormatN0(stats.BundleFilesByPath) + ", bundles=" + FormatN0(stats.Bundles) +
                    ", pathParseFailures=" + FormatN0(stats.PathParseFailures) +
                    ", oodle=" + FormatLogElapsed(stats.OodleLoadElapsed) +
                    ", archive=" + FormatLogElapsed(stats.ArchiveOpenElapsed) +
                    ", index=" + FormatLogElapsed(stats.BundleIndexOpenElapsed) +
                    ", total=" + FormatLogElapsed(stats.TotalElapsed) + (quiet ? ", quiet=True" : ", quiet=False") +
                    ", path=" + path);
}

void MainWindowEngine::ShowMessageBoxAndWait(const std::string& text, const std::string& title) {
    auto closed = view_.ShowMessageBox(text, title);
    // Waiting on the UI thread would block the thread that has to close the box, and wait_for on
    // an invalid future is undefined.
    if (dispatcher_.IsUiThread() || !closed.valid()) return;
    // A box still open when the window shuts down must not hold its caller.
    while (closed.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (dispatcher_.IsClosed()) return;
    }
}

void MainWindowEngine::ShowErrorBox(const TwError& error) {
    // Read once, so that the text and the title use the same language.
    const int steps = Steps();
    ShowMessageBoxAndWait(FormatOperationError(error, steps), std::string(ErrorTitle(steps)));
}

}  // namespace tw
