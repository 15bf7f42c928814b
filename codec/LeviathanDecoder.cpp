// Leviathan LZ sub-chunks: the LZ table (offsets, lengths, literal and command
// streams, A/B extra bits) and the command loop with its six literal modes.
#include <algorithm>
#include <cstring>

#include "codec/BitReader.h"
#include "codec/EntropyDecoder.h"
#include "codec/LzCommon.h"
#include "codec/LzDecoders.h"

namespace codec::detail {
namespace {

constexpr std::size_t kStartBytes = 8;       // raw bytes at stream position 0
constexpr std::size_t kMinTableSize = 13;    // smallest table a sub-chunk can carry
constexpr std::size_t kMaxEscapedLengths = 512;
constexpr int kRecentSlots = 7;
constexpr std::uint32_t kInitialRecent = 8;
constexpr int kMaxScaledBits = 26;
constexpr std::size_t kLongMatchHead = 64;  // most long matches end within it

enum LiteralMode { kSub = 0, kRaw = 1, kLamSub = 2, kSubAnd3 = 3, kOrder1 = 4, kSubAndF = 5 };

// One literal or command stream: bytes [pos, end), readable up to `readable`.
struct Stream {
    const std::uint8_t* pos = nullptr;
    const std::uint8_t* end = nullptr;
    const std::uint8_t* readable = nullptr;
    std::size_t Left() const { return std::size_t(end - pos); }
};

// An order-1 literal stream's read position and end, 16 bytes, so the pair
// for a byte's high nibble sits at that nibble times 16: the byte masked,
// no shift, on the chain from one literal to the next stream's load.
struct NibbleStream {
    const std::uint8_t* pos;
    const std::uint8_t* end;
};
static_assert(sizeof(NibbleStream) == 16);

struct LzTable {
    const std::uint32_t* distances = nullptr;  // explicit offsets, as distances
    std::size_t distanceCount = 0;
    const std::uint32_t* lengths = nullptr;    // length values (front: literals, back: matches)
    std::size_t lengthCount = 0;
    Stream literals[16];
    NibbleStream nibble[16];  // order-1 mode: literals[] as read positions
    int literalStreams = 1;
    Stream commands[8];
    bool multiCommand = false;
};

// An array decoded into scratch (or used in place when stored).
bool ReadArray(std::span<const std::uint8_t> src, std::size_t& in, std::size_t limit,
               entropy::Scratch& scratch, Stream& out) {
    std::uint8_t* buf = scratch.Allocate(limit);
    if (buf == nullptr) return false;
    entropy::ArrayResult r;
    if (!entropy::DecodeArray(src.subspan(in), {buf, limit}, r, scratch, 0, false)) return false;
    out.pos = r.data;
    out.end = r.data + r.size;
    out.readable = r.data == buf ? out.end + entropy::kScratchSlack : src.data() + src.size();
    in += r.consumed;
    return true;
}

bool ReadMulti(std::span<const std::uint8_t> src, std::size_t& in, std::size_t limit,
               entropy::Scratch& scratch, Stream* out, int count) {
    std::uint8_t* buf = scratch.Allocate(limit);
    if (buf == nullptr) return false;
    std::span<const std::uint8_t> parts[16];
    std::size_t consumed = 0;
    if (!entropy::DecodeMultiArray(src.subspan(in), {buf, limit}, {parts, std::size_t(count)},
                                   consumed, scratch, 0))
        return false;
    for (int i = 0; i < count; ++i) {
        out[i].pos = parts[i].data();
        out[i].end = parts[i].data() + parts[i].size();
        out[i].readable = buf + limit + entropy::kScratchSlack;
    }
    in += consumed;
    return true;
}

template <typename Reader>
std::uint64_t ReadDistance(Reader& r, std::uint32_t code) {
    if (code < 0xF0) {
        const int n = int(code >> 4) + 4;
        return (std::uint64_t(r.ReadWithTopBit(n)) << 4) + (code & 15) - 248;
    }
    const int n = int(code - 0xF0) + 4;
    const std::uint64_t high = std::uint64_t(r.ReadWithTopBit(n)) << 12;
    return 8322816 + high + r.Read(12);
}

template <typename Reader>
bool ReadEscapedLength(Reader& r, std::uint32_t& v) {
    const int z = r.LeadingZeros32();
    if (z > 12) return false;
    r.Skip(z);
    v = r.Read(z + 7) - 64;
    return true;
}

std::uint32_t Saturate(std::uint64_t v) { return std::uint32_t(std::min<std::uint64_t>(v, 0xFFFFFFFFu)); }

// Decodes the explicit offsets and the lengths from the A/B bit streams that
// fill the rest of the sub-chunk; both streams must meet exactly.
bool UnpackOffsetsAndLengths(std::span<const std::uint8_t> area, const std::uint8_t* packedOffs,
                             const std::uint8_t* lowBits, std::size_t offsCount, int scale,
                             const std::uint8_t* packedLens, std::size_t lenCount,
                             std::uint32_t* distances, std::uint32_t* lengths) {
    bits::MsbPosReader<false> a(area.data(), area.size());
    bits::MsbPosReader<true> b(area.data(), area.size());
    if (b.Peek32() < 0x2000) return false;
    const int z = b.LeadingZeros32();
    b.Skip(z);
    const std::size_t escapedCount = b.Read(z + 1) - 1;
    if (escapedCount > kMaxEscapedLengths) return false;

    if (scale == 0) {
        for (std::size_t i = 0; i < offsCount; ++i)
            distances[i] = Saturate((i & 1) ? ReadDistance(b, packedOffs[i]) : ReadDistance(a, packedOffs[i]));
    } else {
        for (std::size_t i = 0; i < offsCount; ++i) {
            const std::uint32_t code = packedOffs[i];
            const int n = int(code >> 3);
            if (n > kMaxScaledBits) return false;
            const std::uint64_t v = (std::uint64_t(8 + (code & 7)) << n) | ((i & 1) ? b.Read(n) : a.Read(n));
            std::uint64_t d = v - 8;
            if (scale != 1) d = d * std::uint64_t(scale) + lowBits[i];
            distances[i] = Saturate(d);
        }
    }

    std::uint32_t escaped[kMaxEscapedLengths];
    for (std::size_t i = 0; i < escapedCount; ++i)
        if (!((i & 1) ? ReadEscapedLength(b, escaped[i]) : ReadEscapedLength(a, escaped[i])))
            return false;
    if (a.BytesConsumed() + b.BytesConsumed() != area.size()) return false;

    std::size_t e = 0;
    for (std::size_t i = 0; i < lenCount; ++i) {
        std::uint32_t v = packedLens[i];
        if (v == 255) {
            if (e == escapedCount) return false;
            v = escaped[e++] + 255;
        }
        lengths[i] = v + 3;
    }
    return e == escapedCount;
}

bool ReadLzTable(std::span<const std::uint8_t> src, int mode, std::uint8_t* out, std::size_t offset,
                 std::size_t length, entropy::Scratch& scratch, LzTable& t) {
    if (src.size() < kMinTableSize) return false;
    std::size_t in = 0;
    if (offset == 0) {
        std::memcpy(out, src.data(), kStartBytes);
        in = kStartBytes;
    }
    int scale = 0;
    if (src[in] & 0x80) scale = src[in++] - 127;
    const std::size_t offsLimit = length / 3;
    Stream offs;
    Stream low;
    if (!ReadArray(src, in, offsLimit, scratch, offs)) return false;
    if (scale > 1) {
        if (!ReadArray(src, in, offsLimit, scratch, low) || low.Left() != offs.Left()) return false;
    }
    Stream lens;
    if (!ReadArray(src, in, length / 5, scratch, lens)) return false;
    t.distanceCount = offs.Left();
    t.lengthCount = lens.Left();
    auto* distances = reinterpret_cast<std::uint32_t*>(scratch.Allocate(t.distanceCount * 4));
    auto* lengths = reinterpret_cast<std::uint32_t*>(scratch.Allocate(t.lengthCount * 4));
    if (distances == nullptr || lengths == nullptr) return false;
    t.distances = distances;
    t.lengths = lengths;

    if (mode <= kRaw) {
        t.literalStreams = 1;
        if (!ReadArray(src, in, length, scratch, t.literals[0])) return false;
    } else {
        t.literalStreams = mode == kLamSub ? 2 : mode == kSubAnd3 ? 4 : 16;
        if (!ReadMulti(src, in, length, scratch, t.literals, t.literalStreams)) return false;
    }

    if (in >= src.size()) return false;
    if (src[in] & 0x80) {
        if (src[in] != 0x83) return false;
        ++in;
        t.multiCommand = true;
        if (!ReadMulti(src, in, length, scratch, t.commands, 8)) return false;
    } else {
        t.multiCommand = false;
        if (!ReadArray(src, in, length, scratch, t.commands[0])) return false;
    }
    return UnpackOffsetsAndLengths(src.subspan(in), offs.pos, low.pos, t.distanceCount, scale,
                                   lens.pos, t.lengthCount, distances, lengths);
}

inline void CopyRaw(std::uint8_t* dst, std::size_t room, Stream& s, std::size_t len) {
    if (room >= len + 16 && std::size_t(s.readable - s.pos) >= len + 16) {
        const std::uint8_t* src = s.pos;
        std::uint8_t* stop = dst + len;
        do {
            std::memcpy(dst, src, 16);
            dst += 16;
            src += 16;
        } while (dst < stop);
    } else {
        std::memcpy(dst, s.pos, len);
    }
    s.pos += len;
}

inline void AddDelta(std::uint8_t* dst, std::size_t room, Stream& s, std::size_t len, std::size_t dist) {
    if (std::size_t(s.readable - s.pos) >= len + 8) {
        AddLiterals(dst, dst + room, s.pos, len, dist);
    } else {
        const std::uint8_t* back = dst - dist;
        for (std::size_t i = 0; i < len; ++i) dst[i] = std::uint8_t(s.pos[i] + back[i]);
    }
    s.pos += len;
}

// Writes `len` literals at stream position `pos` (the caller checked room).
template <int Mode>
bool CopyLiterals(LzTable& t, std::uint8_t* stream, std::size_t pos, std::size_t end,
                  std::size_t subStart, std::size_t len, std::size_t lastDist) {
    std::uint8_t* dst = stream + pos;
    const std::size_t room = end - pos;
    if constexpr (Mode == kRaw || Mode == kSub) {
        Stream& s = t.literals[0];
        if (len > s.Left()) return false;
        if constexpr (Mode == kRaw)
            CopyRaw(dst, room, s, len);
        else
            AddDelta(dst, room, s, len, lastDist);
    } else if constexpr (Mode == kLamSub) {
        Stream& first = t.literals[1];
        Stream& rest = t.literals[0];
        if (first.Left() < 1 || len - 1 > rest.Left()) return false;
        dst[0] = std::uint8_t(*first.pos++ + dst[-std::ptrdiff_t(lastDist)]);
        AddDelta(dst + 1, room - 1, rest, len - 1, lastDist);
    } else if constexpr (Mode == kOrder1) {
        char* const nibbles = reinterpret_cast<char*>(t.nibble);
        std::uint32_t prev = dst[-1];
        for (std::size_t i = 0; i < len; ++i) {
            // t.nibble[prev >> 4], addressed by the byte's high nibble in place.
            NibbleStream& s = *reinterpret_cast<NibbleStream*>(nibbles + (prev & 0xF0));
            const std::uint8_t* p = s.pos;
            if (p == s.end) return false;
            prev = *p;
            s.pos = p + 1;
            dst[i] = std::uint8_t(prev);
        }
    } else {
        constexpr std::size_t kMask = Mode == kSubAnd3 ? 3 : 15;
        for (std::size_t i = 0; i < len; ++i) {
            Stream& s = t.literals[(pos + i - subStart) & kMask];
            if (s.pos == s.end) return false;
            dst[i] = std::uint8_t(*s.pos++ + dst[std::ptrdiff_t(i) - std::ptrdiff_t(lastDist)]);
        }
    }
    return true;
}

template <int Mode, bool MultiCommand>
bool RunCommands(LzTable& t, std::uint8_t* stream, std::size_t offset, std::size_t length) {
    const std::size_t end = offset + length;
    std::size_t pos = offset == 0 ? kStartBytes : offset;
    // The seven recent slots as values and an order: `order` holds, 3 bits per
    // slot from the front, which value each slot has. Moving a slot to the
    // front moves 3-bit fields in a register; only the chosen value is loaded
    // and stored, with loads and stores of one size, so a load never waits on
    // a partly overlapping store (as moving the slots through an array did).
    std::uint32_t values[kRecentSlots];
    std::fill(values, values + kRecentSlots, kInitialRecent);
    std::uint32_t order = 0;
    for (std::uint32_t k = 0; k < std::uint32_t(kRecentSlots); ++k) order |= k << (3 * k);
    std::uint32_t last = kInitialRecent;  // the front slot
    std::size_t lenFront = 0;
    std::size_t lenBack = t.lengthCount;
    std::size_t nextDistance = 0;
    Stream* single = &t.commands[0];

    for (;;) {
        Stream* cs = MultiCommand ? &t.commands[(pos - offset) & 7] : single;
        if (cs->pos == cs->end) break;
        const std::uint32_t cmd = *cs->pos++;

        std::size_t lit = (cmd >> 3) & 3;
        if (lit == 3) {
            if (lenFront == lenBack) return false;
            lit = t.lengths[lenFront++];
        }
        if (lit != 0) {
            if (lit > end - pos) return false;
            if (!CopyLiterals<Mode>(t, stream, pos, end, offset, lit, last)) return false;
            pos += lit;
        }

        // Selector 7 is the next explicit offset, which takes the value of
        // the last slot; either way that slot goes to the front and the ones
        // before it move back by one. The offset is loaded either way (the
        // scratch block has slack behind the distances).
        const std::uint32_t slot = cmd >> 5;
        const bool fresh = slot == std::uint32_t(kRecentSlots);
        if (fresh && nextDistance == t.distanceCount) return false;
        const std::uint32_t next = t.distances[nextDistance];
        nextDistance += fresh;
        const std::uint32_t at = 3 * (fresh ? std::uint32_t(kRecentSlots - 1) : slot);
        const std::uint32_t which = (order >> at) & 7;
        const std::uint32_t dist = fresh ? next : values[which];
        values[which] = dist;
        const std::uint32_t before = order & ((std::uint32_t(1) << at) - 1);
        order = (order & ~((std::uint32_t(8) << at) - 1)) | (before << 3) | which;
        last = dist;
        if (dist == 0 || dist > pos) return false;

        std::size_t len = (cmd & 7) + 2;
        std::uint8_t* const dst = stream + pos;
        if (len == 9) {
            if (lenFront == lenBack) return false;
            len = std::size_t(t.lengths[--lenBack]) + 6;
            if (len > end - pos) return false;
            CopyLongMatch<kLongMatchHead>(dst, stream + end, dist, len);
        } else {
            if (len > end - pos) return false;
            CopyMatch(dst, stream + end, dist, len);
        }
        pos += len;
    }
    if (nextDistance != t.distanceCount || lenFront != lenBack) return false;
    if (MultiCommand) {
        for (const Stream& s : t.commands)
            if (s.pos != s.end) return false;
    }
    if (pos < end && !CopyLiterals<Mode>(t, stream, pos, end, offset, end - pos, last))
        return false;
    return true;
}

template <int Mode>
bool RunCommands(LzTable& t, std::uint8_t* stream, std::size_t offset, std::size_t length) {
    return t.multiCommand ? RunCommands<Mode, true>(t, stream, offset, length)
                          : RunCommands<Mode, false>(t, stream, offset, length);
}

}  // namespace

bool DecodeLeviathanSubChunk(std::span<const std::uint8_t> src, int mode,
                             std::span<std::uint8_t> stream, std::size_t offset, std::size_t length) {
    if (mode > kSubAndF) return false;
    if (offset > stream.size() || length > stream.size() - offset) return false;
    if (offset == 0 && length < kStartBytes) return false;
    entropy::Scratch& scratch = entropy::ThreadScratch();
    entropy::ScratchScope scope(scratch);
    LzTable t;
    if (!ReadLzTable(src, mode, stream.data() + offset, offset, length, scratch, t)) return false;
    std::uint8_t* base = stream.data();
    if (mode == kOrder1) {
        for (int i = 0; i < 16; ++i) t.nibble[i] = {t.literals[i].pos, t.literals[i].end};
    }
    switch (mode) {
    case kSub: return RunCommands<kSub>(t, base, offset, length);
    case kRaw: return RunCommands<kRaw>(t, base, offset, length);
    case kLamSub: return RunCommands<kLamSub>(t, base, offset, length);
    case kSubAnd3: return RunCommands<kSubAnd3>(t, base, offset, length);
    case kOrder1: return RunCommands<kOrder1>(t, base, offset, length);
    default: return RunCommands<kSubAndF>(t, base, offset, length);
    }
}

}  // namespace codec::detail
