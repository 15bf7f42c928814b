// The byte arrays inside the Kraken and Mermaid LZ tables.
#include "codec/EntropyDecoder.h"
#include "codec/LzCommon.h"

namespace codec::detail {

// Stored arrays are copied too, so every array the LZ loops read lies in our
// scratch with kLzSlack readable bytes behind it.
bool ReadLzArray(LzCursor& in, std::uint8_t* out, std::size_t limit, std::size_t& decodedSize) {
    entropy::ArrayResult r;
    if (!entropy::DecodeArray(in.Rest(), {out, limit}, r, entropy::ThreadScratch(), 0, true)) return false;
    if (r.data != out) return false;
    decodedSize = r.size;
    return in.Skip(r.consumed);
}

}  // namespace codec::detail
