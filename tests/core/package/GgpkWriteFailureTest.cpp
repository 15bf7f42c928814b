// A write that fails at any step leaves a package that opens with the old or
// the new content of every file, and a second try on a fresh open completes.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/package/GgpkArchive.h"
#include "core/base/TwError.h"
#include "tests/support/Files.h"
#include "tests/support/GgpkBuilder.h"
#include "tests/support/GgpkRecordWalk.h"

using namespace VuVereZaz;
using twtest::Bytes;
using twtest::GgpkBuilder;
using twtest::GgpkFileMap;

namespace {

// The index is exactly 10 bytes long, and the operations below depend on it: "ab" is padded to 10,
// "abcdefghij" fits exactly, and "a longer index" does not fit.
GgpkBuilder Sample() {
    GgpkBuilder b;
    b.AddFile("Bundles2/_.index.bin", "0123456789")
        .AddFile("Art/Textures/a.dds", "texture a")
        .AddFreeRecord(32)
        .AddFile("Art/Textures/b.dds", "texture b")
        .AddFile("Art/readme.txt", "art");
    return b;
}

// The write function runs several times, on different archives, so it has to look its files up in
// the archive it is given and must not keep pointers from an earlier one. The changes can add or
// replace a path but cannot express a removal.
struct Operation {
    const char* what;
    std::function<void(GgpkArchive&)> write;
    GgpkFileMap changes;  // path -> new content
    // Run and completed on the sample before the write under test.
    std::function<void(GgpkArchive&)> prepare = {};
};

// Gives the content expected after a write into a record with room to spare, where the rest reads
// as zeros. "a longer index" has 14 bytes and a new spare record adds a quarter, 3, hence 17. The
// size must not be below the text's length, or the text is cut.
std::vector<std::uint8_t> ZeroFilled(const std::string& text, std::size_t size) {
    auto bytes = Bytes(text);
    bytes.resize(size, 0);
    return bytes;
}

// No write hook is set here, so preparation cannot fail on purpose and its writes are not among
// the steps under test. The archive closes on return, before the caller opens the package again.
void WritePrepared(const Operation& op, const std::filesystem::path& path) {
    Sample().WriteTo(path);
    if (!op.prepare) return;
    auto archive = GgpkArchive::Open(path.string(), true, false);
    op.prepare(*archive);
}

const std::vector<Operation>& Operations() {
    // The last operation needs its preparation: growing the index to 21 bytes moves it and leaves
    // the 10-byte record unused, which "short" can then take, followed by five zeros.
    static const std::vector<Operation> ops = {
        {"replace, same length",
         [](GgpkArchive& a) { a.ReplaceFileBytesAsync(a.TryGetFile("Bundles2/_.index.bin"), Bytes("abcdefghij"), false); },
         {{"Bundles2/_.index.bin", Bytes("abcdefghij")}}},
        {"replace, padded",
         [](GgpkArchive& a) { a.ReplaceFileBytesAsync(a.TryGetFile("Bundles2/_.index.bin"), Bytes("ab"), true); },
         {{"Bundles2/_.index.bin", {'a', 'b', 0, 0, 0, 0, 0, 0, 0, 0}}}},
        {"replace, appended",
         [](GgpkArchive& a) { a.ReplaceFileBytesAsync(a.TryGetFile("Art/Textures/a.dds"), Bytes("a longer texture"), true); },
         {{"Art/Textures/a.dds", Bytes("a longer texture")}}},
        {"add two levels down",
         [](GgpkArchive& a) { a.AddOrReplaceFileAsync("Art/Textures/c.dds", Bytes("texture c")); },
         {{"Art/Textures/c.dds", Bytes("texture c")}}},
        {"add to Bundles2",
         [](GgpkArchive& a) { a.AddFileToDirectoryAsync("Bundles2", "VuVereZaz_0.bundle.bin", Bytes("bundle")); },
         {{"Bundles2/VuVereZaz_0.bundle.bin", Bytes("bundle")}}},
        {"replace into a new spare record",
         [](GgpkArchive& a) { a.ReplaceFileBytesInSpareRecordAsync(a.TryGetFile("Bundles2/_.index.bin"), Bytes("a longer index")); },
         {{"Bundles2/_.index.bin", ZeroFilled("a longer index", 17)}}},
        {"replace into an earlier copy",
         [](GgpkArchive& a) { a.ReplaceFileBytesInSpareRecordAsync(a.TryGetFile("Bundles2/_.index.bin"), Bytes("short")); },
         {{"Bundles2/_.index.bin", ZeroFilled("short", 10)}},
         [](GgpkArchive& a) { a.ReplaceFileBytesAsync(a.TryGetFile("Bundles2/_.index.bin"), Bytes("an index grown longer"), false); }},
    };
    return ops;
}

TEST(GgpkWriteFailure, EveryFailedStepLeavesOldOrNewContent) {
    for (const auto& op : Operations()) {
        SCOPED_TRACE(op.what);
        GgpkFileMap before;
        {
            twtest::TempDir dir;
            WritePrepared(op, dir / "Content.ggpk");
            // Read after the preparation, so "old content" means the state just before the write
            // under test, not the plain sample.
            before = twtest::ReadGgpkFiles(dir / "Content.ggpk");
        }
        GgpkFileMap after = before;
        for (const auto& [path, bytes] : op.changes) after[path] = bytes;

        bool completed = false;
        // Each pass fails one write later than the pass before. Once failAt reaches the number of
        // writes the operation makes, the hook no longer throws, the operation completes and the
        // loop ends. The limit of 20 stops the loop if that never happens.
        for (std::size_t failAt = 0; !completed && failAt < 20; ++failAt) {
            SCOPED_TRACE("failing write " + std::to_string(failAt));
            twtest::TempDir dir;
            const auto path = dir / "Content.ggpk";
            // Every pass starts from a new package, because the one before was left half written.
            WritePrepared(op, path);
            {
                auto archive = GgpkArchive::Open(path.string(), true, false);
                archive->SetWriteHookForTesting([failAt](std::size_t index) {
                    // Throws for a single index only, so a later refusal by the same archive has
                    // to come from the archive itself.
                    if (index == failAt) throw TwError(ErrorKind::IO, "No space left on device");
                });
                try {
                    op.write(*archive);
                    completed = true;
                } catch (const TwError& e) {
                    EXPECT_EQ(e.Kind(), ErrorKind::IO);
                    // Part of the write reached the file: this archive no longer
                    // vouches for its records and refuses to build on them.
                    if (failAt == 0) {
                        SCOPED_TRACE("nothing was written");
                        EXPECT_EQ(twtest::ReadGgpkFiles(path), before);
                    } else {
                        try {
                            op.write(*archive);
                            ADD_FAILURE() << "a write after a failed one went through";
                        } catch (const TwError& again) {
                            // The kind tells the two errors apart: the hook raises IO, the
                            // archive's own refusal is InvalidOperation.
                            EXPECT_EQ(again.Kind(), ErrorKind::InvalidOperation);
                            EXPECT_NE(again.Message().find("Reopen"), std::string::npos);
                        }
                    }
                }
            }
            // Runs after the block above has closed the archive, so it sees what a new reader
            // would find on disk.
            const GgpkFileMap found = twtest::ReadGgpkFiles(path);
            EXPECT_EQ(twtest::LiveRecordsOverlap(path, !completed), "");
            if (completed) {
                EXPECT_EQ(found, after);
                break;
            }
            // Covers the old paths too, since the new state is the old one plus changes. A path
            // may be absent only if it was not there before, such as Art/Textures/c.dds when
            // adding it failed.
            for (const auto& [p, bytes] : after) {
                const auto it = found.find(p);
                const auto old = before.find(p);
                if (it == found.end()) {
                    EXPECT_EQ(old, before.end()) << p << " vanished";
                    continue;
                }
                // The end check comes first because an added file has no old content to compare
                // with.
                const bool isOld = old != before.end() && it->second == old->second;
                EXPECT_TRUE(isOld || it->second == bytes) << p << " holds neither old nor new content";
            }
            // The loop above looks only at expected paths; the count also catches a stray extra
            // one. For an added file both 4 and 5 files are valid, for a replacement only 4.
            EXPECT_EQ(found.size() == before.size() || found.size() == after.size(), true);

            // Reopened, the same write completes.
            auto retry = GgpkArchive::Open(path.string(), true, false);
            op.write(*retry);
            // Closes the archive before the package is read again.
            retry.reset();
            EXPECT_EQ(twtest::ReadGgpkFiles(path), after);
        }
        // Fails if no pass got through without an error, which would mean the last steps were
        // never tested.
        EXPECT_TRUE(completed);
    }
}

}  // namespace
