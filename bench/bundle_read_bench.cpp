// Extraction-shaped reads: 10,000 files over 200 loose bundles read with the
// grouped read, with 1 and with 4 workers. Each run is its own process so
// that its peak memory is its own; the fixture is built in another one.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>

#include "core/index/BundleIndex.h"
#include "tests/support/BundleIndexBuilder.h"
#include "tests/support/Files.h"
#include "tests/support/ProcessMemory.h"

using namespace VuVereZaz;

namespace {

// Files are dealt out by i % kBundles, so each bundle holds 50 files and neighbouring files lie in
// different bundles: files 0 to 49 share folder data/d0 but sit in b0 to b49.
constexpr int kBundles = 200;
constexpr int kFiles = 10000;

void BuildFixture(const std::filesystem::path& folder) {
    auto codec = OodleCodec::CreateStatic();
    twtest::BundleIndexBuilder b;
    // The fixed seed gives the same sizes on every build of the fixture with the same standard
    // library.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> size(512, 48 * 1024);  // 24 KiB on average
    for (int i = 0; i < kFiles; ++i)
        b.AddSized("Folders/b" + std::to_string(i % kBundles), "data/d" + std::to_string(i / 50) +
                       "/file_" + std::to_string(i) + ".bin", size(random));
    b.WriteLoose(folder, *codec);
}

void Extract(const std::filesystem::path& indexPath, int workers) {
    auto index = BundleIndex::Open(indexPath.string(), OodleCodec::CreateStatic());
    std::vector<const BundleFile*> files;
    for (BundleFile* f : index->Files()) files.push_back(f);
    // Both totals are atomic because with more than one worker the callback may run on several
    // threads at once.
    std::atomic<std::uint64_t> bytes{0}, checksum{0};
    // A peak never falls, so this value, taken after the index is open, is printed beside the
    // final one to show what the reads added.
    const long before = twtest::PeakRssKiB();
    const auto start = std::chrono::steady_clock::now();
    const auto handled = index->ReadFilesGroupedByBundleAsync(
        files,
        [&](const BundleFile&, std::span<const std::uint8_t> content, std::stop_token) {
            // Sampling one byte in 64 touches the content at little cost. The sum stays local
            // until one atomic add, and as addition ignores order, both worker counts should print
            // the same checksum.
            std::uint64_t sum = 0;
            for (std::size_t i = 0; i < content.size(); i += 64) sum += content[i];
            checksum += sum;
            bytes += content.size();
        },
        [](std::int32_t) {}, workers);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("workers=%d files=%d bundles=%d MB=%.1f time=%.3fs MB/s=%.0f peakRSS=%ld KiB (after open %ld KiB) checksum=%llu\n",
                workers, handled, kBundles, double(bytes) / 1e6, seconds, double(bytes) / 1e6 / seconds,
                twtest::PeakRssKiB(), before, static_cast<unsigned long long>(checksum.load()));
}

}  // namespace

int main() {
    twtest::TempDir dir;
    twtest::InChild([&] { BuildFixture(dir.Path()); });
    const auto indexPath = dir / "Bundles2/_.index.bin";
    // The child that builds the fixture hands nothing back in memory, so the index on disk is the
    // sign that it succeeded.
    if (!std::filesystem::exists(indexPath)) return 1;
    for (int workers : {1, 4}) twtest::InChild([&] { Extract(indexPath, workers); });
    return 0;
}
