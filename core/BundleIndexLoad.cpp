// Loading "_.index.bin": bundle and file records, directory records, and the
// paths decoded from the compact path data. A million records load here, so
// the hot loops work on raw bytes and touch text only for known hashes.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/BundleIndex.h"
#include "core/GgpkArchive.h"
#include "core/Hash.h"
#include "core/RangeChecks.h"
#include "core/TwError.h"

namespace VuVereZaz {
namespace {

// Reports each stage with its own elapsed time, then restarts the clock.
class StageClock {
public:
    // The sink is held by reference, so it must outlive the clock.
    explicit StageClock(const IndexDiagnostics& sink) : sink_(sink) {}
    void Report(std::string_view stage) {
        if (!sink_) return;
        const auto now = std::chrono::steady_clock::now();
        sink_(stage, std::chrono::duration_cast<std::chrono::nanoseconds>(now - started_));
        // The clock is read again after the sink returns, so time spent inside the sink is not
        // charged to the next stage.
        started_ = std::chrono::steady_clock::now();
    }

private:
    const IndexDiagnostics& sink_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

// Empty text counts as blank, since all_of is true for an empty range. The unsigned char parameter
// matters: isspace is undefined for negative values, which a plain char above 127 can give.
bool IsBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

// "Art\2D\\" becomes "Art/2D/". The one closing slash makes the prefix match whole folder names,
// so "Art/2D/" does not let "Art/2DItems/x" through. A blank prefix gives an empty string, which
// turns filtering off.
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
    // The result is a view into bytes and lasts no longer than that buffer. Inner backslashes stay
    // here, and ParseDirectoryPaths replaces them afterwards. A path made of slashes alone gives
    // an empty view.
    std::size_t begin = 0, end = bytes.size();
    while (begin < end && (bytes[begin] == '/' || bytes[begin] == '\\')) ++begin;
    while (end > begin && (bytes[end - 1] == '/' || bytes[end - 1] == '\\')) --end;
    return {reinterpret_cast<const char*>(bytes.data()) + begin, end - begin};
}

}  // namespace

// As a nested type, the loader can fill the private members of BundleIndex directly.
struct BundleIndex::Loader {
    static std::unique_ptr<BundleIndex> FromContent(std::vector<std::uint8_t> content,
                                                    std::shared_ptr<OodleCodec> codec,
                                                    BundleResolver resolver,
                                                    std::string_view bundlePathPrefix,
                                                    StageClock& clock, const BundleIndex* pathSource,
                                                    bool parseDirectoryPaths) {
        // The reader runs over content from front to back: bundle records, file records, directory
        // records, then path data. The sections carry no positions of their own here, so the reads
        // must stay in this order.
        BundleIndexReader reader(content);

        const std::int32_t bundleCount = reader.ReadInt32();
        if (bundleCount < 0) ThrowOverflow();
        // Even a bundle with an empty name takes 8 bytes, so 1000 bundles need at least 8000. The
        // product is formed in 64 bits because the largest 32-bit count times 8 would overflow.
        reader.EnsureAvailable(std::int64_t(bundleCount) * 8);  // a length and a size each
        auto index = std::make_unique<BundleIndex>(std::move(codec), std::move(resolver));
        for (std::int32_t i = 0; i < bundleCount; ++i) {
            std::string name = reader.ReadString(reader.ReadInt32());
            const std::int32_t size = reader.ReadInt32();
            index->AddBundle(std::move(name), size);
        }
        clock.Report("parse bundle records");

        const std::int32_t fileCount = reader.ReadInt32();
        if (fileCount < 0)
            Throw(ErrorKind::ArgumentOutOfRange,
                  "capacity ('" + std::to_string(fileCount) + "') must be a non-negative value.",
                  "capacity");
        // A file record is 8 bytes of hash and three 4-byte numbers, so 3 files need 60 bytes.
        // This check comes before the Reserve, so that a damaged count does not first ask for a
        // huge table.
        reader.EnsureAvailable(std::int64_t(fileCount) * 20);
        index->filesByHash_.Reserve(std::size_t(fileCount));
        // Gathered after the last AddBundle, so that a file record's bundle number can be used
        // directly as a position in this table.
        std::vector<BundleRecord*> bundles;
        bundles.reserve(index->bundles_.size());
        for (auto& bundle : index->bundles_) bundles.push_back(&bundle);
        for (std::int32_t i = 0; i < fileCount; ++i) {
            const std::uint64_t hash = reader.ReadUInt64();
            const std::int32_t bundleIndex = reader.ReadInt32();
            const std::int32_t offset = reader.ReadInt32();
            const std::int32_t size = reader.ReadInt32();
            // With 5 bundles, numbers 0 to 4 pass. The check must come before bundles is indexed
            // below.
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
            // The bundle and the hash table both keep this address, so fileStore_ must not move
            // its elements as it grows.
            file.Bundle->Files.push_back(&file);
            index->filesByHash_.Set(hash, &file);
        }
        clock.Report("parse file records");

        index->directoryRecords_ = reader.ReadDirectoryRecords(reader.ReadInt32());
        index->directoryPathData_ = reader.ReadRemainingBytes();
        // The reader still refers to this buffer, so nothing may be read through it from here on.
        content = {};  // the records are read; only the path data is kept
        clock.Report("read directory records");

        // Counted from the hash table and not from fileCount, so the failure figures below are
        // measured against the hashes that can be looked up.
        const auto total = std::int32_t(index->filesByHash_.Size());
        if (!parseDirectoryPaths) {
            // With path parsing turned off, each hash counts as a failure and AssignHashPaths
            // names the files by their hashes.
            index->pathParseFailures_ = total;
            AssignHashPaths(*index);
            clock.Report("skip directory paths");
        } else if (pathSource != nullptr) {
            index->CopyDirectoryPaths(*pathSource);
            // 1000 hashes with 990 copied paths leave 10 failures.
            index->pathParseFailures_ = total - std::int32_t(index->filesByPath_.Size());
            AssignHashPaths(*index);
            clock.Report("copy directory paths");
        } else {
            // This figure counts path entries that matched no file, unlike the copy branch above,
            // which counts hashes left without a path.
            index->pathParseFailures_ = index->ParseDirectoryPaths(bundlePathPrefix);
            AssignHashPaths(*index);
            clock.Report("parse directory paths");
        }
        return index;
    }

    // Records whose path no entry produced show their hash as their path.
    static void AssignHashPaths(BundleIndex& index) {
        // A null data pointer marks a path that has not been set, so this must run after the paths
        // are parsed or copied. Hash names are not entered in filesByPath_ here.
        for (BundleFile& file : index.fileStore_)
            if (file.path_.data() == nullptr) file.path_ = index.StorePath(FormatHash(file.PathHash));
    }
};

// This overload leaves the compressed bytes with the caller, who must keep them alive during the
// call.
std::unique_ptr<BundleIndex> BundleIndex::Load(std::span<const std::uint8_t> indexBundleBytes,
                                               std::shared_ptr<OodleCodec> codec,
                                               BundleResolver bundleResolver,
                                               std::string_view bundlePathPrefix,
                                               const IndexDiagnostics& indexDiagnostics,
                                               const BundleIndex* pathSource,
                                               bool parseDirectoryPaths) {
    if (!codec) Throw(ErrorKind::ArgumentNull, "Value cannot be null.", "codec");
    if (!bundleResolver) Throw(ErrorKind::ArgumentNull, "Value cannot be null.", "bundleResolver");
    StageClock clock(indexDiagnostics);
    // The codec is used here through its pointer, so it can be moved into the loader only
    // afterwards.
    auto content = BundleContainer::Parse(indexBundleBytes)->ReadAll(*codec);
    clock.Report("decompress index bundle");
    return Loader::FromContent(std::move(content), std::move(codec), std::move(bundleResolver),
                               bundlePathPrefix, clock, pathSource, parseDirectoryPaths);
}

// This overload takes over the compressed buffer, so that it can be freed before the records are
// built and does not add to the memory in use while they are.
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
        // Moving the bytes into a local of this block frees them at its closing brace, once
        // content holds the decompressed copy.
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
    // A bare file name has an empty parent path. Making it absolute first gives the loose bundle
    // source a real folder; if that fails, the path is used as given.
    auto full = std::filesystem::absolute(indexPath, ec);
    if (ec) full = indexPath;
    auto bytes = ReadWholeFile(full);
    return Load(std::move(bytes), std::move(codec), LooseBundleSource(full.parent_path()));
}

// The token goes to the reading of the index file alone. Decompressing and parsing then run to the
// end inside this call, even if a stop is requested meanwhile.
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

// Returns the number of file entries whose hash is not in filesByHash_. Entries outside the prefix
// are skipped uncounted. Without directory records or path data, the whole hash count is returned.
// filesByHash_ must be filled before this runs.
std::int32_t BundleIndex::ParseDirectoryPaths(std::string_view bundlePathPrefix) {
    if (directoryRecords_.empty() || directoryPathData_.empty())
        return std::int32_t(filesByHash_.Size());

    const auto data = BundleContainer::Parse(std::span<const std::uint8_t>(directoryPathData_))
                          ->ReadAll(*codec_);
    const std::string prefix = NormalizePrefix(bundlePathPrefix);
    // The first directory record's hash is handed to ComputePathHash with each path, so the whole
    // index is hashed under the same marker.
    const std::uint64_t marker = directoryRecords_.front().PathHash;
    filesByPath_.Reserve(filesByHash_.Size());

    std::int32_t unresolved = 0;
    // Slots beyond baseCount hold old text from earlier records. Keeping them lets assign reuse
    // their memory instead of allocating for each base.
    std::vector<std::vector<std::uint8_t>> bases;  // reused across records, emptied logically
    std::size_t baseCount = 0;
    std::vector<std::uint8_t> full;
    std::string decoded;
    const std::uint8_t* const begin = data.data();
    const std::uint8_t* const dataEnd = begin + data.size();

    for (std::size_t r = 0; r < directoryRecords_.size(); ++r) {
        const auto& record = directoryRecords_[r];
        // Both numbers are known to be non-negative when they are widened, and the 64-bit sum
        // cannot wrap as a 32-bit one could.
        if (record.Offset < 0 || record.Size < 0 ||
            std::uint64_t(record.Offset) + std::uint64_t(record.Size) > data.size())
            Throw(ErrorKind::InvalidData,
                  "Bundle directory record " + std::to_string(r) + " (offset " +
                      std::to_string(record.Offset) + ", size " + std::to_string(record.Size) +
                      ") lies outside the " + std::to_string(data.size()) + " bytes of path data.");
        baseCount = 0;
        bool basePhase = false;
        const std::uint8_t* at = begin + record.Offset;
        const std::uint8_t* const end = at + record.Size;
        // A record is a run of 4-byte words, each non-zero one followed by a zero-terminated
        // string. For example 0, 1 "Art/", 1 "2D/", 0, 2 "a.dds" stores the bases "Art/" and
        // "Art/2D/", then yields the file "Art/2D/a.dds". One to three leftover bytes end the
        // record.
        while (end - at >= 4) {
            std::int32_t word;
            // memcpy is needed because strings of varying length leave the words unaligned.
            std::memcpy(&word, at, 4);
            at += 4;
            if (word == 0) {
                // A zero word switches between building bases and listing files. Entering the base
                // phase drops the earlier bases; leaving it keeps them, as the file entries that
                // follow refer to them.
                basePhase = !basePhase;
                if (basePhase) baseCount = 0;
                continue;
            }
            // The search is bounded by the end of all path data, not by the record's end. If a
            // string runs past the record, end - at turns negative and the loop stops.
            const auto* zero = static_cast<const std::uint8_t*>(std::memchr(at, 0, std::size_t(dataEnd - at)));
            if (zero == nullptr)
                Throw(ErrorKind::InvalidData, "Unterminated path string in bundle directory data.");
            const std::span<const std::uint8_t> tail(at, std::size_t(zero - at));
            at = zero + 1;

            // Words count bases from 1, so word 1 means base 0. Negative words are rejected below.
            const std::int64_t base = std::int64_t(word) - 1;
            if (base < 0)
                Throw(ErrorKind::ArgumentOutOfRange,
                      "index ('" + std::to_string(base) + "') must be a non-negative value.", "index");
            std::span<const std::uint8_t> bytes = tail;
            // A number at or beyond baseCount means there is no base and the tail is the whole
            // text, which is how the first base of a phase is written. Comparing with bases.size()
            // instead would pick up old text.
            if (std::uint64_t(base) < baseCount) {
                const auto& head = bases[std::size_t(base)];
                // The joined text goes into its own buffer, so it does not depend on bases, which
                // may grow just below.
                full.assign(head.begin(), head.end());
                full.insert(full.end(), tail.begin(), tail.end());
                bytes = full;
            }

            if (basePhase) {
                if (baseCount == bases.size()) bases.emplace_back();
                bases[baseCount++].assign(bytes.begin(), bytes.end());
                continue;
            }
            // The filter applies to file entries and not to bases, because a base such as "Art/"
            // can be shorter than the prefix and still lead to paths that match it.
            if (!prefix.empty() && !StartsWithIgnoringAsciiCase(bytes, prefix)) continue;
            // The hash is taken over the bytes as stored, before slashes are trimmed or replaced.
            BundleFile* file = filesByHash_.Find(ComputePathHash(bytes, marker));
            if (file == nullptr) {
                ++unresolved;
                continue;
            }
            const std::string_view trimmed = TrimSlashes(bytes);
            // Paths without a backslash skip the copy into decoded.
            if (trimmed.find('\\') == std::string_view::npos) {
                file->SetPath(trimmed);
            } else {
                decoded.assign(trimmed);
                std::replace(decoded.begin(), decoded.end(), '\\', '/');
                file->SetPath(decoded);
            }
            // The key comes from the file after SetPath, not from trimmed, which may view a buffer
            // that the next entry overwrites.
            filesByPath_.Set(file->Path(), file);
        }
    }
    return unresolved;
}

// Takes over paths another index has already decoded, matching files by hash, so the path data
// need not be decompressed and hashed again. Files known only to the source are skipped. No prefix
// is applied, so the result is limited to what the source resolved.
void BundleIndex::CopyDirectoryPaths(const BundleIndex& source) {
    filesByPath_.Reserve(source.filesByPath_.Size());
    for (const auto& entry : source.filesByPath_) {
        BundleFile* file = filesByHash_.Find(entry.file->PathHash);
        if (file == nullptr) continue;
        file->SetPath(entry.key);
        filesByPath_.Set(file->Path(), file);
    }
}

}  // namespace VuVereZaz
