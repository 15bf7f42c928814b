// The real-library vectors for Kraken and Mermaid, whole, as prefixes, and
// mixed block by block with the other codecs' streams.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "codec/Oodle.h"
#include "core/base/Digest.h"
#include "tests/support/Files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kRawSize = 5345280;
constexpr std::size_t kBlockSize = 0x40000;

const char* const kWholeHash = "0e82e54e695c1938e4193448022543845b33020c8be6bf3bf3ead2224903e08c";
const char* const kOneBlockHash = "f2bbde07c2061c09fa41e4d4998c07847fbcc23d4ab166ca105a7f66ac8cd37b";
const char* const kSixteenBlocksHash = "55d342402aac4aa1e300a7422e493c4cbbb5f29a63ad0dad26aec52d403f886c";

struct Vector {
    const char* file;
    std::size_t prefix;  // bytes of the harness's size field before the stream
};

const Vector kKraken{"xml.kraken", 4};
const Vector kMermaid{"xml.mermaid", 4};
const Vector kLeviathan{"xml.leviathan", 8};

Bytes StreamOf(const Vector& v) {
    const Bytes file = twtest::ReadFile(twtest::OodleVectorsDir() / v.file);
    return Bytes(file.begin() + long(v.prefix), file.end());
}

std::string HashOf(std::span<const std::uint8_t> bytes) {
    return VuVereZaz::ToHex(VuVereZaz::Sha256(bytes));
}

// Decodes into an exact-size heap buffer; empty on failure.
Bytes Decode(const Bytes& stream, std::size_t rawLength) {
    auto out = std::make_unique<std::uint8_t[]>(rawLength);
    if (codec::Decompress(stream, {out.get(), rawLength}) != rawLength) return {};
    return Bytes(out.get(), out.get() + rawLength);
}

// The stream cut at block boundaries: block header, quantum header (and CRC),
// payload.
std::vector<Bytes> BlocksOf(const Bytes& stream) {
    std::vector<Bytes> blocks;
    std::size_t at = 0;
    for (std::size_t raw = 0; raw < kRawSize; raw += kBlockSize) {
        const std::size_t start = at;
        const bool crc = (stream.at(at + 1) & 0x80) != 0;
        at += 2;
        const std::uint32_t v = std::uint32_t(stream.at(at)) << 16 | std::uint32_t(stream.at(at + 1)) << 8 | stream.at(at + 2);
        at += 3 + (crc ? 3 : 0) + (v & 0x3FFFF) + 1;
        blocks.emplace_back(stream.begin() + long(start), stream.begin() + long(at));
    }
    return blocks;
}

TEST(LzVectors, WholeStreamsAndPrefixesMatchTheirHashes) {
    for (const Vector& v : {kKraken, kMermaid}) {
        const Bytes stream = StreamOf(v);
        struct Cut {
            std::size_t rawLength;
            const char* hash;
        };
        for (const Cut& cut : {Cut{kRawSize, kWholeHash}, Cut{kBlockSize, kOneBlockHash},
                               Cut{16 * kBlockSize, kSixteenBlocksHash}}) {
            const Bytes out = Decode(stream, cut.rawLength);
            ASSERT_EQ(out.size(), cut.rawLength) << v.file << " " << cut.rawLength;
            EXPECT_EQ(HashOf(out), cut.hash) << v.file << " " << cut.rawLength;
        }
    }
}

TEST(LzVectors, StreamMixingBlockTypesDecodes) {
    // Every vector decodes to the same bytes, so block N of one stream can
    // follow blocks 1..N-1 of another: take them in turn from each codec.
    const std::vector<std::vector<Bytes>> streams = {BlocksOf(StreamOf(kKraken)), BlocksOf(StreamOf(kMermaid)),
                                                     BlocksOf(StreamOf(kLeviathan))};
    struct Mix {
        const char* name;
        std::vector<int> order;  // codec per block, repeated
    };
    const std::vector<Mix> mixes = {
        {"kraken, mermaid, leviathan", {0, 1, 2}},
        {"mermaid, kraken", {1, 0}},
        {"leviathan, kraken, kraken, mermaid", {2, 0, 0, 1}},
    };
    for (const auto& mix : mixes) {
        Bytes mixed;
        for (std::size_t b = 0; b < streams[0].size(); ++b) {
            const Bytes& block = streams[std::size_t(mix.order[b % mix.order.size()])][b];
            mixed.insert(mixed.end(), block.begin(), block.end());
        }
        const Bytes out = Decode(mixed, kRawSize);
        ASSERT_EQ(out.size(), kRawSize) << mix.name;
        EXPECT_EQ(HashOf(out), kWholeHash) << mix.name;
    }
}

TEST(LzVectors, ParallelDecodesGiveTheSameBytes) {
    // Scratch memory is per thread: concurrent decodes of both codecs must not
    // disturb each other.
    const Bytes streams[2] = {StreamOf(kKraken), StreamOf(kMermaid)};
    std::string hashes[4];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] { hashes[t] = HashOf(Decode(streams[t % 2], kRawSize)); });
    }
    for (auto& th : threads) th.join();
    for (const auto& h : hashes) EXPECT_EQ(h, kWholeHash);
}

TEST(LzVectors, DamagedStreamsStayInsideTheirBuffers) {
    // Flipped bytes in every block may decode to garbage or fail; the
    // sanitizer build checks that neither reads or writes out of bounds.
    for (const Vector& v : {kKraken, kMermaid}) {
        const Bytes stream = StreamOf(v);
        for (std::size_t step : {std::size_t(997), std::size_t(4099), std::size_t(65521)}) {
            Bytes damaged = stream;
            for (std::size_t i = 5; i < damaged.size(); i += step) damaged[i] ^= 0x5A;
            Decode(damaged, kRawSize);
        }
        const Bytes truncated(stream.begin(), stream.end() - 100);
        EXPECT_TRUE(Decode(truncated, kRawSize).empty()) << v.file << " cut short";
    }
}

}  // namespace
