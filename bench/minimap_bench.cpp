// The minimap icons: the generator over the game-scale archive (see README.md)
// and the atlas decoder.
//
//   BM_CameraPass: the camera-script pass over every ".ot" and ".ao" script
//     under metadata/, read bundle by bundle. Reports the candidates and the
//     bundle loads. Goal: under 1.5 s.
//   BM_SafetyAndGenerate: the marker safety step plus the whole generator
//     with the 33 default markers and zoom "2.0". Goal: under 2 s.
//   BM_ChestTablePatch: the chest-table patch of 10,000 rows of 300 bytes,
//     every mapped row changing. Goal: under 10 ms.
//
//   BM_DecodeBc1/3/7:
//   Decoding an atlas-sized texture (896 x 4096) of random blocks in each block
//   format the game's atlases use.
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/dds/DdsDecoder.h"
#include "core/bundles/OodleCodec.h"
#include "core/index/BundleIndex.h"
#include "minimapicons/MinimapIconsEditor.h"
#include "minimapicons/MinimapIconsLocalGenerator.h"
#include "tests/support/Files.h"
#include "tests/support/GameArchiveFixture.h"
#include "tests/support/dds/DdsBuilder.h"
#include "tests/support/minimap/DatBuilder.h"

namespace {

constexpr std::uint32_t kWidth = 896;
constexpr std::uint32_t kHeight = 4096;
// These formats store 4 x 4 pixel blocks, so this is 224 x 1024 = 229,376 blocks. Both dimensions
// must stay multiples of 4 for the division to be exact.
constexpr std::size_t kBlocks = (kWidth / 4) * (kHeight / 4);

// The texture is built by the caller before the loop, so only decoding and freeing the image are
// timed.
void DecodeRandom(benchmark::State& state, const tw::testing::Bytes& dds) {
    for (auto _ : state) {
        tw::dds::DdsImage image = tw::dds::DecodeDds(dds);
        benchmark::DoNotOptimize(image.Pixels.data());
    }
    // Throughput counts decoded output at 4 bytes a pixel, 14,680,064 bytes an iteration, not the
    // compressed input. That makes the rates of the block formats comparable although BC1 blocks
    // are half the size.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight * 4);
}

void BM_DecodeBc1(benchmark::State& state) {
    // A BC1 block takes 8 bytes; BC3 and BC7 blocks take 16. The size passed here must fit the
    // format, or the data won't match the texture's dimensions.
    DecodeRandom(state, tw::testing::DdsWithFourCc(kWidth, kHeight, "DXT1", tw::testing::RandomBlocks(kBlocks, 8, 1)));
}
void BM_DecodeBc3(benchmark::State& state) {
    DecodeRandom(state, tw::testing::DdsWithFourCc(kWidth, kHeight, "DXT5", tw::testing::RandomBlocks(kBlocks, 16, 2)));
}
void BM_DecodeBc7(benchmark::State& state) {
    // BC7 is given by a DXGI format number rather than by a FourCC as in the two cases above.
    DecodeRandom(state, tw::testing::DdsWithDxgi(kWidth, kHeight, 98, tw::testing::RandomBlocks(kBlocks, 16, 3)));
}

BENCHMARK(BM_DecodeBc1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBc3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBc7)->Unit(benchmark::kMillisecond);

}  // namespace


namespace fs = std::filesystem;
using tw::MinimapIconGame;
using Gen = tw::MinimapIconsLocalGenerator;

namespace {

// Prepared on first use and kept for the whole process, so the decoder and search benchmarks can
// run without building the archive.
const twtest::GameArchive& Archive() {
    static const twtest::GameArchive archive = [] {
        auto codec = VuVereZaz::OodleCodec::CreateStatic();
        auto a = twtest::EnsureCachedGameArchive(TW_BENCH_CACHE_DIR, {}, *codec, 3);
        std::printf("fixture %s: %d files, %d bundles\n", a.folder.string().c_str(), a.shape.fileCount,
                    a.shape.bundleCount);
        std::fflush(stdout);
        return a;
    }();
    return archive;
}

// The loose index with a resolver that counts bundle loads.
struct CountedIndex {
    std::unique_ptr<VuVereZaz::BundleIndex> index;
    // Shared with the resolver's lambda, so the counter stays valid when this struct is moved. It
    // is atomic so that loads from several threads would be counted correctly.
    std::shared_ptr<std::atomic<int>> loads = std::make_shared<std::atomic<int>>(0);
};

CountedIndex OpenCounted() {
    CountedIndex c;
    const fs::path folder = Archive().indexPath.parent_path();
    c.index = VuVereZaz::BundleIndex::Open(Archive().indexPath.string(), VuVereZaz::OodleCodec::CreateStatic());
    auto loads = c.loads;
    // Captures copies of the folder and the counter pointer, because the resolver outlives this
    // function's locals.
    c.index->SetBundleResolver([folder, loads](const std::string& path, std::stop_token) {
        ++*loads;
        return twtest::ReadFile(folder / path);
    });
    return c;
}

void BM_CameraPass(benchmark::State& state) {
    CountedIndex c = OpenCounted();
    std::int64_t candidates = 0;
    // Counted before the loop, so that the path scan isn't part of the measured pass.
    for (const std::string_view path : c.index->FilePaths()) candidates += Gen::IsCameraScriptPath(path) ? 1 : 0;
    std::int32_t set = 0;
    for (auto _ : state) {
        *c.loads = 0;
        tw::ReplacementMap map;
        set = Gen::AddCameraScriptZoomPatchesAsync(*c.index, map, MinimapIconGame::Poe1);
        benchmark::DoNotOptimize(map);
    }
    state.counters["candidates"] = double(candidates);
    state.counters["bundle_loads"] = double(c.loads->load());
    state.counters["set"] = set;
}
BENCHMARK(BM_CameraPass)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SafetyAndGenerate(benchmark::State& state) {
    CountedIndex c = OpenCounted();
    std::int64_t bytes = 0;
    std::int32_t count = 0;
    for (auto _ : state) {
        // Both maps start empty in each iteration. The safety step fills its own map, so map_bytes
        // covers the generator's output only, while "sets" adds up the counts of both steps.
        tw::ReplacementMap safety, map;
        count = Gen::AddSafetyMarkerReplacements(*c.index, tw::MinimapIconSettings::Default(), safety, MinimapIconGame::Poe1);
        count += Gen::GenerateAsync(*c.index, tw::MinimapIconSettings::Default(), map, MinimapIconGame::Poe1,
                                    QStringLiteral("2.0"));
        bytes = 0;
        for (const auto& entry : map) bytes += std::int64_t(entry.bytes.size());
        benchmark::DoNotOptimize(map);
    }
    state.counters["sets"] = count;
    state.counters["map_bytes"] = double(bytes);
}
BENCHMARK(BM_SafetyAndGenerate)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ChestTablePatch(benchmark::State& state) {
    twtest::minimap::DatBuilder builder(300);
    const auto& aliases = Gen::DeepwaterRewardAliases();
    for (int row = 0; row < 10'000; ++row) {
        // Every 50th row gets a reward alias, 200 of the 10,000, and the modulo starts the alias
        // list again when it runs out. Row 100 asks for alias 2. The other rows get ids under
        // "other".
        const std::u16string id = row % 50 == 0 ? aliases[std::size_t(row / 50) % aliases.size()].toStdU16String()
                                                : u"metadata/chests/other/chest" + QString::number(row).toStdU16String();
        builder.Add({id, 1, 0});
    }
    const std::vector<std::uint8_t> table = builder.Build();
    // The markers and the table are prepared once outside the loop. The table is const, so each
    // iteration patches the same original bytes.
    const auto markers = Gen::BuildPoe1ChestsDatCustomMarkers(
        {{QStringLiteral("metadata/chests/leaguedeepwater/deepwaterchestbase.ot"), 189, true}}, 600);
    for (auto _ : state) {
        auto patched = Gen::PatchPoe1ChestsDat(table, markers);
        benchmark::DoNotOptimize(patched);
    }
    state.counters["table_bytes"] = double(table.size());
}
BENCHMARK(BM_ChestTablePatch)->Unit(benchmark::kMillisecond);

}  // namespace


// ---- The editor's object search: one keystroke over the archive's paths ----

namespace {

std::vector<QString> ObjectPaths(int count) {
    std::vector<QString> paths;
    paths.reserve(static_cast<std::size_t>(count));
    const char* folders[] = {"metadata/monsters/", "metadata/chests/", "metadata/terrain/leagues/", "metadata/npc/"};
    for (int i = 0; i < count; ++i) {
        // For i = 5 this gives "metadata/chests/group5/object_5_variant5.ot". The running number
        // keeps the generated paths distinct.
        paths.push_back(QStringLiteral("%1group%2/object_%3_variant%4.ot")
                            .arg(QLatin1String(folders[i % 4]))
                            .arg(i % 397)
                            .arg(i)
                            .arg(i % 13));
    }
    // A few matches of the long query, spread through the list.
    for (int i = 0; i < count; i += count / 10) paths[static_cast<std::size_t>(i)] = "metadata/monsters/voll/voll.ot";
    return paths;
}

void Search(benchmark::State& state, const QString& query) {
    // The editor and its 100,000 paths are set up once; the loop times only the search update and
    // reading the result size.
    tw::MinimapIconsEditor editor(tw::MinimapIconSettings::Default(), ObjectPaths(100000), 0,
                                  tw::MinimapIconGame::Poe1, 16);
    for (auto _ : state) {
        editor.UpdateSearch(query);
        benchmark::DoNotOptimize(editor.SearchResults().size());
    }
}

// No generated path contains "zq", so this query has no literal match in the list.
void BM_EditorSearchTwoLetters(benchmark::State& state) { Search(state, QStringLiteral("zq")); }
// Only the ten planted paths contain this text; the other monster paths continue with "group".
void BM_EditorSearchVoll(benchmark::State& state) { Search(state, QStringLiteral("metadata/monsters/voll")); }

}  // namespace

BENCHMARK(BM_EditorSearchTwoLetters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorSearchVoll)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
