// Which records a write may reuse for new content, and that the package stays
// a row of whole records whose live ones never overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "core/package/GgpkArchive.h"
#include "tests/support/Files.h"
#include "tests/support/GgpkBuilder.h"
#include "tests/support/GgpkRecordWalk.h"

using namespace VuVereZaz;
using twtest::Bytes;
using twtest::GgpkBuilder;

namespace {

constexpr const char* kIndex = "Bundles2/_.index.bin";

GgpkBuilder Sample() {
    GgpkBuilder b;
    b.AddFile(kIndex, "0123456789")
        .AddFile("Bundles2/other.bin", "other file")
        .AddFreeRecord(256)
        .AddFile("Art/a.dds", "texture a");
    return b;
}

std::vector<std::uint8_t> Filled(std::size_t size, std::uint8_t value) { return std::vector<std::uint8_t>(size, value); }

TEST(GgpkSpareRecord, OnlyAnUnreferencedRecordOfTheSameNameThatFitsIsReused) {
    struct Case {
        const char* what;
        // Leaves records behind, through an archive with the whole tree.
        std::function<void(GgpkArchive&)> setup;
        std::size_t newLength;
        bool bundlesOnly;
        bool reused;
    };
    const auto growIndex = [](GgpkArchive& a) {
        a.ReplaceFileBytesAsync(a.TryGetFile(kIndex), Filled(40, 'i'), false);  // leaves its 10-byte copy
    };
    const auto growOther = [](GgpkArchive& a) {
        a.ReplaceFileBytesAsync(a.TryGetFile("Bundles2/other.bin"), Filled(300, 'o'), false);
    };
    const auto growIndexThrice = [](GgpkArchive& a) {
        // Leaves copies of 10, 40 and 80 bytes, the last two side by side.
        for (const std::size_t size : {40, 80, 120})
            a.ReplaceFileBytesAsync(a.TryGetFile(kIndex), Filled(size, 'i'), false);
    };
    const std::vector<Case> cases = {
        {"two copies side by side that only together fit", growIndexThrice, 150, false, true},
        {"an earlier copy that fits", growIndex, 10, false, true},
        {"an earlier copy one byte too small", growIndex, 11, false, false},
        {"a large dead record of another name", growOther, 5, false, false},
        {"only FREE space, larger than needed", nullptr, 5, false, false},
        {"an earlier copy, but only Bundles2 loaded", growIndex, 5, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        twtest::TempDir dir;
        const auto path = dir / "Content.ggpk";
        Sample().WriteTo(path);
        if (c.setup) c.setup(*GgpkArchive::Open(path.string(), true, false));
        const auto before = twtest::ReadFile(path);
        const auto walkedBefore = twtest::WalkGgpkRecords(path);

        const auto content = Filled(c.newLength, 'n');
        {
            auto archive = GgpkArchive::Open(path.string(), true, c.bundlesOnly);
            archive->ReplaceFileBytesInSpareRecordAsync(archive->TryGetFile(kIndex), content);
        }
        const auto after = twtest::ReadFile(path);
        EXPECT_EQ(after.size() == before.size(), c.reused);
        if (!c.reused) {
            // Appended with room for a quarter more; nothing before the old end changed but the entry.
            EXPECT_EQ(after.size(), before.size() + 44 + 2 * 12 + c.newLength + c.newLength / 4);
        }
        // FREE records keep every byte.
        for (const auto& r : walkedBefore) {
            if (r.Tag != "FREE") continue;
            EXPECT_TRUE(std::equal(before.begin() + r.Offset, before.begin() + r.Offset + r.Length,
                                   after.begin() + r.Offset));
        }
        auto files = twtest::ReadGgpkFiles(path);
        auto& index = files[kIndex];
        ASSERT_GE(index.size(), content.size());
        EXPECT_TRUE(std::equal(content.begin(), content.end(), index.begin()));
        EXPECT_TRUE(std::all_of(index.begin() + std::ptrdiff_t(content.size()), index.end(),
                                [](std::uint8_t b) { return b == 0; }));
        EXPECT_EQ(files["Bundles2/other.bin"].size() == 10 ? Bytes("other file") : Filled(300, 'o'),
                  files["Bundles2/other.bin"]);
        EXPECT_EQ(files["Art/a.dds"], Bytes("texture a"));
        EXPECT_EQ(twtest::LiveRecordsOverlap(path), "");
    }
}

// Repeated writes of varying sizes settle into a few copies: the live one
// is never written, and every round leaves whole, separate records.
TEST(GgpkSpareRecord, RepeatedWritesAlternateBetweenCopiesWithoutOverlap) {
    twtest::TempDir dir;
    const auto path = dir / "Content.ggpk";
    Sample().WriteTo(path);
    std::uintmax_t sizeAfterFirst = 0;
    auto archive = GgpkArchive::Open(path.string(), true, false);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        if (round % 5 == 4) archive = GgpkArchive::Open((archive.reset(), path.string()), true, false);
        GgpkFile* index = archive->TryGetFile(kIndex);
        const auto liveOffset = index->Offset();
        const auto liveBytes = archive->ReadFileBytesAsync(*index);
        const auto content = Filled(1000 + std::size_t((round * 37) % 150), std::uint8_t('a' + round % 26));
        archive->ReplaceFileBytesInSpareRecordAsync(index, content);
        EXPECT_NE(index->Offset(), liveOffset);
        const auto raw = twtest::ReadFile(path);
        const std::int64_t dataOffset = liveOffset + (index->DataOffset() - index->Offset());
        EXPECT_TRUE(std::equal(liveBytes.begin(), liveBytes.end(), raw.begin() + dataOffset)) << "live copy written";
        EXPECT_EQ(twtest::LiveRecordsOverlap(path), "");
        const auto readBack = archive->ReadFileBytesAsync(*index);
        EXPECT_TRUE(std::equal(content.begin(), content.end(), readBack.begin()));
        if (round == 0) sizeAfterFirst = std::filesystem::file_size(path);
    }
    // At most one more copy of a bit more than the largest content.
    EXPECT_LE(std::filesystem::file_size(path), sizeAfterFirst + 44 + 2 * 12 + 1150 + 1150 / 4);
}

}  // namespace

namespace {

// An appended copy's room beyond its content: twice what the content outgrew
// the live record by, at least 64 KiB, at most a quarter of the content.
TEST(GgpkSpareRecord, AnAppendedCopyGetsRoomForAboutTheGrowthSeen) {
    constexpr std::size_t kHeader = 44 + 2 * 12;
    constexpr std::size_t kMiB = 1 << 20, kKiB = 1 << 10;
    twtest::TempDir dir;
    const auto path = dir / "Content.ggpk";
    Sample().WriteTo(path);
    auto archive = GgpkArchive::Open(path.string(), true, false);
    struct Step {
        const char* what;
        std::size_t length;
        std::size_t room;  // expected beyond the content
    };
    const Step steps[] = {
        {"grown by about its whole size: a quarter", kMiB, kMiB / 4},
        // The live record holds 1.25 MiB; no dead copy fits more.
        {"outgrowing the live record by 50 KiB: twice that", kMiB + 306 * kKiB, 100 * kKiB},
        // The dead 1.25 MiB copy is too small; the live one has 100 KiB spare.
        {"smaller than the live record's room: the least", kMiB + 310 * kKiB, 64 * kKiB},
        {"outgrowing it by a lot: at most a quarter", 3 * kMiB, 3 * kMiB / 4},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const auto before = std::filesystem::file_size(path);
        archive->ReplaceFileBytesInSpareRecordAsync(archive->TryGetFile(kIndex), Filled(step.length, 'x'));
        EXPECT_EQ(std::filesystem::file_size(path), before + kHeader + step.length + step.room);
        EXPECT_EQ(twtest::LiveRecordsOverlap(path), "");
    }
}

}  // namespace
