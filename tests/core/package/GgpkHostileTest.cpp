// Damaged and hostile packages fail as invalid data: no crash, no endless
// walk, nothing allocated from a count that the file cannot hold.
#include <gtest/gtest.h>

#include <random>

#include "core/package/GgpkArchive.h"
#include "core/base/TwError.h"
#include "tests/support/Failures.h"
#include "tests/support/Files.h"
#include "tests/support/GgpkBuilder.h"
#include "tests/support/ProcessMemory.h"

using namespace VuVereZaz;
using twtest::GgpkBuilder;

namespace {

GgpkBuilder::Image Sample() {
    return GgpkBuilder()
        .AddFile("Bundles2/_.index.bin", "index")
        .AddFile("a/b/c.txt", "c")
        .AddFile("a/d.txt", "d")
        .AddFile("a/b/e.txt", "e")
        .Build();
}

void Put32(std::vector<std::uint8_t>& bytes, std::int64_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes[std::size_t(at) + k] = std::uint8_t(v >> (8 * k));
}
void Put64(std::vector<std::uint8_t>& bytes, std::int64_t at, std::int64_t v) {
    for (int k = 0; k < 8; ++k) bytes[std::size_t(at) + k] = std::uint8_t(std::uint64_t(v) >> (8 * k));
}

// Opens the bytes both ways; the failure of the whole-tree open, if any.
std::optional<TwError> OpenBytes(const std::vector<std::uint8_t>& bytes, bool bundlesOnly = false) {
    twtest::TempDir dir;
    twtest::WriteFile(dir / "p.ggpk", bytes);
    try {
        auto archive = GgpkArchive::Open((dir / "p.ggpk").string(), false, bundlesOnly);
        for (GgpkFile* f : archive->FilesByPath()) {
            try {
                archive->ReadFileBytesAsync(*f);
            } catch (const TwError&) {
                // a damaged record may end past the file; reading says so
            }
        }
    } catch (const TwError& e) {
        return e;
    }
    return std::nullopt;
}

TEST(GgpkHostile, LoopsAndSharedDirectoriesAreInvalidData) {
    const auto base = Sample();
    const auto& at = base.RecordOffsets;
    const auto& entry = base.EntryPositions;
    const struct {
        const char* what;
        std::string entryOf;
        std::string pointAt;
    } cases[] = {
        {"directory lists itself", "a/d.txt", "a"},
        {"directory lists its parent", "a/b/c.txt", "a"},
        {"directory lists the root", "a/b/e.txt", ""},
        {"root lists itself", "Bundles2", ""},
        {"directory listed twice", "a/d.txt", "a/b"},
        {"file listed twice", "a/d.txt", "a/b/c.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = base.Bytes;
        Put64(bytes, entry.at(c.entryOf), at.at(c.pointAt));
        const auto e = OpenBytes(bytes);
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->Kind(), ErrorKind::InvalidData);
        EXPECT_NE(e->Message().find("already part of the tree"), std::string::npos) << e->Message();
    }
}

TEST(GgpkHostile, CountsAndLengthsMustFitTheirRecordAndTheFile) {
    const auto base = Sample();
    const std::int64_t a = base.RecordOffsets.at("a");
    const std::int64_t d = base.RecordOffsets.at("a/d.txt");
    const std::int64_t root = base.RecordOffsets.at("");
    const struct {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> patch;
    } cases[] = {
        {"entry count", [&](auto& b) { Put32(b, a + 12, 0x7FFFFFFF); }},
        {"entry count with a record length to match",
         [&](auto& b) {
             Put32(b, a, 0xFFFFFFFF);
             Put32(b, a + 12, 0x15555550);
         }},
        {"directory name length", [&](auto& b) { Put32(b, a + 8, 0x7FFFFFFF); }},
        {"file name length", [&](auto& b) { Put32(b, d + 8, 0x40000000); }},
        {"directory record length below its fields", [&](auto& b) { Put32(b, a, 20); }},
        {"file record length below its fields", [&](auto& b) { Put32(b, d, 30); }},
        {"entry outside the file", [&](auto& b) { Put64(b, base.EntryPositions.at("a/d.txt"), 1 << 30); }},
        {"negative entry offset", [&](auto& b) { Put64(b, base.EntryPositions.at("a/d.txt"), -5); }},
        {"root offset outside the file", [&](auto& b) { Put64(b, 12, std::int64_t(b.size())); }},
        {"root record count", [&](auto& b) { Put32(b, root + 12, 1000); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = base.Bytes;
        c.patch(bytes);
        const auto e = OpenBytes(bytes);
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->Kind(), ErrorKind::InvalidData) << e->FullText();
    }
}

// Found by the package fuzz target: a record length enlarged to 2 GiB made a
// padded in-place replace write 2 GiB of zeros behind a 40 KB package.
TEST(GgpkHostile, InPlaceReplaceOfARecordPastTheEndIsRefused) {
    const auto base = Sample();
    const std::int64_t d = base.RecordOffsets.at("a/d.txt");
    for (const std::uint32_t claimed : {0x7FFFFF00u, 4096u}) {
        SCOPED_TRACE(claimed);
        auto bytes = base.Bytes;
        Put32(bytes, d, claimed);
        twtest::TempDir dir;
        twtest::WriteFile(dir / "p.ggpk", bytes);
        auto archive = GgpkArchive::Open((dir / "p.ggpk").string(), true, false);
        GgpkFile* file = archive->TryGetFile("a/d.txt");
        ASSERT_NE(file, nullptr);
        for (const bool padded : {true, false}) {
            const std::vector<std::uint8_t> content(padded ? 1 : std::size_t(file->DataLength()), 0x41);
            if (content.size() > (1u << 20)) continue;
            const auto e = twtest::FailureOf([&] { archive->ReplaceFileBytesAsync(file, content, padded); });
            EXPECT_EQ(e.Kind(), ErrorKind::InvalidData) << e.FullText();
        }
        archive.reset();
        EXPECT_EQ(twtest::ReadFile(dir / "p.ggpk"), bytes);
    }
}

// A record that claims more than the package holds opens, but a whole read
// of it fails before anything of the claimed size is allocated.
TEST(GgpkHostile, AReadPastTheEndFailsBeforeAllocatingTheClaim) {
    const auto base = Sample();
    auto bytes = base.Bytes;
    Put32(bytes, base.RecordOffsets.at("a/d.txt"), 0x7FFFFF00u);
    twtest::TempDir dir;
    twtest::WriteFile(dir / "p.ggpk", bytes);
    auto archive = GgpkArchive::Open((dir / "p.ggpk").string(), false, false);
    GgpkFile* file = archive->TryGetFile("a/d.txt");
    ASSERT_NE(file, nullptr);
    if (!twtest::ResetPeakRss()) GTEST_SKIP() << "the peak resident size cannot be reset here";
    const long before = twtest::PeakRssKiB();
    const auto e = twtest::FailureOf([&] { archive->ReadFileBytesAsync(*file); });
    EXPECT_LT(twtest::PeakRssKiB() - before, 64 * 1024) << "KiB";
    EXPECT_EQ(e.Kind(), ErrorKind::EndOfStream) << e.FullText();
    EXPECT_EQ(e.Message(), "Unexpected end of GGPK file while reading a/d.txt.");
    // A range inside the claim but past the file's end fails the same way.
    const auto tail = twtest::FailureOf([&] { archive->ReadFileBytesAsync(*file, 1 << 20, 16); });
    EXPECT_EQ(tail.Kind(), ErrorKind::EndOfStream) << tail.FullText();
    // The other files still read.
    EXPECT_EQ(archive->ReadFileBytesAsync(*archive->TryGetFile("a/b/c.txt")), twtest::Bytes("c"));
}

TEST(GgpkHostile, TruncatedAnywhereIsInvalidDataOrAReadFailure) {
    GgpkBuilder b;
    b.AddFile("Bundles2/_.index.bin", "index").AddFile("a/b/c.txt", "c").AddFreeRecord(20);
    b.AddDirectory("x/y/z");
    const auto base = b.Build();
    for (std::size_t cut = 0; cut < base.Bytes.size(); ++cut) {
        const std::vector<std::uint8_t> bytes(base.Bytes.begin(), base.Bytes.begin() + std::ptrdiff_t(cut));
        for (const bool bundlesOnly : {false, true}) {
            const auto e = OpenBytes(bytes, bundlesOnly);
            // The last records are a FREE record and directories, so every cut
            // lands in a record the open must read, except in the last name's
            // terminator, which is never read.
            // A Bundles2-only open does not read the other directories.
            if ((bundlesOnly || cut + 2 >= base.Bytes.size()) && !e) continue;
            ASSERT_TRUE(e.has_value()) << cut;
            EXPECT_EQ(e->Kind(), ErrorKind::InvalidData) << cut << ": " << e->FullText();
        }
    }
}

TEST(GgpkHostile, NestingHasALimit) {
    std::string deep = "d";
    for (int i = 0; i < 300; ++i) deep += "/d";
    const auto e = OpenBytes(GgpkBuilder().AddFile(deep + "/f", "f").Build().Bytes);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->Kind(), ErrorKind::InvalidData);
    EXPECT_NE(e->Message().find("nested deeper"), std::string::npos);

    const auto longName = OpenBytes(GgpkBuilder().AddFile(std::string(3000, 'n') + "/" + std::string(3000, 'f'), "f").Build().Bytes);
    ASSERT_TRUE(longName.has_value());
    EXPECT_EQ(longName->Kind(), ErrorKind::InvalidData);

    std::string fine = "d";
    for (int i = 0; i < 100; ++i) fine += "/d";
    EXPECT_FALSE(OpenBytes(GgpkBuilder().AddFile(fine + "/f", "f").Build().Bytes).has_value());
}

TEST(GgpkHostile, RandomDamageNeverCrashes) {
    const auto base = Sample();
    std::mt19937 rng(12345);
    for (int round = 0; round < 1500; ++round) {
        auto bytes = base.Bytes;
        const int flips = 1 + int(rng() % 4);
        for (int k = 0; k < flips; ++k) bytes[rng() % bytes.size()] = std::uint8_t(rng());
        OpenBytes(bytes, round % 2 == 0);  // any TwError is fine; anything else fails the test
    }
}

}  // namespace
