// Whole streams of hand-made Kraken and Mermaid blocks, for the stream tests
// and the fuzz seeds.
#pragma once

#include <functional>

#include "tests/codec/LzTableEncoders.h"

namespace lztest {

constexpr std::size_t kSubChunk = 0x20000;
constexpr std::size_t kBlock = 0x40000;

inline void PutBE24(Bytes& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v >> 16));
    b.push_back(std::uint8_t(v >> 8));
    b.push_back(std::uint8_t(v));
}

inline Bytes LzSubChunk(int mode, const Bytes& table) {
    Bytes out;
    PutBE24(out, 0x800000u | std::uint32_t(mode) << 19 | std::uint32_t(table.size()));
    Append(out, table);
    return out;
}

inline Bytes CompressedBlock(int decoderType, bool first, const Bytes& payload) {
    Bytes out = {std::uint8_t(first ? 0x8C : 0x0C), std::uint8_t(decoderType)};
    PutBE24(out, std::uint32_t(payload.size() - 1));
    Append(out, payload);
    return out;
}

// Steps that make a little under n bytes after `pos` bytes of output.
inline std::vector<Step> FillSteps(std::size_t n, std::size_t pos, std::uint8_t seed) {
    std::vector<Step> steps;
    std::size_t made = 0;
    for (std::size_t i = 0; made + 200 < n; ++i) {
        const std::size_t lit = 1 + (i * 7) % 40;
        const std::size_t len = 8 + (i * 13) % 120;
        const std::size_t avail = pos + made + lit;
        const std::size_t dist = avail > 32 ? 16 + (i * 101) % std::min<std::size_t>(avail - 16, 60000) : 8;
        steps.push_back({Pattern(lit, std::uint8_t(seed + i)), dist, len});
        made += lit + len;
    }
    return steps;
}

// A Kraken block of two full sub-chunks, then a Mermaid (Selkie-style) block
// whose matches reach back into the first block. The hooks break a part.
struct MixedStream {
    Bytes stream;
    Bytes raw;
    std::size_t secondBlock = 0;  // where the Mermaid block starts
};

struct Breaks {
    std::function<void(KrakenParts&)> kraken = [](KrakenParts&) {};
    std::function<void(MermaidParts&)> mermaid = [](MermaidParts&) {};
};

inline MixedStream KrakenThenMermaid(const Breaks& breaks = {}) {
    MixedStream m;
    const Bytes first8 = Pattern(8, 1);
    Bytes out = first8;

    Bytes block1;
    const std::vector<Step> s1 = FillSteps(kSubChunk - 8, 8, 3);
    const Bytes tail1 = Pattern(kSubChunk - ApplySteps(out, s1, {}).size(), 4);
    KrakenParts k1 = EncodeKraken(first8, s1, tail1, {}, true);
    breaks.kraken(k1);
    Append(block1, LzSubChunk(1, k1.Serialize()));
    out = ApplySteps(out, s1, tail1);

    std::vector<Step> s2 = FillSteps(kSubChunk, out.size(), 5);
    s2.push_back({{}, kSubChunk + 5, 40});  // into the first sub-chunk
    const Bytes tail2 = Pattern(2 * kSubChunk - ApplySteps(out, s2, {}).size(), 6);
    KrakenOptions delta;
    delta.mode = 0;
    Append(block1, LzSubChunk(0, EncodeKraken(out, s2, tail2, delta).Serialize()));
    out = ApplySteps(out, s2, tail2);
    Append(m.stream, CompressedBlock(6, true, block1));
    m.secondBlock = m.stream.size();

    const Half h{{{Pattern(3, 7), 0x30000, 50, true}, {Pattern(9, 8), 30, 20}, {{}, 200, 120}}, Pattern(4000, 9)};
    MermaidParts mp = EncodeMermaid(out, {h}, 1);
    breaks.mermaid(mp);
    Append(m.stream, CompressedBlock(10, false, LzSubChunk(1, mp.Serialize())));
    m.raw = ApplySteps(out, h.steps, h.tail);
    return m;
}

}  // namespace lztest
