// Hand-made Leviathan streams: one LZ sub-chunk at stream position 0, and the
// ways a hostile stream can try to leave its buffers.
#include <gtest/gtest.h>

#include <memory>

#include "codec/Oodle.h"
#include "tests/codec/EntropyTestBuilders.h"

namespace {

using namespace entropytest;

constexpr int kLeviathan = 12;

struct TableParts {
    std::uint8_t offsetCode = 0x00;   // explicit offset code: distance 8 + 16 * extra
    std::uint8_t offsetExtra = 0x0;   // its 4 extra bits
    std::uint8_t longLength = 91;     // packed length: the long match is 91 + 9 = 100
    std::uint8_t command = 0xF7;      // explicit offset, 2 literals, long match
    Bytes literals = Text("ijklmnop");
};

// "ABCDEFGH", then one command: 2 literals, a match of 100 at the explicit
// offset; the remaining literals fill the rest (116 bytes in all).
Bytes Table(const TableParts& p) {
    Bytes lengths = {p.longLength};
    const Bytes bits = {std::uint8_t(p.offsetExtra << 4), 0x80};  // A: extra bits; B: no escapes
    return Cat({Text("ABCDEFGH"), Stored({p.offsetCode}, true), Stored(lengths), Stored(p.literals),
                Stored({p.command}, true), bits});
}

Bytes Expected() {
    Bytes out = Text("ABCDEFGHij");
    for (int i = 0; i < 100; ++i) out.push_back(out[out.size() - 8]);
    for (char c : std::string("klmnop")) out.push_back(std::uint8_t(c));
    return out;
}

// Decodes into an exact-size heap buffer and from an exact-size heap copy.
std::size_t Decode(const Bytes& stream, std::size_t rawLength, Bytes* out = nullptr) {
    auto src = std::make_unique<std::uint8_t[]>(stream.size() + 1);
    std::copy(stream.begin(), stream.end(), src.get());
    auto dst = std::make_unique<std::uint8_t[]>(rawLength + 1);
    const std::size_t n = codec::Decompress({src.get(), stream.size()}, {dst.get(), rawLength});
    if (out) out->assign(dst.get(), dst.get() + rawLength);
    return n;
}

// Command byte: offset slot (7 explicit), literal field, match field.
constexpr std::uint8_t Command(int slot, int lit, int match) {
    return std::uint8_t((slot << 5) | (lit << 3) | match);
}

TEST(LeviathanStream, HandMadeSubChunkDecodes) {
    TableParts p;
    p.command = Command(7, 2, 7);
    Bytes out;
    ASSERT_EQ(Decode(OneBlock(kLeviathan, LzSubChunk(1, Table(p))), 116, &out), 116u);
    EXPECT_EQ(out, Expected());
}

TEST(LeviathanStream, WholeSubChunkAsOneArray) {
    Bytes out;
    ASSERT_EQ(Decode(OneBlock(kLeviathan, RleMemset('Z', 1000)), 1000, &out), 1000u);
    EXPECT_EQ(out, Bytes(1000, 'Z'));
}

struct BadCase {
    const char* name;
    Bytes stream;
    std::size_t rawLength;
};

TEST(LeviathanStream, HostileStreamsReturnZero) {
    TableParts farOffset;
    farOffset.command = Command(7, 2, 7);
    farOffset.offsetCode = 0x0F;  // distance 263 from position 10
    farOffset.offsetExtra = 0xF;
    TableParts longMatch;
    longMatch.command = Command(7, 2, 7);
    longMatch.longLength = 200;  // a match past the end of the output
    TableParts fewLiterals;
    fewLiterals.command = Command(7, 2, 7);
    fewLiterals.literals = Text("ijk");  // the final literals run out
    TableParts recentSlot;
    recentSlot.command = Command(6, 2, 7);  // a recent slot: the explicit offset is never used
    TableParts badMode;
    badMode.command = Command(7, 2, 7);

    const Bytes vectorStart = {0x8C, 0x0C, 0x00, 0x2A, 0x1B, 0x80, 0x00};

    const std::vector<BadCase> cases = {
        {"stream shorter than 8 bytes", vectorStart, 262144},
        {"LZ sub-chunk under 8 bytes at position 0", OneBlock(kLeviathan, LzSubChunk(1, Text("a"))), 5},
        {"distance before the stream start", OneBlock(kLeviathan, LzSubChunk(1, Table(farOffset))), 116},
        {"match past the output end", OneBlock(kLeviathan, LzSubChunk(1, Table(longMatch))), 116},
        {"literals run out", OneBlock(kLeviathan, LzSubChunk(1, Table(fewLiterals))), 116},
        {"explicit offset left over", OneBlock(kLeviathan, LzSubChunk(1, Table(recentSlot))), 116},
        {"literal mode 6", OneBlock(kLeviathan, LzSubChunk(6, Table(badMode))), 116},
        {"sub-chunk longer than the quantum",
         Cat({{0x8C, 0x0C, 0x00, 0x00, 0x10}, LzSubChunk(1, Table(badMode))}), 116},
        {"quantum bytes left after the sub-chunks", OneBlock(kLeviathan, Cat({RleMemset('Z', 1000), {0x00}})), 1000},
        {"over-deep recursive sub-chunk", OneBlock(kLeviathan, [] {
             Bytes a = RleMemset('q', 100000);
             for (int i = 0; i < 40; ++i) a = Array(5, Cat({{0x02}, a, Stored({})}), 100000);
             return a;
         }()),
         100000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decode(c.stream, c.rawLength), 0u);
    }
}

// Every truncation of a valid stream fails cleanly (and is read only within its bytes).
TEST(LeviathanStream, TruncatedStreamsReturnZero) {
    TableParts p;
    p.command = Command(7, 2, 7);
    const Bytes stream = OneBlock(kLeviathan, LzSubChunk(1, Table(p)));
    for (std::size_t n = 0; n < stream.size(); ++n)
        EXPECT_EQ(Decode(Bytes(stream.begin(), stream.begin() + long(n)), 116), 0u) << n;
}

}  // namespace

namespace {

const Bytes kNoOffsets = Stored({}, true);  // long header: no scale byte
const Bytes kOnlyEscapeCount = {0x80};      // B: zero escaped lengths; A: nothing

// A multi-array whose outputs are plain nested arrays.
Bytes Multi(const std::vector<Bytes>& parts) {
    Bytes out = {0x80};
    for (const auto& p : parts) out = Cat({out, p});
    return out;
}

// A table of only final literals, from the given literal streams.
Bytes LiteralsOnly(const std::vector<Bytes>& streams) {
    return Cat({Text("ABCDEFGH"), kNoOffsets, Stored({}), Multi(streams), Stored({}, true), kOnlyEscapeCount});
}

struct DeltaModeCase {
    int mode;
    std::size_t streams;
    std::size_t perStream;
};

// Modes 3 and 5: stream chosen by position, each literal added to the byte 8 back.
TEST(LeviathanStream, PositionStreamDeltaModes) {
    for (const auto& c : {DeltaModeCase{3, 4, 100}, DeltaModeCase{5, 16, 10}}) {
        SCOPED_TRACE(c.mode);
        std::vector<Bytes> streams;
        for (std::size_t k = 0; k < c.streams; ++k) streams.push_back(RleMemset(std::uint8_t(k + 1), c.perStream));
        const std::size_t raw = 8 + c.streams * c.perStream;
        Bytes expected = Text("ABCDEFGH");
        for (std::size_t p = 8; p < raw; ++p)
            expected.push_back(std::uint8_t(expected[p - 8] + (p % c.streams) + 1));
        Bytes out;
        ASSERT_EQ(Decode(OneBlock(kLeviathan, LzSubChunk(c.mode, LiteralsOnly(streams))), raw, &out), raw);
        EXPECT_EQ(out, expected);
    }
}

// Mode 2: the first literal of a run comes from the second stream.
TEST(LeviathanStream, LamSubMode) {
    const std::size_t raw = 8 + 1 + 200;
    Bytes expected = Text("ABCDEFGH");
    expected.push_back(std::uint8_t('A' + 5));
    for (std::size_t p = 9; p < raw; ++p) expected.push_back(std::uint8_t(expected[p - 8] + 2));
    Bytes out;
    const Bytes table = LiteralsOnly({RleMemset(2, 200), Stored({5})});
    ASSERT_EQ(Decode(OneBlock(kLeviathan, LzSubChunk(2, table)), raw, &out), raw);
    EXPECT_EQ(out, expected);
}

// Eight command streams, chosen by output position mod 8.
Bytes MultiCommandTable(const Bytes& stream5) {
    std::vector<Bytes> commands(8, Stored({}));
    commands[0] = Stored({Command(0, 1, 0)});  // at 8: 1 literal, match 2 at distance 8
    commands[3] = Stored({Command(0, 2, 7)});  // at 11: 2 literals, long match (91 + 9)
    commands[5] = stream5;
    return Cat({Text("ABCDEFGH"), kNoOffsets, Stored({91}), Stored(Text("ijklmno")), {0x83}, Multi(commands),
                kOnlyEscapeCount});
}

TEST(LeviathanStream, EightCommandStreams) {
    Bytes expected = Text("ABCDEFGHi");
    auto match = [&](int n) {
        for (int i = 0; i < n; ++i) expected.push_back(expected[expected.size() - 8]);
    };
    match(2);
    expected.push_back('j');
    expected.push_back('k');
    match(100);
    for (char ch : std::string("lmno")) expected.push_back(std::uint8_t(ch));
    Bytes out;
    ASSERT_EQ(Decode(OneBlock(kLeviathan, LzSubChunk(1, MultiCommandTable(Stored({})))), 117, &out), 117u);
    EXPECT_EQ(out, expected);
    // A command left in a stream the positions never select makes the table invalid.
    EXPECT_EQ(Decode(OneBlock(kLeviathan, LzSubChunk(1, MultiCommandTable(Stored({0x00})))), 117), 0u);
}

}  // namespace

namespace {

// One command of a hand-made sub-chunk: literals, then a match at an explicit
// distance (8 to 263).
struct LevStep {
    Bytes literals;
    std::size_t distance;
    std::size_t length;  // 2 to 263
};

struct LevSubChunk {
    Bytes table;
    Bytes expected;
};

// "ABCDEFGH", the steps, then `tail` as final literals; every match takes an
// explicit offset. Mode 1 keeps the literals in one stream; mode 4 spreads
// them over 16 streams by the high nibble of the byte before each.
LevSubChunk EncodeLeviathan(int mode, const std::vector<LevStep>& steps, const Bytes& tail) {
    Bytes out = Text("ABCDEFGH");
    std::vector<Bytes> streams(mode == 4 ? 16 : 1);
    auto putLiterals = [&](const Bytes& lits) {
        for (std::uint8_t b : lits) {
            streams[mode == 4 ? out.back() >> 4 : 0].push_back(b);
            out.push_back(b);
        }
    };
    Bytes codes, commands, front, back;
    BitWriter a(true), b(true);
    b.PutBit(1);  // no escaped lengths
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const LevStep& s = steps[i];
        putLiterals(s.literals);
        int litField = int(s.literals.size());
        if (litField >= 3) {
            front.push_back(std::uint8_t(s.literals.size() - 3));
            litField = 3;
        }
        int matchField = int(s.length) - 2;
        if (s.length >= 9) {
            back.insert(back.begin(), std::uint8_t(s.length - 9));
            matchField = 7;
        }
        commands.push_back(Command(7, litField, matchField));
        codes.push_back(std::uint8_t((s.distance - 8) & 15));
        (i % 2 ? b : a).Put(std::uint32_t((s.distance - 8) >> 4), 4);
        for (std::size_t k = 0; k < s.length; ++k) out.push_back(out[out.size() - s.distance]);
    }
    putLiterals(tail);
    Bytes literalArrays;
    if (mode == 4) {
        std::vector<Bytes> stored;
        for (const auto& s : streams) stored.push_back(Stored(s));
        literalArrays = Multi(stored);
    } else {
        literalArrays = Stored(streams[0], true);
    }
    Bytes backBits = b.bytes();
    std::reverse(backBits.begin(), backBits.end());
    return {Cat({Text("ABCDEFGH"), Stored(codes, true), Stored(Cat({front, back})), literalArrays,
                 Stored(commands, true), a.bytes(), backBits}),
            out};
}

// Matches of every short length at distances around 8, 16 and 32, and long
// ones around the 64 bytes copied without a length test, some ending just
// before the sub-chunk's end; through one literal stream and through the
// order-1 streams. An order-1 stream one byte short is refused.
TEST(LeviathanStream, CopiesShortAndLongMatchesInBothLiteralModes) {
    const std::size_t distances[] = {8, 9, 15, 16, 17, 31, 32, 33, 100, 263};
    const std::size_t longLengths[] = {9, 15, 16, 17, 40, 63, 64, 65, 100, 200, 263};
    // Two long matches first, so every distance lies inside the output.
    std::vector<LevStep> steps = {{Text("history"), 8, 263}, {Text("more"), 9, 263}};
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < 7 * std::size(distances); ++i) {
            Bytes lits;
            for (std::size_t k = 0; k < (i * 5 + round) % 12; ++k) lits.push_back(std::uint8_t(i * 37 + k * 101));
            const std::size_t length = i % 3 == 2 ? longLengths[(i / 3) % std::size(longLengths)] : 2 + i % 7;
            steps.push_back({lits, distances[i % std::size(distances)], length});
        }
    }
    struct Ending {
        const char* name;
        std::vector<LevStep> steps;
        Bytes tail;
    };
    const std::vector<Ending> endings = {
        {"final literals after the matches", {}, Text("final literals")},
        {"a long match ending 1 byte before the end", {{Text("xy"), 40, 200}}, Text("z")},
        {"a long match ending at the end", {{Text("xy"), 16, 100}}, {}},
        {"short matches ending at the end", {{{}, 9, 5}, {{}, 8, 3}}, {}},
    };
    for (const int mode : {1, 4}) {
        for (const auto& e : endings) {
            SCOPED_TRACE(std::string(e.name) + ", mode " + std::to_string(mode));
            std::vector<LevStep> all = steps;
            all.insert(all.end(), e.steps.begin(), e.steps.end());
            const LevSubChunk c = EncodeLeviathan(mode, all, e.tail);
            Bytes out;
            ASSERT_EQ(Decode(OneBlock(kLeviathan, LzSubChunk(mode, c.table)), c.expected.size(), &out),
                      c.expected.size());
            EXPECT_EQ(out, c.expected);
        }
    }

    // The order-1 stream chosen last runs out one byte early.
    const LevSubChunk whole = EncodeLeviathan(4, steps, Text("end"));
    const LevSubChunk cut = EncodeLeviathan(4, steps, Text("en"));
    Bytes out;
    ASSERT_EQ(Decode(OneBlock(kLeviathan, LzSubChunk(4, whole.table)), whole.expected.size(), &out),
              whole.expected.size());
    EXPECT_EQ(Decode(OneBlock(kLeviathan, LzSubChunk(4, cut.table)), whole.expected.size()), 0u);
}

}  // namespace
