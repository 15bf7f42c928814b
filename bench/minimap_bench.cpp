// Decoding an atlas-sized texture (896 x 4096) of random blocks in each block
// format the game's atlases use.
#include <benchmark/benchmark.h>

#include "common/dds/DdsDecoder.h"
#include "tests/support/dds/DdsBuilder.h"

namespace {

constexpr std::uint32_t kWidth = 896;
constexpr std::uint32_t kHeight = 4096;
constexpr std::size_t kBlocks = (kWidth / 4) * (kHeight / 4);

void DecodeRandom(benchmark::State& state, const tw::testing::Bytes& dds) {
    for (auto _ : state) {
        tw::dds::DdsImage image = tw::dds::DecodeDds(dds);
        benchmark::DoNotOptimize(image.Pixels.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight * 4);
}

void BM_DecodeBc1(benchmark::State& state) {
    DecodeRandom(state, tw::testing::DdsWithFourCc(kWidth, kHeight, "DXT1", tw::testing::RandomBlocks(kBlocks, 8, 1)));
}
void BM_DecodeBc3(benchmark::State& state) {
    DecodeRandom(state, tw::testing::DdsWithFourCc(kWidth, kHeight, "DXT5", tw::testing::RandomBlocks(kBlocks, 16, 2)));
}
void BM_DecodeBc7(benchmark::State& state) {
    DecodeRandom(state, tw::testing::DdsWithDxgi(kWidth, kHeight, 98, tw::testing::RandomBlocks(kBlocks, 16, 3)));
}

BENCHMARK(BM_DecodeBc1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBc3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBc7)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
