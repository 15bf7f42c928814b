// Loading a synthetic index of 1,000,000 files over 20,000 bundles, game-like:
// about 20 files per folder, three folder levels. The fixture is written by a
// child process so that the load's peak memory is its own.
#include <chrono>
#include <cstdio>

#include "core/index/BundleIndex.h"
#include "tests/support/BundleIndexBuilder.h"
#include "tests/support/Files.h"
#include "tests/support/ProcessMemory.h"

using namespace VuVereZaz;

namespace {

constexpr int kFiles = 1000000;
constexpr int kBundles = 20000;

// Every path follows from the file number, which lets LoadAndReport rebuild the same paths for its
// lookups; the two formulas must stay in step. File 999,999 falls in folder 49,999, set 999 and
// area 19, in bundle 19,999 of group 199, with a size of 1000 + 575 = 1575.
void WriteFixture(const std::filesystem::path& indexPath) {
    auto codec = OodleCodec::CreateStatic();
    twtest::BundleIndexBuilder b;
    for (int i = 0; i < kFiles; ++i) {
        const int folder = i / 20;
        b.AddSized("Folders/group" + std::to_string(i % kBundles / 100) + "/bundle" + std::to_string(i % kBundles),
                   "metadata/effects/spells/area" + std::to_string(folder / 2500) + "/set" +
                       std::to_string(folder / 50) + "/folder" + std::to_string(folder) +
                       "/texture_variant_" + std::to_string(i) + ".dds",
                   1000 + i % 4096);
    }
    twtest::WriteFile(indexPath, b.IndexFile(*codec));
}

double Ms(std::chrono::nanoseconds d) { return double(d.count()) / 1e6; }

// Times the stages in turn: reading the file, loading the index, looking up paths and serializing.
// Each has its own start time, so the printing between them isn't counted.
void LoadAndReport(const std::filesystem::path& indexPath) {
    const auto start = std::chrono::steady_clock::now();
    auto bytes = ReadWholeFile(indexPath);
    const auto read = std::chrono::steady_clock::now() - start;
    std::printf("index file: %zu bytes, read %.1f ms\n", bytes.size(), Ms(read));
    const auto loadStart = std::chrono::steady_clock::now();
    // The resolver answers every request with no bytes, so the run has only the index to work on
    // and no bundle contents. The last argument prints each load stage as it is reported.
    auto index = BundleIndex::Load(
        std::move(bytes), OodleCodec::CreateStatic(),
        [](const std::string&, std::stop_token) { return std::vector<std::uint8_t>(); }, {},
        [](std::string_view stage, std::chrono::nanoseconds elapsed) {
            // Copied into a string because a string_view need not end in a null character, which
            // %s relies on.
            std::printf("  %-26s %8.1f ms  (peak so far %ld KiB)\n", std::string(stage).c_str(), Ms(elapsed), twtest::PeakRssKiB());
        });
    const auto load = std::chrono::steady_clock::now() - loadStart;
    std::printf("load total %.1f ms: files=%zu paths=%zu bundles=%zu failures=%d peakRSS=%ld KiB\n",
                Ms(load), index->FilesByHash().Size(), index->FilesByPath().Size(), index->Bundles().size(),
                index->PathParseFailures(), twtest::PeakRssKiB());

    const auto lookupStart = std::chrono::steady_clock::now();
    std::size_t found = 0;
    // Every tenth file gives the 100,000 lookups named in the output. The query has capitals where
    // the fixture's paths are lower-case, so the found count reaches 100,000 only if the lookup
    // ignores case. Building each query string is part of the measured time.
    for (int i = 0; i < kFiles; i += 10) {
        const int folder = i / 20;
        found += index->TryGetFile("Metadata/Effects/Spells/area" + std::to_string(folder / 2500) + "/set" +
                                   std::to_string(folder / 50) + "/folder" + std::to_string(folder) +
                                   "/texture_variant_" + std::to_string(i) + ".dds") != nullptr;
    }
    std::printf("100,000 path lookups: %.1f ms (%zu found)\n",
                Ms(std::chrono::steady_clock::now() - lookupStart), found);
    const auto serializeStart = std::chrono::steady_clock::now();
    const auto serialized = index->SerializeIndex();
    std::printf("serialize: %.1f ms, %zu bytes; peakRSS=%ld KiB\n",
                Ms(std::chrono::steady_clock::now() - serializeStart), serialized.size(), twtest::PeakRssKiB());
    // The file is read a second time because its bytes were moved into Load. It is a bundle
    // container, so its contents are unpacked before they are compared with the serialized index.
    const auto original = BundleContainer::Parse(ReadWholeFile(indexPath))->ReadAll(*index->Codec());
    std::printf("load then serialize byte-identical: %s\n", original == serialized ? "yes" : "NO");
}

}  // namespace

int main() {
    twtest::TempDir dir;
    const auto indexPath = dir / "_.index.bin";
    // The child shares no memory with this process, so the finished file is the only thing it
    // passes on and the only proof that it succeeded.
    twtest::InChild([&] { WriteFixture(indexPath); });
    if (!std::filesystem::exists(indexPath)) return 1;
    LoadAndReport(indexPath);
    return 0;
}
