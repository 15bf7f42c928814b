// Small writers for hand-made entropy arrays and Leviathan streams.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace entropytest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Bits written MSB first (headers, extra bits) or LSB first (Huffman payloads).
class BitWriter {
public:
    explicit BitWriter(bool msbFirst) : msb_(msbFirst) {}
    void Put(std::uint32_t value, int n) {  // value's bits, high to low
        for (int i = n - 1; i >= 0; --i) PutBit((value >> i) & 1);
    }
    void PutBit(std::uint32_t bit) {
        if (used_ == 0) bytes_.push_back(0);
        if (bit) bytes_.back() |= std::uint8_t(msb_ ? 0x80 >> used_ : 1 << used_);
        used_ = (used_ + 1) & 7;
    }
    const Bytes& bytes() const { return bytes_; }

private:
    bool msb_;
    Bytes bytes_;
    int used_ = 0;
};

// Stored array, short (2-byte) or long (3-byte) header.
inline Bytes Stored(const Bytes& data, bool longHeader = false) {
    const auto n = std::uint32_t(data.size());
    Bytes h = longHeader ? Bytes{std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)}
                         : Bytes{std::uint8_t(0x80 | (n >> 8)), std::uint8_t(n)};
    return Cat({h, data});
}

// Long (5-byte) header of an array of `type` with the given payload and decoded size.
inline Bytes Array(int type, const Bytes& payload, std::size_t decodedSize) {
    const auto c = std::uint32_t(payload.size());
    const auto d = std::uint32_t(decodedSize - 1);
    const std::uint32_t v = (d << 18) | c;
    Bytes h = {std::uint8_t((type << 4) | ((d >> 14) & 0xF)), std::uint8_t(v >> 24),
               std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
    return Cat({h, payload});
}

inline Bytes RleMemset(std::uint8_t value, std::size_t size) { return Array(3, {value}, size); }

struct Code {
    std::uint8_t symbol;
    int length;
};

// One Huffman part: LE u16 split, streams A and B forward, C backward.
inline Bytes HuffmanPart(const std::vector<Code>& codes, const Bytes& out) {
    // Canonical codes in order of (length, listed order).
    std::vector<std::pair<std::uint32_t, int>> table(256, {0, 0});
    std::uint32_t code = 0;
    for (int len = 1; len <= 11; ++len) {
        for (const auto& c : codes)
            if (c.length == len) table[c.symbol] = {code++, len};
        code <<= 1;
    }
    BitWriter a(false), b(false), c(false);
    for (std::size_t i = 0; i < out.size(); ++i) {
        BitWriter& w = i % 3 == 0 ? a : i % 3 == 1 ? c : b;
        w.Put(table[out[i]].first, table[out[i]].second);
    }
    Bytes reversedC(c.bytes().rbegin(), c.bytes().rend());
    const auto split = std::uint16_t(a.bytes().size());
    return Cat({{std::uint8_t(split), std::uint8_t(split >> 8)}, a.bytes(), b.bytes(), reversedC});
}

// Old sparse code-length header: (symbol, length) pairs with 4-bit lengths.
inline Bytes SparseLengths(const std::vector<Code>& codes) {
    BitWriter h(true);
    h.Put(0, 2);  // old format, sparse list
    h.Put(std::uint32_t(codes.size()), 8);
    if (codes.size() == 1) {
        h.Put(codes[0].symbol, 8);
        return h.bytes();
    }
    h.Put(4, 3);
    for (const auto& c : codes) {
        h.Put(c.symbol, 8);
        h.Put(std::uint32_t(c.length - 1), 4);
    }
    return h.bytes();
}

// Huffman array: type 2 (one part) or type 4 (two halves).
inline Bytes Huffman(const std::vector<Code>& codes, const Bytes& out, bool halves = false) {
    Bytes payload = SparseLengths(codes);
    if (!halves) {
        payload = Cat({payload, HuffmanPart(codes, out)});
    } else {
        const std::size_t first = (out.size() + 1) / 2;
        const Bytes h1 = HuffmanPart(codes, Bytes(out.begin(), out.begin() + long(first)));
        const Bytes h2 = HuffmanPart(codes, Bytes(out.begin() + long(first), out.end()));
        const auto mid = std::uint32_t(h1.size());
        payload = Cat({payload, {std::uint8_t(mid), std::uint8_t(mid >> 8), std::uint8_t(mid >> 16)}, h1, h2});
    }
    return Array(halves ? 4 : 2, payload, out.size());
}

// A one-block stream whose quantum holds the given sub-chunk bytes.
inline Bytes OneBlock(int decoderType, const Bytes& quantum) {
    const auto q = std::uint32_t(quantum.size() - 1);
    return Cat({{0x8C, std::uint8_t(decoderType), std::uint8_t(q >> 16), std::uint8_t(q >> 8), std::uint8_t(q)},
                quantum});
}

inline Bytes LzSubChunk(int mode, const Bytes& table) {
    const auto v = std::uint32_t(0x800000 | (mode << 19) | table.size());
    return Cat({{std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)}, table});
}

}  // namespace entropytest
