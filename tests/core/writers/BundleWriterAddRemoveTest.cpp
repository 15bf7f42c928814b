// The add and remove writers in both forms, checked by reopening from disk.
#include <gtest/gtest.h>

#include "core/index/BundleIndex.h"
#include "tests/support/BundleWriteFixture.h"
#include "tests/support/Failures.h"

using namespace VuVereZaz;
using twtest::ArchiveContents;
using twtest::ArchiveForm;
using twtest::BundleIndexBuilder;
using twtest::BundleWriteFixture;
using twtest::HashKey;
using twtest::Bytes;

namespace {

// Each test runs once with loose files and once inside a package, as instantiated further down.
class BundleWriterAddRemoveTest : public ::testing::TestWithParam<ArchiveForm> {};

TEST_P(BundleWriterAddRemoveTest, AddedFilesGoToNewBundlesAndAreKnownByHashAfterReload) {
    ArchiveContents expected;
    BundleWriteFixture f(GetParam(), twtest::SmallGameArchive(expected));
    f.Replace({{"art/a.dds", Bytes("custom a")}});
    expected["art/a.dds"] = Bytes("custom a");
    // Taken before the additions, so that the later comparison can show that they went to another
    // bundle and left this one alone.
    const auto firstCustom = f.BundleFileBytes("VuVereZaz_0.bundle.bin");

    std::vector<std::string> stages;
    std::vector<BundleBatchReplaceProgress> progress;
    // Paths are normalised before they are compared: backslashes become slashes, a leading slash
    // goes and letters are lowered. The first and third entries therefore both mean data/new.txt,
    // and the later content wins.
    const auto result = f.Add({{"Data\\New.txt", Bytes("new")}, {"/art/Extra.DDS", Bytes("extra")},
                               {"data/new.txt", Bytes("newer")}},
                              [&](const BundleBatchReplaceProgress& p) { progress.push_back(p); },
                              [&](std::string_view s, auto) { stages.emplace_back(s); });
    // Three entries give two distinct files, stored together in one new bundle.
    EXPECT_EQ(result, (BundleBatchReplaceResult{2, 1, 0}));
    EXPECT_EQ(stages, (std::vector<std::string>{"deduplicate additions", "stage added files", "save custom bundle",
                                                "serialize index", "compress index", "write index"}));
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress[1], (BundleBatchReplaceProgress{2, 2, "VuVereZaz_1.bundle.bin", "art/extra.dds"}));

    // In memory the new records are found by their normalised path.
    ASSERT_NE(f.Index().TryGetFile("DATA/NEW.TXT"), nullptr);
    EXPECT_EQ(f.Index().ReadFileBytesAsync(*f.Index().TryGetFile("data/new.txt")), Bytes("newer"));
    // The earlier custom bundle keeps its content.
    EXPECT_EQ(f.BundleFileBytes("VuVereZaz_0.bundle.bin"), firstCustom);

    // The path data is written back unchanged, so a reload knows them by hash only.
    expected[HashKey("data/new.txt")] = Bytes("newer");
    expected[HashKey("art/extra.dds")] = Bytes("extra");
    EXPECT_EQ(f.ReadBackFromDisk(), expected);
    f.ReloadIndex();
    // The record is still in the index, but no path leads to it any more.
    EXPECT_EQ(f.Index().TryGetFile("data/new.txt"), nullptr);
}

TEST_P(BundleWriterAddRemoveTest, AddingAKnownPathOrHashFailsBeforeAnythingIsWritten) {
    ArchiveContents expected;
    BundleWriteFixture f(GetParam(), twtest::SmallGameArchive(expected));
    f.Add({{"data/hashonly.txt", Bytes("h")}});
    // Without the reload the added path would still be known in memory, and the second case would
    // fail on the path instead of the hash.
    f.ReloadIndex();  // now known by hash only
    const auto indexBefore = f.IndexFileBytes();

    struct Case {
        std::string path;
        std::string message;
    };
    // Both messages quote the normalised path, not the caller's spelling. The first clash is found
    // by path and the second by hash alone.
    const std::vector<Case> cases = {
        {"Art\\A.dds", "Bundle file path already exists: art/a.dds"},
        {"data/HashOnly.txt",
         "Bundle file path hash already exists for data/hashonly.txt: 0x" + HashKey("data/hashonly.txt")},
    };
    for (const auto& c : cases) {
        // The valid file comes first in the batch, so the failure on the second entry also shows
        // that the first was neither written nor left in the index model.
        const auto e = twtest::FailureOf([&] { f.Add({{"data/fresh.txt", Bytes("f")}, {c.path, Bytes("x")}}); });
        EXPECT_EQ(e.Kind(), ErrorKind::IO) << c.path;
        EXPECT_EQ(e.Message(), c.message);
        EXPECT_EQ(f.IndexFileBytes(), indexBefore);
        // The setup already used VuVereZaz_0, so a bundle written by the failed call would have
        // been number 1.
        EXPECT_FALSE(f.HasBundleFile("VuVereZaz_1.bundle.bin"));
        EXPECT_EQ(f.Index().TryGetFile("data/fresh.txt"), nullptr) << "the model is left as it was";
    }
}

TEST_P(BundleWriterAddRemoveTest, RemovingForgetsRecordsOnce) {
    ArchiveContents expected;
    BundleWriteFixture f(GetParam(), twtest::SmallGameArchive(expected));
    const auto indexBefore = f.IndexFileBytes();

    EXPECT_EQ(f.Remove({"art/nothing.dds", "\\other\\"}), 0);
    EXPECT_EQ(f.IndexFileBytes(), indexBefore) << "nothing removed, nothing written";

    // The first two spellings normalise to the same file, which is counted once; a path that does
    // not exist is passed over without an error.
    EXPECT_EQ(f.Remove({"Art\\A.dds", "art/a.dds", "missing.txt"}), 1);
    EXPECT_EQ(f.Index().TryGetFile("art/a.dds"), nullptr);
    expected.erase("art/a.dds");
    // Read from disk right after the call, which shows that Remove writes the changed index
    // itself.
    EXPECT_EQ(f.ReadBackFromDisk(), expected);

    // A later write serialises the index without the removed record.
    f.Replace({{"art/b.dds", Bytes("b2")}});
    expected["art/b.dds"] = Bytes("b2");
    EXPECT_EQ(f.ReadBackFromDisk(), expected);
}

// The form's name becomes the suffix of each test's name, so a failure shows which form it came
// from.
INSTANTIATE_TEST_SUITE_P(BothForms, BundleWriterAddRemoveTest,
                         ::testing::Values(ArchiveForm::Loose, ArchiveForm::Package),
                         [](const auto& info) { return std::string(twtest::FormName(info.param)); });

TEST(BundleWriterAddRemove, AnIndexWithoutDirectoryRecordsCannotHashNewPaths) {
    BundleIndexBuilder b;
    b.Add("Folders/art", "art/a.dds", Bytes("a")).WithoutPathData();
    BundleWriteFixture f(ArchiveForm::Loose, b);
    // Both calls are put through the same checks, because Remove fails with the very message that
    // speaks of adding files.
    for (auto call : std::vector<std::function<void()>>{[&] { f.Add({{"x.txt", Bytes("x")}}); },
                                                        [&] { f.Remove({"x.txt"}); }}) {
        const auto e = twtest::FailureOf(call);
        EXPECT_EQ(e.Kind(), ErrorKind::InvalidOperation);
        EXPECT_EQ(e.Message(), "Cannot add bundle-index files because this index has no directory path records.");
    }
}

}  // namespace
