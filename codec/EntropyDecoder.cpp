// Array headers, stored arrays, RLE, recursive arrays and multi-arrays.
#include "codec/EntropyDecoder.h"

#include <cstring>
#include <vector>

#include "codec/BitReader.h"
#include "codec/EntropyInternal.h"

namespace codec::entropy {
namespace {

constexpr std::size_t kThreadScratchSize = std::size_t(6) << 20;

enum ArrayType { kStored = 0, kTans = 1, kHuffman = 2, kRle = 3, kHuffmanHalves = 4, kRecursive = 5 };

// compressedSize leaves out the header. For stored arrays both sizes are the same.
struct Header {
    int type = 0;
    std::size_t headerSize = 0;
    std::size_t compressedSize = 0;
    std::size_t decodedSize = 0;
};

// Parses an array header and checks that its payload lies inside src.
bool ParseHeader(std::span<const std::uint8_t> src, Header& h) {
    if (src.size() < 2) return false;
    const std::uint32_t b0 = src[0];
    h.type = int((b0 >> 4) & 7);
    if (h.type == kStored) {
        if (b0 >= 0x80) {
            // The mask drops the form bit and the type: 81 2C gives 300.
            h.compressedSize = ((b0 << 8) | src[1]) & 0xFFF;
            h.headerSize = 2;
        } else {
            if (src.size() < 3) return false;
            const std::uint32_t v = (b0 << 16) | (std::uint32_t(src[1]) << 8) | src[2];
            // The length has 18 bits, so any higher bit still set makes the header invalid.
            if (v & ~std::uint32_t(0x3FFFF)) return false;
            h.compressedSize = v;
            h.headerSize = 3;
        }
        h.decodedSize = h.compressedSize;
    } else if (h.type > kRecursive) {
        return false;
    } else if (b0 >= 0x80) {
        if (src.size() < 3) return false;
        const std::uint32_t v = (b0 << 16) | (std::uint32_t(src[1]) << 8) | src[2];
        h.compressedSize = v & 0x3FF;
        // The difference is stored less one, so the decoded size is larger than the payload by
        // construction. A0 C4 64 gives 100 bytes that decode to 100 + 49 + 1 = 150.
        h.decodedSize = h.compressedSize + ((v >> 10) & 0x3FF) + 1;
        h.headerSize = 3;
    } else {
        if (src.size() < 5) return false;
        const std::uint32_t v = (std::uint32_t(src[1]) << 24) | (std::uint32_t(src[2]) << 16) |
                                (std::uint32_t(src[3]) << 8) | src[4];
        h.compressedSize = v & 0x3FFFF;
        // v holds the low 14 bits of the size and b0 the top four; the mask removes the type. This
        // form can express a payload that is no smaller than its output, hence the test that
        // follows.
        h.decodedSize = (((v >> 18) | (b0 << 14)) & 0x3FFFF) + 1;
        if (h.compressedSize >= h.decodedSize) return false;
        h.headerSize = 5;
    }
    // Cannot wrap: each branch above has checked that the whole header is there.
    return src.size() - h.headerSize >= h.compressedSize;
}

// Commands are read from the back of the area and literal bytes from its front, until the two
// positions meet. A first byte of zero means that the area follows as it is.
bool DecodeRle(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, Scratch& scratch,
               int depth) {
    // A single byte is the value to fill the whole output with.
    if (src.size() <= 1) {
        if (src.size() != 1) return false;
        if (!dst.empty()) std::memset(dst.data(), src[0], dst.size());
        return true;
    }
    ScratchScope scope(scratch);
    const std::uint8_t* cmd = src.data() + 1;
    std::size_t back = src.size() - 1;
    if (src[0] != 0) {
        // The front of the command area is itself an array that starts at byte 0.
        Header h;
        if (!ParseHeader(src, h)) return false;
        const std::size_t rest = src.size() - h.headerSize - h.compressedSize;
        // Holds the decoded front and the uncoded rest side by side, so the loop below sees one
        // continuous area.
        std::uint8_t* buf = scratch.Allocate(h.decodedSize + rest);
        if (buf == nullptr) return false;
        ArrayResult r;
        if (!DecodeArray(src, {buf, h.decodedSize}, r, scratch, depth + 1, true)) return false;
        if (rest != 0) std::memcpy(buf + r.size, src.data() + r.consumed, rest);
        cmd = buf;
        back = r.size + rest;
    }
    std::size_t front = 0;
    std::size_t out = 0;
    std::uint8_t runByte = 0;
    while (front < back) {
        const std::uint32_t c = cmd[back - 1];
        std::size_t copy = 0;
        std::size_t run = 0;
        // One-byte command, copy first and then run: 0x3C copies 15 - 12 = 3 literals and repeats
        // the run byte 3 times. Zero copies 15 and runs none.
        if (c == 0 || c >= 0x30) {
            back -= 1;
            copy = 15 - (c & 15);
            run = c >> 4;
        } else if (c == 1) {
            // Takes a new run byte from the literals; it stays in force until the next such
            // command and starts as zero.
            back -= 1;
            if (front >= back) return false;
            runByte = cmd[front++];
            continue;
        } else {
            if (back - front < 2) return false;
            // Two-byte commands, with the later byte as the high one. 0x1285 less 4096 is 645,
            // which is a copy of 5 and a run of 10. From 0x900 up to 0xFFF they are runs in steps
            // of 128, and from 0x200 up to 0x8FF copies in steps of 64.
            const std::uint32_t v = (c << 8) | cmd[back - 2];
            back -= 2;
            if (c >= 0x10) {
                copy = (v - 4096) & 0x3F;
                run = (v - 4096) >> 6;
            } else if (c >= 9) {
                run = std::size_t(v - 0x8FF) * 128;
            } else {
                copy = std::size_t(v - 511) * 64;
            }
        }
        // Tested before either write: a copy may not reach into the commands still unread, and
        // both parts must fit the remaining output.
        if (copy > back - front || copy + run > dst.size() - out) return false;
        if (copy != 0) std::memcpy(dst.data() + out, cmd + front, copy);
        front += copy;
        out += copy;
        if (run != 0) std::memset(dst.data() + out, runByte, run);
        out += run;
    }
    return out == dst.size();
}

// Either a multi-array with a single output or n arrays decoded one after another into dst. Both
// must use up src and fill dst exactly.
bool DecodeRecursive(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst,
                     Scratch& scratch, int depth) {
    if (src.size() < 6) return false;
    const unsigned n = src[0] & 0x7F;
    if (n < 2) return false;
    if (src[0] & 0x80) {
        std::span<const std::uint8_t> output[1];
        std::size_t consumed = 0;
        // Gets src from its first byte, because the multi-array reads that byte again as its own
        // header.
        if (!DecodeMultiArray(src, dst, output, consumed, scratch, depth + 1)) return false;
        return output[0].size() == dst.size() && consumed == src.size();
    }
    std::size_t in = 1;
    std::size_t out = 0;
    for (unsigned i = 0; i < n; ++i) {
        ArrayResult r;
        // Each part may use all the output that is left; the total is checked after the loop.
        // Stored parts are copied, since the result has to be continuous.
        if (!DecodeArray(src.subspan(in), dst.subspan(out), r, scratch, depth + 1, true)) return false;
        in += r.consumed;
        out += r.size;
    }
    return out == dst.size() && in == src.size();
}

}  // namespace

// Hands out the next block at an offset rounded up to 16, so with 20 bytes used it starts at 32.
// kScratchSlack bytes stay free behind the block. The tests subtract rather than add, so a huge n
// cannot wrap past them; nullptr means it does not fit.
std::uint8_t* Scratch::Allocate(std::size_t n) {
    const std::size_t start = (used_ + 15) & ~std::size_t(15);
    if (start > memory_.size() || memory_.size() - start < kScratchSlack ||
        n > memory_.size() - start - kScratchSlack)
        return nullptr;
    used_ = start + n;
    return memory_.data() + start;
}

// The largest n that Allocate would accept now, so the rounding and slack here must match it.
std::size_t Scratch::Available() const {
    const std::size_t start = (used_ + 15) & ~std::size_t(15);
    if (start > memory_.size() || memory_.size() - start < kScratchSlack) return 0;
    return memory_.size() - start - kScratchSlack;
}

// Each thread gets its own on first use, so decodes on different threads do not share scratch
// memory. The 6 MiB stay allocated until the thread ends.
Scratch& ThreadScratch() {
    thread_local std::vector<std::uint8_t> memory(kThreadScratchSize);
    thread_local Scratch scratch(memory);
    return scratch;
}

// dst may be larger than the array; the decoders get just the first decodedSize bytes. The result
// is filled in before decoding, so it means something only when true is returned. The depth test
// bounds the recursion of nested arrays.
bool DecodeArray(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst,
                 ArrayResult& result, Scratch& scratch, int depth, bool copyStored) {
    if (depth > kMaxDepth) return false;
    Header h;
    if (!ParseHeader(src, h)) return false;
    if (h.decodedSize > dst.size()) return false;
    const auto payload = src.subspan(h.headerSize, h.compressedSize);
    const auto out = dst.first(h.decodedSize);
    result.consumed = h.headerSize + h.compressedSize;
    result.size = h.decodedSize;
    result.data = dst.data();
    switch (h.type) {
    case kStored:
        // Without copying, the result points into src, which must then outlive its use. The size
        // must fit dst even so.
        if (!copyStored) {
            result.data = payload.data();
            return true;
        }
        if (!payload.empty()) std::memcpy(out.data(), payload.data(), payload.size());
        return true;
    case kTans:
        return detail::DecodeTans(payload, out);
    case kHuffman:
        return detail::DecodeHuffman(payload, out, false);
    case kHuffmanHalves:
        return detail::DecodeHuffman(payload, out, true);
    case kRle:
        return DecodeRle(payload, out, scratch, depth);
    case kRecursive:
        return DecodeRecursive(payload, out, scratch, depth);
    default:
        return false;
    }
}

// Decodes several outputs back to back into dst, and outputs point into it. With no sources, each
// output is an array of its own; otherwise outputs are joined from slices of shared source arrays,
// as told by a list of source numbers and a list of lengths.
bool DecodeMultiArray(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst,
                      std::span<std::span<const std::uint8_t>> outputs, std::size_t& consumed,
                      Scratch& scratch, int depth) {
    if (depth > kMaxDepth) return false;
    const std::size_t count = outputs.size();
    if (count == 0 || count > 16 || src.size() < 4) return false;
    if (!(src[0] & 0x80)) return false;
    // At most 63, so the arrays of 64 below are large enough.
    const std::size_t sources = src[0] & 0x3F;
    std::size_t in = 1;
    ScratchScope scope(scratch);

    if (sources == 0) {
        std::size_t out = 0;
        for (std::size_t i = 0; i < count; ++i) {
            ArrayResult r;
            if (!DecodeArray(src.subspan(in), dst.subspan(out), r, scratch, depth + 1, true))
                return false;
            outputs[i] = std::span<const std::uint8_t>(dst.data() + out, r.size);
            in += r.consumed;
            out += r.size;
        }
        consumed = in;
        return true;
    }

    // The source arrays; the outputs are spliced from slices of them.
    const std::uint8_t* srcData[64];
    std::size_t srcLeft[64];
    std::size_t total = 0;
    for (std::size_t i = 0; i < sources; ++i) {
        Header h;
        if (!ParseHeader(src.subspan(in), h)) return false;
        if (h.type == kStored) {
            srcData[i] = src.data() + in + h.headerSize;  // used in place
            srcLeft[i] = h.decodedSize;
            total += h.decodedSize;
            in += h.headerSize + h.compressedSize;
            continue;
        }
        std::uint8_t* buf = scratch.Allocate(h.decodedSize);
        if (buf == nullptr) return false;
        ArrayResult r;
        if (!DecodeArray(src.subspan(in), {buf, h.decodedSize}, r, scratch, depth + 1, true))
            return false;
        srcData[i] = r.data;
        srcLeft[i] = r.size;
        total += r.size;
        in += r.consumed;
    }
    if (src.size() - in < 3) return false;
    // Little-endian: the top bit selects the packed form, and the low 14 bits give the byte count
    // of the lengths' extra bits.
    const std::uint32_t q = src[in] | (std::uint32_t(src[in + 1]) << 8);
    in += 2;
    const bool packed = (q & 0x8000) != 0;

    Header ih;
    if (!ParseHeader(src.subspan(in), ih) || ih.decodedSize > total) return false;
    const std::size_t numIndexes = ih.decodedSize;
    // Each output ends with a zero index, so count of the indexes are end marks and at least one
    // slice must remain. Five indexes for two outputs leave three lengths.
    if (numIndexes <= count) return false;
    std::uint8_t* indexes = scratch.Allocate(numIndexes);
    std::uint8_t* lenLog2 = scratch.Allocate(numIndexes);
    if (indexes == nullptr || lenLog2 == nullptr) return false;
    std::size_t numLens = numIndexes - count;
    ArrayResult r;
    if (!DecodeArray(src.subspan(in), {indexes, numIndexes}, r, scratch, depth + 1, true) ||
        r.size != numIndexes)
        return false;
    in += r.consumed;
    if (packed) {
        for (std::size_t i = 0; i < numIndexes; ++i) {
            // Packed form: the high four bits are the length's log2, the low four the source
            // number. End marks carry a length as well here, so there are as many lengths as
            // indexes.
            lenLog2[i] = indexes[i] >> 4;
            indexes[i] &= 0xF;
        }
        numLens = numIndexes;
    } else {
        if (!DecodeArray(src.subspan(in), {lenLog2, numLens}, r, scratch, depth + 1, true) ||
            r.size != numLens)
            return false;
        in += r.consumed;
        // Keeps the bit counts within what the readers accept and lengths below 131072. Packed
        // values have four bits and cannot exceed 15.
        for (std::size_t i = 0; i < numLens; ++i)
            if (lenLog2[i] > 16) return false;
    }

    const std::size_t varBytes = q & 0x3FFF;
    if (src.size() - in < varBytes) return false;
    auto* lensRaw = scratch.Allocate(numLens * sizeof(std::uint32_t));
    if (lensRaw == nullptr) return false;
    auto* lens = reinterpret_cast<std::uint32_t*>(lensRaw);
    {
        // Both readers work on the same bytes, one from each end: even-numbered lengths come from
        // the front, odd ones from the back. A log2 of 3 with extra bits 101 gives 8 + 5 = 13.
        bits::MsbReader<false> fwd(src.data() + in, varBytes);
        bits::MsbReader<true> bwd(src.data() + in, varBytes);
        for (std::size_t i = 0; i < numLens; ++i)
            lens[i] = (i & 1) ? bwd.ReadWithTopBit(lenLog2[i]) : fwd.ReadWithTopBit(lenLog2[i]);
    }
    in += varBytes;

    if (indexes[numIndexes - 1] != 0) return false;
    std::size_t ii = 0;
    std::size_t li = 0;
    std::size_t out = 0;
    // Indexes 1, 2, 0, 1, 0 build the first output from a slice of source 1 and one of source 2,
    // and the second from the next slice of source 1.
    for (std::size_t a = 0; a < count; ++a) {
        const std::size_t start = out;
        for (;;) {
            if (ii >= numIndexes) return false;
            const std::size_t s = indexes[ii++];
            if (s == 0) break;
            if (s > sources || li >= numLens) return false;
            const std::size_t len = lens[li++];
            // Both limits are tested before the copy; afterwards the source moves on, so its
            // slices are taken in order.
            if (len > srcLeft[s - 1] || len > dst.size() - out) return false;
            std::memcpy(dst.data() + out, srcData[s - 1], len);
            srcData[s - 1] += len;
            srcLeft[s - 1] -= len;
            out += len;
        }
        // Passes over the length that belongs to the end mark.
        if (packed) ++li;
        outputs[a] = std::span<const std::uint8_t>(dst.data() + start, out - start);
    }
    // Indexes, lengths and source bytes must all be used up, so surplus data fails the decode.
    if (ii != numIndexes || li != numLens) return false;
    for (std::size_t i = 0; i < sources; ++i)
        if (srcLeft[i] != 0) return false;
    consumed = in;
    return true;
}

}  // namespace codec::entropy
