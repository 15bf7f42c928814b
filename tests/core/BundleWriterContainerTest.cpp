// The writers compress bundles on several threads; the bytes must be those of
// a build on one.
#include <gtest/gtest.h>

#include "core/BundleContainer.h"
#include "tests/support/Failures.h"

using namespace VuVereZaz;

TEST(BundleWriterContainer, ParallelBuildGivesTheSameBytes) {
    const auto codec = OodleCodec::CreateStatic();
    constexpr std::int32_t kChunk = 4096;
    // Covers no content, less than a chunk, exactly one, one byte over, and 37 chunks with a short
    // tail. That last size makes 38 chunks, fewer than the 64 threads tried.
    for (const std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(kChunk), std::size_t(kChunk + 1),
                                   std::size_t(37 * kChunk + 5)}) {
        std::vector<std::uint8_t> content(size);
        // Varies the bytes between chunks, so chunks stored in the wrong order would show.
        for (std::size_t i = 0; i < size; ++i) content[i] = std::uint8_t((i * 2654435761u) >> 13);
        const auto one = BundleContainer::Build(content, *codec, kChunk, 1);
        for (const std::int32_t threads : {2, 8, 64}) {
            EXPECT_EQ(BundleContainer::Build(content, *codec, kChunk, threads), one) << size << " x" << threads;
        }
        // Equal builds could still be equally wrong, so the content is read back too.
        EXPECT_EQ(BundleContainer::Parse(one)->ReadAll(*codec), content) << size;
    }
}
