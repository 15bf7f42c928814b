/*
 * Checks that the encoder's code lengths form usable prefix codes, then that whole payloads are
 * kept or dropped by size. Small builders make extreme histograms, and one loop holds each result
 * to the same rules. The payload test runs separately on fixed noise and on a constant byte.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/HuffmanEncoder.h"

namespace {

using codec::detail::Histogram;

struct LengthCase {
    std::string name;
    Histogram counts;
};

Histogram Counts(std::initializer_list<std::pair<int, std::uint32_t>> entries) {
    Histogram h{};
    for (auto [symbol, count] : entries) h[symbol] = count;
    return h;
}

// Counts 1, 1, 2, 3, 5 and so on give the deepest Huffman tree: 30 symbols would need 29 bits
// without a limit, so the length cap has to act.
Histogram Fibonacci(int symbols) {
    Histogram h{};
    std::uint32_t a = 1, b = 1;
    for (int s = 0; s < symbols; ++s) {
        h[s] = a;
        const std::uint32_t next = a + b;
        a = b;
        b = next;
    }
    return h;
}

Histogram Flat() {
    Histogram h{};
    h.fill(1000);
    return h;
}

// Every code must be complete (Kraft sum exactly 1), at most 11 bits long,
// and give a length to each symbol that occurs.
TEST(HuffmanEncoder, CodeLengthsAreCompleteAndLimited) {
    const std::vector<LengthCase> cases = {
        {"empty", Histogram{}},
        {"one symbol", Counts({{65, 500}})},
        {"two symbols", Counts({{0, 1}, {255, 1000000}})},
        {"fibonacci 30", Fibonacci(30)},
        {"flat 256", Flat()},
    };
    for (const auto& c : cases) {
        const auto lengths = codec::detail::BuildCodeLengths(c.counts);
        std::uint32_t kraft = 0;
        int used = 0;
        for (int s = 0; s < 256; ++s) {
            if (c.counts[s] != 0) {
                EXPECT_GT(lengths[s], 0) << c.name << " symbol " << s;
            }
            if (lengths[s] == 0) continue;
            EXPECT_LE(lengths[s], codec::detail::kHuffmanMaxCodeLength) << c.name;
            // A code of length n takes 2^(max - n) units; with a maximum of 11, two 1-bit codes
            // add 1024 each and reach 2048 exactly.
            kraft += 1u << (codec::detail::kHuffmanMaxCodeLength - lengths[s]);
            ++used;
        }
        // Holds for the empty and one-symbol histograms too, so unused symbols must receive codes
        // there.
        EXPECT_GE(used, 2) << c.name;
        EXPECT_EQ(kraft, 1u << codec::detail::kHuffmanMaxCodeLength) << c.name;
    }
}

TEST(HuffmanEncoder, PayloadIsDroppedWhenItDoesNotPay) {
    std::vector<std::uint8_t> random(4096);
    std::uint32_t x = 12345;
    for (auto& b : random) b = std::uint8_t((x = x * 1103515245u + 12345u) >> 16);
    EXPECT_TRUE(codec::detail::EncodeHuffmanPayload(random, random.size()).bytes.empty());

    const std::vector<std::uint8_t> text(4096, 'e');
    const auto payload = codec::detail::EncodeHuffmanPayload(text, text.size());
    ASSERT_FALSE(payload.bytes.empty());
    // At one bit each, 4096 symbols take 512 bytes; 16 more are allowed for headers.
    EXPECT_LT(payload.bytes.size(), 4096u / 8 + 16);
}

}  // namespace
