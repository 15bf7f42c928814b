// Huffman coding of one byte array (entropy type 2: one part, three
// interleaved bit streams, code lengths in the older header format).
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

// The array's Huffman payload (code-length header, split, three streams),
// without the array header. Empty when coding would not beat `limit` bytes.
std::vector<std::uint8_t> EncodeHuffmanPayload(std::span<const std::uint8_t> data,
                                               std::size_t limit);

}  // namespace codec::detail
