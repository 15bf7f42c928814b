// Huffman arrays: the old and new code-length headers, the canonical code
// table, and the three interleaved LSB-first streams of each part.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#endif

#include "codec/BitReader.h"
#include "codec/EntropyInternal.h"

#if defined(__x86_64__) && defined(__ELF__) && (defined(__GNUC__) || defined(__clang__))
#define TW_HUFFMAN_HAND_ROUNDS 1
// The bulk loop's rounds written by hand (HuffmanBulkX64.S). The symbol is
// named after `codec`, as the assembly names it, so a build that renames
// the namespace (the benchmark's baseline) links its own.
#define TW_HUFFMAN_CAT2(a, b) a##b
#define TW_HUFFMAN_CAT(a, b) TW_HUFFMAN_CAT2(a, b)
#define TW_HUFFMAN_ROUNDS TW_HUFFMAN_CAT(codec, _huffman_bulk_rounds)
struct HuffmanBulkLanes {
    std::uintptr_t bits[6];  // first half's A, C, B, then the second half's
    std::uint8_t* out[2];
};
extern "C" void TW_HUFFMAN_ROUNDS(HuffmanBulkLanes* lanes, const std::uint16_t* table, std::uint64_t notMask,
                                  std::uint64_t rounds);
#endif

namespace codec::entropy::detail {
namespace {

// Everything below is inlined into the plain and the BMI2 build of the decode.
#define TW_HUFFMAN_INLINE [[gnu::always_inline]] inline

constexpr int kMaxCodeLength = 11;
constexpr int kTableBits = 11;
constexpr std::size_t kTableSize = std::size_t(1) << kTableBits;

// The code length in the low byte, the symbol in the high byte.
using TableEntry = std::uint16_t;

// Symbols per code length, in the order the header lists them.
struct CodeLengths {
    std::uint8_t symbols[kMaxCodeLength + 1][256];
    int count[kMaxCodeLength + 1] = {};
    int first = -1;
    int total = 0;

    bool Add(int length, int symbol) {
        if (count[length] >= 256) return false;
        symbols[length][count[length]++] = std::uint8_t(symbol);
        if (first < 0) first = symbol;
        ++total;
        return true;
    }
};

// The run form's codes, added with the counts per length in two registers,
// nine bits per length (lengths 1-7 in `low`, 8-11 in `high`), so adding
// touches no memory but the symbol's place: kept in memory, the count of the
// length just counted is loaded right after its store, and there most codes
// have their neighbour's length. The run form names each symbol at most
// once, so a count stays at most 256 and a rank below it.
struct RunFormCounts {
    std::uint64_t low = 0;
    std::uint64_t high = 0;

    // length is 1 to 11.
    TW_HUFFMAN_INLINE void Add(CodeLengths& cl, int length, int symbol) {
        const unsigned index = unsigned(length - 1);
        const std::uint64_t inHigh = -std::uint64_t(index >= 7);
        const unsigned shift = 9 * index - (63 & unsigned(inHigh));
        const std::uint64_t counts = (low & ~inHigh) | (high & inHigh);
        const unsigned rank = unsigned(counts >> shift) & 511;
        const std::uint64_t one = std::uint64_t(1) << shift;
        low += one & ~inHigh;
        high += one & inHigh;
        cl.symbols[length][rank] = std::uint8_t(symbol);
    }
    // The counts and the total into cl, once the header is read.
    TW_HUFFMAN_INLINE void End(CodeLengths& cl) const {
        cl.total = 0;
        for (unsigned index = 0; index < kMaxCodeLength; ++index) {
            cl.count[index + 1] = int((index < 7 ? low >> (9 * index) : high >> (9 * index - 63)) & 511);
            cl.total += cl.count[index + 1];
        }
    }
};

constexpr std::array<std::uint16_t, kTableSize> MakeReverse11() {
    std::array<std::uint16_t, kTableSize> r{};
    for (std::size_t i = 0; i < kTableSize; ++i) {
        std::uint16_t v = 0;
        for (int b = 0; b < kTableBits; ++b)
            if (i & (std::size_t(1) << b)) v |= std::uint16_t(1u << (kTableBits - 1 - b));
        r[i] = v;
    }
    return r;
}
constexpr auto kReverse11 = MakeReverse11();

int ZigZag(std::uint32_t v) { return int(v >> 1) ^ -int(v & 1); }

// The old header's bits, MSB first. The run form keeps the next bits in a
// register and reloads it from the bit position only when fewer than a code
// length's most are left, so a code length costs a leading-zero count, an add
// and a shift on the window's chain.
using OldHeaderReader = bits::MsbPosReader<false>;

// The window of an old header's run form: at least 57 bits at the reader's
// position, less the `used` ones already taken.
struct OldHeaderWindow {
    OldHeaderReader& br;
    std::uint64_t w;
    int used = 0;

    explicit OldHeaderWindow(OldHeaderReader& reader) : br(reader), w(reader.Window()) {}
    // At least n (at most 57) bits ahead. Past them the window holds zeros,
    // so a search for a one among the next n bits reads them as the stream has them.
    TW_HUFFMAN_INLINE void Need(int n) {
        if (used > 57 - n) {
            br.Skip(used);
            w = br.Window();
            used = 0;
        }
    }
    // The next n (1 to 32) bits, taken.
    TW_HUFFMAN_INLINE std::uint32_t Take(int n) {
        const auto v = std::uint32_t(w >> (64 - n));
        w <<= n;
        used += n;
        return v;
    }
    ~OldHeaderWindow() { br.Skip(used); }
};

// Elias-gamma style count: z zeros, then z + 2 bits; the value minus 1.
TW_HUFFMAN_INLINE bool ReadGammaCount(OldHeaderWindow& win, int& n) {
    win.Need(16);
    const int z = std::countl_zero(win.w);
    if (z > 7) return false;
    n = int(win.Take(2 * z + 2)) - 1;
    return true;
}

TW_HUFFMAN_INLINE int ReadLengthsOld(OldHeaderReader& br, CodeLengths& cl) {
    if (br.Read(1)) {
        // Runs of absent and present symbols; lengths against a running average.
        const int forced = int(br.Read(2));
        const int maxZeros = 20 >> forced;
        // z zeros, a one and `forced` bits: at most 21 bits.
        const int most = maxZeros + forced + 1;
        bool skipGap = br.Read(1) != 0;
        int sym = 0;
        int avgX4 = 32;
        RunFormCounts counts;
        OldHeaderWindow win(br);
        do {
            int n = 0;
            if (!skipGap) {
                if (!ReadGammaCount(win, n)) return -1;
                sym += n;
                if (sym >= 256) break;
            }
            skipGap = false;
            if (!ReadGammaCount(win, n)) return -1;
            if (sym + n > 256) return -1;
            do {
                win.Need(most);
                const int z = std::countl_zero(win.w);
                if (z > maxZeros) return -1;
                const int v = int(win.Take(z + forced + 1)) + (z - 1) * (1 << forced);
                const int len = ZigZag(std::uint32_t(v)) + ((avgX4 + 2) >> 2);
                if (len < 1 || len > kMaxCodeLength) return -1;
                avgX4 = len + ((3 * avgX4 + 2) >> 2);
                counts.Add(cl, len, sym++);
            } while (--n);
        } while (sym != 256);
        counts.End(cl);
        return (sym == 256 && cl.total >= 2) ? cl.total : -1;
    }
    // Sparse list of (symbol, length).
    const int num = int(br.Read(8));
    if (num == 0) return -1;
    if (num == 1) {
        cl.Add(1, int(br.Read(8)));
        return 1;
    }
    const int lengthBits = int(br.Read(3));
    if (lengthBits > 4) return -1;
    for (int i = 0; i < num; ++i) {
        const int sym = int(br.Read(8));
        const int len = int(br.Read(lengthBits)) + 1;
        if (len > kMaxCodeLength) return -1;
        if (!cl.Add(len, sym)) return -1;
    }
    return num;
}

// A truncated-binary value below 2 * min(257 - n, n).
TW_HUFFMAN_INLINE int ReadFluffImpl(HeaderReader& br, int numSymbols) {
    if (numSymbols == 256) return 0;
    int x = 257 - numSymbols;
    if (x > numSymbols) x = numSymbols;
    x *= 2;
    const int y = std::bit_width(unsigned(x - 1));
    const std::uint32_t v = br.Peek32() >> (32 - y);
    const std::uint32_t z = (1u << y) - unsigned(x);
    if ((v >> 1) >= z) {
        br.Skip(y);
        return int(v - z);
    }
    br.Skip(y - 1);
    return int(v >> 1);
}

// Unary values (zeros before a one); the terminating one must lie inside the data.
TW_HUFFMAN_INLINE bool ReadUnaryImpl(HeaderReader& br, std::size_t sizeBits, std::uint8_t* out, int n) {
    for (int i = 0; i < n; ++i) {
        unsigned count = 0;
        for (;;) {
            const int z = br.LeadingZeros32();
            if (z < 32) {
                count += unsigned(z);
                br.Skip(z + 1);
                break;
            }
            count += 32;
            br.Skip(32);
            if (br.BitsConsumed() >= sizeBits) return false;
        }
        if (br.BitsConsumed() > sizeBits || count > 255) return false;
        out[i] = std::uint8_t(count);
    }
    return true;
}

// Present-symbol ranges coded with the fluff values; returns the range count.
TW_HUFFMAN_INLINE int ReadRangesImpl(HeaderReader& br, int numSymbols, int fluff,
                                     const std::uint8_t* rice, SymbolRange* ranges) {
    const int pairs = fluff >> 1;
    int sym = 0;
    if (fluff & 1) {
        const int v = *rice++;
        if (v >= 8) return -1;
        sym = int(br.Read(v + 1)) + (1 << (v + 1)) - 1;
    }
    int used = 0;
    for (int i = 0; i < pairs; ++i) {
        int v = rice[0];
        if (v >= 9) return -1;
        const int num = int(br.Read(v)) + (1 << v);
        v = rice[1];
        if (v >= 8) return -1;
        const int space = int(br.Read(v + 1)) + (1 << (v + 1)) - 1;
        ranges[i] = {sym, num};
        used += num;
        sym += num + space;
        rice += 2;
    }
    if (sym >= 256 || used >= numSymbols || sym + numSymbols - used > 256) return -1;
    ranges[pairs] = {sym, numSymbols - used};
    return pairs + 1;
}

TW_HUFFMAN_INLINE int ReadLengthsNew(HeaderReader& br, std::size_t sizeBits, CodeLengths& cl) {
    const int forced = int(br.Read(2));
    const int num = int(br.Read(8)) + 1;
    const int fluff = ReadFluffImpl(br, num);
    std::uint8_t rice[512 + 16] = {};
    if (!ReadUnaryImpl(br, sizeBits, rice, num + fluff)) return -1;
    if (forced != 0) {
        for (int i = 0; i < num; ++i)
            rice[i] = std::uint8_t((rice[i] << forced) | br.Read(forced));
        if (br.BitsConsumed() > sizeBits) return -1;
    }
    // Each length is a zigzag delta from a prediction that follows the running
    // sum of the deltas (kept modulo 2^32, as byte-sized results are all that count).
    std::uint8_t lengths[256];
    std::uint32_t runningSum = 30;
    for (int i = 0; i < num; ++i) {
        const int delta = ZigZag(rice[i]);
        const int len = std::uint8_t(std::uint32_t(delta) + (runningSum >> 2) + 1);
        if (len < 1 || len > kMaxCodeLength) return -1;
        lengths[i] = std::uint8_t(len);
        runningSum += std::uint32_t(delta);
    }
    SymbolRange ranges[130];
    const int numRanges = ReadRangesImpl(br, num, fluff, rice + num, ranges);
    if (numRanges <= 0) return -1;
    int k = 0;
    for (int r = 0; r < numRanges; ++r)
        for (int j = 0; j < ranges[r].count; ++j)
            if (!cl.Add(lengths[k++], ranges[r].symbol + j)) return -1;
    return num;
}

// Canonical codes in order of (length, listed order); the table is indexed by
// the next `bits` stream bits, LSB first, where `bits` is the longest code's
// length: shorter tables of short codes are quicker to fill. Fails unless the
// code is complete.
//
// The table grows one length at a time: doubling it from 2^(len - 1) to
// 2^len entries (a copy of the lower half) gives every shorter code its
// entries for the new top bit, then each code of length len takes its one
// entry, at its bits reversed. No code is a prefix of another, so none lands
// on a shorter one's entry, and as the code is complete every entry ends up
// with the one code its bits start with.
TW_HUFFMAN_INLINE bool BuildTable(const CodeLengths& cl, TableEntry* table, int& bits) {
    std::size_t kraft = 0;
    int longest = 0;
    for (int len = 1; len <= kMaxCodeLength; ++len) {
        kraft += std::size_t(cl.count[len]) << (kTableBits - len);
        if (cl.count[len] != 0) longest = len;
    }
    if (kraft != kTableSize) return false;
    bits = longest;
    // `slot` is the next code shifted to 11 bits, so kReverse11[slot] is the
    // code's bits reversed, below 2^len.
    std::size_t slot = 0;
    std::size_t size = 1;
    table[0] = 0;
    for (int len = 1; len <= longest; ++len) {
        std::memcpy(table + size, table, size * sizeof(TableEntry));
        size *= 2;
        const std::size_t step = std::size_t(1) << (kTableBits - len);
        for (int i = 0; i < cl.count[len]; ++i) {
            table[kReverse11[slot]] = TableEntry(len | (cl.symbols[len][i] << 8));
            slot += step;
        }
    }
    return true;
}

template <typename Reader>
TW_HUFFMAN_INLINE std::uint8_t DecodeSymbol(Reader& r, const TableEntry* table, std::size_t mask) {
    const TableEntry e = table[r.Window() & mask];
    r.Consume(e & 0xFF);
    return std::uint8_t(e >> 8);
}

// One part: LE u16 split, then stream A forward, B forward from the split and
// C backward from the end; symbols go out A, C, B, A, C, B, ...
struct Part {
    bits::LsbForward a;
    bits::LsbForward b;
    bits::LsbBackward c;
    std::size_t split = 0;
    std::uint8_t* out = nullptr;
    std::size_t n = 0;
    std::size_t done = 0;
};

TW_HUFFMAN_INLINE bool OpenPart(std::span<const std::uint8_t> src, std::uint8_t* out, std::size_t n, Part& part) {
    if (src.size() < 2) return false;
    const std::size_t split = src[0] | (std::size_t(src[1]) << 8);
    const std::uint8_t* data = src.data() + 2;
    const std::size_t size = src.size() - 2;
    if (split > size) return false;
    part.a = bits::LsbForward(data, size, 0);
    part.b = bits::LsbForward(data, size, split);
    part.c = bits::LsbBackward(data, size);
    part.split = split;
    part.out = out;
    part.n = n;
    return true;
}

// The symbols the bulk loop left, then the check that the streams end where
// the split says.
TW_HUFFMAN_INLINE bool FinishPart(const Part& part, const TableEntry* table, std::size_t mask) {
    // Locals, so that the byte stores cannot alias the readers.
    bits::LsbForward a = part.a;
    bits::LsbForward b = part.b;
    bits::LsbBackward c = part.c;
    std::uint8_t* const out = part.out;
    const std::size_t n = part.n;
    std::size_t i = part.done;
    while (n - i >= 15) {
        a.Refill();
        c.Refill();
        b.Refill();
        for (int k = 0; k < 5; ++k) {
            out[i] = DecodeSymbol(a, table, mask);
            out[i + 1] = DecodeSymbol(c, table, mask);
            out[i + 2] = DecodeSymbol(b, table, mask);
            i += 3;
        }
    }
    while (i < n) {
        a.Refill();
        out[i++] = DecodeSymbol(a, table, mask);
        if (i == n) break;
        c.Refill();
        out[i++] = DecodeSymbol(c, table, mask);
        if (i == n) break;
        b.Refill();
        out[i++] = DecodeSymbol(b, table, mask);
    }
    return a.Position() == part.split && c.Position() == std::ptrdiff_t(b.Position());
}

// A stream of the bulk loop, kept between rounds as the bit address of its
// next bit (see the readers' TakeBitAddress); within a round, the eight bytes
// there less the bits already consumed of the first, with a marker in the top
// bit. Five codes take at most 55 of the window's 57 or more bits, so the
// marker is never looked up, and the zeros it was shifted past are the bits
// consumed.
template <bool Backward>
struct Lane {
    std::uintptr_t bits;
    std::uint64_t window;

    [[gnu::always_inline]] void Load() {
        const auto* p = reinterpret_cast<const std::uint8_t*>(bits >> 3);
        const std::uint64_t v = Backward ? bits::Load64BE(p) : bits::Load64LE(p);
        const unsigned drop = unsigned(Backward ? ~bits & 7 : bits & 7);
        window = (v >> drop) | (std::uint64_t(1) << 63);
    }
    [[gnu::always_inline]] void Advance() {
        const auto used = std::uintptr_t(std::countl_zero(window));
        bits = Backward ? bits - used : bits + used;
    }
    [[gnu::always_inline]] std::uint8_t Symbol(const TableEntry* table, std::size_t mask) {
        const std::uint32_t e = table[window & mask];
        window >>= (e & 63);  // the length, at most 11
        return std::uint8_t(e >> 8);
    }
};

// One part's three streams and its output in the bulk loop.
struct Triple {
    Lane<false> a, b;
    Lane<true> c;
    std::uint8_t* out;

    [[gnu::always_inline]] void Take(Part& part) {
        a.bits = part.a.TakeBitAddress();
        b.bits = part.b.TakeBitAddress();
        c.bits = part.c.TakeBitAddress();
        out = part.out + part.done;
    }
    [[gnu::always_inline]] void Put(Part& part, std::size_t symbols) const {
        part.a.PutBitAddress(a.bits);
        part.b.PutBitAddress(b.bits);
        part.c.PutBitAddress(c.bits);
        part.done += symbols;
    }
    [[gnu::always_inline]] void Load() {
        a.Load();
        c.Load();
        b.Load();
    }
    [[gnu::always_inline]] void Advance() {
        a.Advance();
        c.Advance();
        b.Advance();
    }
    [[gnu::always_inline]] void Decode3(int k, const TableEntry* table, std::size_t mask) {
        out[k] = a.Symbol(table, mask);
        out[k + 1] = c.Symbol(table, mask);
        out[k + 2] = b.Symbol(table, mask);
    }
};

// Both halves' six streams at once, 15 symbols per half and round, while
// every stream's eight-byte read is proven in bounds (a round moves a stream
// at most 7 bytes), so neither reads nor counts are tested inside. Each
// stream reads its window afresh at its bit address every round: the read
// waits only for the last round's marker count, not for a merge with the
// bits left over. (One part's three streams gain nothing from this loop:
// they wait on their lookups.) Bits is the table's index width where the
// caller knows it (the mask then is an immediate and frees a register), or 0.
// Hand: the rounds run in the hand-written loop, which needs BMI2 and LZCNT.
template <int Bits, bool Hand>
[[gnu::always_inline]] inline void DecodeBulk(Part& first, Part& second, const TableEntry* table,
                                              std::size_t runtimeMask) {
    const std::size_t mask = Bits ? (std::size_t(1) << Bits) - 1 : runtimeMask;
    for (;;) {
        std::size_t rounds = (std::min(first.n - first.done, second.n - second.done)) / 15;
        for (const Part* q : {&first, &second})
            rounds = std::min({rounds, q->a.UncheckedRefills(), q->b.UncheckedRefills(),
                               q->c.UncheckedRefills()});
        if (rounds == 0) return;
        Triple t0;
        Triple t1;
        t0.Take(first);
        t1.Take(second);
#ifdef TW_HUFFMAN_HAND_ROUNDS
        if constexpr (Hand) {
            // The same `rounds` as below, proven the same way: each stream's
            // reads and each half's 15 output bytes per round stay in bounds.
            HuffmanBulkLanes lanes{{t0.a.bits, t0.c.bits, t0.b.bits, t1.a.bits, t1.c.bits, t1.b.bits},
                                   {t0.out, t1.out}};
            TW_HUFFMAN_ROUNDS(&lanes, table, ~std::uint64_t(mask << 1), rounds);
            t0.a.bits = lanes.bits[0];
            t0.c.bits = lanes.bits[1];
            t0.b.bits = lanes.bits[2];
            t1.a.bits = lanes.bits[3];
            t1.c.bits = lanes.bits[4];
            t1.b.bits = lanes.bits[5];
            t0.Put(first, rounds * 15);
            t1.Put(second, rounds * 15);
            continue;
        }
#endif
        for (std::size_t r = 0; r < rounds; ++r) {
            t0.Load();
            t1.Load();
#pragma GCC unroll 5
            for (int k = 0; k < 15; k += 3) {
                t0.Decode3(k, table, mask);
                t1.Decode3(k, table, mask);
            }
            t0.Advance();
            t1.Advance();
            t0.out += 15;
            t1.out += 15;
        }
        t0.Put(first, rounds * 15);
        t1.Put(second, rounds * 15);
    }
}

// The widths most tables have get a loop of their own.
template <bool Hand>
[[gnu::always_inline]] inline void DecodeBulkAnyBits(Part& first, Part& second, const TableEntry* table,
                                                     std::size_t mask) {
    switch (mask) {
    case 0x7FF: DecodeBulk<11, Hand>(first, second, table, mask); break;
    case 0x3FF: DecodeBulk<10, Hand>(first, second, table, mask); break;
    case 0x1FF: DecodeBulk<9, Hand>(first, second, table, mask); break;
    default: DecodeBulk<0, false>(first, second, table, mask); break;
    }
}

// The bulk loop on its own, out of line: inlined into the whole decode it
// loses 2-3 % to the larger function's register allocation.
[[gnu::noinline]] void DecodeBulkPlain(Part& first, Part& second, const TableEntry* table,
                                       std::size_t mask) {
    DecodeBulkAnyBits<false>(first, second, table, mask);
}
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
void DecodeBulkBmi2(Part& first, Part& second, const TableEntry* table, std::size_t mask, bool hand);
#endif

// The whole decode, inlined into a plain and a BMI2 build of it.
// hand: the BMI2 build's bulk may take the hand-written rounds.
template <bool Bmi2>
TW_HUFFMAN_INLINE bool DecodeHuffmanWith(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst,
                                         bool twoHalves, bool hand) {
    CodeLengths cl;
    int num = -1;
    std::size_t pos = 0;
    // The first two bits tell the header's form (past the end they read as zero).
    const unsigned form = src.empty() ? 0 : unsigned(src[0] >> 6);
    if (form < 2) {
        OldHeaderReader br(src.data(), src.size());
        br.Skip(1);
        num = ReadLengthsOld(br, cl);
        pos = br.BytesConsumed();
    } else if (form == 2) {
        HeaderReader br(src.data(), src.size());
        br.Skip(2);
        num = ReadLengthsNew(br, src.size() * 8, cl);
        pos = br.BytesConsumed();
    }
    if (num < 1) return false;
    if (pos > src.size()) return false;
    if (num == 1) {
        if (!dst.empty()) std::memset(dst.data(), cl.first, dst.size());
        return pos == src.size();
    }
    TableEntry table[kTableSize];
    int bits = 0;
    if (!BuildTable(cl, table, bits)) return false;
    const std::size_t mask = (std::size_t(1) << bits) - 1;
    const auto body = src.subspan(pos);
    Part parts[2];
    if (!twoHalves) {
        return OpenPart(body, dst.data(), dst.size(), parts[0]) && FinishPart(parts[0], table, mask);
    }
    if (body.size() < 3) return false;
    const std::size_t mid = body[0] | (std::size_t(body[1]) << 8) | (std::size_t(body[2]) << 16);
    const auto halves = body.subspan(3);
    if (mid > halves.size()) return false;
    const std::size_t firstCount = (dst.size() + 1) / 2;
    if (!OpenPart(halves.first(mid), dst.data(), firstCount, parts[0]) ||
        !OpenPart(halves.subspan(mid), dst.data() + firstCount, dst.size() - firstCount, parts[1]))
        return false;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if constexpr (Bmi2) {
        DecodeBulkBmi2(parts[0], parts[1], table, mask, hand);
    } else {
        DecodeBulkPlain(parts[0], parts[1], table, mask);
    }
#else
    DecodeBulkPlain(parts[0], parts[1], table, mask);
#endif
    (void)hand;
    return FinishPart(parts[0], table, mask) && FinishPart(parts[1], table, mask);
}


bool DecodeHuffmanPlain(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, bool twoHalves) {
    return DecodeHuffmanWith<false>(src, dst, twoHalves, false);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TW_HUFFMAN_BMI2 1
// With BMI2 and LZCNT the variable shifts and masks and the searches for a
// leading one (headers, the bulk loop's markers) are one instruction each,
// and free of the shift-count register.
[[gnu::target("bmi,bmi2,lzcnt")]] [[gnu::noinline]] void DecodeBulkBmi2(
    Part& first, Part& second, const TableEntry* table, std::size_t mask, bool hand) {
    if (hand) {
        DecodeBulkAnyBits<true>(first, second, table, mask);
    } else {
        DecodeBulkAnyBits<false>(first, second, table, mask);
    }
}
[[gnu::target("bmi,bmi2,lzcnt")]] bool DecodeHuffmanBmi2(std::span<const std::uint8_t> src,
                                                         std::span<std::uint8_t> dst, bool twoHalves,
                                                         bool hand) {
    return DecodeHuffmanWith<true>(src, dst, twoHalves, hand);
}

// LZCNT is CPUID 0x80000001 ECX bit 5 (not every compiler names it for
// __builtin_cpu_supports).
bool HasBmi2AndLzcnt() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __builtin_cpu_init();  // in case the first decode runs before static constructors
    if (!__builtin_cpu_supports("bmi2") || !__get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx)) return false;
    return (ecx & (1u << 5)) != 0;
}
#endif

}  // namespace

int ReadFluff(HeaderReader& br, int numSymbols) { return ReadFluffImpl(br, numSymbols); }

bool ReadUnary(HeaderReader& br, std::size_t sizeBits, std::uint8_t* out, int n) {
    return ReadUnaryImpl(br, sizeBits, out, n);
}

int ReadRanges(HeaderReader& br, int numSymbols, int fluff, const std::uint8_t* rice,
               SymbolRange* ranges) {
    return ReadRangesImpl(br, numSymbols, fluff, rice, ranges);
}

bool DecodeHuffman(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, bool twoHalves,
                   HuffmanLoop loop) {
#ifdef TW_HUFFMAN_BMI2
    static const bool bmi2 = HasBmi2AndLzcnt();
    if (bmi2 && loop != HuffmanLoop::Plain)
        return DecodeHuffmanBmi2(src, dst, twoHalves, loop == HuffmanLoop::Best);
#endif
    (void)loop;
    return DecodeHuffmanPlain(src, dst, twoHalves);
}

}  // namespace codec::entropy::detail
