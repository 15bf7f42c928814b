// tANS arrays: the weight table, the state table spread over four regions,
// and five interleaved states fed by a forward and a backward bit stream.
#include <algorithm>
#include <bit>
#include <cstring>

#include "codec/BitReader.h"
#include "codec/EntropyInternal.h"

namespace codec::entropy::detail {
namespace {

constexpr int kStates = 5;
// DecodeTans reads the table size as 8 plus a two-bit number, so 8 to 11, and this bound sizes its
// table.
constexpr int kMaxTableBits = 11;

struct Weighted {
    std::uint8_t symbol;
    std::uint32_t weight;
};

struct Weights {
    std::uint8_t singles[256];  // weight 1
    int singleCount = 0;
    Weighted multi[256];        // weight >= 2, in table order
    int multiCount = 0;

    void Add(int symbol, std::uint32_t weight) {
        if (weight == 1)
            singles[singleCount++] = std::uint8_t(symbol);
        else
            multi[multiCount++] = {std::uint8_t(symbol), weight};
    }
};

struct StateEntry {
    std::uint8_t symbol;
    std::uint8_t bits;
    std::uint16_t base;
};

// Maps 0, 1, 2, 3 to 0, -1, 1, -2, so small codes stand for small differences either way.
int ZigZag(std::uint32_t v) { return int(v >> 1) ^ -int(v & 1); }

// Fills w and returns true only when the weights add up to exactly 1 << tableBits, the sum
// BuildStates needs to fill each slot once.
bool ReadWeights(HeaderReader& br, std::size_t sizeBits, int tableBits, Weights& w) {
    const std::uint32_t total = std::uint32_t(1) << tableBits;
    if (br.Read(1)) {
        // Golomb-Rice weights over ranges of present symbols.
        const int q = int(br.Read(3));
        const int num = int(br.Read(8)) + 1;
        if (num < 2) return false;
        const int fluff = ReadFluff(br, num);
        std::uint8_t rice[512 + 16] = {};
        if (!ReadUnary(br, sizeBits, rice, num + fluff)) return false;
        SymbolRange ranges[130];
        const int numRanges = ReadRanges(br, num, fluff, rice + num, ranges);
        if (numRanges <= 0) return false;
        int average = 6;
        std::uint32_t sum = 0;
        int k = 0;
        for (int r = 0; r < numRanges; ++r) {
            for (int j = 0; j < ranges[r].count; ++j) {
                const int extra = q + rice[k++];
                if (extra > 15) return false;
                // Each rice step opens a range right after the previous one: with q = 2, rice 0
                // gives 0 to 3 and rice 1 reads three bits for 4 to 11.
                int v = int(br.Read(extra)) + (1 << extra) - (1 << q);
                const int quarter = average >> 2;
                int limit = 2 * quarter;
                // Small values are a signed distance from a quarter of the running average. With
                // average 6, quarter is 1, and 0, 1, 2 become 1, 0, 2; the smallest result is 0,
                // so the weight after the + 1 is at least 1.
                if (v <= limit) v = quarter + ZigZag(std::uint32_t(v));
                if (limit > v) limit = v;
                v += 1;
                average += limit - quarter;
                w.Add(ranges[r].symbol + j, std::uint32_t(v));
                sum += std::uint32_t(v);
                if (sum > total) return false;
            }
        }
        return sum == total;
    }
    // Sparse: up to 8 (symbol, weight delta) pairs, then the symbol taking the rest.
    bool seen[256] = {};
    int count = int(br.Read(3)) + 1;
    const int deltaBits = int(br.Read(std::bit_width(unsigned(tableBits))));
    if (deltaBits == 0 || deltaBits > tableBits) return false;
    std::uint32_t weight = 0;
    std::uint32_t sum = 0;
    do {
        const int sym = int(br.Read(8));
        if (seen[sym]) return false;
        // Deltas accumulate, so the listed weights never fall: 3, 0, 2 gives 3, 3, 5.
        weight += br.Read(deltaBits);
        if (weight == 0) return false;
        seen[sym] = true;
        w.Add(sym, weight);
        sum += weight;
    } while (--count);
    const int sym = int(br.Read(8));
    if (seen[sym]) return false;
    // The last symbol's share must be at least the last listed weight and at least 2. With 256
    // states and 3 + 3 + 5 used, it gets 245.
    if (sum >= total || total - sum < weight || total - sum <= 1) return false;
    w.Add(sym, total - sum);
    // The state table lists symbols in ascending order whatever order the list had.
    std::sort(w.singles, w.singles + w.singleCount);
    std::sort(w.multi, w.multi + w.multiCount,
              [](const Weighted& x, const Weighted& y) { return x.symbol < y.symbol; });
    return true;
}

// Symbols of weight >= 2 spread their states over four regions in turn;
// weight-1 symbols take the last slots.
bool BuildStates(const Weights& w, int tableBits, StateEntry* table) {
    const std::uint32_t total = std::uint32_t(1) << tableBits;
    const std::uint32_t spread = total - std::uint32_t(w.singleCount);
    std::uint32_t next[4];
    std::uint32_t limit[4];
    std::uint32_t at = 0;
    // The first spread & 3 regions get one slot more: 253 slots split into 64, 63, 63 and 63.
    for (std::uint32_t j = 0; j < 4; ++j) {
        next[j] = at;
        at += spread / 4 + ((spread & 3) > j ? 1 : 0);
        limit[j] = at;
    }
    // A weight-1 state carries nothing over: base 0 and tableBits fresh bits pick the next state.
    for (int i = 0; i < w.singleCount; ++i)
        table[spread + std::uint32_t(i)] = {w.singles[i], std::uint8_t(tableBits), 0};
    std::uint32_t placed = 0;
    for (int i = 0; i < w.multiCount; ++i) {
        const std::uint32_t weight = w.multi[i].weight;
        std::uint32_t x = weight;
        for (std::uint32_t j = 0; j < 4; ++j) {
            // Deals the weight out one state per region, starting at region placed & 3. With
            // nothing placed, weight 5 gives 2, 1, 1, 1; a following weight 2 then goes to regions
            // 1 and 2.
            const std::uint32_t n = (weight + ((placed + 3 - j) & 3)) >> 2;
            if (n > limit[j] - next[j]) return false;
            for (std::uint32_t k = 0; k < n; ++k, ++x) {
                // x runs from weight to 2 * weight - 1, and the ranges of next states tile the
                // table. For 8 table bits and weight 3, x = 3 takes 7 bits from base 128, x = 4
                // takes 6 from 0 and x = 5 takes 6 from 64.
                const int bits = tableBits - (std::bit_width(x) - 1);
                table[next[j]++] = {w.multi[i].symbol, std::uint8_t(bits),
                                    std::uint16_t((x << bits) - total)};
            }
        }
        placed += weight;
    }
    return true;
}

}  // namespace

// When this returns false, dst may already be partly or wholly written.
bool DecodeTans(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) {
    if (src.size() < 8 || dst.size() < kStates) return false;
    HeaderReader br(src.data(), src.size());
    if (br.Read(1)) return false;
    const int tableBits = int(br.Read(2)) + 8;
    Weights w;
    if (!ReadWeights(br, src.size() * 8, tableBits, w)) return false;
    const std::size_t start = br.BytesConsumed();
    if (start >= src.size()) return false;
    StateEntry table[std::size_t(1) << kMaxTableBits];
    if (!BuildStates(w, tableBits, table)) return false;

    const std::uint8_t* data = src.data() + start;
    const std::size_t size = src.size() - start;
    bits::LsbForward f(data, size, 0);
    bits::LsbBackward b(data, size);
    std::uint32_t state[kStates];
    f.Refill();
    b.Refill();
    // States 0, 2 and 4 are seeded from the front and 1 and 3 from the back; the reads must keep
    // this order.
    state[0] = f.Read(tableBits);
    state[1] = b.Read(tableBits);
    state[2] = f.Read(tableBits);
    state[3] = b.Read(tableBits);
    f.Refill();
    state[4] = f.Read(tableBits);

    std::uint8_t* out = dst.data();
    const std::size_t n = dst.size() - kStates;
    std::size_t i = 0;
    // Each state takes at most 11 bits, so one refill serves all five.
    while (i < n) {
        f.Refill();
        for (int k = 0; k < kStates && i < n; ++k) {
            const StateEntry e = table[state[k]];
            out[i++] = e.symbol;
            state[k] = e.base + f.Read(e.bits);
        }
        if (i == n) break;
        b.Refill();
        for (int k = 0; k < kStates && i < n; ++k) {
            const StateEntry e = table[state[k]];
            out[i++] = e.symbol;
            state[k] = e.base + b.Read(e.bits);
        }
    }
    // The two readers must meet at the same place, so input with a gap or an overlap between them
    // is refused.
    if (std::ptrdiff_t(f.Position()) != b.Position()) return false;
    for (int k = 0; k < kStates; ++k) {
        // The last five output bytes are the final states themselves, so each must fit a byte;
        // tables above 8 bits can leave larger values.
        if (state[k] > 0xFF) return false;
        out[n + std::size_t(k)] = std::uint8_t(state[k]);
    }
    return true;
}

}  // namespace codec::entropy::detail
