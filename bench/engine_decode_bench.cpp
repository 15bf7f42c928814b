// The engine's apply-run steps on apply-sized inputs. Decode: 12 option
// payloads holding 80,000 synthetic game files (about 200 MB decoded), built
// once into TW_BENCH_CACHE_DIR, decoded on one core with a protected-skill
// sized ignore list. Peak memory is reported over the memory in use after
// the payloads are loaded.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/bundles/OodleCodec.h"
#include "engine/OptionPayloadDecoding.h"
#include "tests/support/BundleIndexBuilder.h"
#include "tests/support/Files.h"
#include "tests/support/OptionPayloadBuilder.h"
#include "tests/support/ProcessMemory.h"
#include "tests/support/SyntheticGameFiles.h"

namespace fs = std::filesystem;
using VuVereZaz::OodleCodec;

namespace {

// The "done" marker of the cached fixture records neither constant, so after changing one, delete
// the cache folder or the old payloads are measured again.
constexpr int kPayloads = 12;
constexpr int kFiles = 80'000;

fs::path DecodeFixture() { return fs::path(TW_BENCH_CACHE_DIR) / "engine_decode"; }

std::string PayloadName(int k) { return "Option" + std::to_string(k); }

// Returns at once when "done" exists. Otherwise the folder is wiped and rebuilt, which also clears
// what an interrupted run left behind.
void EnsureDecodeFixture(const OodleCodec& codec) {
    const auto folder = DecodeFixture();
    if (fs::exists(folder / "done")) return;
    std::printf("generating %d payloads in %s ...\n", kPayloads, folder.c_str());
    std::fflush(stdout);
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto files = twtest::GenerateGameFiles({7, kFiles, 1000});
    std::vector<twtest::OptionPayloadBuilder> builders(kPayloads);
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto content = twtest::SyntheticContent(7, files[i]);
        // Files are dealt round-robin, and because 12 is even, a payload's entries are all of one
        // kind: file 12 goes to Option0 by hash, file 13 to Option1 by path. An odd payload count
        // would mix the two kinds.
        auto& builder = builders[i % kPayloads];
        if (i % 2 == 0)
            builder.AddHash(twtest::BundleIndexBuilder::HashOf(files[i].path, twtest::PathHashAlgorithm::Murmur64A),
                            std::move(content));
        else
            builder.AddPath(files[i].path, std::move(content));
    }
    for (int k = 0; k < kPayloads; ++k) twtest::WriteFile(folder / PayloadName(k), builders[std::size_t(k)].Build(codec));
    // Written last, so that a run stopped halfway leaves no marker and the next one starts over.
    std::ofstream(folder / "done") << "ok\n";
}

long CurrentRssKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Writing 5 here makes Linux lower the process's peak resident size to its current size. The
// temporary stream is closed, and so flushed, at the end of the statement.
void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BenchDecode() {
    auto codec = OodleCodec::CreateStatic();
    EnsureDecodeFixture(*codec);
    tw::OptionPayloads payloads;
    tw::ApplyRunInputs inputs;
    tw::ApplyRunState state;
    std::size_t payloadBytes = 0;
    for (int k = 0; k < kPayloads; ++k) {
        auto bytes = twtest::ReadFile(DecodeFixture() / PayloadName(k));
        // Summed while loading, because the payload map is moved away before the report.
        payloadBytes += bytes.size();
        payloads[PayloadName(k)] = std::move(bytes);
        inputs.options.Options[PayloadName(k)] = "00";
        state.serverSelectedOptions.push_back(PayloadName(k));
    }
    // As many fragments as the protected skills bring, none of them matching.
    std::set<std::string> ignore;
    for (int i = 0; i < 579; ++i) ignore.insert("metadata/effects/spells/skill_" + std::to_string(i) + "/");
    inputs.SetIgnore(std::move(ignore));

    {
        // One scratch object serves the whole loop, and the block frees it before the memory
        // baseline is taken.
        tw::DecodedOptionPayload scratch;
        const auto t0 = std::chrono::steady_clock::now();
        for (const auto& [id, bytes] : payloads) tw::DecompressOptionPayload(bytes, *codec, scratch);
        std::printf("decompression alone=%.3fs\n",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    // The peak is reset before the baseline is read, so that fixture building and the
    // decompression pass don't count towards peakOverStart.
    ResetPeakRss();
    const long before = CurrentRssKiB();
    const auto start = std::chrono::steady_clock::now();
    // The loader hands over the payloads by move, which avoids a second copy in the measured peak.
    // It can deliver them only once.
    tw::DecodeOptionPayloadsAsync(state, inputs, [&](const std::vector<std::string>&, std::stop_token) {
        return std::move(payloads);
    });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Entries added by hash and by path end up in separate containers, so both are summed.
    std::size_t decoded = 0;
    for (const auto& [hash, bytes] : state.pendingBundleReplacementsByHash) decoded += bytes.size();
    for (const auto& entry : state.customBundleAdditionsByPath) decoded += entry.bytes.size();
    std::printf("decode payloads=%d compressedMB=%.1f entries=%d decodedMB=%.1f time=%.3fs "
                "peakOverStart=%.1f MB (payloads %.1f MB, entries kept %.1f MB)\n",
                state.optionCount, double(payloadBytes) / 1e6, state.decodedReplacementOperations,
                double(decoded) / 1e6, seconds, double(twtest::PeakRssKiB() - before) / 1024.0,
                double(payloadBytes) / 1e6, double(decoded) / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    // An argument other than "decode" runs nothing and still exits with 0.
    if (only.empty() || only == "decode") BenchDecode();
    return 0;
}
