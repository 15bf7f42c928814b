// Flushing one 10 KB replacement into a synthetic index of 1,000,000 files
// beside a standalone index, with 0, 1 and 3 full (64 MiB) tool bundles that
// the write carries along. Prints each write stage's time and how many 256 KiB
// chunks were compressed (the rest of a carried bundle is copied).
//
// The fixtures are generated once into TW_BENCH_CACHE_DIR and copied to a
// temporary folder for every run, since a run changes them.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/index/BundleIndex.h"
#include "tests/support/BundleIndexBuilder.h"
#include "tests/support/Files.h"

using namespace VuVereZaz;
namespace fs = std::filesystem;

namespace {

constexpr int kGameFiles = 1000000;
constexpr int kGameBundles = 20000;
constexpr int kFilesPerToolBundle = 64;  // 1 MiB each: 64 MiB, exactly full
constexpr const char* kTarget = "metadata/effects/spells/area0/set0/folder0/texture_variant_0.dds";

double Ms(std::chrono::nanoseconds d) { return double(d.count()) / 1e6; }

fs::path FixtureFolder(int toolBundles) {
    return fs::path(TW_BENCH_CACHE_DIR) / ("bundle_write_" + std::to_string(toolBundles));
}

void EnsureFixture(int toolBundles, const OodleCodec& codec) {
    const fs::path folder = FixtureFolder(toolBundles);
    if (fs::exists(folder / "done")) return;
    std::printf("generating the fixture with %d tool bundles in %s ...\n", toolBundles, folder.c_str());
    std::fflush(stdout);
    fs::remove_all(folder);
    fs::create_directories(folder);
    twtest::BundleIndexBuilder b;
    for (int i = 0; i < kGameFiles; ++i) {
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
    twtest::WriteFile(folder / "done", {});
}

void Run(int toolBundles, const std::shared_ptr<OodleCodec>& codec) {
    twtest::TempDir dir;
    const fs::path bundles = dir / "Bundles2";
    fs::create_directories(bundles);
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

    const auto compressed = codec->CompressCount();
    started = std::chrono::steady_clock::now();
    const auto result = index->ReplaceFilesBytesInLooseCustomBundlesAsync(
        indexPath, replacements, {}, false, {}, [](std::string_view stage, std::chrono::nanoseconds elapsed) {
            std::printf("  %-32s %9.1f ms\n", std::string(stage).c_str(), Ms(elapsed));
        });
    const auto total = std::chrono::steady_clock::now() - started;
    std::printf("  %-32s %9.1f ms  (%s)\n", "flush total", Ms(total), result.ToString().c_str());
    std::printf("  chunks compressed (bundles and index): %lld\n",
                static_cast<long long>(codec->CompressCount() - compressed));

    auto reopened = BundleIndex::Open(indexPath, codec);
    const bool same = reopened->ReadFileBytesAsync(*reopened->FilesByHash().Find(
                          replacements[0].File->PathHash)) == content;
    std::printf("  reopened from disk, replacement reads back: %s\n", same ? "yes" : "NO");
}

}  // namespace

int main() {
    auto codec = OodleCodec::CreateStatic();
    for (const int toolBundles : {0, 1, 3}) EnsureFixture(toolBundles, *codec);
    for (const int toolBundles : {0, 1, 3}) Run(toolBundles, codec);
    return 0;
}
