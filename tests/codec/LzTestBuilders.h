// Small builders for hand-made LZ sub-chunks: stored arrays, MSB-first bit
// writers and a plain reference for what a list of LZ steps decodes to.
#pragma once

#include <cstdint>
#include <vector>

namespace lztest {

using Bytes = std::vector<std::uint8_t>;

inline void Append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

// A stored (type 0) array: the short 2-byte header when it fits, else 3 bytes.
inline Bytes StoredArray(const Bytes& data, bool longHeader = false) {
    Bytes out;
    const std::size_t n = data.size();
    if (n < 0x1000 && !longHeader) {
        out = {std::uint8_t(0x80 | (n >> 8)), std::uint8_t(n)};
    } else {
        out = {std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)};
    }
    Append(out, data);
    return out;
}

inline void PutLE16(Bytes& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}

inline void PutLE24(Bytes& b, std::uint32_t v) {
    PutLE16(b, v);
    b.push_back(std::uint8_t(v >> 16));
}

// MSB-first bits, padded with zeros to whole bytes.
class BitWriter {
public:
    void Put(std::uint64_t value, unsigned n) {
        for (unsigned i = n; i-- > 0;) {
            if (bits_ % 8 == 0) bytes_.push_back(0);
            if ((value >> i) & 1) bytes_.back() |= std::uint8_t(0x80 >> (bits_ % 8));
            ++bits_;
        }
    }
    const Bytes& Data() const { return bytes_; }

private:
    Bytes bytes_;
    std::size_t bits_ = 0;
};

inline unsigned BitLength(std::uint64_t v) {
    unsigned n = 0;
    while (v >> n) ++n;
    return n;
}

// One LZ step: literals, then a match of `length` bytes `distance` back
// (length 0: literals only).
struct Step {
    Bytes literals;
    std::size_t distance = 0;
    std::size_t length = 0;
    bool far = false;  // Mermaid: send the distance as a far offset
};

// What the steps decode to after `history`; `tail` literals end the chunk.
inline Bytes ApplySteps(Bytes history, const std::vector<Step>& steps, const Bytes& tail) {
    for (const auto& s : steps) {
        Append(history, s.literals);
        for (std::size_t i = 0; i < s.length; ++i) {
            const bool inside = s.distance != 0 && s.distance <= history.size();
            history.push_back(inside ? history[history.size() - s.distance] : 0);
        }
    }
    Append(history, tail);
    return history;
}

inline Bytes Pattern(std::size_t n, std::uint8_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t(seed + i * 13 + (i >> 5));
    return b;
}

}  // namespace lztest
