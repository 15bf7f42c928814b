// Hook between the stream layer and the LZ decoders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace codec::detail {

// Decodes the compressed payload of one quantum (its 128 KiB sub-chunks) of the
// given decoder type. `stream` is the whole output of this call; the quantum
// covers [blockOffset, blockOffset + blockLength) and may refer back to any
// byte before it. Returns false on an invalid payload.
bool DecodeQuantum(int decoderType, std::span<const std::uint8_t> payload,
                   std::span<std::uint8_t> stream, std::size_t blockOffset,
                   std::size_t blockLength);

}  // namespace codec::detail
