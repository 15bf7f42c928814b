// Decode speed of our Oodle-format decoder: the real library's xml vectors
// plus streams our own encoder writes from varied content.
// Run: build/bench/codec_decode_bench (one thread; MB/s of raw output).
//
// With a baseline codec built in (see codec_decode_bench.cmake),
//   taskset -c 14 build/bench/codec_decode_bench --compare_rounds=21
// decodes every stream with the current and the baseline decoder in turn and
// prints the median of the per-round speed ratios (current / baseline).
// --compare_clock=cpu times in thread CPU time instead of wall time.
// --compare_damaged=N first decodes N damaged copies of each stream with both
// and requires the same result (both refuse, or the same bytes).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "codec/Oodle.h"
#include "tests/support/SyntheticGameFiles.h"

#ifdef TW_CODEC_BASELINE
namespace twcodec_baseline {
std::size_t Decompress(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst);
}
#endif

namespace {

using DecodeFn = std::size_t (*)(std::span<const std::uint8_t>, std::span<std::uint8_t>);

struct Stream {
    std::string name;
    std::vector<std::uint8_t> compressed;
    std::size_t rawSize = 0;
};

struct VectorFile {
    const char* name;
    const char* file;
    std::size_t prefixBytes;  // little-endian raw size before the stream
};

constexpr VectorFile kVectors[] = {
    {"xml.leviathan", "xml.leviathan", 8},
    {"xml.kraken", "xml.kraken", 4},
    {"xml.mermaid", "xml.mermaid", 4},
};

constexpr std::size_t kRoundTripSize = 4 << 20;

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> Encode(std::span<const std::uint8_t> raw) {
    std::vector<std::uint8_t> out(codec::CompressedBoundFor(raw.size()));
    out.resize(codec::Compress(codec::Compressor::Mermaid, codec::Level::Normal, raw, out));
    return out;
}

// One file's worth of a kind of content, repeated with variations up to the size.
std::vector<std::uint8_t> SyntheticOf(twtest::SyntheticKind kind, std::size_t size) {
    std::vector<std::uint8_t> raw;
    raw.reserve(size);
    for (int i = 0; raw.size() < size; ++i) {
        twtest::SyntheticFile file{"bench/content" + std::to_string(i), 256 * 1024, kind};
        const auto part = twtest::SyntheticContent(7, file);
        raw.insert(raw.end(), part.begin(), part.begin() + std::min(part.size(), size - raw.size()));
    }
    return raw;
}

// Every stream the benchmark decodes; vectors that are absent are left out.
const std::vector<Stream>& Streams() {
    static const std::vector<Stream> streams = [] {
        std::vector<Stream> all;
        const auto folder = std::filesystem::path(TW_SHARED_DIR) / "oodle-vectors";
        std::vector<std::uint8_t> xmlRaw;
        for (const auto& v : kVectors) {
            auto file = ReadAll(folder / v.file);
            if (file.size() <= v.prefixBytes) continue;
            Stream s{v.name, {}, 0};
            std::uint64_t rawSize = 0;
            std::memcpy(&rawSize, file.data(), v.prefixBytes);
            s.rawSize = rawSize;
            s.compressed.assign(file.begin() + std::ptrdiff_t(v.prefixBytes), file.end());
            std::vector<std::uint8_t> out(s.rawSize);
            if (codec::Decompress(s.compressed, out) != s.rawSize) continue;
            if (xmlRaw.empty()) xmlRaw = std::move(out);
            all.push_back(std::move(s));
        }
        auto addRoundTrip = [&](std::string name, std::span<const std::uint8_t> raw) {
            Stream s{std::move(name), Encode(raw), raw.size()};
            if (!s.compressed.empty()) all.push_back(std::move(s));
        };
        if (!xmlRaw.empty()) addRoundTrip("ours.xml", xmlRaw);
        using K = twtest::SyntheticKind;
        const std::pair<const char*, K> kinds[] = {
            {"ours.text", K::Text},   {"ours.utf16", K::Utf16Text}, {"ours.texture", K::Texture},
            {"ours.mesh", K::Mesh},   {"ours.table", K::Table},
        };
        for (const auto& [name, kind] : kinds) addRoundTrip(name, SyntheticOf(kind, kRoundTripSize));
        return all;
    }();
    return streams;
}

void DecodeStream(benchmark::State& state, const Stream* s) {
    std::vector<std::uint8_t> out(s->rawSize);
    if (codec::Decompress(s->compressed, out) != s->rawSize) {
        state.SkipWithError("stream does not decode");
        return;
    }
    for (auto _ : state) {
        const std::size_t n = codec::Decompress(s->compressed, out);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(s->rawSize));
    state.counters["ratio"] = double(s->rawSize) / double(s->compressed.size());
}

[[maybe_unused]] double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

#ifdef TW_CODEC_BASELINE
// With --compare_clock=cpu the rounds are timed in this thread's CPU time,
// which leaves out the time other processes hold the core on a loaded machine.
bool gThreadCpuClock = false;

double Now() {
    if (gThreadCpuClock) {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Seconds for `calls` decodes of s; 0 when the decoder rejects the stream.
double TimeDecodes(DecodeFn decode, const Stream& s, std::vector<std::uint8_t>& out, int calls) {
    const double start = Now();
    for (int i = 0; i < calls; ++i) {
        if (decode(s.compressed, out) != s.rawSize) return 0;
        benchmark::ClobberMemory();
    }
    return Now() - start;
}

// Decodes `mutations` damaged copies of every stream with both decoders:
// each must fail alike or give the same bytes. Damage is one to four bytes
// changed at random (seeded) positions.
int CompareDamagedWithBaseline(int mutations) {
    std::uint64_t seed = 0x9E3779B97F4A7C15ULL;
    auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    for (const Stream& s : Streams()) {
        std::vector<std::uint8_t> a(s.rawSize), b(s.rawSize);
        int failed = 0;
        for (int m = 0; m < mutations; ++m) {
            auto damaged = s.compressed;
            const int changes = 1 + int(next() % 4);
            for (int k = 0; k < changes; ++k) damaged[next() % damaged.size()] ^= std::uint8_t(1 + next() % 255);
            const std::size_t na = codec::Decompress(damaged, a);
            const std::size_t nb = twcodec_baseline::Decompress(damaged, b);
            if (na != nb || (na != 0 && a != b)) {
                std::printf("%-14s damaged copy %d decodes differently from the baseline\n", s.name.c_str(), m);
                return 1;
            }
            failed += na == 0;
        }
        std::printf("%-14s %d damaged copies agree (%d refused by both)\n", s.name.c_str(), mutations, failed);
    }
    return 0;
}

int CompareWithBaseline(int rounds, int calls) {
    std::printf("%-14s %10s %10s %8s %8s\n", "stream", "MB/s now", "MB/s base", "ratio", "spread");
    for (const Stream& s : Streams()) {
        std::vector<std::uint8_t> out(s.rawSize), expected(s.rawSize);
        // Warm-up, and the proof that both decode the stream to the same bytes.
        if (twcodec_baseline::Decompress(s.compressed, expected) != s.rawSize ||
            codec::Decompress(s.compressed, out) != s.rawSize || out != expected) {
            std::printf("%-14s decodes differently from the baseline\n", s.name.c_str());
            return 1;
        }
        std::vector<double> ratios, now, base;
        for (int r = 0; r < rounds; ++r) {
            // The order alternates so neither side always runs on a warm cache.
            double tNow, tBase;
            if (r % 2 == 0) {
                tNow = TimeDecodes(codec::Decompress, s, out, calls);
                tBase = TimeDecodes(twcodec_baseline::Decompress, s, out, calls);
            } else {
                tBase = TimeDecodes(twcodec_baseline::Decompress, s, out, calls);
                tNow = TimeDecodes(codec::Decompress, s, out, calls);
            }
            if (tNow == 0 || tBase == 0) {
                std::printf("%-14s failed to decode while timed\n", s.name.c_str());
                return 1;
            }
            ratios.push_back(tBase / tNow);
            now.push_back(double(s.rawSize) * calls / tNow / 1e6);
            base.push_back(double(s.rawSize) * calls / tBase / 1e6);
        }
        std::sort(ratios.begin(), ratios.end());
        const double spread = ratios[ratios.size() * 3 / 4] - ratios[ratios.size() / 4];
        std::printf("%-14s %10.0f %10.0f %8.3f %8.3f\n", s.name.c_str(), Median(now), Median(base),
                    Median(ratios), spread);
    }
    return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    int rounds = 0;
    [[maybe_unused]] int mutations = 0;
    [[maybe_unused]] int calls = 3;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("--compare_rounds=")) {
            rounds = std::atoi(argv[i] + arg.find('=') + 1);
        } else if (arg.starts_with("--compare_damaged=")) {
            mutations = std::atoi(argv[i] + arg.find('=') + 1);
        } else if (arg == "--compare_clock=cpu") {
#ifdef TW_CODEC_BASELINE
            gThreadCpuClock = true;
#endif
        } else if (arg.starts_with("--compare_calls=")) {
            calls = std::max(1, std::atoi(argv[i] + arg.find('=') + 1));
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (rounds > 0 || mutations > 0) {
#ifdef TW_CODEC_BASELINE
        if (mutations > 0 && CompareDamagedWithBaseline(mutations) != 0) return 1;
        return rounds > 0 ? CompareWithBaseline(rounds, calls) : 0;
#else
        std::fprintf(stderr, "no baseline codec in this build: configure with "
                             "-DTW_CODEC_BASELINE_SRC=<tree with an earlier codec/>\n");
        return 2;
#endif
    }
    for (const Stream& s : Streams()) {
        benchmark::RegisterBenchmark(("Decode/" + s.name).c_str(), DecodeStream, &s)
            ->Unit(benchmark::kMillisecond);
    }
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
