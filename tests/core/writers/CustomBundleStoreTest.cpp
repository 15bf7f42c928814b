// The tool's bundle names: which bundles count as the tool's, in which order
// they are reused, which names new ones get, and that no index record can make
// a write land anywhere but a plain file in the bundle folder.
#include <gtest/gtest.h>

#include "core/index/BundleIndex.h"
#include "core/writers/CustomBundleStore.h"
#include "tests/support/BundleWriteFixture.h"

using namespace VuVereZaz;
using twtest::ArchiveContents;
using twtest::ArchiveForm;
using twtest::BundleIndexBuilder;
using twtest::BundleWriteFixture;
using twtest::Bytes;

namespace {

BundleRecord Named(const std::string& name) { return BundleRecord{name, name + ".bundle.bin", 0, 0, {}}; }

TEST(CustomBundleNames, RecognisesOnlyThePrefixAndOnePlainName) {
    struct Case {
        std::string name;
        bool custom;
        std::int32_t number;
    };
    const std::vector<Case> cases = {
        {"VuVereZaz_0", true, 0},
        {"vuverezaz_12", true, 12},
        {"VUVEREZAZ_7", true, 7},
        {"VuVereZaz_", true, INT32_MAX},
        {"VuVereZaz_x", true, INT32_MAX},
        {"VuVereZaz_+1", true, INT32_MAX},
        {"VuVereZaz_ 1", true, INT32_MAX},
        {"VuVereZaz_99999999999", true, INT32_MAX},
        {"VuVereZaz-0", false, 0},
        {"VuVereZaz", false, 0},
        {"Folders/VuVereZaz_0", false, 0},
        {"VuVereZaz_0/inner", false, 0},
        {"VuVereZaz_..\\..\\x", false, 0},
        {std::string("VuVereZaz_1\0", 12), false, 0},
        {"VuVereZaz_\xC3\xA9", false, 0},
        {"VuVereZaz_a:b", false, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BundleIndex::IsCustomBundleRecord(Named(c.name)), c.custom) << c.name;
        if (c.custom) {
            EXPECT_EQ(BundleIndex::GetCustomBundleNumber(Named(c.name)), c.number) << c.name;
        }
    }

    const std::vector<std::pair<std::string, std::string>> paths = {
        {"Bundles2/VuVereZaz_3.bundle.bin", "VuVereZaz_3"},
        {"bundles2/vuverezaz_3.BUNDLE.BIN", "vuverezaz_3"},
        {"Bundles2/VuVereZaz_.bundle.bin", "VuVereZaz_"},
        {"Bundles2/VuVereZaz_a/b.bundle.bin", ""},
        {"Bundles2/Folders/VuVereZaz_3.bundle.bin", ""},
        {"Bundles2/VuVereZaz_3.bundle", ""},
        {"Bundles2/VuVereZaz.bundle.bin", ""},
    };
    for (const auto& [path, name] : paths) {
        std::string found;
        EXPECT_EQ(BundleIndex::TryGetCustomBundleName(path, found), !name.empty()) << path;
        EXPECT_EQ(found, name) << path;
    }
}

// An index listing the tool bundles named, each with one file.
BundleIndexBuilder WithToolBundles(const std::vector<std::string>& names, ArchiveContents& expected) {
    BundleIndexBuilder b;
    twtest::AddExpected(b, expected, "Folders/art", "art/a.dds", Bytes("game a"));
    for (const auto& name : names) twtest::AddExpected(b, expected, name, "custom/" + name + ".txt", Bytes(name));
    return b;
}

std::vector<std::string> ReuseOrder(BundleWriteFixture& f) {
    BundleIndexJournal journal(f.Index());
    const BundleWriteStageCallback none;
    WriteStageClock clock(none);
    auto store = f.Form() == ArchiveForm::Loose
                     ? CustomBundleStore(f.Index(), journal, f.BundleFolder(), clock, {})
                     : CustomBundleStore(f.Index(), journal, *f.Archive(), clock, {});
    std::vector<std::string> names;
    for (const BundleRecord* b : store.GetReusableCustomBundleRecords()) names.push_back(b->Name);
    return names;
}

class CustomBundleStoreTest : public ::testing::TestWithParam<ArchiveForm> {};

TEST_P(CustomBundleStoreTest, ReusesByNumberThenNameAndMakesUnlistedFilesKnown) {
    ArchiveContents expected;
    BundleWriteFixture f(GetParam(), WithToolBundles({"VuVereZaz_10", "VuVereZaz_x", "VuVereZaz_2"}, expected),
                         {{"VuVereZaz_4.bundle.bin", BundleContainer::Build({}, *OodleCodec::CreateStatic())}});
    EXPECT_EQ(ReuseOrder(f), (std::vector<std::string>{"VuVereZaz_2", "VuVereZaz_4", "VuVereZaz_10", "VuVereZaz_x"}));
    EXPECT_EQ(f.Index().Bundles().size(), 4u) << "a scan alone changes nothing once its call is over";

    // The unlisted bundle file is not read from by the index on disk: it is
    // filled first, and the listed ones are left as they are.
    const auto listedBefore = f.BundleFileBytes("VuVereZaz_2.bundle.bin");
    f.Replace({{"art/a.dds", Bytes("replaced")}});
    expected["art/a.dds"] = Bytes("replaced");
    EXPECT_EQ(f.ReadBackFromDisk(), expected);
    EXPECT_EQ(f.Index().TryGetFile("art/a.dds")->Bundle->Name, "VuVereZaz_4");
    EXPECT_EQ(f.BundleFileBytes("VuVereZaz_2.bundle.bin"), listedBefore);
    EXPECT_FALSE(f.HasBundleFile("VuVereZaz_0.bundle.bin"));
}

TEST_P(CustomBundleStoreTest, NamesOfOneNumberAreReusedInUpperCasedOrder) {
    struct Case {
        std::vector<std::string> listed;
        std::vector<std::string> order;
    };
    const std::vector<Case> cases = {
        {{"VuVereZaz__x", "VuVereZaz_b", "VuVereZaz_A"}, {"VuVereZaz_A", "VuVereZaz_b", "VuVereZaz__x"}},
        {{"VuVereZaz_`", "VuVereZaz_z", "VuVereZaz_["}, {"VuVereZaz_z", "VuVereZaz_[", "VuVereZaz_`"}},
        {{"VuVereZaz_01", "VuVereZaz_1", "VuVereZaz_0x"}, {"VuVereZaz_01", "VuVereZaz_1", "VuVereZaz_0x"}},
    };
    for (const auto& c : cases) {
        ArchiveContents expected;
        BundleWriteFixture f(GetParam(), WithToolBundles(c.listed, expected));
        EXPECT_EQ(ReuseOrder(f), c.order) << c.listed[0];
    }
}

TEST_P(CustomBundleStoreTest, NewNamesSkipNamesTakenInAnyCase) {
    ArchiveContents expected;
    BundleWriteFixture f(GetParam(), WithToolBundles({"vuverezaz_0"}, expected));
    // vuverezaz_0 holds a file the index on disk reads, so the write needs a
    // new bundle, and 0 is taken in another letter case.
    f.Replace({{"art/a.dds", Bytes("replaced")}});
    EXPECT_EQ(f.Index().TryGetFile("art/a.dds")->Bundle->Name, "VuVereZaz_1");
    EXPECT_EQ(f.Index().TryGetFile("custom/vuverezaz_0.txt")->Bundle->Name, "VuVereZaz_1");
    // Nothing reads from vuverezaz_0 any more: the next write fills it again.
    f.Replace({{"art/a.dds", Bytes("again")}});
    EXPECT_EQ(f.Index().TryGetFile("art/a.dds")->Bundle->Name, "vuverezaz_0");
    expected["art/a.dds"] = Bytes("again");
    EXPECT_EQ(f.ReadBackFromDisk(), expected);
}

TEST_P(CustomBundleStoreTest, RecordsWithThePrefixButNoPlainNameAreNeverWritten) {
    ArchiveContents expected;
    BundleWriteFixture f(GetParam(), WithToolBundles({"VuVereZaz_sub/inner", "Folders/VuVereZaz_0"}, expected));
    const auto inner = f.BundleFileBytes("VuVereZaz_sub/inner.bundle.bin");
    const auto nested = f.BundleFileBytes("Folders/VuVereZaz_0.bundle.bin");
    EXPECT_TRUE(ReuseOrder(f).empty());

    f.Replace({{"art/a.dds", Bytes("replaced")}});
    expected["art/a.dds"] = Bytes("replaced");
    EXPECT_EQ(f.Index().TryGetFile("art/a.dds")->Bundle->Name, "VuVereZaz_0");
    EXPECT_EQ(f.BundleFileBytes("VuVereZaz_sub/inner.bundle.bin"), inner);
    EXPECT_EQ(f.BundleFileBytes("Folders/VuVereZaz_0.bundle.bin"), nested);
    EXPECT_EQ(f.ReadBackFromDisk(), expected);
}

INSTANTIATE_TEST_SUITE_P(BothForms, CustomBundleStoreTest,
                         ::testing::Values(ArchiveForm::Loose, ArchiveForm::Package),
                         [](const auto& info) { return std::string(twtest::FormName(info.param)); });

// A listed tool bundle without its file: inside the package it is not
// reusable; beside a standalone index it is, as long as the index on disk
// reads nothing from it.
TEST(CustomBundleStore, AListedBundleWithoutItsFileIsReusableOnlyBesideAStandaloneIndex) {
    for (const auto form : {ArchiveForm::Loose, ArchiveForm::Package}) {
        BundleIndexBuilder b;
        b.Add("VuVereZaz_3", "dup.txt", Bytes("stale"));  // superseded by the later record of its hash
        b.Add("Folders/art", "dup.txt", Bytes("live"));
        b.Add("VuVereZaz_5", "five.txt", Bytes("5"));
        BundleWriteFixture f(form, b);
        // The index now lists VuVereZaz_6, which has no file, and no longer VuVereZaz_3, which has one.
        f.Index().Bundles().front().Name = "VuVereZaz_6";
        f.Index().Bundles().front().Path = "VuVereZaz_6.bundle.bin";
        const auto expected = form == ArchiveForm::Loose
                                  ? std::vector<std::string>{"VuVereZaz_3", "VuVereZaz_5", "VuVereZaz_6"}
                                  : std::vector<std::string>{"VuVereZaz_3", "VuVereZaz_5"};
        EXPECT_EQ(ReuseOrder(f), expected) << twtest::FormName(form);
    }
}

}  // namespace
