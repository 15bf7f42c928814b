#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "codec/LzDecoders.h"
#include "tests/codec/LzTestBuilders.h"

namespace {

using namespace lztest;

// The parts of a Kraken LZ table before they are laid out.
struct KrakenParts {
    Bytes first8;  // only for a sub-chunk at the stream start
    Bytes literals, commands;
    int scaleByte = -1;  // -1: classic offsets
    Bytes offsetCodes, offsetLow, lengthCodes;
    Bytes bits;  // the A/B streams

    Bytes Serialize() const {
        Bytes out = first8;
        Append(out, StoredArray(literals, true));
        Append(out, StoredArray(commands, true));
        if (scaleByte >= 0) out.push_back(std::uint8_t(scaleByte));
        Append(out, StoredArray(offsetCodes, true));
        if (scaleByte > 0x80) Append(out, StoredArray(offsetLow, true));
        Append(out, StoredArray(lengthCodes, true));
        Append(out, bits);
        return out;
    }
};

struct KrakenOptions {
    int mode = 1;
    int scale = 0;  // 0 classic, else scaled offsets with this factor
    std::size_t forceEscapeCount = SIZE_MAX;  // overrides the escaped-length count
};

// Encodes steps the way a Kraken encoder would lay them out after `history`.
// With `streamStart` the history is the stream's first 8 bytes, which travel
// in front of the table.
KrakenParts EncodeKraken(const Bytes& history, const std::vector<Step>& steps, const Bytes& tail,
                         const KrakenOptions& opt = {}, bool streamStart = false) {
    const Bytes out = ApplySteps(history, steps, tail);
    KrakenParts p;
    std::size_t pos = history.size();
    if (streamStart) p.first8 = history;
    std::size_t recent[3] = {8, 8, 8};
    std::size_t lastDist = 8;
    std::vector<std::uint64_t> distances;
    std::vector<std::uint32_t> escaped;
    auto pushLength = [&](std::size_t value) {
        const std::size_t packed = value - 3;
        if (packed >= 255) {
            p.lengthCodes.push_back(255);
            escaped.push_back(std::uint32_t(packed - 255));
        } else {
            p.lengthCodes.push_back(std::uint8_t(packed));
        }
    };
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
            for (int i = slot; i > 0; --i) recent[i] = recent[i - 1];
            recent[0] = d;
        }
        cmd |= std::uint8_t(slot << 6);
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
    const unsigned zeros = BitLength(escapeCount + 1) - 1;
    b.Put(0, zeros);
    b.Put(escapeCount + 1, zeros + 1);
    for (std::size_t i = 0; i < distances.size(); ++i) {
        BitWriter& w = (i & 1) ? b : a;
        const std::uint64_t d = distances[i];
        if (opt.scale == 0) {
            const std::uint64_t x = d + 248;
            const std::uint64_t high = x >> 4;
            const unsigned n = BitLength(high) - 1;
            p.offsetCodes.push_back(std::uint8_t(((n - 4) << 4) | (x & 15)));
            w.Put(high - (std::uint64_t(1) << n), n);
        } else {
            const std::uint64_t q = d / std::uint64_t(opt.scale);
            if (opt.scale > 1) p.offsetLow.push_back(std::uint8_t(d % std::uint64_t(opt.scale)));
            const std::uint64_t v = q + 8;  // (8 + low3) << n | extra
            const unsigned n = BitLength(v) - 4;
            p.offsetCodes.push_back(std::uint8_t((n << 3) | ((v >> n) & 7)));
            w.Put(v & ((std::uint64_t(1) << n) - 1), n);
        }
    }
    if (opt.scale > 0) p.scaleByte = 127 + opt.scale;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        BitWriter& w = (i & 1) ? b : a;
        const std::uint64_t v = escaped[i] + 64;
        const unsigned n = BitLength(v);
        w.Put(0, n - 7);
        w.Put(v, n);
    }
    p.bits = a.Data();
    const Bytes& back = b.Data();
    p.bits.insert(p.bits.end(), back.rbegin(), back.rend());
    return p;
}

struct Decoded {
    bool ok;
    Bytes out;
};

// Decodes one sub-chunk after `history` into an exact-size heap buffer.
Decoded DecodeKraken(const Bytes& history, const Bytes& payload, std::size_t length, int mode) {
    const std::size_t total = history.size() + length;
    auto buf = std::make_unique<std::uint8_t[]>(total);
    std::copy(history.begin(), history.end(), buf.get());
    auto src = std::make_unique<std::uint8_t[]>(payload.size());
    std::copy(payload.begin(), payload.end(), src.get());
    const bool ok = codec::detail::DecodeKrakenSubChunk({src.get(), payload.size()}, mode,
                                                        {buf.get(), total}, history.size(), length);
    return {ok, Bytes(buf.get(), buf.get() + total)};
}

// Literals, recent-offset slots 0-2, explicit offsets, long literal and match
// lengths, escaped lengths and overlapping short-distance matches.
std::vector<Step> RichSteps() {
    return {
        {Pattern(2, 1), 8, 4},       // initial recent offset
        {Pattern(5, 2), 12, 16},     // explicit, literal count from the length stream
        {{}, 13, 40},                // long match, explicit
        {Pattern(1, 3), 12, 3},      // slot 1
        {Pattern(300, 4), 13, 5},    // slot 1 again; escaped literal length
        {{}, 8, 2},                  // slot 2
        {Pattern(3, 5), 9, 700},     // escaped match length, overlapping copy
        {{}, 1000, 17},              // far back
        {Pattern(7, 6), 8, 16},
    };
}

TEST(KrakenDecoder, DecodesHandMadeTables) {
    struct Case {
        const char* name;
        bool streamStart;
        KrakenOptions opt;
    };
    const std::vector<Case> cases = {
        {"stream start, raw literals", true, {1, 0}},
        {"stream start, delta literals", true, {0, 0}},
        {"after history, raw literals", false, {1, 0}},
        {"after history, delta literals", false, {0, 0}},
        {"scaled offsets, scale 1", false, {1, 1}},
        {"scaled offsets with low parts", false, {1, 3}},
        {"scaled offsets, delta literals", false, {0, 5}},
    };
    for (const auto& c : cases) {
        const Bytes history = c.streamStart ? Pattern(8, 7) : Pattern(0x20000, 9);
        std::vector<Step> steps = RichSteps();
        if (!c.streamStart) steps.push_back({{}, 0x1F000, 30});  // reaches into the history
        const Bytes tail = Pattern(37, 8);
        const Bytes expected = ApplySteps(history, steps, tail);
        const KrakenParts parts = EncodeKraken(history, steps, tail, c.opt, c.streamStart);
        const Bytes before = c.streamStart ? Bytes{} : history;
        const Decoded d = DecodeKraken(before, parts.Serialize(), expected.size() - before.size(), c.opt.mode);
        EXPECT_TRUE(d.ok) << c.name;
        EXPECT_EQ(d.out, expected) << c.name;
    }
}

TEST(KrakenDecoder, RejectsBrokenTables) {
    const Bytes history = Pattern(0x20000, 9);
    const std::vector<Step> steps = {{Pattern(4, 1), 100, 10}, {Pattern(2, 2), 100, 20}, {{}, 50, 6}};
    const Bytes tail = Pattern(9, 3);
    const std::size_t length = ApplySteps({}, steps, tail).size();
    const KrakenParts good = EncodeKraken(history, steps, tail);
    ASSERT_TRUE(DecodeKraken(history, good.Serialize(), length, 1).ok);

    struct Case {
        const char* name;
        std::function<void(KrakenParts&)> breakIt;
        int mode = 1;
        std::size_t length = 0;  // 0: the true length
    };
    const std::vector<Case> cases = {
        {"mode 2", [](KrakenParts&) {}, 2},
        {"distance before the stream start",
         [&](KrakenParts& p) { p = EncodeKraken(history, {{{}, 0x20001, 4}}, tail); }},
        {"literal run beyond the literal array", [](KrakenParts& p) { p.literals.resize(3); }},
        {"final literals missing", [](KrakenParts& p) { p.literals.pop_back(); }},
        {"final literals left over", [](KrakenParts& p) { p.literals.push_back(0); }},
        {"commands ask for a missing offset", [](KrakenParts& p) { p.commands.push_back(0xC0); }},
        {"offset left over", [](KrakenParts& p) { p.commands.pop_back(); }},
        {"long literal without a length", [](KrakenParts& p) { p.commands[2] |= 3; }},
        {"length left over", [](KrakenParts& p) { p.lengthCodes.push_back(0); }},
        {"match past the sub-chunk end", [](KrakenParts&) {}, 1, 20},
        {"escaped length without its value", [](KrakenParts& p) { p.lengthCodes[0] = 255; }},
        {"bit streams do not meet", [](KrakenParts& p) { p.bits.push_back(0); }},
        {"bit streams overlap", [](KrakenParts& p) { p.bits.pop_back(); }},
        {"escape count not gamma-coded", [](KrakenParts& p) { p.bits.assign(p.bits.size(), 0); }},
        {"excess-bytes flag", [](KrakenParts& p) { p.first8 = {0x80}; }},
        {"scaled code with too many extra bits",
         [](KrakenParts& p) {
             p.scaleByte = 0x80;
             p.offsetCodes = {std::uint8_t(27 << 3)};
         }},
        {"scaled distance zero",
         [&](KrakenParts& p) {
             p = EncodeKraken(history, {{{}, 0, 4}}, tail, {1, 1});
         }},
        {"offset array longer than the commands",
         [](KrakenParts& p) { p.offsetCodes.resize(p.commands.size() + 1); }},
    };
    for (const auto& c : cases) {
        KrakenParts p = good;
        c.breakIt(p);
        const std::size_t n = c.length ? c.length : length;
        EXPECT_FALSE(DecodeKraken(history, p.Serialize(), n, c.mode).ok) << c.name;
    }
}

TEST(KrakenDecoder, RejectsPayloadsTooShortForATable) {
    // 12 bytes cannot hold a table; 5 bytes at the stream start cannot hold
    // the 8 stored bytes.
    EXPECT_FALSE(DecodeKraken(Pattern(0x20000, 1), Bytes(12, 0x10), 100, 1).ok);
    EXPECT_FALSE(DecodeKraken({}, Bytes(20, 0x00), 5, 1).ok);
}

TEST(KrakenDecoder, TooManyEscapedLengthsAreRejected) {
    const Bytes history = Pattern(0x20000, 9);
    KrakenOptions opt;
    opt.forceEscapeCount = 513;
    const KrakenParts p = EncodeKraken(history, {{{}, 100, 10}}, Pattern(3, 1), opt);
    EXPECT_FALSE(DecodeKraken(history, p.Serialize(), 13, 1).ok);
}

}  // namespace
