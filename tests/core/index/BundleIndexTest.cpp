/*
 * Checks the bundle index model from parsing to writing back. A builder, or bytes written field by
 * field, gives index content that is wrapped in a container and loaded; the tests then compare
 * lookups by hash and path, path decoding, failures and the serialized bytes. The records, the two
 * lookup maps and the carried directory data are separate parts of one index, so several tests
 * change or check one part and look at its effect on the others.
 */
#include <gtest/gtest.h>

#include "core/index/BundleIndex.h"
#include "core/base/ByteWriter.h"
#include "tests/support/BundleIndexBuilder.h"
#include "tests/support/Failures.h"
#include "tests/support/Files.h"

using namespace VuVereZaz;
using twtest::BundleIndexBuilder;
using twtest::FailureOf;
using twtest::PathDataEntry;
using twtest::PathHashAlgorithm;
using twtest::RawDirectory;

namespace {

// The span borrows the text, so the characters must outlive it. A literal passed here ends at its
// first zero byte.
std::span<const std::uint8_t> Span(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Loading an index should need no bundle contents, so this resolver fails on the first request
// instead of returning bytes.
BundleResolver NoBundles() {
    return [](const std::string& path, std::stop_token) -> std::vector<std::uint8_t> {
        Throw(ErrorKind::FileNotFound, "no bundle " + path);
    };
}

// The paths are copied into strings, so the result stays valid even when the index was a
// temporary.
std::vector<std::string> Paths(const BundleIndex& index) {
    std::vector<std::string> out;
    for (auto path : index.FilePaths()) out.emplace_back(path);
    return out;
}

class BundleIndexTest : public ::testing::Test {
protected:
    std::shared_ptr<OodleCodec> codec = OodleCodec::CreateStatic();

    std::unique_ptr<BundleIndex> Load(const BundleIndexBuilder& b, std::string_view prefix = {}) {
        return BundleIndex::Load(b.IndexFile(*codec), codec, NoBundles(), prefix);
    }
    // Wraps raw content in a well-formed container, so that damage in the content reaches the
    // index parser instead of failing in the container.
    std::unique_ptr<BundleIndex> LoadContent(const std::vector<std::uint8_t>& content) {
        return BundleIndex::Load(BundleContainer::Build(content, *codec), codec, NoBundles());
    }
};

TEST_F(BundleIndexTest, HashVectors) {
    // Empty input gives one fixed value whatever the seed.
    for (std::uint64_t seed : {0ull, 0x1337B33Full, 42ull})
        EXPECT_EQ(BundleIndex::MurmurHash64A({}, seed), 0xF42A94E69CFF42FEull);
    // One trailing slash is dropped before hashing, so a lone slash hashes like the empty path.
    EXPECT_EQ(BundleIndex::MurmurHash64A(Span("/"), BundleIndex::kMurmurSeed), 0xF42A94E69CFF42FEull);
    EXPECT_EQ(BundleIndex::Fnv1a64PathHash({}), 0x07E47507B4A92E53ull);
    EXPECT_EQ(BundleIndex::Fnv1a64PathHash(Span("/")), 0x07E47507B4A92E53ull);

    // The FNV form folds case and drops a single trailing slash. With two slashes one remains, so
    // that hash differs. The Murmur form keeps case, so its callers must pass the exact spelling.
    const auto fnv = BundleIndex::Fnv1a64PathHash(Span("Data/Mods.dat"));
    EXPECT_EQ(fnv, BundleIndex::Fnv1a64PathHash(Span("data/mods.dat")));
    EXPECT_EQ(fnv, BundleIndex::Fnv1a64PathHash(Span("data/mods.dat/")));
    EXPECT_NE(fnv, BundleIndex::Fnv1a64PathHash(Span("data/mods.dat//")));
    EXPECT_NE(BundleIndex::MurmurHash64A(Span("Data/Mods.dat"), BundleIndex::kMurmurSeed),
              BundleIndex::MurmurHash64A(Span("data/mods.dat"), BundleIndex::kMurmurSeed));

    EXPECT_EQ(BundleIndex::ComputePathHash(Span("a/b"), BundleIndex::kFnv1aMarker),
              BundleIndex::Fnv1a64PathHash(Span("a/b")));
    EXPECT_EQ(BundleIndex::ComputePathHash(Span("a/b"), BundleIndex::kMurmurMarker),
              BundleIndex::MurmurHash64A(Span("a/b"), BundleIndex::kMurmurSeed));
    const auto e = FailureOf([] { BundleIndex::ComputePathHash(Span("a"), 1234); });
    EXPECT_EQ(e.Kind(), ErrorKind::InvalidData);
    EXPECT_EQ(e.Message(), "Unable to detect bundle path hash algorithm.");
}

TEST_F(BundleIndexTest, LoadThenSerializeIsByteIdentical) {
    for (const auto algorithm : {PathHashAlgorithm::Murmur64A, PathHashAlgorithm::Fnv1a64}) {
        BundleIndexBuilder b(algorithm);
        std::vector<std::string> added;
        for (int i = 0; i < 300; ++i) {
            // Folders repeat every 11 files and bundles every 7, so the files of one folder are
            // spread over several bundles, and record order differs from path order.
            added.push_back("dir" + std::to_string(i % 11) + "/sub/f" + std::to_string(i) + ".dat");
            b.AddSized("Folders/b" + std::to_string(i % 7), added.back(), 10 + i);
        }
        added.push_back("top.txt");
        b.AddSized("root", "top.txt", 3);
        const auto index = Load(b);
        EXPECT_EQ(index->SerializeIndex(), b.IndexContent(*codec));
        EXPECT_EQ(index->PathParseFailures(), 0);
        EXPECT_EQ(index->FilesByHash().Size(), 301u);
        EXPECT_EQ(index->FilesByPath().Size(), 301u);
        EXPECT_EQ(index->GetPathHashMarker(), algorithm == PathHashAlgorithm::Fnv1a64
                                                  ? BundleIndex::kFnv1aMarker
                                                  : BundleIndex::kMurmurMarker);

        // Records in record order; paths in the order the path data lists them
        // (the builder lists the root folder's files first, then folder by folder).
        std::size_t n = 0;
        for (BundleFile* f : index->Files()) {
            EXPECT_EQ(f->Path(), added[n]);
            EXPECT_EQ(f->PathHash, b.HashOf(added[n]));
            ++n;
        }
        EXPECT_EQ(n, added.size());
        const auto paths = Paths(*index);
        ASSERT_EQ(paths.size(), 301u);
        EXPECT_EQ(paths[0], "top.txt");
        EXPECT_EQ(paths[1], "dir0/sub/f0.dat");
        // The next file of dir0 after f0 is f11, because 11 % 11 is 0 again; f1 to f10 belong to
        // other folders.
        EXPECT_EQ(paths[2], "dir0/sub/f11.dat");
        // Bundles are numbered in the order they are first used, so file 3 brings in bundle 3.
        // This must be a reference: the check on Bundle below compares addresses, and a copy would
        // fail it.
        const auto& b3 = index->Bundles()[3];
        EXPECT_EQ(b3.Name, "Folders/b3");
        EXPECT_EQ(b3.Path, "Folders/b3.bundle.bin");
        EXPECT_EQ(b3.Index, 3);
        ASSERT_FALSE(b3.Files.empty());
        EXPECT_EQ(b3.Files.front()->Path(), "dir3/sub/f3.dat");
        EXPECT_EQ(b3.Files.front()->Name(), "f3.dat");
        EXPECT_EQ(b3.Files.front()->Bundle, &b3);
        EXPECT_EQ(b3.Files.front()->Owner, index.get());
    }
}

TEST_F(BundleIndexTest, PathDataDecodes) {
    struct Case {
        const char* what;
        std::vector<std::string> records;  // paths that have file records
        // Each entry is a number and a text. Number 0 switches the base phase on or off; another
        // number picks a base, counted from 1, to put before the text.
        std::vector<PathDataEntry> entries;
        std::string trailing;
        std::vector<std::string> resolved;  // FilePaths after loading
        // Expected number of paths that match no file record.
        std::int32_t failures;
    };
    // In the first case, 0 opens the base phase, {1, "art/"} finds no base 1 yet and is stored as
    // it is, and 0 closes the phase. {1, "a.dds"} then joins base 1 to give art/a.dds. When bases
    // build on bases, the second {1, "b/"} stores a/b/ as base 2, so {2, "c"} gives a/b/c. Opening
    // a new base phase drops the old list, which is why {2, "z"} later stands alone as z.
    const std::vector<Case> cases = {
        {"base then files", {"art/a.dds", "art/b.dds"},
         {{0, ""}, {1, "art/"}, {0, ""}, {1, "a.dds"}, {1, "b.dds"}}, "", {"art/a.dds", "art/b.dds"}, 0},
        {"base number past the list", {"x.txt"}, {{5, "x.txt"}}, "", {"x.txt"}, 0},
        {"second base phase empties the list", {"a/x", "b/y", "z"},
         {{0, ""}, {1, "a/"}, {0, ""}, {1, "x"}, {0, ""}, {1, "b/"}, {0, ""}, {1, "y"}, {2, "z"}}, "",
         {"a/x", "b/y", "z"}, 0},
        {"leaving the base phase keeps the list", {"a/x", "a/y"},
         {{0, ""}, {1, "a/"}, {0, ""}, {1, "x"}, {1, "y"}}, "", {"a/x", "a/y"}, 0},
        {"bases build on bases", {"a/b/c"}, {{0, ""}, {1, "a/"}, {1, "b/"}, {0, ""}, {2, "c"}}, "", {"a/b/c"}, 0},
        {"stray bytes at the end are ignored", {"f"}, {{1, "f"}}, std::string("\x07\x00\x00", 3), {"f"}, 0},
        {"paths without a record count as failures", {"known"}, {{1, "known"}, {1, "unknown"}}, "", {"known"}, 1},
        {"slashes are trimmed and turned", {"\\Art\\X.dds/"}, {{1, "\\Art\\X.dds/"}}, "", {"Art/X.dds"}, 0},
        {"bytes are kept as they are", {"art/\xff\xfe.dds"}, {{1, "art/\xff\xfe.dds"}}, "", {"art/\xff\xfe.dds"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BundleIndexBuilder b;
        for (const auto& path : c.records) b.Add("b", path, twtest::Bytes("x"));
        // The directory hash tells the loader which path hash algorithm is in use, so the root
        // must carry the hash of the empty path. The 7 is a recursive size that has to come back
        // unchanged.
        RawDirectory root{b.HashOf(""), c.entries, 7, c.trailing};
        b.WithDirectories({root});
        const auto index = Load(b);
        EXPECT_EQ(Paths(*index), c.resolved);
        EXPECT_EQ(index->PathParseFailures(), c.failures);
        // The directory records and path data are carried through unchanged.
        EXPECT_EQ(index->SerializeIndex(), b.IndexContent(*codec));
        ASSERT_EQ(index->DirectoryRecords().size(), 1u);
        EXPECT_EQ(index->DirectoryRecords()[0].RecursiveSize, 7);
    }
}

TEST_F(BundleIndexTest, PrefixLimitsWhatIsResolved) {
    BundleIndexBuilder b;
    b.Add("b", "Metadata/a.ot", {}).Add("b", "metadata/sub/b.ot", {}).Add("b", "art/c.dds", {});
    b.Add("b", "metadatax/d", {});
    // The prefix is matched without regard to case or slash direction, and it must end at a folder
    // boundary: metadatax/d is left out although its text starts with metadata.
    const auto index = Load(b, "Metadata\\");
    EXPECT_EQ(Paths(*index), (std::vector<std::string>{"Metadata/a.ot", "metadata/sub/b.ot"}));
    EXPECT_EQ(index->PathParseFailures(), 0);  // paths outside are not counted
    // A file outside the prefix keeps its record and can be found by hash; its path is then the
    // formatted hash.
    EXPECT_EQ(index->FilesByHash().Find(b.HashOf("art/c.dds"))->Path(),
              BundleIndex::FormatHash(b.HashOf("art/c.dds")));
    EXPECT_EQ(Paths(*Load(b, "  ")).size(), 4u);  // a blank prefix is none
}

TEST_F(BundleIndexTest, TryGetFileIgnoresSlashesAndCase) {
    BundleIndexBuilder b;
    b.Add("b", "Data/Mods.dat", {}).Add("b", "data/other.dat", {});
    const auto index = Load(b);
    // The hash lookup uses the spelling that was added, which gives a reference pointer
    // independent of the path lookup under test.
    const BundleFile* mods = index->FilesByHash().Find(b.HashOf("Data/Mods.dat"));
    ASSERT_NE(mods, nullptr);
    for (const char* query : {"Data/Mods.dat", "\\data\\mods.dat\\", "/DATA/MODS.DAT", "//data/mods.dat"})
        EXPECT_EQ(index->TryGetFile(query), mods) << query;
    EXPECT_EQ(index->TryGetFile("data/mods"), nullptr);
    // Slashes alone are a valid query that finds nothing, whereas blank text is an argument
    // failure.
    EXPECT_EQ(index->TryGetFile("///"), nullptr);
    for (const char* blank : {"", " ", "\t\n"}) {
        const auto e = FailureOf([&] { index->TryGetFile(blank); });
        EXPECT_EQ(e.Kind(), ErrorKind::Argument);
        EXPECT_EQ(e.ParamName(), "path");
    }
}

TEST_F(BundleIndexTest, RepeatedHashesKeepTheLaterRecord) {
    BundleIndexBuilder b;
    b.Add("one", "same/path", twtest::Bytes("first")).Add("two", "other", {}).Add("two", "same/path", twtest::Bytes("second"));
    const auto index = Load(b);
    EXPECT_EQ(index->FilesByHash().Size(), 2u);
    const BundleFile* kept = index->FilesByHash().Find(b.HashOf("same/path"));
    EXPECT_EQ(kept->Bundle->Name, "two");
    EXPECT_EQ(index->TryGetFile("same/path"), kept);
    EXPECT_EQ(index->Bundles()[0].Files.size(), 1u);
    // Bundle two lists both its records. Bundle one also still lists the replaced record, so a
    // bundle's Files can hold entries that the hash map no longer returns.
    EXPECT_EQ(index->Bundles()[1].Files.size(), 2u);
    // One record per hash, at the place of the first.
    const auto bytes = index->SerializeIndex();
    // The bundle count takes 4 bytes, and each bundle takes a 4-byte name length, a 3-letter name
    // and a 4-byte size: 4 + 11 + 11 = 26. The file count is at 26, the first hash at 30 and its
    // bundle number at 38.
    const std::size_t records = 4 + (4 + 3 + 4) + (4 + 3 + 4);
    std::int32_t count;
    // Offset 26 is not aligned for a 4-byte integer, so the value is copied out rather than read
    // through a cast pointer.
    std::memcpy(&count, bytes.data() + records, 4);
    EXPECT_EQ(count, 2);
    std::uint64_t firstHash;
    std::int32_t firstBundle;
    std::memcpy(&firstHash, bytes.data() + records + 4, 8);
    std::memcpy(&firstBundle, bytes.data() + records + 12, 4);
    EXPECT_EQ(firstHash, b.HashOf("same/path"));
    EXPECT_EQ(firstBundle, 1);
}

TEST_F(BundleIndexTest, WithoutPathsRecordsShowTheirHash) {
    BundleIndexBuilder b;
    b.Add("b", "a/x", {}).Add("b", "a/y", {});
    b.WithoutPathData();
    const auto index = Load(b);
    // With no path data at all, each of the two records left without a name counts as a failure.
    EXPECT_EQ(index->PathParseFailures(), 2);
    EXPECT_TRUE(index->FilesByPath().Empty());
    for (BundleFile* f : index->Files()) {
        EXPECT_EQ(f->Path(), BundleIndex::FormatHash(f->PathHash));
        EXPECT_EQ(f->Name(), f->Path());
    }
    // Adding files needs the hash algorithm, which is known from the directory records. An index
    // without them still loads, answers by hash and serializes, but cannot give a marker.
    const auto e = FailureOf([&] { index->GetPathHashMarker(); });
    EXPECT_EQ(e.Kind(), ErrorKind::InvalidOperation);
    EXPECT_EQ(e.Message(), "Cannot add bundle-index files because this index has no directory path records.");
    EXPECT_EQ(index->SerializeIndex(), b.IndexContent(*codec));
}

TEST_F(BundleIndexTest, StagesAndTheOtherWaysToResolvePaths) {
    BundleIndexBuilder b;
    b.Add("b", "a/x", {}).Add("b", "a/y", {});
    const auto file = b.IndexFile(*codec);
    std::vector<std::string> stages;
    // The callback captures the stage list by reference, so the list has to be cleared before each
    // later load.
    const IndexDiagnostics record = [&](std::string_view stage, std::chrono::nanoseconds elapsed) {
        EXPECT_GE(elapsed.count(), 0);
        stages.emplace_back(stage);
    };
    const auto parsed = BundleIndex::Load(file, codec, NoBundles(), {}, record);
    EXPECT_EQ(stages, (std::vector<std::string>{"decompress index bundle", "parse bundle records",
                                                "parse file records", "read directory records",
                                                "parse directory paths"}));

    stages.clear();
    // The last argument turns path parsing off. The records still load, but the path map stays
    // empty and both files count as failures.
    const auto skipped = BundleIndex::Load(file, codec, NoBundles(), {}, record, nullptr, false);
    EXPECT_EQ(stages.back(), "skip directory paths");
    EXPECT_EQ(skipped->PathParseFailures(), 2);
    EXPECT_TRUE(skipped->FilesByPath().Empty());

    // Another index's paths are copied, for the hashes this one has.
    BundleIndexBuilder fewer;
    fewer.Add("b", "a/x", {}).Add("b", "a/z", {});
    stages.clear();
    // The source index is passed as a plain pointer, so it must be alive during this load. The two
    // indexes share just a/x: a/y has no record here, and a/z has no path in the source.
    const auto copied = BundleIndex::Load(fewer.IndexFile(*codec), codec, NoBundles(), {}, record, parsed.get());
    EXPECT_EQ(stages.back(), "copy directory paths");
    EXPECT_EQ(Paths(*copied), (std::vector<std::string>{"a/x"}));
    EXPECT_EQ(copied->PathParseFailures(), 1);
}

// Index content written field by field, for hostile shapes.
struct Content {
    ByteWriter w;
    // Each writer returns the same object, so a whole index can be written as one chain, in the
    // order the parser reads it.
    Content& I32(std::int32_t v) { w.WriteI32(v); return *this; }
    Content& U64(std::uint64_t v) { w.WriteU64(v); return *this; }
    Content& Text(std::string_view s) { w.WriteBytes(Span(s)); return *this; }
    Content& Raw(const std::vector<std::uint8_t>& bytes) { w.WriteBytes(bytes); return *this; }
    // Returns by value, so the bytes outlive the temporary Content that a chain is built on.
    std::vector<std::uint8_t> Bytes() const { return w.Bytes(); }
};

TEST_F(BundleIndexTest, TruncatedAndHostileIndexesFailCleanly) {
    // Every prefix of a valid index content fails with a defined failure.
    BundleIndexBuilder b;
    b.Add("Folders/a", "x/one", twtest::Bytes("1")).Add("b", "y/two", twtest::Bytes("22"));
    const auto full = b.IndexContent(*codec);
    for (std::size_t n = 0; n < full.size(); ++n) {
        const std::vector<std::uint8_t> cut(full.begin(), full.begin() + std::ptrdiff_t(n));
        // A cut may load or fail with InvalidData. A failure of another TwError kind is reported
        // below, and an exception of another type leaves the test and fails it.
        try {
            LoadContent(cut);
            // A cut inside the trailing path container may leave nothing to decode.
        } catch (const TwError& e) {
            EXPECT_TRUE(e.Kind() == ErrorKind::InvalidData) << n << ": " << e.FullText();
        }
    }

    // An entry is a 4-byte number, low byte first, then text ending in a zero byte. Since the
    // number itself contains zeros, cases that need the whole entry build the string with an
    // explicit length; a bare literal would stop at the first zero.
    const auto pathData = [&](const std::string& entries) {
        return BundleContainer::Build(Span(entries), *codec);
    };
    const std::string end = "Unexpected end of bundle index data.";
    struct Case {
        const char* what;
        std::vector<std::uint8_t> content;
        ErrorKind kind;
        std::string message;  // start of the message
    };
    const std::uint64_t marker = BundleIndex::kMurmurMarker;
    // The content is a bundle count with name length, name and size per bundle; a file count with
    // hash, bundle number and two more integers per file; a directory count with hash, offset,
    // size and recursive size per directory; then the path data container. Counts too large for
    // the data are InvalidData, but negative ones keep their own kinds: Overflow for bundles and
    // directories, ArgumentOutOfRange for files.
    const std::vector<Case> cases = {
        {"negative bundle count", Content().I32(-1).Bytes(), ErrorKind::Overflow, ""},
        {"bundle count beyond the data", Content().I32(0x7FFFFFFF).I32(0).Bytes(), ErrorKind::InvalidData, end},
        {"negative name length", Content().I32(1).I32(-5).I32(0).Bytes(), ErrorKind::InvalidData, end},
        {"name longer than the data", Content().I32(1).I32(1000).Text("abc").I32(0).Bytes(), ErrorKind::InvalidData, end},
        {"negative file count", Content().I32(0).I32(-1).Bytes(), ErrorKind::ArgumentOutOfRange, ""},
        {"file count beyond the data", Content().I32(0).I32(50000000).U64(1).Bytes(), ErrorKind::InvalidData, end},
        {"file in a bundle that is not there",
         Content().I32(1).I32(1).Text("b").I32(0).I32(1).U64(5).I32(1).I32(0).I32(0).I32(0).Bytes(),
         ErrorKind::IndexOutOfRange, ""},
        {"file in a negative bundle",
         Content().I32(1).I32(1).Text("b").I32(0).I32(1).U64(5).I32(-1).I32(0).I32(0).I32(0).Bytes(),
         ErrorKind::IndexOutOfRange, ""},
        {"negative directory count", Content().I32(0).I32(0).I32(-3).Bytes(), ErrorKind::Overflow, ""},
        {"directory count beyond the data", Content().I32(0).I32(0).I32(1000000).Bytes(), ErrorKind::InvalidData, end},
        {"path data that is no container",
         Content().I32(0).I32(0).I32(1).U64(marker).I32(0).I32(4).I32(0).Text("junk").Bytes(),
         ErrorKind::InvalidData, "Bundle data is too small to contain a header."},
        {"directory outside the path data",
         Content().I32(0).I32(0).I32(1).U64(marker).I32(2).I32(100).I32(0).Raw(pathData("\1\0\0\0a")).Bytes(),
         ErrorKind::InvalidData, "Bundle directory record 0"},
        {"negative directory offset",
         Content().I32(0).I32(0).I32(1).U64(marker).I32(-4).I32(8).I32(0).Raw(pathData("\1\0\0\0a")).Bytes(),
         ErrorKind::InvalidData, "Bundle directory record 0"},
        {"unterminated string",
         Content().I32(0).I32(0).I32(1).U64(marker).I32(0).I32(5).I32(0).Raw(pathData(std::string("\1\0\0\0a", 5))).Bytes(),
         ErrorKind::InvalidData, "Unterminated path string in bundle directory data."},
        {"negative base number",
         Content().I32(0).I32(0).I32(1).U64(marker).I32(0).I32(6).I32(0).Raw(pathData(std::string("\xFB\xFF\xFF\xFF" "a\0", 6))).Bytes(),
         ErrorKind::ArgumentOutOfRange, ""},
        {"unknown hash marker",
         Content().I32(0).I32(0).I32(1).U64(12345).I32(0).I32(6).I32(0).Raw(pathData(std::string("\1\0\0\0a\0", 6))).Bytes(),
         ErrorKind::InvalidData, "Unable to detect bundle path hash algorithm."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto e = FailureOf([&] { LoadContent(c.content); });
        EXPECT_EQ(e.Kind(), c.kind) << e.FullText();
        // Searching backwards from position 0 can match just at the start, so this is a prefix
        // test. An empty expected message accepts any text.
        EXPECT_EQ(e.Message().rfind(c.message, 0), 0u) << e.Message();
    }

    // The index file itself must be a sound container.
    const auto e = FailureOf([&] { BundleIndex::Load(std::vector<std::uint8_t>(59), codec, NoBundles()); });
    EXPECT_EQ(e.Message(), "Bundle data is too small to contain a header.");
}

TEST_F(BundleIndexTest, OpenNamesItsArguments) {
    EXPECT_EQ(FailureOf([&] { BundleIndex::Open(" ", codec); }).ParamName(), "indexPath");
    EXPECT_EQ(FailureOf([&] { BundleIndex::Load(std::vector<std::uint8_t>(60), nullptr, NoBundles()); }).ParamName(),
              "codec");
    EXPECT_EQ(FailureOf([&] { BundleIndex::Load(std::vector<std::uint8_t>(60), codec, nullptr); }).ParamName(),
              "bundleResolver");
    twtest::TempDir dir;
    // The temporary folder has no Bundles2 folder, so the missing directory is reported rather
    // than the missing file.
    const auto e = FailureOf([&] { BundleIndex::Open((dir / "Bundles2/_.index.bin").string(), codec); });
    EXPECT_EQ(e.Kind(), ErrorKind::DirectoryNotFound);
}

TEST_F(BundleIndexTest, WritersCanGrowTheModelWithoutMovingRecords) {
    BundleIndexBuilder b;
    b.Add("b", "a/x", twtest::Bytes("xx"));
    auto index = Load(b);
    // These pointers are taken before the index grows and compared afterwards. Records point at
    // each other by address, so a move during growth would leave dangling links.
    BundleFile* x = index->TryGetFile("a/x");
    const BundleRecord* first = &index->Bundles()[0];

    // What an index writer does: a new bundle, a new record, both maps.
    BundleRecord& custom = index->AddBundle("VuVereZaz_0", 4);
    // The hash must use the algorithm this index already has, or the new record could not be
    // matched with paths hashed the other way.
    const std::uint64_t hash = BundleIndex::ComputePathHash(Span("data/new.txt"), index->GetPathHashMarker());
    // CreateFile sets up little more than the hash. The caller has to link record and bundle in
    // both directions and enter the record in both maps; until SetPath is called, its path is the
    // formatted hash.
    BundleFile& added = index->CreateFile(hash);
    EXPECT_EQ(added.Path(), BundleIndex::FormatHash(hash));
    added.SetPath("data/new.txt");
    added.Bundle = &custom;
    added.Size = 4;
    custom.Files.push_back(&added);
    index->FilesByHash().Set(&added);
    index->FilesByPath().Set(&added);
    // These records are put in neither map, so they do not show up among the paths checked below.
    for (int i = 0; i < 5000; ++i) index->CreateFile(std::uint64_t(i));  // growth never moves records

    EXPECT_EQ(index->TryGetFile("a/x"), x);
    EXPECT_EQ(&index->Bundles()[0], first);
    EXPECT_EQ(custom.Index, 1);
    EXPECT_EQ(index->TryGetFile("DATA/NEW.TXT"), &added);
    EXPECT_EQ(Paths(*index), (std::vector<std::string>{"a/x", "data/new.txt"}));

    // Renaming a record the path lookup holds moves its entry along.
    added.SetPath("data/renamed.txt");
    EXPECT_EQ(index->TryGetFile("data/new.txt"), nullptr);
    // The path map follows SetPath by itself, but the record's hash is still that of data/new.txt.
    EXPECT_EQ(index->TryGetFile("data/renamed.txt"), &added);
    EXPECT_EQ(added.Name(), "renamed.txt");

    // Removal leaves the order of the rest.
    index->FilesByHash().Remove(x->PathHash);
    // The two maps are independent, so a removal has to be made in both. The record itself
    // survives the first removal, since its path is still read here.
    index->FilesByPath().Remove(x->Path());
    EXPECT_EQ(index->TryGetFile("a/x"), nullptr);
    EXPECT_EQ(Paths(*index), (std::vector<std::string>{"data/renamed.txt"}));

    // Serializing writes the records of the hash map but carries the old path data through, so the
    // new file comes back without a name. Bundle b is kept although its one file was removed,
    // which is why two bundles remain.
    const auto reloaded = BundleIndex::Load(BundleContainer::Build(index->SerializeIndex(), *codec), codec, NoBundles());
    EXPECT_EQ(reloaded->Bundles().size(), 2u);
    EXPECT_EQ(reloaded->FilesByHash().Find(hash)->Bundle->Name, "VuVereZaz_0");
    EXPECT_EQ(reloaded->TryGetFile("data/new.txt"), nullptr);  // known by hash only
}

}  // namespace
