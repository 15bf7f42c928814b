/*
 * Builds small packages with GgpkBuilder, opens them with GgpkArchive and compares tree, lookups,
 * content and errors with what the builder wrote. The builder is the source of truth: Files()
 * gives the expected content by path, and the image returned by WriteTo or Build gives the record
 * offsets. Damaged packages come from changing the image bytes before they are saved. A package
 * has to be on disk before Open runs, and tests that need one use their own temporary directory,
 * so they share no state. FailureOf runs a call and hands back the error it raised, so kind,
 * parameter name and text can be compared.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <thread>

#include "core/package/GgpkArchive.h"
#include "core/package/GgpkPaths.h"
#include "core/base/TwError.h"
#include "tests/support/Failures.h"
#include "tests/support/Files.h"
#include "tests/support/GgpkBuilder.h"

using namespace VuVereZaz;
using twtest::FailureOf;
using twtest::GgpkBuilder;

namespace {

// Mixes the shapes a tree walk has to cope with: free records between files, a file directly in
// the root, a non-ASCII name, a directory without files and a file of zero bytes. Tests take their
// expectations from the returned builder, so a file added here is picked up by them without
// further edits.
GgpkBuilder SampleBuilder(std::uint32_t version) {
    GgpkBuilder b(version);
    b.AddFile("Bundles2/_.index.bin", "index bytes")
        .AddFreeRecord(40)
        .AddFile("Bundles2/Folder/a.bundle.bin", "bundle a")
        .AddFile("root.txt", "in the root")
        .AddFreeRecord(24, std::string("Bundles2"))
        .AddFile("Art/2DArt/Ünïcode ✓.dds", std::vector<std::uint8_t>(5000, 7))
        .AddDirectory("Empty/Deeper")
        .AddFile("Art/empty.bin", std::vector<std::uint8_t>{});
    return b;
}

TEST(GgpkRead, WholeTreeMatchesWhatWasWrittenForEveryNameWidth) {
    for (const std::uint32_t version : {2u, 3u, 4u}) {
        SCOPED_TRACE(version);
        twtest::TempDir dir;
        const auto b = SampleBuilder(version);
        const auto image = b.WriteTo(dir / "Content.ggpk");
        // This comparison goes through the test helper, so a mismatch here shows up separately
        // from the checks on the archive's own accessors below.
        EXPECT_EQ(twtest::ReadGgpkFiles(dir / "Content.ggpk"), b.Files());

        auto archive = GgpkArchive::Open((dir / "Content.ggpk").string(), false, false);
        // The root record starts at 28, directly behind a header of 28 bytes. The extra
        // parentheses keep the commas inside the braces from being read as separators of macro
        // arguments.
        EXPECT_EQ(archive->Header(), (GgpkHeader{version, 28, image.RecordOffsets.at("free:0")}));
        EXPECT_EQ(archive->FileCount(), b.Files().size());
        EXPECT_EQ(archive->Root().Path(), "");
        // The root reports -1 as its entry position, while the file below must report the position
        // the builder recorded for it.
        EXPECT_EQ(archive->Root().EntryOffsetPosition(), -1);
        const GgpkFile* file = archive->TryGetFile("Art/2DArt/Ünïcode ✓.dds");
        // ASSERT leaves the whole test when the lookup fails, so the null pointer is not used
        // below; the remaining versions are then not tried either.
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->Name(), "Ünïcode ✓.dds");
        EXPECT_EQ(file->Offset(), image.RecordOffsets.at("Art/2DArt/Ünïcode ✓.dds"));
        EXPECT_EQ(file->EntryOffsetPosition(), image.EntryPositions.at("Art/2DArt/Ünïcode ✓.dds"));
        EXPECT_EQ(file->DataLength(), 5000);
        EXPECT_EQ(file->Hash(), Sha256(std::vector<std::uint8_t>(5000, 7)));
        // The lookup ignores case, but the directory found reports its path in the stored
        // spelling, not in the one asked for.
        ASSERT_NE(archive->FindDirectory("empty/deeper"), nullptr);
        EXPECT_EQ(archive->FindDirectory("Empty/Deeper")->Path(), "Empty/Deeper");
    }
}

TEST(GgpkRead, ChildrenAreListedInRecordOrder) {
    twtest::TempDir dir;
    GgpkBuilder b;
    // The names are deliberately out of alphabetical order: a listing that sorted them would give
    // "abmqz" instead of "zambq".
    for (const char* name : {"z", "a", "m", "b", "q"}) b.AddFile(std::string("d/") + name, name);
    b.WriteTo(dir / "p.ggpk");
    auto archive = GgpkArchive::Open((dir / "p.ggpk").string(), false, false);
    std::string names;
    for (const auto* f : archive->FindDirectory("d")->Files()) names += f->Name();
    EXPECT_EQ(names, "zambq");
}

TEST(GgpkRead, RecordsFarApartOrWithLongNamesOpenWholeInEveryNameWidth) {
    for (const std::uint32_t version : {2u, 3u, 4u}) {
        SCOPED_TRACE(version);
        twtest::TempDir dir;
        GgpkBuilder b(version);
        // Small records between large ones, names longer than a record head's
        // usual share of a read window, a sub-directory among large files.
        const std::size_t sizes[] = {3, 70000, 10, 200000, 65536, 1, 66000, 0, 131072, 5};
        // Indexes 1, 4 and 7 get names of 901, 904 and 907 characters, the others short ones such
        // as "f0". Each file of this loop is filled with its own value, index plus one, so content
        // taken from a neighbouring record would not match.
        for (std::size_t i = 0; i < std::size(sizes); ++i) {
            const std::string name = i % 3 == 1 ? std::string(900 + i, char('a' + i)) : "f" + std::to_string(i);
            b.AddFile("Bundles2/" + name, std::vector<std::uint8_t>(sizes[i], std::uint8_t(i + 1)));
            // Added after the fifth file, so the sub-directory comes in the middle of its
            // siblings, with four large or small files still to follow and a name longer than any
            // of theirs.
            if (i == 4) b.AddFile("Bundles2/Sub/" + std::string(1500, 's'), std::vector<std::uint8_t>(90000, 9));
        }
        b.WriteTo(dir / "p.ggpk");
        // Everything lies under Bundles2, so the restricted open has to find exactly the same
        // files as the full one.
        for (const bool bundlesOnly : {false, true}) {
            auto archive = GgpkArchive::Open((dir / "p.ggpk").string(), false, bundlesOnly);
            EXPECT_EQ(archive->FileCount(), b.Files().size());
            for (const auto& [path, content] : b.Files()) {
                const GgpkFile* file = archive->TryGetFile(path);
                ASSERT_NE(file, nullptr) << path;
                EXPECT_EQ(file->Path(), path);
                EXPECT_EQ(file->Hash(), Sha256(content));
                EXPECT_EQ(archive->ReadFileBytesAsync(*file), content);
            }
        }
    }
}

// Bundles2 is matched without regard to case, and the index is then looked up under one fixed
// spelling while its Path keeps the stored one. Files elsewhere must be absent from the lookup,
// and the root may list just the one directory.
TEST(GgpkRead, BundlesOnlyOpenLoadsJustBundles2WhateverItsCase) {
    for (const std::string name : {"Bundles2", "bundles2", "BUNDLES2"}) {
        SCOPED_TRACE(name);
        twtest::TempDir dir;
        GgpkBuilder b;
        b.AddFile("Art/x.dds", "x").AddFile(name + "/_.index.bin", "idx").AddFile("root.txt", "r");
        b.WriteTo(dir / "p.ggpk");
        auto archive = GgpkArchive::Open((dir / "p.ggpk").string(), false, true);
        EXPECT_EQ(archive->FileCount(), 1u);
        const GgpkFile* index = archive->TryGetFile("Bundles2/_.index.bin");
        ASSERT_NE(index, nullptr);
        EXPECT_EQ(index->Path(), name + "/_.index.bin");
        EXPECT_EQ(archive->TryGetFile("root.txt"), nullptr);
        EXPECT_EQ(archive->TryGetFile("Art/x.dds"), nullptr);
        ASSERT_EQ(archive->Root().Directories().size(), 1u);
    }
    twtest::TempDir dir;
    // Bundles3 differs in the last character only, so this also shows that the match needs the
    // whole name. With no such directory, a restricted open fails instead of giving an empty
    // archive.
    GgpkBuilder().AddFile("Art/x.dds", "x").AddFile("Bundles3/y", "y").WriteTo(dir / "p.ggpk");
    const auto e = FailureOf([&] { GgpkArchive::Open((dir / "p.ggpk").string(), false, true); });
    EXPECT_EQ(e.Kind(), ErrorKind::DirectoryNotFound);
    EXPECT_EQ(e.Message(), "Could not find Bundles2 in GGPK root.");
}

TEST(GgpkRead, LookupsNormaliseSlashesAndCaseOnly) {
    twtest::TempDir dir;
    GgpkBuilder().AddFile("Bundles2/_.index.bin", "idx").WriteTo(dir / "p.ggpk");
    auto archive = GgpkArchive::Open((dir / "p.ggpk").string(), false, true);
    // Slashes at either end are dropped, however many lead, and backslashes count as slashes.
    // Inside the path nothing is tidied: a doubled slash or a "." segment finds no file. A
    // directory's path is no file either.
    const struct {
        const char* path;
        bool found;
    } cases[] = {
        {"Bundles2/_.index.bin", true},   {"/Bundles2/_.index.bin/", true},
        {"//Bundles2/_.index.bin", true}, {"Bundles2\\_.index.bin", true},
        {"BUNDLES2/_.INDEX.BIN", true},   {"Bundles2//_.index.bin", false},
        {"Bundles2/./_.index.bin", false}, {"Bundles2", false},
    };
    for (const auto& c : cases) EXPECT_EQ(archive->TryGetFile(c.path) != nullptr, c.found) << c.path;
    for (const char* blank : {"", "  "}) {
        // A blank path is a caller's mistake and raises an error, whereas an unknown path just
        // returns null.
        const auto e = FailureOf([&] { archive->TryGetFile(blank); });
        EXPECT_EQ(e.Kind(), ErrorKind::Argument);
        EXPECT_EQ(e.ParamName(), "path");
    }
}

TEST(GgpkRead, NamesDifferingOnlyInCaseAreBothInTheTreeAndTheLaterWinsTheLookup) {
    twtest::TempDir dir;
    GgpkBuilder b;
    b.AddFile("d/Foo.txt", "first").AddFile("d/foo.txt", "second");
    b.WriteTo(dir / "p.ggpk");
    EXPECT_EQ(twtest::ReadGgpkFiles(dir / "p.ggpk"), b.Files());
    auto archive = GgpkArchive::Open((dir / "p.ggpk").string(), false, false);
    // FileCount gives 1 although the tree holds two files, so it counts distinct lookup keys, not
    // records. Code that needs every file has to walk the tree.
    EXPECT_EQ(archive->FileCount(), 1u);
    EXPECT_EQ(archive->TryGetFile("D/FOO.TXT")->Path(), "d/foo.txt");
}

TEST(GgpkRead, RangedReadsAndTheirLimits) {
    twtest::TempDir dir;
    GgpkBuilder().AddFile("Bundles2/f", "0123456789").WriteTo(dir / "p.ggpk");
    auto archive = GgpkArchive::Open((dir / "p.ggpk").string(), false, true);
    const GgpkFile& f = *archive->TryGetFile("Bundles2/f");
    // The second number is a length, not an end: offset 3 with length 4 covers bytes 3 to 6. An
    // empty range is valid up to and including offset 10, the file's end, but not at 11, as the
    // cases below show.
    EXPECT_EQ(archive->ReadFileBytesAsync(f, 3, 4), twtest::Bytes("3456"));
    EXPECT_EQ(archive->ReadFileBytesAsync(f, 0, 0), std::vector<std::uint8_t>{});
    EXPECT_EQ(archive->ReadFileBytesAsync(f, 10, 0), std::vector<std::uint8_t>{});
    EXPECT_EQ(archive->ReadFileBytesAsync(f), twtest::Bytes("0123456789"));

    // The first two rows test each sign on its own, since their sums would pass the upper limit.
    // In the last row the sum is 2^63, one more than a signed 64-bit integer holds, so the check
    // must neither wrap to a negative number nor print one.
    const struct {
        std::int64_t offset, length;
        const char* param;
        const char* message;
    } bad[] = {
        {-1, 1, "offset", "offset ('-1') must be a non-negative value."},
        {0, -2, "length", "length ('-2') must be a non-negative value."},
        {4, 7, "offset + length", "offset + length ('11') must be less than or equal to '10'."},
        {11, 0, "offset + length", "offset + length ('11') must be less than or equal to '10'."},
        {INT64_MAX, 1, "offset + length",
         "offset + length ('9223372036854775808') must be less than or equal to '10'."},
    };
    for (const auto& c : bad) {
        const auto e = FailureOf([&] { archive->ReadFileBytesAsync(f, c.offset, c.length); });
        EXPECT_EQ(e.Kind(), ErrorKind::ArgumentOutOfRange);
        EXPECT_EQ(e.ParamName(), c.param);
        EXPECT_EQ(e.Message(), c.message);
    }
    std::stop_source stop;
    // Stop is requested before the read begins, so the outcome does not depend on timing.
    stop.request_stop();
    EXPECT_EQ(FailureOf([&] { archive->ReadFileBytesAsync(f, stop.get_token()); }).Kind(),
              ErrorKind::Cancelled);
}

TEST(GgpkRead, AFileRunningPastTheEndOpensButFailsToRead) {
    twtest::TempDir dir;
    auto image = GgpkBuilder().AddFile("Bundles2/big", std::vector<std::uint8_t>(300, 1)).Build();
    // Cuts 100 of the 300 content bytes off the end while the record still claims the full length.
    // Open accepts this, a read of the first 200 bytes works, and only a read that crosses the cut
    // fails.
    image.Bytes.resize(image.Bytes.size() - 100);
    twtest::WriteFile(dir / "p.ggpk", image.Bytes);
    auto archive = GgpkArchive::Open((dir / "p.ggpk").string(), false, false);
    const GgpkFile& f = *archive->TryGetFile("Bundles2/big");
    EXPECT_EQ(archive->ReadFileBytesAsync(f, 0, 200), std::vector<std::uint8_t>(200, 1));
    const auto e = FailureOf([&] { archive->ReadFileBytesAsync(f); });
    EXPECT_EQ(e.Kind(), ErrorKind::EndOfStream);
    EXPECT_EQ(e.Message(), "Unexpected end of GGPK file while reading Bundles2/big.");
}

TEST(GgpkRead, OpenFailuresCarryTheirTexts) {
    const auto base = GgpkBuilder().AddFile("Bundles2/a", "a").Build();
    // Works on a copy, so each case differs from the valid package by its own patch alone. The
    // patch overwrites bytes in place and must fit within the image, since nothing grows.
    auto patched = [&](std::size_t at, std::vector<std::uint8_t> bytes) {
        auto copy = base.Bytes;
        std::copy(bytes.begin(), bytes.end(), copy.begin() + std::ptrdiff_t(at));
        return copy;
    };
    // Gives the low four bytes, lowest first; -3 becomes FD FF FF FF.
    auto le32 = [](std::int64_t v) {
        return std::vector<std::uint8_t>{std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                                         std::uint8_t(v >> 24)};
    };
    const auto root = std::size_t(base.RecordOffsets.at(""));
    const auto fileOffset = base.RecordOffsets.at("Bundles2/a");
    // The patches rely on the layout: record length at 0, tag at 4 and, in the header, the root
    // offset at 12. A directory has its name length at 8 and its entry count at 12. The stored
    // name length includes a terminator, so 0 is reported as -1.
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        ErrorKind kind;
        std::string message;
    } cases[] = {
        {"tag", patched(4, twtest::Bytes("GGPX")), ErrorKind::InvalidData, "Expected GGPK at 0x0, got GGPX."},
        // Each tag byte is one character: 0xE9 is "é", 0xFF "ÿ".
        {"tag not ASCII", patched(4, {'G', 0xE9, 0x00, 0xFF}), ErrorKind::InvalidData,
         std::string("Expected GGPK at 0x0, got G\xC3\xA9") + '\0' + "\xC3\xBF."},
        {"root tag not ASCII", patched(root + 4, {0x80, 'D', 'I', 'R'}), ErrorKind::InvalidData,
         "Expected PDIR at 0x" + GgpkOffsetHex(std::int64_t(root)) + ", got \xC2\x80" "DIR."},
        {"header length", patched(0, le32(27)), ErrorKind::InvalidData, "Invalid GGPK header length: 27."},
        {"root not a directory", patched(12, le32(fileOffset)), ErrorKind::InvalidData,
         "Expected PDIR at 0x" + GgpkOffsetHex(fileOffset) + ", got FILE."},
        {"name length 0", patched(root + 8, le32(0)), ErrorKind::InvalidData, "Invalid name length: -1."},
        {"negative name length", patched(root + 8, le32(-3)), ErrorKind::Overflow, ""},
        {"negative entry count", patched(root + 12, le32(-1)), ErrorKind::Overflow, ""},
        {"empty file", {}, ErrorKind::InvalidData, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        twtest::TempDir dir;
        twtest::WriteFile(dir / "p.ggpk", c.bytes);
        const auto e = FailureOf([&] { GgpkArchive::Open((dir / "p.ggpk").string(), false, false); });
        EXPECT_EQ(e.Kind(), c.kind) << e.FullText();
        // The text is compared only when the case carries one; otherwise the kind alone decides.
        if (!c.message.empty()) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    twtest::TempDir dir;
    EXPECT_EQ(FailureOf([&] { GgpkArchive::Open((dir / "missing.ggpk").string(), false, false); }).Kind(),
              ErrorKind::FileNotFound);
    // A blank path is refused as an argument, not reported as a missing file.
    const auto blank = FailureOf([&] { GgpkArchive::Open(" ", false, false); });
    EXPECT_EQ(blank.Kind(), ErrorKind::Argument);
    EXPECT_EQ(blank.ParamName(), "path");
}

// Eight threads share one archive and each reads all 64 files 20 times, 10240 reads in total.
// Every file has its own size and fill value, so bytes delivered to the wrong reader show up as a
// mismatch.
TEST(GgpkRead, ContentReadsRunFromManyThreads) {
    twtest::TempDir dir;
    GgpkBuilder b;
    for (int i = 0; i < 64; ++i)
        b.AddFile("Bundles2/f" + std::to_string(i), std::vector<std::uint8_t>(1000 + i, std::uint8_t(i)));
    b.WriteTo(dir / "p.ggpk");
    auto archive = GgpkArchive::Open((dir / "p.ggpk").string(), false, true);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 20; ++round)
                for (const auto& [path, bytes] : b.Files())
                    if (archive->ReadFileBytesAsync(*archive->TryGetFile(path)) != bytes) ++mismatches;
        });
    // The threads use the archive, the builder and the counter by reference, so they have to end
    // before those go out of scope and before the count is checked.
    for (auto& t : threads) t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(GgpkRead, RecordsHaveTheirTextForm) {
    EXPECT_EQ((GgpkHeader{3, 28, 0}).ToString(),
              "GgpkHeader { Version = 3, RootDirectoryOffset = 28, FirstFreeRecordOffset = 0 }");
    EXPECT_EQ((GgpkArchive::DirectoryEntry{7, 100}).ToString(), "DirectoryEntry { NameHash = 7, Offset = 100 }");
}

}  // namespace
