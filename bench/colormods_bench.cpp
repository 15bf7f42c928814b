// Colour mods on a synthetic stat description folder (about 900 files, 150 MB
// of UTF-16, the largest 40 MB) inside a real package, read through a real
// session so bundles really are decompressed. The package is written once
// into bench/.cache and reused; the profile case flushes into a working copy.
//
//   colormods_bench [--runs=N] [--scale=F]
//
// Cases (each in a child process, so its peak memory is its own):
//   apply70   70 entries without stat id into the largest file, read to queued bytes (goal < 1.5 s)
//   profile   142 entries over six files (70, 32, 25, 7, 7, 1) with the flush (goal < 3 s)
//   search0   a query with no match: a full scan (goal < 1.5 s)
//   search200 a query that fills 200 results inside the first file (goal < 100 ms)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "colors/ColorModsApplyController.h"
#include "colors/ColorModsFileWork.h"
#include "colors/ColorModsGgpkService.h"
#include "colors/ColorModsSearch.h"
#include "colors/ColorModsSearchHelpers.h"
#include "core/session/ArchiveTree.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/BundleIndexBuilder.h"
#include "tests/support/Files.h"
#include "tests/support/ProcessMemory.h"
#include "tests/support/colors/SyntheticStatDescriptions.h"

using namespace VuVereZaz;
using Clock = std::chrono::steady_clock;

namespace {

// Kept at one or more by main, because Report takes the minimum of the run times and needs at
// least one.
int runs = 3;
double scale = 1.0;

double Ms(Clock::duration d) { return double(std::chrono::duration_cast<std::chrono::microseconds>(d).count()) / 1000.0; }

// Returns the cached package, writing it first if the marker is absent. The scale is part of the
// folder name in thousandths, so 0.25 uses colormods-v1-scale250 and does not disturb the
// full-size package.
std::filesystem::path FixturePackage() {
    const std::filesystem::path folder = std::filesystem::path(TW_BENCH_CACHE_DIR) /
                                         ("colormods-v1-scale" + std::to_string(int(scale * 1000)));
    const std::filesystem::path package = folder / "Content.ggpk";
    if (std::filesystem::exists(folder / "done")) return package;
    std::fprintf(stderr, "writing the synthetic stat descriptions into %s ...\n", folder.c_str());
    const auto start = Clock::now();
    const std::vector<twtest::SyntheticStatFile> files = twtest::GenerateStatDescriptionSet({1, scale});
    twtest::BundleIndexBuilder builder;
    std::int64_t bytes = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The first ten files get a bundle each. The rest share by i / 50, so files 10 to 49 land
        // in small0 and 50 to 99 in small1.
        const std::string bundle = i < 10 ? "Folders/statdescriptions/large" + std::to_string(i)
                                          : "Folders/statdescriptions/small" + std::to_string(i / 50);
        builder.Add(bundle, "metadata/statdescriptions/" + files[i].path, files[i].bytes);
        bytes += std::int64_t(files[i].bytes.size());
    }
    builder.Add("Folders/other", "metadata/other/readme.txt", twtest::Bytes("other"));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    auto codec = OodleCodec::CreateStatic();
    twtest::WritePackage(builder, folder, *codec);
    // The marker follows the package, so an interrupted write is started again next time.
    std::ofstream(folder / "done") << files.size() << " files, " << bytes << " bytes\n";
    std::fprintf(stderr, "  %zu files, %.1f MB, written in %.1f s\n", files.size(), double(bytes) / 1e6,
                 Ms(Clock::now() - start) / 1000);
    return package;
}

// Supplies the colour code with a real session and a tree built on first request. Invalidating
// drops the tree and raises the version, so a caller can tell that a tree it kept is out of date.
class BenchHost : public tw::IColorModsHost {
public:
    explicit BenchHost(const std::string& path) : session_(VuZuviRireZorariv::OpenAsync(path, "static://oo2core")) {}
    // Session() hands out shared pointers, so the session is disposed of explicitly and does not
    // wait for the last copy to go.
    ~BenchHost() override { session_->Dispose(); }
    std::shared_ptr<VuZuviRireZorariv> Session() const override { return session_; }
    bool EnsureTwCoreSessionReadyForToolWritesAsync() override { return true; }
    std::shared_ptr<ITwCoreDirectoryNode> GetOrBuildTwCoreTree() override {
        if (!tree_) tree_ = TwCoreTreeBuilder::Build(session_);
        return tree_;
    }
    std::int32_t TwCoreTreeVersion() const override { return version_; }
    void InvalidateTwCoreTreeCache() override {
        tree_.reset();
        ++version_;
    }
    std::optional<std::vector<std::uint8_t>> DownloadStandardColorModsProfileAsync(std::stop_token) override {
        return std::nullopt;
    }

private:
    std::shared_ptr<VuZuviRireZorariv> session_;
    std::shared_ptr<ITwCoreDirectoryNode> tree_;
    std::int32_t version_ = 0;
};

// Ignores every call, so the profile case measures the work without any window.
struct NullView : tw::IColorModsApplyView {
    void SetStatusText(const QString&, int) override {}
    void SetOverlayVisible(bool) override {}
    void SetSearchViewVisible(bool) override {}
    void SwitchToListView() override {}
    void ReloadModsRows() override {}
};

// These names have to match the ones the generator gives its files, since entries carry them and
// files are looked up by them.
QString FileName(std::size_t index) {
    if (index == 0) return QStringLiteral("stat_descriptions.txt");
    if (index < 10) return QStringLiteral("large_%1_stat_descriptions.txt").arg(index);
    return QStringLiteral("skill_%1.txt").arg(index);
}

// count entries of one file, blocks spread over the whole file, no stat id.
void AddEntries(std::vector<tw::ColorModEntry>& entries, std::size_t file, int count, std::size_t blocks) {
    for (int i = 0; i < count; ++i) {
        // Spreads the entries evenly, with block numbers from 1. For 70 entries over 59918 blocks,
        // i = 0 gives block 1, i = 1 gives 856 and i = 69 gives 59063. Multiplying before dividing
        // keeps the spread when there are fewer blocks than entries.
        const std::size_t block = std::size_t(i) * blocks / std::size_t(count) + 1;
        // The text comes from the same generator as the files, which is what lets an entry without
        // a stat id find its block.
        entries.emplace_back(twtest::SyntheticStatText(file, block), 200, 10, 10, FileName(file), false, QString(""),
                             QString(""));
    }
}

// Estimates the number of blocks from the file sizes in MiB, so AddEntries can reach deep into
// each file. At scale 1 the largest gives 41943040 / 700 = 59918, and any file past the tenth 89.
std::size_t BlocksIn(std::size_t file) {
    const double mb[] = {40, 16, 12, 8, 6, 5, 4, 3, 2, 2};
    // A block is about 700 bytes of UTF-16.
    return std::size_t((file < 10 ? mb[file] : 0.06) * scale * 1024 * 1024 / 700);
}

// Prints the best run first and then all of them. The memory figure is the rise of the process
// peak above startKiB, so it covers all runs of the case together.
void Report(const char* name, const std::vector<double>& ms, const std::string& extra, long startKiB) {
    const double best = *std::min_element(ms.begin(), ms.end());
    std::printf("%-10s best %8.1f ms  (runs:", name, best);
    for (double m : ms) std::printf(" %.1f", m);
    std::printf(")  peak +%.0f MB%s\n", double(twtest::PeakRssKiB() - startKiB) / 1024, extra.c_str());
    std::fflush(stdout);
}

// Measures finding one file and rewriting it into a batch. The session and the tree are ready
// before the clock starts, and nothing is flushed to the package.
void Apply70(const std::string& package) {
    const long start = twtest::PeakRssKiB();
    auto host = std::make_unique<BenchHost>(package);
    tw::ColorModsGgpkService ggpk;
    twtest::TempDir data;
    tw::ColorModsStore store([&] { return data.Path(); });
    // The lambda captures the host variable by reference, so the parts follow when a later run
    // puts a new host in it.
    tw::ColorModsControllerParts parts =
        tw::ColorModsControllerParts::Standard(store, ggpk, [&] { return host.get(); });
    std::vector<tw::ColorModEntry> entries;
    AddEntries(entries, 0, 70, BlocksIn(0));
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        // Each run starts from the archive's bytes, not the ones queued before.
        if (r > 0) {
            // The cached tree belongs to the old session, so it is dropped before that host is
            // replaced.
            ggpk.ClearCache();
            host = std::make_unique<BenchHost>(package);
        }
        const auto tree = ggpk.GetOrBuildGgpkTree(host.get());
        const auto folder =
            tw::ColorModsGgpkService::FindDirectoryInTree(tree, QStringLiteral("metadata/statdescriptions"));
        const auto t0 = Clock::now();
        ITwCoreFileNode* file = tw::ColorModsGgpkService::FindFileInTree(folder, FileName(0));
        tw::ColorModsWriteBatch batch;
        const bool changed = tw::RewriteColorModsFile(parts, *host, *file, [&](QStringList& lines) {
            return tw::ColorModsApplyService::TryApplyEntriesToDescriptionBlocks(lines, entries, parts.ExtractQuotedText,
                                                                                parts.ExtractCleanModText);
        }, batch);
        ms.push_back(Ms(Clock::now() - t0));
        if (!changed) std::fprintf(stderr, "apply70: nothing matched\n");
    }
    Report("apply70", ms, "", start);
}

// Measures a whole profile from the controller call to the finished flush, with a fresh copy of
// the package for every run.
void Profile(const std::string& package) {
    // Two levels up is the cache folder, so the working copy lies beside the fixture and never
    // inside it.
    const std::filesystem::path work = std::filesystem::path(package).parent_path().parent_path() / "colormods-work";
    std::vector<tw::ColorModEntry> entries;
    // The position is the file index used by FileName, so the largest file gets 70 entries. The
    // counts add up to 142.
    const int counts[] = {70, 32, 25, 7, 7, 1};
    for (std::size_t f = 0; f < 6; ++f) AddEntries(entries, f, counts[f], BlocksIn(f));
    std::vector<double> ms;
    long start = 0;
    for (int r = 0; r < runs; ++r) {
        // The flush changes the package, so reusing the copy would let later runs start from files
        // that are already coloured. This also clears what an interrupted run left.
        std::filesystem::remove_all(work);
        std::filesystem::create_directories(work);
        std::filesystem::copy_file(package, work / "Content.ggpk");
        // Taken once, before the first session opens. A peak never falls, so a later reading would
        // hide the memory the first run needed.
        if (r == 0) start = twtest::PeakRssKiB();
        // Declared before the service and the controller so that it outlives them, since the parts
        // hold its address.
        BenchHost host((work / "Content.ggpk").string());
        twtest::TempDir data;
        tw::ColorModsStore store([&] { return data.Path(); });
        tw::ProfilesStore profiles([&] { return data.Path(); });
        // The controller is given only the profile's name and the store, so the entries must be
        // saved first.
        profiles.SaveProfile(QStringLiteral("standard"), entries);
        tw::ColorModsGgpkService ggpk;
        tw::ColorModsControllerParts parts = tw::ColorModsControllerParts::Standard(store, ggpk, [&] { return &host; });
        // Pauses return at once, so the measured time holds work and no waiting.
        parts.Pause = [](std::chrono::milliseconds, std::stop_token) {};
        tw::ColorModsApplyController controller(parts);
        NullView view;
        const tw::ColorModsProfileTexts texts{[] { return QStringLiteral("Applying"); },
                                              [] { return QStringLiteral("Done"); },
                                              [] { return QStringLiteral("Error: "); },
                                              [] { return QStringLiteral("not loaded"); }};
        ggpk.GetOrBuildGgpkTree(&host);  // the window has its tree before the click
        const auto t0 = Clock::now();
        const bool wrote = controller.ApplyFullProfileAsync(QStringLiteral("standard"), profiles,
                                                            QStringLiteral("metadata/statdescriptions"), view, texts);
        ms.push_back(Ms(Clock::now() - t0));
        if (!wrote) std::fprintf(stderr, "profile: nothing written\n");
    }
    // By now the last host has left its scope and disposed of its session, so the copy is no
    // longer in use.
    std::filesystem::remove_all(work);
    Report("profile", ms, "", start);
}

// Times one query over the description folder. One session and one tree serve all runs, so
// building the tree is not part of the figures.
void Search(const std::string& package, const char* name, const QString& query) {
    const long start = twtest::PeakRssKiB();
    BenchHost host(package);
    const auto tree = host.GetOrBuildTwCoreTree();
    const auto folder = tw::ColorModsGgpkService::FindDirectoryInTree(tree, QStringLiteral("metadata/statdescriptions"));
    std::vector<double> ms;
    std::size_t found = 0;
    for (int r = 0; r < runs; ++r) {
        // Without this, later runs would find bundles already decompressed and would not measure
        // reading.
        host.Session()->ClearBundleCache();
        std::vector<tw::ColorModsSearchResult> results;
        tw::ColorModsStatIdMap statIds;
        const auto t0 = Clock::now();
        tw::SearchTreeForCsdFilesOptimized(*folder, QStringLiteral(".txt"), query, results, &statIds,
                                           tw::kColorModsMaxSearchResults);
        ms.push_back(Ms(Clock::now() - t0));
        found = results.size();
    }
    std::string extra = ", " + std::to_string(found) + " results";
    // The breakdown is made only for a query without results, because a search that stops at its
    // limit need not visit every file.
    if (found == 0) {
        // Shares of a full scan: reading (with decompression), decoding, the rest.
        std::vector<ITwCoreFileNode*> files;
        // A std::function is used because the lambda calls itself for subfolders. The collected
        // pointers stay valid while the tree above is held.
        std::function<void(const ITwCoreDirectoryNode&)> collect = [&](const ITwCoreDirectoryNode& d) {
            for (const auto& c : d.Children()) {
                if (auto* f = dynamic_cast<ITwCoreFileNode*>(c.get())) files.push_back(f);
                else if (auto* sub = dynamic_cast<const ITwCoreDirectoryNode*>(c.get())) collect(*sub);
            }
        };
        collect(*folder);
        // The last search left bundles in the cache, which would make the reads below look too
        // cheap.
        host.Session()->ClearBundleCache();
        Clock::duration read{}, decode{};
        for (ITwCoreFileNode* f : files) {
            const auto t0 = Clock::now();
            const std::vector<std::uint8_t> bytes = f->Read();
            const auto t1 = Clock::now();
            const QString text = tw::ColorModsSearchHelpers::DecodeFileContent(bytes);
            read += t1 - t0;
            decode += Clock::now() - t1;
        }
        // The shares are relative to the best search. With 1000 ms in all, 500 reading and 300
        // decoding, the scan gets 20 %. Reading and decoding are timed in a separate pass, so the
        // remainder is an estimate and can even come out negative.
        const double best = *std::min_element(ms.begin(), ms.end());
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, "; read %.0f ms (%.0f %%), decode %.0f ms (%.0f %%), scan %.0f %%",
                      Ms(read), 100 * Ms(read) / best, Ms(decode), 100 * Ms(decode) / best,
                      100 * (best - Ms(read) - Ms(decode)) / best);
        extra += buffer;
    }
    Report(name, ms, extra, start);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // The offsets 7 and 8 are the lengths of the two option names, so the number starts right
        // after the equals sign. Other arguments are ignored.
        if (std::strncmp(argv[i], "--runs=", 7) == 0) runs = std::max(1, std::atoi(argv[i] + 7));
        if (std::strncmp(argv[i], "--scale=", 8) == 0) scale = std::atof(argv[i] + 8);
    }
    // Built in a child too, so that no case inherits the build's peak memory.
    twtest::InChild([] { FixturePackage(); });
    // The child has already written the package, so this call finds the marker and only returns
    // the path.
    const std::string package = FixturePackage().string();
    twtest::InChild([&] { Apply70(package); });
    twtest::InChild([&] { Profile(package); });
    twtest::InChild([&] { Search(package, "search0", QStringLiteral("no such modifier text")); });
    twtest::InChild([&] { Search(package, "search200", QStringLiteral("increased")); });
    return 0;
}
