#include "codec/HuffmanEncoder.h"

#include <algorithm>
#include <numeric>

#include "codec/BitWriter.h"

namespace codec::detail {
namespace {

// Plain Huffman code lengths by the two-queue method (counts sorted once).
std::array<std::uint8_t, 256> HuffmanLengths(const Histogram& counts) {
    std::array<std::uint8_t, 256> lengths{};
    int symbols[256];
    int n = 0;
    for (int s = 0; s < 256; ++s)
        if (counts[s] != 0) symbols[n++] = s;
    std::stable_sort(symbols, symbols + n, [&](int a, int b) { return counts[a] < counts[b]; });

    // Nodes 0..n-1 are the sorted leaves, n.. the internal nodes in creation order.
    std::uint64_t weight[512];
    int parent[512];
    for (int i = 0; i < n; ++i) weight[i] = counts[symbols[i]];
    int leaf = 0;
    int inner = n;
    int next = n;
    auto takeSmallest = [&]() {
        if (leaf < n && (inner >= next || weight[leaf] <= weight[inner])) return leaf++;
        return inner++;
    };
    while (next < 2 * n - 1) {
        const int a = takeSmallest();
        const int b = takeSmallest();
        weight[next] = weight[a] + weight[b];
        parent[a] = next;
        parent[b] = next;
        ++next;
    }
    int depth[512];
    depth[2 * n - 2] = 0;
    for (int i = 2 * n - 3; i >= 0; --i) depth[i] = depth[parent[i]] + 1;
    for (int i = 0; i < n; ++i) lengths[symbols[i]] = std::uint8_t(depth[i]);
    return lengths;
}

struct Code {
    std::uint16_t bits;  // bit-reversed, ready for an LSB-first stream
    std::uint8_t length;
};

// Canonical codes in (length, symbol) order, shorter codes numerically first.
std::array<Code, 256> CanonicalCodes(const std::array<std::uint8_t, 256>& lengths) {
    int perLength[kHuffmanMaxCodeLength + 2] = {};
    for (int s = 0; s < 256; ++s) ++perLength[lengths[s]];
    perLength[0] = 0;
    std::uint32_t next[kHuffmanMaxCodeLength + 2] = {};
    std::uint32_t code = 0;
    for (int len = 1; len <= kHuffmanMaxCodeLength; ++len) {
        code = (code + std::uint32_t(perLength[len - 1])) << 1;
        next[len] = code;
    }
    std::array<Code, 256> codes{};
    for (int s = 0; s < 256; ++s) {
        const int len = lengths[s];
        if (len == 0) continue;
        const std::uint32_t c = next[len]++;
        std::uint32_t reversed = 0;
        for (int i = 0; i < len; ++i) reversed |= ((c >> i) & 1u) << (len - 1 - i);
        codes[s] = {std::uint16_t(reversed), std::uint8_t(len)};
    }
    return codes;
}

// Older code-length header, sparse form: count, width of (length - 1), then
// (symbol, length - 1) pairs in symbol order.
bool WriteSparseLengths(const std::array<std::uint8_t, 256>& lengths, MsbBitWriter& bits) {
    int count = 0;
    int maxLength = 0;
    for (int s = 0; s < 256; ++s) {
        if (lengths[s] == 0) continue;
        ++count;
        maxLength = std::max(maxLength, int(lengths[s]));
    }
    if (count > 255) return false;
    int width = 0;
    while ((1 << width) < maxLength) ++width;  // bits for maxLength - 1
    bits.Write(0, 1);  // older header
    bits.Write(0, 1);  // sparse
    bits.Write(std::uint32_t(count), 8);
    bits.Write(std::uint32_t(width), 3);
    for (int s = 0; s < 256; ++s) {
        if (lengths[s] == 0) continue;
        bits.Write(std::uint32_t(s), 8);
        bits.Write(std::uint32_t(lengths[s] - 1), width);
    }
    return true;
}

// Elias gamma of v >= 2: (width - 2) zeros, then v in `width` bits.
void WriteGamma(std::uint32_t v, MsbBitWriter& bits) {
    int width = 0;
    while ((v >> width) > 1) ++width;
    ++width;
    bits.Write(0, width - 2);
    bits.Write(v, width);
}

// Older code-length header, run form: alternating runs of absent and present
// symbols (gamma coded), each present length coded as a zigzag delta from a
// running average with `forced` low bits. False when a delta does not fit.
bool WriteRunLengths(const std::array<std::uint8_t, 256>& lengths, int forced, MsbBitWriter& bits) {
    bits.Write(0, 1);  // older header
    bits.Write(1, 1);  // runs
    bits.Write(std::uint32_t(forced), 2);
    const int maxQuotient = 20 >> forced;
    int averageX4 = 32;
    int sym = 0;
    bits.Write(lengths[0] != 0 ? 1 : 0, 1);
    while (sym < 256) {
        if (lengths[sym] == 0) {
            int run = 0;
            while (sym + run < 256 && lengths[sym + run] == 0) ++run;
            WriteGamma(std::uint32_t(run + 1), bits);
            sym += run;
            if (sym == 256) break;
        }
        int run = 0;
        while (sym + run < 256 && lengths[sym + run] != 0) ++run;
        WriteGamma(std::uint32_t(run + 1), bits);
        for (int i = 0; i < run; ++i, ++sym) {
            const int len = lengths[sym];
            const int delta = len - ((averageX4 + 2) >> 2);
            const std::uint32_t v = delta >= 0 ? std::uint32_t(2 * delta) : std::uint32_t(-2 * delta - 1);
            const std::uint32_t quotient = v >> forced;
            if (int(quotient) > maxQuotient) return false;
            bits.Write(0, int(quotient));
            bits.Write(1, 1);
            bits.Write(v & ((1u << forced) - 1), forced);
            averageX4 = len + ((3 * averageX4 + 2) >> 2);
        }
    }
    return true;
}

// The smallest valid code-length header, byte aligned.
std::vector<std::uint8_t> CodeLengthHeader(const std::array<std::uint8_t, 256>& lengths) {
    std::vector<std::uint8_t> best;
    MsbBitWriter bits;
    if (WriteSparseLengths(lengths, bits)) best = bits.Finish();
    for (int forced = 0; forced < 4; ++forced) {
        bits.Clear();
        if (!WriteRunLengths(lengths, forced, bits)) continue;
        const auto& candidate = bits.Finish();
        if (best.empty() || candidate.size() < best.size()) best = candidate;
    }
    return best;
}

// One part: LE u16 size of stream A, then A and B forward and C backward.
// Symbols go round-robin to A, C, B. False when A outgrows its 16-bit size.
bool AppendTriple(std::span<const std::uint8_t> data, const std::array<Code, 256>& codes,
                  std::vector<std::uint8_t>& out) {
    LsbBitWriter streams[3];
    const std::size_t n = data.size();
    for (auto& s : streams) s.Reserve(n / 3 + 8);
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const Code a = codes[data[i]];
        const Code c = codes[data[i + 1]];
        const Code b = codes[data[i + 2]];
        streams[0].Write(a.bits, a.length);
        streams[2].Write(c.bits, c.length);
        streams[1].Write(b.bits, b.length);
    }
    static constexpr int kOrder[3] = {0, 2, 1};
    for (int k = 0; i < n; ++i, ++k) streams[kOrder[k]].Write(codes[data[i]].bits, codes[data[i]].length);

    const auto& a = streams[0].Finish();
    const auto& b = streams[1].Finish();
    const auto& c = streams[2].Finish();
    if (a.size() > 0xFFFF) return false;
    out.push_back(std::uint8_t(a.size()));
    out.push_back(std::uint8_t(a.size() >> 8));
    out.insert(out.end(), a.begin(), a.end());
    out.insert(out.end(), b.begin(), b.end());
    out.insert(out.end(), c.rbegin(), c.rend());
    return true;
}

}  // namespace

std::array<std::uint8_t, 256> BuildCodeLengths(const Histogram& counts) {
    Histogram c = counts;
    int used = 0;
    for (auto v : c) used += v != 0;
    // A one-symbol code would be a memset array, which not every decoder takes.
    if (used < 2) {
        for (int s = 0; s < 256 && used < 2; ++s)
            if (c[s] == 0) {
                c[s] = 1;
                ++used;
            }
    }
    for (;;) {
        const auto lengths = HuffmanLengths(c);
        if (*std::max_element(lengths.begin(), lengths.end()) <= kHuffmanMaxCodeLength) return lengths;
        // Flatten the distribution until the longest code fits.
        for (auto& v : c)
            if (v != 0) v = (v + 1) / 2;
    }
}

HuffmanPayload EncodeHuffmanPayload(std::span<const std::uint8_t> data, std::size_t limit) {
    Histogram counts{};
    for (std::uint8_t b : data) ++counts[b];
    const auto lengths = BuildCodeLengths(counts);

    std::uint64_t totalBits = 0;
    for (int s = 0; s < 256; ++s) totalBits += std::uint64_t(counts[s]) * lengths[s];
    HuffmanPayload payload;
    payload.bytes = CodeLengthHeader(lengths);
    auto& out = payload.bytes;
    // Header, splits, streams padded to bytes.
    if (out.size() + 2 + totalBits / 8 + 3 >= limit) return {};

    const auto codes = CanonicalCodes(lengths);
    bool fits = true;
    if (data.size() < kTwoHalvesFrom) {
        payload.type = kHuffmanOnePart;
        fits = AppendTriple(data, codes, out);
    } else {
        // Two halves, the second one's offset first: twice the decoder's streams.
        payload.type = kHuffmanTwoHalves;
        const std::size_t firstHalf = (data.size() + 1) / 2;
        const std::size_t at = out.size();
        out.insert(out.end(), 3, 0);
        fits = AppendTriple(data.first(firstHalf), codes, out);
        const std::size_t second = out.size() - at - 3;
        out[at] = std::uint8_t(second);
        out[at + 1] = std::uint8_t(second >> 8);
        out[at + 2] = std::uint8_t(second >> 16);
        fits = fits && AppendTriple(data.subspan(firstHalf), codes, out);
    }
    if (!fits || out.size() >= limit) return {};
    return payload;
}

}  // namespace codec::detail
