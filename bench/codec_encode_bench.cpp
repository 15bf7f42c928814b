// Encoder speed and size on the decoded xml vector, cut into independent
// 256 KiB chunks as the bundle writer does, and on 16 MiB of synthetic game
// files in shuffled order (a saved bundle's content), cut the same way.
//   build/bench/codec_encode_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "codec/Format.h"
#include "codec/Oodle.h"
#include "codec/StreamEncoder.h"
#include "tests/support/SyntheticGameFiles.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// The decoded size has to be known beforehand to size the output buffer, and Xml() rejects a
// result of any other length.
constexpr std::size_t kXmlSize = 5'345'280;

Bytes ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Returns the decoded vector, or an empty buffer when it cannot be had. Our own decoder is tried
// first, then a cached result, then the external script. The static local keeps the outcome, a
// failure included, for the whole process.
const Bytes& Xml() {
    static const Bytes xml = []() -> Bytes {
        const std::filesystem::path vector = std::filesystem::path(TW_SHARED_DIR) / "oodle-vectors" / "xml.mermaid";
        const Bytes file = ReadAll(vector);
        // A file that cannot be opened reads as empty and so ends here too. The first four bytes
        // are a prefix and not part of the stream.
        if (file.size() < 4) return {};
        const Bytes stream(file.begin() + 4, file.end());
        Bytes raw(kXmlSize);
        if (codec::Decompress(stream, raw) == kXmlSize) return raw;
        // Our decoder cannot read it (yet): decode once with ooz-wasm.
        const std::filesystem::path cache = std::filesystem::path(TW_BENCH_CACHE) / "xml.raw";
        if (!std::filesystem::exists(cache)) {
            std::filesystem::create_directories(cache.parent_path());
            const auto streamFile = cache.parent_path() / "xml.stream";
            // The temporary stream is destroyed at the end of this statement, which flushes and
            // closes the file before the command below reads it.
            std::ofstream(streamFile, std::ios::binary)
                .write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
            const std::string command = std::string("node '") + TW_OOZ_SCRIPT + "' '" + TW_OOZ_MODULES + "' '" +
                                        streamFile.string() + "' " + std::to_string(kXmlSize) + " '" +
                                        cache.string() + "'";
            if (std::system(command.c_str()) != 0) return {};
        }
        raw = ReadAll(cache);
        return raw.size() == kXmlSize ? raw : Bytes{};
    }();
    return xml;
}

// Verify picks between the public call and the bare stream writer at compile time, so both
// benchmarks share one loop and their difference is the cost of checking.
template <bool Verify>
void EncodeXmlChunks(benchmark::State& state) {
    // Fetched before the timing loop, so decoding the vector is not measured.
    const Bytes& xml = Xml();
    if (xml.empty()) {
        state.SkipWithError(("skipped: the xml vector in " + (std::filesystem::path(TW_SHARED_DIR) / "oodle-vectors").string() +
                             " is absent or could not be decoded").c_str());
        return;
    }
    // One buffer with room for a full block serves every chunk, since only the last can be
    // shorter.
    Bytes out(codec::CompressedBoundFor(codec::format::kBlockSize));
    std::size_t total = 0;
    for (auto _ : state) {
        total = 0;
        // With 256 KiB blocks the 5,345,280 bytes make 20 full chunks and a last one of 102,400
        // bytes.
        for (std::size_t at = 0; at < xml.size(); at += codec::format::kBlockSize) {
            const std::size_t n = std::min(codec::format::kBlockSize, xml.size() - at);
            const std::span<const std::uint8_t> chunk(xml.data() + at, n);
            total += Verify ? codec::Compress(codec::Compressor::Mermaid, codec::Level::Normal, chunk, out)
                            : codec::detail::WriteMermaidStream(chunk, out, nullptr);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * xml.size()));
    state.counters["compressed_bytes"] = double(total);
}

// As the tool writes: every block decoded again before it is kept.
void BM_EncodeXmlChunks(benchmark::State& state) { EncodeXmlChunks<true>(state); }
// The encoder alone.
void BM_EncodeXmlChunksUnverified(benchmark::State& state) { EncodeXmlChunks<false>(state); }

// Joins the contents of shuffled synthetic files up to 16 MiB. Only files that are needed have
// their content generated; the rest of the 100,000 are just descriptions.
const Bytes& GameStream() {
    static const Bytes stream = [] {
        twtest::SyntheticGameShape shape;
        shape.fileCount = 100'000;
        shape.bundleCount = 2'000;
        auto files = twtest::GenerateGameFiles(shape);
        std::mt19937_64 random(11);
        std::shuffle(files.begin(), files.end(), random);
        Bytes all;
        for (const auto& file : files) {
            // The size is tested before a file is added, so the last one may overshoot and is cut
            // off below. The min there keeps a shorter stream from being padded with zeros.
            if (all.size() >= (16u << 20)) break;
            const Bytes content = twtest::SyntheticContent(shape.seed + 2, file);
            all.insert(all.end(), content.begin(), content.end());
        }
        all.resize(std::min<std::size_t>(all.size(), 16u << 20));
        return all;
    }();
    return stream;
}

// A saved bundle's chunks, each compressed and checked as the writer does.
void BM_EncodeGameChunks(benchmark::State& state) {
    const Bytes& src = GameStream();
    Bytes out(codec::CompressedBoundFor(codec::format::kBlockSize));
    std::size_t total = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counters report the size of one pass however many iterations
        // the library chooses.
        total = 0;
        for (std::size_t at = 0; at < src.size(); at += codec::format::kBlockSize) {
            const std::size_t n = std::min(codec::format::kBlockSize, src.size() - at);
            total += codec::Compress(codec::Compressor::Mermaid, codec::Level::Normal,
                                     std::span<const std::uint8_t>(src.data() + at, n), out);
        }
        benchmark::DoNotOptimize(total);
    }
    // Raw input bytes are counted, so the reported speed is that of input consumed, not of output
    // written.
    state.SetBytesProcessed(std::int64_t(state.iterations() * src.size()));
    state.counters["compressed_bytes"] = double(total);
    state.counters["ratio"] = double(src.size()) / double(total);
}

// The library may call a benchmark several times while it settles the iteration count. The inputs
// are static, so only the first call builds them.
BENCHMARK(BM_EncodeGameChunks)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EncodeXmlChunks)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_EncodeXmlChunksUnverified)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
