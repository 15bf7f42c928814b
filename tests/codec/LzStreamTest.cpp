// Whole streams of hand-made Kraken and Mermaid/Selkie blocks through the
// public entry point, including a change of decoder type between blocks.
#include <gtest/gtest.h>

#include <memory>

#include "codec/Oodle.h"
#include "tests/codec/LzStreamBuilders.h"

namespace {

using namespace lztest;

// Source and output are heap blocks of exactly the sizes passed, with no slack behind either. The
// buffer comes back even when decoding fails, so check `ok` before looking at the bytes.
Bytes Decode(const Bytes& stream, std::size_t rawLength, bool& ok) {
    auto out = std::make_unique<std::uint8_t[]>(rawLength);
    auto src = std::make_unique<std::uint8_t[]>(stream.size());
    std::copy(stream.begin(), stream.end(), src.get());
    ok = codec::Decompress({src.get(), stream.size()}, {out.get(), rawLength}) == rawLength;
    return Bytes(out.get(), out.get() + rawLength);
}

TEST(LzStreams, KrakenBlockThenMermaidBlockDecodes) {
    const MixedStream m = KrakenThenMermaid();
    // The tails of the two Kraken sub-chunks fill kBlock to the byte; the rest is the Mermaid
    // half, 4000 tail literals plus each step's literals and match.
    ASSERT_EQ(m.raw.size(), kBlock + 4000 + 3 + 50 + 9 + 20 + 120);
    bool ok = false;
    const Bytes out = Decode(m.stream, m.raw.size(), ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(out == m.raw);
}

TEST(LzStreams, SingleSelkieStyleBlockDecodes) {
    // Selkie writes the Mermaid bitstream (decoder type 10) with stored arrays.
    const Bytes first8 = Pattern(8, 2);
    // Distance 8 is the starting recent distance, so the first match sends no near offset. The 70
    // literals take the long-literal token, and 100 bytes at a new distance take the long near
    // match.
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

    // The block header is five bytes, so byte 1 is the decoder type and byte 5 the top of the
    // first sub-chunk header, where 0x18 covers both mode bits.
    auto changed = [&](std::size_t at, std::uint8_t v) {
        Bytes s = good.stream;
        s.at(at) = v;
        return s;
    };
    // Hooks run before the parts are laid out, so array and block lengths still agree with the
    // broken contents. Breaks is filled in order, hence the idle Kraken hook in front of each
    // Mermaid one.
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
