// tANS arrays (not decoded yet).
#include "codec/EntropyInternal.h"

namespace codec::entropy::detail {

bool DecodeTans(std::span<const std::uint8_t>, std::span<std::uint8_t>) { return false; }

}  // namespace codec::entropy::detail
