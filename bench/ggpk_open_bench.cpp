// Opening a synthetic package of 50,000 files: the whole tree (the writable
// opens) and the Bundles2-only tree (the session's read view).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "core/package/GgpkArchive.h"
#include "tests/support/Files.h"
#include "tests/support/GgpkBuilder.h"

namespace {

constexpr int kFiles = 50000;

// Built on the first call and shared by both benchmarks. The folder is a static too, declared
// first, so the package stays on disk until the process exits.
const std::filesystem::path& Package() {
    static twtest::TempDir dir;
    static const std::filesystem::path path = [] {
        twtest::GgpkBuilder b;
        // Game-like shape: ~20 files per folder, three levels, most of it under Bundles2.
        for (int i = 0; i < kFiles; ++i) {
            const std::string top = i % 5 == 0 ? "Art" : "Bundles2";
            // Twenty consecutive numbers share a Sub name, 4 of them under Art and 16 under
            // Bundles2. File 8,001 becomes Bundles2/Folder20/Sub400/file_8001.bin, with 64 + 321 =
            // 385 bytes.
            b.AddFile(top + "/Folder" + std::to_string(i / 400) + "/Sub" + std::to_string(i / 20) +
                          "/file_" + std::to_string(i) + ".bin",
                      std::vector<std::uint8_t>(std::size_t(64 + i % 512), std::uint8_t(i)));
        }
        const auto p = dir / "Content.ggpk";
        b.WriteTo(p);
        std::printf("synthetic package: %d files, %ju bytes\n", kFiles,
                    std::uintmax_t(std::filesystem::file_size(p)));
        return p;
    }();
    return path;
}

void BM_OpenWholeTree(benchmark::State& state) {
    // Fetched before the loop, so that building the package isn't timed.
    const auto path = Package().string();
    for (auto _ : state) {
        // The archive is destroyed at the end of the iteration, so the time covers tearing the
        // tree down as well as opening it.
        auto archive = VuVereZaz::GgpkArchive::Open(path, false, false);
        benchmark::DoNotOptimize(archive->FileCount());
    }
    state.counters["files"] = double(kFiles);
}
BENCHMARK(BM_OpenWholeTree)->Unit(benchmark::kMillisecond);

void BM_OpenBundlesOnly(benchmark::State& state) {
    const auto path = Package().string();
    for (auto _ : state) {
        // The last argument selects the Bundles2-only tree; the rest matches the whole-tree case,
        // which keeps the two times comparable.
        auto archive = VuVereZaz::GgpkArchive::Open(path, false, true);
        benchmark::DoNotOptimize(archive->FileCount());
    }
}
BENCHMARK(BM_OpenBundlesOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
