// Public entry points of our Oodle-format codec. The three functions take the
// same arguments, in the same order, as the closed library's exports, so the
// codec bridge can bind either this codec or a library file given by path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace codec {

// Compressor ids as the library's API numbers them.
enum class Compressor : int {
    None = 3,
    Kraken = 8,
    Mermaid = 9,
    Selkie = 11,
    Hydra = 12,
    Leviathan = 13,
};

enum class Level : int {
    None = 0,
    SuperFast = 1,
    VeryFast = 2,
    Fast = 3,
    Normal = 4,
};

// Decodes one stream into exactly dst.size() bytes. Returns dst.size() on
// success, 0 on an invalid stream. Never reads outside src, never writes
// outside dst; trailing bytes after the stream are ignored.
std::size_t Decompress(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst);

// Compresses src into dst, which must hold CompressedBoundFor(src.size()) bytes.
// Returns the compressed length, or 0 when dst is too small or the compressor
// is not one we write.
std::size_t Compress(Compressor compressor, Level level, std::span<const std::uint8_t> src,
                     std::span<std::uint8_t> dst);

// The worst case Compress can write for rawLength bytes (a true upper bound).
std::size_t CompressedBoundFor(std::size_t rawLength);

// Library-shaped exports (pointer-sized signed lengths, 64-bit results).
std::intptr_t OodleLZ_Decompress(const void* compBuf, std::intptr_t compBufSize, void* rawBuf,
                                 std::intptr_t rawLen, int fuzzSafe, int checkCrc, int verbosity,
                                 void* decBufBase, std::intptr_t decBufSize, void* callback,
                                 void* callbackUserData, void* decoderMemory,
                                 std::intptr_t decoderMemorySize, int threadPhase);

std::intptr_t OodleLZ_Compress(int compressor, const void* rawBuf, std::intptr_t rawLen,
                               void* compBuf, int level, const void* options,
                               const void* dictionaryBase, const void* longRangeMatcher,
                               void* scratchMem, std::intptr_t scratchSize);

std::intptr_t OodleLZ_GetCompressedBufferSizeNeeded(int compressor, std::intptr_t rawLen);

}  // namespace codec
