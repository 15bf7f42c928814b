// The engine over apply-sized inputs, with the main window replaced by a
// pumped queue and a fake view.
//
//   BM_OpenToLoaded (game-scale archive, see README.md, both forms): OpenGGPK
//     with a file until the session is installed, the window shows the loaded
//     status and the tree preload is done. Goals: session under 1 s, tree
//     under 1.5 s from the call.
//   BM_DeferredReopen: the reopen after a restore, with the last full index
//     as path source. Goal: no slower than a full load in the same run.
//   BM_ApplyWriteStep: the apply write step over a working copy of the
//     archive: 80,000 hash and 20,000 path entries, 600 ignore entries that
//     match nothing. Goals: path protect plus map replacements under 0.3 s;
//     the whole step within 15 % of the writers' own time.
//   BM_Restore: the restore run from a verified cache entry (a first restore
//     fills the cache), then the deferred reopen. Goals: Restore returns within
//     1.5 s; the reopen is done within 1 s after that.
//   BM_ApplyRun: about 200 MB over 80,000 files in 12 payloads from the
//     in-process fake service, from the click to the status, cold and warm
//     payload cache. Goals: cold under 5.5 s, warm under 4.5 s, peak over
//     start under 1 GiB.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <algorithm>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "core/bundles/OodleCodec.h"
#include "engine/MainWindowEngine.h"
#include "tests/support/Files.h"
#include "tests/support/GameArchiveFixture.h"
#include "tests/support/SyntheticGameFiles.h"
#include "tests/support/engine/EngineHarness.h"
#include "tests/support/ProcessMemory.h"
#include "tests/support/service/FakeGameService.h"
#include "service/ServiceClient.h"

namespace fs = std::filesystem;
using VuVereZaz::OodleCodec;

namespace {

// Shared by all benchmarks; main lets the fixture flags change it before the first one runs. Once
// Archive() has been called, a change no longer reaches the archive.
twtest::GameArchiveSettings settings{{}, TW_BENCH_CACHE_DIR};

using Clock = std::chrono::steady_clock;

// The fixture is prepared on the first call and kept for the process. The benchmarks make that
// call before their timing starts or while it is paused, or the first one would count the
// preparation.
const twtest::GameArchive& Archive() {
    static const twtest::GameArchive archive = [] {
        auto codec = VuVereZaz::OodleCodec::CreateStatic();
        auto a = twtest::EnsureCachedGameArchive(settings.cache, settings.shape, *codec, settings.threads);
        std::printf("fixture %s: %d files, %d bundles\n", a.folder.string().c_str(), a.shape.fileCount,
                    a.shape.bundleCount);
        std::fflush(stdout);
        return a;
    }();
    return archive;
}

enum Form : int { kLoose = 0, kPackage = 1 };

// This is the cached fixture itself and not a copy, so it is for benchmarks that just open it;
// those that write take a WorkingCopy.
std::string ArchivePath(std::int64_t form) {
    return (form == kPackage ? Archive().packagePath : Archive().indexPath).string();
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The log line is the sign that the tree is ready. If its wording changes, LoadOnce waits out its
// limit and throws.
bool TreePreloaded(const twtest::EngineHarness& h) {
    return !h.LogMessagesStartingWith("Open phase | preload editor tree=").empty();
}

// One load from the call; the times at which each step was seen.
struct LoadTimes {
    double sessionMs = 0, loadedMs = 0, treeMs = 0;
};

LoadTimes LoadOnce(twtest::EngineHarness& h, const std::string& path) {
    LoadTimes times;
    const auto start = Clock::now();
    if (!h.engine->OpenGGPK(0, std::vector<std::string>{path})) throw std::runtime_error("OpenGGPK refused");
    const auto task = h.engine->ArchiveLoadTask();
    bool session = false, loaded = false;
    // A step gets the time at which the pump first sees it, so a time can be a little late but not
    // early. One clock reading serves the whole pass.
    h.ui.PumpUntil(
        [&] {
            const auto now = Clock::now();
            if (!session && h.engine->Session()) {
                session = true;
                times.sessionMs = Ms(now - start);
            }
            if (!loaded && h.view.status.starts_with("Loaded in")) {
                loaded = true;
                times.loadedMs = Ms(now - start);
            }
            // The tree counts only once the loaded status is there: a preload logged at 900 ms
            // with the status at 950 ms gives 950. treeMs left at 0 thus means that the load was
            // not seen to the end.
            if (loaded && TreePreloaded(h)) {
                times.treeMs = Ms(now - start);
                return true;
            }
            return false;
        },
        std::chrono::minutes(2));
    if (!task.get() || times.treeMs == 0) throw std::runtime_error("the load did not finish");
    return times;
}

void BM_OpenToLoaded(benchmark::State& state) {
    const std::string path = ArchivePath(state.range(0));
    LoadTimes sum;
    for (auto _ : state) {
        twtest::EngineHarness h;
        const auto times = LoadOnce(h, path);
        // In seconds, as the library expects, and measured up to the tree. Making and destroying
        // the harness is not counted.
        state.SetIterationTime(times.treeMs / 1000);
        sum.sessionMs += times.sessionMs;
        sum.loadedMs += times.loadedMs;
        sum.treeMs += times.treeMs;
    }
    const double n = double(state.iterations());
    state.counters["session ms"] = sum.sessionMs / n;
    state.counters["loaded ms"] = sum.loadedMs / n;
    state.counters["tree ms"] = sum.treeMs / n;
}
BENCHMARK(BM_OpenToLoaded)->Arg(kLoose)->Arg(kPackage)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DeferredReopen(benchmark::State& state) {
    const std::string path = ArchivePath(state.range(0));
    double reopenMs = 0, fullMs = 0;
    for (auto _ : state) {
        twtest::EngineHarness h;
        // The full load of the same iteration is the yardstick. Its session time is summed, not
        // the longer one up to the tree.
        fullMs += LoadOnce(h, path).sessionMs;
        // The path source is taken and the session closed before the clock starts, so that the
        // reopen is timed alone.
        const auto source = h.engine->LastFullPathSource();
        h.engine->DisposeSession();
        const auto start = Clock::now();
        h.engine->StartDeferredRestoreReload(path, source);
        if (!h.ui.PumpUntilReady(h.engine->DeferredRestoreReloadTask(), std::chrono::minutes(2)))
            throw std::runtime_error("the reopen failed");
        const double ms = Ms(Clock::now() - start);
        state.SetIterationTime(ms / 1000);
        reopenMs += ms;
    }
    const double n = double(state.iterations());
    state.counters["reopen ms"] = reopenMs / n;
    state.counters["full load ms"] = fullMs / n;
}
BENCHMARK(BM_DeferredReopen)->Arg(kLoose)->Arg(kPackage)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);


// A fresh package copy is 1.5 GB of dirty pages that the first timed
// fdatasync would write back (1.6 s of the apply's first bundle save), so
// they are written back before timing starts.
void SyncToDisk(const fs::path& path) {
    // A read-only descriptor is enough, since fsync writes back the file's dirty pages whoever
    // made them. A failure is reported but does not stop the run, whose first save may then be
    // slower.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) std::fprintf(stderr, "could not sync %s\n", path.c_str());
    if (fd >= 0) ::close(fd);
}

// A working copy of one form: the package copied, or the index copied beside
// hard links to the bundles (the writers never change the game's bundles).
class WorkingCopy {
public:
    // The folder name is fixed for each form, so two copies of one form cannot exist side by side;
    // what an aborted run left there is removed first. The hard links need the cache folder and
    // the bundles on the same file system.
    explicit WorkingCopy(std::int64_t form) : folder_(settings.cache / (form == kPackage ? "work-engine-package" : "work-engine-loose")) {
        fs::remove_all(folder_);
        const auto& archive = Archive();
        if (form == kPackage) {
            fs::create_directories(folder_);
            path_ = folder_ / "Content.ggpk";
            fs::copy_file(archive.packagePath, path_);
            SyncToDisk(path_);
            return;
        }
        const auto bundles = archive.indexPath.parent_path();
        for (const auto& entry : fs::recursive_directory_iterator(bundles)) {
            const auto target = folder_ / "Bundles2" / fs::relative(entry.path(), bundles);
            // The iterator gives a subfolder before its contents, so it is made before links go
            // into it. The index is left out because a hard link is the same file: writing to it
            // would change the fixture.
            if (entry.is_directory()) fs::create_directories(target);
            else if (entry.path() != archive.indexPath) fs::create_hard_link(entry.path(), target);
        }
        path_ = folder_ / "Bundles2" / "_.index.bin";
        fs::copy_file(archive.indexPath, path_);
        SyncToDisk(path_);
    }
    ~WorkingCopy() {
        // The overload with an error code does not throw, as a destructor must not. What could not
        // be removed is left to the next constructor.
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path folder_;
    fs::path path_;
};

// The elapsed time of the first log line starting with prefix ("...=mm:ss.fff...").
double LoggedMs(const twtest::EngineHarness& h, std::string_view prefix) {
    const auto lines = h.LogMessagesStartingWith(prefix);
    // A missing line counts as 0, so a sum over phases still works when one of them was not
    // logged.
    if (lines.empty()) return 0;
    // Nine characters, mm:ss.fff: "01:02.345" gives 60000 + 2000 + 345 = 62345 ms. Further digits
    // are cut off.
    const std::string_view t = std::string_view(lines[0]).substr(prefix.size(), 9);
    return std::stoi(std::string(t.substr(0, 2))) * 60000.0 + std::stoi(std::string(t.substr(3, 2))) * 1000.0 +
           std::stoi(std::string(t.substr(6, 3)));
}

// With TW_BENCH_PHASES set, the run's "Apply phase" log lines go to stdout.
void PrintApplyPhases(const twtest::EngineHarness& h) {
    if (std::getenv("TW_BENCH_PHASES") == nullptr) return;
    for (const auto& line : h.LogMessagesStartingWith("Apply phase | ")) std::printf("  %s\n", line.c_str());
    std::fflush(stdout);
}

void BM_ApplyWriteStep(benchmark::State& state) {
    const std::int64_t form = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        // Declared before the harness, so the engine is destroyed first and the folder is removed
        // after it.
        WorkingCopy copy(form);
        twtest::EngineHarness h;
        h.engine->OpenGGPK(0, std::vector<std::string>{copy.Path().string()});
        if (!h.FinishLoad()) throw std::runtime_error("the working copy did not load");
        auto files = twtest::GenerateGameFiles(settings.shape);
        // The fixed seed picks the same files in each run, spread over the whole list. The shape
        // has to give at least the 100,000 files used below.
        std::mt19937_64 random(11);
        std::shuffle(files.begin(), files.end(), random);
        tw::ApplyRunState run;
        tw::ApplyRunInputs inputs;
        run.activeSession = h.engine->Session();
        run.pathToReopen = copy.Path().string();
        run.sizeBefore = std::int64_t(fs::file_size(copy.Path()));
        // Path hashes depend on the marker of the index, so it is read from the open archive; with
        // another one the hashes would not fit its files.
        const std::uint64_t marker = run.activeSession->Index().GetPathHashMarker();
        for (std::size_t i = 0; i < 100'000; ++i) {
            auto content = twtest::SyntheticContent(settings.shape.seed + 1, files[i]);
            // Entries 0 to 79,999 go in by hash and 80,000 to 99,999 by path, so no entry of the
            // list is in both sets.
            if (i < 80'000) {
                const auto& path = files[i].path;
                const auto hash = VuVereZaz::BundleIndex::ComputePathHash(
                    std::span(reinterpret_cast<const std::uint8_t*>(path.data()), path.size()), marker);
                run.pendingBundleReplacementsByHash[hash] = std::move(content);
            } else {
                run.customBundleAdditionsByPath.Set(files[i].path, std::move(content));
            }
        }
        std::set<std::string> ignore;
        for (int i = 0; i < 600; ++i) ignore.insert("metadata/effects/spells/skill_" + std::to_string(i) + "/");
        inputs.SetIgnore(std::move(ignore));
        state.ResumeTiming();

        const auto start = Clock::now();
        // The write step gets its own thread while this one pumps the UI queue; run here, it would
        // leave nobody to serve work posted to the UI. The lock is taken on that thread and, by
        // reverse order of declaration, released before the local session pointer.
        auto done = std::async(std::launch::async, [&] {
            auto session = run.activeSession;
            auto hold = session->LockExclusive();
            h.engine->WriteApplyReplacementsAsync(run, inputs, hold);
        });
        h.ui.PumpUntilReady(done, std::chrono::minutes(5));
        const double stepMs = Ms(Clock::now() - start);

        state.PauseTiming();
        PrintApplyPhases(h);
        const double protectMs = LoggedMs(h, "Apply phase | path protect=");
        const double sortMs = LoggedMs(h, "Apply phase | map replacements=");
        const double writersMs =
            LoggedMs(h, "Apply phase | bundle write total=") + LoggedMs(h, "Apply phase | bundle additions total=");
        // Counters are set, not summed, which fits the single iteration; with more of them the
        // last one would stand.
        state.counters["step ms"] = stepMs;
        state.counters["protect+sort ms"] = protectMs + sortMs;
        state.counters["protect ms"] = protectMs;
        state.counters["writers ms"] = writersMs;
        // The step's time beyond the writers' own: 11.5 s against 10 s gives 15. If no writer line
        // was logged the sum is 0, and the division is left out.
        state.counters["overhead %"] = writersMs > 0 ? (stepMs / writersMs - 1) * 100 : 0;
        state.counters["files"] = double(run.summary->AppliedFiles);
        h.engine->DisposeSession();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ApplyWriteStep)->Arg(kLoose)->Arg(kPackage)->Iterations(1)->Unit(benchmark::kMillisecond);


// The fake service and an engine over a working copy, for the runs.
struct ServedRun {
    // The order of the members counts: the service and the copy are made before the engine that
    // uses them, and at the end the engine goes first.
    twtest::FakeGameService fake;
    WorkingCopy copy;
    twtest::EngineHarness h;
    ServedRun(twtest::FakeGameModel model, std::int64_t form)
        : fake(std::move(model)), copy(form), h([this](tw::MainWindowEngineDependencies& d) {
              // Hides the global settings of the fixture inside this lambda. The client made from
              // it talks to the fake service, and the patch server is the fake's as well.
              auto settings = fake.Settings();
              settings.PatchServerPoe1Global = fake.PatchServer();
              d.Service = std::make_shared<tw::ServiceClient>(settings);
          }) {
        h.engine->OpenGGPK(0, std::vector<std::string>{copy.Path().string()});
        if (!h.FinishLoad()) throw std::runtime_error("the working copy did not load");
        h.ui.RunPending();
        h.view.choices.ApplyButtonTag = "Official";
    }
};

void BM_Restore(benchmark::State& state) {
    const std::int64_t form = state.range(0);
    twtest::FakeGameModel model;
    // The fake gets the fixture's own index, the same bytes the working copy starts with.
    model.RestoreIndex = twtest::FakeRestoreIndex{twtest::ReadFile(Archive().indexPath), "", "PoE1"};
    double restoreMs = 0, reopenMs = 0;
    bool fromCache = true;
    for (auto _ : state) {
        state.PauseTiming();
        ServedRun run(model, form);
        // Waits for the deferred reopen too, so that the timed restore does not meet one that is
        // still running.
        auto restore = [&] {
            auto done = std::async(std::launch::async, [&] { run.h.engine->Restore(0); });
            run.h.ui.PumpUntilReady(done, std::chrono::minutes(2));
            run.h.ui.PumpUntilReady(run.h.engine->DeferredRestoreReloadTask(), std::chrono::minutes(2));
        };
        restore();  // fills the cache
        // Requests summed over three routes. If the sum has not grown after the timed restore,
        // nothing was downloaded for it.
        auto downloads = [&] {
            return run.fake.Requests(twtest::FakeRoute::RestoreLink) + run.fake.Requests(twtest::FakeRoute::RestoreIndex) +
                   run.fake.Requests(twtest::FakeRoute::CdnIndex);
        };
        const int downloadsBefore = downloads();
        state.ResumeTiming();
        const auto start = Clock::now();
        auto done = std::async(std::launch::async, [&] { run.h.engine->Restore(0); });
        run.h.ui.PumpUntilReady(done, std::chrono::minutes(2));
        const auto returned = Clock::now();
        run.h.ui.PumpUntilReady(run.h.engine->DeferredRestoreReloadTask(), std::chrono::minutes(2));
        const auto reopened = Clock::now();
        restoreMs += Ms(returned - start);
        reopenMs += Ms(reopened - returned);
        state.PauseTiming();
        // Stays false once an iteration has downloaded something; the benchmark is then reported
        // as failed, as its times would not be those of a cached restore.
        fromCache = fromCache && downloads() == downloadsBefore;
        run.h.engine->DisposeSession();
        state.ResumeTiming();
    }
    if (!fromCache) state.SkipWithError("the second restore did not come from the cache");
    state.counters["restore ms"] = restoreMs / double(state.iterations());
    state.counters["reopen after ms"] = reopenMs / double(state.iterations());
}
BENCHMARK(BM_Restore)->Arg(kLoose)->Arg(kPackage)->Iterations(1)->Unit(benchmark::kMillisecond);

twtest::FakeGameModel ApplyModel() {
    auto files = twtest::GenerateGameFiles(settings.shape);
    std::mt19937_64 random(13);
    std::shuffle(files.begin(), files.end(), random);
    twtest::FakeGameModel model;
    model.Version = "3.25.1";
    for (int k = 0; k < 12; ++k) model.Options.push_back({"Option" + std::to_string(k), {}});
    // Opened just for the marker, which the hash entries below need to name files of this archive.
    const std::uint64_t marker =
        VuVereZaz::BundleIndex::Open(Archive().indexPath.string(), VuVereZaz::OodleCodec::CreateStatic())
            ->GetPathHashMarker();
    std::size_t total = 0;
    for (std::size_t i = 0; i < 80'000; ++i) {
        auto content = twtest::SyntheticContent(settings.shape.seed + 2, files[i]);
        // Added before the content is moved into its entry; afterwards its size could not be
        // relied on.
        total += content.size();
        // Dealt out in turn: 80,000 = 12 x 6,666 + 8, so options 0 to 7 get 6,667 files and the
        // others 6,666. As 12 is even, an option keeps to one kind of entry: Option0 has hashes
        // alone, Option1 paths alone.
        auto& entries = model.Options[i % 12].Entries;
        if (i % 2 == 0)
            entries.push_back({true,
                               VuVereZaz::BundleIndex::ComputePathHash(
                                   std::span(reinterpret_cast<const std::uint8_t*>(files[i].path.data()), files[i].path.size()),
                                   marker),
                               "", std::move(content)});
        else
            entries.push_back({false, 0, files[i].path, std::move(content)});
    }
    std::printf("apply payloads: 80,000 files, %.1f MB\n", double(total) / 1e6);
    return model;
}

void BM_ApplyRun(benchmark::State& state) {
    const std::int64_t form = state.range(0);
    const bool warm = state.range(1) != 0;
    // Static, so that the four argument pairs share one model. It is made before the loop and so
    // not timed; each run gets its own copy.
    static const twtest::FakeGameModel model = ApplyModel();
    std::string status;
    for (auto _ : state) {
        state.PauseTiming();
        ServedRun run(model, form);
        for (int k = 0; k < 12; ++k) run.h.view.choices.TickedOptionIds.push_back("Option" + std::to_string(k));
        if (warm) {
            // A whole untimed apply fills the payload cache; the timed click below repeats it.
            run.h.engine->ApplyOrRestore_Click(tw::MainWindowEngine::Sender::Apply);
            run.h.ui.PumpUntilReady(run.h.engine->DispatchTask(), std::chrono::minutes(5));
            run.h.ui.RunPending();
            // Back to the unpatched archive: the payloads stay cached.
            run.h.engine->DisposeSession();
            // Replaced in place. The old copy has to go first: both use the same folder, and its
            // destructor would otherwise delete the new one.
            run.copy.~WorkingCopy();
            new (&run.copy) WorkingCopy(form);
            // Loaded again before timing, as in the cold case: the click
            // finds an open archive.
            run.h.engine->OpenGGPK(0, std::vector<std::string>{run.copy.Path().string()});
            if (!run.h.FinishLoad()) throw std::runtime_error("the fresh working copy did not load");
            run.h.ui.RunPending();
        }
        tw::MainWindowEngine::ClearLargeTemporaryMemory();
        // Writing 5 resets the kernel's peak memory mark of this process to the current use.
        // Without it the mark of the set-up would stand, and a lower peak during the apply would
        // show as 0. The temporary stream is flushed at the end of the statement, before the mark
        // is read.
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = twtest::PeakRssKiB();
        state.ResumeTiming();
        const auto start = Clock::now();
        run.h.engine->ApplyOrRestore_Click(tw::MainWindowEngine::Sender::Apply);
        run.h.ui.PumpUntilReady(run.h.engine->DispatchTask(), std::chrono::minutes(5));
        // Work that the finished task left in the UI queue still belongs to the time from click to
        // status.
        run.h.ui.RunPending();
        const double ms = Ms(Clock::now() - start);
        state.PauseTiming();
        state.SetIterationTime(ms / 1000);
        state.counters["click to status ms"] = ms;
        state.counters["peak over start MiB"] = double(twtest::PeakRssKiB() - before) / 1024;
        status = run.h.view.status;
        PrintApplyPhases(run.h);
        run.h.engine->DisposeSession();
        state.ResumeTiming();
    }
    // The status is the check that the apply succeeded; with another beginning, its text becomes
    // the benchmark's error.
    if (!status.starts_with("All done!")) state.SkipWithError(status.c_str());
}
BENCHMARK(BM_ApplyRun)
    ->Args({kLoose, 0})->Args({kLoose, 1})->Args({kPackage, 0})->Args({kPackage, 1})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The fixture flags are taken out first; left in, they would be reported as unrecognized
    // below. Initialize then removes its own flags from the list and lowers count, so what remains
    // is unknown.
    std::vector<char*> rest = twtest::TakeFixtureFlags(argc, argv, settings);
    int count = int(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
