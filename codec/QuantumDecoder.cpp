// The quantum layer: a block's payload as a run of 128 KiB sub-chunks, each a
// single entropy-coded array, a raw copy, or an LZ table of the block's codec.
#include "codec/QuantumDecoder.h"

#include <algorithm>
#include <cstring>

#include "codec/EntropyDecoder.h"
#include "codec/Format.h"
#include "codec/LzDecoders.h"

namespace codec::detail {
namespace {

// Walks a block's payload and its output range in step, reading a 24-bit header at each sub-chunk
// to choose how that part of the output is made. The table decoders receive the stream from its
// very start, so sub-chunks must be decoded in order, with all earlier output already in place. A
// failure ends the block at once and leaves what was written before it.
constexpr std::uint32_t kLzFlag = 0x800000;
constexpr std::uint32_t kLzLengthMask = 0x7FFFF;
constexpr std::size_t kSubChunkHeaderSize = 3;
// LZ tables at stream position 0 begin with 8 raw bytes.
constexpr std::size_t kStreamStartBytes = 8;

// The type matters only here: a block made purely of arrays and raw copies decodes without it
// being looked at.
bool DecodeLzSubChunk(int decoderType, std::span<const std::uint8_t> src, int mode,
                      std::span<std::uint8_t> stream, std::size_t offset, std::size_t length) {
    switch (decoderType) {
    case format::kTypeKraken:
        return DecodeKrakenSubChunk(src, mode, stream, offset, length);
    case format::kTypeMermaid:
        return DecodeMermaidSubChunk(src, mode, stream, offset, length);
    case format::kTypeLeviathan:
        return DecodeLeviathanSubChunk(src, mode, stream, offset, length);
    default:
        return false;
    }
}

}  // namespace

bool DecodeQuantum(int decoderType, std::span<const std::uint8_t> payload,
                   std::span<std::uint8_t> stream, std::size_t blockOffset,
                   std::size_t blockLength) {
    // Compared by subtraction, so a huge blockLength cannot wrap the sum and pass.
    if (blockOffset > stream.size() || blockLength > stream.size() - blockOffset) return false;
    const std::size_t end = blockOffset + blockLength;
    std::size_t in = 0;
    for (std::size_t pos = blockOffset; pos < end;) {
        const std::size_t length = std::min(format::kSubChunkSize, end - pos);
        if (payload.size() - in < kSubChunkHeaderSize) return false;
        const std::uint32_t h = format::ReadBE24(payload.data() + in);
        if (!(h & kLzFlag)) {
            // The whole sub-chunk is one array; these bytes start its own header.
            entropy::ArrayResult r;
            // An array that decodes to fewer bytes than the sub-chunk would leave a gap, so its
            // size must match exactly.
            if (!entropy::DecodeArray(payload.subspan(in), stream.subspan(pos, length), r,
                                      entropy::ThreadScratch(), 0, true) ||
                r.size != length)
                return false;
            in += r.consumed;
        } else {
            in += kSubChunkHeaderSize;
            // The low 19 bits are the size and the next four the mode: 0x880064 has the flag set,
            // mode 1 and 100 payload bytes.
            const std::size_t size = h & kLzLengthMask;
            const int mode = int((h >> 19) & 0xF);
            if (size > length || size > payload.size() - in) return false;
            if (size == length) {
                if (mode != 0) return false;
                std::memcpy(stream.data() + pos, payload.data() + in, length);
            } else {
                if (pos == 0 && length < kStreamStartBytes) return false;
                // The view stops at this sub-chunk's end but still begins at stream position 0, so
                // matches can reach earlier blocks.
                if (!DecodeLzSubChunk(decoderType, payload.subspan(in, size), mode,
                                      stream.first(pos + length), pos, length))
                    return false;
            }
            in += size;
        }
        pos += length;
    }
    // Leftover payload bytes make the block invalid, even when its output is complete.
    return in == payload.size();
}

}  // namespace codec::detail
