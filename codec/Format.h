// Constants of the Oodle stream format shared by the decoder and the encoder.
#pragma once

#include <cstddef>
#include <cstdint>

namespace codec::format {

inline constexpr std::size_t kBlockSize = 0x40000;     // raw bytes per block
inline constexpr std::size_t kSubChunkSize = 0x20000;  // raw bytes per LZ sub-chunk

// Block header, byte 0.
inline constexpr std::uint8_t kBlockMagicMask = 0x0F;
inline constexpr std::uint8_t kBlockMagic = 0x0C;
inline constexpr std::uint8_t kBlockReservedMask = 0x30;
inline constexpr std::uint8_t kBlockUncompressedFlag = 0x40;
inline constexpr std::uint8_t kBlockResetFlag = 0x80;

// Block header, byte 1.
inline constexpr std::uint8_t kDecoderTypeMask = 0x7F;
inline constexpr std::uint8_t kQuantumCrcFlag = 0x80;

// Decoder types in the block header (not the API compressor ids).
inline constexpr int kTypeKraken = 6;
inline constexpr int kTypeMermaid = 10;  // Mermaid and Selkie share one bitstream
inline constexpr int kTypeLeviathan = 12;

// Quantum header: a big-endian 24-bit value after the block header.
inline constexpr std::uint32_t kQuantumSizeMask = 0x3FFFF;
inline constexpr std::uint32_t kQuantumMemset = 0x7FFFF;
inline constexpr std::size_t kQuantumHeaderSize = 3;
inline constexpr std::size_t kQuantumCrcSize = 3;

// Worst case per block of our encoder, beyond the raw bytes themselves.
inline constexpr std::size_t kBlockOverhead = 274;

inline std::uint32_t ReadBE24(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | std::uint32_t(p[2]);
}

inline void WriteBE24(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 16);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v);
}

}  // namespace codec::format
