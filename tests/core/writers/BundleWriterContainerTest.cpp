// The writers compress bundles on several threads, and copy the chunks of a
// bundle they carry over where nothing changed; the bytes must be those of a
// full build on one thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/bundles/BundleContainer.h"
#include "core/base/TwError.h"
#include "tests/support/Failures.h"

using namespace VuVereZaz;
using twtest::FailureOf;

// The sizes cover no content, one byte, exactly one chunk, one byte into a second chunk, and 37
// full chunks with a short last one. That last case has 38 chunks, so 64 threads are more than
// there are chunks to share out.
TEST(BundleWriterContainer, ParallelBuildGivesTheSameBytes) {
    const auto codec = OodleCodec::CreateStatic();
    constexpr std::int32_t kChunk = 4096;
    for (const std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(kChunk), std::size_t(kChunk + 1),
                                   std::size_t(37 * kChunk + 5)}) {
        std::vector<std::uint8_t> content(size);
        // A fixed function of the position, so every run compresses the same bytes.
        for (std::size_t i = 0; i < size; ++i) content[i] = std::uint8_t((i * 2654435761u) >> 13);
        const auto one = BundleContainer::Build(content, *codec, kChunk, 1);
        for (const std::int32_t threads : {2, 8, 64}) {
            EXPECT_EQ(BundleContainer::Build(content, *codec, kChunk, threads), one) << size << " x" << threads;
        }
        EXPECT_EQ(BundleContainer::Parse(one)->ReadAll(*codec), content) << size;
    }
}

namespace {

// Word salad: the encoder finds matches in it, so its chunks are LZ-coded, not stored.
std::vector<std::uint8_t> Words(std::size_t size, std::uint32_t seed) {
    static constexpr const char* kWords[] = {"mana ", "life ", "armour ", "evasion ", "energy shield ",
                                             "fire ", "cold ", "lightning "};
    std::vector<std::uint8_t> out;
    out.reserve(size);
    std::uint32_t x = seed * 2654435761u + 1;
    while (out.size() < size) {
        // Unsigned arithmetic wraps at 32 bits, so a seed gives the same text on every run. The
        // word is picked from the upper bits because the low bits of such a generator repeat after
        // a short cycle.
        x = x * 1103515245u + 12345u;
        // The 8 must match the number of words in the table. The last word is cut off where
        // needed, so that the result has exactly the requested size.
        for (const char* w = kWords[(x >> 16) % 8]; *w != 0 && out.size() < size; ++w) out.push_back(std::uint8_t(*w));
    }
    return out;
}

constexpr std::int32_t kReuseChunk = 4096;

}  // namespace

TEST(BundleWriterContainer, CopiesOnlyChunksWhoseContentIsUnchanged) {
    const auto codec = OodleCodec::CreateStatic();
    // Ten full chunks and 100 bytes make eleven chunks, numbered 0 to 10.
    const auto before = Words(10 * kReuseChunk + 100, 1);
    const auto previous = BundleContainer::KeepChunks(
        BundleContainer::Parse(BundleContainer::Build(before, *codec, kReuseChunk)), *codec);

    // Chunk 3 changes; chunk 10 was the short last one and is now full; chunk 11 is new.
    auto after = before;
    // Flipping a bit is certain to change the byte, whatever the generator put there.
    after[3 * kReuseChunk + 5] ^= 0x20;
    // Fills chunk 10 with its missing 3996 bytes and adds one whole chunk of 4096: 8092 bytes in
    // all.
    const auto tail = Words(2 * kReuseChunk - 100, 2);
    after.insert(after.end(), tail.begin(), tail.end());
    ASSERT_EQ(after.size(), std::size_t(12 * kReuseChunk));

    for (const std::int32_t threads : {1, 8}) {
        BundleContainer::BuildCounts counts;
        // The codec's counter keeps running from build to build, so only the difference belongs to
        // the build below.
        const auto calls = codec->CompressCount();
        const auto reused = BundleContainer::Build(after, *codec, kReuseChunk, threads, previous.get(), &counts);
        // Chunks 3, 10 and 11 are compressed, and the other nine of the twelve are copied. This is
        // read before the full build used for comparison, which compresses too.
        EXPECT_EQ(codec->CompressCount() - calls, 3) << threads;
        EXPECT_EQ(counts.EncodedChunks, 3) << threads;
        EXPECT_EQ(counts.ReusedChunks, 9) << threads;
        EXPECT_EQ(reused, BundleContainer::Build(after, *codec, kReuseChunk, threads)) << threads;
        EXPECT_EQ(BundleContainer::Parse(reused)->ReadAll(*codec), after) << threads;
    }
}

TEST(BundleWriterContainer, SameContentIsCopiedWholeAndShorterContentKeepsItsFullChunks) {
    const auto codec = OodleCodec::CreateStatic();
    const auto content = Words(6 * kReuseChunk + 700, 3);
    const auto built = BundleContainer::Build(content, *codec, kReuseChunk);
    // Guards the test data: if the chunks were merely stored, the copies would never be tried on
    // compressed ones.
    ASSERT_LT(built.size(), content.size() / 2) << "the chunks are to be LZ-coded";
    const auto previous = BundleContainer::KeepChunks(BundleContainer::Parse(built), *codec);

    BundleContainer::BuildCounts counts;
    auto calls = codec->CompressCount();
    EXPECT_EQ(BundleContainer::Build(content, *codec, kReuseChunk, 8, previous.get(), &counts), built);
    EXPECT_EQ(codec->CompressCount() - calls, 0);
    // Six full chunks and the 700-byte last one. A short chunk can be copied too, as long as its
    // length and content are the same.
    EXPECT_EQ(counts.ReusedChunks, 7);

    // Cut inside chunk 4: that chunk is shorter now and is encoded again.
    const std::span<const std::uint8_t> shorter(content.data(), 4 * kReuseChunk + 1000);
    counts = {};
    calls = codec->CompressCount();
    const auto cut = BundleContainer::Build(shorter, *codec, kReuseChunk, 1, previous.get(), &counts);
    EXPECT_EQ(codec->CompressCount() - calls, 1);
    // Chunks 0 to 3 are copied, and only the remaining 1000 bytes are compressed.
    EXPECT_EQ(counts.ReusedChunks, 4);
    EXPECT_EQ(cut, BundleContainer::Build(shorter, *codec, kReuseChunk));
}

TEST(BundleWriterContainer, ChunksOfAnotherChunkSizeAreNeverCopied) {
    const auto codec = OodleCodec::CreateStatic();
    const auto content = Words(8 * kReuseChunk, 4);
    // The earlier container holds the same content in four chunks of 8192 bytes, while the build
    // below needs eight of 4096. Equal content is not enough, since each old chunk spans two new
    // ones.
    const auto previous = BundleContainer::KeepChunks(
        BundleContainer::Parse(BundleContainer::Build(content, *codec, 2 * kReuseChunk)), *codec);
    BundleContainer::BuildCounts counts;
    const auto built = BundleContainer::Build(content, *codec, kReuseChunk, 8, previous.get(), &counts);
    EXPECT_EQ(counts.ReusedChunks, 0);
    EXPECT_EQ(counts.EncodedChunks, 8);
    EXPECT_EQ(built, BundleContainer::Build(content, *codec, kReuseChunk));
}

TEST(BundleWriterContainer, KeepingChunksDecodesAllOfThemAndFailsOnADamagedOne) {
    const auto codec = OodleCodec::CreateStatic();
    const auto content = Words(3 * kReuseChunk, 5);
    auto bytes = BundleContainer::Build(content, *codec, kReuseChunk);
    const auto kept = BundleContainer::KeepChunks(BundleContainer::Parse(bytes), *codec);
    EXPECT_TRUE(std::equal(content.begin(), content.end(), kept->Content.Bytes.begin(), kept->Content.Bytes.end()));

    // Chunk 1's bytes overwritten: keeping fails as a read of that chunk would.
    std::uint32_t size0 = 0, size1 = 0;
    // The compressed chunk sizes stand from byte 60 on, four bytes each, followed by the chunks'
    // data. With three chunks the data starts at byte 72, so chunk 1 starts at 72 plus the size of
    // chunk 0.
    std::memcpy(&size0, bytes.data() + 60, 4);
    std::memcpy(&size1, bytes.data() + 64, 4);
    std::fill_n(bytes.begin() + 60 + 3 * 4 + size0, size1, std::uint8_t(0xFF));
    const auto e = FailureOf([&] { BundleContainer::KeepChunks(BundleContainer::Parse(bytes), *codec); });
    EXPECT_EQ(e.Kind(), ErrorKind::InvalidData);
}
