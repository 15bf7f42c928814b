#include "codec/QuantumDecoder.h"

namespace codec::detail {

// LZ-coded quanta are not decoded yet: only stored and memset blocks are.
bool DecodeQuantum(int /*decoderType*/, std::span<const std::uint8_t> /*payload*/,
                   std::span<std::uint8_t> /*stream*/, std::size_t /*blockOffset*/,
                   std::size_t /*blockLength*/) {
    return false;
}

}  // namespace codec::detail
