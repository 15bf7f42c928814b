/*
 * Builds small GGPK archives on disk, changes them through GgpkArchive and checks what the file
 * holds afterwards. The usual path is a builder that writes a temporary file, a writable open in
 * an inner scope, one or more writes, and a fresh read once the writer is gone. A map of expected
 * files travels with each temporary archive; a test edits it to match its writes and compares the
 * whole map, so damage to an unrelated file shows up too. Offsets and sizes are checked as well,
 * because a replacement may stay in place or go to the end of the file.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include "core/package/GgpkArchive.h"
#include "core/base/TwError.h"
#include "tests/support/Failures.h"
#include "tests/support/Files.h"
#include "tests/support/GgpkBuilder.h"

using namespace VuVereZaz;
using twtest::Bytes;
using twtest::FailureOf;
using twtest::GgpkBuilder;
using twtest::GgpkFileMap;

namespace {

// Keeps the file on disk and the contents it should have side by side. Members are initialised in
// declaration order, so dir has to stand before path, which is built from it, and the constructor
// body writes the archive once both exist.
struct Package {
    twtest::TempDir dir;
    std::filesystem::path path = dir / "Content.ggpk";
    GgpkFileMap expected;

    explicit Package(const GgpkBuilder& b) : expected(b.Files()) { b.WriteTo(path); }
    // Makes a new writer on each call. The previous one has to be closed or disposed of first,
    // since a second writer on the same path is refused.
    std::unique_ptr<GgpkArchive> OpenWritable(bool bundlesOnly = false) const {
        return GgpkArchive::Open(path.string(), true, bundlesOnly);
    }
    std::uintmax_t Size() const { return std::filesystem::file_size(path); }
    // Takes the path and not an open archive, so the result is what reached the disk rather than
    // what an archive object holds in memory.
    GgpkFileMap Reread() const { return twtest::ReadGgpkFiles(path); }
};

// Tests below depend on these exact contents: the index is 10 bytes long, Art/Textures holds two
// files, Art has two entries and the root has three. Adding a file here changes the record sizes
// they add up.
GgpkBuilder Sample(std::uint32_t version = 3) {
    GgpkBuilder b(version);
    b.AddFile("Bundles2/_.index.bin", "0123456789")
        .AddFile("Bundles2/VuVereZaz_0.bundle.bin", "bundle")
        .AddFreeRecord(48)
        .AddFile("Art/Textures/a.dds", "texture a")
        .AddFile("Art/Textures/b.dds", "texture b")
        .AddFile("Art/readme.txt", "art")
        .AddFile("top.txt", "top");
    return b;
}

TEST(GgpkWrite, ReplaceInPlaceKeepsTheLengthAndUpdatesTheHash) {
    // The stored column is what must be read back, which differs from the input when padding
    // applies: "xyz" becomes three letters and seven zero bytes, and empty content becomes ten
    // zero bytes.
    const struct {
        const char* what;
        std::string content;
        bool pad;
        std::vector<std::uint8_t> stored;
    } cases[] = {
        {"same length", "abcdefghij", false, Bytes("abcdefghij")},
        {"same length, padding allowed", "ABCDEFGHIJ", true, Bytes("ABCDEFGHIJ")},
        {"shorter, padded", "xyz", true, {'x', 'y', 'z', 0, 0, 0, 0, 0, 0, 0}},
        {"empty, padded", "", true, std::vector<std::uint8_t>(10, 0)},
    };
    for (const std::uint32_t version : {3u, 4u})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " v" + std::to_string(version));
            // Each case needs its own archive, because it relies on the index still having its
            // first 10 bytes.
            Package p(Sample(version));
            const auto sizeBefore = p.Size();
            {
                auto archive = p.OpenWritable(true);
                GgpkFile* f = archive->TryGetFile("Bundles2/_.index.bin");
                const auto offset = f->Offset();
                archive->ReplaceFileBytesAsync(f, Bytes(c.content), c.pad);
                EXPECT_EQ(f->Offset(), offset);
                // The length stays 10 even for shorter content, so a caller that pads can't learn
                // the real length from the entry.
                EXPECT_EQ(f->DataLength(), 10);
                EXPECT_EQ(archive->ReadFileBytesAsync(*f), c.stored);
            }
            // The writer closed at the end of the block above, so size and contents are now those
            // of the finished file.
            EXPECT_EQ(p.Size(), sizeBefore);
            p.expected["Bundles2/_.index.bin"] = c.stored;
            EXPECT_EQ(p.Reread(), p.expected);
            auto reopened = GgpkArchive::Open(p.path.string(), false, true);
            // The stored hash covers the padding too: for "xyz" it is the SHA-256 of all ten
            // bytes, not of the three passed in.
            EXPECT_EQ(reopened->TryGetFile("Bundles2/_.index.bin")->Hash(), Sha256(c.stored));
        }
}

// Content that is longer than the old, or shorter with padding not allowed, gets a new record at
// the end of the file, and the parent directory's entry is changed to point to it.
TEST(GgpkWrite, ReplaceThatDoesNotFitAppendsAndRepointsOneEntry) {
    const struct {
        const char* what;
        std::string content;
        bool pad;
    } cases[] = {
        {"longer", "a much longer index than before", true},
        {"shorter, no padding", "short", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Package p(Sample());
        const auto sizeBefore = p.Size();
        Sha256Digest parentHash{};
        std::int64_t parentOffset = 0;
        {
            auto archive = p.OpenWritable(true);
            GgpkFile* f = archive->TryGetFile("Bundles2/_.index.bin");
            parentHash = f->Parent()->Hash();
            parentOffset = f->Parent()->Offset();
            archive->ReplaceFileBytesAsync(f, Bytes(c.content), c.pad);
            // The new record starts exactly where the file used to end.
            EXPECT_EQ(f->Offset(), std::int64_t(sizeBefore));
            EXPECT_EQ(f->DataLength(), std::int32_t(c.content.size()));
            // A second write builds on the new record.
            f->ReplaceBytesAsync(Bytes(std::string(c.content.size(), '#')));
            // The second content is as long as the first, so it fits the appended record and the
            // offset stays. The size check below relies on this, as it allows for one new record
            // only.
            EXPECT_EQ(f->Offset(), std::int64_t(sizeBefore));
        }
        // The name takes two bytes per character plus a terminator. "_.index.bin" has 11
        // characters, so the record is 44 + 24 = 68 bytes before its data: 99 bytes with the
        // 31-byte content and 73 with "short".
        const std::uintmax_t record = 44 + 2 * (std::string("_.index.bin").size() + 1) + c.content.size();
        EXPECT_EQ(p.Size(), sizeBefore + record);
        p.expected["Bundles2/_.index.bin"] = Bytes(std::string(c.content.size(), '#'));
        EXPECT_EQ(p.Reread(), p.expected);
        auto reopened = GgpkArchive::Open(p.path.string(), false, false);
        const GgpkFile* f = reopened->TryGetFile("Bundles2/_.index.bin");
        EXPECT_EQ(f->Hash(), Sha256(p.expected["Bundles2/_.index.bin"]));
        // The parent's record is edited where it lies. Had it moved, its own parent would need a
        // new pointer as well, and so on up to the root.
        EXPECT_EQ(f->Parent()->Offset(), parentOffset);
        EXPECT_EQ(f->Parent()->Hash(), parentHash);
    }
}

// An added file makes its directory's record longer, so that directory is written anew at another
// offset, which in turn forces a new record for each directory above it.
TEST(GgpkWrite, AddRewritesTheChainUpToTheRoot) {
    for (const std::uint32_t version : {3u, 4u}) {
        SCOPED_TRACE(version);
        Package p(Sample(version));
        const auto sizeBefore = p.Size();
        // The hashes come from the archive before any write, to be compared with those of the
        // rewritten directories at the end.
        Sha256Digest artHash{}, rootHash{};
        {
            auto before = GgpkArchive::Open(p.path.string(), false, false);
            artHash = before->FindDirectory("Art")->Hash();
            rootHash = before->Root().Hash();
        }
        {
            auto archive = p.OpenWritable();
            // The directory path mixes a leading slash, a backslash, a trailing slash and the
            // wrong case. It must still find the existing directory, and the new file's path must
            // show the stored spelling, "Art/Textures".
            GgpkFile* added = archive->AddFileToDirectoryAsync("/art\\textures/", "c.dds", Bytes("new c"));
            EXPECT_EQ(added->Path(), "Art/Textures/c.dds");
            // The same pointer has to come back, which shows that the lookup knows the new file
            // without a reopen.
            EXPECT_EQ(archive->TryGetFile("ART/TEXTURES/C.DDS"), added);
            EXPECT_EQ(archive->ReadFileBytesAsync(*added), Bytes("new c"));
            // Writes keep working on the rewritten records.
            archive->ReplaceFileBytesAsync(archive->TryGetFile("Art/Textures/a.dds"), Bytes("longer texture a"), true);
            archive->AddOrReplaceFileAsync("Art/Textures/d.dds", Bytes("new d"));
        }
        p.expected["Art/Textures/c.dds"] = Bytes("new c");
        p.expected["Art/Textures/d.dds"] = Bytes("new d");
        p.expected["Art/Textures/a.dds"] = Bytes("longer texture a");
        EXPECT_EQ(p.Reread(), p.expected);

        auto reopened = GgpkArchive::Open(p.path.string(), false, false);
        // A root offset other than 28 shows that the header now points to the rewritten root.
        EXPECT_NE(reopened->Header().RootDirectoryOffset, 28);
        // Only the directory below the root's children gets a new hash.
        EXPECT_EQ(reopened->FindDirectory("Art")->Hash(), artHash);
        EXPECT_EQ(reopened->Root().Hash(), rootHash);
        const GgpkDirectory* textures = reopened->FindDirectory("Art/Textures");
        // Recomputes the directory hash by hand: the SHA-256 over the hashes of its files, taken
        // in ascending order of their name hashes. File order alone would give another digest.
        Sha256Hasher h;
        std::vector<std::pair<std::uint32_t, GgpkFile*>> entries;
        for (GgpkFile* f : textures->Files()) entries.emplace_back(GgpkArchive::ComputeEntryNameHash(f->Name()), f);
        // A stable sort leaves files with equal name hashes in the order the directory lists them,
        // so the digest stays well defined.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& e : entries) h.Update(e.second->Hash());
        EXPECT_EQ(textures->Hash(), h.Final());
        // A Bundles2-only open must also follow the header to the moved root and still find the
        // index there.
        EXPECT_TRUE(GgpkArchive::Open(p.path.string(), false, true)->TryGetFile("Bundles2/_.index.bin"));
        (void)sizeBefore;
    }
}

// Pins down the exact growth of the file, so a directory written twice or a record left out
// changes the total.
TEST(GgpkWrite, AddingTwoLevelsDownAppendsFileAndThreeDirectories) {
    Package p(Sample());
    const auto sizeBefore = p.Size();
    {
        auto archive = p.OpenWritable();
        archive->AddOrReplaceFileAsync("Art/Textures/c.dds", Bytes("12345"));
    }
    // "c.dds" is 5 characters plus a terminator, and the data is 5 bytes: 44 + 12 + 5 = 61.
    const std::uintmax_t file = 44 + 2 * 6 + 5;
    // Each directory record takes 48 bytes, its name and 12 bytes per entry. Textures now has
    // three entries: 48 + 18 + 36 = 102.
    const std::uintmax_t textures = 48 + 2 * 9 + 12 * 3;
    // Art keeps its two entries, Textures and readme.txt, so it is rewritten only to carry a new
    // offset: 48 + 8 + 24 = 80.
    const std::uintmax_t art = 48 + 2 * 4 + 12 * 2;
    // The root's name is empty, which leaves just the terminator: 48 + 2 + 36 = 86. Together the
    // four records add 329 bytes.
    const std::uintmax_t root = 48 + 2 * 1 + 12 * 3;
    EXPECT_EQ(p.Size(), sizeBefore + file + textures + art + root);
    // The root has to be the last record written. A parent stores the offsets of its children, so
    // those must be known first.
    EXPECT_EQ(GgpkArchive::Open(p.path.string(), false, false)->Header().RootDirectoryOffset,
              std::int64_t(p.Size() - root));
}

TEST(GgpkWrite, AddingAnExistingPathReplacesThatFile) {
    Package p(Sample());
    {
        auto archive = p.OpenWritable();
        GgpkFile* a = archive->TryGetFile("Art/Textures/a.dds");
        // Directory and file name match without regard to case, so this is a replacement: the same
        // entry comes back and keeps its stored spelling. The new text is as long as the old and
        // fits in place.
        EXPECT_EQ(archive->AddFileToDirectoryAsync("ART/textures", "A.DDS", Bytes("texture A")), a);
        EXPECT_EQ(archive->AddOrReplaceFileAsync("art/readme.TXT", Bytes("replaced")),
                  archive->TryGetFile("Art/readme.txt"));
        // The count must not grow; a second entry under another spelling would raise it.
        EXPECT_EQ(archive->FileCount(), p.expected.size());
    }
    p.expected["Art/Textures/a.dds"] = Bytes("texture A");
    p.expected["Art/readme.txt"] = Bytes("replaced");
    EXPECT_EQ(p.Reread(), p.expected);
}

// With only Bundles2 loaded, the archive can't write a new root, since it doesn't hold the other
// entries that the root would have to list.
TEST(GgpkWrite, ABundles2OnlyArchiveReplacesButDoesNotAdd) {
    Package p(Sample());
    {
        auto archive = p.OpenWritable(true);
        // An existing path is a replacement, which needs no root rewrite.
        archive->AddOrReplaceFileAsync("bundles2/_.index.bin", Bytes("replaced index"));
        const auto e = FailureOf([&] { archive->AddOrReplaceFileAsync("Bundles2/new.bin", Bytes("n")); });
        EXPECT_EQ(e.Kind(), ErrorKind::InvalidOperation);
        EXPECT_NE(e.Message().find("whole tree"), std::string::npos);
        // The refused add must leave the archive usable. This content is 5 bytes against the 14
        // written before and reads back as 5, so replacing by path doesn't pad.
        EXPECT_NO_THROW(archive->AddOrReplaceFileAsync("Bundles2/_.index.bin", Bytes("again")));
    }
    p.expected["Bundles2/_.index.bin"] = Bytes("again");
    EXPECT_EQ(p.Reread(), p.expected);
}

// Lookups elsewhere ignore case, but when siblings differ only in case the exact spelling has to
// win. "sub" exists below "foo" alone, so descending into "Foo" by mistake would fail or put the
// file in the wrong place.
TEST(GgpkWrite, SiblingsDifferingInCaseAreKeptApart) {
    GgpkBuilder b;
    b.AddFile("Data/Foo/x.txt", "x").AddFile("Data/foo/sub/y.txt", "y").AddFile("Data/foo/z.txt", "z");
    Package p(b);
    {
        auto archive = p.OpenWritable();
        EXPECT_EQ(archive->AddFileToDirectoryAsync("Data/foo/sub", "new.txt", Bytes("n1"))->Path(),
                  "Data/foo/sub/new.txt");
        EXPECT_EQ(archive->AddFileToDirectoryAsync("Data/foo", "w.txt", Bytes("n2"))->Path(), "Data/foo/w.txt");
        EXPECT_EQ(archive->AddFileToDirectoryAsync("Data/Foo", "v.txt", Bytes("n3"))->Path(), "Data/Foo/v.txt");
    }
    p.expected["Data/foo/sub/new.txt"] = Bytes("n1");
    p.expected["Data/foo/w.txt"] = Bytes("n2");
    p.expected["Data/Foo/v.txt"] = Bytes("n3");
    EXPECT_EQ(p.Reread(), p.expected);
}

// Each case must fail with the given kind, parameter name and message, and leave every byte of the
// file as it was. All cases share one archive file, so a case that did write would make the later
// ones fail too.
TEST(GgpkWrite, RefusedWritesLeaveTheFileUntouched) {
    Package p(Sample());
    const auto bytesBefore = twtest::ReadFile(p.path);
    // Stopped before any call is made, so the token is already cancelled when a write starts. The
    // lambdas hold it by reference, so it has to outlive the table.
    std::stop_source stopped;
    stopped.request_stop();
    const struct {
        const char* what;
        bool writable;
        std::function<void(GgpkArchive&)> write;
        ErrorKind kind;
        std::string param;
        std::string message;
    } cases[] = {
        {"read-only replace", false,
         [](GgpkArchive& a) { a.ReplaceFileBytesAsync(a.TryGetFile("top.txt"), Bytes("x"), true); },
         ErrorKind::InvalidOperation, "",
         "GGPK archive was opened read-only. Reopen with writable: true before replacing files."},
        {"read-only add", false, [](GgpkArchive& a) { a.AddOrReplaceFileAsync("Art/n.txt", Bytes("x")); },
         ErrorKind::InvalidOperation, "",
         "GGPK archive was opened read-only. Reopen with writable: true before adding files."},
        {"null file", true, [](GgpkArchive& a) { a.ReplaceFileBytesAsync(nullptr, Bytes("x"), true); },
         ErrorKind::ArgumentNull, "file", ""},
        {"backslash in name", true,
         [](GgpkArchive& a) { a.AddFileToDirectoryAsync("Art", "a\\b.txt", Bytes("x")); }, ErrorKind::Argument,
         "fileName", "File name must not contain directory separators."},
        {"slash in name", true, [](GgpkArchive& a) { a.AddFileToDirectoryAsync("Art", "a/b.txt", Bytes("x")); },
         ErrorKind::Argument, "fileName", "File name must not contain directory separators."},
        {"blank directory", true, [](GgpkArchive& a) { a.AddFileToDirectoryAsync(" ", "a.txt", Bytes("x")); },
         ErrorKind::Argument, "directoryPath", ""},
        {"blank name", true, [](GgpkArchive& a) { a.AddFileToDirectoryAsync("Art", "", Bytes("x")); },
         ErrorKind::Argument, "fileName", ""},
        {"missing directory", true,
         [](GgpkArchive& a) { a.AddFileToDirectoryAsync("\\Art/Nope/", "a.txt", Bytes("x")); },
         ErrorKind::DirectoryNotFound, "", "Could not find GGPK directory: Art/Nope"},
        {"path without directory", true, [](GgpkArchive& a) { a.AddOrReplaceFileAsync("/top.txt", Bytes("x")); },
         ErrorKind::Argument, "path", "Path must include a directory and file name."},
        {"blank path", true, [](GgpkArchive& a) { a.AddOrReplaceFileAsync("", Bytes("x")); }, ErrorKind::Argument,
         "path", ""},
        {"cancelled replace", true,
         [&](GgpkArchive& a) {
             // The text is longer than the stored "top", so without the cancellation this call
             // would append a record and change the file.
             a.ReplaceFileBytesAsync(a.TryGetFile("top.txt"), Bytes("longer than before"), true,
                                     stopped.get_token());
         },
         ErrorKind::Cancelled, "", ""},
        {"cancelled add", true,
         [&](GgpkArchive& a) { a.AddOrReplaceFileAsync("Art/n.txt", Bytes("x"), stopped.get_token()); },
         ErrorKind::Cancelled, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto archive = GgpkArchive::Open(p.path.string(), c.writable, false);
        const auto e = FailureOf([&] { c.write(*archive); });
        EXPECT_EQ(e.Kind(), c.kind) << e.FullText();
        EXPECT_EQ(e.ParamName(), c.param);
        // An empty message in the table means that the wording is not checked for that case, only
        // the kind and the parameter name.
        if (!c.message.empty()) {
            EXPECT_EQ(e.Message(), c.message);
        }
        // The archive is closed before the comparison, so anything it might write while closing is
        // caught as well.
        archive.reset();
        EXPECT_EQ(twtest::ReadFile(p.path), bytesBefore);
    }
}

TEST(GgpkWrite, OneWriterAtATime) {
    Package p(Sample());
    {
        auto writer = p.OpenWritable();
        // The first writer is still alive here, and that alone makes the second open fail.
        const auto e = FailureOf([&] { p.OpenWritable(); });
        EXPECT_EQ(e.Kind(), ErrorKind::IO);
        EXPECT_NE(e.Message().find("another writer"), std::string::npos) << e.Message();
        // Readers are not shut out.
        auto reader = GgpkArchive::Open(p.path.string(), false, true);
        writer->AddOrReplaceFileAsync("Bundles2/new.bin", Bytes("n"));
        // The reader keeps the tree it loaded when it was opened, so a file added later is unknown
        // to it. Its old offsets still work because the add appends records and doesn't overwrite
        // the index.
        EXPECT_EQ(reader->TryGetFile("Bundles2/new.bin"), nullptr);
        EXPECT_EQ(reader->ReadFileBytesAsync(*reader->TryGetFile("Bundles2/_.index.bin")), Bytes("0123456789"));
        // Disposing gives up the claim on the file although the writer object itself is still in
        // scope.
        writer->Dispose();
        EXPECT_NO_THROW(p.OpenWritable());
    }
}

// Four threads read one file while the main thread replaces it 40 times. A read must return one
// complete version, never a mix of an old length or offset with new data.
TEST(GgpkWrite, ReadersOnOtherThreadsSeeWholeVersions) {
    Package p(Sample());
    auto archive = p.OpenWritable(true);
    GgpkFile* f = archive->TryGetFile("Bundles2/VuVereZaz_0.bundle.bin");
    // Holds every content the file may ever have, 41 in all, with lengths of 6 and then 100 to
    // 4000. It is filled before the threads start and only searched afterwards, so it needs no
    // lock.
    std::set<std::vector<std::uint8_t>> versions{Bytes("bundle")};
    for (int i = 1; i <= 40; ++i) versions.insert(std::vector<std::uint8_t>(std::size_t(100 * i), std::uint8_t(i)));
    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            while (!done) {
                // Anything outside the set is a torn read. The failure is counted here and
                // asserted on the main thread once the readers have ended.
                if (!versions.count(archive->ReadFileBytesAsync(*f))) ++torn;
                ++reads;
                archive->TryGetFile("Bundles2/_.index.bin");
            }
        });
    // Each version is longer, so each is appended and the entry repointed.
    for (int i = 1; i <= 40; ++i)
        archive->ReplaceFileBytesAsync(f, std::vector<std::uint8_t>(std::size_t(100 * i), std::uint8_t(i)), true);
    done = true;
    // The threads use the archive and the counters by reference, so they must be joined before
    // these leave scope and before the totals are read.
    for (auto& t : readers) t.join();
    EXPECT_EQ(torn.load(), 0);
    // Without this check the test would pass even if no read had happened.
    EXPECT_GT(reads.load(), 0);
}

TEST(GgpkWrite, StoredNamesThatAreNotValidUtf16AreRewrittenAsTheyWere) {
    auto image = GgpkBuilder().AddFile("Art/ab/x.txt", "x").Build();
    // "ab" becomes 'a' and an unpaired surrogate.
    const std::int64_t dir = image.RecordOffsets.at("Art/ab");
    // The directory's name starts 48 bytes into its record, two bytes per character, low byte
    // first. Offsets 50 and 51 hold the 'b', and 00 D8 turns it into the unpaired surrogate D800.
    image.Bytes[std::size_t(dir) + 48 + 2] = 0x00;
    image.Bytes[std::size_t(dir) + 48 + 3] = 0xD8;
    twtest::TempDir tmp;
    twtest::WriteFile(tmp / "p.ggpk", image.Bytes);
    // The lone surrogate is shown as U+FFFD, which is EF BF BD in UTF-8. Lookups use this shown
    // form, although it can't be turned back into the stored bytes.
    const std::string shown = "Art/a\xEF\xBF\xBD";
    {
        auto archive = GgpkArchive::Open((tmp / "p.ggpk").string(), true, false);
        ASSERT_NE(archive->FindDirectory(shown), nullptr);
        archive->AddFileToDirectoryAsync(shown, "y.txt", Bytes("y"));
    }
    auto reopened = GgpkArchive::Open((tmp / "p.ggpk").string(), false, false);
    const GgpkDirectory* d = reopened->FindDirectory(shown);
    ASSERT_NE(d, nullptr);
    // A new offset proves that the directory was really rewritten; otherwise the byte check below
    // would only see the old record.
    EXPECT_NE(d->Offset(), dir);
    const auto bytes = twtest::ReadFile(tmp / "p.ggpk");
    // The six bytes are 'a', the surrogate and the terminator. A name rebuilt from its shown form
    // would have FD FF in the middle instead.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + d->Offset() + 48, bytes.begin() + d->Offset() + 54),
              (std::vector<std::uint8_t>{'a', 0, 0x00, 0xD8, 0, 0}));
    EXPECT_EQ(d->Files().size(), 2u);
}

TEST(GgpkWrite, EntryHashesAndDirectoryHashRules) {
    // MurmurHash2 of UTF-16LE "abc", seed 0, and the name lower-cased first.
    const std::vector<std::uint8_t> abc{'a', 0, 'b', 0, 'c', 0};
    EXPECT_EQ(GgpkArchive::ComputeEntryNameHash("ABC"), GgpkArchive::MurmurHash2(abc, 0));
    EXPECT_EQ(GgpkArchive::ComputeEntryNameHash("ÀÉÎ.TXT"), GgpkArchive::ComputeEntryNameHash("àéî.txt"));
    // The capital sigma at the end of the word must become the ordinary small sigma and not the
    // word-final form, so letters are lowered one by one without looking at their neighbours.
    EXPECT_EQ(GgpkArchive::ComputeEntryNameHash("ΣΑΣ"), GgpkArchive::ComputeEntryNameHash("σασ"));
    EXPECT_EQ(GgpkArchive::ComputeEntryNameHash("ПУТЬ"), GgpkArchive::ComputeEntryNameHash("путь"));
    // The invariant culture has no dotted-I rule.
    EXPECT_NE(GgpkArchive::ComputeEntryNameHash("İ"), GgpkArchive::ComputeEntryNameHash("i"));
    // A directory without entries hashes to the SHA-256 of no data, so it needs no special value.
    EXPECT_EQ(GgpkArchive::ComputeDirectoryHash({}), Sha256({}));
}

}  // namespace
