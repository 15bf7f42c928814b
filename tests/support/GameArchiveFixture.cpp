/*
 * Generates a synthetic game archive from a shape and keeps finished builds in a cache folder.
 * WriteGameArchive plans which files go in which bundle, builds the bundles on several threads,
 * writes the index over them and finally streams the same bundles and index into one package.
 * EnsureCachedGameArchive wraps this: it takes a lock for the key, returns a build that has a
 * summary, or else builds in a partial folder and renames it. Contents and record order follow
 * from the seed, so equal shapes and codec output give equal archives. TakeFixtureFlags lets the
 * command line change shape, cache and threads.
 */
#include "tests/support/GameArchiveFixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/bundles/BundleContainer.h"
#include "core/index/BundleIndex.h"
#include "core/bundles/BundleSources.h"
#include "core/base/ByteWriter.h"
#include "core/base/Digest.h"
#include "core/package/GgpkArchive.h"
#include "tests/support/Files.h"

namespace twtest {
namespace {

namespace fs = std::filesystem;
using VuVereZaz::BundleContainer;
using VuVereZaz::ByteWriter;
using VuVereZaz::OodleCodec;
using VuVereZaz::Sha256Digest;

// Bump whenever the generated shape, contents or layout change.
constexpr int kFormatVersion = 1;
// Its presence in a cache folder marks the build there as complete.
constexpr const char* kSummaryName = "fixture.txt";

// A view only: the text must outlive the returned span.
std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::uint64_t PathHash(std::string_view path) {
    return VuVereZaz::BundleIndex::MurmurHash64A(AsBytes(path), VuVereZaz::BundleIndex::kMurmurSeed);
}

// Returns the part before the last slash, without the slash: "art/models/a.dds" gives
// "art/models", and a path with no slash gives an empty view. The result points into the argument.
std::string_view FolderOf(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
}

int ThreadsOrDefault(int threads) {
    // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into 1. A
    // machine with 32 threads gets 8.
    if (threads > 0) return threads;
    // Shared build machine: leave room for others.
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

// One bundle's share of the file list, the half-open range from firstFile to endFile. PlanBundles
// sets the range, name and unpacked size; BuildBundles later fills in the packed size and the
// digest of the packed bytes.
struct Bundle {
    std::string name;
    std::size_t firstFile = 0, endFile = 0;
    std::int32_t size = 0;
    std::int64_t packed = 0;
    Sha256Digest digest{};
};

// Cuts the list into runs of nearly equal file count, not equal size, and gives each file its
// offset within its bundle. There is at least one bundle, even for an empty list, and never more
// bundles than files otherwise.
std::vector<Bundle> PlanBundles(const std::vector<SyntheticFile>& files, std::int32_t bundleCount,
                                std::vector<std::int32_t>& offsets) {
    const std::size_t n = files.size();
    const std::size_t count = std::max<std::size_t>(1, std::min<std::size_t>(n, std::size_t(bundleCount)));
    std::vector<Bundle> bundles(count);
    offsets.assign(n, 0);
    for (std::size_t b = 0; b < count; ++b) {
        Bundle& bundle = bundles[b];
        // Each end is computed like the next start, so the ranges meet without gaps or overlap.
        // Ten files in three bundles give 0 to 3, 3 to 6 and 6 to 10.
        bundle.firstFile = b * n / count;
        bundle.endFile = (b + 1) * n / count;
        // Named after the first two levels of its first folder, as game bundles are.
        std::string_view folder = n == 0 ? std::string_view("misc") : FolderOf(files[bundle.firstFile].path);
        // For "art/models/x" the second slash is found and the name becomes
        // "Folders/art/models/b0". With no slash at all, npos + 1 wraps to 0, the search fails
        // again and the folder stays whole. The bundle number at the end keeps names unique.
        if (const auto second = folder.find('/', folder.find('/') + 1); second != std::string_view::npos)
            folder = folder.substr(0, second);
        bundle.name = "Folders/" + std::string(folder) + "/b" + std::to_string(b);
        // Summed in 64 bits so that the check after the loop sees the true total; index sizes and
        // offsets are 32-bit.
        std::int64_t offset = 0;
        for (std::size_t f = bundle.firstFile; f < bundle.endFile; ++f) {
            offsets[f] = std::int32_t(offset);
            offset += files[f].size;
        }
        if (offset > INT32_MAX) throw std::logic_error("synthetic bundle over 2 GiB");
        bundle.size = std::int32_t(offset);
    }
    return bundles;
}

// Workers draw bundle numbers from a shared counter until none are left. Each number is handed out
// once, so a worker is alone in writing to its Bundle and the vector needs no lock. The folders
// are made before the threads start.
void BuildBundles(const std::vector<SyntheticFile>& files, std::vector<Bundle>& bundles,
                  const fs::path& bundleFolder, const SyntheticGameShape& shape, const OodleCodec& codec,
                  int threads) {
    for (const Bundle& bundle : bundles)
        fs::create_directories((bundleFolder / (bundle.name + ".bundle.bin")).parent_path());
    std::atomic<std::size_t> next{0};
    std::mutex failureLock;
    std::exception_ptr failure;
    auto work = [&] {
        // Kept across bundles so that its memory is reused; resize sets the exact length each
        // time.
        std::vector<std::uint8_t> content;
        try {
            for (std::size_t b; (b = next++) < bundles.size();) {
                Bundle& bundle = bundles[b];
                content.resize(std::size_t(bundle.size));
                std::size_t at = 0;
                for (std::size_t f = bundle.firstFile; f < bundle.endFile; ++f) {
                    // Files are laid down back to back in list order, which matches the offsets
                    // from PlanBundles.
                    FillSyntheticContent(shape.seed, files[f], {content.data() + at, std::size_t(files[f].size)});
                    at += std::size_t(files[f].size);
                }
                const auto packed = BundleContainer::Build(content, codec);
                bundle.packed = std::int64_t(packed.size());
                bundle.digest = VuVereZaz::Sha256(packed);
                WriteFile(bundleFolder / (bundle.name + ".bundle.bin"), packed);
            }
        } catch (...) {
            // An exception leaving a thread would end the process, so the first one is kept for
            // the caller. Moving the counter to the end stops the other workers after their
            // current bundle.
            std::lock_guard guard(failureLock);
            if (!failure) failure = std::current_exception();
            next = bundles.size();
        }
    };
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) pool.emplace_back(work);
    for (auto& t : pool) t.join();
    // Only after all joins: the workers use this function's locals, and a running std::thread must
    // not be destroyed.
    if (failure) std::rethrow_exception(failure);
}

// The compact path data: per folder a base "top/", a base "top/rest/" built
// on it, then its file names on the second base.
struct PathData {
    std::vector<std::uint8_t> bytes;
    // Offset and size locate a folder's entries in bytes, before packing.
    struct Record {
        std::uint64_t hash;
        std::int32_t offset, size, recursiveSize;
    };
    std::vector<Record> records;
};

// Turns each run of consecutive files with the same folder into one record. The list must
// therefore keep a folder's files together, or that folder gets several records, and each file
// must lie in a folder, since the name is cut after the folder's slash.
PathData BuildPathData(const std::vector<SyntheticFile>& files) {
    PathData out;
    ByteWriter w(files.size() * 24);
    auto entry = [&](std::int32_t word, std::string_view text) {
        w.WriteI32(word);
        w.WriteBytes(AsBytes(text));
        w.WriteU8(0);
    };
    // The root record has no entries, only the hash of the empty path.
    out.records.push_back({PathHash(""), 0, 0, 0});
    for (std::size_t f = 0; f < files.size();) {
        const std::string_view folder = FolderOf(files[f].path);
        const auto start = std::int32_t(w.Size());
        const auto slash = folder.find('/');
        w.WriteI32(0);
        // The number of the base that file names build on. The folder "art/models/x" writes 0, 1
        // "art/", 1 "models/x/", 0 and then names with 2; the folder "art" has a single base, so
        // its names use 1.
        std::int32_t fileBase = 1;
        if (slash == std::string_view::npos) {
            entry(1, std::string(folder) + "/");
        } else {
            entry(1, folder.substr(0, slash + 1));
            entry(1, std::string(folder.substr(slash + 1)) + "/");
            fileBase = 2;
        }
        w.WriteI32(0);
        std::int64_t size = 0;
        // Advances the outer loop's f, so the next round starts at the first file of the next
        // folder.
        for (; f < files.size() && FolderOf(files[f].path) == folder; ++f) {
            entry(fileBase, std::string_view(files[f].path).substr(folder.size() + 1));
            size += files[f].size;
        }
        // The sum is held in 64 bits and capped, as the record's field has only 32.
        out.records.push_back({PathHash(folder), start, std::int32_t(w.Size()) - start,
                               std::int32_t(std::min<std::int64_t>(size, INT32_MAX))});
    }
    out.bytes = w.Take();
    return out;
}

// Lays out the unpacked index: bundle list, file records of 20 bytes, folder records, then the
// packed path data. The bundle sizes stored here are unpacked sizes, so nothing from the packing
// step is needed. The number of folders is handed back through folderCount.
std::vector<std::uint8_t> BuildIndexContent(const std::vector<SyntheticFile>& files,
                                            const std::vector<Bundle>& bundles,
                                            const std::vector<std::int32_t>& offsets,
                                            const SyntheticGameShape& shape, const OodleCodec& codec,
                                            std::int32_t& folderCount) {
    ByteWriter w(files.size() * 20 + bundles.size() * 48);
    w.WriteI32(std::int32_t(bundles.size()));
    for (const Bundle& bundle : bundles) {
        w.WriteI32(std::int32_t(bundle.name.size()));
        w.WriteBytes(AsBytes(bundle.name));
        w.WriteI32(bundle.size);
    }
    // Inverts the bundles' ranges to give each file its bundle number, as the records below are
    // not written in list order.
    std::vector<std::int32_t> bundleOf(files.size());
    for (std::size_t b = 0; b < bundles.size(); ++b)
        for (std::size_t f = bundles[b].firstFile; f < bundles[b].endFile; ++f) bundleOf[f] = std::int32_t(b);
    // Records in an order unrelated to the folders, so that loading pays the
    // memory waits a real index costs.
    std::vector<std::uint32_t> order(files.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = std::uint32_t(i);
    // Adding 1 gives seed 0 a nonzero state; a xorshift at zero stays there.
    std::uint64_t state = shape.seed * 0x9E3779B97F4A7C15ULL + 1;
    // A Fisher-Yates shuffle from the end: position i - 1 swaps with one of the first i positions.
    // It uses its own generator so that a seed gives the same order with any standard library.
    for (std::size_t i = order.size(); i > 1; --i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::swap(order[i - 1], order[std::size_t(state % i)]);
    }
    w.WriteI32(std::int32_t(files.size()));
    for (const std::uint32_t f : order) {
        w.WriteU64(PathHash(files[f].path));
        w.WriteI32(bundleOf[f]);
        w.WriteI32(offsets[f]);
        w.WriteI32(files[f].size);
    }
    const PathData paths = BuildPathData(files);
    // The root record is not counted as a folder.
    folderCount = std::int32_t(paths.records.size()) - 1;
    w.WriteI32(std::int32_t(paths.records.size()));
    for (const auto& r : paths.records) {
        w.WriteU64(r.hash);
        w.WriteI32(r.offset);
        w.WriteI32(r.size);
        w.WriteI32(r.recursiveSize);
    }
    w.WriteBytes(BundleContainer::Build(paths.bytes, codec));
    return w.Take();
}

// ---- the package form ---------------------------------------------------------

// Streams records to the package file: bundle files first, then the
// directories bottom-up, the root last; the header is patched at the end.
class PackageStream {
public:
    explicit PackageStream(const fs::path& path) : out_(path, std::ios::binary | std::ios::trunc) {
        if (!out_) throw std::runtime_error("cannot write " + path.string());
        out_.rdbuf()->pubsetbuf(buffer_.data(), std::streamsize(buffer_.size()));
        // The first 12 bytes are set here and the rest stays zero; Finish writes the root's offset
        // at byte 12 once it is known.
        std::vector<std::uint8_t> header(28, 0);
        std::memcpy(header.data(), "\x1c\0\0\0GGPK\x03\0\0\0", 12);
        Write(header);
    }

    // What a parent directory needs to know of a record already written: its name, where it starts
    // in the file and its digest.
    struct Node {
        std::string name;
        std::int64_t offset = 0;
        Sha256Digest digest{};
    };

    // Writes the header and then the content, without joining them in memory. The length field
    // counts the whole record including itself: 44 fixed bytes, the encoded name and the content.
    // For "_.index.bin" with 100 bytes that is 44 + 24 + 100 = 168.
    Node WriteFileRecord(const std::string& name, std::span<const std::uint8_t> content,
                         const Sha256Digest& digest) {
        const auto encoded = Utf16(name);
        ByteWriter w(48 + encoded.size());
        w.WriteU32(std::uint32_t(44 + encoded.size() + content.size()));
        w.WriteBytes(AsBytes("FILE"));
        // Counted in characters with the closing zero, not in bytes.
        w.WriteI32(std::int32_t(name.size() + 1));
        w.WriteBytes(digest);
        w.WriteBytes(encoded);
        // position_ is read before the writes below advance it, so the node holds the record's
        // start.
        Node node{name, position_, digest};
        Write(w.Bytes());
        Write(content);
        return node;
    }

    // Writes a directory whose children are already in the file, since their offsets go into its
    // entries. The length is 48 fixed bytes, the encoded name and 12 per child: "Bundles2" with
    // two children takes 48 + 18 + 24 = 90.
    Node WriteDirectory(const std::string& name, std::vector<Node> children) {
        // Must come before hashing: the digest covers the children's digests in the same order as
        // the entries. Equal name hashes keep the order in which they were added.
        std::stable_sort(children.begin(), children.end(), [](const Node& a, const Node& b) {
            return VuVereZaz::GgpkArchive::ComputeEntryNameHash(a.name) <
                   VuVereZaz::GgpkArchive::ComputeEntryNameHash(b.name);
        });
        VuVereZaz::Sha256Hasher hasher;
        for (const Node& child : children) hasher.Update(child.digest);
        const Sha256Digest digest = hasher.Final();
        const auto encoded = Utf16(name);
        ByteWriter w(48 + encoded.size() + 12 * children.size());
        w.WriteU32(std::uint32_t(48 + encoded.size() + 12 * children.size()));
        w.WriteBytes(AsBytes("PDIR"));
        w.WriteI32(std::int32_t(name.size() + 1));
        w.WriteI32(std::int32_t(children.size()));
        w.WriteBytes(digest);
        w.WriteBytes(encoded);
        for (const Node& child : children) {
            w.WriteU32(VuVereZaz::GgpkArchive::ComputeEntryNameHash(child.name));
            w.WriteI64(child.offset);
        }
        Node node{name, position_, digest};
        Write(w.Bytes());
        return node;
    }

    void Finish(std::int64_t rootOffset) {
        // Writes directly to the stream, as patching the header must not move position_.
        out_.seekp(12);
        out_.write(reinterpret_cast<const char*>(&rootOffset), 8);
        // Closing flushes what is still buffered, so the check after it also catches a late write
        // error. Earlier failures stay set in the stream and show up here too.
        out_.close();
        if (!out_) throw std::runtime_error("package write failed");
    }

private:
    // Widens each byte to two with a zero high byte, which is right for ASCII names only, and adds
    // a two-byte terminator.
    static std::vector<std::uint8_t> Utf16(std::string_view name) {
        std::vector<std::uint8_t> out;
        out.reserve(2 * name.size() + 2);
        for (const char c : name) {
            out.push_back(std::uint8_t(c));
            out.push_back(0);
        }
        out.push_back(0);
        out.push_back(0);
        return out;
    }
    void Write(std::span<const std::uint8_t> bytes) {
        out_.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        position_ += std::int64_t(bytes.size());
    }

    std::vector<char> buffer_ = std::vector<char>(std::size_t(4) << 20);
    std::ofstream out_;
    // Bytes written so far, and so the offset of the next record.
    std::int64_t position_ = 0;
};

// Copies the finished bundle files into the package one at a time, then the index, then the
// directories. It needs the digests from BuildBundles and the files that step left on disk.
void WritePackage(const fs::path& packagePath, const fs::path& bundleFolder,
                  const std::vector<Bundle>& bundles, std::span<const std::uint8_t> indexFile) {
    PackageStream package(packagePath);
    // Folder path under Bundles2 ("" is Bundles2 itself) to its written children.
    std::map<std::string, std::vector<PackageStream::Node>> children;
    auto place = [&](const std::string& relative, PackageStream::Node node) {
        // For "Folders/art/b0.bundle.bin" the node goes to "Folders/art", and the loop below adds
        // "Folders" and the empty path.
        std::string folder(FolderOf(relative));
        children[folder].push_back(std::move(node));
        // Make every ancestor known, so that empty levels are written too.
        while (!folder.empty()) {
            folder = std::string(FolderOf(folder));
            children[folder];
        }
    };
    for (const Bundle& bundle : bundles) {
        const std::string relative = bundle.name + ".bundle.bin";
        const auto bytes = VuVereZaz::ReadWholeFile(bundleFolder / relative);
        place(relative, package.WriteFileRecord(relative.substr(relative.rfind('/') + 1), bytes, bundle.digest));
    }
    place("_.index.bin", package.WriteFileRecord("_.index.bin", indexFile, VuVereZaz::Sha256(indexFile)));

    // Deepest folders first, so every child's offset is known when its parent is written.
    std::vector<std::string> folders;
    for (const auto& [folder, _] : children) folders.push_back(folder);
    std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
        // Depth is the number of slashes plus one, or 0 for the empty path, which would otherwise
        // tie with "Folders".
        const auto da = std::count(a.begin(), a.end(), '/') + !a.empty();
        const auto db = std::count(b.begin(), b.end(), '/') + !b.empty();
        return da != db ? da > db : a < b;
    });
    PackageStream::Node bundles2;
    for (const std::string& folder : folders) {
        const std::string name = folder.empty() ? "Bundles2" : folder.substr(folder.rfind('/') + 1);
        // Its subfolders were written in earlier rounds and have put their nodes in this list. The
        // finished node then goes to its own parent, or becomes Bundles2 itself.
        auto node = package.WriteDirectory(name, std::move(children[folder]));
        if (folder.empty()) bundles2 = std::move(node);
        else children[std::string(FolderOf(folder))].push_back(std::move(node));
    }
    // The package root has an empty name and Bundles2 as its only child.
    const auto root = package.WriteDirectory("", {bundles2});
    package.Finish(root.offset);
}

std::string Summary(const GameArchive& archive) {
    return "seed " + std::to_string(archive.shape.seed) + "\nfiles " +
           std::to_string(archive.shape.fileCount) + "\nbundles " + std::to_string(archive.shape.bundleCount) +
           "\nfolders " + std::to_string(archive.folderCount) + "\ncontentBytes " +
           std::to_string(archive.contentBytes) + "\nbundleBytes " + std::to_string(archive.bundleBytes) +
           "\nbuildSeconds " + std::to_string(archive.buildSeconds) + "\n";
}

// Fills in only the paths and the shape; counts, sizes and time are left to the caller.
GameArchive Located(const fs::path& folder, const SyntheticGameShape& shape) {
    GameArchive archive;
    archive.folder = folder;
    archive.packagePath = folder / "Content.ggpk";
    archive.indexPath = folder / "Bundles2" / "_.index.bin";
    archive.shape = shape;
    return archive;
}

// Builds of the same shape under another key (an older format or codec
// output) are never used again: each is gigabytes at full size.
void RemoveStaleBuilds(const fs::path& cacheRoot, const SyntheticGameShape& shape, const std::string& key) {
    // The letters and dashes around the numbers keep a shape with 100 files from matching one with
    // 1000.
    const std::string shapePart = "-s" + std::to_string(shape.seed) + "-" + std::to_string(shape.fileCount) +
                                  "f-" + std::to_string(shape.bundleCount) + "b-";
    for (const auto& entry : fs::directory_iterator(cacheRoot)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("game-v", 0) != 0 || name.find(shapePart) == std::string::npos) continue;
        if (name == key || name == key + ".lock") continue;
        // A build that cannot be removed only takes up space, so the error is dropped.
        std::error_code ec;
        fs::remove_all(entry.path(), ec);
    }
}

}  // namespace

// The steps depend on each other: the plan gives the index its sizes and offsets, and building the
// bundles gives the package its files and digests. The loose form stays on disk beside the
// package, and both hold the same index bytes.
GameArchive WriteGameArchive(const fs::path& folder, const SyntheticGameShape& shape,
                             const OodleCodec& codec, int threads) {
    const auto started = std::chrono::steady_clock::now();
    GameArchive archive = Located(folder, shape);
    const fs::path bundleFolder = folder / "Bundles2";
    fs::create_directories(bundleFolder);

    const auto files = GenerateGameFiles(shape);
    std::vector<std::int32_t> offsets;
    auto bundles = PlanBundles(files, shape.bundleCount, offsets);
    BuildBundles(files, bundles, bundleFolder, shape, codec, ThreadsOrDefault(threads));
    const auto indexFile = BundleContainer::Build(
        BuildIndexContent(files, bundles, offsets, shape, codec, archive.folderCount), codec);
    WriteFile(archive.indexPath, indexFile);
    WritePackage(archive.packagePath, bundleFolder, bundles, indexFile);

    for (const auto& file : files) archive.contentBytes += file.size;
    for (const auto& bundle : bundles) archive.bundleBytes += bundle.packed;
    // Read last, so the time covers generation, packing and both forms.
    archive.buildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return archive;
}

// Names a build by format version, shape and 16 hex digits of a digest over packed sample data, so
// a cached archive is found only while the codec still writes the same bytes for it.
std::string GameArchiveCacheKey(const SyntheticGameShape& shape, const OodleCodec& codec) {
    // A probe of typical contents: any change in what the codec writes changes the digest.
    SyntheticFile text{"metadata/probe/probe.ot", 65536, SyntheticKind::Utf16Text};
    SyntheticFile texture{"art/probe/probe.dds", 65536, SyntheticKind::Texture};
    auto probe = SyntheticContent(shape.seed, text);
    const auto more = SyntheticContent(shape.seed, texture);
    probe.insert(probe.end(), more.begin(), more.end());
    const auto packed = BundleContainer::Build(probe, codec);
    const auto digest = VuVereZaz::ToHex(VuVereZaz::Sha256(packed)).substr(0, 16);
    return "game-v" + std::to_string(kFormatVersion) + "-s" + std::to_string(shape.seed) + "-" +
           std::to_string(shape.fileCount) + "f-" + std::to_string(shape.bundleCount) + "b-" + digest;
}

// Returns the cached build for this shape and codec, making it first if needed. Safe reuse rests
// on two things: the lock is held from before the summary check until the function returns, and
// the folder gets its final name only when complete.
GameArchive EnsureCachedGameArchive(const fs::path& cacheRoot, const SyntheticGameShape& shape,
                                    const OodleCodec& codec, int threads) {
    fs::create_directories(cacheRoot);
    const std::string key = GameArchiveCacheKey(shape, codec);
    const fs::path folder = cacheRoot / key;

    // One builder at a time; later callers find the finished build.
    const fs::path lockPath = cacheRoot / (key + ".lock");
    // The close-on-exec flag keeps a child process from inheriting the descriptor and with it the
    // lock.
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + lockPath.string());
    // Closing the descriptor releases the lock on each way out, including exceptions. The lock
    // file itself stays.
    struct Unlock {
        int fd;
        ~Unlock() { ::close(fd); }
    } unlock{lock};

    GameArchive archive = Located(folder, shape);
    if (std::ifstream summary(folder / kSummaryName); summary) {
        std::map<std::string, double> values;
        std::string name;
        // Reads the name and number pairs that Summary wrote; a name that is absent reads as 0
        // below.
        for (double value; summary >> name >> value;) values[name] = value;
        archive.folderCount = std::int32_t(values["folders"]);
        archive.contentBytes = std::int64_t(values["contentBytes"]);
        archive.bundleBytes = std::int64_t(values["bundleBytes"]);
        archive.buildSeconds = values["buildSeconds"];
        return archive;
    }
    // The summary is written last: without it the folder is an interrupted build.
    const fs::path partial = cacheRoot / (key + ".partial");
    // Clears what an interrupted run left; the rename below would fail on a target folder that is
    // not empty.
    fs::remove_all(partial);
    fs::remove_all(folder);
    const GameArchive built = WriteGameArchive(partial, shape, codec, threads);
    const std::string summary = Summary(built);
    WriteFile(partial / kSummaryName, std::vector<std::uint8_t>(summary.begin(), summary.end()));
    fs::rename(partial, folder);
    RemoveStaleBuilds(cacheRoot, shape, key);
    // Copied field by field because the paths in built still point into the partial folder, which
    // no longer exists under that name.
    archive.folderCount = built.folderCount;
    archive.contentBytes = built.contentBytes;
    archive.bundleBytes = built.bundleBytes;
    archive.buildSeconds = built.buildSeconds;
    return archive;
}

namespace {

// Matches by prefix, with the equals sign as part of the name: "--fixture_files=500" gives "500".
// An argument shorter than the name does not match.
bool TakeFlag(std::string_view arg, std::string_view name, std::string& value) {
    if (arg.substr(0, name.size()) != name) return false;
    value = std::string(arg.substr(name.size()));
    return true;
}

}  // namespace

// Applies the fixture's own flags to settings and returns the other arguments in their order, the
// program name first. The pointers are those of argv, so nothing is copied, and no closing null is
// added. A count that does not start with a number makes std::stoi throw.
std::vector<char*> TakeFixtureFlags(int argc, char** argv, GameArchiveSettings& settings) {
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        std::string value;
        if (TakeFlag(argv[i], "--fixture_files=", value)) settings.shape.fileCount = std::stoi(value);
        else if (TakeFlag(argv[i], "--fixture_bundles=", value)) settings.shape.bundleCount = std::stoi(value);
        else if (TakeFlag(argv[i], "--fixture_cache=", value)) settings.cache = value;
        else if (TakeFlag(argv[i], "--fixture_threads=", value)) settings.threads = std::stoi(value);
        else rest.push_back(argv[i]);
    }
    return rest;
}

}  // namespace twtest
