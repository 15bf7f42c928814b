// Two-halves Huffman arrays decode the same through every build of the bulk
// loop (the hand-written rounds, the compiled BMI2 loop and the plain one),
// also where the longest codes end a stream and the bulk stops a symbol or a
// round short of the end.
#include <gtest/gtest.h>

#include "codec/EntropyInternal.h"
#include "codec/HuffmanEncoder.h"
#include "tests/codec/EntropyTestBuilders.h"

namespace {

using namespace entropytest;
using codec::entropy::detail::DecodeHuffman;
using codec::entropy::detail::HuffmanLoop;

// Lengths 1 to 10, then two codes of 11 bits: a complete code as deep as the format allows.
const std::vector<Code> kDeep = {{'a', 1}, {'b', 2}, {'c', 3}, {'d', 4},  {'e', 5},  {'f', 6}, {'g', 7},
                                 {'h', 8}, {'i', 9}, {'j', 10}, {'k', 11}, {'l', 11}};

// Mostly short codes, the last `longTail` symbols at 11 bits.
Bytes DeepData(std::size_t n, std::size_t longTail) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t r = (i * 2654435761u) >> 7;
        out[i] = std::uint8_t('a' + (r % 5 == 0 ? r % 12 : r % 3));
        if (n - i <= longTail) out[i] = (i & 1) ? 'k' : 'l';
    }
    return out;
}

// The payload of a two-halves array (Array() writes a 5-byte header).
Bytes Payload(const Bytes& array) { return Bytes(array.begin() + 5, array.end()); }

// Every loop; on a processor without BMI2 and LZCNT all three are the plain one.
constexpr HuffmanLoop kLoops[] = {HuffmanLoop::Best, HuffmanLoop::Bmi2, HuffmanLoop::Plain};

const char* Name(HuffmanLoop loop) {
    return loop == HuffmanLoop::Best ? "best" : loop == HuffmanLoop::Bmi2 ? "bmi2" : "plain";
}

struct Decoded {
    bool ok;
    Bytes out;
};

Decoded Decode(const Bytes& payload, std::size_t n, HuffmanLoop loop) {
    Decoded d{false, Bytes(n, 0xEE)};
    d.ok = DecodeHuffman(payload, d.out, true, loop);
    return d;
}

TEST(HuffmanLoop, EveryLoopDecodesEveryLength) {
    struct Case {
        std::size_t size;
        std::size_t longTail;
    };
    // Halves of 15 and 30 symbols are one and two bulk rounds; one more or
    // less leaves the last symbols to the checked loop.
    const Case cases[] = {{29, 0},   {30, 0},    {31, 6},     {59, 30},   {60, 60},    {61, 12},
                          {89, 0},   {90, 90},   {91, 91},    {150, 40},  {1001, 100}, {4097, 4097},
                          {20000, 3}, {20001, 700}, {65536, 65536}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " symbols, " << c.longTail << " of 11 bits at the end");
        const Bytes data = DeepData(c.size, c.longTail);
        const Bytes payload = Payload(Huffman(kDeep, data, true));
        for (const HuffmanLoop loop : kLoops) {
            const Decoded d = Decode(payload, c.size, loop);
            ASSERT_TRUE(d.ok) << Name(loop);
            EXPECT_EQ(d.out, data);
        }
    }
}

// The loop has builds for some table widths (the longest code's length) and
// one for the rest: a complete code of every depth from 2 to 11 bits.
TEST(HuffmanLoop, EveryLoopDecodesTablesOfEveryWidth) {
    for (int longest = 2; longest <= 11; ++longest) {
        std::vector<Code> codes;
        for (int len = 1; len < longest; ++len) codes.push_back({std::uint8_t('a' + len), len});
        codes.push_back({'y', longest});
        codes.push_back({'z', longest});
        for (const std::size_t size : {std::size_t(61), std::size_t(4097)}) {
            SCOPED_TRACE(testing::Message() << "longest code " << longest << ", " << size << " symbols");
            Bytes data(size);
            for (std::size_t i = 0; i < size; ++i) {
                const std::size_t r = (i * 2654435761u) >> 9;
                data[i] = codes[r % codes.size()].symbol;
                if (size - i <= 40) data[i] = (i & 1) ? 'y' : 'z';
            }
            const Bytes payload = Payload(Huffman(codes, data, true));
            for (const HuffmanLoop loop : kLoops) {
                const Decoded d = Decode(payload, size, loop);
                ASSERT_TRUE(d.ok) << Name(loop);
                EXPECT_EQ(d.out, data);
            }
        }
    }
}

// One stream of each half far longer or shorter than the other two (its
// symbols all 11 or all 1 bit long): the bulk stops where the shortest stream
// ends, deep into the others, and the checked loop takes over from there.
TEST(HuffmanLoop, EveryLoopHandsOverWhereOneStreamEndsFirst) {
    struct Case {
        int lane;  // 0 = A, 1 = C, 2 = B: symbol i of a half is in stream i % 3
        bool longLane;
        std::size_t size;
    };
    const Case cases[] = {{0, true, 3001},   {1, true, 3001},   {2, true, 3001},   {0, true, 20000},
                          {1, true, 20000},  {2, true, 20000},  {0, false, 3001},  {1, false, 3001},
                          {2, false, 20000}, {1, false, 20001}, {0, false, 40000}, {2, true, 40001}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "stream " << c.lane << (c.longLane ? " long" : " short") << ", "
                                        << c.size << " symbols");
        const std::size_t first = (c.size + 1) / 2;
        Bytes data(c.size);
        for (std::size_t i = 0; i < c.size; ++i) {
            const std::size_t inHalf = i < first ? i : i - first;
            const bool deep = (int(inHalf % 3) == c.lane) == c.longLane;
            data[i] = deep ? ((i >> 2) & 1 ? 'k' : 'l') : 'a';
        }
        const Bytes payload = Payload(Huffman(kDeep, data, true));
        for (const HuffmanLoop loop : kLoops) {
            const Decoded d = Decode(payload, c.size, loop);
            ASSERT_TRUE(d.ok) << Name(loop);
            EXPECT_EQ(d.out, data) << Name(loop);
        }
    }
}

// The run form of the old code-length header, as our encoder writes it for
// many symbols: every length from 1 to 11 (the counts per length are kept in
// two registers, lengths 1-7 and 8-11), all 256 symbols at one length (a
// count of 256), and runs of absent symbols between present ones.
TEST(HuffmanLoop, EveryLoopReadsRunFormHeaders) {
    struct Case {
        const char* name;
        std::size_t (*count)(int symbol);  // how often the symbol occurs
    };
    const Case cases[] = {
        {"every symbol at 8 bits", [](int) { return std::size_t(9); }},
        {"lengths 1 to 11", [](int s) { return std::size_t(s < 11 ? 3000 >> s : 1); }},
        {"halving counts, then flat", [](int s) { return std::size_t(s < 20 ? 2000 - 90 * s : 2 + s % 3); }},
        {"present runs between absent ones", [](int s) { return std::size_t((s / 7) % 3 == 1 ? 0 : 1 + s % 13); }},
    };
    for (const auto& c : cases) {
        Bytes data;
        for (int s = 0; s < 256; ++s) data.insert(data.end(), c.count(s), std::uint8_t(s));
        for (std::size_t i = data.size() - 1; i > 0; --i) std::swap(data[i], data[(i * 2654435761u) % (i + 1)]);
        for (const std::size_t size : {data.size(), std::size_t(4000)}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << size << " symbols");
            const Bytes part(data.begin(), data.begin() + long(std::min(size, data.size())));
            const auto payload = codec::detail::EncodeHuffmanPayload(part, std::size_t(1) << 30);
            ASSERT_FALSE(payload.bytes.empty());
            ASSERT_EQ(payload.bytes[0] >> 6, 1) << "not the run form";
            const bool halves = payload.type == codec::detail::kHuffmanTwoHalves;
            for (const HuffmanLoop loop : kLoops) {
                Bytes out(part.size(), 0xEE);
                ASSERT_TRUE(DecodeHuffman(payload.bytes, out, halves, loop));
                EXPECT_EQ(out, part);
                // Cut inside the header: refused.
                const Bytes cut(payload.bytes.begin(), payload.bytes.begin() + 20);
                EXPECT_FALSE(DecodeHuffman(cut, out, halves, loop));
            }
        }
    }
}

TEST(HuffmanLoop, DamagedArraysGiveTheSameResultInEveryLoop) {
    const Bytes data = DeepData(3001, 200);
    const Bytes payload = Payload(Huffman(kDeep, data, true));
    int refused = 0;
    for (std::size_t pos = 0; pos < payload.size(); ++pos) {
        for (const std::uint8_t flip : {std::uint8_t(0x01), std::uint8_t(0x5A), std::uint8_t(0xFF)}) {
            Bytes damaged = payload;
            damaged[pos] ^= flip;
            const Decoded plain = Decode(damaged, data.size(), HuffmanLoop::Plain);
            for (const HuffmanLoop loop : {HuffmanLoop::Best, HuffmanLoop::Bmi2}) {
                const Decoded d = Decode(damaged, data.size(), loop);
                ASSERT_EQ(d.ok, plain.ok) << Name(loop) << ", byte " << pos;
                if (d.ok) {
                    ASSERT_EQ(d.out, plain.out) << Name(loop) << ", byte " << pos;
                }
            }
            refused += plain.ok ? 0 : 1;
        }
    }
    EXPECT_GT(refused, 0);
    // Cut short by up to 16 bytes: the streams no longer meet.
    for (std::size_t cut = 1; cut <= 16; ++cut) {
        const Bytes shorter(payload.begin(), payload.end() - long(cut));
        for (const HuffmanLoop loop : kLoops) EXPECT_FALSE(Decode(shorter, data.size(), loop).ok) << Name(loop) << ", " << cut;
    }
}

}  // namespace
