// Hand-made entropy arrays of every type, valid and broken.
#include <gtest/gtest.h>

#include <functional>

#include "codec/EntropyDecoder.h"
#include "tests/codec/EntropyTestBuilders.h"

namespace {

using namespace entropytest;

struct ArrayCase {
    const char* name;
    Bytes array;
    Bytes expected;  // empty: the array must be refused
    // Room given to the decoder, 262144 bytes by default, which exceeds the largest array in the
    // table. One case lowers it to 4 to force a refusal.
    std::size_t capacity = 1 << 18;
};

// Cycles through the pattern by the current output length, so "abba" with n = 6 gives "abbaab".
// The pattern must not be empty, since its size is the divisor.
Bytes Repeat(const std::string& pattern, std::size_t n) {
    Bytes out;
    while (out.size() < n) out.push_back(std::uint8_t(pattern[out.size() % pattern.size()]));
    return out;
}

// Both codes are complete, as the decoder demands: 1/2 + 1/2 = 1 here, and 1/2 + 1/4 + 1/8 + 1/8 =
// 1 for the four symbols below.
const std::vector<Code> kTwoSymbols = {{'a', 1}, {'b', 1}};
const std::vector<Code> kFourSymbols = {{'x', 1}, {'y', 2}, {'z', 3}, {'w', 3}};

// A multi-array (inside a recursive array) splicing two memset sources:
// 500 x 'a', 1000 x 'b', 500 x 'a'.
Bytes SplicedMultiArray(std::uint8_t firstIndex = 1, std::size_t bSize = 1000) {
    // The defaults make the sources come out exactly even: 'a' is used for 500 + 500 bytes and 'b'
    // for 1000. A bSize of 1001 leaves one byte over, which must be refused.
    const Bytes sources = Cat({RleMemset('a', 1000), RleMemset('b', bSize)});
    const Bytes q = {0x04, 0x00};  // 4 bytes of variable bits, indices and lengths apart
    // Source indices count from 1 and a 0 ends the list, so 1, 2, 1 means a, b, a. A firstIndex of
    // 3 points past the two sources.
    const Bytes indexes = Stored({firstIndex, 2, 1, 0});
    // Each length is a power of two plus its variable bits: 2^8 + 244 = 500, 2^9 + 488 = 1000, 2^8
    // + 244 = 500.
    const Bytes lenLog2 = Stored({8, 9, 8});
    // Forward: 244, 244 (8 bits each); backward from the end: 488 in 9 bits.
    const Bytes varBits = {0xF4, 0xF4, 0x00, 0xF4};
    // The low bits of 0x82 hold the source count, and the top bit sets this form apart from the
    // plain concatenation, which starts with 0x02.
    return Array(5, Cat({{0x82}, sources, q, indexes, lenLog2, varBits}), 2000);
}

Bytes Spliced() {
    Bytes out(500, 'a');
    out.insert(out.end(), 1000, 'b');
    out.insert(out.end(), 500, 'a');
    return out;
}

// Recursive arrays nested `depth` deep around a 100000-byte memset.
Bytes Nested(int depth) {
    Bytes a = RleMemset('q', 100000);
    // The empty stored array serves as the second part, because a recursive array with a single
    // part is refused. It adds no output, so the size stays at 100000 on every level.
    for (int i = 0; i < depth; ++i) a = Array(5, Cat({{0x02}, a, Stored({})}), 100000);
    return a;
}

std::vector<ArrayCase> Cases() {
    const Bytes text = Repeat("abba", 200);
    // An odd length makes the two halves of the split form unequal.
    const Bytes mixed = Repeat("xyzwxxyx", 301);
    // RLE: set run byte 'X', then copy "abc" and run 5; commands read from the end.
    const Bytes rle = Array(3, {0x00, 'X', 'a', 'b', 'c', 0x5C, 0x01}, 8);
    Bytes brokenSplit = Huffman(kTwoSymbols, text);
    brokenSplit[5 + 3] = 0xFF;  // split field past the payload
    Bytes extraByte = Huffman(kTwoSymbols, text);
    // The byte goes in among the coded streams, and the size field is raised to match. The array
    // therefore still has a consistent length, and the refusal must come from the streams
    // themselves.
    extraByte.insert(extraByte.end() - 10, 0x00);
    extraByte[4] = std::uint8_t(extraByte[4] + 1);  // csize + 1: streams no longer meet
    // Many refused entries sit just beside a valid one. The incomplete code, for instance, has
    // three symbols of length 2, which cover only 3/4 of the code space, and "hello" fails only
    // because its capacity is one byte short.
    return {
        {"stored short header", Stored(Text("hello")), Text("hello")},
        {"stored long header", Stored(Text("world"), true), Text("world")},
        {"stored larger than capacity", Stored(Text("hello")), {}, 4},
        {"stored past the input", Bytes{0x80, 0x09, 'a'}, {}},
        {"long header csize not below dsize", Array(2, Bytes(10, 0), 10), {}},
        {"payload past the input", Bytes{0x20, 0x00, 0x04, 0x00, 0x10, 1, 2}, {}},
        {"type 6", Bytes{0x60, 0x00, 0x04, 0x00, 0x01, 0}, {}},
        {"type 7", Bytes{0xF0, 0x00, 0x10}, {}},
        {"one byte", Bytes{0x80}, {}},
        {"huffman one part", Huffman(kTwoSymbols, text), text},
        {"huffman one part, four lengths", Huffman(kFourSymbols, mixed), mixed},
        {"huffman two halves", Huffman(kFourSymbols, mixed, true), mixed},
        {"huffman one symbol is a memset", Array(2, SparseLengths({{'Z', 1}}), 300), Bytes(300, 'Z')},
        {"huffman incomplete code", Huffman({{'a', 2}, {'b', 2}, {'c', 2}}, Repeat("abc", 300)), {}},
        {"huffman code length 12", Huffman({{'a', 1}, {'b', 12}}, Repeat("a", 300)), {}},
        {"huffman split past the payload", brokenSplit, {}},
        {"huffman streams do not meet", extraByte, {}},
        {"huffman reserved header 11", Array(2, Bytes(20, 0xC0), 300), {}},
        {"tans output under 5 bytes", Array(1, Bytes(3, 0), 4), {}},
        {"tans input under 8 bytes", Array(1, Bytes(7, 0), 100), {}},
        {"tans reserved bit", Array(1, Bytes(20, 0x80), 100), {}},
        {"tans weights not summing", Array(1, Bytes(20, 0x00), 100), {}},
        {"rle memset", RleMemset('m', 77), Bytes(77, 'm')},
        {"rle copy and run", rle, Text("abcXXXXX")},
        {"rle output short", Array(3, {0x00, 'X', 'a', 'b', 'c', 0x5C, 0x01}, 9), {}},
        {"rle copy past the literals", Array(3, {0x00, 'a', 0x5C}, 8), {}},
        {"rle run byte without literal", Array(3, {0x00, 0x01, 0x01}, 8), {}},
        {"rle two-byte command cut short", Array(3, {0x00, 0x20}, 8), {}},
        {"recursive concatenation", Array(5, Cat({{0x02}, Stored(Text("abc")), RleMemset('d', 20)}), 23),
         Cat({Text("abc"), Bytes(20, 'd')})},
        {"recursive with one part", Array(5, Cat({{0x01}, RleMemset('d', 20)}), 20), {}},
        {"recursive sizes disagree", Array(5, Cat({{0x02}, Stored(Text("abc")), RleMemset('d', 20)}), 24), {}},
        {"recursive nested 3 deep", Nested(3), Bytes(100000, 'q')},
        {"recursive nested too deep", Nested(40), {}},
        {"multi-array spliced", SplicedMultiArray(), Spliced()},
        {"multi-array source index past the sources", SplicedMultiArray(3), {}},
        {"multi-array source not used up", SplicedMultiArray(1, 1001), {}},
    };
}

TEST(EntropyDecoder, ArraysDecodeOrAreRefused) {
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Filled with a marker value, so bytes the decoder fails to write do not pass as zeros.
        Bytes out(c.capacity, 0xEE);
        codec::entropy::ArrayResult r;
        // A copy exactly the array's size, so a sanitizer sees any read past it.
        const Bytes src = c.array;
        const bool ok = codec::entropy::DecodeArray(src, out, r, codec::entropy::ThreadScratch());
        // For a refused array only the return value is checked; the contents of r and out are left
        // open.
        if (c.expected.empty()) {
            EXPECT_FALSE(ok);
            continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_EQ(r.consumed, src.size());
        ASSERT_EQ(r.size, c.expected.size());
        // Compared through r.data and not out, since the result says where the decoded bytes lie.
        EXPECT_TRUE(std::equal(c.expected.begin(), c.expected.end(), r.data));
    }
}

TEST(EntropyDecoder, StoredArrayMayStayInPlace) {
    const Bytes src = Cat({Stored(Text("abc")), Text("tail")});
    Bytes out(16);
    codec::entropy::ArrayResult r;
    // The final false allows the decoder to skip the copy and point into the input, so src has to
    // outlive r.
    ASSERT_TRUE(codec::entropy::DecodeArray(src, out, r, codec::entropy::ThreadScratch(), 0, false));
    // The short header takes two bytes, so the data starts at offset 2. Consumed is 2 + 3 = 5,
    // which leaves "tail" for the next reader.
    EXPECT_EQ(r.data, src.data() + 2);
    EXPECT_EQ(r.consumed, 5u);
    EXPECT_EQ(r.size, 3u);
}

TEST(EntropyDecoder, DepthParameterCountsTowardTheCap) {
    const Bytes src = Nested(3);
    Bytes out(100000);
    codec::entropy::ArrayResult r;
    auto& scratch = codec::entropy::ThreadScratch();
    // The same bytes succeed from depth 0 and fail when the starting depth is already at the cap,
    // which shows that the caller's depth is added to the array's own nesting.
    EXPECT_TRUE(codec::entropy::DecodeArray(src, out, r, scratch, 0));
    EXPECT_FALSE(codec::entropy::DecodeArray(src, out, r, scratch, codec::entropy::kMaxDepth));
}

}  // namespace
