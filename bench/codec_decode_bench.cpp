// Decode speed of our Oodle-format decoder on the real library's xml vectors.
// Run: build/bench/codec_decode_bench (one thread; MB/s of raw output).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "codec/Oodle.h"

namespace {

struct Vector {
    const char* file;
    std::size_t prefixBytes;  // little-endian raw size before the stream
};

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void DecodeVector(benchmark::State& state, Vector v) {
    const auto folder = std::filesystem::path(TW_SHARED_DIR) / "oodle-vectors";
    const auto file = ReadAll(folder / v.file);
    if (file.size() <= v.prefixBytes) {
        state.SkipWithError(("skipped: no vector in " + folder.string()).c_str());
        return;
    }
    std::uint64_t rawSize = 0;
    std::memcpy(&rawSize, file.data(), v.prefixBytes);
    const std::span<const std::uint8_t> stream(file.data() + v.prefixBytes, file.size() - v.prefixBytes);
    std::vector<std::uint8_t> out(rawSize);
    if (codec::Decompress(stream, out) != rawSize) {
        state.SkipWithError("vector does not decode");
        return;
    }
    for (auto _ : state) {
        const std::size_t n = codec::Decompress(stream, out);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(rawSize));
}

}  // namespace

BENCHMARK_CAPTURE(DecodeVector, leviathan, Vector{"xml.leviathan", 8})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeVector, kraken, Vector{"xml.kraken", 4})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeVector, mermaid, Vector{"xml.mermaid", 4})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
