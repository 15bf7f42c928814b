#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "codec/LzDecoders.h"
#include "tests/codec/LzTestBuilders.h"

namespace {

using namespace lztest;

constexpr std::size_t kHalf = 0x10000;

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
    std::size_t farCount[2] = {0, 0};
    Bytes lengthBytes;

    Bytes Serialize() const {
        Bytes out = first8;
        Append(out, StoredArray(literals));
        Append(out, StoredArray(commands));
        if (split >= 0) PutLE16(out, std::uint32_t(split));
        if (codedNear) {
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
        const std::size_t c1 = std::min<std::size_t>(farCount[0], 4095);
        const std::size_t c2 = std::min<std::size_t>(farCount[1], 4095);
        PutLE24(out, std::uint32_t(c1 << 12 | c2));
        if (c1 == 4095) PutLE16(out, std::uint32_t(farCount[0]));
        if (c2 == 4095) PutLE16(out, std::uint32_t(farCount[1]));
        Append(out, farOffsets[0]);
        Append(out, farOffsets[1]);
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
MermaidParts EncodeMermaid(const Bytes& history, const std::vector<Half>& halves, int mode,
                           bool streamStart = false) {
    Bytes out = history;
    for (const auto& h : halves) out = ApplySteps(out, h.steps, h.tail);
    MermaidParts p;
    if (streamStart) p.first8 = history;
    const std::size_t chunkStart = streamStart ? 0 : history.size();
    if (out.size() - chunkStart > kHalf) p.split = 0;
    std::size_t pos = history.size();
    std::size_t recent = 8;

    auto putLength = [&](std::size_t v) {
        if (v <= 251) {
            p.lengthBytes.push_back(std::uint8_t(v));
            return;
        }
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
                const std::uint64_t off = s.distance - (pos - halfStart);
                p.farOffsets[h].push_back(std::uint8_t(off));
                p.farOffsets[h].push_back(std::uint8_t(off >> 8));
                p.farOffsets[h].push_back(std::uint8_t(off >> 16));
                if (halfStart >= 0xC00000 - 1 && off >= 0xC00000) {
                    p.farOffsets[h].back() = std::uint8_t(0xC0 | ((off >> 16) & 0x3F));
                    p.farOffsets[h].push_back(std::uint8_t((off - 0xC00000) >> 22));
                }
                ++p.farCount[h];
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
        putLiterals(halves[h].tail.size());
    }
    return p;
}

struct Decoded {
    bool ok;
    Bytes out;
};

Decoded DecodeMermaid(const Bytes& history, const Bytes& payload, std::size_t length, int mode) {
    const std::size_t total = history.size() + length;
    auto buf = std::make_unique<std::uint8_t[]>(total);
    std::copy(history.begin(), history.end(), buf.get());
    auto src = std::make_unique<std::uint8_t[]>(payload.size());
    std::copy(payload.begin(), payload.end(), src.get());
    const bool ok = codec::detail::DecodeMermaidSubChunk({src.get(), payload.size()}, mode,
                                                         {buf.get(), total}, history.size(), length);
    return {ok, Bytes(buf.get(), buf.get() + total)};
}

Bytes Expected(const Bytes& history, const std::vector<Half>& halves) {
    Bytes out = history;
    for (const auto& h : halves) out = ApplySteps(out, h.steps, h.tail);
    return out;
}

// Every token form in one half: new and reused near offsets, literal-only
// tokens, long literals with a 16-bit length, long near and far matches.
// Far matches reach `farDistance` back (0: none, as at the stream start
// where nothing lies before the half).
Half RichHalf(std::size_t farDistance) {
    const bool far = farDistance != 0;
    return {{
                {Pattern(3, 1), 8, 5},
                {Pattern(2, 2), 11, 9},                                 // new near offset
                {Pattern(1, 3), 11, 4},                                 // reused
                {Pattern(12, 4), 30, 20},                               // literal-only tokens, split match
                {Pattern(70, 5), 25, 3},                                // long literal
                {Pattern(1100, 6), 40, 7},                              // long literal, 16-bit length
                {{}, 500, 120},                                         // long near match
                {Pattern(2, 7), far ? farDistance : 60, 12, far},       // short far match
                {{}, far ? farDistance + 7 : 700, 29 + 300, far},       // long far match, 16-bit length
                {Pattern(5, 8), 9, 95},                                 // overlapping long near match
            },
            Pattern(41, 9)};
}

// Pads a half with literal-only tokens up to exactly `size` bytes.
Half FillHalf(Half h, std::size_t size, std::size_t startPos) {
    std::size_t n = startPos;
    for (const auto& s : h.steps) n += s.literals.size() + s.length;
    n += h.tail.size();
    h.tail = Pattern(h.tail.size() + (size - n), 10);
    return h;
}

TEST(MermaidDecoder, DecodesHandMadeTables) {
    struct Case {
        const char* name;
        bool streamStart;
        int mode;
        bool twoHalves;
        bool codedNear;
    };
    const std::vector<Case> cases = {
        {"stream start, one half, raw literals", true, 1, false, false},
        {"stream start, one half, delta literals", true, 0, false, false},
        {"stream start, two halves", true, 1, true, false},
        {"after history, two halves, delta literals", false, 0, true, false},
        {"after history, coded near offsets", false, 1, true, true},
    };
    for (const auto& c : cases) {
        const Bytes history = c.streamStart ? Pattern(8, 7) : Pattern(0x20000, 11);
        std::vector<Half> halves = {RichHalf(c.streamStart ? 0 : 0x18000)};
        if (c.twoHalves) {
            halves[0] = FillHalf(halves[0], kHalf, c.streamStart ? 8 : 0);
            Half second = RichHalf(kHalf);  // far matches reach into the first half
            second.steps.insert(second.steps.begin(), {Pattern(1, 12), 9, 6});  // recent carried over
            if (!c.streamStart) second.steps.push_back({{}, 0x1FFF0, 40, true});  // into history
            halves.push_back(second);
        }
        const Bytes expected = Expected(history, halves);
        MermaidParts p = EncodeMermaid(history, halves, c.mode, c.streamStart);
        p.codedNear = c.codedNear;
        const Bytes before = c.streamStart ? Bytes{} : history;
        const Decoded d = DecodeMermaid(before, p.Serialize(), expected.size() - before.size(), c.mode);
        EXPECT_TRUE(d.ok) << c.name;
        EXPECT_EQ(d.out, expected) << c.name;
    }
}

TEST(MermaidDecoder, DecodesEscapedFarCountsAndLongFarOffsets) {
    // 5000 far matches need the 16-bit far-offset count.
    {
        const Bytes history = Pattern(0x20000, 3);
        Half h;
        for (std::size_t i = 0; i < 5000; ++i) h.steps.push_back({Pattern(1, std::uint8_t(i)), 0x18000 + i, 8, true});
        const Bytes expected = Expected(history, {h});
        const MermaidParts p = EncodeMermaid(history, {h}, 1);
        ASSERT_GE(p.farCount[0], 4095u);
        const Decoded d = DecodeMermaid(history, p.Serialize(), expected.size() - history.size(), 1);
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(d.out, expected);
    }
    // 12 MiB into the stream far offsets take a fourth byte.
    {
        const Bytes history = Pattern(0xD00000, 5);
        const Half h{{{Pattern(4, 1), 0xC80000, 30, true}, {{}, 0x10000 + 77, 12, true}}, Pattern(6, 2)};
        const Bytes expected = Expected(history, {h});
        const MermaidParts p = EncodeMermaid(history, {h}, 1);
        ASSERT_EQ(p.farOffsets[0].size(), 4u + 3u);
        const Decoded d = DecodeMermaid(history, p.Serialize(), expected.size() - history.size(), 1);
        EXPECT_TRUE(d.ok);
        EXPECT_TRUE(d.out == expected);
    }
}

TEST(MermaidDecoder, RejectsBrokenTables) {
    const Bytes history = Pattern(0x20000, 9);
    const std::vector<Half> halves = {
        FillHalf({{{Pattern(4, 1), 100, 10}, {Pattern(2, 2), 300, 20, true}, {{}, 50, 6}}, Pattern(9, 3)}, kHalf, 0),
        {{{Pattern(3, 4), 200, 9}, {{}, 900, 40, true}}, Pattern(5, 5)}};
    const std::size_t length = Expected(history, halves).size() - history.size();
    const MermaidParts good = EncodeMermaid(history, halves, 1);
    ASSERT_TRUE(DecodeMermaid(history, good.Serialize(), length, 1).ok);

    auto raw = [](Bytes payload) { return [payload](MermaidParts&, Bytes& out) { out = payload; }; };
    using Breaker = std::function<void(MermaidParts&, Bytes&)>;
    struct Case {
        const char* name;
        Breaker breakIt;
        int mode = 1;
        std::size_t length = 0;  // 0: the true length
    };
    const std::vector<Case> cases = {
        {"mode 2", [](MermaidParts&, Bytes&) {}, 2},
        {"second-half command index past the commands",
         [](MermaidParts& p, Bytes&) { p.split = int(p.commands.size()) + 1; }},
        {"near offsets run out", [](MermaidParts& p, Bytes&) { p.nearOffsets.pop_back(); }},
        {"near distance zero", [](MermaidParts& p, Bytes&) { p.nearOffsets[0] = 0; }},
        {"far offsets run out", [](MermaidParts& p, Bytes&) { p.farOffsets[1].resize(0); p.farCount[1] = 0; }},
        {"far offset beyond the half start",
         [](MermaidParts& p, Bytes&) { p.farOffsets[0][2] = 0x7F; }},
        {"literals run out", [](MermaidParts& p, Bytes&) { p.literals.resize(3); }},
        {"final literals missing", [](MermaidParts& p, Bytes&) { p.literals.pop_back(); }},
        {"length bytes left over", [](MermaidParts& p, Bytes&) { p.lengthBytes.push_back(0); }},
        {"long token without a length byte",
         [](MermaidParts& p, Bytes&) { p.commands.back() = 2; p.lengthBytes.clear(); }},
        {"escaped length cut short",
         [](MermaidParts& p, Bytes&) { p.commands.back() = 2; p.lengthBytes = {253, 1}; }},
        {"match crosses the half end", [](MermaidParts& p, Bytes&) { p.split = int(p.commands.size()); }},
        {"coded near offsets of unequal lengths",
         [](MermaidParts& p, Bytes&) {
             p.codedNear = true;
             p.extraHighBytes = 1;
         }},
        {"truncated near offsets", raw(Bytes{0x80, 0, 0x80, 0, 5, 0, 1, 2, 3, 4, 5, 6}), 1, 1000},
        {"far count escape without its value", raw(Bytes{0x80, 0, 0x80, 0, 0, 0, 0, 0xF0, 0xFF, 1}), 1, 1000},
        {"table shorter than 10 bytes", raw(Bytes{0x80, 0, 0x80, 0, 0, 0, 0, 0, 0}), 1, 1000},
    };
    for (const auto& c : cases) {
        MermaidParts p = good;
        Bytes payload;
        c.breakIt(p, payload);
        if (payload.empty()) payload = p.Serialize();
        const std::size_t n = c.length ? c.length : length;
        EXPECT_FALSE(DecodeMermaid(history, payload, n, c.mode).ok) << c.name;
    }
    EXPECT_FALSE(DecodeMermaid({}, Bytes(20, 0), 5, 1).ok) << "5 bytes at the stream start";
    const Bytes start = Pattern(8, 1);
    const MermaidParts before = EncodeMermaid(start, {{{{Pattern(2, 1), 100, 5}}, Pattern(3, 2)}}, 1, true);
    EXPECT_FALSE(DecodeMermaid({}, before.Serialize(), 18, 1).ok) << "near distance before the stream start";
}

}  // namespace
