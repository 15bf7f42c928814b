// Flushing one 10 KB replacement into a synthetic index of 1,000,000 files
// beside a standalone index, with 0, 1 and 3 full (64 MiB) tool bundles that
// the write carries along. Prints each write stage's time and how many 256 KiB
// chunks were compressed (the rest of a carried bundle is copied).
//
// Then 20 consecutive small-edit flushes in both forms (the package holds the
// same index beside 20,000 bundle records), once as writes were before
// records were reused and once with reuse, printing each flush's time and
// how much the install grew against the size of the index.
//
// The fixtures are generated once into TW_BENCH_CACHE_DIR and copied to a
// temporary folder for every run, since a run changes them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/index/BundleIndex.h"
#include "core/package/GgpkArchive.h"
#include "tests/support/GgpkBuilder.h"
#include "tests/support/BundleIndexBuilder.h"
#include "tests/support/Files.h"

using namespace VuVereZaz;
namespace fs = std::filesystem;

namespace {

// File i goes to bundle i % kGameBundles, which puts 50 files in each game bundle.
constexpr int kGameFiles = 1000000;
constexpr int kGameBundles = 20000;
constexpr int kFilesPerToolBundle = 64;  // 1 MiB each: 64 MiB, exactly full
// This must stay the path that EnsureFixture generates for i = 0, since both kinds of run look the
// file up by it and replace it.
constexpr const char* kTarget = "metadata/effects/spells/area0/set0/folder0/texture_variant_0.dds";

double Ms(std::chrono::nanoseconds d) { return double(d.count()) / 1e6; }

fs::path FixtureFolder(int toolBundles) {
    return fs::path(TW_BENCH_CACHE_DIR) / ("bundle_write_" + std::to_string(toolBundles));
}

// Builds the cached fixture for one count of tool bundles unless its marker file exists. Only the
// marker is checked, so after a change to the generated content the cached folder has to be
// deleted by hand.
void EnsureFixture(int toolBundles, const OodleCodec& codec) {
    const fs::path folder = FixtureFolder(toolBundles);
    if (fs::exists(folder / "done")) return;
    std::printf("generating the fixture with %d tool bundles in %s ...\n", toolBundles, folder.c_str());
    std::fflush(stdout);
    // A folder without the marker is left from an unfinished build, so it is cleared and built
    // from nothing.
    fs::remove_all(folder);
    fs::create_directories(folder);
    twtest::BundleIndexBuilder b;
    for (int i = 0; i < kGameFiles; ++i) {
        // There are 20 files to a folder, 50 folders to a set and 2500 to an area. For i = 123456,
        // dir is 6172, which gives area2/set123/folder6172, and the size is 1000 + 576 = 1576
        // bytes.
        const int dir = i / 20;
        b.AddSized("Folders/bundle" + std::to_string(i % kGameBundles),
                   "metadata/effects/spells/area" + std::to_string(dir / 2500) + "/set" + std::to_string(dir / 50) +
                       "/folder" + std::to_string(dir) + "/texture_variant_" + std::to_string(i) + ".dds",
                   1000 + i % 4096);
    }
    for (int t = 0; t < toolBundles; ++t)
        for (int i = 0; i < kFilesPerToolBundle; ++i)
            b.AddSized("VuVereZaz_" + std::to_string(t),
                       "tool/bundle" + std::to_string(t) + "/file" + std::to_string(i) + ".dat", 1 << 20);
    // Game bundles are never read by a replacement; only the tool's are written out.
    twtest::WriteFile(folder / "_.index.bin", b.IndexFile(codec));
    for (int t = 0; t < toolBundles; ++t) {
        const std::string name = "VuVereZaz_" + std::to_string(t);
        twtest::WriteFile(folder / (name + ".bundle.bin"), b.BundleBytes(name, codec));
    }
    // Written last, so that the marker can only stand beside a complete set of files.
    twtest::WriteFile(folder / "done", {});
}

// Times one flush on a private copy of the fixture, then checks the outcome by opening the written
// index again.
void Run(int toolBundles, const std::shared_ptr<OodleCodec>& codec) {
    twtest::TempDir dir;
    const fs::path bundles = dir / "Bundles2";
    fs::create_directories(bundles);
    // The marker belongs to the cache and is kept out of the folder that plays the install.
    for (const auto& entry : fs::directory_iterator(FixtureFolder(toolBundles)))
        if (entry.path().filename() != "done") fs::copy_file(entry.path(), bundles / entry.path().filename());
    const std::string indexPath = (bundles / "_.index.bin").string();

    auto started = std::chrono::steady_clock::now();
    auto index = BundleIndex::Open(indexPath, codec);
    std::printf("\n%d full tool bundle(s): index of %zu files loaded in %.1f ms\n", toolBundles,
                index->FilesByHash().Size(), Ms(std::chrono::steady_clock::now() - started));

    std::vector<std::uint8_t> content(10 * 1024);
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = std::uint8_t(i * 31 + 7);
    const std::vector<BundleFileReplacement> replacements = {{index->TryGetFile(kTarget), content}};

    // The counter runs on for the life of the codec, which all runs share. Taking it after the
    // index is open leaves only this flush in the difference.
    const auto compressed = codec->CompressCount();
    started = std::chrono::steady_clock::now();
    // The stage lines are printed from inside the call, so the flush total includes the small cost
    // of printing them.
    const auto result = index->ReplaceFilesBytesInLooseCustomBundlesAsync(
        indexPath, replacements, {}, false, {}, [](std::string_view stage, std::chrono::nanoseconds elapsed) {
            std::printf("  %-32s %9.1f ms\n", std::string(stage).c_str(), Ms(elapsed));
        });
    const auto total = std::chrono::steady_clock::now() - started;
    std::printf("  %-32s %9.1f ms  (%s)\n", "flush total", Ms(total), result.ToString().c_str());
    std::printf("  chunks compressed (bundles and index): %lld\n",
                static_cast<long long>(codec->CompressCount() - compressed));

    // A second index is opened so that the check reads what is on disk, not what the first index
    // holds in memory. The file is found by its path hash because replacements[0].File belongs to
    // the first index.
    auto reopened = BundleIndex::Open(indexPath, codec);
    const bool same = reopened->ReadFileBytesAsync(*reopened->FilesByHash().Find(
                          replacements[0].File->PathHash)) == content;
    std::printf("  reopened from disk, replacement reads back: %s\n", same ? "yes" : "NO");
}

// Wraps the index of the fixture without tool bundles in a package, beside one record per game
// bundle. Those records hold 64 filler bytes, not real bundles; they give the package its number
// of records.
fs::path PackageFixture(const OodleCodec& codec) {
    const fs::path package = fs::path(TW_BENCH_CACHE_DIR) / "bundle_write_package.ggpk";
    if (fs::exists(package)) return package;
    EnsureFixture(0, codec);
    twtest::GgpkBuilder b;
    b.AddFile("Bundles2/_.index.bin", twtest::ReadFile(FixtureFolder(0) / "_.index.bin"));
    for (int i = 0; i < kGameBundles; ++i)
        b.AddFile("Bundles2/Folders/bundle" + std::to_string(i) + ".bundle.bin", std::string(64, 'g'));
    b.WriteTo(fs::path(package).concat(".tmp"));
    // The package is written under a temporary name and renamed when complete, so the existence
    // test above never accepts a half-written one.
    fs::rename(fs::path(package).concat(".tmp"), package);
    return package;
}

// For a package the path is the one file that grows. For the loose form it is the index, and the
// files directly in its folder are summed, which takes in the tool bundles written beside it.
std::uint64_t InstallBytes(const fs::path& path, bool package) {
    if (package) return fs::file_size(path);
    std::uint64_t total = 0;
    for (const auto& entry : fs::directory_iterator(path.parent_path()))
        if (entry.is_regular_file()) total += entry.file_size();
    return total;
}

// Applies 20 flushes in a row to one open index, so each builds on the state the last one left.
// The reuse flag reaches only the archive; in the loose form it just picks the printed label.
void RunRepeated(bool package, bool reuse, const std::shared_ptr<OodleCodec>& codec) {
    twtest::TempDir dir;
    fs::path target;
    // Locals are destroyed in reverse order, so the index goes before the archive it was opened
    // from, and the temporary folder goes last.
    std::unique_ptr<GgpkArchive> archive;
    std::unique_ptr<BundleIndex> index;
    if (package) {
        target = dir / "Content.ggpk";
        fs::copy_file(PackageFixture(*codec), target);
        archive = GgpkArchive::Open(target.string(), true, false);
        archive->SetRecordReuseForTesting(reuse);
        index = BundleIndex::OpenFromGgpkAsync(*archive, codec);
    } else {
        const fs::path bundles = dir / "Bundles2";
        fs::create_directories(bundles);
        fs::copy_file(FixtureFolder(0) / "_.index.bin", bundles / "_.index.bin");
        target = bundles / "_.index.bin";
        index = BundleIndex::Open(target.string(), codec);
    }
    // Measured before the first flush, so that the growth is compared with the original index.
    const std::uint64_t indexSize = package ? std::uint64_t(archive->TryGetFile("Bundles2/_.index.bin")->DataLength())
                                            : fs::file_size(target);
    const std::uint64_t before = InstallBytes(target, package);
    std::vector<std::uint8_t> content(4 * 1024);
    std::vector<double> times;
    for (int i = 0; i < 20; ++i) {
        // Adding the round number shifts every byte, so no flush writes the same content as the
        // one before: byte 0 is 0 in the first round and 19 in the last.
        for (std::size_t k = 0; k < content.size(); ++k) content[k] = std::uint8_t(k * 31 + i);
        const std::vector<BundleFileReplacement> replacements = {{index->TryGetFile(kTarget), content}};
        const auto started = std::chrono::steady_clock::now();
        if (package)
            index->ReplaceFilesBytesInGgpkCustomBundlesAsync(archive.get(), replacements, {}, false);
        else
            index->ReplaceFilesBytesInLooseCustomBundlesAsync(target.string(), replacements, {}, false);
        times.push_back(Ms(std::chrono::steady_clock::now() - started));
    }
    const std::uint64_t after = InstallBytes(target, package);
    double sum = 0;
    for (const double t : times) sum += t;
    // A copy is sorted because times[0] must remain the first flush. Of 20 sorted values, element
    // 10 is the upper of the two middle ones.
    auto sorted = times;
    std::sort(sorted.begin(), sorted.end());
    std::printf("\n%s, %s: 20 small-edit flushes, first %.1f ms, median %.1f ms, mean %.1f ms\n",
                package ? "package" : "loose", reuse ? "records reused" : "as before", times[0], sorted[10],
                sum / 20);
    std::printf("  index %.2f MB; the install grew by %.2f MB = %.2f index sizes\n", double(indexSize) / 1e6,
                double(after - before) / 1e6, double(after - before) / double(indexSize));
}

}  // namespace

int main() {
    auto codec = OodleCodec::CreateStatic();
    // All fixtures are generated before the first measurement, so that building one does not fall
    // between timed runs.
    for (const int toolBundles : {0, 1, 3}) EnsureFixture(toolBundles, *codec);
    for (const int toolBundles : {0, 1, 3}) Run(toolBundles, codec);
    RunRepeated(false, true, codec);
    // Each setting runs twice in alternation, each time on a fresh copy of the package, so a slow
    // drift of the machine touches both.
    for (const bool reuse : {false, true, false, true}) RunRepeated(true, reuse, codec);
    return 0;
}
