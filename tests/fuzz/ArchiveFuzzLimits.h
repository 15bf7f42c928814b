// What the archive fuzz targets agree to decode. The formats allow sizes up
// to 2 GiB that a few hostile bytes can claim; allocating those is what the
// format permits, not a fault, and would only slow the search down.
#pragma once

#include <cstdint>

namespace twfuzz {

inline constexpr std::int64_t kMaxDecodedBytes = 8 << 20;

}  // namespace twfuzz
