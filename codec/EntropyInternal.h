// Decoders of the individual entropy types, called by DecodeArray once the
// array header has given the exact payload and output sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/EntropyDecoder.h"

namespace codec::entropy::detail {

// Huffman, one part (type 2) or two halves (type 4). `src` is the payload.
bool DecodeHuffman(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, bool twoHalves);

// tANS (type 1).
bool DecodeTans(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst);

}  // namespace codec::entropy::detail
