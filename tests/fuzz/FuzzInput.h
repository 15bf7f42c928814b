// How a fuzz input is read: three little-endian bytes give the raw length
// (below 512 KiB, so two blocks with shared history fit), the rest is the stream.
#pragma once

#include <cstddef>
#include <cstdint>

namespace twfuzz {

inline constexpr std::size_t kLengthBytes = 3;
inline constexpr std::size_t kMaxRawLength = 0x7FFFF;

inline std::size_t RawLength(const std::uint8_t* data) {
    return (std::size_t(data[0]) | (std::size_t(data[1]) << 8) | (std::size_t(data[2]) << 16)) &
           kMaxRawLength;
}

}  // namespace twfuzz
