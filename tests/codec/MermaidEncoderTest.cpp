/*
 * Builds byte inputs that push the Mermaid encoder into different corners and checks that its
 * streams decode back to the same bytes. RoundTripInputs gathers the generated inputs, plus pieces
 * of a decoded xml vector when one is present, and two tests feed them to an independent decoder
 * and to codec::Decompress. The first uses EncodeUnverified, so a bad block reaches the decoder
 * instead of being replaced by a stored one; the second requires the checked path to give the same
 * stream. Another test swaps in a fake block decoder, steered by two globals, to force one block
 * into stored form.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codec/Format.h"
#include "codec/Oodle.h"
#include "codec/StreamEncoder.h"
#include "tests/support/Files.h"
#include "tests/support/Ooz.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kXmlSize = 5'345'280;
constexpr std::size_t kPayloadSize = 0x400000;  // a 4 MiB multi-block stream

// The C++ standard fixes the output sequence of mt19937, so a seed names the same bytes on any
// platform and a failure can be repeated.
Bytes RandomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = std::uint8_t(rng());
    return b;
}

Bytes Periodic(std::size_t n, std::size_t period) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t('a' + i % period);
    return b;
}

// Random runs with copies of earlier stretches at near and far distances:
// long literal runs, near, far and long matches in one stream.
Bytes Patchwork(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b;
    b.reserve(n);
    while (b.size() < n) {
        const std::size_t literals = rng() % 300;
        for (std::size_t i = 0; i < literals; ++i) b.push_back(std::uint8_t(rng()));
        // Below 1000 bytes only literals are added, which keeps b.size() - 8 positive for the
        // modulo that follows.
        if (b.size() < 1000) continue;
        const std::size_t reach = rng() % 2 ? 60'000 : b.size();
        // The distance runs from 8 to at most b.size() - 1, so the copy starts inside the vector.
        // With 1000 bytes and a remainder of 991 it is 999, and the first byte copied is b[1].
        const std::size_t distance = 8 + rng() % std::min(reach, b.size() - 8);
        const std::size_t length = rng() % 4 == 0 ? 100 + rng() % 2000 : 3 + rng() % 40;
        // The source index moves on as the vector grows, so a length above the distance repeats
        // bytes this loop has just written, like an overlapping match.
        for (std::size_t i = 0; i < length; ++i) b.push_back(b[b.size() - distance]);
    }
    // The last round can run past n, so the surplus is cut off.
    b.resize(n);
    return b;
}

// Random bytes, zeros, and the random bytes again, n bytes after the first.
Bytes RepeatBeyond(std::size_t n, std::uint32_t seed) {
    const Bytes head = RandomBytes(0x40000, seed);
    // The gap of zeros is n - 0x40000 bytes long, so n must be at least the head's length or the
    // second copy would overwrite part of the first.
    Bytes b(n + head.size());
    std::copy(head.begin(), head.end(), b.begin());
    std::copy(head.begin(), head.end(), b.begin() + long(n));
    return b;
}

// Bytes with halving frequencies in random order: a plain Huffman code
// would need codes longer than the format's 11 bits.
Bytes SkewedBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) {
        // The forced top bit keeps r nonzero, since __builtin_ctz is undefined for 0, and caps the
        // count at 31. The largest value is 31 * 7 = 217, which fits a byte; about half the bytes
        // are 0, a quarter 7 and an eighth 14.
        std::uint32_t r = rng() | 0x80000000u;
        x = std::uint8_t(__builtin_ctz(r) * 7);
    }
    return b;
}

// Text from a small vocabulary, UTF-16LE as the game stores its strings.
Bytes Utf16Text(std::size_t characters, std::uint32_t seed) {
    static const char* const kWords[] = {"the",   "flask", "of",     "life",  "recovers", "mana",
                                         "Ünique", "ring",  "damage", "fire",  "cold",     "résist",
                                         "armour", "+12%",  "to",     "maximum", "energy", "shield"};
    std::mt19937 rng(seed);
    std::u16string text;
    // Whole words are appended, so the text can end up longer than asked; a caller that needs an
    // exact size must trim it.
    while (text.size() < characters) {
        const std::string w = kWords[rng() % std::size(kWords)];
        for (unsigned char c : w) text.push_back(c < 0x80 ? char16_t(c) : char16_t(0xE9));
        text.push_back(rng() % 9 == 0 ? u'\n' : u' ');
    }
    Bytes b;
    for (char16_t c : text) {
        b.push_back(std::uint8_t(c));
        b.push_back(std::uint8_t(c >> 8));
    }
    return b;
}

// Our encoder's own output, without the decode check that could turn it stored.
Bytes EncodeUnverified(const Bytes& raw) {
    Bytes out(codec::CompressedBoundFor(raw.size()));
    out.resize(codec::detail::WriteMermaidStream(raw, out, nullptr));
    return out;
}

Bytes CompressChecked(const Bytes& raw) {
    Bytes out(codec::CompressedBoundFor(raw.size()));
    // A result of 0 leaves an empty vector, which the round-trip test catches before decoding.
    out.resize(codec::Compress(codec::Compressor::Mermaid, codec::Level::Normal, raw, out));
    return out;
}

// The decoded xml vector: by our decoder, else by the independent one.
const Bytes& XmlVector() {
    // Decoded once and kept for later calls. Empty means that the vectors are absent or that no
    // available decoder could read the stream, so callers test for it before slicing.
    static const Bytes xml = [] {
        // Without the shared vectors the synthetic inputs still run.
        if (!twtest::HasOodleVectors()) return Bytes{};
        const Bytes file = twtest::ReadFile(twtest::OodleVectorsDir() / "xml.mermaid");
        const Bytes stream(file.begin() + 4, file.end());
        Bytes raw(kXmlSize);
        if (codec::Decompress(stream, raw) == kXmlSize) return raw;
        if (!twtest::OozUnavailableReason().empty()) return Bytes{};
        auto decoded = twtest::OozDecode({{stream, kXmlSize}});
        return decoded[0].value_or(Bytes{});
    }();
    return xml;
}

struct Input {
    std::string name;
    Bytes raw;
};

std::vector<Input> RoundTripInputs() {
    std::vector<Input> inputs = {
        {"random 600000", RandomBytes(600'000, 1)},
        {"constant 600000", Bytes(600'000, 0x41)},
        {"utf16 text", Utf16Text(200'000, 2)},
        {"patchwork 1 MiB", Patchwork(0x100000, 3)},
        {"skewed bytes", SkewedBytes(300'000, 4)},
        // Far offsets take a fourth byte past 12 MiB; the encoder keeps to three.
        {"repeat beyond 12 MiB", RepeatBeyond(13 << 20, 6)},
    };
    for (std::size_t period : {1, 2, 3, 5, 7, 9})
        inputs.push_back({"period " + std::to_string(period), Periodic(70'000, period)});
    for (std::size_t n = 1; n <= 16; ++n) {
        inputs.push_back({"short random " + std::to_string(n), RandomBytes(n, std::uint32_t(n))});
        inputs.push_back({"short constant " + std::to_string(n), Bytes(n, 0x20)});
    }
    const Bytes& xml = XmlVector();
    if (!xml.empty()) {
        // Each piece becomes a stream of its own and cannot refer back to earlier pieces. With
        // blocks of 0x40000 bytes the vector gives 20 full pieces and one of 102,400 bytes; the 4
        // MiB input added afterwards covers references across blocks.
        for (std::size_t at = 0; at < xml.size(); at += codec::format::kBlockSize) {
            const std::size_t n = std::min(codec::format::kBlockSize, xml.size() - at);
            inputs.push_back({"xml chunk at " + std::to_string(at),
                              Bytes(xml.begin() + long(at), xml.begin() + long(at + n))});
        }
        inputs.push_back({"xml 4 MiB stream", Bytes(xml.begin(), xml.begin() + long(kPayloadSize))});
    }
    return inputs;
}

TEST(MermaidEncoder, IndependentDecoderReadsEveryStream) {
    if (const std::string reason = twtest::OozUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
    if (twtest::HasOodleVectors()) {
        // Without this check, vectors that are present but undecodable would just drop the xml
        // inputs, and the test would pass on the synthetic ones.
        ASSERT_FALSE(XmlVector().empty()) << "could not decode the xml vector";
    }
    const auto inputs = RoundTripInputs();
    std::vector<twtest::OozJob> jobs;
    // Jobs are queued in the order of the inputs, because the results are matched to them by
    // index.
    for (const auto& in : inputs) jobs.push_back({EncodeUnverified(in.raw), in.raw.size()});
    const auto decoded = twtest::OozDecode(jobs);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        ASSERT_TRUE(decoded[i].has_value()) << inputs[i].name << ": rejected";
        EXPECT_TRUE(*decoded[i] == inputs[i].raw) << inputs[i].name << ": decodes to other bytes";
    }
}

TEST(MermaidEncoder, CompressRoundTripsThroughOurDecoder) {
    for (const auto& in : RoundTripInputs()) {
        const Bytes stream = CompressChecked(in.raw);
        ASSERT_GT(stream.size(), 0u) << in.name;
        EXPECT_LE(stream.size(), codec::CompressedBoundFor(in.raw.size())) << in.name;
        Bytes out(in.raw.size());
        ASSERT_EQ(codec::Decompress(stream, out), in.raw.size()) << in.name;
        EXPECT_TRUE(out == in.raw) << in.name;
        // Every block passed the decode check: nothing fell back to stored.
        EXPECT_TRUE(stream == EncodeUnverified(in.raw)) << in.name;
    }
}

// A stand-in for our decoder: reproduces the input except at one block.
const Bytes* gFakeDecoderInput = nullptr;
// A byte offset into the raw data, not a block number. Both globals must be set before encoding
// starts, as the fake decoder reads them on each call.
std::size_t gFakeDecoderBadBlock = 0;

bool FakeBlockDecoder(std::span<const std::uint8_t>, std::span<std::uint8_t> stream, std::size_t offset,
                      std::size_t length) {
    std::copy_n(gFakeDecoderInput->begin() + long(offset), length, stream.begin() + long(offset));
    // One flipped bit in the middle of the block, while the function still returns true: the
    // encoder has to notice the damage by comparing bytes, not from the return value.
    if (offset == gFakeDecoderBadBlock) stream[offset + length / 2] ^= 1;
    return true;
}

// Block headers of a stream: true where the block is stored.
std::vector<bool> StoredBlocks(const Bytes& stream, std::size_t rawSize) {
    std::vector<bool> stored;
    std::size_t at = 0;
    for (std::size_t left = rawSize; left > 0;) {
        const std::size_t n = std::min(left, codec::format::kBlockSize);
        const bool isStored = (stream[at] & codec::format::kBlockUncompressedFlag) != 0;
        stored.push_back(isStored);
        // A stored block is a 2-byte header and n raw bytes. Otherwise a 3-byte quantum header
        // follows, holding the payload size minus one: 00 00 63 means 100 bytes, so the step is 2
        // + 3 + 100. This fits quanta with a plain size and no CRC; a memset header would be
        // misread as a size.
        at += 2 + (isStored ? n : 3 + (codec::format::ReadBE24(&stream[at + 2]) + 1));
        left -= n;
    }
    return stored;
}

TEST(MermaidEncoder, BlockThatDoesNotDecodeBackIsStored) {
    // Two bytes per character, so half as many characters fill four blocks; the resize then trims
    // the overshoot to exactly four.
    Bytes raw = Utf16Text(4 * codec::format::kBlockSize / 2, 7);
    raw.resize(4 * codec::format::kBlockSize);
    gFakeDecoderInput = &raw;
    gFakeDecoderBadBlock = codec::format::kBlockSize;
    Bytes stream(codec::CompressedBoundFor(raw.size()));
    stream.resize(codec::detail::WriteMermaidStream(raw, stream, FakeBlockDecoder));
    EXPECT_EQ(StoredBlocks(stream, raw.size()), (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(stream[0], 0x8C);
    EXPECT_EQ(stream[1], 0x0A);

    // Later blocks still refer back into the stored one.
    Bytes out(raw.size());
    ASSERT_EQ(codec::Decompress(stream, out), raw.size());
    EXPECT_TRUE(out == raw);
    if (twtest::OozUnavailableReason().empty()) {
        const auto decoded = twtest::OozDecode({{stream, raw.size()}});
        ASSERT_TRUE(decoded[0].has_value());
        EXPECT_TRUE(*decoded[0] == raw);
    }
}

TEST(MermaidEncoder, EncoderNeverExceedsTheBound) {
    // Incompressible data is the worst case: every block falls back to stored.
    for (std::size_t n : {std::size_t(1), std::size_t(16), std::size_t(0x40000), std::size_t(0x40001),
                          std::size_t(1'000'000)}) {
        // 0x40000 fills one block exactly, and 0x40001 opens a second block, with its own header,
        // for a single byte.
        const Bytes raw = RandomBytes(n, std::uint32_t(n));
        EXPECT_LE(EncodeUnverified(raw).size(), codec::CompressedBoundFor(n)) << n;
        EXPECT_LE(CompressChecked(raw).size(), codec::CompressedBoundFor(n)) << n;
    }
    // 16 raw bytes plus an allowance of 274.
    EXPECT_EQ(codec::OodleLZ_GetCompressedBufferSizeNeeded(9, 16), 290);
}

TEST(MermaidEncoder, EmptyInputWritesNothing) {
    // The result is 0 even though the destination has room, the same value Compress gives when it
    // refuses a short destination.
    Bytes out(16);
    EXPECT_EQ(codec::Compress(codec::Compressor::Mermaid, codec::Level::Normal, {}, out), 0u);
}

}  // namespace
