// Whole streams of hand-made Kraken and Mermaid/Selkie blocks through the
// public entry point, including a change of decoder type between blocks.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "codec/Oodle.h"
#include "tests/codec/LzTableEncoders.h"

namespace {

using namespace lztest;

constexpr std::size_t kSubChunk = 0x20000;
constexpr std::size_t kBlock = 0x40000;

void PutBE24(Bytes& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v >> 16));
    b.push_back(std::uint8_t(v >> 8));
    b.push_back(std::uint8_t(v));
}

Bytes LzSubChunk(int mode, const Bytes& table) {
    Bytes out;
    PutBE24(out, 0x800000u | std::uint32_t(mode) << 19 | std::uint32_t(table.size()));
    Append(out, table);
    return out;
}

Bytes CompressedBlock(int decoderType, bool first, const Bytes& payload) {
    Bytes out = {std::uint8_t(first ? 0x8C : 0x0C), std::uint8_t(decoderType)};
    PutBE24(out, std::uint32_t(payload.size() - 1));
    Append(out, payload);
    return out;
}

// Steps that make a little under n bytes after `pos` bytes of output.
std::vector<Step> FillSteps(std::size_t n, std::size_t pos, std::uint8_t seed) {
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

Bytes Decode(const Bytes& stream, std::size_t rawLength, bool& ok) {
    auto out = std::make_unique<std::uint8_t[]>(rawLength);
    auto src = std::make_unique<std::uint8_t[]>(stream.size());
    std::copy(stream.begin(), stream.end(), src.get());
    ok = codec::Decompress({src.get(), stream.size()}, {out.get(), rawLength}) == rawLength;
    return Bytes(out.get(), out.get() + rawLength);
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

MixedStream KrakenThenMermaid(const Breaks& breaks = {}) {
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

TEST(LzStreams, KrakenBlockThenMermaidBlockDecodes) {
    const MixedStream m = KrakenThenMermaid();
    ASSERT_EQ(m.raw.size(), kBlock + 4000 + 3 + 50 + 9 + 20 + 120);
    bool ok = false;
    const Bytes out = Decode(m.stream, m.raw.size(), ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(out == m.raw);
}

TEST(LzStreams, SingleSelkieStyleBlockDecodes) {
    // Selkie writes the Mermaid bitstream (decoder type 10) with stored arrays.
    const Bytes first8 = Pattern(8, 2);
    const Half h{{{Pattern(2, 1), 8, 30}, {Pattern(70, 2), 25, 3}, {{}, 50, 100}}, Pattern(77, 3)};
    const Bytes raw = ApplySteps(first8, h.steps, h.tail);
    const Bytes stream = CompressedBlock(10, true, LzSubChunk(1, EncodeMermaid(first8, {h}, 1, true).Serialize()));
    bool ok = false;
    const Bytes out = Decode(stream, raw.size(), ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(out, raw);
}

TEST(LzStreams, BrokenBlocksOfEitherCodecReturnZero) {
    const MixedStream good = KrakenThenMermaid();
    bool ok = false;
    Decode(good.stream, good.raw.size(), ok);
    ASSERT_TRUE(ok);

    auto changed = [&](std::size_t at, std::uint8_t v) {
        Bytes s = good.stream;
        s.at(at) = v;
        return s;
    };
    auto broken = [](Breaks b) { return KrakenThenMermaid(b).stream; };
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"kraken sub-chunk in mode 3", changed(5, std::uint8_t(good.stream[5] | 0x18))},
        {"kraken block relabelled as mermaid", changed(1, 10)},
        {"mermaid block relabelled as kraken", changed(good.secondBlock + 1, 6)},
        {"mermaid block relabelled as leviathan", changed(good.secondBlock + 1, 12)},
        {"deprecated decoder type", changed(good.secondBlock + 1, 11)},
        {"kraken offset slot past the offsets", broken({[](KrakenParts& p) { p.commands.push_back(0xC0); }})},
        {"kraken bit streams do not meet", broken({[](KrakenParts& p) { p.bits.push_back(0); }})},
        {"mermaid far offset before the stream start",
         broken({[](KrakenParts&) {}, [](MermaidParts& p) { p.farOffsets[0][2] = 0x7F; }})},
        {"mermaid length byte left over",
         broken({[](KrakenParts&) {}, [](MermaidParts& p) { p.lengthBytes.push_back(0); }})},
        {"mermaid literals short", broken({[](KrakenParts&) {}, [](MermaidParts& p) { p.literals.pop_back(); }})},
    };
    for (const auto& [name, stream] : cases) {
        Decode(stream, good.raw.size(), ok);
        EXPECT_FALSE(ok) << name;
    }
}

}  // namespace
