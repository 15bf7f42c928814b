// The headless engine behind the main window: it owns the one archive session,
// its background load with the load status, the browser-tree cache, and the
// busy flag `running`. The window drives it through two interfaces: the
// dispatcher (its UI thread) and the view (its controls and footer).
//
// Threads: button handlers call in on the UI thread; OpenGGPK from a button
// returns once the load has started. Readiness, the reopens and the tree
// build block their caller, which must be an engine thread or another worker,
// never the UI thread. One mutex guards the session, the tree cache and the
// load fields; it is never held while the window or an open is waited for.
// Shutdown closes the dispatcher and joins every engine thread.
#pragma once

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/index/BundleIndex.h"
#include "core/session/ArchiveSession.h"
#include "core/session/ArchiveTree.h"
#include "engine/ApplyRunState.h"
#include "engine/BackgroundTasks.h"
#include "engine/LocalGenerators.h"
#include "engine/MainWindowStatics.h"
#include "engine/MainWindowView.h"
#include "engine/OperationStatusDisplay.h"
#include "engine/Stopwatch.h"
#include "engine/UiDispatcher.h"

namespace tw {

class PayloadGatewayPrewarm;
class ServiceClient;

// One session open as the engine asks for it.
struct SessionOpenRequest {
    std::string Path;
    std::stop_token Token;
    VuVereZaz::IndexDiagnostics IndexDiagnostics;
    const VuVereZaz::BundleIndex* PathSource = nullptr;
};
using SessionOpener = std::function<std::shared_ptr<VuVereZaz::VuZuviRireZorariv>(const SessionOpenRequest&)>;

struct MainWindowEngineDependencies {
    IUiDispatcher& Dispatcher;
    IMainWindowView& View;
    OperationStatusDisplay& Status;
    PayloadGatewayPrewarm* GatewayPrewarm = nullptr;
    // VuZuviRireZorariv::OpenAsync with the linked codec and path parsing on,
    // unless a test puts its own.
    SessionOpener OpenSession;
    // The apply run's generators; stand-ins that put nothing when absent.
    std::shared_ptr<IMinimapIconsLocalGenerator> MinimapIcons;
    std::shared_ptr<IBeastsLocalGenerator> Beasts;
    // The clock of the progress throttle; the steady clock when absent.
    std::function<std::chrono::steady_clock::time_point()> Now;
    // The service client of the runs; the shared start-window client when absent.
    std::shared_ptr<ServiceClient> Service;
};

// A progress sink that calls its one handler at once, on the reporting thread.
template <class T>
class InlineProgress {
public:
    explicit InlineProgress(std::function<void(const T&)> handler) : handler_(std::move(handler)) {}
    void Report(const T& value) const { handler_(value); }
    std::function<void(const T&)> Sink() const {
        return [handler = handler_](const T& value) { handler(value); };
    }

private:
    std::function<void(const T&)> handler_;
};

class MainWindowEngine : public MainWindowStatics {
public:
    using ArchiveSession = VuVereZaz::VuZuviRireZorariv;
    using SessionPtr = std::shared_ptr<ArchiveSession>;
    // A bundle index kept alive by its session.
    using IndexPtr = std::shared_ptr<const VuVereZaz::BundleIndex>;
    using TreePtr = std::shared_ptr<VuVereZaz::TwCoreDirectoryNode>;
    using ErrorPtr = std::shared_ptr<const VuVereZaz::TwError>;

    static constexpr std::string_view kPickerTitle = "Select GGPK/Index File";
    static constexpr std::string_view kPickerFilterName = "GGPK/Index File";
    static constexpr std::string_view kPickerSuggestedName = "Content.ggpk";
    static constexpr std::string_view kEditorReloadBusyText = "Reloading editor index";

    explicit MainWindowEngine(MainWindowEngineDependencies dependencies);
    ~MainWindowEngine();
    MainWindowEngine(const MainWindowEngine&) = delete;
    MainWindowEngine& operator=(const MainWindowEngine&) = delete;

    // Closes the dispatcher and waits for the engine's threads; a running
    // operation ends first. Disposes the session.
    void Shutdown();

    // ---- the busy flag and the window's fields
    bool Running() const noexcept { return running_.load(); }
    void SetRunning(bool running) noexcept { running_.store(running); }
    std::string GamePath() const;
    std::string FilePath() const;
    std::string GgpkFilePath() const;
    SessionPtr Session() const;
    // Disposes the session and drops the tree cache.
    void DisposeSession();
    IndexPtr LastFullPathSource() const;
    IndexPtr RestoreApplyPathSource() const;
    void SetRestoreApplyPathSource(IndexPtr pathSource);
    ErrorPtr ArchiveLoadError() const;
    int ArchiveLoadVersion() const noexcept { return archiveLoadVersion_.load(); }
    std::shared_future<bool> ArchiveLoadTask() const;
    std::shared_future<bool> DeferredRestoreReloadTask() const;
    bool SessionNeedsFullReloadForEditor() const;
    void SetSessionNeedsFullReloadForEditor(bool needed);
    std::vector<std::string> GamePaths() const;

    // ---- archive loading
    // Chooses the archive (the picker when files is absent; only the first
    // entry counts) and starts its background load, or with quietReload
    // reopens it in place on the caller's thread. False when refused,
    // cancelled or failed; failures are logged and shown in a message box.
    bool OpenGGPK(int platform, std::optional<std::vector<std::string>> files = std::nullopt,
                  bool allowWhileRunning = false, bool quietReload = false);
    std::optional<std::filesystem::path> GetGamePath(int platform);
    std::shared_future<bool> StartArchiveLoadAsync(const std::string& path);
    bool LoadArchiveSessionAsync(const std::string& path, int loadVersion, std::stop_token token);

    void StartArchiveLoadStatus(int loadVersion);
    std::string StopArchiveLoadStatus(bool success);
    void StopArchiveLoadTimerOnly();
    void DetachArchiveLoadUiForOperation();
    void CancelArchiveLoadForImmediateOperation();

    void SetArchiveActionButtonsEnabled(bool enabled);
    void SetArchiveLoadingActionButtonsEnabled();
    void SetToolWindowButtonsEnabled(bool enabled);

    bool IsArchiveLoading() const;
    bool HasSelectedArchivePath() const;
    static std::string FindTwCoreOodleLibraryPath() { return "static://oo2core"; }

    // ---- session readiness and the tree cache
    bool EnsureTwCoreSessionAsync();
    bool EnsureTwCoreSessionReadyForToolWritesAsync() { return EnsureTwCoreSessionAsync(); }
    bool EnsureTwCoreSessionReadyForEditorAsync();
    void ReloadTwCoreSessionForEditorAsync(bool reusePathSource);
    // The editor window has closed: reopen the session without a path source
    // in the background; a failure is logged.
    void EditorWindowClosed();

    TreePtr GetOrBuildTwCoreTree();
    int TwCoreTreeVersion() const;
    void InvalidateTwCoreTreeCache();
    void PreloadTwCoreTreeCacheAsync(const std::string& reason, std::stop_token token);
    void StartBackgroundTwCoreTreePreload(const std::string& reason);
    void StartDeferredRestoreReload(const std::string& path, IndexPtr pathSource);

    // ---- the apply write step
    // Adds the tool's own patches, sorts every planned file into replacements
    // and additions (protected and ignored paths left alone), writes them into
    // the tool's bundles and sets state.summary. The caller holds the
    // session alone (hold) and keeps it through its refresh.
    void WriteApplyReplacementsAsync(ApplyRunState& state, const ApplyRunInputs& inputs,
                                     const ArchiveSession::ExclusiveAccess& hold);
    static bool IsIgnoredPath(std::string_view path, const IgnoreMatcher& entries) {
        return tw::IsIgnoredPath(path, entries);
    }
    // The file lies in a bundle of the tool's own ("VuVereZaz_", letters in any case).
    static bool IsTwcCustomBundleFile(const VuVereZaz::BundleFile& file);
    // Throttled: every 500th file, after 200 ms without a report, and the final one.
    void ReportTwCoreApplyProgress(std::int32_t completed, std::int32_t total, bool final);
    static constexpr std::chrono::milliseconds kApplyReportInterval{200};
    static constexpr std::int32_t kApplyReportEvery = 500;

    // ---- the Apply/Restore dispatch and the apply run
    enum class Sender { Apply, Restore, Other };
    // UI thread; returns at once. The operation runs on an engine thread,
    // holding the busy flag, and turns a failure into the user's message.
    void ApplyOrRestore_Click(Sender sender);
    // The last operation started by the dispatcher (for callers that wait).
    std::shared_future<void> DispatchTask() const;
    void Run(const std::string& platform, std::shared_ptr<Stopwatch> operationStopwatch, const ApplyChoices& choices);
    TwCoreApplySummary RunApplyWorkAsync(ApplyRunInputs& inputs);
    TwCoreApplySummary RunTwCoreApplyAsync(ApplyRunInputs& inputs);
    // "Official" 0, "Hotcool" 1, "Tencent" 2, "Test" 0; else "ggpk/index file is not loaded".
    static int GetRestorePlatformIndex(std::string_view platform);
    static constexpr std::array<std::string_view, 6> Zooms = {"ZoomCameraX1", "ZoomCameraX2", "ZoomCameraX3",
                                                              "ZoomCameraX4", "ZoomCameraX5", "ZoomCameraX6"};
    static constexpr std::array<std::string_view, 6> ZoomFactors = {"1.0", "1.4", "1.6", "1.8", "2.0", "2.4"};
    // The "options" file's text for the choices and the zoom step.
    static std::string FormatOptionsFile(const ApplyChoices& choices, std::int32_t zmi);
    // Test seam: called with the session before the refresh; throwing fails it.
    void SetRefreshHookForTesting(std::function<void()> hook) { refreshHook_ = std::move(hook); }

    // ---- the restore run
    // Writes the game's unpatched index back (platform index 0 "Official"
    // and "Test", 1 "Hotcool", 2 "Tencent"), drops the session and starts
    // its reopen in the background. Blocks; fails with the user's reasons.
    void Restore(int platformIndex, std::stop_token token = {});
    // The option manifest's version; none when the service gives none.
    std::optional<std::string> TryGetExpectedPayloadVersionAsync(const std::string& optionsPlatform,
                                                                 std::stop_token token = {});
    // Test seam: installed on the package the restore opens for writing.
    void SetRestorePackageWriteHookForTesting(std::function<void(std::size_t)> hook);

    // The index of session, kept alive by it.
    static IndexPtr IndexOf(const SessionPtr& session);
    // Returns freed heap memory to the system at once.
    static void ClearLargeTemporaryMemory();

protected:
    IUiDispatcher& Dispatcher() { return dispatcher_; }
    IMainWindowView& View() { return view_; }
    OperationStatusDisplay& Status() { return status_; }
    BackgroundTasks& Tasks() { return tasks_; }
    int Steps() const { return view_.LanguageStep(); }

    // Shows the box and waits until it is closed; on the UI thread, or once
    // the dispatcher has closed, it does not wait.
    void ShowMessageBoxAndWait(const std::string& text, const std::string& title);
    void ShowErrorBox(const VuVereZaz::TwError& error);

private:
    SessionPtr Open(const std::string& path, std::stop_token token, VuVereZaz::IndexDiagnostics diagnostics,
                    const VuVereZaz::BundleIndex* pathSource);
    // Puts session in place of the current one and drops the tree cache;
    // returns the old one for the caller to dispose outside the lock.
    SessionPtr ReplaceSessionLocked(SessionPtr session);
    void DropTreeCacheLocked();
    void LogSessionLine(const ArchiveSession& session, bool quiet, const std::string& path);
    static VuVereZaz::IndexDiagnostics PhaseLogger(std::string prefix);

    void PrepareLoadingUi();
    void LoadSucceeded(int loadVersion);
    void LoadFailed(int loadVersion);
    bool QuietReopen(const std::string& path);
    void EnsureGamePathsLoaded();
    void WriteGamePaths();

    IUiDispatcher& dispatcher_;
    IMainWindowView& view_;
    OperationStatusDisplay& status_;
    PayloadGatewayPrewarm* gatewayPrewarm_;
    SessionOpener openSession_;
    std::shared_ptr<IMinimapIconsLocalGenerator> minimapIcons_;
    std::shared_ptr<IBeastsLocalGenerator> beasts_;
    std::function<std::chrono::steady_clock::time_point()> now_;
    std::shared_ptr<ServiceClient> service_;
    std::function<void(std::size_t)> restorePackageWriteHook_;
    std::function<void()> refreshHook_;
    std::shared_future<void> dispatchTask_;  // guarded by mutex_

    // Set by the writers' threads during the write step.
    std::atomic<std::int32_t> reportedApplyFiles_{0};
    std::atomic<std::chrono::steady_clock::rep> lastUiReport_{0};

    std::atomic<bool> running_{false};
    std::atomic<int> archiveLoadVersion_{0};

    mutable std::mutex mutex_;
    std::string gamePath_, ggpkFilePath_, filePath_;
    std::optional<std::vector<std::string>> gamePaths_;
    SessionPtr session_;
    TreePtr treeCache_;
    int treeVersion_ = 0;
    bool needsFullReloadForEditor_ = false;
    std::shared_future<bool> archiveLoadTask_;
    int archiveLoadTaskVersion_ = 0;
    std::optional<std::stop_source> archiveLoadCts_;
    ErrorPtr archiveLoadError_;
    IndexPtr lastFullPathSource_;
    IndexPtr restoreApplyPathSource_;
    std::shared_future<bool> deferredRestoreReloadTask_;
    // The on-demand open in flight, which concurrent callers share.
    std::shared_future<bool> onDemandOpen_;

    // UI thread only.
    std::shared_ptr<Stopwatch> archiveLoadStopwatch_;

    BackgroundTasks tasks_;
};

}  // namespace tw
