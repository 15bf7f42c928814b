/*
 * Builds bundle containers in memory, parses them back and checks the content, the number of
 * chunks decoded and the error for bad input. Build lays out a 60-byte header, a table with 4
 * bytes per chunk and the compressed chunks. Parse checks the sizes and counts before anything is
 * decoded, and the read methods then decode with the codec passed to them. ReadBytes and GetRange
 * accept the same ranges, and GetRange also keeps decoded chunks until ReleaseBuffers. The header
 * tests patch a valid container at fixed byte offsets, so that the failure comes from the change
 * alone.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

#include <sys/mman.h>

#include "core/bundles/BundleContainer.h"
#include "tests/support/Failures.h"

using namespace VuVereZaz;
using twtest::FailureOf;

namespace {

// The product alone repeats every 256 bytes. The shifted term changes every 512 bytes, so a slice
// taken from the wrong place is more likely to differ: byte 0 is 0, byte 512 is 1.
std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t((i * 131) ^ (i >> 9));
    return bytes;
}

// Copies n bytes from at. The caller keeps at + n within the vector, as nothing is checked here.
std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& v, std::size_t at, std::size_t n) {
    return {v.begin() + std::ptrdiff_t(at), v.begin() + std::ptrdiff_t(at + n)};
}

class BundleContainerTest : public ::testing::Test {
protected:
    std::shared_ptr<OodleCodec> codec = OodleCodec::CreateStatic();
};

TEST_F(BundleContainerTest, BuildsAndReadsBackAtChunkEdges) {
    struct Case {
        std::size_t size;
        std::int32_t chunks;
    };
    // The sizes sit on the edges of the default chunk size of 262144: nothing, one byte, one full
    // chunk, one byte more, and 700000, which is two full chunks and a third of 175712 bytes.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{262144, 1}, Case{262145, 2}, Case{700000, 3}}) {
        SCOPED_TRACE(c.size);
        const auto content = Pattern(c.size);
        const auto bytes = BundleContainer::Build(content, *codec);
        const auto container = BundleContainer::Parse(std::span<const std::uint8_t>(bytes));
        const auto& h = container->GetHeader();
        EXPECT_EQ(h.UncompressedSize, std::int32_t(c.size));
        EXPECT_EQ(h.ChunkCount, c.chunks);
        EXPECT_EQ(h.ChunkSize, 262144);
        // HeadSize leaves out the first 12 bytes of the container: with 3 chunks the front part is
        // 60 + 12 = 72 bytes and HeadSize is 60.
        EXPECT_EQ(h.HeadSize, 4 * c.chunks + 48);
        EXPECT_EQ(h.Compressor, 9);
        // CompressedSize covers the chunk data only, without header and table.
        EXPECT_EQ(std::size_t(h.CompressedSize), bytes.size() - 60 - 4 * std::size_t(c.chunks));
        EXPECT_EQ(container->ReadAll(*codec), content);
        // With no content there is neither a table nor a chunk, just the header.
        if (c.size == 0) {
            EXPECT_EQ(bytes.size(), 60u);
        }
    }
}

TEST_F(BundleContainerTest, HeaderHasValueEqualityAndTextForm) {
    const BundleContainer::Header a{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(a, (BundleContainer::Header{1, 2, 3, 4, 5, 6}));
    EXPECT_NE(a, (BundleContainer::Header{1, 2, 3, 4, 5, 7}));
    // The six values differ, so two fields swapped in the text would show.
    EXPECT_EQ(a.ToString(),
              "Header { UncompressedSize = 1, CompressedSize = 2, HeadSize = 3, Compressor = 4, "
              "ChunkCount = 5, ChunkSize = 6 }");
}

TEST_F(BundleContainerTest, RangesMatchTheContentAndDecodeOnlyTheirChunks) {
    const auto content = Pattern(3500);
    const auto bytes = BundleContainer::Build(content, *codec, 1000);
    struct Case {
        std::int64_t offset, length, chunksDecoded;
    };
    // For a range that is not empty, the chunks touched run from offset / 1000 to (offset + length
    // - 1) / 1000. {900, 200} ends at byte 1099 and touches chunks 0 and 1; {3400, 100} ends at
    // 3499 and stays in chunk 3. An empty range decodes nothing, even at the very end.
    const Case cases[] = {
        {100, 200, 1},   // inside one chunk
        {1000, 1000, 1}, // exactly one chunk
        {900, 200, 2},   // across one boundary
        {500, 2500, 3},  // partial, whole, partial
        {0, 3500, 4},    // everything, last chunk short
        {3400, 100, 1},  // the tail
        {3500, 0, 0},    // empty at the end
        {1234, 0, 0},
    };
    for (const Case c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.length));
        const auto expected = Slice(content, std::size_t(c.offset), std::size_t(c.length));

        const auto direct = BundleContainer::Parse(std::span<const std::uint8_t>(bytes));
        EXPECT_EQ(direct->ReadBytes(*codec, c.offset, c.length), expected);
        EXPECT_EQ(direct->ChunkDecodeCount(), c.chunksDecoded);

        // GetRange gets a container of its own, because the decode counter of the first one
        // already includes the ReadBytes call.
        const auto cached = BundleContainer::Parse(std::span<const std::uint8_t>(bytes));
        const auto view = cached->GetRange(*codec, c.offset, c.length);
        EXPECT_EQ(std::vector<std::uint8_t>(view.Bytes.begin(), view.Bytes.end()), expected);
        EXPECT_EQ(cached->ChunkDecodeCount(), c.chunksDecoded);
    }
}

TEST_F(BundleContainerTest, CachedRangesDecodeEachChunkOnceUntilReleased) {
    const auto content = Pattern(3500);
    // The built bytes are a temporary, so the container has to hold on to them for all the reads
    // below.
    auto container = BundleContainer::Parse(BundleContainer::Build(content, *codec, 1000));
    auto first = container->GetRange(*codec, 500, 1000);  // chunks 0 and 1
    container->GetRange(*codec, 900, 200);
    // Both this range and the one before lie in chunks 0 and 1, which are already decoded, so the
    // count stays at 2.
    container->GetRange(*codec, 0, 2000);
    EXPECT_EQ(container->ChunkDecodeCount(), 2);
    container->GetRange(*codec, 1500, 1000);  // adds chunk 2
    EXPECT_EQ(container->ChunkDecodeCount(), 3);

    container->ReleaseBuffers();
    // A view handed out earlier keeps its buffer.
    EXPECT_EQ(std::vector<std::uint8_t>(first.Bytes.begin(), first.Bytes.end()), Slice(content, 500, 1000));
    const auto again = container->GetRange(*codec, 500, 1000);
    // Releasing the buffers drops the decoded chunks but does not reset the counter: 3 so far,
    // plus chunks 0 and 1 decoded again, makes 5.
    EXPECT_EQ(container->ChunkDecodeCount(), 5);
    EXPECT_EQ(std::vector<std::uint8_t>(again.Bytes.begin(), again.Bytes.end()), Slice(content, 500, 1000));
    EXPECT_TRUE(container->GetRange(*codec, 3500, 0).Bytes.empty());
}

TEST_F(BundleContainerTest, BadRangesNameTheirArgument) {
    auto container = BundleContainer::Parse(BundleContainer::Build(Pattern(10), *codec));
    struct Case {
        std::int64_t offset, length;
        const char* param;
        const char* message;
    };
    // The signs are checked first, then the end of the range against the 10 bytes of content. {11,
    // 0} shows that an empty range may not start past the end. In the last case the sum does not
    // fit a signed 64-bit value; wrapped, it would be -2 and look small, so the message must show
    // the true sum.
    const Case cases[] = {
        {-1, 1, "offset", "offset ('-1') must be a non-negative value."},
        {0, -1, "length", "length ('-1') must be a non-negative value."},
        {5, 6, "offset + length", "offset + length ('11') must be less than or equal to '10'."},
        {11, 0, "offset + length", "offset + length ('11') must be less than or equal to '10'."},
        {INT64_MAX, INT64_MAX, "offset + length",
         "offset + length ('18446744073709551614') must be less than or equal to '10'."},
    };
    for (const Case c : cases) {
        // ReadBytes and GetRange must report the same kind, parameter and text for the same bad
        // range.
        for (int way = 0; way < 2; ++way) {
            const auto e = FailureOf([&] {
                if (way == 0) container->ReadBytes(*codec, c.offset, c.length);
                else container->GetRange(*codec, c.offset, c.length);
            });
            EXPECT_EQ(e.Kind(), ErrorKind::ArgumentOutOfRange);
            EXPECT_EQ(e.ParamName(), c.param);
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

TEST_F(BundleContainerTest, HostileHeadersFailWithDefinedTexts) {
    // Two chunks of 1000 bytes over 1500 bytes of content.
    const auto valid = BundleContainer::Build(Pattern(1500), *codec, 1000);
    // Works on a copy, so each case changes valid without affecting the others. Offset 0 holds the
    // content size, 36 the chunk count, 40 the chunk size, and 60 and 64 the compressed sizes of
    // the two chunks.
    auto patched = [&](std::size_t at, std::uint32_t value) {
        auto bytes = valid;
        BundleContainer::WriteUInt32(bytes, at, value);
        return bytes;
    };
    const std::string tooSmallHeader = "Bundle data is too small to contain a header.";
    const std::string badMetadata = "Bundle header contains invalid chunk metadata.";
    const std::string noTable = "Bundle data is too small to contain the chunk table.";
    const std::string noChunks = "Bundle data is too small to contain its chunks";
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        ErrorKind kind;
        std::string messageStart;
    };
    // The expected kind also fixes the order of the checks. 59 bytes are one short of a header. A
    // count of 1 or 3 disagrees with 1500 bytes in chunks of 1000, which need exactly 2. A count
    // whose table size overflows is reported as Overflow even when it disagrees with the content
    // size too.
    const std::vector<Case> cases = {
        {"59 bytes", std::vector<std::uint8_t>(59), ErrorKind::InvalidData, tooSmallHeader},
        {"chunk size 0", patched(40, 0), ErrorKind::InvalidData, badMetadata},
        {"chunk size negative", patched(40, 0x80000000u), ErrorKind::InvalidData, badMetadata},
        {"chunk count negative", patched(36, 0xFFFFFFFFu), ErrorKind::InvalidData, badMetadata},
        {"size negative", patched(0, 0x80000001u), ErrorKind::InvalidData, badMetadata},
        {"fewer chunks than the size needs", patched(36, 1), ErrorKind::InvalidData, badMetadata},
        {"more chunks than the size needs", patched(36, 3), ErrorKind::InvalidData, badMetadata},
        {"size needs no chunks", patched(0, 0), ErrorKind::InvalidData, badMetadata},
        {"chunk compressed size negative", patched(60, 0xFFFFFFF0u), ErrorKind::InvalidData, badMetadata},
        {"chunks run past the data", patched(64, 100000), ErrorKind::InvalidData, noChunks},
        {"table past the data", [&] {
             // Count and sizes agree here, 10000 chunks of one byte for 10000 bytes, so what fails
             // is the table, which would need 40000 bytes.
             auto b = patched(36, 10000);
             BundleContainer::WriteUInt32(b, 40, 1);
             BundleContainer::WriteUInt32(b, 0, 10000);
             return b;
         }(), ErrorKind::InvalidData, noTable},
        // The table is checked before the count is compared with the size.
        {"table of an empty container past the data", [&] {
             // The empty container has 60 bytes, and a table for one chunk would need 64.
             auto b = BundleContainer::Build({}, *codec, 1000);
             BundleContainer::WriteUInt32(b, 36, 1);
             return b;
         }(), ErrorKind::InvalidData, noTable},
        // Found by review: a few bytes that claim 2 GiB would size the decode buffer.
        {"a chunk claiming more than its bytes can hold", [&] {
             // Content size and chunk size are set to the same value, so one chunk is the right
             // count and the header is consistent in itself. Only the comparison with the
             // compressed bytes can refuse it.
             auto b = patched(36, 1);
             BundleContainer::WriteUInt32(b, 40, 0x7FFFFF00u);
             BundleContainer::WriteUInt32(b, 0, 0x7FFFFF00u);
             return b;
         }(), ErrorKind::InvalidData, "Bundle header contains invalid chunk metadata: chunk 0 claims 2147483392 bytes from "},
        {"table too big to count, size disagreeing", patched(36, 600000000u), ErrorKind::Overflow,
         "Arithmetic operation resulted in an overflow."},
        {"table too big to count", [&] {
             // The table would take 600000000 * 4 = 2400000000 bytes, more than a signed 32-bit
             // value holds. The sizes agree with the count, so the overflow is the one thing
             // wrong.
             auto b = patched(36, 600000000u);
             BundleContainer::WriteUInt32(b, 40, 1);
             BundleContainer::WriteUInt32(b, 0, 600000000u);
             return b;
         }(), ErrorKind::Overflow, "Arithmetic operation resulted in an overflow."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Parse alone has to fail: no codec is involved, so nothing has been decoded by then.
        const auto e = FailureOf([&] { BundleContainer::Parse(std::span<const std::uint8_t>(c.bytes)); });
        EXPECT_EQ(e.Kind(), c.kind);
        // rfind with position 0 tests for a prefix, since some messages go on with details that
        // are not fixed here.
        EXPECT_EQ(e.Message().rfind(c.messageStart, 0), 0u) << e.Message();
    }
    // Fields that do not steer decoding are not checked.
    EXPECT_NO_THROW(BundleContainer::Parse(patched(12, 8))->ReadAll(*codec));
    EXPECT_NO_THROW(BundleContainer::Parse(patched(8, 7))->ReadAll(*codec));
}

TEST_F(BundleContainerTest, CorruptChunkFailsAndKeepsEarlierChunksDecoded) {
    const auto content = Pattern(1500);
    auto bytes = BundleContainer::Build(content, *codec, 1000);
    std::uint32_t firstSize;
    // The first table entry is the compressed size of chunk 0. It is read back because it depends
    // on the codec.
    std::memcpy(&firstSize, bytes.data() + 60, 4);
    const std::size_t second = 60 + 8 + firstSize;
    // Only the data of chunk 1 is overwritten. Header, table and chunk 0 stay intact, so Parse
    // still succeeds and the damage shows up when decoding.
    std::fill(bytes.begin() + std::ptrdiff_t(second), bytes.end(), std::uint8_t(0xFF));

    auto container = BundleContainer::Parse(std::span<const std::uint8_t>(bytes));
    const auto e = FailureOf([&] { container->GetRange(*codec, 0, 1500); });
    EXPECT_EQ(e.Kind(), ErrorKind::InvalidData);
    EXPECT_EQ(e.Message().rfind("Failed to decompress bundle chunk 1. Expected 500, got ", 0), 0u) << e.Message();
    // The failed attempt on chunk 1 counts as well as the good one on chunk 0.
    EXPECT_EQ(container->ChunkDecodeCount(), 2);
    const auto head = container->GetRange(*codec, 0, 1000);  // chunk 0 is not decoded again
    EXPECT_EQ(container->ChunkDecodeCount(), 2);
    EXPECT_EQ(std::vector<std::uint8_t>(head.Bytes.begin(), head.Bytes.end()), Slice(content, 0, 1000));
    // The failure is not forgotten either: a later read that needs chunk 1 fails again.
    EXPECT_EQ(FailureOf([&] { container->ReadAll(*codec); }).Kind(), ErrorKind::InvalidData);
}

TEST_F(BundleContainerTest, ContentAboveTheDocumentedMaximumIsRefused) {
    // One chunk of noise, stored, so its compressed bytes could hold even a
    // 1 GiB claim (two header bytes per 256 KiB block): only the maximum stops it.
    std::vector<std::uint8_t> noise(20000);
    // The fixed seed gives the same noise in every run.
    std::mt19937 random(7);
    for (auto& b : noise) b = std::uint8_t(random());
    // The 20000 bytes fit in one chunk of 32768. A claim of 1 GiB is 4096 blocks of 256 KiB, so
    // 8192 header bytes, which is less than what is stored.
    const auto valid = BundleContainer::Build(noise, *codec, 32768);
    // Content size and chunk size move together, so the count of one chunk stays right and the
    // metadata check passes.
    auto claiming = [&](std::uint32_t size) {
        auto bytes = valid;
        BundleContainer::WriteUInt32(bytes, 0, size);
        BundleContainer::WriteUInt32(bytes, 40, size);
        return bytes;
    };
    const auto max = std::uint32_t(BundleContainer::kMaxUncompressedSize);
    ASSERT_EQ(max, 1073741824u);
    EXPECT_NO_THROW(BundleContainer::Parse(claiming(max)));
    // One byte above the limit, and the largest size a signed 32-bit field can hold.
    for (const std::uint32_t size : {max + 1, 0x7FFFFFFFu}) {
        SCOPED_TRACE(size);
        const auto bytes = claiming(size);
        const auto e = FailureOf([&] { BundleContainer::Parse(std::span<const std::uint8_t>(bytes)); });
        EXPECT_EQ(e.Kind(), ErrorKind::InvalidData);
        EXPECT_EQ(e.Message(), "Bundle header asks for " + std::to_string(size) +
                                   " bytes of content; a bundle may hold at most 1073741824 bytes (1 GiB).");
    }

    // Build never writes a bundle that Parse would refuse. The content is
    // reserved address space that is never touched.
    const std::size_t tooLong = std::size_t(max) + 1;
    // Without the reservation flags the test would need more than 1 GiB of real memory. This works
    // only as long as Build checks the length before it reads any content.
    void* reserved = mmap(nullptr, tooLong, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(reserved, MAP_FAILED);
    const auto e = FailureOf([&] {
        BundleContainer::Build({static_cast<const std::uint8_t*>(reserved), tooLong}, *codec);
    });
    // The error is already held in e, so the mapping can go before the checks.
    munmap(reserved, tooLong);
    EXPECT_EQ(e.Kind(), ErrorKind::ArgumentOutOfRange);
    EXPECT_EQ(e.ParamName(), "content");
    EXPECT_EQ(e.Message().rfind("Bundle content of 1073741825 bytes is more than a bundle may hold", 0), 0u)
        << e.Message();
}

// Neither value can divide content into chunks, so Build has to refuse it by name before it lays
// anything out.
TEST_F(BundleContainerTest, BuildRefusesNonPositiveChunkSize) {
    for (std::int32_t size : {0, -1}) {
        const auto e = FailureOf([&] { BundleContainer::Build(Pattern(3), *codec, size); });
        EXPECT_EQ(e.Kind(), ErrorKind::ArgumentOutOfRange);
        EXPECT_EQ(e.ParamName(), "chunkSize");
    }
}

}  // namespace
