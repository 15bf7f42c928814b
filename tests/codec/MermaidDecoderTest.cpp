#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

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

// Far offsets are read four at a time (SSSE3) while a 16-byte read stays
// inside the table, the rest one by one, all with one range test where
// bytes follow them (the second half's offsets, length bytes): counts around
// those steps, and an offset beyond its half's start at every place in a
// group of four and in the rest, through both readers.
TEST(MermaidDecoder, ReadsFarOffsetsInGroupsAndOneByOne) {
    const Bytes history = Pattern(0x20000, 13);
    struct Case {
        std::size_t first;   // far offsets of the first half
        std::size_t second;  // and of the second, which follow them
        bool lengthBytes;    // a long near match at the end: a length byte after all offsets
    };
    std::vector<Case> cases;
    for (std::size_t n = 1; n <= 13; ++n) cases.push_back({n, 1 + n % 3, n % 2 == 0});
    cases.push_back({4, 1, false});  // 12 offset bytes, 3 after: no group
    cases.push_back({4, 1, true});   // 4 after: one group
    cases.push_back({64, 9, false});
    cases.push_back({67, 0, true});
    cases.push_back({67, 5, true});
    auto farRun = [](std::size_t n, std::size_t reach) {
        Half h;
        for (std::size_t i = 0; i < n; ++i) h.steps.push_back({Pattern(i % 3, std::uint8_t(i)), reach + 97 * i, 8 + i % 20, true});
        return h;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " and " << c.second << " far offsets"
                                        << (c.lengthBytes ? ", a length byte after" : ""));
        const Half first = FillHalf(farRun(c.first, 0x18000), kHalf, 0);
        Half second = farRun(c.second, 0x28000);
        if (c.lengthBytes) second.steps.push_back({Pattern(2, 1), 300, 95});
        second.tail = Pattern(7, 2);
        const Bytes expected = Expected(history, {first, second});
        const std::size_t length = expected.size() - history.size();
        const MermaidParts good = EncodeMermaid(history, {first, second}, 1);
        ASSERT_EQ(good.farCount[0], c.first);
        ASSERT_EQ(good.farCount[1], c.second);
        for (const bool wide : {true, false}) {
            codec::detail::SetMermaidWindowEnabled(wide);
            const Decoded d = DecodeMermaid(history, good.Serialize(), length, 1);
            EXPECT_TRUE(d.ok) << (wide ? "" : "one by one");
            EXPECT_TRUE(d.out == expected) << (wide ? "" : "one by one");
            // The halves start 0x20000 and 0x30000 bytes into the stream.
            for (int h = 0; h < 2; ++h) {
                const std::size_t n = h == 0 ? c.first : c.second;
                for (const std::size_t bad : {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(3), n / 2, n - 1}) {
                    if (bad >= n) continue;
                    MermaidParts beyond = good;
                    const Bytes value = h == 0 ? Bytes{0x01, 0x00, 0x02} : Bytes{0x01, 0x00, 0x03};
                    std::copy(value.begin(), value.end(), beyond.farOffsets[h].begin() + long(3 * bad));
                    EXPECT_FALSE(DecodeMermaid(history, beyond.Serialize(), length, 1).ok)
                        << "half " << h << ", offset " << bad << (wide ? "" : ", one by one");
                    MermaidParts at = beyond;
                    at.farOffsets[h][3 * bad] = 0x00;  // back to the stream's first byte: taken
                    EXPECT_TRUE(DecodeMermaid(history, at.Serialize(), length, 1).ok)
                        << "half " << h << ", offset " << bad << (wide ? "" : ", one by one");
                }
            }
            codec::detail::SetMermaidWindowEnabled(true);
        }
    }
}

// Delta literals at distances of 8 to 16 run from a register copy of the last
// 16 output bytes, which goes on through tokens at farther distances; these
// runs cover every distance there and at either side, every literal and match
// length of a short token, distance changes inside a run (across 16, below 8,
// between far distances), and runs at the stream start, deep in the stream and
// up to the half's end (where the checked loop takes over).
TEST(MermaidDecoder, DecodesDeltaLiteralsAtShortDistances) {
    struct Case {
        std::string name;
        std::vector<std::size_t> distances;  // cycled through, one per step
        bool streamStart;
        bool toHalfEnd;
    };
    std::vector<Case> cases;
    for (std::size_t d = 8; d <= 16; ++d) cases.push_back({"distance " + std::to_string(d), {d}, d % 2 == 0, d >= 15});
    cases.push_back({"9 and 15 in turn", {9, 9, 15, 15, 15}, true, true});
    cases.push_back({"leaving the window and coming back", {7, 12, 12, 17, 8, 8, 40, 16, 13, 1}, false, false});
    cases.push_back({"every distance 1 to 17", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}, true, true});
    cases.push_back({"far and near distances mixed", {24, 9, 33, 300, 17, 16, 31, 8, 4000, 5, 64, 12, 32}, false, true});
    cases.push_back({"far and near distances at the stream start", {17, 8, 20, 20, 3, 32, 16, 25}, true, false});

    // Literal counts 0..7 against match lengths 0..15, meeting every pair.
    // A token that takes a new distance has a match of at least 3 bytes, so
    // shorter ones keep the last distance.
    auto run = [](Half& h, const std::vector<std::size_t>& distances, std::size_t& last) {
        for (std::size_t i = 0; i < 8 * 16 * 2; ++i) {
            const std::size_t len = (i / 8 + i) % 16;
            if (len >= 3) last = distances[i % distances.size()];
            h.steps.push_back({Pattern(i % 8, std::uint8_t(i)), last, len});
        }
    };
    for (const auto& c : cases) {
        const Bytes history = c.streamStart ? Pattern(8, 7) : Pattern(0x20000, 11);
        Half h;
        std::size_t last = 8;  // the distance before the first match
        h.steps.push_back({Pattern(20, 3), 0, 0});  // 20 bytes before the run
        run(h, c.distances, last);
        h.tail = Pattern(5, 1);
        if (c.toHalfEnd) {
            // The run again, ending a few bytes before the half's end.
            std::size_t n = c.streamStart ? 8 : 0;
            for (const auto& s : h.steps) n += s.literals.size() + s.length;
            Half probe;
            std::size_t probeLast = last;
            run(probe, c.distances, probeLast);
            std::size_t runBytes = 0;
            for (const auto& s : probe.steps) runBytes += s.literals.size() + s.length;
            h.steps.push_back({Pattern(kHalf - n - runBytes - 5, 4), 0, 0});
            run(h, c.distances, last);
        }
        const Bytes expected = Expected(history, {h});
        const MermaidParts p = EncodeMermaid(history, {h}, 0, c.streamStart);
        const Bytes before = c.streamStart ? Bytes{} : history;
        if (c.toHalfEnd) {
            ASSERT_EQ(expected.size() - history.size() + (c.streamStart ? 8 : 0), kHalf) << c.name;
        }
        // The SSSE3 loop, where this processor has it, and the plain one.
        for (const bool window : {true, false}) {
            codec::detail::SetMermaidWindowEnabled(window);
            const Decoded d = DecodeMermaid(before, p.Serialize(), expected.size() - before.size(), 0);
            codec::detail::SetMermaidWindowEnabled(true);
            EXPECT_TRUE(d.ok) << c.name << (window ? "" : ", plain loop");
            EXPECT_TRUE(d.out == expected) << c.name << (window ? "" : ", plain loop");
        }
    }

    // A zero distance inside such a run is refused, and so is a run whose
    // last literals are one short where matches without literals follow (the
    // fast loop counts the literals the next tokens take when few are left).
    const Bytes history = Pattern(0x20000, 11);
    Half h;
    for (std::size_t i = 0; i < 200; ++i) h.steps.push_back({Pattern(i % 8, std::uint8_t(i)), 8 + i % 9, 3 + i % 13});
    for (std::size_t i = 0; i < 300; ++i) h.steps.push_back({{}, 8 + i % 9, 15});
    const MermaidParts good = EncodeMermaid(history, {h}, 0);
    const std::size_t length = Expected(history, {h}).size() - history.size();
    ASSERT_TRUE(DecodeMermaid(history, good.Serialize(), length, 0).ok);
    MermaidParts zeroDistance = good;
    zeroDistance.nearOffsets[100] = 0;
    MermaidParts literalShort = good;
    literalShort.literals.pop_back();
    // At the stream start, a distance past it inside a run of far and near ones.
    Half early{{{Pattern(80, 3), 0, 0}}, Pattern(5, 1)};
    for (std::size_t i = 0; i < 200; ++i) early.steps.push_back({Pattern(i % 8, std::uint8_t(i)), i % 3 ? 8 + i % 9 : 20 + i % 50, 3 + i % 13});
    MermaidParts tooFar = EncodeMermaid(Pattern(8, 7), {early}, 0, true);
    const std::size_t earlyLength = Expected(Pattern(8, 7), {early}).size();
    ASSERT_TRUE(DecodeMermaid({}, tooFar.Serialize(), earlyLength, 0).ok);
    ASSERT_GT(tooFar.nearOffsets.size(), 120u);
    tooFar.nearOffsets[120] = 0xF000;
    for (const bool window : {true, false}) {
        codec::detail::SetMermaidWindowEnabled(window);
        EXPECT_FALSE(DecodeMermaid(history, zeroDistance.Serialize(), length, 0).ok) << (window ? "" : "plain loop");
        EXPECT_FALSE(DecodeMermaid(history, literalShort.Serialize(), length, 0).ok) << (window ? "" : "plain loop");
        EXPECT_FALSE(DecodeMermaid({}, tooFar.Serialize(), earlyLength, 0).ok) << (window ? "" : "plain loop");
        codec::detail::SetMermaidWindowEnabled(true);
    }
}

// Long matches between runs of short tokens, so they come inside the fast
// loop's stretches: near distances at either side of 16 and 32, far ones,
// lengths at either side of 128 (the part copied without a length test), and
// long matches ending just before the half's end.
TEST(MermaidDecoder, DecodesLongMatchesInsideStretches) {
    const Bytes history = Pattern(0x20000, 13);
    auto shortRun = [](Half& h, std::uint8_t seed) {
        for (std::size_t i = 0; i < 18; ++i) {
            h.steps.push_back({Pattern(1, std::uint8_t(seed + i)), 9 + i % 5, 4 + i % 7});
        }
    };
    auto bytesOf = [](const Half& h) {
        std::size_t n = h.tail.size();
        for (const auto& s : h.steps) n += s.literals.size() + s.length;
        return n;
    };
    Half h;
    std::uint8_t seed = 0;
    for (const std::size_t d : {9, 16, 17, 24, 31, 32, 33, 100, 5000}) {
        for (const std::size_t len : {91, 127, 128, 129, 200}) {
            shortRun(h, seed++);
            h.steps.push_back({{}, d, len});
        }
    }
    for (const std::size_t len : {29, 64, 127, 128, 129, 160, 400}) {
        shortRun(h, seed++);
        h.steps.push_back({{}, 0x18000 + len, len, true});
    }
    // Up to the half's end: long matches whose steps would pass it.
    Half end;
    for (const std::size_t len : {600, 150}) {
        shortRun(end, seed++);
        end.steps.push_back({{}, 5000, len});
    }
    shortRun(end, seed++);
    end.steps.push_back({{}, 0x18000, 100, true});
    end.tail = Pattern(20, 2);
    h.steps.push_back({Pattern(kHalf - bytesOf(h) - bytesOf(end), 4), 0, 0});
    h.steps.insert(h.steps.end(), end.steps.begin(), end.steps.end());
    h.tail = end.tail;

    const Bytes expected = Expected(history, {h});
    ASSERT_EQ(expected.size() - history.size(), kHalf);
    for (const int mode : {1, 0}) {
        const MermaidParts p = EncodeMermaid(history, {h}, mode);
        for (const bool window : {true, false}) {
            codec::detail::SetMermaidWindowEnabled(window);
            const Decoded d = DecodeMermaid(history, p.Serialize(), kHalf, mode);
            codec::detail::SetMermaidWindowEnabled(true);
            EXPECT_TRUE(d.ok) << "mode " << mode << (window ? "" : ", plain loop");
            EXPECT_TRUE(d.out == expected) << "mode " << mode << (window ? "" : ", plain loop");
        }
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
