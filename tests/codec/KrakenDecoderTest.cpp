/*
 * Runs hand-made Kraken tables through the sub-chunk decoder and checks both exact output and
 * refusal. A list of steps feeds two helpers: ApplySteps gives the expected bytes, and
 * EncodeKraken gives the table as separate parts. The parts are serialized only just before
 * decoding, so a test can alter one array and leave the others as they were. DecodeKraken is the
 * common path to the decoder and places the history directly before the output, where match
 * distances can reach it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "codec/LzDecoders.h"
#include "tests/codec/LzTableEncoders.h"

namespace {

using namespace lztest;

// `out` holds the history followed by the sub-chunk, so comparing it also shows that the history
// was left unchanged. It is filled even when `ok` is false.
struct Decoded {
    bool ok;
    Bytes out;
};

// Decodes one sub-chunk after `history` into an exact-size heap buffer.
Decoded DecodeKraken(const Bytes& history, const Bytes& payload, std::size_t length, int mode) {
    const std::size_t total = history.size() + length;
    auto buf = std::make_unique<std::uint8_t[]>(total);
    std::copy(history.begin(), history.end(), buf.get());
    // The payload gets its own exact-size allocation, so a memory checker can notice a read past
    // its last byte; spare vector capacity could hide one.
    auto src = std::make_unique<std::uint8_t[]>(payload.size());
    std::copy(payload.begin(), payload.end(), src.get());
    const bool ok = codec::detail::DecodeKrakenSubChunk({src.get(), payload.size()}, mode,
                                                        {buf.get(), total}, history.size(), length);
    return {ok, Bytes(buf.get(), buf.get() + total)};
}

// Literals, recent-offset slots 0-2, explicit offsets, long literal and match
// lengths, escaped lengths and overlapping short-distance matches.
std::vector<Step> RichSteps() {
    // The order matters, because each slot depends on the distances used before it. After 8, 12
    // and 13 the recent offsets are 13, 12, 8; taking 12 from slot 1 makes them 12, 13, 8, so the
    // next 13 is in slot 1 again and 8 stays in slot 2.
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
        // At the stream start these 8 bytes travel inside the table. The encoder gets them as
        // history, but the decoder gets none and must produce them itself, so they count towards
        // the decoded length.
        const Bytes history = c.streamStart ? Pattern(8, 7) : Pattern(0x20000, 9);
        std::vector<Step> steps = RichSteps();
        // The other steps give 1121 bytes, far fewer than this distance of 126976, so the match is
        // valid only with the 131072-byte history in front.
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
    // Without this check, the refusals below could come from a bad starting table and prove
    // nothing.
    ASSERT_TRUE(DecodeKraken(history, good.Serialize(), length, 1).ok);

    struct Case {
        const char* name;
        std::function<void(KrakenParts&)> breakIt;
        int mode = 1;
        std::size_t length = 0;  // 0: the true length
    };
    // Leftovers must be refused as well as shortages: commands, offsets, lengths and literals have
    // to run out together.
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
        // A fresh copy for each case keeps one case's damage out of the next.
        KrakenParts p = good;
        c.breakIt(p);
        // With the length of 20, the first step ends at 14 and the next literals at 16, so the
        // following match of 20 would end at 36.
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
    // The length 13 is right for the match of 10 and the 3 final literals, which leaves the forced
    // escape count as the reason to refuse.
    EXPECT_FALSE(DecodeKraken(history, p.Serialize(), 13, 1).ok);
}

}  // namespace
