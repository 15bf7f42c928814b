// A replace run carries the files of the tool's bundles over into another
// bundle; the chunks that stay the same are copied, not compressed again, and
// the bundle's bytes are those of a full build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "core/bundles/BundleContainer.h"
#include "core/index/BundleIndex.h"
#include "tests/support/BundleWriteFixture.h"

using namespace VuVereZaz;
using twtest::ArchiveContents;
using twtest::ArchiveForm;
using twtest::BundleIndexBuilder;
using twtest::BundleWriteFixture;
using twtest::Filled;

namespace {

constexpr std::size_t kChunk = 262144;

// Word salad: LZ-coded by the encoder rather than stored.
std::vector<std::uint8_t> Words(std::size_t size, std::uint32_t seed) {
    static constexpr const char* kWords[] = {"flask ", "charge ", "quality ", "socket ", "link ",
                                             "rarity ", "affix ", "implicit "};
    std::vector<std::uint8_t> out;
    out.reserve(size);
    std::uint32_t x = seed * 2654435761u + 7;
    while (out.size() < size) {
        x = x * 1103515245u + 12345u;
        for (const char* w = kWords[(x >> 16) % 8]; *w != 0 && out.size() < size; ++w) out.push_back(std::uint8_t(*w));
    }
    return out;
}

// Game files plus a tool bundle of four full chunks and a short fifth.
BundleIndexBuilder ArchiveWithToolBundle(ArchiveContents& expected) {
    BundleIndexBuilder b;
    twtest::AddExpected(b, expected, "Folders/art", "art/a.dds", Words(3000, 1));
    twtest::AddExpected(b, expected, "Folders/data", "data/mods.dat", Words(7000, 2));
    twtest::AddExpected(b, expected, "VuVereZaz_0", "tool/one.dat", Words(300000, 3));
    twtest::AddExpected(b, expected, "VuVereZaz_0", "tool/two.dat", Words(500000, 4));
    twtest::AddExpected(b, expected, "VuVereZaz_0", "tool/three.dat", Words(250000, 5));
    return b;
}

// Compress calls of each stage, read from the codec when the stage reports.
struct StageCompressions {
    explicit StageCompressions(std::shared_ptr<OodleCodec> c) : codec(std::move(c)) {}
    std::shared_ptr<OodleCodec> codec;
    std::int64_t last = 0;
    std::map<std::string, std::int64_t> calls;

    BundleWriteStageCallback Callback() {
        last = codec->CompressCount();
        return [this](std::string_view stage, std::chrono::nanoseconds) {
            const auto now = codec->CompressCount();
            calls[std::string(stage)] += now - last;
            last = now;
        };
    }
};

// The bundle as stored equals a fresh build of what it holds (inside the
// package, a record reused in place may keep zero padding after it).
void ExpectFullBuildBytes(const BundleWriteFixture& f, const std::string& bundlePath) {
    auto stored = f.BundleFileBytes(bundlePath);
    ASSERT_GE(stored.size(), 60u) << bundlePath;
    const auto container = BundleContainer::Parse(stored);
    const auto content = container->ReadAll(*f.Codec());
    const auto header = container->GetHeader();
    const std::size_t length = 60 + 4 * std::size_t(header.ChunkCount) + std::uint32_t(header.CompressedSize);
    ASSERT_LE(length, stored.size()) << bundlePath;
    EXPECT_TRUE(std::all_of(stored.begin() + std::ptrdiff_t(length), stored.end(), [](auto b) { return b == 0; }));
    if (f.Form() == ArchiveForm::Loose) {
        EXPECT_EQ(length, stored.size()) << bundlePath;
    }
    stored.resize(length);
    EXPECT_EQ(stored, BundleContainer::Build(content, *f.Codec(), BundleContainer::kDefaultChunkSize, 8))
        << bundlePath;
}

std::int64_t ChunksOf(std::size_t bytes) { return std::int64_t((bytes + kChunk - 1) / kChunk); }

class BundleWriterChunkReuseTest : public ::testing::TestWithParam<ArchiveForm> {};

TEST_P(BundleWriterChunkReuseTest, SmallEditsCompressOnlyTheChunksTheyChange) {
    ArchiveContents expected;
    BundleWriteFixture f(GetParam(), ArchiveWithToolBundle(expected));
    StageCompressions stages{f.Codec()};

    // VuVereZaz_0 is read by the index on disk, so its files go to VuVereZaz_1,
    // with the edit after them in the short last chunk.
    EXPECT_EQ(f.Replace({{"art/a.dds", Words(2000, 6)}}, false, {}, stages.Callback()),
              (BundleBatchReplaceResult{1, 1, 0}));
    EXPECT_EQ(stages.calls["save final custom bundle"], 1);
    expected["art/a.dds"] = Words(2000, 6);
    EXPECT_EQ(f.ReadBackFromDisk(), expected);
    ExpectFullBuildBytes(f, "VuVereZaz_1.bundle.bin");

    // A second run goes back to VuVereZaz_0, copying the chunks of VuVereZaz_1.
    stages.calls.clear();
    EXPECT_EQ(f.Replace({{"data/mods.dat", Words(5000, 7)}}, false, {}, stages.Callback()),
              (BundleBatchReplaceResult{1, 1, 0}));
    EXPECT_EQ(stages.calls["save final custom bundle"], 1);
    expected["data/mods.dat"] = Words(5000, 7);
    EXPECT_EQ(f.ReadBackFromDisk(), expected);
    ExpectFullBuildBytes(f, "VuVereZaz_0.bundle.bin");

    // Replacing a carried file moves it to the end: only what comes before it stays.
    stages.calls.clear();
    EXPECT_EQ(f.Replace({{"tool/two.dat", Words(400000, 8)}}, false, {}, stages.Callback()),
              (BundleBatchReplaceResult{1, 1, 0}));
    const std::size_t size = 300000 + 250000 + 2000 + 5000 + 400000;
    EXPECT_EQ(stages.calls["save final custom bundle"], ChunksOf(size) - 1);
    expected["tool/two.dat"] = Words(400000, 8);
    EXPECT_EQ(f.ReadBackFromDisk(), expected);
    ExpectFullBuildBytes(f, "VuVereZaz_1.bundle.bin");
}

INSTANTIATE_TEST_SUITE_P(BothForms, BundleWriterChunkReuseTest,
                         ::testing::Values(ArchiveForm::Loose, ArchiveForm::Package),
                         [](const auto& info) { return std::string(twtest::FormName(info.param)); });

TEST(BundleWriterChunkReuse, BundlesThatFillUpCopyFromTheBundleTheyContinue) {
    // Two full tool bundles: each is carried into a new one of its own.
    ArchiveContents expected;
    BundleIndexBuilder b;
    twtest::AddExpected(b, expected, "Folders/art", "art/a.dds", Words(3000, 1));
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < 4; ++i)
            twtest::AddExpected(b, expected, "VuVereZaz_" + std::to_string(t),
                                "tool/" + std::to_string(t) + "/" + std::to_string(i) + ".dat",
                                Filled(0x1000000, std::uint8_t(10 + 4 * t + i)));
    BundleWriteFixture f(ArchiveForm::Loose, b);
    StageCompressions stages{f.Codec()};

    EXPECT_EQ(f.Replace({{"art/a.dds", Words(100, 2)}}, false, {}, stages.Callback()),
              (BundleBatchReplaceResult{1, 3, 0}));
    EXPECT_EQ(stages.calls["save custom bundle"], 0) << "both full bundles are copied chunk for chunk";
    EXPECT_EQ(stages.calls["save final custom bundle"], 1);
    expected["art/a.dds"] = Words(100, 2);
    EXPECT_EQ(f.ReadBackFromDisk(), expected);
    for (const char* name : {"VuVereZaz_2.bundle.bin", "VuVereZaz_3.bundle.bin", "VuVereZaz_4.bundle.bin"})
        ExpectFullBuildBytes(f, name);
}

TEST(BundleWriterChunkReuse, ADamagedChunkNoFileUsesDoesNotStopTheCarryOver) {
    ArchiveContents expected;
    BundleIndexBuilder b;
    twtest::AddExpected(b, expected, "Folders/art", "art/a.dds", Words(3000, 1));
    twtest::AddExpected(b, expected, "VuVereZaz_0", "tool/one.dat", Words(300000, 3));
    // Covers chunk 2 (524288 to 786432) whole.
    twtest::AddExpected(b, expected, "VuVereZaz_0", "tool/gone.dat", Words(600000, 4));
    twtest::AddExpected(b, expected, "VuVereZaz_0", "tool/three.dat", Words(250000, 5));
    BundleWriteFixture f(ArchiveForm::Loose, b);
    ASSERT_EQ(f.Remove({"tool/gone.dat"}), 1);
    expected.erase("tool/gone.dat");

    const auto bundlePath = f.BundleFolder() / "VuVereZaz_0.bundle.bin";
    auto bytes = twtest::ReadFile(bundlePath);
    std::uint32_t sizes[3];
    std::memcpy(sizes, bytes.data() + 60, sizeof sizes);
    const std::uint32_t chunks = std::uint32_t((300000 + 600000 + 250000 + kChunk - 1) / kChunk);
    std::fill_n(bytes.begin() + 60 + 4 * chunks + sizes[0] + sizes[1], sizes[2], std::uint8_t(0xFF));
    twtest::WriteFile(bundlePath, bytes);
    f.ReloadIndex();
    ASSERT_EQ(f.ReadBackFromDisk(), expected) << "the live files do not touch chunk 2";

    EXPECT_EQ(f.Replace({{"art/a.dds", Words(2000, 6)}}), (BundleBatchReplaceResult{1, 1, 0}));
    expected["art/a.dds"] = Words(2000, 6);
    EXPECT_EQ(f.ReadBackFromDisk(), expected);
    ExpectFullBuildBytes(f, "VuVereZaz_1.bundle.bin");
}

}  // namespace
