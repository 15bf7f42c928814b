#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "codec/LzDecoders.h"
#include "tests/codec/LzTableEncoders.h"

namespace {

using namespace lztest;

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
