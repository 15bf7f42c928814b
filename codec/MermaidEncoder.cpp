/*
 * Turns a byte stream into LZ sub-chunks, in stream order, with one match finder and its history
 * shared by all of them. Each sub-chunk is parsed in halves of up to 64 KiB: at each searched
 * position the parser prices the recent distance, a near and a far match, and pushes the winner
 * into separate arrays for commands, literals, lengths and offsets. Those arrays are then
 * serialised behind a 3-byte header, in the order the decoder's command loop expects. If the
 * result is not smaller than the input, the bytes are stored raw instead.
 */
#include "codec/MermaidEncoder.h"

#include <algorithm>

#include "codec/ByteArrayWriter.h"
#include "codec/Format.h"

namespace codec::detail {
namespace {

constexpr std::size_t kHalfSize = 0x10000;
constexpr std::size_t kStreamHeadBytes = 8;  // stored verbatim at the head of the first table
// Far offsets stay in the 3-byte form.
constexpr std::size_t kMaxDistance = 0xBF0000;
// Deeper chains gain little: 0.1 % on game content and 1.4 % on xml at 64.
constexpr int kChainDepth = 32;
constexpr std::uint32_t kNiceLength = 128;
// A run of literals past 64 bytes skips positions between searches, one more
// per further 64, at most 4: incompressible stretches cost a fraction.
constexpr int kLiteralSkipShift = 6;
constexpr std::size_t kMaxLiteralSkip = 4;
// A sub-chunk this small is written raw: a table would not pay.
constexpr std::size_t kMinLzSubChunk = 32;

// Token formats of the command stream.
constexpr std::uint32_t kMaxShortLiterals = 7;
constexpr std::uint32_t kMaxShortMatch = 15;
// A command with a new near offset has its top bit clear, so its length field alone must lift it
// to 24 or more: 3 << 3 is 24, while 2 << 3 = 16 would be read as a far match.
constexpr std::uint32_t kMinShortNewOffsetMatch = 3;
constexpr std::uint32_t kLongLiteralBase = 64;   // command 0
// Near lengths 16 to 90 have no command of their own; they are split into at most six short
// commands of up to 15 bytes.
constexpr std::uint32_t kLongNearMatchBase = 91; // command 1
constexpr std::uint32_t kLongFarMatchBase = 29;  // command 2
constexpr std::uint32_t kMinFarMatch = 8;        // commands 3..23: lengths 8..28
constexpr std::uint32_t kMaxShortFarMatch = 28;
constexpr std::uint8_t kReuseOffsetFlag = 0x80;
// Must equal the distance the decoder starts each sub-chunk with. At the stream's start, the 8
// verbatim bytes give the first delta literal something to subtract.
constexpr std::uint32_t kInitialRecentOffset = 8;

// Price model in bits, for choosing between matches and literals, tuned on
// the xml vector (codec_encode_bench): literals and commands are Huffman
// coded, offsets are raw (a far one costs a little more than its 3 bytes
// as it also ends the literal run in a command of its own).
constexpr int kLiteralBits = 5;
constexpr int kCommandBits = 8;
constexpr int kNearOffsetBits = 16;
constexpr int kFarOffsetBits = 26;
constexpr int kMinHashMatch = 4;

// The default value means "no match": candidates replace it only with a value above 0.
struct Choice {
    std::uint32_t length = 0;
    std::uint32_t distance = 0;
    int value = 0;  // bits saved against coding the bytes as literals
};

// Reusing the recent distance costs only the command, so 2 bytes already pay (10 - 8 = 2). A new
// near offset needs 5 bytes (25 - 24 = 1).
int MatchValue(std::uint32_t length, std::uint32_t distance, std::uint32_t recent) {
    int cost = kCommandBits;
    if (distance != recent) cost += distance < kNearDistanceLimit ? kNearOffsetBits : kFarOffsetBits;
    return int(length) * kLiteralBits - cost;
}

}  // namespace

// Filled by both halves of a sub-chunk. Far offsets are kept per half because each is relative to
// its own half's start; the other arrays run on across the boundary.
struct MermaidEncoder::Tables {
    std::vector<std::uint8_t> literals;
    std::vector<std::uint8_t> deltaLiterals;
    std::vector<std::uint8_t> commands;
    std::vector<std::uint8_t> lengths;
    std::vector<std::uint16_t> nearOffsets;
    std::vector<std::uint32_t> farOffsets[2];
    std::size_t secondHalfCommand = 0;
};

// Only a view of the stream is kept, so the bytes must outlive the encoder.
MermaidEncoder::MermaidEncoder(std::span<const std::uint8_t> stream)
    : data_(stream), finder_(stream, kMaxDistance, kChainDepth, kNiceLength) {}

void MermaidEncoder::EncodeBlock(std::size_t offset, std::size_t length, std::vector<std::uint8_t>& out) {
    for (std::size_t at = 0; at < length; at += format::kSubChunkSize)
        EncodeSubChunk(offset + at, std::min(format::kSubChunkSize, length - at), out);
}

namespace {

// Values above 251 take three bytes. The first carries the low two bits, which leaves a multiple
// of 4 for the 16-bit rest: 301 gives 253 and 12, read back as 253 + 4 * 12.
void PushLengthValue(std::uint32_t v, std::vector<std::uint8_t>& lengths) {
    if (v <= 251) {
        lengths.push_back(std::uint8_t(v));
        return;
    }
    const std::uint32_t b = 252 + (v & 3);
    const std::uint32_t rest = (v - b) / 4;
    lengths.insert(lengths.end(), {std::uint8_t(b), std::uint8_t(rest), std::uint8_t(rest >> 8)});
}

void PushLE(std::uint32_t v, int bytes, std::vector<std::uint8_t>& out) {
    for (int i = 0; i < bytes; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

}  // namespace

// `recent` carries over from the first half to the second, as it does in the decoder. Literal runs
// and matches end at the half's end.
void MermaidEncoder::ParseHalf(std::size_t start, std::size_t end, int half, std::uint32_t& recent,
                               Tables& t) {
    const std::uint8_t* data = data_.data();
    std::size_t pos = start == 0 ? kStreamHeadBytes : start;
    std::size_t literalStart = pos;

    auto evaluate = [&](std::size_t at) {
        Choice best;
        const auto maxLength = std::uint32_t(end - at);
        // Tried first, and later candidates must be strictly better, so a tie keeps the distance
        // that needs no offset.
        if (recent <= at) {
            const std::uint32_t len = finder_.MatchLength(at, recent, maxLength);
            const int value = MatchValue(len, recent, recent);
            if (len > 0 && value > best.value) best = {len, recent, value};
        }
        finder_.InsertUpTo(at);
        const MatchCandidates found = finder_.Find(at, maxLength);
        if (found.nearMatch.length >= kMinHashMatch) {
            const int value = MatchValue(found.nearMatch.length, found.nearMatch.distance, recent);
            if (value > best.value) best = {found.nearMatch.length, found.nearMatch.distance, value};
        }
        if (found.farMatch.length >= kMinFarMatch) {
            const int value = MatchValue(found.farMatch.length, found.farMatch.distance, recent);
            if (value > best.value) best = {found.farMatch.length, found.farMatch.distance, value};
        }
        return best;
    };

    // Both forms are recorded since the choice falls later. The deltas use the distance in force
    // before the coming match, because the decoder adds literals before it takes a new offset.
    auto emitLiterals = [&](std::size_t from, std::size_t to) {
        for (std::size_t p = from; p < to; ++p) {
            t.literals.push_back(data[p]);
            t.deltaLiterals.push_back(std::uint8_t(data[p] - data[p - recent]));
        }
    };

    auto emitMatch = [&](std::size_t at, Choice m) {
        std::uint32_t lits = std::uint32_t(at - literalStart);
        emitLiterals(literalStart, at);
        if (lits >= kLongLiteralBase) {
            t.commands.push_back(0);
            PushLengthValue(lits - kLongLiteralBase, t.lengths);
            lits = 0;
        }
        // Runs of 8 to 63 literals become commands with match length 0: 20 literals give 7 and 7,
        // and the last 6 share the match's command.
        while (lits > kMaxShortLiterals) {
            t.commands.push_back(std::uint8_t(kReuseOffsetFlag | kMaxShortLiterals));
            lits -= kMaxShortLiterals;
        }
        std::uint32_t len = m.length;
        const bool isNear = m.distance < kNearDistanceLimit;
        auto flushLiterals = [&]() {
            if (lits > 0) t.commands.push_back(std::uint8_t(kReuseOffsetFlag | lits));
            lits = 0;
        };
        // Tested before the recent distance: command 1 always reads a near offset, even when the
        // distance is unchanged.
        if (isNear && len >= kLongNearMatchBase) {
            flushLiterals();
            t.commands.push_back(1);
            PushLengthValue(len - kLongNearMatchBase, t.lengths);
            t.nearOffsets.push_back(std::uint16_t(m.distance));
            len = 0;
        } else if (m.distance == recent) {
            const std::uint32_t first = std::min(len, kMaxShortMatch);
            t.commands.push_back(std::uint8_t(kReuseOffsetFlag | (first << 3) | lits));
            lits = 0;
            len -= first;
        } else if (isNear) {
            const std::uint32_t first = std::min(len, kMaxShortMatch);
            t.commands.push_back(std::uint8_t((first << 3) | lits));
            t.nearOffsets.push_back(std::uint16_t(m.distance));
            lits = 0;
            len -= first;
        } else {
            flushLiterals();
            const std::size_t halfStart = start;
            // Stores how far the source lies before the half's start. With the half at 131072,
            // position 131172 and distance 70000, this is 69900; the decoder adds its 100 bytes of
            // progress back.
            t.farOffsets[half].push_back(std::uint32_t(halfStart - (at - m.distance)));
            if (len <= kMaxShortFarMatch) {
                t.commands.push_back(std::uint8_t(len - 5));
            } else {
                t.commands.push_back(2);
                PushLengthValue(len - kLongFarMatchBase, t.lengths);
            }
            len = 0;
        }
        // The first command has set the distance, so the remainder reuses it: a near match of 40
        // goes out as 15, 15 and 10.
        while (len > 0) {
            const std::uint32_t part = std::min(len, kMaxShortMatch);
            t.commands.push_back(std::uint8_t(kReuseOffsetFlag | (part << 3)));
            len -= part;
        }
        recent = m.distance;
    };

    while (pos + kMinHashMatch <= end) {
        Choice best = evaluate(pos);
        if (best.value <= 0 || (best.distance != recent && best.distance < kNearDistanceLimit &&
                                best.length < kMinShortNewOffsetMatch)) {
            // Long literal runs (sound, noise) are searched more sparsely.
            pos += 1 + std::min<std::size_t>((pos - literalStart) >> kLiteralSkipShift, kMaxLiteralSkip);
            // literalStart stays put, so skipped bytes remain in the pending run. With 128
            // pending, the step is 1 + 2 = 3.
            continue;
        }
        // Lazy evaluation: a better match one byte on is worth a literal.
        for (int step = 0; step < 2 && best.length < kNiceLength && pos + 1 + kMinHashMatch <= end; ++step) {
            const Choice next = evaluate(pos + 1);
            if (next.length == 0 || next.value <= best.value) break;
            best = next;
            ++pos;
        }
        emitMatch(pos, best);
        pos += best.length;
        literalStart = pos;
    }
    finder_.InsertUpTo(end);
    // The tail gets no command; the decoder fills what is left of the half with literals.
    emitLiterals(literalStart, end);
}

// Nothing reaches `out` until the table's final size is known, so falling back to raw needs no
// undoing.
void MermaidEncoder::EncodeSubChunk(std::size_t offset, std::size_t length, std::vector<std::uint8_t>& out) {
    auto writeRaw = [&]() {
        const std::uint32_t header = 0x800000u | std::uint32_t(length);
        out.insert(out.end(), {std::uint8_t(header >> 16), std::uint8_t(header >> 8), std::uint8_t(header)});
        out.insert(out.end(), data_.begin() + long(offset), data_.begin() + long(offset + length));
        finder_.InsertUpTo(offset + length);
    };
    const bool streamStart = offset == 0;
    if (length < kMinLzSubChunk) {
        writeRaw();
        return;
    }

    Tables t;
    t.literals.reserve(length);
    t.deltaLiterals.reserve(length);
    std::uint32_t recent = kInitialRecentOffset;
    const std::size_t firstEnd = offset + std::min(length, kHalfSize);
    ParseHalf(offset, firstEnd, 0, recent, t);
    t.secondHalfCommand = t.commands.size();
    if (length > kHalfSize) ParseHalf(firstEnd, offset + length, 1, recent, t);

    // The table after the literals; the literal array is chosen last.
    std::vector<std::uint8_t> rest;
    rest.reserve(t.commands.size() + t.nearOffsets.size() * 2 + t.lengths.size() + 64);
    AppendByteArray(t.commands, rest);
    if (length > kHalfSize) PushLE(std::uint32_t(t.secondHalfCommand), 2, rest);
    // A new near offset comes with a match of at least 4 bytes, so 128 KiB hold at most 32768 of
    // them and the count fits 16 bits.
    PushLE(std::uint32_t(t.nearOffsets.size()), 2, rest);
    for (std::uint16_t d : t.nearOffsets) PushLE(d, 2, rest);
    const std::size_t far1 = t.farOffsets[0].size();
    const std::size_t far2 = t.farOffsets[1].size();
    // Two 12-bit counts share 3 bytes, and 4095 announces a full 16-bit count after them. Counts
    // of 5000 and 10 pack to 0xFFF00A, followed by 5000.
    PushLE(std::uint32_t((std::min<std::size_t>(far1, 4095) << 12) | std::min<std::size_t>(far2, 4095)), 3, rest);
    if (far1 >= 4095) PushLE(std::uint32_t(far1), 2, rest);
    if (far2 >= 4095) PushLE(std::uint32_t(far2), 2, rest);
    for (const auto& half : t.farOffsets)
        for (std::uint32_t off : half) PushLE(off, 3, rest);
    // Written last and without a count. The decoder reads them in command order across both halves
    // and rejects the sub-chunk if any remain.
    rest.insert(rest.end(), t.lengths.begin(), t.lengths.end());

    std::vector<std::uint8_t> rawLiterals;
    AppendByteArray(t.literals, rawLiterals);
    std::vector<std::uint8_t> deltaLiterals;
    AppendByteArray(t.deltaLiterals, deltaLiterals);
    // Compares encoded sizes, as both arrays hold equally many bytes before coding. A tie goes to
    // plain literals.
    const bool useDelta = deltaLiterals.size() < rawLiterals.size();
    const auto& literals = useDelta ? deltaLiterals : rawLiterals;

    const std::size_t tableSize = (streamStart ? kStreamHeadBytes : 0) + literals.size() + rest.size();
    // Equality also goes raw, so a header size equal to the sub-chunk's length occurs only for raw
    // data.
    if (tableSize >= length) {
        writeRaw();
        return;
    }
    const std::uint32_t mode = useDelta ? 0 : 1;
    const std::uint32_t header = 0x800000u | (mode << 19) | std::uint32_t(tableSize);
    out.insert(out.end(), {std::uint8_t(header >> 16), std::uint8_t(header >> 8), std::uint8_t(header)});
    if (streamStart) out.insert(out.end(), data_.begin(), data_.begin() + kStreamHeadBytes);
    out.insert(out.end(), literals.begin(), literals.end());
    out.insert(out.end(), rest.begin(), rest.end());
}

}  // namespace codec::detail
