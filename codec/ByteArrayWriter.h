// Writes the byte arrays inside an LZ table: stored, or Huffman-coded when
// that is smaller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace codec::detail {

// Bytes a stored array of n bytes takes, header included: the most any
// array written by AppendByteArray can take.
inline std::size_t StoredArraySize(std::size_t n) { return n + (n <= 0xFFF ? 2 : 3); }

// Appends `data` (at most 256 KiB) as one byte array to out: Huffman-coded
// where it pays, else stored.
void AppendByteArray(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);

// Appends `data` stored.
void AppendStoredArray(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);

}  // namespace codec::detail
