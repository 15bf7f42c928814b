// The byte arrays inside the Kraken and Mermaid LZ tables.
#include "codec/LzCommon.h"

namespace codec::detail {

// Only stored arrays for now; the entropy layer replaces this.
bool ReadLzArray(LzCursor& in, std::uint8_t* out, std::size_t limit, std::size_t& decodedSize) {
    std::uint8_t b0 = 0;
    if (!in.Peek(b0) || in.Remaining() < 2) return false;
    if (((b0 >> 4) & 7) != 0) return false;
    std::size_t size = 0;
    const std::uint8_t* p = in.Here();
    if (b0 >= 0x80) {
        size = ((std::size_t(p[0]) << 8) | p[1]) & 0xFFF;
        in.Skip(2);
    } else {
        if (in.Remaining() < 3) return false;
        size = (std::size_t(p[0]) << 16) | (std::size_t(p[1]) << 8) | p[2];
        if (size & ~std::size_t(0x3FFFF)) return false;
        in.Skip(3);
    }
    if (size > limit || size > in.Remaining()) return false;
    std::memcpy(out, in.Here(), size);
    in.Skip(size);
    decodedSize = size;
    return true;
}

}  // namespace codec::detail
