// Mermaid and Selkie LZ sub-chunks (one bitstream): literal and command
// arrays, near and far offsets, then the command loop per 64 KiB half.
#include <algorithm>
#include <bit>
#include <cstring>

#include "codec/Format.h"
#include "codec/LzCommon.h"
#include "codec/LzDecoders.h"
#include "codec/MermaidLoop.h"

namespace codec::detail {
namespace {

using format::kSubChunkSize;

constexpr std::size_t kMinTableSize = 10;
// Far offsets grow a fourth byte once a half starts this deep in the stream.
constexpr std::uint64_t kFarOffsetLongFrom = 0xC00000;
constexpr std::uint32_t kNearOffsetsCoded = 0xFFFF;
constexpr std::uint32_t kFarCountEscape = 4095;

struct MermaidScratch {
    LzScratchArray<std::uint8_t> literals, commands, nearHigh, nearLow, nearCombined;
    LzScratchArray<std::uint32_t> far[2];
};

MermaidScratch& ThreadScratch() {
    thread_local MermaidScratch scratch;
    return scratch;
}

// Far offsets of one half; each counts back from the half's start, which is
// `halfStart` bytes into the stream.
bool ReadFarOffsets(LzCursor& in, std::size_t count, std::uint64_t halfStart, std::uint32_t* out) {
    const bool longForm = halfStart >= kFarOffsetLongFrom - 1;
    if (!longForm && count < in.Remaining() / 3) {
        // All 3-byte offsets: each read as 4 bytes, the last of which lies
        // inside the payload (3 * count + 1 <= Remaining()); one range test for
        // the lot instead of one per offset.
        const std::uint8_t* p = in.Here();
        std::uint32_t highest = 0;
        std::size_t i = 0;
        bool beyond = false;
        // halfStart < kFarOffsetLongFrom - 1 here, below 2^31.
        if (count >= 4 && MermaidWindowAvailable())
            i = ReadFarOffsetsWide(p, count, in.Remaining(), std::uint32_t(halfStart), out, beyond);
        for (; i < count; ++i) {
            std::uint32_t off;
            std::memcpy(&off, p + 3 * i, 4);
            if constexpr (std::endian::native == std::endian::big) off = __builtin_bswap32(off);
            off &= 0xFFFFFF;
            highest = std::max(highest, off);
            out[i] = off;
        }
        return !beyond && highest <= halfStart && in.Skip(3 * count);
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t off = 0;
        if (!in.ReadLE24(off)) return false;
        if (longForm && off >= kFarOffsetLongFrom) {
            std::uint8_t extra = 0;
            if (!in.ReadU8(extra)) return false;
            off += std::uint32_t(extra) << 22;
        }
        if (off > halfStart) return false;
        out[i] = off;
    }
    return true;
}

bool ReadMermaidTable(LzCursor& in, std::size_t offset, std::size_t length, MermaidScratch& s,
                      MermaidTable& t) {
    std::size_t n = 0;
    std::uint8_t* lits = s.literals.Reserve(length);
    if (!ReadLzArray(in, lits, length, n)) return false;
    t.literals = lits;
    t.literalCount = n;

    std::uint8_t* cmds = s.commands.Reserve(length);
    if (!ReadLzArray(in, cmds, length, n)) return false;
    t.commands = cmds;
    t.commandCount = n;

    t.secondHalfCommand = t.commandCount;
    if (length > kHalfSize) {
        std::uint32_t split = 0;
        if (!in.ReadLE16(split) || split > t.commandCount) return false;
        t.secondHalfCommand = split;
    }

    std::uint32_t nearCount = 0;
    if (!in.ReadLE16(nearCount)) return false;
    if (nearCount == kNearOffsetsCoded) {
        std::uint8_t* high = s.nearHigh.Reserve(length / 2);
        std::uint8_t* low = s.nearLow.Reserve(length / 2);
        std::size_t highCount = 0, lowCount = 0;
        if (!ReadLzArray(in, high, length / 2, highCount)) return false;
        if (!ReadLzArray(in, low, length / 2, lowCount) || lowCount != highCount) return false;
        std::uint8_t* combined = s.nearCombined.Reserve(2 * lowCount);
        for (std::size_t i = 0; i < lowCount; ++i) {
            combined[2 * i] = low[i];
            combined[2 * i + 1] = high[i];
        }
        t.nearOffsets = combined;
        t.nearCount = lowCount;
    } else {
        t.nearOffsets = in.Here();
        t.nearCount = nearCount;
        if (!in.Skip(2 * std::size_t(nearCount))) return false;
    }

    std::uint32_t farCounts = 0;
    if (!in.ReadLE24(farCounts)) return false;
    std::uint32_t count[2] = {farCounts >> 12, farCounts & 0xFFF};
    for (auto& c : count) {
        if (farCounts != 0 && c == kFarCountEscape && !in.ReadLE16(c)) return false;
    }
    for (int h = 0; h < 2; ++h) {
        std::uint32_t* far = s.far[h].Reserve(count[h]);
        if (!ReadFarOffsets(in, count[h], std::uint64_t(offset) + h * kHalfSize, far)) return false;
        t.far[h] = far;
        t.farCount[h] = count[h];
    }
    return true;
}

}  // namespace

bool DecodeMermaidSubChunk(std::span<const std::uint8_t> src, int mode, std::span<std::uint8_t> stream,
                           std::size_t offset, std::size_t length) {
    if (mode != 0 && mode != 1) return false;
    if (offset > stream.size() || length > stream.size() - offset) return false;
    if (length > kSubChunkSize) return false;
    if (src.size() < kMinTableSize) return false;

    LzCursor in(src);
    if (offset == 0) {
        // The stream's first 8 bytes are stored in front of the table.
        if (length < 8) return false;
        std::memcpy(stream.data(), src.data(), 8);
        in.Skip(8);
    } else if (offset < 8) {
        return false;  // sub-chunks start at 0 or at a multiple of 128 KiB
    }

    MermaidScratch& scratch = ThreadScratch();
    MermaidTable table{};
    if (!ReadMermaidTable(in, offset, length, scratch, table)) return false;
    if (mode == 0 && MermaidWindowAvailable()) {
        return RunMermaidDeltaWindowed(table, in.Rest(), stream.data(), offset, length);
    }
    LengthBytes lengths(in.Rest());
    return mode == 0 ? RunMermaidCommands<true, false>(table, lengths, stream.data(), offset, length)
                     : RunMermaidCommands<false, false>(table, lengths, stream.data(), offset, length);
}

}  // namespace codec::detail
