// The stream writer. Until an LZ encoder is in place every block is stored.
#include <cstring>

#include "codec/Format.h"
#include "codec/Oodle.h"

namespace codec {

std::size_t CompressedBoundFor(std::size_t rawLength) {
    const std::size_t blocks = (rawLength + format::kBlockSize - 1) / format::kBlockSize;
    return rawLength + blocks * format::kBlockOverhead;
}

namespace {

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

}  // namespace

std::size_t Compress(Compressor compressor, Level /*level*/, std::span<const std::uint8_t> src,
                     std::span<std::uint8_t> dst) {
    if (!IsWritable(compressor)) return 0;
    if (dst.size() < CompressedBoundFor(src.size())) return 0;
    const std::uint8_t type = DecoderTypeFor(compressor);
    std::size_t out = 0;
    for (std::size_t in = 0; in < src.size(); in += format::kBlockSize) {
        const std::size_t n = std::min(format::kBlockSize, src.size() - in);
        dst[out++] = std::uint8_t(format::kBlockMagic | format::kBlockUncompressedFlag |
                                  (in == 0 ? format::kBlockResetFlag : 0));
        dst[out++] = type;
        std::memcpy(dst.data() + out, src.data() + in, n);
        out += n;
    }
    return out;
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
    return std::intptr_t(Compress(Compressor(compressor), Level(level), src, dst));
}

std::intptr_t OodleLZ_GetCompressedBufferSizeNeeded(int /*compressor*/, std::intptr_t rawLen) {
    if (rawLen < 0) return 0;
    return std::intptr_t(CompressedBoundFor(std::size_t(rawLen)));
}

}  // namespace codec
