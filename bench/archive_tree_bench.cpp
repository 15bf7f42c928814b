// Building the browser tree over a synthetic index of 1,000,000 files in
// 50,000 folders (game-like paths, three folder levels). The index is written
// once into a cache folder beside this executable and reused by later runs.
// Goal: under 0.5 s per build.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "core/session/ArchiveTree.h"
#include "tests/support/BundleIndexBuilder.h"
#include "tests/support/Files.h"
#include "tests/support/ProcessMemory.h"

using namespace VuVereZaz;

namespace {

constexpr int kFiles = 1000000;
// Gives 1,000,000 / 20,000 = 50 files per bundle.
constexpr int kBundles = 20000;
// An odd count, so that the sorted time at index 5 / 2 = 2 is the true median.
constexpr int kRuns = 5;

// Resolves the link to the running executable, so the cache is found again whatever the working
// directory is.
std::filesystem::path CacheFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "cache" / "archive_tree_1m";
}

// Derives each path and size from the file number alone, so every run gets the same index. File
// 123,456 is in folder 6172, which lies in area 2 (6172 / 2500) and set 123 (6172 / 50); its
// bundle is 3456 in group 34 and its size 1000 + 576 = 1576. Files next to each other in a folder
// land in different bundles.
void WriteFixture(const std::filesystem::path& indexPath) {
    auto codec = OodleCodec::CreateStatic();
    twtest::BundleIndexBuilder b;
    for (int i = 0; i < kFiles; ++i) {
        const int folder = i / 20;
        b.AddSized("Folders/group" + std::to_string(i % kBundles / 100) + "/bundle" + std::to_string(i % kBundles),
                   "Metadata/Effects/Spells/area" + std::to_string(folder / 2500) + "/set" +
                       std::to_string(folder / 50) + "/folder" + std::to_string(folder) + "/texture_variant_" +
                       std::to_string(i) + ".dds",
                   1000 + i % 4096);
    }
    std::filesystem::create_directories(indexPath.parent_path());
    // Writes under another name and renames at the end, because main takes the mere presence of
    // the final name as a complete fixture. An interrupted write leaves only the partial file, and
    // the next run starts over.
    const auto partial = indexPath.string() + ".partial";
    twtest::WriteFile(partial, b.IndexFile(*codec));
    std::filesystem::rename(partial, indexPath);
}

double Ms(std::chrono::steady_clock::duration d) {
    return double(std::chrono::duration_cast<std::chrono::microseconds>(d).count()) / 1000.0;
}

// Counts every child that is not a directory as a file, and goes down into the rest.
std::size_t CountFiles(const ITwCoreDirectoryNode& directory) {
    std::size_t files = 0;
    for (const auto& child : directory.Children()) {
        if (const auto* sub = dynamic_cast<const ITwCoreDirectoryNode*>(child.get()))
            files += CountFiles(*sub);
        else
            ++files;
    }
    return files;
}

}  // namespace

int main() {
    const auto indexPath = CacheFolder() / "Bundles2" / "_.index.bin";
    if (!std::filesystem::exists(indexPath)) {
        std::printf("writing the fixture once: %s\n", indexPath.c_str());
        // Empties the output buffer before the child starts, since a forked child inherits
        // unflushed text and could print it a second time.
        std::fflush(stdout);
        // In a child, so that the builder's memory does not count for the build.
        twtest::InChild([&] { WriteFixture(indexPath); });
        // The file itself is the only sign of the child's success that is checked.
        if (!std::filesystem::exists(indexPath)) return 1;
    }

    const auto openStart = std::chrono::steady_clock::now();
    auto session = VuZuviRireZorariv::OpenAsync(indexPath.string(), "static://oo2core");
    std::printf("session open %.1f ms: %s\n", Ms(std::chrono::steady_clock::now() - openStart),
                session->Stats().ToString().c_str());
    const long rssBefore = twtest::PeakRssKiB();

    std::vector<double> builds;
    std::vector<double> teardowns;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        auto root = TwCoreTreeBuilder::Build(session);
        builds.push_back(Ms(std::chrono::steady_clock::now() - start));
        // Reported for the first build only, before later builds can raise the peak. It stands
        // between the two timings, so the counting walk falls into neither.
        if (run == 0)
            std::printf("tree: %zu files, %zu top folders; peakRSS %ld KiB -> %ld KiB\n", CountFiles(*root),
                        root->Children().size(), rssBefore, twtest::PeakRssKiB());
        const auto dropStart = std::chrono::steady_clock::now();
        // Drops the tree explicitly so that its release can be timed apart from the next build.
        root.reset();
        teardowns.push_back(Ms(std::chrono::steady_clock::now() - dropStart));
    }
    std::sort(builds.begin(), builds.end());
    std::sort(teardowns.begin(), teardowns.end());
    std::printf("tree build over %d runs: best %.1f ms, median %.1f ms, worst %.1f ms (goal < 500 ms)\n", kRuns,
                builds.front(), builds[kRuns / 2], builds.back());
    std::printf("tree release: median %.1f ms\n", teardowns[kRuns / 2]);
    return 0;
}
