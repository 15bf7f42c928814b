// The engine over the game-scale synthetic archive (see README.md), both
// forms, with the main window replaced by a pumped queue and a fake view.
//
//   BM_OpenToLoaded: OpenGGPK with a file until the session is installed,
//     the window shows the loaded status and the tree preload is done.
//     Goals: session under 1 s, tree under 1.5 s from the call.
//   BM_DeferredReopen: the reopen after a restore, with the last full index
//     as path source. Goal: no slower than a full load in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/MainWindowEngine.h"
#include "tests/support/GameArchiveFixture.h"
#include "tests/support/engine/EngineHarness.h"

namespace {

struct Settings {
    twtest::SyntheticGameShape shape;
    std::filesystem::path cache = TW_BENCH_CACHE_DIR;
    int threads = 0;
} settings;

using Clock = std::chrono::steady_clock;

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

std::string ArchivePath(std::int64_t form) {
    return (form == kPackage ? Archive().packagePath : Archive().indexPath).string();
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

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
        fullMs += LoadOnce(h, path).sessionMs;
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

bool TakeFlag(std::string_view arg, std::string_view name, std::string& value) {
    if (arg.substr(0, name.size()) != name) return false;
    value = std::string(arg.substr(name.size()));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        std::string value;
        if (TakeFlag(argv[i], "--fixture_files=", value)) settings.shape.fileCount = std::stoi(value);
        else if (TakeFlag(argv[i], "--fixture_bundles=", value)) settings.shape.bundleCount = std::stoi(value);
        else if (TakeFlag(argv[i], "--fixture_cache=", value)) settings.cache = value;
        else if (TakeFlag(argv[i], "--fixture_threads=", value)) settings.threads = std::stoi(value);
        else rest.push_back(argv[i]);
    }
    int count = int(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
    Archive();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
