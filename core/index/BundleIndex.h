// The bundle index: which bundle, offset and size each game file has. Loads
// "_.index.bin", resolves paths from its compact path data, looks files up by
// hash or path, writes itself back in its own order, and reads file contents
// through the bundles with a one-entry cache of parsed containers.
//
// The model carries no lock: writers change it while no other archive
// operation runs. Only the container cache is locked.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/bundles/BundleContainer.h"
#include "core/bundles/BundleContainerCache.h"
#include "core/index/BundleFileMaps.h"
#include "core/index/BundleIndexReader.h"
#include "core/index/BundleRecords.h"
#include "core/bundles/BundleSources.h"
#include "core/index/BundleWriteRecords.h"
#include "core/bundles/OodleCodec.h"
#include "core/index/PathArena.h"

namespace VuVereZaz {

// Receives each load stage's name and the time of that stage alone.
using IndexDiagnostics = std::function<void(std::string_view stage, std::chrono::nanoseconds elapsed)>;
// Receives a file and its content; the view is valid only during the call.
using BundleFileHandler =
    std::function<void(const BundleFile& file, std::span<const std::uint8_t> content, std::stop_token)>;
// Receives the running count of handled files.
using FileProgress = std::function<void(std::int32_t handled)>;

class BundleIndex {
public:
    using DirectoryPathRecord = BundleIndexReader::DirectoryPathRecord;

    static constexpr std::uint64_t kFnv1aMarker = 0x07E47507B4A92E53ULL;
    static constexpr std::uint64_t kMurmurMarker = 0xF42A94E69CFF42FEULL;
    static constexpr std::uint64_t kMurmurSeed = 0x1337B33FULL;
    // Grouped reads never run more bundles at once than this.
    static constexpr std::int32_t kMaxParallelism = 64;

    BundleIndex(std::shared_ptr<OodleCodec> codec, BundleResolver bundleResolver);
    ~BundleIndex();
    BundleIndex(const BundleIndex&) = delete;
    BundleIndex& operator=(const BundleIndex&) = delete;

    // --- loading ---------------------------------------------------------------
    // indexBundleBytes: the whole "_.index.bin" (a bundle container). Only paths
    // inside bundlePathPrefix are resolved when it is not blank. pathSource, when
    // given, supplies resolved paths instead of decoding them.
    static std::unique_ptr<BundleIndex> Load(std::span<const std::uint8_t> indexBundleBytes,
                                             std::shared_ptr<OodleCodec> codec,
                                             BundleResolver bundleResolver,
                                             std::string_view bundlePathPrefix = {},
                                             const IndexDiagnostics& indexDiagnostics = {},
                                             const BundleIndex* pathSource = nullptr,
                                             bool parseDirectoryPaths = true);
    // As above, freeing the file's bytes as soon as they are decompressed.
    static std::unique_ptr<BundleIndex> Load(std::vector<std::uint8_t>&& indexBundleBytes,
                                             std::shared_ptr<OodleCodec> codec,
                                             BundleResolver bundleResolver,
                                             std::string_view bundlePathPrefix = {},
                                             const IndexDiagnostics& indexDiagnostics = {},
                                             const BundleIndex* pathSource = nullptr,
                                             bool parseDirectoryPaths = true);
    // A standalone index file; bundles are read from the folder that holds it.
    static std::unique_ptr<BundleIndex> Open(const std::string& indexPath,
                                             std::shared_ptr<OodleCodec> codec);

    // The index stored in an open package; bundles are read from its
    // "Bundles2" folder, so the archive must outlive the reads.
    static std::unique_ptr<BundleIndex> OpenFromGgpkAsync(const GgpkArchive& archive,
                                                          std::shared_ptr<OodleCodec> codec,
                                                          std::string_view bundlePathPrefix = {},
                                                          std::stop_token token = {},
                                                          const IndexDiagnostics& indexDiagnostics = {},
                                                          const BundleIndex* pathSource = nullptr,
                                                          bool parseDirectoryPaths = true);

    // --- the model -------------------------------------------------------------
    BundleFilesByHash& FilesByHash() noexcept { return filesByHash_; }
    const BundleFilesByHash& FilesByHash() const noexcept { return filesByHash_; }
    BundleFilesByPath& FilesByPath() noexcept { return filesByPath_; }
    const BundleFilesByPath& FilesByPath() const noexcept { return filesByPath_; }
    std::deque<BundleRecord>& Bundles() noexcept { return bundles_; }
    const std::deque<BundleRecord>& Bundles() const noexcept { return bundles_; }
    const std::vector<DirectoryPathRecord>& DirectoryRecords() const noexcept { return directoryRecords_; }
    const std::vector<std::uint8_t>& DirectoryPathData() const noexcept { return directoryPathData_; }
    const BundleDirectory& Root() const noexcept { return root_; }
    std::int32_t PathParseFailures() const noexcept { return pathParseFailures_; }

    // Every resolved path in index order, as the record it maps to holds it.
    BundleFilePathsView FilePaths() const { return BundleFilePathsView(filesByPath_); }
    // Every file record in index order, one per path hash.
    BundleFilesView Files() const { return BundleFilesView(filesByHash_); }

    // Appends a bundle with the next Index.
    BundleRecord& AddBundle(std::string name, std::int32_t uncompressedSize);
    // A new record owned by the index, its path the hexadecimal hash, in no map or list.
    BundleFile& CreateFile(std::uint64_t pathHash);

    // --- lookups and hashes ----------------------------------------------------
    // Slashes either way, leading and trailing ones ignored, case ignored.
    BundleFile* TryGetFile(std::string_view path) const;
    std::uint64_t GetPathHashMarker() const;
    static std::uint64_t ComputePathHash(std::span<const std::uint8_t> pathBytes, std::uint64_t marker);
    static std::uint64_t MurmurHash64A(std::span<const std::uint8_t> bytes, std::uint64_t seed);
    static std::uint64_t Fnv1a64PathHash(std::span<const std::uint8_t> bytes);
    static std::string FormatHash(std::uint64_t hash);  // 16 upper-case hex digits

    // The decompressed index content for the current model.
    std::vector<std::uint8_t> SerializeIndex() const;
    // Whether a record of the index on disk (as loaded, or as last written)
    // lies in the bundle. Such a bundle must keep its bytes until another
    // index is in place, whatever the model says now.
    bool IsBundleOnDisk(const BundleRecord& bundle) const;
    // The model has just been written as the index on disk.
    void NoteIndexWritten();

    // --- reading files ---------------------------------------------------------
    void SetBundleResolver(BundleResolver bundleResolver);
    const std::shared_ptr<OodleCodec>& Codec() const noexcept { return codec_; }
    BundleContainerCache& ContainerCache() noexcept { return cache_; }

    std::shared_ptr<BundleContainer> GetBundleContainerAsync(const std::string& bundlePath,
                                                             std::stop_token token = {});
    std::vector<std::uint8_t> ReadFileBytesAsync(const BundleFile& file, std::stop_token token = {});
    std::vector<std::uint8_t> ReadFileBytesAsync(const BundleFile& file, std::int64_t offset,
                                                 std::int64_t length, std::stop_token token = {});
    // Reads files bundle by bundle (bundles in order of first appearance, files
    // in input order within one), each bundle decoded once. With a limit of 2 or
    // more up to that many bundles (at most kMaxParallelism) run at once; the
    // first failure stops the rest. Returns the count given to progress (0 without one).
    std::int32_t ReadFilesGroupedByBundleAsync(std::span<const BundleFile* const> files,
                                               const BundleFileHandler& fileHandler,
                                               const FileProgress& progress,
                                               std::int32_t parallelism, std::stop_token token = {});

    // Empty the container cache; the index stays usable.
    void Dispose();
    void ClearBundleCache();

    // --- the tool's own bundles and the batch writers ------------------------
    // Defined in CustomBundleStore.cpp and BundleIndexWriters.cpp. The
    // writers leave the model unchanged when they fail.
    //
    // "VuVereZaz_" (letters in any case) followed by one plain file-name component.
    static bool IsCustomBundleRecord(const BundleRecord& bundle);
    // "Bundles2/VuVereZaz_<name>.bundle.bin" gives "VuVereZaz_<name>".
    static bool TryGetCustomBundleName(std::string_view packagePath, std::string& name);
    // The decimal number after the prefix; INT32_MAX when there is none.
    static std::int32_t GetCustomBundleNumber(const BundleRecord& bundle);
    // '\' to '/', outer '/' trimmed, lower-cased.
    static std::string NormalizeNewBundlePath(std::string_view path);

    BundleBatchReplaceResult ReplaceFilesBytesInGgpkCustomBundlesAsync(
        GgpkArchive* archive, std::span<const BundleFileReplacement> replacements,
        const BundleBatchProgressSink& progress, bool compareUnchanged, std::stop_token token = {},
        const BundleWriteStageCallback& stage = {});
    BundleBatchReplaceResult ReplaceFilesBytesInLooseCustomBundlesAsync(
        const std::string& indexPath, std::span<const BundleFileReplacement> replacements,
        const BundleBatchProgressSink& progress, bool compareUnchanged, std::stop_token token = {},
        const BundleWriteStageCallback& stage = {});
    BundleBatchReplaceResult AddFilesBytesInGgpkCustomBundlesAsync(
        GgpkArchive* archive, std::span<const BundlePathAddition> additions,
        const BundleBatchProgressSink& progress, std::stop_token token = {},
        const BundleWriteStageCallback& stage = {});
    BundleBatchReplaceResult AddFilesBytesInLooseCustomBundlesAsync(
        const std::string& indexPath, std::span<const BundlePathAddition> additions,
        const BundleBatchProgressSink& progress, std::stop_token token = {},
        const BundleWriteStageCallback& stage = {});
    std::int32_t RemoveFilesFromGgpkIndexAsync(GgpkArchive* archive, std::span<const std::string> paths,
                                               std::stop_token token = {});
    std::int32_t RemoveFilesFromLooseIndexAsync(const std::string& indexPath,
                                                std::span<const std::string> paths,
                                                std::stop_token token = {});

private:
    friend class BundleFile;
    struct Loader;

    std::string_view StorePath(std::string_view path) { return paths_.Store(path); }
    void AssignPath(BundleFile& file, std::string_view path, std::uint64_t byPathKey);
    std::int32_t ParseDirectoryPaths(std::string_view bundlePathPrefix);
    void CopyDirectoryPaths(const BundleIndex& source);

    std::shared_ptr<OodleCodec> codec_;
    BundleResolver resolver_;
    BundleContainerCache cache_;

    PathArena paths_;
    std::deque<BundleFile> fileStore_;
    std::deque<BundleRecord> bundles_;
    // By bundle Index: bundles the index on disk points into.
    std::vector<bool> bundlesOnDisk_;
    BundleFilesByHash filesByHash_;
    BundleFilesByPath filesByPath_;
    std::vector<DirectoryPathRecord> directoryRecords_;
    std::vector<std::uint8_t> directoryPathData_;
    BundleDirectory root_;
    std::int32_t pathParseFailures_ = 0;
};

}  // namespace VuVereZaz
