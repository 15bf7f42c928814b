// A writer that fails at any step leaves the archive on disk opening with its
// old content and the index model as it was; the next run then succeeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/base/AtomicFile.h"
#include "core/index/BundleIndex.h"
#include "core/base/CoreLog.h"
#include "tests/support/BundleWriteFixture.h"
#include "tests/support/Failures.h"

using namespace VuVereZaz;
using twtest::ArchiveContents;
using twtest::ArchiveForm;
using twtest::BundleIndexBuilder;
using twtest::BundleWriteFixture;
using twtest::InjectedFailure;
using twtest::Bytes;

namespace {

BundleIndexBuilder GameArchive(ArchiveContents& expected) {
    BundleIndexBuilder b = twtest::SmallGameArchive(expected);
    twtest::AddExpected(b, expected, "Folders/data", "data/other.dat", Bytes("other"));
    return b;
}

// Everything a failed call must leave as it was: the index it would write,
// and the bundles with their sizes.
struct ModelState {
    std::vector<std::uint8_t> serialized;
    std::size_t bundles = 0;
    bool operator==(const ModelState&) const = default;
};
ModelState StateOf(const BundleIndex& index) { return {index.SerializeIndex(), index.Bundles().size()}; }

class BundleWriterSafetyTest : public ::testing::TestWithParam<ArchiveForm> {
protected:
    void TearDown() override { SetAtomicWriteHookForTesting({}); }
};

// A run with earlier custom files, so that carrying them along is part of what can fail.
void PrepareTwoRuns(BundleWriteFixture& f, ArchiveContents& expected) {
    f.Replace({{"art/a.dds", Bytes("custom a")}});
    f.Replace({{"data/mods.dat", Bytes("custom mods")}});
    expected["art/a.dds"] = Bytes("custom a");
    expected["data/mods.dat"] = Bytes("custom mods");
    ASSERT_EQ(f.ReadBackFromDisk(), expected);
}

TEST_P(BundleWriterSafetyTest, AFailureAtAnyStageLeavesOldStateOnDiskAndInMemory) {
    for (const std::string failAt : {"scan reusable custom bundles", "preserve unchanged custom files",
                                     "save final custom bundle", "compress index"}) {
        ArchiveContents expected;
        BundleWriteFixture f(GetParam(), GameArchive(expected));
        PrepareTwoRuns(f, expected);
        const auto before = StateOf(f.Index());

        EXPECT_THROW(f.Replace({{"art/b.dds", Bytes("new b")}, {"data/other.dat", Bytes("new other")}}, false, {},
                               [&](std::string_view stage, auto) {
                                   if (stage == failAt) throw InjectedFailure();
                               }),
                     InjectedFailure)
            << failAt;
        EXPECT_EQ(StateOf(f.Index()), before) << failAt;
        EXPECT_EQ(f.ReadBackFromDisk(), expected) << failAt;

        // The same index writes again as if nothing had happened.
        f.Replace({{"art/b.dds", Bytes("new b")}});
        expected["art/b.dds"] = Bytes("new b");
        EXPECT_EQ(f.ReadBackFromDisk(), expected) << failAt;
    }
}

TEST_P(BundleWriterSafetyTest, FailedAddsAndRemovesLeaveTheModelAsItWas) {
    ArchiveContents expected;
    BundleWriteFixture f(GetParam(), GameArchive(expected));
    PrepareTwoRuns(f, expected);
    const auto before = StateOf(f.Index());

    EXPECT_THROW(f.Add({{"data/new.txt", Bytes("n")}}, {},
                       [](std::string_view stage, auto) {
                           if (stage == "compress index") throw InjectedFailure();
                       }),
                 InjectedFailure);
    EXPECT_EQ(StateOf(f.Index()), before);
    EXPECT_EQ(f.Index().TryGetFile("data/new.txt"), nullptr);

    std::stop_source stop;
    stop.request_stop();
    const std::vector<std::string> paths = {"art/b.dds"};
    EXPECT_EQ(twtest::FailureOf([&] {
                  if (f.Form() == ArchiveForm::Loose)
                      f.Index().RemoveFilesFromLooseIndexAsync(f.ArchivePath().string(), paths, stop.get_token());
                  else
                      f.Index().RemoveFilesFromGgpkIndexAsync(f.Archive(), paths, stop.get_token());
              }).Kind(),
              ErrorKind::Cancelled);
    EXPECT_EQ(StateOf(f.Index()), before);
    EXPECT_NE(f.Index().TryGetFile("art/b.dds"), nullptr);
    EXPECT_EQ(f.ReadBackFromDisk(), expected);
}

// Fails the n-th write to the disk, for n = 0, 1, 2 ... until a run gets
// through untouched. Every failed run must leave the old state readable and
// the model unchanged; the run that gets through writes the new state.
TEST_P(BundleWriterSafetyTest, EveryFailedDiskWriteLeavesTheOldOrTheNewState) {
    ArchiveContents expected;
    BundleWriteFixture f(GetParam(), GameArchive(expected));
    PrepareTwoRuns(f, expected);
    ArchiveContents after = expected;
    after["art/b.dds"] = Bytes("new b");
    after["art/a.dds"] = Bytes("newer a");

    for (int failAt = 0;; ++failAt) {
        ASSERT_LT(failAt, 200);
        const auto before = StateOf(f.Index());
        f.FailDiskWriteAt(failAt);

        bool failed = false;
        try {
            f.Replace({{"art/b.dds", Bytes("new b")}, {"art/a.dds", Bytes("newer a")}});
        } catch (const InjectedFailure&) {
            failed = true;
        } catch (const TwError& e) {
            failed = true;  // the package reports its failed write in its own words
            EXPECT_NE(e.FullText().find("injected failure"), std::string::npos) << e.FullText();
        }
        f.ClearWriteFailure();
        EXPECT_EQ(failed, f.Injected()) << failAt;
        if (!failed) {
            EXPECT_GE(failAt, 4) << "the run makes several writes";
            EXPECT_EQ(f.ReadBackFromDisk(), after);
            break;
        }
        EXPECT_EQ(StateOf(f.Index()), before) << "write " << failAt;
        EXPECT_EQ(f.ReadBackFromDisk(), expected) << "write " << failAt;
        f.ReopenArchive();  // a package refuses writes after a failed one
    }
}

INSTANTIATE_TEST_SUITE_P(BothForms, BundleWriterSafetyTest,
                         ::testing::Values(ArchiveForm::Loose, ArchiveForm::Package),
                         [](const auto& info) { return std::string(twtest::FormName(info.param)); });

// Inside the package the old index record is never overwritten, even when
// the new index has its exact length: the switch is its directory entry.
TEST(BundleWriterSafety, ThePackagesIndexIsNeverRewrittenInPlace) {
    ArchiveContents expected;
    BundleWriteFixture f(ArchiveForm::Package, GameArchive(expected));
    std::vector<std::int64_t> earlierOffsets;
    for (int run = 0; run < 3; ++run) {
        const GgpkFile* before = f.Archive()->TryGetFile("Bundles2/_.index.bin");
        const auto offset = before->DataOffset();
        earlierOffsets.push_back(offset);
        const auto packageSize = std::filesystem::file_size(f.ArchivePath());
        const auto oldBytes = f.Archive()->ReadFileBytesAsync(*before);
        f.Replace({{"art/b.dds", Bytes("run " + std::to_string(run))}});
        const GgpkFile* after = f.Archive()->TryGetFile("Bundles2/_.index.bin");
        EXPECT_NE(after->DataOffset(), offset) << run;
        const auto raw = twtest::ReadFile(f.ArchivePath());
        EXPECT_TRUE(std::equal(oldBytes.begin(), oldBytes.end(), raw.begin() + offset)) << run;
        // The third run lists no new bundle: its index fits the copy that the
        // second run left behind, and the package does not grow.
        if (run == 2) {
            EXPECT_EQ(std::filesystem::file_size(f.ArchivePath()), packageSize);
            EXPECT_NE(std::find(earlierOffsets.begin(), earlierOffsets.end(), after->DataOffset()),
                      earlierOffsets.end());
        }
    }
    expected["art/b.dds"] = Bytes("run 2");
    EXPECT_EQ(f.ReadBackFromDisk(), expected);
}

TEST(BundleWriterSafety, RecordsOfAnotherIndexAreRefused) {
    ArchiveContents expected;
    BundleWriteFixture f(ArchiveForm::Loose, GameArchive(expected));
    BundleWriteFixture other(ArchiveForm::Loose, GameArchive(expected));
    const auto content = Bytes("x");
    const std::vector<BundleFileReplacement> foreign = {{other.Index().TryGetFile("art/a.dds"), content}};
    const auto e = twtest::FailureOf(
        [&] { f.Index().ReplaceFilesBytesInLooseCustomBundlesAsync(f.ArchivePath().string(), foreign, {}, false); });
    EXPECT_EQ(e.Kind(), ErrorKind::Argument);
    EXPECT_EQ(e.ParamName(), "x.File");
}

TEST(BundleWriterSafety, NoTemporaryFileIsLeftBehindByAFailedLooseWrite) {
    ArchiveContents expected;
    BundleWriteFixture f(ArchiveForm::Loose, GameArchive(expected));
    SetAtomicWriteHookForTesting([](std::string_view step, const auto&) {
        if (step == "rename") throw InjectedFailure();
    });
    EXPECT_THROW(f.Replace({{"art/a.dds", Bytes("x")}}), InjectedFailure);
    SetAtomicWriteHookForTesting({});
    for (const auto& entry : std::filesystem::directory_iterator(f.BundleFolder()))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

TEST(BundleWriterSafety, AListedToolBundleWithoutItsFileIsSkippedWithAWarning) {
    ArchiveContents expected;
    BundleWriteFixture f(ArchiveForm::Loose, GameArchive(expected));
    f.Replace({{"art/a.dds", Bytes("custom a")}});
    std::filesystem::remove(f.BundleFolder() / "VuVereZaz_0.bundle.bin");
    expected.erase("art/a.dds");  // its bytes are gone with the file

    std::vector<std::string> warnings;
    const auto previous = SetCoreLogSink([&](std::string_view m) { warnings.emplace_back(m); });
    for (const auto& [path, text] : std::vector<std::pair<std::string, std::string>>{{"art/b.dds", "b1"},
                                                                                    {"data/mods.dat", "m1"}}) {
        f.Replace({{path, Bytes(text)}});
        expected[path] = Bytes(text);
    }
    SetCoreLogSink(previous);

    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0],
              "Custom bundle VuVereZaz_0.bundle.bin is listed in the bundle index but its file is missing; skipping it.");
    // The lost file still points at the missing bundle; everything else reads.
    f.ReloadIndex();
    EXPECT_EQ(f.Index().TryGetFile("art/a.dds")->Bundle->Name, "VuVereZaz_0");
    for (const auto& [path, bytes] : expected)
        EXPECT_EQ(f.Index().ReadFileBytesAsync(*f.Index().TryGetFile(path)), bytes) << path;
}

}  // namespace
