// The replace writers in both forms, checked by reopening the archive from disk.
#include <gtest/gtest.h>

#include "core/index/BundleIndex.h"
#include "tests/support/BundleWriteFixture.h"
#include "tests/support/Failures.h"

using namespace VuVereZaz;
using twtest::ArchiveContents;
using twtest::ArchiveForm;
using twtest::BundleIndexBuilder;
using twtest::BundleWriteFixture;
using twtest::Filled;
using twtest::Bytes;

namespace {

// Two game bundles with a few files each.
BundleIndexBuilder GameArchive(ArchiveContents& expected) {
    // Each AddExpected call feeds the builder and the expected map together, so a test can compare
    // a read-back with the map at once and then only has to record its own changes there.
    BundleIndexBuilder b;
    twtest::AddExpected(b, expected, "Folders/art", "art/a.dds", Filled(3000, 1));
    twtest::AddExpected(b, expected, "Folders/art", "art/b.dds", Filled(500, 2));
    twtest::AddExpected(b, expected, "Folders/data", "data/mods.dat", Filled(70000, 3));
    // A zero-length game file keeps the empty case in every read-back; the consecutive-runs test
    // later gives it content.
    twtest::AddExpected(b, expected, "Folders/data", "data/empty.dat", {});
    return b;
}

// The parameter is the archive form, so each TEST_P body runs once on loose files and once on a
// package.
class BundleWriterReplaceTest : public ::testing::TestWithParam<ArchiveForm> {};

TEST_P(BundleWriterReplaceTest, ConsecutiveRunsCarryEarlierReplacementsAlong) {
    ArchiveContents expected;
    BundleWriteFixture f(GetParam(), GameArchive(expected));
    // Taken before the first write and compared at the end: by then both files of this bundle have
    // been replaced, yet its bytes must be the same.
    const auto gameBundle = f.BundleFileBytes("Folders/art.bundle.bin");

    // The later of two replacements of one file wins.
    auto result = f.Replace({{"art/a.dds", Bytes("first")}, {"data/mods.dat", Bytes("mods v1")},
                             {"art/a.dds", Bytes("second")}});
    // The three numbers are files replaced, custom bundles written and unchanged files skipped.
    // Three requests name two distinct paths, so the first is 2, and both files fit one bundle.
    EXPECT_EQ(result, (BundleBatchReplaceResult{2, 1, 0}));
    expected["art/a.dds"] = Bytes("second");
    expected["data/mods.dat"] = Bytes("mods v1");
    EXPECT_EQ(f.ReadBackFromDisk(), expected);

    // The second run replaces one more file; the custom files of the first run
    // come along with their bytes.
    result = f.Replace({{"art/b.dds", Bytes("b v2")}});
    // Files carried along are not counted: three custom files end up in the new bundle, but only
    // art/b.dds was asked for.
    EXPECT_EQ(result, (BundleBatchReplaceResult{1, 1, 0}));
    expected["art/b.dds"] = Bytes("b v2");
    EXPECT_EQ(f.ReadBackFromDisk(), expected);

    // A third run: the tool's bundles alternate between two names, never
    // overwriting the one the index on disk reads from.
    result = f.Replace({{"data/empty.dat", Bytes("no longer empty")}, {"art/a.dds", Bytes("third")}});
    // One target still comes from a game bundle and the other is already custom; both count as
    // replaced alike, while art/b.dds and data/mods.dat are carried.
    EXPECT_EQ(result, (BundleBatchReplaceResult{2, 1, 0}));
    expected["data/empty.dat"] = Bytes("no longer empty");
    expected["art/a.dds"] = Bytes("third");
    EXPECT_EQ(f.ReadBackFromDisk(), expected);

    // Three runs leave just two tool bundles: the first writes VuVereZaz_0, the second
    // VuVereZaz_1, and the third takes 0 again because the index on disk then reads from 1.
    const auto names = f.BundleNamesOnDisk();
    EXPECT_EQ(names, (std::vector<std::string>{"Folders/art", "Folders/data", "VuVereZaz_0", "VuVereZaz_1"}));
    EXPECT_EQ(f.BundleFileBytes("Folders/art.bundle.bin"), gameBundle) << "game bundles are never rewritten";

    // The same index, reloaded, reads the same.
    f.ReloadIndex();
    EXPECT_EQ(f.Index().ReadFileBytesAsync(*f.Index().TryGetFile("art/a.dds")), Bytes("third"));
}

TEST_P(BundleWriterReplaceTest, UnchangedContentIsSkippedOnlyWithTheCompareFlag) {
    ArchiveContents expected;
    BundleWriteFixture f(GetParam(), GameArchive(expected));
    // Kept to show that a run in which every file is skipped leaves the index byte for byte as it
    // was.
    const auto indexBefore = f.IndexFileBytes();

    std::vector<std::string> stages;
    auto result = f.Replace({{"art/a.dds", expected["art/a.dds"]}, {"data/mods.dat", expected["data/mods.dat"]}},
                            true, {}, [&](std::string_view stage, auto) { stages.emplace_back(stage); });
    EXPECT_EQ(result, (BundleBatchReplaceResult{0, 0, 2}));
    EXPECT_EQ(f.IndexFileBytes(), indexBefore);
    // With nothing left after the comparison the run ends there, so no bundle or index stage is
    // reported.
    EXPECT_EQ(stages, (std::vector<std::string>{"deduplicate replacements", "compare unchanged files"}));

    // One unchanged and one changed: only the changed one is written.
    result = f.Replace({{"art/a.dds", expected["art/a.dds"]}, {"art/b.dds", Bytes("changed")}}, true);
    // The skipped file lands in the third count and doesn't stop the other from being written: one
    // replaced, one bundle, one skipped.
    EXPECT_EQ(result, (BundleBatchReplaceResult{1, 1, 1}));
    expected["art/b.dds"] = Bytes("changed");
    EXPECT_EQ(f.ReadBackFromDisk(), expected);

    // Without the flag an equal content is written like any other.
    result = f.Replace({{"art/a.dds", expected["art/a.dds"]}}, false);
    // The file counts as replaced although its bytes are equal, so expected needs no change before
    // the read-back.
    EXPECT_EQ(result, (BundleBatchReplaceResult{1, 1, 0}));
    EXPECT_EQ(f.ReadBackFromDisk(), expected);
}

TEST_P(BundleWriterReplaceTest, ReportsStagesAndProgressInOrder) {
    ArchiveContents expected;
    BundleWriteFixture f(GetParam(), GameArchive(expected));
    // This run gives the measured one a custom bundle to scan and a file to preserve, and it
    // occupies VuVereZaz_0, which is why the progress below names VuVereZaz_1.
    f.Replace({{"art/a.dds", Bytes("earlier custom file")}});

    std::vector<std::string> stages;
    std::vector<BundleBatchReplaceProgress> progress;
    f.Replace({{"art/b.dds", Bytes("one")}, {"data/mods.dat", Bytes("two")}}, false,
              [&](const BundleBatchReplaceProgress& p) { progress.push_back(p); },
              [&](std::string_view stage, std::chrono::nanoseconds elapsed) {
                  EXPECT_GE(elapsed.count(), 0);
                  stages.emplace_back(stage);
              });
    // The compare stage is reported even with the flag off. "save custom bundle" is absent because
    // that stage belongs to a bundle that fills up mid-run; here everything fits the final one.
    EXPECT_EQ(stages, (std::vector<std::string>{
                          "deduplicate replacements", "compare unchanged files", "scan reusable custom bundles",
                          "preserve unchanged custom files", "stage replacement files",
                          "save final custom bundle", "serialize index", "compress index", "write index"}));
    // Progress covers the requested replacements only, in request order. The carried art/a.dds
    // gets no entry and isn't part of the total of 2. The assert guards the indexing that follows.
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress[0], (BundleBatchReplaceProgress{1, 2, "VuVereZaz_1.bundle.bin", "art/b.dds"}));
    EXPECT_EQ(progress[1], (BundleBatchReplaceProgress{2, 2, "VuVereZaz_1.bundle.bin", "data/mods.dat"}));
}

TEST_P(BundleWriterReplaceTest, FillsABundleToExactly64MiBThenStartsAnother) {
    // 0x4000000 is 67,108,864 bytes, or 64 MiB.
    constexpr std::size_t kLimit = 0x4000000;
    ArchiveContents expected;
    BundleWriteFixture f(GetParam(), GameArchive(expected));
    // 67,105,864 bytes here and 3,000 in the next file add up to exactly the limit, so the test
    // tells "over the limit" from "at the limit".
    const auto big = Filled(kLimit - 3000, 7);
    const auto rest = Filled(3000, 8);

    std::vector<std::string> stages;
    auto stage = [&](std::string_view s, auto) { stages.emplace_back(s); };
    EXPECT_EQ(f.Replace({{"data/mods.dat", big}, {"art/a.dds", rest}}, false, {}, stage),
              (BundleBatchReplaceResult{2, 1, 0}));
    // A full bundle isn't closed until another byte needs room, so the only save in this run is
    // the final one, which has a stage name of its own.
    EXPECT_EQ(std::count(stages.begin(), stages.end(), "save custom bundle"), 0);

    // The next run carries those 64 MiB along, so one more byte starts a second bundle.
    stages.clear();
    // One file is replaced but two bundles are written: the carried 67,108,864 bytes fill the
    // first, and the single new byte goes into the second.
    EXPECT_EQ(f.Replace({{"art/b.dds", Bytes("x")}}, false, {}, stage), (BundleBatchReplaceResult{1, 2, 0}));
    EXPECT_EQ(std::count(stages.begin(), stages.end(), "save custom bundle"), 1);
    expected["data/mods.dat"] = big;
    expected["art/a.dds"] = rest;
    expected["art/b.dds"] = Bytes("x");
    EXPECT_EQ(f.ReadBackFromDisk(), expected);
}

// A file can't be split across bundles, so one above the limit has to be accepted whole, with its
// neighbours kept out of its bundle.
TEST(BundleWriterReplace, AFileLargerThanABundleGetsOneOfItsOwn) {
    constexpr std::size_t kLimit = 0x4000000;
    ArchiveContents expected;
    BundleWriteFixture f(ArchiveForm::Loose, GameArchive(expected));
    const auto big = Filled(kLimit + 1, 9);
    // The small file ahead is closed into its own bundle, the big one fills the next, and the last
    // file starts a third, hence three files and three bundles.
    EXPECT_EQ(f.Replace({{"art/a.dds", Bytes("before")}, {"data/mods.dat", big}, {"art/b.dds", Bytes("after")}}),
              (BundleBatchReplaceResult{3, 3, 0}));
    BundleIndex& index = f.Index();
    EXPECT_EQ(index.TryGetFile("art/a.dds")->Bundle->Name, "VuVereZaz_0");
    EXPECT_EQ(index.TryGetFile("data/mods.dat")->Bundle->Name, "VuVereZaz_1");
    // Offset 0 shows that the big file opens its bundle instead of following "before" in the same
    // one.
    EXPECT_EQ(index.TryGetFile("data/mods.dat")->Offset, 0);
    EXPECT_EQ(index.TryGetFile("art/b.dds")->Bundle->Name, "VuVereZaz_2");
    expected["art/a.dds"] = Bytes("before");
    expected["data/mods.dat"] = big;
    expected["art/b.dds"] = Bytes("after");
    EXPECT_EQ(f.ReadBackFromDisk(), expected);
}

TEST_P(BundleWriterReplaceTest, ArgumentFailuresNameTheirParameter) {
    ArchiveContents expected;
    BundleWriteFixture f(GetParam(), GameArchive(expected));
    // A replacement whose file pointer is null; the error must name that member, not the list as a
    // whole.
    const std::vector<BundleFileReplacement> noFile = {{nullptr, {}}};
    const auto e = twtest::FailureOf([&] {
        if (f.Form() == ArchiveForm::Loose)
            f.Index().ReplaceFilesBytesInLooseCustomBundlesAsync(f.ArchivePath().string(), noFile, {}, false);
        else
            f.Index().ReplaceFilesBytesInGgpkCustomBundlesAsync(f.Archive(), noFile, {}, false);
    });
    EXPECT_EQ(e.ParamName(), "x.File");
    // An empty list is no failure: it gives a default result. The loose call is used for both
    // forms here, so in the package run it is handed the package's path.
    EXPECT_EQ(f.Index().ReplaceFilesBytesInLooseCustomBundlesAsync(f.ArchivePath().string(), {}, {}, false),
              (BundleBatchReplaceResult{}));
}

INSTANTIATE_TEST_SUITE_P(BothForms, BundleWriterReplaceTest,
                         ::testing::Values(ArchiveForm::Loose, ArchiveForm::Package),
                         [](const auto& info) { return std::string(twtest::FormName(info.param)); });

TEST(BundleWriterArguments, BlankOrMissingTargetsAreArgumentFailures) {
    ArchiveContents expected;
    BundleWriteFixture f(ArchiveForm::Loose, GameArchive(expected));
    BundleIndex& index = f.Index();
    struct Case {
        const char* name;
        std::function<void()> call;
        ErrorKind kind;
        std::string param;
        std::string message;
    };
    // All the lists are empty, yet each call must fail, so a bad target is reported before an
    // empty list can count as nothing to do. The lambdas hold index by reference and must run
    // while the fixture lives.
    const std::vector<Case> cases = {
        {"blank index path", [&] { index.ReplaceFilesBytesInLooseCustomBundlesAsync("  ", {}, {}, false); },
         ErrorKind::Argument, "indexPath", ""},
        {"no archive", [&] { index.ReplaceFilesBytesInGgpkCustomBundlesAsync(nullptr, {}, {}, false); },
         ErrorKind::ArgumentNull, "archive", ""},
        {"no archive to add to", [&] { index.AddFilesBytesInGgpkCustomBundlesAsync(nullptr, {}, {}); },
         ErrorKind::ArgumentNull, "archive", ""},
        {"blank index path to remove from", [&] { index.RemoveFilesFromLooseIndexAsync("", {}); },
         ErrorKind::Argument, "indexPath", ""},
        {"root has no folder", [&] { index.AddFilesBytesInLooseCustomBundlesAsync("/", {}, {}); },
         ErrorKind::DirectoryNotFound, "", "Unable to get bundle directory for: /"},
    };
    for (const auto& c : cases) {
        const auto e = twtest::FailureOf(c.call);
        EXPECT_EQ(e.Kind(), c.kind) << c.name;
        EXPECT_EQ(e.ParamName(), c.param) << c.name;
        // An empty message in a case means the text isn't checked; kind and parameter name are
        // compared every time, even when the expected name is empty.
        if (!c.message.empty()) {
            EXPECT_EQ(e.Message(), c.message) << c.name;
        }
    }
}

TEST(BundleWriterArguments, NewPathsAreNormalised) {
    // Backslashes become slashes, letters go to lower case, and slashes at either end are dropped.
    // Spaces around a name and doubled slashes inside it stay, so "a//b" and "a/b" remain
    // different paths.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Data\\New.txt", "data/new.txt"},
        {"/Art/Big Name.DDS/", "art/big name.dds"},
        {"  x  ", "  x  "},
        {"a//b", "a//b"},
    };
    for (const auto& [input, normalised] : cases)
        EXPECT_EQ(BundleIndex::NormalizeNewBundlePath(input), normalised) << input;
    for (const std::string blank : {"", "   "})
        EXPECT_EQ(twtest::FailureOf([&] { BundleIndex::NormalizeNewBundlePath(blank); }).ParamName(), "path");
    // "/ /" isn't blank as given, but dropping the outer slashes leaves a single space, so the
    // result has to be checked for blankness after trimming too.
    const auto slashes = twtest::FailureOf([] { BundleIndex::NormalizeNewBundlePath("/ /"); });
    EXPECT_EQ(slashes.Message(), "Bundle path must not be empty.");
    EXPECT_EQ(slashes.ParamName(), "path");
}

}  // namespace
