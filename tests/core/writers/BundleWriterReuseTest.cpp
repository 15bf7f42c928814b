// Repeated writes reuse the tool's bundles and the package's spare records
// instead of growing the install, without giving up the old-or-new state.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "core/base/AtomicFile.h"
#include "core/index/BundleIndex.h"
#include "core/writers/BundleIndexJournal.h"
#include "tests/support/BundleWriteFixture.h"
#include "tests/support/Failures.h"
#include "tests/support/GgpkRecordWalk.h"

using namespace VuVereZaz;
using twtest::ArchiveContents;
using twtest::ArchiveForm;
using twtest::BundleIndexBuilder;
using twtest::BundleWriteFixture;
using twtest::HashKey;
using twtest::InjectedFailure;
using twtest::Bytes;

namespace {

bool HasName(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

class BundleWriterReuseTest : public ::testing::TestWithParam<ArchiveForm> {};

TEST_P(BundleWriterReuseTest, AddsFillABundleNothingPointsIntoBeforeTakingANewNumber) {
    ArchiveContents expected;
    BundleWriteFixture f(GetParam(), twtest::SmallGameArchive(expected));
    f.Replace({{"art/a.dds", Bytes("custom a")}});
    // VuVereZaz_0 is still what the index on disk reads a from: the file moves on to VuVereZaz_1.
    f.Replace({{"art/a.dds", Bytes("custom a again")}});
    expected["art/a.dds"] = Bytes("custom a again");

    std::vector<BundleBatchReplaceProgress> progress;
    f.Add({{"data/new.txt", Bytes("new")}}, [&](const BundleBatchReplaceProgress& p) { progress.push_back(p); });
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].BundlePath, "VuVereZaz_0.bundle.bin");
    EXPECT_FALSE(HasName(f.BundleNamesOnDisk(), "VuVereZaz_2"));
    expected[HashKey("data/new.txt")] = Bytes("new");
    EXPECT_EQ(f.ReadBackFromDisk(), expected);

    // Now both bundles hold live files: the next add takes a new number.
    progress.clear();
    f.Add({{"data/newer.txt", Bytes("newer")}}, [&](const BundleBatchReplaceProgress& p) { progress.push_back(p); });
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].BundlePath, "VuVereZaz_2.bundle.bin");
    expected[HashKey("data/newer.txt")] = Bytes("newer");
    EXPECT_EQ(f.ReadBackFromDisk(), expected);
}

// Records taken out of the model only (a retry after colliding additions)
// are still read by the index on disk: their bundle must not be refilled
// before the new index is in place, or a failed write would leave that index
// reading other bytes.
TEST_P(BundleWriterReuseTest, ABundleOnlyTheIndexOnDiskPointsIntoKeepsItsBytes) {
    for (int failAt = 0;; ++failAt) {
        ASSERT_LT(failAt, 200);
        ArchiveContents expected;
        BundleWriteFixture f(GetParam(), twtest::SmallGameArchive(expected));
        f.Replace({{"art/a.dds", Bytes("custom a")}});
        expected["art/a.dds"] = Bytes("custom a");
        const auto bundleBytes = f.BundleFileBytes("VuVereZaz_0.bundle.bin");
        const std::vector<std::string> paths = {"art/a.dds"};
        auto undo = RemoveFilesFromIndexInMemory(f.Index(), paths);

        f.FailDiskWriteAt(failAt);
        bool failed = false;
        try {
            f.Add({{"data/new.txt", Bytes("a new file of other bytes")}});
        } catch (const InjectedFailure&) {
            failed = true;
        } catch (const TwError&) {
            failed = true;
        }
        f.ClearWriteFailure();
        EXPECT_EQ(failed, f.Injected());
        EXPECT_EQ(f.BundleFileBytes("VuVereZaz_0.bundle.bin"), bundleBytes) << "write " << failAt;
        if (!failed) {
            undo->Commit();
            expected.erase("art/a.dds");
            expected[HashKey("data/new.txt")] = Bytes("a new file of other bytes");
            EXPECT_EQ(f.ReadBackFromDisk(), expected);
            break;
        }
        EXPECT_EQ(f.ReadBackFromDisk(), expected) << "write " << failAt;
    }
}

std::vector<std::uint8_t> Noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) b = std::uint8_t(random());
    return bytes;
}

struct Footprint {
    std::uint64_t package = 0;      // the package file, or the index and its folder
    std::uint64_t toolBundles = 0;  // the tool's bundle files as the live tree or folder holds them
    std::uint64_t largestBundle = 0;
    std::uint64_t index = 0;        // the compressed index and its record header, without spare room
};

Footprint Measure(BundleWriteFixture& f) {
    Footprint m;
    auto indexBytes = f.IndexFileBytes();
    while (!indexBytes.empty() && indexBytes.back() == 0) indexBytes.pop_back();
    // "_.index.bin" in a package record header: 44 bytes and the UTF-16 name.
    m.index = indexBytes.size() + (f.Form() == ArchiveForm::Package ? 44 + 2 * 12 : 0);
    auto count = [&](std::uint64_t size) {
        m.toolBundles += size;
        m.largestBundle = std::max(m.largestBundle, size);
    };
    if (f.Form() == ArchiveForm::Package) {
        m.package = std::filesystem::file_size(f.ArchivePath());
        for (const GgpkFile* file : f.Archive()->FilesByPath()) {
            std::string name;
            if (BundleIndex::TryGetCustomBundleName(file->Path(), name)) count(std::uint64_t(file->DataLength()));
        }
    } else {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(f.BundleFolder())) {
            if (!entry.is_regular_file()) continue;
            m.package += entry.file_size();
            if (entry.path().filename().string().rfind("VuVereZaz_", 0) == 0) count(entry.file_size());
        }
    }
    return m;
}

std::uint64_t LiveToolContent(BundleIndex& index) {
    std::uint64_t total = 0;
    for (const BundleFile* file : index.FilesByHash())
        if (file->Bundle != nullptr && BundleIndex::IsCustomBundleRecord(*file->Bundle))
            total += std::uint64_t(file->Size);
    return total;
}

TEST_P(BundleWriterReuseTest, FiftyRoundsOfMixedWritesKeepTheInstallAboutTheSameSize) {
    ArchiveContents expected;
    BundleIndexBuilder builder = twtest::SmallGameArchive(expected);
    twtest::AddExpected(builder, expected, "Folders/data", "data/big.dat", Noise(3 << 20, 0));
    BundleWriteFixture f(GetParam(), builder);

    Footprint second;
    for (int round = 1; round <= 50; ++round) {
        SCOPED_TRACE(round);
        const std::string r = std::to_string(round);
        f.Replace({{"art/a.dds", Bytes("a of round " + r)},
                   {"art/b.dds", Bytes(std::string(std::size_t(round), 'b'))},
                   {"data/big.dat", Noise(3 << 20, unsigned(round))}});
        expected["art/a.dds"] = Bytes("a of round " + r);
        expected["art/b.dds"] = Bytes(std::string(std::size_t(round), 'b'));
        expected["data/big.dat"] = Noise(3 << 20, unsigned(round));
        f.Add({{"added/" + r + "-x.txt", Bytes("x " + r)}, {"added/" + r + "-y.txt", Bytes("y " + r)}});
        expected[HashKey("added/" + r + "-x.txt")] = Bytes("x " + r);
        expected[HashKey("added/" + r + "-y.txt")] = Bytes("y " + r);
        if (round > 1) {
            EXPECT_EQ(f.Remove({"added/" + std::to_string(round - 1) + "-x.txt"}), 1);
            expected.erase(HashKey("added/" + std::to_string(round - 1) + "-x.txt"));
        }
        if (round % 5 == 0) {
            f.ReopenArchive();
            f.ReloadIndex();
        }
        if (f.Form() == ArchiveForm::Package) {
            EXPECT_EQ(twtest::LiveRecordsOverlap(f.ArchivePath()), "");
        }

        const Footprint now = Measure(f);
        const std::uint64_t live = LiveToolContent(f.Index());
        // A crash-safe replace keeps the bundles the index on disk reads
        // until the new index is in place, so one more copy of the tool's
        // content is the least a second round needs.
        EXPECT_LE(now.toolBundles, 2 * live + 2 * now.largestBundle);
        // From round 2 on the bundles are refilled in place; what the package
        // gains is copies of the index, which grows by a record a round here.
        // Settled, that is two copies with a quarter more room each; right
        // after the index outgrew both, a third one exists for a while.
        if (round == 2) second = now;
        if (round > 2) {
            EXPECT_LE(double(now.package), double(second.package) + 4.0 * double(now.index));
        }
        if (round == 50) {
            EXPECT_LE(double(now.package), double(second.package) + 2.5 * double(now.index));
        }
        if (round % 10 == 0) {
            EXPECT_EQ(f.ReadBackFromDisk(), expected);
        }
    }
    EXPECT_EQ(f.ReadBackFromDisk(), expected);
}

INSTANTIATE_TEST_SUITE_P(BothForms, BundleWriterReuseTest,
                         ::testing::Values(ArchiveForm::Loose, ArchiveForm::Package),
                         [](const auto& info) { return std::string(twtest::FormName(info.param)); });

}  // namespace
