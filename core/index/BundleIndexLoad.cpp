// Loading "_.index.bin": bundle and file records, directory records, and the
// paths decoded from the compact path data. A million records load here, so
// the hot loops work on raw bytes and touch text only for known hashes.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "core/index/BundleIndex.h"
#include "core/package/GgpkArchive.h"
#include "core/base/Hash.h"
#include "core/base/RangeChecks.h"
#include "core/base/TwError.h"

namespace VuVereZaz {
namespace {

// Reports each stage with its own elapsed time, then restarts the clock.
class StageClock {
public:
    // Keeps a reference to the sink, so the sink must outlive the clock. The first stage is timed
    // from construction.
    explicit StageClock(const IndexDiagnostics& sink) : sink_(sink) {}
    void Report(std::string_view stage) {
        if (!sink_) return;
        const auto now = std::chrono::steady_clock::now();
        sink_(stage, std::chrono::duration_cast<std::chrono::nanoseconds>(now - started_));
        // Read again rather than reusing now, so the time the sink itself takes is not charged to
        // the next stage.
        started_ = std::chrono::steady_clock::now();
    }

private:
    const IndexDiagnostics& sink_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

// Empty text counts as blank, since all_of holds on an empty range. The lambda takes unsigned char
// because isspace is undefined for negative values.
bool IsBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

std::string NormalizePrefix(std::string_view prefix) {
    if (IsBlank(prefix)) return {};
    std::string out(prefix);
    std::replace(out.begin(), out.end(), '\\', '/');
    while (!out.empty() && out.back() == '/') out.pop_back();
    out += '/';
    return out;
}

bool StartsWithIgnoringAsciiCase(std::span<const std::uint8_t> bytes, std::string_view prefix) {
    return AsciiStartsWithIgnoreCase(
        {reinterpret_cast<const char*>(bytes.data()), bytes.size()}, prefix);
}

// The decoded form of a path's bytes: outer slashes of either kind dropped,
// '\' turned into '/'. Other bytes are kept as the index holds them.
std::string_view TrimSlashes(std::span<const std::uint8_t> bytes) {
    // Only the ends are cut here; the caller replaces inner backslashes in its own copy. "/a\b//"
    // gives "a\b", and input made only of slashes gives an empty view. The view points into bytes
    // and lives no longer than they do.
    std::size_t begin = 0, end = bytes.size();
    while (begin < end && (bytes[begin] == '/' || bytes[begin] == '\\')) ++begin;
    while (end > begin && (bytes[end - 1] == '/' || bytes[end - 1] == '\\')) --end;
    return {reinterpret_cast<const char*>(bytes.data()) + begin, end - begin};
}

}  // namespace

// Builds the index in the order the content is laid out: bundle records, file records, directory
// records, then path data to the end. Being nested in BundleIndex, it can fill the private stores
// and lookups directly.
struct BundleIndex::Loader {
    static std::unique_ptr<BundleIndex> FromContent(std::vector<std::uint8_t> content,
                                                    std::shared_ptr<OodleCodec> codec,
                                                    BundleResolver resolver,
                                                    std::string_view bundlePathPrefix,
                                                    StageClock& clock, const BundleIndex* pathSource,
                                                    bool parseDirectoryPaths) {
        // The reader only views content, so content must stay in place until the path data has
        // been copied out.
        BundleIndexReader reader(content);

        const std::int32_t bundleCount = reader.ReadInt32();
        if (bundleCount < 0) ThrowOverflow();
        // Even a bundle with an empty name takes 8 bytes, so a count too large for the data fails
        // here before any bundle is created. The product is 64-bit so that it cannot wrap.
        reader.EnsureAvailable(std::int64_t(bundleCount) * 8);  // a length and a size each
        auto index = std::make_unique<BundleIndex>(std::move(codec), std::move(resolver));
        for (std::int32_t i = 0; i < bundleCount; ++i) {
            std::string name = reader.ReadString(reader.ReadInt32());
            const std::int32_t size = reader.ReadInt32();
            index->AddBundle(std::move(name), size);
        }
        clock.Report("parse bundle records");

        const std::int32_t fileCount = reader.ReadInt32();
        CheckNonNegative(fileCount, "capacity");
        // A record is an 8-byte hash and three 4-byte integers. This one check also covers the raw
        // reads in the two loops below, which bypass the reader's own checks.
        reader.EnsureAvailable(std::int64_t(fileCount) * 20);
        index->filesByHash_.Reserve(std::size_t(fileCount));
        std::vector<BundleRecord*> bundles;
        bundles.reserve(index->bundles_.size());
        for (auto& bundle : index->bundles_) bundles.push_back(&bundle);
        {
            // Size each bundle's file list exactly: a million pointers add up.
            std::vector<std::uint32_t> perBundle(bundles.size());
            // Walks the records through a separate pointer so that the reader stays at the first
            // one for the main loop. The bundle number sits at byte 8, after the hash.
            const std::uint8_t* record = content.data() + reader.Position();
            for (std::int32_t i = 0; i < fileCount; ++i, record += 20) {
                std::int32_t b;
                std::memcpy(&b, record + 8, 4);
                // Numbers out of range are passed over here; the main loop throws for them and
                // names the record.
                if (b >= 0 && b < bundleCount) ++perBundle[std::size_t(b)];
            }
            for (std::size_t b = 0; b < bundles.size(); ++b) bundles[b]->Files.reserve(perBundle[b]);
        }
        const std::uint8_t* const records = content.data() + reader.Position();
        constexpr std::int32_t kAhead = 16;  // overlaps the map's memory waits
        for (std::int32_t i = 0; i < fileCount; ++i) {
            // At i = 0 this prefetches the slot for record 16, whose hash starts at byte 320. The
            // last 16 rounds have nothing ahead and must not read past the records.
            if (i + kAhead < fileCount) {
                std::uint64_t ahead;
                std::memcpy(&ahead, records + std::size_t(i + kAhead) * 20, 8);
                index->filesByHash_.PrefetchSlot(BundleFilesByHash::Hash(ahead));
            }
            const std::uint64_t hash = reader.ReadUInt64();
            const std::int32_t bundleIndex = reader.ReadInt32();
            const std::int32_t offset = reader.ReadInt32();
            const std::int32_t size = reader.ReadInt32();
            if (bundleIndex < 0 || bundleIndex >= bundleCount)
                Throw(ErrorKind::IndexOutOfRange,
                      "Index was outside the bounds of the array: file record " + std::to_string(i) +
                          " refers to bundle " + std::to_string(bundleIndex) + " of " +
                          std::to_string(bundleCount) + ".");
            // Paths are filled in once resolution is done; see AssignHashPaths.
            BundleFile& file = index->fileStore_.emplace_back();
            file.Owner = index.get();
            file.Bundle = bundles[std::size_t(bundleIndex)];
            file.PathHash = hash;
            file.Offset = offset;
            file.Size = size;
            // The bundle's list and the hash lookup both keep this record's address, so fileStore_
            // must not move its elements as it grows.
            file.Bundle->Files.push_back(&file);
            index->filesByHash_.Set(&file);
        }
        clock.Report("parse file records");

        index->directoryRecords_ = reader.ReadDirectoryRecords(reader.ReadInt32());
        // Copied before content is released on the next line. From then on the reader views freed
        // memory and must not be used.
        index->directoryPathData_ = reader.ReadRemainingBytes();
        std::vector<std::uint8_t>().swap(content);  // the records are read; only the path data is kept
        clock.Report("read directory records");

        const auto total = std::int32_t(index->filesByHash_.Size());
        if (!parseDirectoryPaths) {
            // With parsing skipped, every record in the hash lookup counts as a failure and gets
            // its hash as its path.
            index->pathParseFailures_ = total;
            AssignHashPaths(*index);
            clock.Report("skip directory paths");
        } else if (pathSource != nullptr) {
            index->CopyDirectoryPaths(*pathSource);
            // Every path copied is now in filesByPath_, so the rest are failures: 1000 hashes with
            // 970 paths leave 30. This has to be counted after the copy.
            index->pathParseFailures_ = total - std::int32_t(index->filesByPath_.Size());
            AssignHashPaths(*index);
            clock.Report("copy directory paths");
        } else {
            index->pathParseFailures_ = index->ParseDirectoryPaths(bundlePathPrefix);
            AssignHashPaths(*index);
            clock.Report("parse directory paths");
        }
        index->NoteIndexWritten();
        return index;
    }

    // Records whose path no entry produced show their hash as their path.
    static void AssignHashPaths(BundleIndex& index) {
        // Runs after the decoded paths are assigned, so only records still without one get hash
        // text. That text goes on the record but is not added to filesByPath_ here.
        for (BundleFile& file : index.fileStore_)
            if (!file.HasPath()) file.AdoptPath(index.StorePath(FormatHash(file.PathHash)));
    }
};

// Borrows the compressed bytes, which stay with the caller for the whole load. The overload below
// takes them over and frees them early.
std::unique_ptr<BundleIndex> BundleIndex::Load(std::span<const std::uint8_t> indexBundleBytes,
                                               std::shared_ptr<OodleCodec> codec,
                                               BundleResolver bundleResolver,
                                               std::string_view bundlePathPrefix,
                                               const IndexDiagnostics& indexDiagnostics,
                                               const BundleIndex* pathSource,
                                               bool parseDirectoryPaths) {
    // Checked before any work, because the codec is dereferenced for decompression before it is
    // moved into the index.
    if (!codec) Throw(ErrorKind::ArgumentNull, "Value cannot be null.", "codec");
    if (!bundleResolver) Throw(ErrorKind::ArgumentNull, "Value cannot be null.", "bundleResolver");
    StageClock clock(indexDiagnostics);
    auto content = BundleContainer::Parse(indexBundleBytes)->ReadAll(*codec);
    clock.Report("decompress index bundle");
    return Loader::FromContent(std::move(content), std::move(codec), std::move(bundleResolver),
                               bundlePathPrefix, clock, pathSource, parseDirectoryPaths);
}

std::unique_ptr<BundleIndex> BundleIndex::Load(std::vector<std::uint8_t>&& indexBundleBytes,
                                               std::shared_ptr<OodleCodec> codec,
                                               BundleResolver bundleResolver,
                                               std::string_view bundlePathPrefix,
                                               const IndexDiagnostics& indexDiagnostics,
                                               const BundleIndex* pathSource,
                                               bool parseDirectoryPaths) {
    if (!codec) Throw(ErrorKind::ArgumentNull, "Value cannot be null.", "codec");
    if (!bundleResolver) Throw(ErrorKind::ArgumentNull, "Value cannot be null.", "bundleResolver");
    StageClock clock(indexDiagnostics);
    std::vector<std::uint8_t> content;
    {
        // The inner scope ends the life of the compressed bytes right after decompression, so they
        // do not add to peak memory while a million records are built.
        const auto owned = std::move(indexBundleBytes);
        content = BundleContainer::Parse(std::span<const std::uint8_t>(owned))->ReadAll(*codec);
    }
    clock.Report("decompress index bundle");
    return Loader::FromContent(std::move(content), std::move(codec), std::move(bundleResolver),
                               bundlePathPrefix, clock, pathSource, parseDirectoryPaths);
}

std::unique_ptr<BundleIndex> BundleIndex::Open(const std::string& indexPath,
                                               std::shared_ptr<OodleCodec> codec) {
    if (IsBlank(indexPath))
        Throw(ErrorKind::Argument,
              "The value cannot be an empty string or composed entirely of whitespace.", "indexPath");
    std::error_code ec;
    // Made absolute so that parent_path() names a real folder: "_.index.bin" alone has an empty
    // parent, but opened from /data it becomes /data/_.index.bin with parent /data. If this fails,
    // the path is used as given.
    auto full = std::filesystem::absolute(indexPath, ec);
    if (ec) full = indexPath;
    auto bytes = ReadWholeFile(full);
    return Load(std::move(bytes), std::move(codec), LooseBundleSource(full.parent_path()));
}

// Returns the finished index, so the caller waits for the whole load. The token reaches only the
// file read; decompression and parsing do not look at it.
std::unique_ptr<BundleIndex> BundleIndex::OpenFromGgpkAsync(
    const GgpkArchive& archive, std::shared_ptr<OodleCodec> codec, std::string_view bundlePathPrefix,
    std::stop_token token, const IndexDiagnostics& indexDiagnostics, const BundleIndex* pathSource,
    bool parseDirectoryPaths) {
    const GgpkFile* file = archive.TryGetFile("Bundles2/_.index.bin");
    if (file == nullptr)
        Throw(ErrorKind::FileNotFound, "Could not find Bundles2/_.index.bin in GGPK.");
    auto bytes = archive.ReadFileBytesAsync(*file, token);
    return Load(std::move(bytes), std::move(codec), GgpkBundleSource(archive), bundlePathPrefix,
                indexDiagnostics, pathSource, parseDirectoryPaths);
}

// Rebuilds full paths from the path data, hashes each and gives it to the record with that hash.
// Returns the number of file entries that matched no record; entries dropped by the prefix are not
// counted. Without directory records or path data, the whole size of the hash lookup is returned.
std::int32_t BundleIndex::ParseDirectoryPaths(std::string_view bundlePathPrefix) {
    if (directoryRecords_.empty() || directoryPathData_.empty())
        return std::int32_t(filesByHash_.Size());

    const auto data = BundleContainer::Parse(std::span<const std::uint8_t>(directoryPathData_))
                          ->ReadAll(*codec_);
    const std::string prefix = NormalizePrefix(bundlePathPrefix);
    // front() needs at least one record, which the check at the top ensures.
    const std::uint64_t marker = directoryRecords_.front().PathHash;
    filesByPath_.Reserve(filesByHash_.Size());

    // File entries are resolved in batches: the lookups of one batch are
    // prefetched together, so their memory waits overlap.
    struct Pending {
        std::uint64_t pathHash;   // the game's hash of the full bytes
        std::uint64_t byHashKey;  // FilesByHash's hash of it
        std::uint64_t byPathKey;  // FilesByPath's hash of the decoded path
        // Kept as offsets, not as a view, because batchText may reallocate while later paths of
        // the batch are appended.
        std::size_t at, size;     // the decoded path in batchText
    };
    constexpr std::size_t kBatch = 64;
    std::vector<Pending> batch;
    batch.reserve(kBatch);
    std::string batchText;
    std::int32_t unresolved = 0;
    // The prefetches go from slot to entry to record because each step needs what the one before
    // it brought in. Assignment comes last, when the memory is likely to be cached.
    auto flush = [&] {
        for (auto& p : batch) {
            filesByHash_.PrefetchSlot(p.byHashKey);
            filesByPath_.PrefetchSlot(p.byPathKey);
        }
        for (const auto& p : batch) filesByHash_.PrefetchEntry(p.byHashKey);
        for (const auto& p : batch) filesByHash_.PrefetchRecord(p.byHashKey);
        for (const auto& p : batch) {
            BundleFile* file = filesByHash_.Find(p.pathHash, p.byHashKey);
            if (file == nullptr) {
                ++unresolved;
                continue;
            }
            AssignPath(*file, std::string_view(batchText).substr(p.at, p.size), p.byPathKey);
        }
        // Both are cleared together, since the offsets in batch refer to batchText. AssignPath
        // must have stored its own copy of the text by now.
        batch.clear();
        batchText.clear();
    };

    std::vector<std::vector<std::uint8_t>> bases;  // reused across records; baseCount are live
    std::size_t baseCount = 0;
    std::vector<std::uint8_t> full;
    const std::uint8_t* const begin = data.data();
    const std::uint8_t* const dataEnd = begin + data.size();

    for (std::size_t r = 0; r < directoryRecords_.size(); ++r) {
        const auto& record = directoryRecords_[r];
        // Both values are known to be non-negative before the casts, and their 64-bit sum cannot
        // wrap.
        if (record.Offset < 0 || record.Size < 0 ||
            std::uint64_t(record.Offset) + std::uint64_t(record.Size) > data.size())
            Throw(ErrorKind::InvalidData,
                  "Bundle directory record " + std::to_string(r) + " (offset " +
                      std::to_string(record.Offset) + ", size " + std::to_string(record.Size) +
                      ") lies outside the " + std::to_string(data.size()) + " bytes of path data.");
        // Bases belong to one directory record and are never carried into the next. Only the count
        // is reset, so the buffers keep their capacity.
        baseCount = 0;
        bool basePhase = false;
        const std::uint8_t* at = begin + record.Offset;
        const std::uint8_t* const end = at + record.Size;
        // The signed difference also ends the loop when the last string ran past the record's end.
        // One to three leftover bytes are ignored.
        while (end - at >= 4) {
            std::int32_t word;
            // Words follow strings of varying length and may be unaligned, so they are copied out
            // rather than read through a cast pointer.
            std::memcpy(&word, at, 4);
            at += 4;
            if (word == 0) {
                // A zero word switches between defining bases and listing files. For example: 0, 1
                // "art/", 1 "ui/", 0, 2 "a.dds" stores "art/" and "art/ui/" as bases, then yields
                // the file "art/ui/a.dds".
                basePhase = !basePhase;
                if (basePhase) baseCount = 0;
                continue;
            }
            // The string may run past the record's range, not past the data.
            const auto* zero = static_cast<const std::uint8_t*>(std::memchr(at, 0, std::size_t(dataEnd - at)));
            if (zero == nullptr)
                Throw(ErrorKind::InvalidData, "Unterminated path string in bundle directory data.");
            const std::span<const std::uint8_t> tail(at, std::size_t(zero - at));
            at = zero + 1;

            // Words number the bases from 1. Widening first keeps the subtraction from overflowing
            // on the smallest int32; negative words are rejected. A number past the live bases is
            // no error: the string then stands alone, as the first base does.
            const std::int64_t base = std::int64_t(word) - 1;
            CheckNonNegative(base, "index");
            std::span<const std::uint8_t> bytes = tail;
            if (std::uint64_t(base) < baseCount) {
                const auto& head = bases[std::size_t(base)];
                full.assign(head.begin(), head.end());
                full.insert(full.end(), tail.begin(), tail.end());
                bytes = full;
            }

            if (basePhase) {
                // bytes views either data or full, never an element of bases, so growing bases
                // here cannot invalidate it.
                if (baseCount == bases.size()) bases.emplace_back();
                bases[baseCount++].assign(bytes.begin(), bytes.end());
                continue;
            }
            // Applied to files only, since a base may be shorter than the prefix and still lead to
            // matching files. Skipping before the hash saves that work.
            if (!prefix.empty() && !StartsWithIgnoringAsciiCase(bytes, prefix)) continue;

            // Hashed over the untouched bytes, before slashes are trimmed or turned, because the
            // record's hash covers the full path as stored.
            const std::uint64_t pathHash = ComputePathHash(bytes, marker);
            const std::string_view trimmed = TrimSlashes(bytes);
            const std::size_t textAt = batchText.size();
            batchText.append(trimmed);
            if (trimmed.find('\\') != std::string_view::npos)
                std::replace(batchText.begin() + std::ptrdiff_t(textAt), batchText.end(), '\\', '/');
            const std::string_view text = std::string_view(batchText).substr(textAt);
            // The path key must come from the text after slash replacement, the same text
            // AssignPath later stores.
            batch.push_back(Pending{pathHash, BundleFilesByHash::Hash(pathHash),
                                    BundleFilesByPath::Hash(text), textAt, text.size()});
            if (batch.size() == kBatch) flush();
        }
    }
    // Resolves the last batch, which may hold fewer than 64 entries.
    flush();
    return unresolved;
}

// byPathKey must be the path lookup's hash of path. The old entry is removed only if it still
// points to this record, as another record may have taken that path since.
void BundleIndex::AssignPath(BundleFile& file, std::string_view path, std::uint64_t byPathKey) {
    // While loading, a record is in the path lookup only under a path it got
    // here; a second path for it (an equal hash) takes over that entry.
    if (file.HasPath() && filesByPath_.Find(file.Path()) == &file) filesByPath_.Remove(file.Path());
    file.AdoptPath(StorePath(path));
    // Set gets only the record and the key, so the new path has to be on the record first.
    filesByPath_.Set(&file, byPathKey);
}

// Matches records by path hash and takes the source's paths as they are; no prefix is applied.
// source must be another index, since the loop walks its path lookup while filling this one.
void BundleIndex::CopyDirectoryPaths(const BundleIndex& source) {
    filesByPath_.Reserve(source.filesByPath_.Size());
    // In batches, as the parse does: the source records, their paths and the
    // lookups of one batch are prefetched stage by stage so that their memory
    // waits overlap. One at a time, the copy of 1,000,000 paths took 1.05 s
    // against 0.55 s for parsing them (bench/engine_bench, BM_DeferredReopen).
    constexpr std::size_t kBatch = 64;
    struct Pending {
        const BundleFile* from;
        std::uint64_t byHashKey;
        std::uint64_t byPathKey;
    };
    std::array<Pending, kBatch> batch{};
    auto next = source.filesByPath_.begin();
    const auto end = source.filesByPath_.end();
    while (next != end) {
        std::size_t n = 0;
        // Takes up to 64 records: 1000 paths make 15 full batches and one of 40. Only the first n
        // elements of batch are valid afterwards.
        for (; next != end && n < kBatch; ++next, ++n) {
            batch[n].from = *next;
            __builtin_prefetch(batch[n].from);
        }
        for (std::size_t i = 0; i < n; ++i) {
            batch[i].byHashKey = BundleFilesByHash::Hash(batch[i].from->PathHash);
            filesByHash_.PrefetchSlot(batch[i].byHashKey);
            __builtin_prefetch(batch[i].from->Path().data());
        }
        for (std::size_t i = 0; i < n; ++i) {
            // Hashing reads the path text, which is why the previous stage requested it.
            batch[i].byPathKey = BundleFilesByPath::Hash(batch[i].from->Path());
            filesByPath_.PrefetchSlot(batch[i].byPathKey);
            filesByHash_.PrefetchEntry(batch[i].byHashKey);
        }
        for (std::size_t i = 0; i < n; ++i) filesByHash_.PrefetchRecord(batch[i].byHashKey);
        for (std::size_t i = 0; i < n; ++i) {
            BundleFile* file = filesByHash_.Find(batch[i].from->PathHash, batch[i].byHashKey);
            // A source path whose hash is unknown here is skipped without being counted.
            if (file != nullptr) AssignPath(*file, batch[i].from->Path(), batch[i].byPathKey);
        }
    }
}

}  // namespace VuVereZaz
