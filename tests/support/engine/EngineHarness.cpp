/*
 * Runs a real window engine against real archives while the test controls how sessions open. The
 * engine calls the opener, which records the request, may park, fail or leave out paths once, and
 * then opens the archive with the static codec. The harness sets the environment first, then
 * builds the engine, then connects the view to it. Loads and writes run away from the test's
 * thread, so the helpers pump the window's queue until the work is done. The log is read back from
 * the data folder as whole messages.
 */
#include "tests/support/engine/EngineHarness.h"

#include <fstream>
#include <future>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "core/session/ArchiveSession.h"

namespace twtest {

using VuVereZaz::VuZuviRireZorariv;

// The returned function captures this, so the TestSessionOpener has to outlive the engine that
// uses it.
tw::SessionOpener TestSessionOpener::Opener() {
    return [this](const tw::SessionOpenRequest& request) { return Open(request); };
}

void TestSessionOpener::HoldNext() {
    std::lock_guard lock(mutex_);
    holdNext_ = true;
    // Cleared so that an earlier Release does not let the next held open straight through.
    released_ = false;
}

// True once an open is parked, false if the timeout passes first.
bool TestSessionOpener::WaitUntilHeld(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return holding_; });
}

// The flag stays set until the next HoldNext, so a Release that comes before the open arrives
// still lets it pass.
void TestSessionOpener::Release() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

void TestSessionOpener::FailNext(VuVereZaz::TwError error) {
    std::lock_guard lock(mutex_);
    failNext_ = std::move(error);
}

void TestSessionOpener::NoPathsNext() {
    std::lock_guard lock(mutex_);
    noPathsNext_ = true;
}

std::vector<TestSessionOpener::Request> TestSessionOpener::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::shared_ptr<VuZuviRireZorariv>> TestSessionOpener::Sessions() const {
    std::lock_guard lock(mutex_);
    return sessions_;
}

// Called on the engine's side while the test uses the other methods, so shared state is touched
// under mutex_ alone.
std::shared_ptr<VuZuviRireZorariv> TestSessionOpener::Open(const tw::SessionOpenRequest& request) {
    bool held = false, noPaths = false;
    std::optional<VuVereZaz::TwError> failure;
    {
        std::unique_lock lock(mutex_);
        opens_.fetch_add(1);
        requests_.push_back({request.Path, request.PathSource});
        // The one-shot switches are taken together under the lock, so a single open uses them up.
        // A switch set while this open is parked applies to the next one.
        held = std::exchange(holdNext_, false);
        noPaths = std::exchange(noPathsNext_, false);
        failure = std::exchange(failNext_, std::nullopt);
        if (held) {
            holding_ = true;
            // Wakes WaitUntilHeld; the wait below then gives up the lock, which Release needs.
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
            holding_ = false;
        }
    }
    // Thrown after the hold, so one open can be held and then fail. Its request is recorded, but
    // no session is.
    if (failure) throw *failure;
    // Opened without the lock, so a slow open does not block Requests() or Release(). A held open
    // gets an empty stop token, so a stop requested during the hold does not end it and the
    // session still arrives, late.
    auto session = VuZuviRireZorariv::OpenAsync(request.Path, "static://oo2core", {},
                                                held ? std::stop_token{} : request.Token, request.IndexDiagnostics,
                                                request.PathSource, !noPaths);
    std::lock_guard lock(mutex_);
    sessions_.push_back(session);
    return session;
}

// The environment must point into the temporary root before the engine is built. configure runs
// last before construction, so it can replace any dependency.
EngineHarness::EngineHarness(std::function<void(tw::MainWindowEngineDependencies&)> configure) {
    std::filesystem::create_directories(Home());
    env.Set("XDG_CONFIG_HOME", (root.Path() / "config").string())
        .Set("XDG_DATA_HOME", DataHome().string())
        .Set("HOME", Home().string());
    tw::MainWindowEngineDependencies dependencies{ui, view, status, nullptr, opener.Opener(), nullptr, nullptr, nullptr, nullptr};
    if (configure) configure(dependencies);
    engine = std::make_unique<tw::MainWindowEngine>(std::move(dependencies));
    // These hooks read engine when called, so they are set once it exists.
    view.running = [this] { return engine->Running(); };
    view.archiveLoading = [this] { return engine->IsArchiveLoading(); };
}

EngineHarness::~EngineHarness() {
    // Anything still waiting for the window is released by the closed dispatcher.
    opener.Release();
    engine->Shutdown();
}

// Gives an empty list when there is no log file. Lines ahead of the first stamped one are dropped.
std::vector<std::string> EngineHarness::LogMessages() const {
    std::ifstream in(DataFolder() / "twcore.log", std::ios::binary);
    std::vector<std::string> messages;
    std::string line;
    while (std::getline(in, line)) {
        // Checked on every line, since a mark ahead of the bracket would make a stamped line look
        // like a continuation.
        if (line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
        // "[yyyy-MM-dd HH:mm:ss.fff zzz] message"
        const auto end = line.find("] ");
        if (line.starts_with("[") && end != std::string::npos) {
            // Skips the bracket and the space: "[stamp] Ready" gives "Ready".
            messages.push_back(line.substr(end + 2));
        } else if (!messages.empty()) {
            messages.back() += "\n" + line;  // a multi-line failure text
        }
    }
    return messages;
}

std::vector<std::string> EngineHarness::LogMessagesStartingWith(std::string_view prefix) const {
    std::vector<std::string> out;
    // LogMessages returns a fresh list, so matches can be moved out of it.
    for (auto& message : LogMessages()) {
        if (message.starts_with(prefix)) out.push_back(std::move(message));
    }
    return out;
}

bool EngineHarness::FinishLoad() {
    const auto task = engine->ArchiveLoadTask();
    if (!task.valid()) throw std::runtime_error("no archive load is running");
    return ui.PumpUntilReady(task);
}

void EngineHarness::LoadArchive(const std::filesystem::path& archive) {
    // FinishLoad runs only if the engine accepted the archive; otherwise there might be no task
    // and its own error would hide this one.
    if (!engine->OpenGGPK(0, std::vector<std::string>{archive.string()}) || !FinishLoad())
        throw std::runtime_error("fixture did not load");
}

tw::ApplyRunState EngineHarness::LoadForWriteStep(const std::filesystem::path& archive) {
    LoadArchive(archive);
    tw::ApplyRunState state;
    state.activeSession = engine->Session();
    state.pathToReopen = archive.string();
    // Taken after the load and before any write, as the base for comparing sizes.
    state.sizeBefore = std::int64_t(std::filesystem::file_size(archive));
    return state;
}

void EngineHarness::WriteApplyStep(tw::ApplyRunState& state, const tw::ApplyRunInputs& inputs) {
    // Runs on a thread of its own while this one pumps the window, so the write step can reach the
    // window without a deadlock. The captured references stay valid because the future's
    // destructor waits for the thread.
    auto done = std::async(std::launch::async, [&] {
        auto session = state.activeSession;
        // Taken before the write and kept until the refresh, so nobody else gets the session
        // between the two.
        auto hold = session->LockExclusive();
        engine->WriteApplyReplacementsAsync(state, inputs, hold);
        hold.RefreshArchiveOnly();
    });
    ui.PumpUntilReady(done);
}

void EngineHarness::Settle() {
    // The engine's threads post their last window updates just before they end.
    for (int i = 0; i < 20; ++i) {
        ui.RunPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Picks up what was posted during the last of the twenty 5 ms sleeps.
    ui.RunPending();
}

}  // namespace twtest
