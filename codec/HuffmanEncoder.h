// Huffman coding of one byte array (entropy types 2 and 4: one part or two
// halves of three interleaved bit streams, code lengths in the older header
// format).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace codec::detail {

inline constexpr int kHuffmanMaxCodeLength = 11;

using Histogram = std::array<std::uint32_t, 256>;

// Code lengths (0 = unused) of a length-limited Huffman code for the counts;
// at least two symbols get a length, so the code is always complete.
std::array<std::uint8_t, 256> BuildCodeLengths(const Histogram& counts);

// Entropy types of the array header.
inline constexpr std::uint32_t kHuffmanOnePart = 2;
inline constexpr std::uint32_t kHuffmanTwoHalves = 4;
// Arrays this long are coded in two halves, as the library's own Mermaid
// output does: the decoder then runs six streams instead of three.
inline constexpr std::size_t kTwoHalvesFrom = 4096;

struct HuffmanPayload {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> bytes;  // empty when coding does not pay
};

// The array's Huffman payload (code-length header, then the stream triple,
// or two triples), without the array header. Empty bytes when coding would
// not beat `limit` bytes.
HuffmanPayload EncodeHuffmanPayload(std::span<const std::uint8_t> data, std::size_t limit);

}  // namespace codec::detail
