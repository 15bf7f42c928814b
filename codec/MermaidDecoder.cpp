// Mermaid and Selkie LZ sub-chunks (one bitstream): literal and command
// arrays, near and far offsets, then the command loop per 64 KiB half.
#include "codec/Format.h"
#include "codec/LzCommon.h"
#include "codec/LzDecoders.h"

namespace codec::detail {
namespace {

using format::kSubChunkSize;

constexpr std::size_t kHalfSize = 0x10000;
constexpr std::size_t kMinTableSize = 10;
// Far offsets grow a fourth byte once a half starts this deep in the stream.
constexpr std::uint64_t kFarOffsetLongFrom = 0xC00000;
constexpr std::uint32_t kNearOffsetsCoded = 0xFFFF;
constexpr std::uint32_t kFarCountEscape = 4095;
// A short token writes at most 7 literals and 15 match bytes.
constexpr std::size_t kShortTokenRoom = 7 + 16;

struct MermaidScratch {
    LzScratchArray<std::uint8_t> literals, commands, nearHigh, nearLow, nearCombined;
    LzScratchArray<std::uint32_t> far[2];
};

MermaidScratch& ThreadScratch() {
    thread_local MermaidScratch scratch;
    return scratch;
}

struct MermaidTable {
    const std::uint8_t* literals;
    std::size_t literalCount;
    const std::uint8_t* commands;
    std::size_t commandCount;
    std::size_t secondHalfCommand;  // index of the first command of the second half
    const std::uint8_t* nearOffsets;  // little-endian u16 values
    std::size_t nearCount;
    const std::uint32_t* far[2];
    std::size_t farCount[2];
};

inline std::uint32_t LoadLE16(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
}

// Far offsets of one half; each counts back from the half's start, which is
// `halfStart` bytes into the stream.
bool ReadFarOffsets(LzCursor& in, std::size_t count, std::uint64_t halfStart, std::uint32_t* out) {
    const bool longForm = halfStart >= kFarOffsetLongFrom - 1;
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

// The length bytes that extend the long tokens.
class LengthBytes {
public:
    explicit LengthBytes(std::span<const std::uint8_t> bytes)
        : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    bool Read(std::size_t& v) {
        if (p_ == end_) return false;
        v = *p_++;
        if (v > 251) {
            if (end_ - p_ < 2) return false;
            v += 4 * std::size_t(LoadLE16(p_));
            p_ += 2;
        }
        return true;
    }
    bool AtEnd() const { return p_ == end_; }

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
};

struct MermaidState {
    const std::uint8_t* lit;
    const std::uint8_t* litEnd;
    const std::uint8_t* near;
    const std::uint8_t* nearEnd;
    std::size_t recent;  // distance of the last match
};

template <bool kDeltaLiterals>
inline void PutLiterals(std::uint8_t* dst, const std::uint8_t* end, const std::uint8_t* lit,
                        std::size_t len, std::size_t recent) {
    if constexpr (kDeltaLiterals) {
        AddLiterals(dst, end, lit, len, recent);
    } else {
        CopyLiterals(dst, end, lit, len);
    }
}

// Decodes out[pos, halfEnd) with the half's commands and far offsets.
// `chunkEnd` bounds the overshoot of the wide copies.
template <bool kDeltaLiterals>
bool RunMermaidHalf(MermaidState& st, LengthBytes& lengths, const std::uint8_t* cmd,
                    const std::uint8_t* cmdEnd, const std::uint32_t* far,
                    const std::uint32_t* farEnd, std::uint8_t* out, std::size_t halfStart,
                    std::size_t pos, std::size_t halfEnd, std::size_t chunkEnd) {
    std::uint8_t* dst = out + pos;
    std::uint8_t* const dstHalfEnd = out + halfEnd;
    const std::uint8_t* const dstEnd = out + chunkEnd;
    const std::uint8_t* const halfBegin = out + halfStart;
    const std::uint8_t* lit = st.lit;
    const std::uint8_t* near = st.near;
    std::size_t recent = st.recent;

    for (; cmd != cmdEnd; ++cmd) {
        const std::uint32_t c = *cmd;
        if (c >= 24) {
            const std::size_t litLen = c & 7;
            const std::size_t matchLen = (c >> 3) & 15;
            if (litLen > std::size_t(st.litEnd - lit) ||
                litLen + matchLen > std::size_t(dstHalfEnd - dst)) {
                return false;
            }
            // With room for 16 literal and 16 match bytes after them, both
            // copies of a short token are one 16-byte step each.
            const bool roomy = std::size_t(dstEnd - dst) >= kShortTokenRoom;
            if (!kDeltaLiterals && roomy) {
                std::memcpy(dst, lit, 16);
            } else {
                PutLiterals<kDeltaLiterals>(dst, dstEnd, lit, litLen, recent);
            }
            dst += litLen;
            lit += litLen;
            if (!(c & 0x80)) {
                if (near == st.nearEnd) return false;
                recent = LoadLE16(near);
                near += 2;
            }
            if (recent - 1 >= std::size_t(dst - out)) return false;
            if (roomy && recent >= 16) {
                std::memcpy(dst, dst - recent, 16);
            } else {
                CopyMatch(dst, dstEnd, recent, matchLen);
            }
            dst += matchLen;
        } else if (c > 2) {
            const std::size_t matchLen = c + 5;
            if (far == farEnd) return false;
            const std::size_t d = std::size_t(dst - halfBegin) + *far++;
            if (d == 0 || matchLen > std::size_t(dstHalfEnd - dst)) return false;
            CopyMatch(dst, dstEnd, d, matchLen);
            dst += matchLen;
            recent = d;
        } else {
            std::size_t extra = 0;
            if (!lengths.Read(extra)) return false;
            if (c == 0) {
                const std::size_t litLen = 64 + extra;
                if (litLen > std::size_t(st.litEnd - lit) || litLen > std::size_t(dstHalfEnd - dst)) {
                    return false;
                }
                PutLiterals<kDeltaLiterals>(dst, dstEnd, lit, litLen, recent);
                dst += litLen;
                lit += litLen;
                continue;
            }
            std::size_t d;
            std::size_t matchLen;
            if (c == 1) {
                matchLen = 91 + extra;
                if (near == st.nearEnd) return false;
                d = LoadLE16(near);
                near += 2;
                if (d - 1 >= std::size_t(dst - out)) return false;
            } else {
                matchLen = 29 + extra;
                if (far == farEnd) return false;
                d = std::size_t(dst - halfBegin) + *far++;
                if (d == 0) return false;
            }
            if (matchLen > std::size_t(dstHalfEnd - dst)) return false;
            CopyMatch(dst, dstEnd, d, matchLen);
            dst += matchLen;
            recent = d;
        }
    }

    const std::size_t finalLen = std::size_t(dstHalfEnd - dst);
    if (finalLen > std::size_t(st.litEnd - lit)) return false;
    PutLiterals<kDeltaLiterals>(dst, dstEnd, lit, finalLen, recent);
    st.lit = lit + finalLen;
    st.near = near;
    st.recent = recent;
    return true;
}

template <bool kDeltaLiterals>
bool RunMermaidCommands(const MermaidTable& t, LengthBytes& lengths, std::uint8_t* out,
                        std::size_t offset, std::size_t length) {
    MermaidState st{t.literals, t.literals + t.literalCount, t.nearOffsets,
                    t.nearOffsets + 2 * t.nearCount, 8};
    const std::size_t end = offset + length;
    const std::size_t cmdBounds[3] = {0, t.secondHalfCommand, t.commandCount};
    for (int h = 0; h < 2; ++h) {
        const std::size_t halfStart = offset + h * kHalfSize;
        if (halfStart >= end) break;
        const std::size_t halfEnd = std::min(end, halfStart + kHalfSize);
        const std::size_t pos = (offset == 0 && h == 0) ? 8 : halfStart;
        if (!RunMermaidHalf<kDeltaLiterals>(st, lengths, t.commands + cmdBounds[h],
                                            t.commands + cmdBounds[h + 1], t.far[h],
                                            t.far[h] + t.farCount[h], out, halfStart, pos,
                                            halfEnd, end)) {
            return false;
        }
    }
    return lengths.AtEnd();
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
    LengthBytes lengths(in.Rest());
    return mode == 0 ? RunMermaidCommands<true>(table, lengths, stream.data(), offset, length)
                     : RunMermaidCommands<false>(table, lengths, stream.data(), offset, length);
}

}  // namespace codec::detail
