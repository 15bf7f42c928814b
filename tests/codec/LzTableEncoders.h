// Test-side encoders for Kraken and Mermaid LZ tables: they lay out a list
// of LZ steps the way the real encoders do, with every array stored.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/codec/LzTestBuilders.h"

namespace lztest {

// EncodeMermaid places half h at h * kHalf, so a first half must decode to exactly this many bytes
// when a second one follows.
constexpr std::size_t kHalf = 0x10000;

// The parts of a Kraken LZ table before they are laid out.
struct KrakenParts {
    Bytes first8;  // only for a sub-chunk at the stream start
    Bytes literals, commands;
    int scaleByte = -1;  // -1: classic offsets
    Bytes offsetCodes, offsetLow, lengthCodes;
    Bytes bits;  // the A/B streams

    // Nothing is checked here: parts a test has altered go out as they are, under headers that
    // match their new sizes.
    Bytes Serialize() const {
        Bytes out = first8;
        Append(out, StoredArray(literals, true));
        Append(out, StoredArray(commands, true));
        if (scaleByte >= 0) out.push_back(std::uint8_t(scaleByte));
        Append(out, StoredArray(offsetCodes, true));
        // Scale 1 gives byte 0x80 and has no remainders, so the low array appears only from scale
        // 2 (0x81) up.
        if (scaleByte > 0x80) Append(out, StoredArray(offsetLow, true));
        Append(out, StoredArray(lengthCodes, true));
        Append(out, bits);
        return out;
    }
};

struct KrakenOptions {
    // 0 writes delta literals, other values raw ones. The table does not record the mode, so the
    // sub-chunk header must be given the same number.
    int mode = 1;
    int scale = 0;  // 0 classic, else scaled offsets with this factor
    std::size_t forceEscapeCount = SIZE_MAX;  // overrides the escaped-length count
};

// Encodes steps the way a Kraken encoder would lay them out after `history`.
// With `streamStart` the history is the stream's first 8 bytes, which travel
// in front of the table.
inline KrakenParts EncodeKraken(const Bytes& history, const std::vector<Step>& steps, const Bytes& tail,
                         const KrakenOptions& opt = {}, bool streamStart = false) {
    // Literals are read from the full decoded output, because delta coding needs the bytes before
    // them. Steps need a length of at least 2, and classic offsets a distance of at least 8, or
    // the unsigned arithmetic below wraps.
    const Bytes out = ApplySteps(history, steps, tail);
    KrakenParts p;
    std::size_t pos = history.size();
    if (streamStart) p.first8 = history;
    std::size_t recent[3] = {8, 8, 8};
    std::size_t lastDist = 8;
    std::vector<std::uint64_t> distances;
    std::vector<std::uint32_t> escaped;
    // Literal counts and match lengths share this code, biased by 3. A value of 300 packs to 297,
    // so it becomes byte 255 plus an escaped 42, which goes into the bit streams later.
    auto pushLength = [&](std::size_t value) {
        const std::size_t packed = value - 3;
        if (packed >= 255) {
            p.lengthCodes.push_back(255);
            escaped.push_back(std::uint32_t(packed - 255));
        } else {
            p.lengthCodes.push_back(std::uint8_t(packed));
        }
    };
    // Delta literals subtract the byte at the previous step's distance, so lastDist may change
    // only after a step's literals are out.
    auto putLiterals = [&](std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, ++pos) {
            p.literals.push_back(opt.mode == 0 ? std::uint8_t(out[pos] - out[pos - lastDist]) : out[pos]);
        }
    };
    for (const auto& s : steps) {
        std::uint8_t cmd = 0;
        const std::size_t lit = s.literals.size();
        if (lit >= 3) {
            cmd |= 3;
            pushLength(lit);
        } else {
            cmd |= std::uint8_t(lit);
        }
        putLiterals(lit);
        int slot = 3;
        // The lowest matching slot wins, which matters while the three entries still hold the same
        // starting 8.
        for (int i = 0; i < 3; ++i) {
            if (recent[i] == s.distance) {
                slot = i;
                break;
            }
        }
        if (slot == 3) {
            distances.push_back(s.distance);
            recent[2] = recent[1];
            recent[1] = recent[0];
            recent[0] = s.distance;
        } else {
            const std::size_t d = recent[slot];
            // Move to front: with slot 2, {a, b, c} becomes {c, a, b}.
            for (int i = slot; i > 0; --i) recent[i] = recent[i - 1];
            recent[0] = d;
        }
        cmd |= std::uint8_t(slot << 6);
        // Lengths 2 to 16 fit the four-bit field as 0 to 14. Field 15 sends the rest through
        // pushLength, where 17 becomes 3, the smallest value it accepts.
        if (s.length <= 16) {
            cmd |= std::uint8_t((s.length - 2) << 2);
        } else {
            cmd |= 15 << 2;
            pushLength(s.length - 14);
        }
        p.commands.push_back(cmd);
        pos += s.length;
        lastDist = s.distance;
    }
    putLiterals(tail.size());

    BitWriter a, b;
    const std::size_t escapeCount = opt.forceEscapeCount != SIZE_MAX ? opt.forceEscapeCount : escaped.size();
    // The escape count leads stream B as an Elias gamma code of count + 1: 4 is written as 00101,
    // and 0 as a single 1 bit.
    const unsigned zeros = BitLength(escapeCount + 1) - 1;
    b.Put(0, zeros);
    b.Put(escapeCount + 1, zeros + 1);
    for (std::size_t i = 0; i < distances.size(); ++i) {
        BitWriter& w = (i & 1) ? b : a;
        const std::uint64_t d = distances[i];
        if (opt.scale == 0) {
            // Distance 1000 gives x = 1248, low nibble 0 and high = 78, so n = 6: the code is 0x20
            // and the six extra bits hold 78 - 64 = 14.
            const std::uint64_t x = d + 248;
            const std::uint64_t high = x >> 4;
            const unsigned n = BitLength(high) - 1;
            p.offsetCodes.push_back(std::uint8_t(((n - 4) << 4) | (x & 15)));
            w.Put(high - (std::uint64_t(1) << n), n);
        } else {
            // With scale 3, distance 1000 gives q = 333 and remainder 1. Then v = 341 and n = 5,
            // so the code is (5 << 3) | 2 = 42 with 21 in the extra bits.
            const std::uint64_t q = d / std::uint64_t(opt.scale);
            if (opt.scale > 1) p.offsetLow.push_back(std::uint8_t(d % std::uint64_t(opt.scale)));
            const std::uint64_t v = q + 8;  // (8 + low3) << n | extra
            const unsigned n = BitLength(v) - 4;
            p.offsetCodes.push_back(std::uint8_t((n << 3) | ((v >> n) & 7)));
            w.Put(v & ((std::uint64_t(1) << n) - 1), n);
        }
    }
    if (opt.scale > 0) p.scaleByte = 127 + opt.scale;
    // Alternation starts again at A, whatever stream the last distance used.
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        BitWriter& w = (i & 1) ? b : a;
        // Adding 64 makes v at least seven bits long, so n - 7 cannot go below zero; the zeros
        // written first tell how far n exceeds 7.
        const std::uint64_t v = escaped[i] + 64;
        const unsigned n = BitLength(v);
        w.Put(0, n - 7);
        w.Put(v, n);
    }
    p.bits = a.Data();
    const Bytes& back = b.Data();
    // B is stored byte-reversed, to be read from the end backwards. A and B must meet exactly, so
    // a stray byte between them breaks the table.
    p.bits.insert(p.bits.end(), back.rbegin(), back.rend());
    return p;
}

// The parts of a Mermaid/Selkie LZ table before they are laid out. Every
// array is stored, as Selkie's encoder writes them.
struct MermaidParts {
    Bytes first8;
    Bytes literals, commands;
    int split = -1;  // command index of the second half; -1: single half
    std::vector<std::uint32_t> nearOffsets;
    bool codedNear = false;
    std::size_t extraHighBytes = 0;  // breaks the coded form's equal lengths
    Bytes farOffsets[2];  // serialized, 3 or 4 bytes each
    // Kept apart from the bytes, since entries of 3 or 4 bytes give no count by size.
    std::size_t farCount[2] = {0, 0};
    Bytes lengthBytes;

    Bytes Serialize() const {
        Bytes out = first8;
        Append(out, StoredArray(literals));
        Append(out, StoredArray(commands));
        if (split >= 0) PutLE16(out, std::uint32_t(split));
        if (codedNear) {
            // 0xFFFF stands where the offset count would be and announces two arrays, high bytes
            // first, then low bytes.
            PutLE16(out, 0xFFFF);
            Bytes hi, lo;
            for (auto v : nearOffsets) {
                hi.push_back(std::uint8_t(v >> 8));
                lo.push_back(std::uint8_t(v));
            }
            hi.resize(hi.size() + extraHighBytes);
            Append(out, StoredArray(hi));
            Append(out, StoredArray(lo));
        } else {
            PutLE16(out, std::uint32_t(nearOffsets.size()));
            for (auto v : nearOffsets) PutLE16(out, v);
        }
        // Two 12-bit counts share three bytes. 4095 means a 16-bit count follows, so a count of
        // exactly 4095 needs one too: 5000 and 0 pack to 0xFFF000, then 5000.
        const std::size_t c1 = std::min<std::size_t>(farCount[0], 4095);
        const std::size_t c2 = std::min<std::size_t>(farCount[1], 4095);
        PutLE24(out, std::uint32_t(c1 << 12 | c2));
        if (c1 == 4095) PutLE16(out, std::uint32_t(farCount[0]));
        if (c2 == 4095) PutLE16(out, std::uint32_t(farCount[1]));
        Append(out, farOffsets[0]);
        Append(out, farOffsets[1]);
        // The length bytes have no header; they are whatever remains of the table.
        Append(out, lengthBytes);
        return out;
    }
};

struct Half {
    std::vector<Step> steps;
    Bytes tail;
};

// Encodes each half's steps with the token forms a Mermaid encoder uses.
// With `streamStart` the history is the stream's first 8 bytes.
inline MermaidParts EncodeMermaid(const Bytes& history, const std::vector<Half>& halves, int mode,
                           bool streamStart = false) {
    Bytes out = history;
    for (const auto& h : halves) out = ApplySteps(out, h.steps, h.tail);
    MermaidParts p;
    if (streamStart) p.first8 = history;
    // At the stream start the first 8 bytes belong to the sub-chunk, so halves are measured from 0
    // and not from the end of the history.
    const std::size_t chunkStart = streamStart ? 0 : history.size();
    if (out.size() - chunkStart > kHalf) p.split = 0;
    std::size_t pos = history.size();
    std::size_t recent = 8;

    auto putLength = [&](std::size_t v) {
        if (v <= 251) {
            p.lengthBytes.push_back(std::uint8_t(v));
            return;
        }
        // 302 becomes byte 254 and the 16-bit value 12, since 254 + 4 * 12 = 302.
        const std::size_t b = 252 + (v - 252) % 4;
        p.lengthBytes.push_back(std::uint8_t(b));
        PutLE16(p.lengthBytes, std::uint32_t((v - b) / 4));
    };
    auto putLiterals = [&](std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, ++pos) {
            p.literals.push_back(mode == 0 ? std::uint8_t(out[pos] - out[pos - recent]) : out[pos]);
        }
    };

    for (std::size_t h = 0; h < halves.size(); ++h) {
        const std::size_t halfStart = chunkStart + h * kHalf;
        if (h == 1) p.split = int(p.commands.size());
        for (const auto& s : halves[h].steps) {
            std::size_t lit = s.literals.size();
            // A short token holds at most 7 literals. Twelve become one literal-only token of 7,
            // and the other 5 ride on the next token.
            while (lit > 7) {
                if (lit >= 64) {
                    p.commands.push_back(0);
                    putLength(lit - 64);
                    putLiterals(lit);
                    lit = 0;
                } else {
                    p.commands.push_back(0x80 | 7);  // literals only
                    putLiterals(7);
                    lit -= 7;
                }
            }
            std::size_t m = s.length;
            if (m == 0) {
                p.commands.push_back(std::uint8_t(0x80 | lit));
                putLiterals(lit);
                continue;
            }
            if (s.far) {
                if (lit) {
                    p.commands.push_back(std::uint8_t(0x80 | lit));
                    putLiterals(lit);
                }
                // Far offsets count back from the half's start, so pos must already include the
                // literals. With 3 literals written and distance 0x30000, the offset is 0x2FFFD.
                // The match has to begin at or before the half's start, or this wraps.
                const std::uint64_t off = s.distance - (pos - halfStart);
                p.farOffsets[h].push_back(std::uint8_t(off));
                p.farOffsets[h].push_back(std::uint8_t(off >> 8));
                p.farOffsets[h].push_back(std::uint8_t(off >> 16));
                // The top two bits of the third byte mark the long form: offset 0x1000000 becomes
                // 00 00 C0 and a fourth byte of 1, meaning 0xC00000 + (1 << 22).
                if (halfStart >= 0xC00000 - 1 && off >= 0xC00000) {
                    p.farOffsets[h].back() = std::uint8_t(0xC0 | ((off >> 16) & 0x3F));
                    p.farOffsets[h].push_back(std::uint8_t((off - 0xC00000) >> 22));
                }
                ++p.farCount[h];
                // Commands 0 to 2 are the long forms, so a far match needs at least 8 bytes; 28
                // gives command 23, just below the first near token.
                if (m <= 28) {
                    p.commands.push_back(std::uint8_t(m - 5));
                } else {
                    p.commands.push_back(2);
                    putLength(m - 29);
                }
                pos += m;
                recent = s.distance;
                continue;
            }
            if (s.distance != recent && m >= 91) {
                if (lit) {
                    p.commands.push_back(std::uint8_t(0x80 | lit));
                    putLiterals(lit);
                }
                p.commands.push_back(1);
                putLength(m - 91);
                p.nearOffsets.push_back(std::uint32_t(s.distance));
                pos += m;
                recent = s.distance;
                continue;
            }
            bool first = true;
            // Literals and a new distance go with the first piece only. Length 20 at a new
            // distance with 5 literals gives 0x7D, then 0xA8. A new distance needs a match of at
            // least 3, or the command falls below 24 among the far and long forms.
            while (m > 0) {
                const std::size_t piece = std::min<std::size_t>(m, 15);
                const bool fresh = first && s.distance != recent;
                std::uint8_t cmd = std::uint8_t(piece << 3 | lit);
                if (!fresh) cmd |= 0x80;
                p.commands.push_back(cmd);
                putLiterals(lit);
                if (fresh) p.nearOffsets.push_back(std::uint32_t(s.distance));
                recent = s.distance;
                pos += piece;
                m -= piece;
                lit = 0;
                first = false;
            }
        }
        // Tail literals get no command; they are what is left of the half after its last token.
        putLiterals(halves[h].tail.size());
    }
    return p;
}

}  // namespace lztest
