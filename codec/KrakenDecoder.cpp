#include "codec/LzDecoders.h"

namespace codec::detail {

// Not decoded yet.
bool DecodeKrakenSubChunk(std::span<const std::uint8_t>, int, std::span<std::uint8_t>, std::size_t,
                        std::size_t) {
    return false;
}

}  // namespace codec::detail
