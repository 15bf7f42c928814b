/*
 * Encodes byte arrays with AppendByteArray, decodes them with DecodeArray and compares the bytes,
 * using inputs of different length and symbol distribution.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codec/ByteArrayWriter.h"
#include "codec/EntropyDecoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct ArrayCase {
    std::string name;
    Bytes data;
};

Bytes Text(std::size_t n) {
    static const std::string kText = "<item name=\"Flask of Life\" level=\"12\"/>\n<mod>+25% to Fire</mod>\n";
    Bytes b(n);
    // Steps of 7 through the 64 characters alone would repeat every 64 bytes; i / 13 shifts the
    // position by one more every 13 bytes.
    for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t(kText[(i * 7 + i / 13) % kText.size()]);
    return b;
}

Bytes Random(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = std::uint8_t(rng());
    return b;
}

Bytes Skewed(std::size_t n) {
    std::mt19937 rng(9);
    Bytes b(n);
    // Value k turns up with a chance of about 1 in 2^(k+1), so 0 fills half the array. The top bit
    // is forced on because the builtin is undefined for zero.
    for (auto& x : b) x = std::uint8_t(__builtin_ctz(rng() | 0x80000000u));
    return b;
}

// Our array writer against our entropy decoder: stored and both Huffman forms.
TEST(ByteArrayWriter, ArraysDecodeBack) {
    const std::vector<ArrayCase> cases = {
        {"empty", {}},
        {"one byte", {42}},
        {"text 31", Text(31)},
        {"text 32", Text(32)},
        {"one symbol 1000", Bytes(1000, 'x')},
        {"two symbols", [] { Bytes b(5000, 'a'); b[77] = 'b'; return b; }()},
        {"text 4095", Text(4095)},
        {"text 4096", Text(4096)},
        {"random 5000", Random(5000, 1)},
        {"skewed 100000", Skewed(100'000)},
        {"text 131072", Text(131'072)},
        {"text 262144", Text(262'144)},
    };
    for (const auto& c : cases) {
        Bytes encoded = {0xEE};  // arrays follow other bytes in a table
        codec::detail::AppendByteArray(c.data, encoded);
        // Leaves out the leading marker byte. No encoding may take more room than the stored form.
        EXPECT_LE(encoded.size() - 1, codec::detail::StoredArraySize(c.data.size())) << c.name;
        encoded.push_back(0xEE);  // and are followed by others

        Bytes out(c.data.size() + 16);
        codec::entropy::ArrayResult result;
        const std::span<const std::uint8_t> src(encoded.data() + 1, encoded.size() - 1);
        ASSERT_TRUE(codec::entropy::DecodeArray(src, out, result, codec::entropy::ThreadScratch())) << c.name;
        // Both marker bytes are excluded: the decoder has to find the end of the array itself and
        // leave the trailing byte unread.
        EXPECT_EQ(result.consumed, encoded.size() - 2) << c.name;
        ASSERT_EQ(result.size, c.data.size()) << c.name;
        EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), result.data)) << c.name;
    }
}

}  // namespace
