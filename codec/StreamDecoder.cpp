// The stream layer: blocks of 256 KiB, each stored or carrying one quantum.
#include <cstring>

#include "codec/Format.h"
#include "codec/Oodle.h"
#include "codec/QuantumDecoder.h"

namespace codec {
namespace {

// Rebuilds the output one block at a time, each from a two-byte header followed by stored bytes, a
// single fill byte or a quantum for DecodeQuantum. The size of dst drives the loop, since the
// headers carry no raw length; the caller must know it beforehand. Input and output positions
// advance together, and each read is preceded by a check of the bytes left. OodleLZ_Decompress
// only validates raw pointers and lengths before entering the same path.
bool IsKnownDecoderType(int type) {
    return type == format::kTypeKraken || type == format::kTypeMermaid ||
           type == format::kTypeLeviathan;
}

}  // namespace

// An empty dst skips the loop and gives 0, the same result as a failure. After a failure, dst
// keeps the blocks already decoded.
std::size_t Decompress(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) {
    std::size_t in = 0;
    std::size_t out = 0;
    const std::size_t rawLength = dst.size();

    while (out < rawLength) {
        // Only the last block may be short: 300000 bytes make blocks of 262144 and 37856.
        const std::size_t blockLength = std::min(format::kBlockSize, rawLength - out);
        if (src.size() - in < 2) return 0;
        const std::uint8_t b0 = src[in];
        const std::uint8_t b1 = src[in + 1];
        in += 2;
        if ((b0 & format::kBlockMagicMask) != format::kBlockMagic) return 0;
        if ((b0 & format::kBlockReservedMask) != 0) return 0;

        if (b0 & format::kBlockUncompressedFlag) {
            if (src.size() - in < blockLength) return 0;
            std::memcpy(dst.data() + out, src.data() + in, blockLength);
            in += blockLength;
            out += blockLength;
            continue;
        }

        const int decoderType = b1 & format::kDecoderTypeMask;
        if (!IsKnownDecoderType(decoderType)) return 0;
        const bool hasCrc = (b1 & format::kQuantumCrcFlag) != 0;

        if (src.size() - in < format::kQuantumHeaderSize) return 0;
        const std::uint32_t v = format::ReadBE24(src.data() + in);
        in += format::kQuantumHeaderSize;

        // An all-ones size field is no size but marks a special block; the one accepted form fills
        // the block with the next byte.
        if ((v & format::kQuantumSizeMask) == format::kQuantumSizeMask) {
            if (v != format::kQuantumMemset) return 0;
            if (src.size() - in < 1) return 0;
            std::memset(dst.data() + out, src[in], blockLength);
            in += 1;
            out += blockLength;
            continue;
        }

        // Sizes are stored less one, so a field of 99 means 100 bytes and an empty payload cannot
        // be expressed.
        const std::size_t compressedSize = (v & format::kQuantumSizeMask) + 1;
        if (hasCrc) {
            if (src.size() - in < format::kQuantumCrcSize) return 0;
            in += format::kQuantumCrcSize;  // CRC is not checked (callers pass CRC off)
        }
        if (compressedSize > blockLength) return 0;
        if (src.size() - in < compressedSize) return 0;

        const auto payload = src.subspan(in, compressedSize);
        // A payload as long as its block is a raw copy and has no sub-chunk headers.
        if (compressedSize == blockLength) {
            std::memcpy(dst.data() + out, payload.data(), blockLength);
        } else if (!detail::DecodeQuantum(decoderType, payload, dst, out, blockLength)) {
            return 0;
        }
        in += compressedSize;
        out += blockLength;
    }
    return rawLength;
}

std::intptr_t OodleLZ_Decompress(const void* compBuf, std::intptr_t compBufSize, void* rawBuf,
                                 std::intptr_t rawLen, int /*fuzzSafe*/, int /*checkCrc*/,
                                 int /*verbosity*/, void* /*decBufBase*/,
                                 std::intptr_t /*decBufSize*/, void* /*callback*/,
                                 void* /*callbackUserData*/, void* /*decoderMemory*/,
                                 std::intptr_t /*decoderMemorySize*/, int /*threadPhase*/) {
    // Checked before the casts below, which would turn a negative length into a huge one.
    if (compBufSize < 0 || rawLen < 0) return 0;
    if ((compBufSize > 0 && compBuf == nullptr) || (rawLen > 0 && rawBuf == nullptr)) return 0;
    if (rawLen == 0) return 0;  // the library treats an empty request as a failed decode
    const std::span<const std::uint8_t> src(static_cast<const std::uint8_t*>(compBuf),
                                            std::size_t(compBufSize));
    const std::span<std::uint8_t> dst(static_cast<std::uint8_t*>(rawBuf), std::size_t(rawLen));
    return std::intptr_t(Decompress(src, dst));
}

}  // namespace codec
