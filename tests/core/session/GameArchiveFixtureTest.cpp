// The synthetic game archive that benchmarks and fuzz seeds use: both forms
// open with the library and every file reads back as generated.
#include <gtest/gtest.h>

#include <set>

#include "core/index/BundleIndex.h"
#include "core/package/GgpkArchive.h"
#include "tests/support/Files.h"
#include "tests/support/GameArchiveFixture.h"

using namespace VuVereZaz;

namespace {

// Seed 7, 3000 files and 40 bundles; the counts expected in the tests below follow from these
// numbers.
constexpr twtest::SyntheticGameShape kShape{7, 3000, 40};

TEST(GameArchiveFixtureTest, GeneratedPathsAreUniqueGameLikeAndRepeatable) {
    const auto files = twtest::GenerateGameFiles(kShape);
    ASSERT_EQ(files.size(), 3000u);
    std::set<std::string> paths;
    std::set<std::string> tops;
    for (const auto& f : files) {
        // The insert reports false for a path already in the set, so a duplicate fails here with
        // its name.
        EXPECT_TRUE(paths.insert(f.path).second) << f.path;
        // Collects the part before the first slash; together the files must cover exactly the five
        // top folders listed below.
        tops.insert(f.path.substr(0, f.path.find('/')));
        EXPECT_GT(f.size, 0) << f.path;
    }
    EXPECT_EQ(tops, (std::set<std::string>{"art", "audio", "data", "metadata", "shaders"}));
    // A second run from the same shape has to give the same files, since other tests generate the
    // list again instead of keeping it. The last path and the content of file 123 are sampled.
    const auto again = twtest::GenerateGameFiles(kShape);
    EXPECT_EQ(again.back().path, files.back().path);
    EXPECT_EQ(twtest::SyntheticContent(kShape.seed, files[123]), twtest::SyntheticContent(kShape.seed, again[123]));
}

TEST(GameArchiveFixtureTest, BothFormsReadBackEveryFile) {
    twtest::TempDir dir;
    auto codec = OodleCodec::CreateStatic();
    const auto archive = twtest::WriteGameArchive(dir.Path(), kShape, *codec, 3);
    const auto files = twtest::GenerateGameFiles(kShape);

    auto loose = BundleIndex::Open(archive.indexPath.string(), codec);
    auto package = GgpkArchive::Open(archive.packagePath.string(), false, true);
    auto packed = BundleIndex::OpenFromGgpkAsync(*package, codec);
    for (BundleIndex* index : {loose.get(), packed.get()}) {
        EXPECT_EQ(index->PathParseFailures(), 0);
        EXPECT_EQ(index->FilesByPath().Size(), files.size());
        EXPECT_EQ(index->Bundles().size(), 40u);
        // Contents are sampled at every seventh file, 429 of the 3000, while the size check above
        // covers the number of paths. Each expected content is generated again from the seed, not
        // read from the archive.
        for (std::size_t i = 0; i < files.size(); i += 7) {
            const BundleFile* file = index->TryGetFile(files[i].path);
            ASSERT_NE(file, nullptr) << files[i].path;
            ASSERT_EQ(index->ReadFileBytesAsync(*file), twtest::SyntheticContent(kShape.seed, files[i]))
                << files[i].path;
        }
    }
    // The whole package tree, as the writable opens read it.
    auto whole = GgpkArchive::Open(archive.packagePath.string(), false, false);
    // The 40 bundles and the index file make 41.
    EXPECT_EQ(whole->FileCount(), 41u);
    EXPECT_EQ(whole->ReadFileBytesAsync(*whole->TryGetFile("Bundles2/_.index.bin")),
              twtest::ReadFile(archive.indexPath));
}

TEST(GameArchiveFixtureTest, CacheReusesACompleteBuildAndRebuildsAnInterruptedOne) {
    twtest::TempDir dir;
    auto codec = OodleCodec::CreateStatic();
    const twtest::SyntheticGameShape small{3, 200, 5};
    const auto first = twtest::EnsureCachedGameArchive(dir.Path(), small, *codec, 2);
    EXPECT_EQ(first.folder.filename().string(), twtest::GameArchiveCacheKey(small, *codec));
    // The index file's write time shows whether the next call reused the build: a rebuild would
    // write the file again and move the time.
    const auto stamp = std::filesystem::last_write_time(first.indexPath);
    const auto second = twtest::EnsureCachedGameArchive(dir.Path(), small, *codec, 2);
    EXPECT_EQ(second.contentBytes, first.contentBytes);
    EXPECT_EQ(std::filesystem::last_write_time(second.indexPath), stamp);

    // A build under an older key (another format or codec output) goes when a new one is made.
    const auto stale = dir.Path() / "game-v0-s3-200f-5b-0123456789abcdef";
    // The name has the same seed, file count and bundle count as the small shape but another
    // version and hash, so it counts as an outdated build of that shape.
    std::filesystem::create_directories(stale / "Bundles2");
    // With 300 files instead of 200 this folder belongs to a different shape, and the clean-up
    // must leave it alone.
    const auto otherShape = dir.Path() / "game-v0-s3-300f-5b-0123456789abcdef";
    std::filesystem::create_directories(otherShape);

    // With fixture.txt and the index gone, the folder stands for a build that was cut short. The
    // call below must then write it anew rather than return the folder as it is.
    std::filesystem::remove(first.folder / "fixture.txt");
    std::filesystem::remove(first.indexPath);
    const auto third = twtest::EnsureCachedGameArchive(dir.Path(), small, *codec, 2);
    EXPECT_TRUE(std::filesystem::exists(third.indexPath));
    EXPECT_EQ(BundleIndex::Open(third.indexPath.string(), codec)->FilesByPath().Size(), 200u);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(otherShape));
}

}  // namespace
