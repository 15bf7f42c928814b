// Writes hand-made Kraken and Mermaid/Selkie seeds: delta literals, scaled
// offsets, both 64 KiB halves with far offsets, and a Kraken block followed
// by a Mermaid block that reaches back into it.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/codec/LzStreamBuilders.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

using namespace lztest;

void WriteSeed(const std::filesystem::path& dir, const char* name, const Bytes& stream, std::size_t rawLength) {
    Bytes seed = {std::uint8_t(rawLength), std::uint8_t(rawLength >> 8), std::uint8_t(rawLength >> 16)};
    Append(seed, stream);
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(seed.data()), std::streamsize(seed.size()));
}

// One block of one sub-chunk at the stream start.
Bytes SingleBlock(int decoderType, int mode, const Bytes& table) {
    return CompressedBlock(decoderType, true, LzSubChunk(mode, table));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SEED_DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    const Bytes first8 = Pattern(8, 1);

    const MixedStream mixed = KrakenThenMermaid();
    WriteSeed(dir, "lz.kraken-then-mermaid", mixed.stream, mixed.raw.size());

    {  // Kraken, scaled offsets with low parts, delta literals
        const std::vector<Step> steps = FillSteps(20000, 8, 2);
        const Bytes tail = Pattern(100, 3);
        KrakenOptions opt;
        opt.mode = 0;
        opt.scale = 3;
        const Bytes raw = ApplySteps(first8, steps, tail);
        WriteSeed(dir, "lz.kraken-scaled-delta", SingleBlock(6, 0, EncodeKraken(first8, steps, tail, opt, true).Serialize()),
                  raw.size());
    }
    {  // Mermaid, two halves, delta literals, coded near offsets, far matches
        const std::vector<Step> s1 = FillSteps(kHalf - 8, 8, 4);
        const Bytes tail1 = Pattern(kHalf - ApplySteps(first8, s1, {}).size(), 5);
        Half second{FillSteps(30000, kHalf, 6), Pattern(50, 7)};
        second.steps.push_back({Pattern(2, 8), kHalf, 30, true});
        second.steps.push_back({{}, kHalf + 9, 300, true});
        const std::vector<Half> halves = {{s1, tail1}, second};
        Bytes raw = first8;
        for (const auto& h : halves) raw = ApplySteps(raw, h.steps, h.tail);
        MermaidParts p = EncodeMermaid(first8, halves, 0, true);
        p.codedNear = true;
        WriteSeed(dir, "lz.mermaid-halves-delta", SingleBlock(10, 0, p.Serialize()), raw.size());
    }
    {  // Selkie-style: a short single half, every array stored
        const Half h{{{Pattern(2, 1), 8, 30}, {Pattern(70, 2), 25, 3}, {{}, 50, 100}}, Pattern(77, 3)};
        const Bytes raw = ApplySteps(first8, h.steps, h.tail);
        WriteSeed(dir, "lz.selkie-small", SingleBlock(10, 1, EncodeMermaid(first8, {h}, 1, true).Serialize()),
                  raw.size());
    }
    return 0;
}
