/*
 * Writes small indexes and their bundles to a temporary folder, to memory or into a package, then
 * checks that reads return the right bytes or a defined error. A read starts from a file record,
 * which gives the bundle, offset and size; the index gets the bundle's container from its
 * one-entry cache or through the current resolver, and takes the range from it. Errors from lower
 * layers travel as the inner error of one that names the file or bundle. Grouped reads visit the
 * files bundle by bundle, on one or more threads, and hand the bytes to a handler. Records can be
 * changed after loading, which is how some tests make an index that points past its bundle.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "core/index/BundleIndex.h"
#include "tests/support/BundleIndexBuilder.h"
#include "tests/support/Failures.h"
#include "tests/support/Files.h"
#include "tests/support/GgpkBuilder.h"
#include "core/package/GgpkArchive.h"

using namespace VuVereZaz;
using twtest::BundleIndexBuilder;
using twtest::FailureOf;

namespace {

// The seed sets the first byte, so files that share a bundle differ and a read at a neighbour's
// offset is noticed. Filled(10, 1) begins 1, 8, 15; sums above 255 wrap.
std::vector<std::uint8_t> Filled(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t(seed + i * 7 + (i >> 8));
    return bytes;
}

std::vector<std::uint8_t> Part(const std::vector<std::uint8_t>& v, std::size_t at, std::size_t n) {
    return {v.begin() + std::ptrdiff_t(at), v.begin() + std::ptrdiff_t(at + n)};
}

// Walks from the outermost error through its inner errors. Kind and phrase must match on the same
// link, not on two different ones.
bool ChainHas(const TwError& e, ErrorKind kind, const std::string& phrase) {
    for (const TwError* link = &e; link != nullptr; link = link->Inner())
        if (link->Kind() == kind && link->Message().find(phrase) != std::string::npos) return true;
    return false;
}

class BundleReadTest : public ::testing::Test {
protected:
    std::shared_ptr<OodleCodec> codec = OodleCodec::CreateStatic();
    twtest::TempDir dir;

    // calls, when given, counts the fetches per bundle file name. The resolver runs during later
    // reads, so the map has to live as long as reads are made.
    std::unique_ptr<BundleIndex> InMemory(const BundleIndexBuilder& b,
                                          std::map<std::string, int>* calls = nullptr) {
        return BundleIndex::Load(b.IndexFile(*codec), codec, b.MemoryResolver(*codec, calls));
    }
    // The path has to be in the index, because the result is dereferenced whether or not the
    // expectation holds. The reference is mutable so that tests can alter the record.
    BundleFile& File(BundleIndex& index, const std::string& path) {
        BundleFile* file = index.TryGetFile(path);
        EXPECT_NE(file, nullptr) << path;
        return *file;
    }
};

TEST_F(BundleReadTest, ReadsFilesOfEverySizeFromLooseBundles) {
    BundleIndexBuilder b;
    const std::vector<std::pair<std::string, std::size_t>> files = {
        {"data/empty.dat", 0}, {"data/one.dat", 1}, {"data/chunk.dat", 262144},
        {"data/chunk-and-one.dat", 262145}, {"art/small.dds", 5000}};
    std::uint8_t seed = 1;
    // The seeds run from 1 to 5 in list order, which makes chunk.dat seed 3. The files share one
    // bundle, so each starts where the one before ends, and the empty file takes no room.
    for (const auto& [path, size] : files) b.Add("Folders/data", path, Filled(size, seed++));
    b.Add("Folders/art", "art/other.dds", Filled(100, 99));
    auto index = BundleIndex::Open(b.WriteLoose(dir.Path(), *codec).string(), codec);

    // The count restarts so that each file is compared with the seed it was built from.
    seed = 1;
    for (const auto& [path, size] : files)
        EXPECT_EQ(index->ReadFileBytesAsync(File(*index, path)), Filled(size, seed++)) << path;
    // A range across the first chunk boundary of the bundle (chunk.dat starts at 1).
    EXPECT_EQ(index->ReadFileBytesAsync(File(*index, "data/chunk.dat"), 262100, 44),
              Part(Filled(262144, 3), 262100, 44));
    EXPECT_EQ(index->ReadFileBytesAsync(File(*index, "art/other.dds")), Filled(100, 99));
}

TEST_F(BundleReadTest, LooseBundlesMatchWithoutRegardToCase) {
    BundleIndexBuilder b;
    b.Add("Folders/Art/Big", "art/a.dds", Filled(10, 1));
    const auto indexPath = b.WriteLoose(dir.Path(), *codec);
    const auto bundles = indexPath.parent_path();
    // After both renames the name in the index no longer matches the disk exactly, neither in a
    // folder nor in the file name.
    std::filesystem::rename(bundles / "Folders", bundles / "folders");
    // This path already uses the new folder name, so the two renames cannot be swapped.
    std::filesystem::rename(bundles / "folders/Art/Big.bundle.bin", bundles / "folders/Art/BIG.BUNDLE.BIN");
    auto index = BundleIndex::Open(indexPath.string(), codec);
    EXPECT_EQ(index->ReadFileBytesAsync(File(*index, "art/a.dds")), Filled(10, 1));
}

TEST_F(BundleReadTest, MissingLooseBundlesFailWithThePlatformTexts) {
    BundleIndexBuilder b;
    b.Add("Folders/a", "x/a.dat", Filled(3, 1));
    b.Add("b", "x/b.dat", Filled(3, 2));
    const auto indexPath = b.WriteLoose(dir.Path(), *codec);
    // One bundle loses its whole folder and the other only its file, because the two are reported
    // as different kinds of error.
    std::filesystem::remove_all(indexPath.parent_path() / "Folders");
    std::filesystem::remove(indexPath.parent_path() / "b.bundle.bin");
    // Opening needs the index file only; a missing bundle is noticed at the first read from it.
    auto index = BundleIndex::Open(indexPath.string(), codec);

    const auto folder = FailureOf([&] { index->ReadFileBytesAsync(File(*index, "x/a.dat")); });
    // The platform text may sit on an inner error, so the whole chain is searched, while the
    // outermost message has to name the bundle path.
    EXPECT_TRUE(ChainHas(folder, ErrorKind::DirectoryNotFound, "Could not find a part of the path '"));
    EXPECT_NE(folder.Message().find("Bundles2/Folders/a.bundle.bin"), std::string::npos) << folder.Message();
    const auto file = FailureOf([&] { index->ReadFileBytesAsync(File(*index, "x/b.dat")); });
    EXPECT_TRUE(ChainHas(file, ErrorKind::FileNotFound, "Could not find file '"));
    EXPECT_NE(file.Message().find("Bundles2/b.bundle.bin"), std::string::npos) << file.Message();
}

TEST_F(BundleReadTest, LooseSourceRefusesNamesThatLeaveTheBundleFolder) {
    // The target of the outside names really exists, so a refusal cannot be mistaken for a missing
    // file.
    twtest::WriteFile(dir / "outside.bundle.bin", Filled(70, 1));
    twtest::WriteFile(dir / "Bundles2/inside.bundle.bin", Filled(70, 1));
    const LooseBundleSource source(dir / "Bundles2");
    // A plain name is accepted, which shows that the refusals below come from the form of the
    // name.
    EXPECT_EQ(source("inside.bundle.bin", {}).size(), 70u);
    // The names climb out of the folder, are absolute, use a backslash or a drive prefix, or have
    // empty or dot parts. Two of them lead to the existing inside file and are still refused: the
    // form counts, not the target. The name with a NUL needs its length of 8, or the string would
    // end at the NUL.
    const std::string hostile[] = {"../outside.bundle.bin", "/etc/passwd", "a/../../outside.bundle.bin",
                                   "./inside.bundle.bin", "a//b.bundle.bin", "..\\outside.bundle.bin",
                                   "c:outside.bundle.bin", std::string("inside\0x", 8), "", "..",
                                   "inside.bundle.bin/"};
    for (const auto& name : hostile) {
        SCOPED_TRACE(name);
        const auto e = FailureOf([&] { source(name, {}); });
        EXPECT_EQ(e.Kind(), ErrorKind::InvalidData);
        EXPECT_NE(e.Message().find("is not a relative path inside the bundle folder"), std::string::npos);
    }

    // The same holds for a name that comes from an index file.
    BundleIndexBuilder b;
    // The index still opens with such a name. It is refused when a read first asks for the bundle,
    // and the refusal then sits further down the chain of errors.
    b.Add("../outside", "x/a.dat", Filled(3, 1));
    auto index = BundleIndex::Open(b.WriteLoose(dir.Path(), *codec).string(), codec);
    EXPECT_TRUE(ChainHas(FailureOf([&] { index->ReadFileBytesAsync(File(*index, "x/a.dat")); }),
                         ErrorKind::InvalidData, "not a relative path"));
}

TEST_F(BundleReadTest, TheCacheHoldsOneContainer) {
    BundleIndexBuilder b;
    b.Add("a", "a/1", Filled(5, 1)).Add("a", "a/2", Filled(6, 2)).Add("b", "b/1", Filled(7, 3));
    b.Add("a", "a/empty", {});
    std::map<std::string, int> calls;
    auto index = InMemory(b, &calls);

    // The first read fetches bundle a and the second finds it cached, so the count is 1. Reading
    // from b replaces a, and going back to a fetches it a second time.
    index->ReadFileBytesAsync(File(*index, "a/1"));
    index->ReadFileBytesAsync(File(*index, "a/2"));
    EXPECT_EQ(calls["a.bundle.bin"], 1);
    index->ReadFileBytesAsync(File(*index, "b/1"));
    EXPECT_EQ(index->ReadFileBytesAsync(File(*index, "a/1")), Filled(5, 1));
    EXPECT_EQ(calls["a.bundle.bin"], 2);
    EXPECT_EQ(calls["b.bundle.bin"], 1);

    // Clearing removes a, which the last read had cached, so the next read has to fetch it again.
    index->ClearBundleCache();
    EXPECT_TRUE(index->ReadFileBytesAsync(File(*index, "a/empty")).empty());
    EXPECT_EQ(calls["a.bundle.bin"], 3);  // an empty file still fetches its container

    // A new resolver is used at once, even for a cached bundle.
    std::map<std::string, int> otherCalls;
    // Setting the resolver also drops the cached container. Otherwise the next read would still be
    // served from the old one and otherCalls would stay at 0.
    index->SetBundleResolver(b.MemoryResolver(*codec, &otherCalls));
    index->ReadFileBytesAsync(File(*index, "a/1"));
    EXPECT_EQ(otherCalls["a.bundle.bin"], 1);
    EXPECT_EQ(calls["a.bundle.bin"], 3);
    // A null resolver is refused when it is set, not at the next read.
    EXPECT_EQ(FailureOf([&] { index->SetBundleResolver(nullptr); }).ParamName(), "bundleResolver");
}

TEST_F(BundleReadTest, ConcurrentFirstReadsOfOneBundleBothSucceed) {
    BundleIndexBuilder b;
    // The files take bytes 0 to 299999 and 300000 to 599999. Both reach into chunk 1, bytes 262144
    // to 524287, so the two threads compete for a chunk as well as for the container.
    b.Add("a", "a/1", Filled(300000, 1)).Add("a", "a/2", Filled(300000, 2));
    auto index = InMemory(b);
    std::vector<std::uint8_t> one, two;
    {
        // The threads join at the end of this block, so the results are complete before they are
        // compared.
        std::jthread t1([&] { one = index->ReadFileBytesAsync(File(*index, "a/1")); });
        std::jthread t2([&] { two = index->ReadFileBytesAsync(File(*index, "a/2")); });
    }
    EXPECT_EQ(one, Filled(300000, 1));
    EXPECT_EQ(two, Filled(300000, 2));
}

TEST_F(BundleReadTest, BadReadsFailWithTheirOwnTexts) {
    BundleIndexBuilder b;
    b.Add("a", "a/1", Filled(10, 1));
    auto index = InMemory(b);
    BundleFile& file = File(*index, "a/1");

    struct Range {
        std::int64_t offset, length;
        const char* param;
    };
    // These ranges are measured against the file's 10 bytes, not the bundle: 4 + 7 is 11. The last
    // one would overflow a signed sum and must still be reported as out of range.
    for (const Range r : {Range{-1, 1, "offset"}, Range{0, -1, "length"}, Range{4, 7, "offset + length"},
                          Range{INT64_MAX, 1, "offset + length"}}) {
        const auto e = FailureOf([&] { index->ReadFileBytesAsync(file, r.offset, r.length); });
        EXPECT_EQ(e.Kind(), ErrorKind::ArgumentOutOfRange);
        EXPECT_EQ(e.ParamName(), r.param);
    }
    // A range that ends exactly at the end of the file, 4 + 6 = 10, is allowed.
    EXPECT_EQ(index->ReadFileBytesAsync(file, 4, 6), Part(Filled(10, 1), 4, 6));

    // A record that points past its bundle: the range-read failure, the range check as its cause.
    file.Offset = 8;
    // The range 1 to 4 fits the file size of 10 and passes the first check. In the bundle it
    // becomes 9 to 12, past the 10 bytes of content, so the container refuses it and the index
    // wraps that error. The fault is in the data, hence InvalidData and not a bad argument.
    const auto e = FailureOf([&] { index->ReadFileBytesAsync(file, 1, 3); });
    EXPECT_EQ(e.Kind(), ErrorKind::InvalidData);
    EXPECT_EQ(e.Message(), "Bundle range read failed during read file bytes. file=a/1, hash=" +
                               BundleIndex::FormatHash(file.PathHash) +
                               ", bundle=a.bundle.bin, bundleOffset=8, fileSize=10, readOffset=1, readLength=3.");
    EXPECT_TRUE(ChainHas(e, ErrorKind::ArgumentOutOfRange, "must be less than or equal to"));

    file.Offset = 0;
    // The size is one more than a signed 32-bit value holds. It is checked even though only one
    // byte is asked for, and the offset is back at 0 so that it cannot be the cause.
    file.Size = std::int64_t(1) << 31;
    EXPECT_EQ(FailureOf([&] { index->ReadFileBytesAsync(file, 0, 1); }).Kind(), ErrorKind::Overflow);
}

TEST_F(BundleReadTest, BytesThatAreNotAContainerNameTheBundle) {
    BundleIndexBuilder b;
    b.Add("a", "a/1", Filled(10, 1));
    // The resolver ignores the name and returns 59 bytes, one short of a header. Fetching succeeds
    // and parsing fails.
    auto index = BundleIndex::Load(b.IndexFile(*codec), codec, [](const std::string&, std::stop_token) {
        return std::vector<std::uint8_t>(59);
    });
    const auto e = FailureOf([&] { index->ReadFileBytesAsync(File(*index, "a/1")); });
    EXPECT_EQ(e.Kind(), ErrorKind::InvalidData);
    EXPECT_EQ(e.Message(), "Bundle 'a.bundle.bin' is not a valid bundle container.");
    ASSERT_NE(e.Inner(), nullptr);
    EXPECT_EQ(e.Inner()->Message(), "Bundle data is too small to contain a header.");
    // A container that failed to parse must not stay in the cache, or later reads would find it
    // there.
    EXPECT_EQ(index->ContainerCache().Find("a.bundle.bin"), nullptr);
}

// Three bundles, files interleaved in the input.
class GroupedReadTest : public BundleReadTest {
protected:
    // File i goes into bundle i % 3 and has 100 + i bytes, so f/4 is in bundle1 with 104 bytes and
    // size and content tell the files apart. The index is made after the last Add because it is
    // built from what the builder holds at that moment.
    void SetUp() override {
        for (int i = 0; i < 9; ++i)
            b.Add("bundle" + std::to_string(i % 3), "f/" + std::to_string(i), Filled(100 + i, std::uint8_t(i)));
        index = InMemory(b);
        for (int i = 0; i < 9; ++i) files.push_back(&File(*index, "f/" + std::to_string(i)));
    }
    BundleIndexBuilder b;
    std::unique_ptr<BundleIndex> index;
    // Points at records of index, in input order, so the pointers are good only while index lives.
    std::vector<const BundleFile*> files;
};

// With a limit of 1 the order is fixed: bundles in the order of their first file in the input, and
// inside a bundle the files in input order. Progress then rises by one per file.
TEST_F(GroupedReadTest, OneAtATimeGoesBundleByBundleInInputOrder) {
    std::vector<std::string> order;
    std::vector<std::int32_t> counts;
    const auto handled = index->ReadFilesGroupedByBundleAsync(
        files,
        [&](const BundleFile& f, std::span<const std::uint8_t> bytes, std::stop_token) {
            order.emplace_back(f.Path());
            // The handler reads through the same index while the grouped read is still running, so
            // that read must not hold a lock the inner one needs.
            EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), index->ReadFileBytesAsync(f));
        },
        [&](std::int32_t n) { counts.push_back(n); }, 1);
    EXPECT_EQ(handled, 9);
    EXPECT_EQ(order, (std::vector<std::string>{"f/0", "f/3", "f/6", "f/1", "f/4", "f/7", "f/2", "f/5", "f/8"}));
    EXPECT_EQ(counts, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));

    std::atomic<int> calls{0};  // with a limit of 4 the handler runs on several threads
    auto count = [&](const BundleFile&, std::span<const std::uint8_t>, std::stop_token) { ++calls; };
    EXPECT_EQ(index->ReadFilesGroupedByBundleAsync(files, count, nullptr, 4), 0);  // no progress: 0
    EXPECT_EQ(calls, 9);
    // With no files the progress callback must not run at all.
    EXPECT_EQ(index->ReadFilesGroupedByBundleAsync({}, count, [](std::int32_t) { FAIL(); }, 4), 0);
    // A missing handler is an argument error, even though progress may be null.
    EXPECT_EQ(FailureOf([&] { index->ReadFilesGroupedByBundleAsync(files, nullptr, nullptr, 1); }).ParamName(),
              "fileHandler");
}

TEST_F(GroupedReadTest, ARecordPastItsBundleFailsWithTheGroupedStage) {
    // This is f/4, the second file of bundle1. The files there add up to 101 + 104 + 107 = 312
    // bytes, so offset 1000 lies far outside.
    BundleFile& broken = *const_cast<BundleFile*>(files[4]);
    broken.Offset = 1000;
    const auto e = FailureOf([&] {
        index->ReadFilesGroupedByBundleAsync(
            files, [](const BundleFile&, std::span<const std::uint8_t>, std::stop_token) {}, nullptr, 1);
    });
    EXPECT_EQ(e.Kind(), ErrorKind::InvalidData);
    // The text has the same form as for a single read but names the grouped stage. A grouped read
    // takes whole files, so readOffset is 0 and readLength equals the file size.
    EXPECT_EQ(e.Message(), "Bundle range read failed during read grouped file bytes. file=f/4, hash=" +
                               BundleIndex::FormatHash(broken.PathHash) +
                               ", bundle=bundle1.bundle.bin, bundleOffset=1000, fileSize=104, readOffset=0, readLength=104.");
    EXPECT_TRUE(ChainHas(e, ErrorKind::ArgumentOutOfRange, "offset + length"));

    // A null entry is blamed on the list as a whole, by its parameter name.
    std::vector<const BundleFile*> withNull = {files[0], nullptr};
    EXPECT_EQ(FailureOf([&] {
                  index->ReadFilesGroupedByBundleAsync(
                      withNull, [](const BundleFile&, std::span<const std::uint8_t>, std::stop_token) {}, nullptr, 1);
              }).ParamName(),
              "files");
}

TEST_F(GroupedReadTest, CancellationStopsTheRead) {
    // The limit of 1 covers the plain loop and 4 the threads.
    for (const std::int32_t limit : {1, 4}) {
        SCOPED_TRACE(limit);
        std::stop_source stop;
        std::atomic<int> calls{0};
        const auto e = FailureOf([&] {
            index->ReadFilesGroupedByBundleAsync(
                files,
                [&](const BundleFile&, std::span<const std::uint8_t>, std::stop_token) {
                    // The counter is atomic, so exactly one call sees the value 2, on whichever
                    // thread it runs.
                    if (++calls == 2) stop.request_stop();
                },
                nullptr, limit, stop.get_token());
        });
        EXPECT_EQ(e.Kind(), ErrorKind::Cancelled);
        // With several threads, handlers already running may still finish after the stop, so the
        // test only asks that not every file was handled.
        EXPECT_LT(calls.load(), 9);

        std::stop_source early;
        // The stop is requested before the read begins, so the handler must not run even once.
        early.request_stop();
        calls = 0;
        const auto before = FailureOf([&] {
            index->ReadFilesGroupedByBundleAsync(
                files, [&](const BundleFile&, std::span<const std::uint8_t>, std::stop_token) { ++calls; },
                nullptr, limit, early.get_token());
        });
        EXPECT_EQ(before.Kind(), ErrorKind::Cancelled);
        EXPECT_EQ(calls.load(), 0);
    }
}

TEST_F(GroupedReadTest, TheFirstFailureEndsTheRead) {
    for (const std::int32_t limit : {1, 3}) {
        SCOPED_TRACE(limit);
        std::atomic<int> calls{0};
        // The caller passes no stop token, so any stop the handlers see comes from the read
        // itself, after one of them has failed.
        const auto e = FailureOf([&] {
            index->ReadFilesGroupedByBundleAsync(
                files,
                [&](const BundleFile& f, std::span<const std::uint8_t>, std::stop_token token) {
                    ++calls;
                    // f/3 is the second file of its bundle. With a limit of 1 the read therefore
                    // ends after two calls.
                    if (f.Path() == "f/3") Throw(ErrorKind::IO, "disk full");
                    // Slow the other groups down so that they see the stop.
                    for (int i = 0; i < 50 && !token.stop_requested(); ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                },
                nullptr, limit);
        });
        // The caller gets the handler's own error, unwrapped, and not the cancellation that it
        // caused in the other groups.
        EXPECT_EQ(e.Kind(), ErrorKind::IO);
        EXPECT_EQ(e.Message(), "disk full");
        EXPECT_LT(calls.load(), 9);
    }
}

TEST_F(BundleReadTest, ParallelGroupedReadsMatchSingleReadsOverManyBundles) {
    BundleIndexBuilder b;
    std::vector<std::string> paths;
    // This makes 480 files in 40 bundles, far more bundles than threads, so each thread has to
    // move on from one bundle to the next. Three files in every bundle have 60000 bytes and the
    // others f * 37, from 37 to 407.
    for (int bundle = 0; bundle < 40; ++bundle)
        for (int f = 0; f < 12; ++f) {
            const std::string path = "d" + std::to_string(bundle) + "/f" + std::to_string(f);
            // Some files span chunks: 60 KiB each, 12 per bundle, 256 KiB chunks.
            b.Add("Folders/b" + std::to_string(bundle), path,
                  Filled(f % 4 == 0 ? 60000 : std::size_t(f * 37), std::uint8_t(bundle + f)));
            paths.push_back(path);
        }
    auto index = BundleIndex::Open(b.WriteLoose(dir.Path(), *codec).string(), codec);
    std::vector<const BundleFile*> files;
    for (const auto& path : paths) files.push_back(index->TryGetFile(path));
    // The input order is now the reverse of the order in which the bundles were filled, so a
    // correct result cannot depend on the two being equal.
    std::reverse(files.begin(), files.end());

    for (const std::int32_t limit : {1, 4}) {
        // With a limit of 4 the handler runs on several threads, and inserting into a map from
        // more than one at a time needs the lock.
        std::mutex lock;
        std::map<std::string, std::vector<std::uint8_t>> seen;
        std::atomic<std::int32_t> lastCount{0};
        const auto handled = index->ReadFilesGroupedByBundleAsync(
            files,
            [&](const BundleFile& f, std::span<const std::uint8_t> bytes, std::stop_token) {
                std::lock_guard guard(lock);
                // The bytes are copied so that they can be compared after the read is over.
                seen[std::string(f.Path())].assign(bytes.begin(), bytes.end());
            },
            [&](std::int32_t n) { lastCount = std::max(lastCount.load(), n); }, limit);
        EXPECT_EQ(handled, std::int32_t(paths.size()));
        EXPECT_EQ(lastCount.load(), std::int32_t(paths.size()));
        // The number of entries is checked first, because seen[path] below would quietly add an
        // empty one for a file that was not handled.
        ASSERT_EQ(seen.size(), paths.size());
        for (const auto& path : paths) EXPECT_EQ(seen[path], index->ReadFileBytesAsync(*index->TryGetFile(path))) << path;
    }
}

}  // namespace

namespace {

class PackageBundleTest : public BundleReadTest {
protected:
    // A package holding the builder's index and bundles under Bundles2, plus an unrelated file.
    std::unique_ptr<GgpkArchive> Package(const BundleIndexBuilder& b, bool withIndex = true,
                                         const std::string& dropBundle = {}) {
        // Leaving out the index or one bundle changes only the package: the index is still built
        // from all of b, so it goes on listing the dropped bundle.
        twtest::GgpkBuilder g;
        g.AddFile("Art/readme.txt", std::string("not a bundle"));
        for (const auto& name : b.BundleNames())
            if (name != dropBundle) g.AddFile("Bundles2/" + name + ".bundle.bin", b.BundleBytes(name, *codec));
        if (withIndex) g.AddFile("Bundles2/_.index.bin", b.IndexFile(*codec));
        // The name is the same at each call, so a test that needs two packages replaces the first
        // one.
        g.WriteTo(dir / "Content.ggpk");
        return GgpkArchive::Open((dir / "Content.ggpk").string(), false, false);
    }
};

TEST_F(PackageBundleTest, ReadsFilesFromBundlesInsideThePackage) {
    BundleIndexBuilder b;
    b.Add("Folders/data", "data/a.dat", Filled(262145, 1)).Add("Folders/art", "art/b.dds", Filled(40, 2));
    // The archive is declared before the index and so outlives it; bundles are fetched from the
    // package only when a file is read.
    auto archive = Package(b);
    std::vector<std::string> stages;
    // The stage name arrives as a view, so it is copied into the list before the callback returns.
    auto index = BundleIndex::OpenFromGgpkAsync(*archive, codec, {}, {}, [&](std::string_view s, auto) {
        stages.emplace_back(s);
    });
    EXPECT_EQ(stages.size(), 5u);
    // With 262145 bytes the file goes one byte past a chunk, so the package source has to deliver
    // a bundle of two chunks whole.
    EXPECT_EQ(index->ReadFileBytesAsync(File(*index, "data/a.dat")), Filled(262145, 1));
    EXPECT_EQ(index->ReadFileBytesAsync(File(*index, "art/b.dds")), Filled(40, 2));
}

TEST_F(PackageBundleTest, MissingIndexOrBundleNamesWhatIsMissing) {
    BundleIndexBuilder b;
    b.Add("Folders/data", "data/a.dat", Filled(5, 1)).Add("Folders/gone", "data/b.dat", Filled(5, 2));
    {
        // The block closes this archive before the next package is written under the same name.
        auto archive = Package(b, false);
        const auto e = FailureOf([&] { BundleIndex::OpenFromGgpkAsync(*archive, codec); });
        EXPECT_EQ(e.Kind(), ErrorKind::FileNotFound);
        EXPECT_EQ(e.Message(), "Could not find Bundles2/_.index.bin in GGPK.");
    }
    // The index opens although one of its bundles is absent, and files in the other bundle stay
    // readable.
    auto archive = Package(b, true, "Folders/gone");
    auto index = BundleIndex::OpenFromGgpkAsync(*archive, codec);
    EXPECT_EQ(index->ReadFileBytesAsync(File(*index, "data/a.dat")), Filled(5, 1));
    const auto e = FailureOf([&] { index->ReadFileBytesAsync(File(*index, "data/b.dat")); });
    EXPECT_TRUE(ChainHas(e, ErrorKind::FileNotFound, "Could not find bundle in GGPK"));
    // The outermost message gives the full path in the package, so the absent bundle can be
    // identified from it alone.
    EXPECT_NE(e.Message().find("Bundles2/Folders/gone.bundle.bin"), std::string::npos) << e.Message();

    // A package that is reopened is read through a new source.
    archive = Package(b);
    // The assignment above destroyed the archive that the index was opened from, so the index
    // needs its new source before the next read.
    index->SetBundleResolver(GgpkBundleSource(*archive));
    EXPECT_EQ(index->ReadFileBytesAsync(File(*index, "data/b.dat")), Filled(5, 2));
}

}  // namespace
