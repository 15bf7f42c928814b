// An engine over a pumped dispatcher and a fake main window, in temporary
// configuration, data and home folders, with a session opener the test can
// hold, fail or count. The main log lands in the temporary data folder.
//
//   twtest::EngineHarness h;
//   h.view.pickerAnswers.push_back(path);
//   ASSERT_TRUE(h.engine->OpenGGPK(0));
//   EXPECT_TRUE(h.FinishLoad());
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/base/TwError.h"
#include "engine/MainWindowEngine.h"
#include "engine/OperationStatusDisplay.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Files.h"
#include "tests/support/engine/FakeMainWindowView.h"
#include "tests/support/engine/QueueDispatcher.h"

namespace twtest {

// Opens sessions as the engine would, and lets a test hold the next open
// (it then ignores its cancellation, so a superseded session still arrives),
// fail it, or open it without file paths.
class TestSessionOpener {
public:
    struct Request {
        std::string path;
        const VuVereZaz::BundleIndex* pathSource = nullptr;
    };

    tw::SessionOpener Opener();

    void HoldNext();
    // Waits until a held open has started waiting.
    bool WaitUntilHeld(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    void Release();
    void FailNext(VuVereZaz::TwError error);
    void NoPathsNext();

    int Opens() const { return opens_.load(); }
    std::vector<Request> Requests() const;
    // Every session opened, in order.
    std::vector<std::shared_ptr<VuVereZaz::VuZuviRireZorariv>> Sessions() const;

private:
    std::shared_ptr<VuVereZaz::VuZuviRireZorariv> Open(const tw::SessionOpenRequest& request);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool holdNext_ = false, holding_ = false, released_ = false, noPathsNext_ = false;
    std::optional<VuVereZaz::TwError> failNext_;
    std::atomic<int> opens_{0};
    std::vector<Request> requests_;
    std::vector<std::shared_ptr<VuVereZaz::VuZuviRireZorariv>> sessions_;
};

class EngineHarness {
public:
    // configure may set further dependencies (generators, the clock) before the engine is built.
    explicit EngineHarness(std::function<void(tw::MainWindowEngineDependencies&)> configure = {});
    ~EngineHarness();

    TempDir root;
    twtest::ScopedEnv env;
    QueueDispatcher ui;
    FakeMainWindowView view;
    tw::OperationStatusDisplay status{view};
    TestSessionOpener opener;
    std::unique_ptr<tw::MainWindowEngine> engine;

    std::filesystem::path Home() const { return root.Path() / "home"; }
    std::filesystem::path DataHome() const { return root.Path() / "data-home"; }
    std::filesystem::path DataFolder() const { return root.Path() / "config" / "Tarnwick1"; }

    // The main log's messages, without their time stamps.
    std::vector<std::string> LogMessages() const;
    std::vector<std::string> LogMessagesStartingWith(std::string_view prefix) const;

    // Pumps until the current background load has ended; its result.
    bool FinishLoad();
    // Opens the archive through the engine and pumps until it has loaded;
    // throws when it does not.
    void LoadArchive(const std::filesystem::path& archive);
    // The same, then the state the apply run's write step starts from: the
    // loaded session, the path to reopen and the archive's size.
    tw::ApplyRunState LoadForWriteStep(const std::filesystem::path& archive);
    // The apply run's write step on a worker under the session's exclusive
    // hold, then the archive-only refresh; pumps until it has ended.
    void WriteApplyStep(tw::ApplyRunState& state, const tw::ApplyRunInputs& inputs);
    // Pumps until the engine's threads have nothing left to do with the window.
    void Settle();
};

}  // namespace twtest
