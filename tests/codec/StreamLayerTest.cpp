/*
 * Checks the block and quantum framing around the compressed data, mostly with streams written out
 * by hand so that the decoder is tested without the encoder. Iota supplies recognisable raw bytes
 * and StoredStream wraps them in stored blocks. Valid streams must fill the output exactly, while
 * malformed ones must return 0. The last two tests go through codec::Compress and pin down its
 * size bound.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "codec/Format.h"
#include "codec/Oodle.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The step of 7 is odd, so the bytes run through all 256 values (3, 10, 17 and so on) before
// repeating, and a copy shifted by a few bytes shows up.
Bytes Iota(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t(i * 7 + 3);
    return b;
}

// One stored block: header 4C/CC then the raw bytes.
Bytes StoredStream(const Bytes& raw) {
    Bytes s;
    for (std::size_t at = 0; at < raw.size(); at += codec::format::kBlockSize) {
        const auto n = std::min(codec::format::kBlockSize, raw.size() - at);
        // The 0x80 bit is set on the first block alone, and 0x40 marks a block as stored.
        s.push_back(at == 0 ? 0xCC : 0x4C);
        s.push_back(0x0A);
        s.insert(s.end(), raw.begin() + long(at), raw.begin() + long(at + n));
    }
    return s;
}

TEST(StreamLayer, StoredBlocksDecode) {
    // 600000 bytes make two full blocks and a third of 75,712 bytes.
    for (std::size_t n : {std::size_t(1), std::size_t(16), std::size_t(0x40000), std::size_t(0x40001), std::size_t(600000)}) {
        const Bytes raw = Iota(n);
        const Bytes stream = StoredStream(raw);
        Bytes out(n);
        ASSERT_EQ(codec::Decompress(stream, out), n) << n;
        EXPECT_EQ(out, raw) << n;
    }
}

TEST(StreamLayer, MemsetAndStoredQuanta) {
    // Block 1: memset quantum of 0x5A; block 2 (short): stored quantum.
    Bytes stream = {0x8C, 0x0A, 0x07, 0xFF, 0xFF, 0x5A};
    const Bytes tail = Iota(100);
    // The size field holds 99, meaning 100 bytes. That equals what is left of the output, so the
    // payload is taken as raw bytes rather than compressed data.
    stream.insert(stream.end(), {0x0C, 0x0A, 0x00, 0x00, 99});
    stream.insert(stream.end(), tail.begin(), tail.end());
    Bytes out(0x40000 + 100);
    ASSERT_EQ(codec::Decompress(stream, out), out.size());
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 0x40000, [](auto b) { return b == 0x5A; }));
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), out.begin() + 0x40000));
}

TEST(StreamLayer, QuantumCrcIsSkipped) {
    const Bytes raw = Iota(10);
    // The 0x80 bit in the second byte announces a 3-byte CRC after the quantum header. The size, 9
    // + 1 = 10, leaves it out; if the CRC were taken as payload, the output would begin with 0x12
    // instead of 3.
    Bytes stream = {0x8C, 0x8A, 0x00, 0x00, 9, 0x12, 0x34, 0x56};
    stream.insert(stream.end(), raw.begin(), raw.end());
    Bytes out(10);
    ASSERT_EQ(codec::Decompress(stream, out), 10u);
    EXPECT_EQ(out, raw);
}

TEST(StreamLayer, TrailingInputIsAccepted) {
    const Bytes raw = Iota(50);
    Bytes stream = StoredStream(raw);
    // The output length decides where decoding ends, so bytes after the last needed block don't
    // matter.
    stream.insert(stream.end(), 20, 0xEE);
    Bytes out(50);
    EXPECT_EQ(codec::Decompress(stream, out), 50u);
    EXPECT_EQ(out, raw);
}

struct BadStream {
    const char* name;
    Bytes stream;
    // Size of the output buffer, which also tells the decoder how much the block should hold.
    std::size_t rawLength;
};

TEST(StreamLayer, InvalidStreamsReturnZero) {
    // Most cases change one thing in a plausible header. In the quantum cases, 0x10 declares 17
    // bytes for a block of 4, and 0x03 declares 4 bytes where 2 remain.
    const std::vector<BadStream> cases = {
        {"empty", {}, 10},
        {"one byte", {0xCC}, 10},
        {"bad magic", {0x8D, 0x0A, 0x00, 0x00, 0x00}, 1},
        {"reserved bits", {0x9C, 0x0A, 0x07, 0xFF, 0xFF, 0}, 1},
        {"truncated stored block", {0xCC, 0x0A, 1, 2, 3}, 10},
        {"deprecated decoder type", {0x8C, 0x05, 0x07, 0xFF, 0xFF, 0}, 4},
        {"unknown decoder type", {0x8C, 0x33, 0x07, 0xFF, 0xFF, 0}, 4},
        {"memset without fill byte", {0x8C, 0x0A, 0x07, 0xFF, 0xFF}, 4},
        {"odd all-ones quantum", {0x8C, 0x0A, 0x0F, 0xFF, 0xFF, 0}, 4},
        {"quantum larger than block", {0x8C, 0x0A, 0x00, 0x00, 0x10, 1, 2}, 4},
        {"quantum past input", {0x8C, 0x0A, 0x00, 0x00, 0x03, 1, 2}, 4},
        {"truncated quantum header", {0x8C, 0x0A, 0x00}, 4},
        {"missing crc", {0x8C, 0x8A, 0x00, 0x00, 0x00}, 1},
    };
    for (const auto& c : cases) {
        // Exact-size heap buffer so the sanitizer build sees any overrun.
        auto out = std::make_unique<std::uint8_t[]>(c.rawLength);
        EXPECT_EQ(codec::Decompress(c.stream, {out.get(), c.rawLength}), 0u) << c.name;
    }
}

TEST(StreamLayer, CompressWritesWithinBoundAndRoundTrips) {
    EXPECT_EQ(codec::CompressedBoundFor(16), 290u);
    EXPECT_EQ(codec::CompressedBoundFor(0x40000), 0x40000u + 274u);
    for (std::size_t n : {std::size_t(1), std::size_t(16), std::size_t(0x40000), std::size_t(0x40001), std::size_t(1 << 22)}) {
        const Bytes raw = Iota(n);
        Bytes packed(codec::CompressedBoundFor(n));
        const auto size = codec::Compress(codec::Compressor::Mermaid, codec::Level::Normal, raw, packed);
        ASSERT_GT(size, 0u);
        ASSERT_LE(size, packed.size());
        // Checks the low nibble only, since the upper bits depend on whether the first block is
        // stored.
        EXPECT_EQ(packed[0] & 0x0F, 0x0C);
        Bytes out(n);
        ASSERT_EQ(codec::Decompress({packed.data(), size}, out), n);
        EXPECT_EQ(out, raw);
    }
}

TEST(StreamLayer, CompressRefusesShortDestination) {
    const Bytes raw = Iota(100);
    // A stored block would need just 102 bytes, so the refusal comes from comparing the
    // destination with the bound, not from running out of room.
    Bytes packed(codec::CompressedBoundFor(100) - 1);
    EXPECT_EQ(codec::Compress(codec::Compressor::Mermaid, codec::Level::Normal, raw, packed), 0u);
}

}  // namespace
