// Kraken LZ sub-chunks: literal, command, offset and length arrays, the A/B
// extra-bit streams, then the command loop with three recent offsets.
#include <bit>
#include <limits>

#include "codec/BitReader.h"
#include "codec/Format.h"
#include "codec/LzCommon.h"
#include "codec/LzDecoders.h"

namespace codec::detail {
namespace {

using format::kSubChunkSize;

// Escaped lengths per sub-chunk: at most one per 256 raw bytes.
constexpr std::size_t kMaxEscapedLengths = 512;
// Checked against the whole source, including the 8 raw bytes that open a stream, so copying those
// bytes never reads past the source.
constexpr std::size_t kMinTableSize = 13;

// MSB-first bits read forward from the start or backward from the end of a
// span, zero past its far end.
template <bool kBackward>
class ExtraBits : public bits::MsbPosReader<kBackward> {
public:
    explicit ExtraBits(std::span<const std::uint8_t> bytes)
        : bits::MsbPosReader<kBackward>(bytes.data(), bytes.size()) {}

    // Every read loads its own bytes.
    void Refill() {}
    // Peeks without consuming, so callers can count leading zeros first and then take them with
    // Bits.
    std::uint32_t Top32() const { return this->Peek32(); }
    // n <= 32 bits; 0 is allowed.
    [[gnu::always_inline]] std::uint32_t Bits(unsigned n) { return this->Read(int(n)); }
    std::size_t ConsumedBytes() const { return this->BytesConsumed(); }
};

using ForwardBits = ExtraBits<false>;
using BackwardBits = ExtraBits<true>;

// One offset. Classic codes carry a 4-bit low part and take the rest from
// the extra bits; scaled codes carry a 3-bit mantissa and an extra-bit count.
template <bool kScaled, typename Bits>
[[gnu::always_inline]] inline bool ReadOffset(Bits& bits, std::uint32_t code, std::uint64_t& dist) {
    bits.Refill();
    if constexpr (kScaled) {
        // The count sits in the upper five bits. Code 0x1A has n = 3 and mantissa 2, giving (10 <<
        // 3) - 8 = 72 plus three extra bits, so 72 to 79. Capping n at 26 keeps results below
        // 2^30.
        const unsigned n = code >> 3;
        if (n > 26) return false;
        dist = ((std::uint64_t(8 + (code & 7)) << n) | bits.Bits(n)) - 8;
    } else if (code < 0xF0) {
        // n runs from 4 to 18. Code 0x00 with zero extra bits gives (16 << 4) - 248 = 8, the
        // smallest classic distance; code 0x25 gives (64 << 4) + 5 - 248 = 781.
        const unsigned n = (code >> 4) + 4;
        const std::uint64_t high = (std::uint64_t(1) << n) | bits.Bits(n);
        dist = (high << 4) + (code & 15) - 248;
    } else {
        // Far form with n from 4 to 19. Code 0xF0 with zero bits gives 8322816 + 65536 = 8388352.
        // The top codes can exceed 32 bits, which is why the distance is built in 64 bits and
        // checked before it is narrowed.
        const unsigned n = code - 0xF0 + 4;
        const std::uint64_t high = (std::uint64_t(1) << n) | bits.Bits(n);
        dist = 8322816 + (high << 12) + bits.Bits(12);
    }
    return true;
}

// Offsets alternate between the two streams, A first. Each must be at most
// `limit`.
template <bool kScaled>
bool ReadOffsets(ForwardBits& a, BackwardBits& b, const std::uint8_t* codes, std::size_t count,
                 std::uint64_t limit, std::uint32_t* out) {
    std::size_t i = 0;
    std::uint64_t da = 0, db = 0;
    for (; i + 1 < count; i += 2) {
        if (!ReadOffset<kScaled>(a, codes[i], da) || !ReadOffset<kScaled>(b, codes[i + 1], db)) return false;
        // Must come before the casts below: callers pass limits that fit 32 bits, so a value that
        // passes is not truncated.
        if (da > limit || db > limit) return false;
        out[i] = std::uint32_t(da);
        out[i + 1] = std::uint32_t(db);
    }
    // With an odd count the last offset comes from A, leaving B where the last full pair left it.
    if (i < count) {
        if (!ReadOffset<kScaled>(a, codes[i], da) || da > limit) return false;
        out[i] = std::uint32_t(da);
    }
    return true;
}

// Reads z zeros, then z + 7 bits whose top bit is the one that ended the zeros, and subtracts 64.
// No zeros gives 0 to 63, one zero gives 64 to 191, and twelve, the most accepted, reach 524223.
template <typename Bits>
bool ReadEscapedLength(Bits& bits, std::uint32_t& value) {
    bits.Refill();
    const std::uint32_t top = bits.Top32();
    if (top == 0) return false;
    const auto zeros = unsigned(std::countl_zero(top));
    if (zeros > 12) return false;
    bits.Bits(zeros);
    value = bits.Bits(zeros + 7) - 64;
    return true;
}

// Working buffers kept per thread, so consecutive sub-chunks can reuse them. Each decode
// overwrites what the previous one left.
struct KrakenScratch {
    LzScratchArray<std::uint8_t> literals, commands, offsetCodes, offsetLow, lengthCodes;
    LzScratchArray<std::uint32_t> distances, lengths;
};

KrakenScratch& ThreadScratch() {
    thread_local KrakenScratch scratch;
    return scratch;
}

// Borrowed pointers with their counts. The distances and lengths live in the thread's scratch, so
// a table must be used up before the same thread reads another one.
struct KrakenTable {
    const std::uint8_t* literals;
    std::size_t literalCount;
    const std::uint8_t* commands;
    std::size_t commandCount;
    const std::uint32_t* distances;
    std::size_t distanceCount;
    const std::uint32_t* lengths;
    std::size_t lengthCount;
};

// Turns the packed offset and length bytes into distances and lengths,
// taking the extra bits from the A/B streams that fill `bitBytes`, which must
// be used up exactly. `reach` is the largest distance any match could have.
bool UnpackOffsetsAndLengths(std::span<const std::uint8_t> bitBytes, const std::uint8_t* codes,
                             const std::uint8_t* low, std::size_t count, int scale,
                             const std::uint8_t* lengthCodes, std::size_t lengthCount,
                             std::uint64_t reach, std::uint32_t* distances,
                             std::uint32_t* lengths) {
    // Both readers cover the same bytes, A from the front and B from the back. No boundary is
    // stored; where they meet is only verified once everything has been read.
    ForwardBits a(bitBytes);
    BackwardBits b(bitBytes);

    // Number of escaped lengths, gamma-style from stream B.
    if (b.Top32() < 0x2000) return false;
    // The threshold above leaves at most 18 zeros. Bits 00101 mean two zeros, then 101 = 5, so
    // four escaped lengths; a single 1 bit means none.
    const auto zeros = unsigned(std::countl_zero(b.Top32()));
    b.Bits(zeros);
    const std::size_t escapedCount = b.Bits(zeros + 1) - 1;
    if (escapedCount > kMaxEscapedLengths) return false;

    if (scale == 0) {
        if (!ReadOffsets<false>(a, b, codes, count, reach, distances)) return false;
    } else if (scale == 1) {
        if (!ReadOffsets<true>(a, b, codes, count, reach, distances)) return false;
    } else {
        // Scaled values are below 2^30; scale and low part come after.
        if (!ReadOffsets<true>(a, b, codes, count, std::numeric_limits<std::uint32_t>::max(), distances))
            return false;
        // With scale 4, a value of 100 and a low byte of 3 give 403. The product is formed in 64
        // bits and tested against reach before it replaces the 32-bit value.
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t d = std::uint64_t(distances[i]) * std::uint64_t(scale) + low[i];
            if (d > reach) return false;
            distances[i] = std::uint32_t(d);
        }
    }

    // Escaped lengths follow the offsets in the same two streams, even indexes from A and odd ones
    // from B, so they can only be read after every offset has been taken.
    std::uint32_t escaped[kMaxEscapedLengths];
    for (std::size_t i = 0; i < escapedCount; ++i) {
        if (!((i & 1) ? ReadEscapedLength(b, escaped[i]) : ReadEscapedLength(a, escaped[i]))) return false;
    }
    // Running past the end yields zeros and crossing into the other stream's bytes goes unnoticed
    // while reading, so this sum is what rejects such input.
    if (a.ConsumedBytes() + b.ConsumedBytes() != bitBytes.size()) return false;

    std::size_t nextEscaped = 0;
    for (std::size_t i = 0; i < lengthCount; ++i) {
        // Code 10 becomes 13. Code 255 adds the next escaped value, so an escaped 10 gives 255 +
        // 10 + 3 = 268. The 3 is the shortest length the command loop takes from this array.
        std::uint32_t v = lengthCodes[i];
        if (v == 255) {
            if (nextEscaped == escapedCount) return false;
            v += escaped[nextEscaped++];
        }
        lengths[i] = v + 3;
    }
    return nextEscaped == escapedCount;
}

// Parses in stored order: literals, commands, an optional scale byte, offset codes, low bytes when
// scale exceeds 1, length codes. Whatever is left is the A/B bit data. Each array's capacity is
// passed along, and the first failure ends the parse.
bool ReadKrakenTable(LzCursor& in, std::size_t length, std::uint64_t reach, KrakenScratch& s,
                     KrakenTable& t) {
    std::uint8_t flag = 0;
    if (!in.Peek(flag) || (flag & 0x80)) return false;  // "excess bytes" streams are not used

    std::size_t n = 0;
    std::uint8_t* lits = s.literals.Reserve(length);
    if (!ReadLzArray(in, lits, length, n)) return false;
    t.literals = lits;
    t.literalCount = n;

    std::uint8_t* cmds = s.commands.Reserve(length);
    if (!ReadLzArray(in, cmds, length, n)) return false;
    t.commands = cmds;
    t.commandCount = n;

    // Also guarantees that the unchecked Peek below has a byte to read, so flag cannot keep its
    // earlier value.
    if (in.Remaining() < 3) return false;
    int scale = 0;
    in.Peek(flag);
    if (flag & 0x80) {
        // 0x80 gives scale 1, scaled codes without low bytes; 0x83 gives scale 4. Without the high
        // bit the byte is left in place, since it already belongs to the offset array.
        scale = flag - 127;
        in.Skip(1);
    }
    // A command takes at most one new offset, so the command count bounds the offset count.
    std::uint8_t* codes = s.offsetCodes.Reserve(t.commandCount);
    std::size_t offsetCount = 0;
    if (!ReadLzArray(in, codes, t.commandCount, offsetCount)) return false;
    const std::uint8_t* low = nullptr;
    if (scale > 1) {
        std::uint8_t* lowBytes = s.offsetLow.Reserve(offsetCount);
        // Low bytes are paired with offsets by index, so the counts must match.
        if (!ReadLzArray(in, lowBytes, offsetCount, n) || n != offsetCount) return false;
        low = lowBytes;
    }

    std::uint8_t* lengthCodes = s.lengthCodes.Reserve(length / 4);
    std::size_t lengthCount = 0;
    if (!ReadLzArray(in, lengthCodes, length / 4, lengthCount)) return false;

    std::uint32_t* distances = s.distances.Reserve(offsetCount);
    std::uint32_t* lengths = s.lengths.Reserve(lengthCount);
    if (!UnpackOffsetsAndLengths(in.Rest(), codes, low, offsetCount, scale, lengthCodes,
                                 lengthCount, reach, distances, lengths)) {
        return false;
    }
    t.distances = distances;
    t.distanceCount = offsetCount;
    t.lengths = lengths;
    t.lengthCount = lengthCount;
    return true;
}

// Runs the commands over out[pos, end); out[0, pos) is history.
template <bool kDeltaLiterals>
bool RunKrakenCommands(const KrakenTable& t, std::uint8_t* out, std::size_t pos, std::size_t end) {
    const std::uint8_t* lit = t.literals;
    const std::uint8_t* const litEnd = t.literals + t.literalCount;
    const std::uint32_t* dist = t.distances;
    const std::uint32_t* const distEnd = t.distances + t.distanceCount;
    const std::uint32_t* len = t.lengths;
    const std::uint32_t* const lenEnd = t.lengths + t.lengthCount;
    std::uint8_t* dst = out + pos;
    std::uint8_t* const dstEnd = out + end;

    // The caller starts at position 8 or later, so the initial distance of 8 is already within the
    // written output for the first command.
    std::size_t recent0 = 8, recent1 = 8, recent2 = 8;
    std::size_t lastDist = 8;

    for (std::size_t c = 0; c < t.commandCount; ++c) {
        const std::uint32_t cmd = t.commands[c];

        // The low two bits hold 0 to 2 literals directly; 3 takes the count from the length array,
        // whose entries start at 3.
        std::size_t litLen = cmd & 3;
        if (litLen == 3) {
            if (len == lenEnd) return false;
            litLen = *len++;
        }
        // Both limits are checked before copying: literals left to read and room left in the
        // output.
        if (litLen > std::size_t(litEnd - lit) || litLen > std::size_t(dstEnd - dst)) return false;
        if constexpr (kDeltaLiterals) {
            AddLiterals(dst, dstEnd, lit, litLen, lastDist);
        } else {
            CopyLiterals(dst, dstEnd, lit, litLen);
        }
        dst += litLen;
        lit += litLen;

        std::size_t d;
        // The top two bits pick the distance and move it to the front. From 10, 20, 30, case 2
        // leaves 30, 10, 20, while a new distance of 40 leaves 40, 10, 20 and drops the oldest.
        switch (cmd >> 6) {
        case 0:
            d = recent0;
            break;
        case 1:
            d = recent1;
            recent1 = recent0;
            recent0 = d;
            break;
        case 2:
            d = recent2;
            recent2 = recent1;
            recent1 = recent0;
            recent0 = d;
            break;
        default:
            if (dist == distEnd) return false;
            d = *dist++;
            recent2 = recent1;
            recent1 = recent0;
            recent0 = d;
            break;
        }

        // Field values 0 to 14 mean 2 to 16 bytes. 15 takes an array entry of at least 3, so those
        // matches start at 14 + 3 = 17 and the ranges join without overlap.
        std::size_t matchLen = (cmd >> 2) & 15;
        if (matchLen == 15) {
            if (len == lenEnd) return false;
            matchLen = 14 + std::size_t(*len++);
        } else {
            matchLen += 2;
        }
        // A zero distance wraps to the largest value in d - 1, so this one comparison rejects both
        // zero and anything reaching before the start of out.
        if (d - 1 >= std::size_t(dst - out) || matchLen > std::size_t(dstEnd - dst)) return false;
        CopyMatch(dst, dstEnd, d, matchLen);
        dst += matchLen;
        lastDist = d;
    }

    // Leftover distances or lengths mean the arrays and commands disagree, which fails the
    // sub-chunk even if the output so far was in bounds.
    if (dist != distEnd || len != lenEnd) return false;
    // Literals left after the last command must fill the rest of the output exactly.
    const std::size_t finalLen = std::size_t(dstEnd - dst);
    if (finalLen != std::size_t(litEnd - lit)) return false;
    if constexpr (kDeltaLiterals) {
        AddLiterals(dst, dstEnd, lit, finalLen, lastDist);
    } else {
        std::memcpy(dst, lit, finalLen);
    }
    return true;
}

}  // namespace

// Decodes into stream[offset, offset + length). Everything before offset must already be decoded,
// because matches may reach back to the stream's start. Mode 0 selects delta literals, mode 1
// plain ones. On false the target range may be partly written.
bool DecodeKrakenSubChunk(std::span<const std::uint8_t> src, int mode, std::span<std::uint8_t> stream,
                          std::size_t offset, std::size_t length) {
    if (mode != 0 && mode != 1) return false;
    // Subtracting after the first test avoids the overflow that offset + length could cause.
    if (offset > stream.size() || length > stream.size() - offset) return false;
    if (length > kSubChunkSize) return false;
    if (src.size() < kMinTableSize) return false;

    LzCursor in(src);
    std::size_t pos = offset;
    if (offset == 0) {
        // The stream's first 8 bytes are stored in front of the table.
        if (length < 8) return false;
        std::memcpy(stream.data(), src.data(), 8);
        in.Skip(8);
        pos = 8;
    } else if (offset < 8) {
        return false;  // sub-chunks start at 0 or at a multiple of 128 KiB
    }

    KrakenScratch& scratch = ThreadScratch();
    KrakenTable table{};
    // No match can reach further back than the end of this sub-chunk. The cap keeps accepted
    // distances within their 32-bit storage.
    const std::uint64_t reach =
        std::min<std::uint64_t>(offset + length, std::numeric_limits<std::uint32_t>::max());
    if (!ReadKrakenTable(in, length, reach, scratch, table)) return false;
    return mode == 0 ? RunKrakenCommands<true>(table, stream.data(), pos, offset + length)
                     : RunKrakenCommands<false>(table, stream.data(), pos, offset + length);
}

}  // namespace codec::detail
