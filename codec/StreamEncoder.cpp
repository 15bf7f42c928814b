// The stream writer: 256 KiB blocks, each LZ-coded by the Mermaid encoder or
// stored when that does not pay (or does not decode back).
#include "codec/StreamEncoder.h"

#include <cstring>
#include <vector>

#include "codec/Format.h"
#include "codec/MermaidEncoder.h"
#include "codec/Oodle.h"
#include "codec/QuantumDecoder.h"

namespace codec {

// Writes the block format that Decompress reads, storing a block raw whenever its coded form is
// not shorter or fails the trial decode. That fallback is what lets the bound depend on the raw
// length alone: the block count is rounded up, so 300000 bytes pay the overhead twice. Compress
// tests dst against this bound once, and the block writers then rely on it without further checks.
// The largest coded block has a payload one byte under its raw size plus two headers, and the
// overhead per block must cover that too.
std::size_t CompressedBoundFor(std::size_t rawLength) {
    const std::size_t blocks = (rawLength + format::kBlockSize - 1) / format::kBlockSize;
    return rawLength + blocks * format::kBlockOverhead;
}

namespace {

// The default serves Mermaid and Selkie; ids that cannot be written are turned away by IsWritable
// before this is called.
std::uint8_t DecoderTypeFor(Compressor compressor) {
    switch (compressor) {
        case Compressor::Kraken: return format::kTypeKraken;
        case Compressor::Leviathan: return format::kTypeLeviathan;
        default: return format::kTypeMermaid;
    }
}

bool IsWritable(Compressor compressor) {
    switch (compressor) {
        case Compressor::Kraken:
        case Compressor::Mermaid:
        case Compressor::Selkie:
        case Compressor::Leviathan: return true;
        default: return false;
    }
}

// Needs 2 + raw.size() bytes at out. No length is written, so raw must be a full block unless it
// is the last one. The reset flag goes on the stream's first block only.
std::size_t WriteStoredBlock(std::uint8_t type, bool first, std::span<const std::uint8_t> raw,
                             std::uint8_t* out) {
    out[0] = std::uint8_t(format::kBlockMagic | format::kBlockUncompressedFlag |
                          (first ? format::kBlockResetFlag : 0));
    out[1] = type;
    std::memcpy(out + 2, raw.data(), raw.size());
    return 2 + raw.size();
}

// Stored blocks only: the writer for the codecs we have no encoder for.
std::size_t WriteStoredStream(std::uint8_t type, std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) {
    std::size_t out = 0;
    for (std::size_t in = 0; in < src.size(); in += format::kBlockSize) {
        const std::size_t n = std::min(format::kBlockSize, src.size() - in);
        out += WriteStoredBlock(type, in == 0, src.subspan(in, n), dst.data() + out);
    }
    return out;
}

}  // namespace

namespace detail {
namespace {

// Fixes the decoder type, which gives the function the shape WriteMermaidStream takes as its
// check.
bool DecodeMermaidQuantum(std::span<const std::uint8_t> payload, std::span<std::uint8_t> stream,
                          std::size_t offset, std::size_t length) {
    return DecodeQuantum(format::kTypeMermaid, payload, stream, offset, length);
}

}  // namespace

// A null check skips the trial decode and its buffer. Otherwise each coded block is decoded and
// compared before it is accepted.
std::size_t WriteMermaidStream(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst,
                               BlockDecoder check) {
    const bool verify = check != nullptr;
    MermaidEncoder encoder(src);
    std::vector<std::uint8_t> payload;
    payload.reserve(format::kBlockSize + 1024);
    // What a decoder holds after each block: the input itself, as far as it got.
    std::vector<std::uint8_t> decoded;
    // Sized for the whole input, not one block, because matches may refer back into earlier
    // blocks.
    if (verify) decoded.resize(src.size());

    std::size_t out = 0;
    for (std::size_t in = 0; in < src.size(); in += format::kBlockSize) {
        const std::size_t n = std::min(format::kBlockSize, src.size() - in);
        const auto raw = src.subspan(in, n);
        payload.clear();
        // One encoder serves the whole stream and sees the blocks in order, including those that
        // end up stored.
        encoder.EncodeBlock(in, n, payload);

        // Must be strictly smaller: the decoder takes a payload of exactly n bytes for a raw copy,
        // not for coded data.
        bool useLz = payload.size() < n;
        if (useLz && verify) {
            // The bytes are compared only if decoding succeeded, so either kind of mismatch falls
            // back to a stored block.
            useLz = check(payload, decoded, in, n) &&
                    std::memcmp(decoded.data() + in, raw.data(), n) == 0;
            // A failed trial may leave wrong bytes behind. Putting the input back keeps later
            // blocks checked against what a real decoder would hold, since this block is then
            // stored raw.
            std::memcpy(decoded.data() + in, raw.data(), n);
        } else if (verify) {
            // No trial ran, but later matches may still point into this block, so its bytes must
            // be present.
            std::memcpy(decoded.data() + in, raw.data(), n);
        }
        if (!useLz) {
            out += WriteStoredBlock(format::kTypeMermaid, in == 0, raw, dst.data() + out);
            continue;
        }
        dst[out++] = std::uint8_t(format::kBlockMagic | (in == 0 ? format::kBlockResetFlag : 0));
        dst[out++] = format::kTypeMermaid;
        // Stored less one, as the decoder adds it back: a 1000-byte payload is written as 999. The
        // type byte carries no CRC flag, so the payload follows directly.
        format::WriteBE24(dst.data() + out, std::uint32_t(payload.size() - 1));
        out += format::kQuantumHeaderSize;
        std::memcpy(dst.data() + out, payload.data(), payload.size());
        out += payload.size();
    }
    return out;
}

}  // namespace detail

std::size_t Compress(Compressor compressor, Level /*level*/, std::span<const std::uint8_t> src,
                     std::span<std::uint8_t> dst) {
    if (!IsWritable(compressor)) return 0;
    // The full bound is required even if the result would turn out much shorter, because the
    // writers do not check dst as they go.
    if (dst.size() < CompressedBoundFor(src.size())) return 0;
    // Mermaid and Selkie share one bitstream; the other codecs are written stored,
    // and so is input beyond the match finder's 32-bit positions.
    const bool mermaid = compressor == Compressor::Mermaid || compressor == Compressor::Selkie;
    // The test is strict, so input of exactly the limit is stored.
    if (mermaid && src.size() < detail::kMaxMatchFinderInput)
        return detail::WriteMermaidStream(src, dst, detail::DecodeMermaidQuantum);
    return WriteStoredStream(DecoderTypeFor(compressor), src, dst);
}

std::intptr_t OodleLZ_Compress(int compressor, const void* rawBuf, std::intptr_t rawLen,
                               void* compBuf, int level, const void* /*options*/,
                               const void* /*dictionaryBase*/, const void* /*longRangeMatcher*/,
                               void* /*scratchMem*/, std::intptr_t /*scratchSize*/) {
    if (rawLen < 0 || (rawLen > 0 && (rawBuf == nullptr || compBuf == nullptr))) return 0;
    if (rawLen == 0) return 0;
    const std::span<const std::uint8_t> src(static_cast<const std::uint8_t*>(rawBuf),
                                            std::size_t(rawLen));
    // The library's contract: compBuf holds the bound for rawLen.
    const std::span<std::uint8_t> dst(static_cast<std::uint8_t*>(compBuf),
                                      CompressedBoundFor(std::size_t(rawLen)));
    // An id outside the enum passes the cast and is then refused by IsWritable, giving 0.
    return std::intptr_t(Compress(Compressor(compressor), Level(level), src, dst));
}

// The compressor makes no difference, since each one may fall back to stored blocks.
std::intptr_t OodleLZ_GetCompressedBufferSizeNeeded(int /*compressor*/, std::intptr_t rawLen) {
    if (rawLen < 0) return 0;
    return std::intptr_t(CompressedBoundFor(std::size_t(rawLen)));
}

}  // namespace codec
