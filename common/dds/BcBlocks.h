// Decoders of single 4x4 blocks of the block-compressed formats. Each writes
// 16 pixels, row by row, as blue, green, red, alpha bytes (64 bytes).
//
// Rounding follows the common reference decoders: 5- and 6-bit endpoints are
// widened by bit replication, interpolated colours and alphas are divided as
// integers (truncating), and BC2/BC3 colour blocks always use the four-colour
// mode.
#pragma once

#include <cstdint>

namespace tw::dds {

inline constexpr int kBc1BlockBytes = 8;
inline constexpr int kBc2BlockBytes = 16;
inline constexpr int kBc3BlockBytes = 16;
inline constexpr int kBc7BlockBytes = 16;

void DecodeBc1Block(const std::uint8_t* block, std::uint8_t* bgra);
void DecodeBc2Block(const std::uint8_t* block, std::uint8_t* bgra);
void DecodeBc3Block(const std::uint8_t* block, std::uint8_t* bgra);
// The reserved mode (no mode bit in the first byte) gives transparent black.
void DecodeBc7Block(const std::uint8_t* block, std::uint8_t* bgra);

}  // namespace tw::dds
