// The one open game archive of the tool: the package (or a standalone index),
// its bundle index and codec, and a queue of edited file contents that a
// flush writes into the tool's own bundles.
//
// Reads and writes share the index and the package, which carry no lock of
// their own for that: reads hold the session shared, while a flush, a
// refresh, a dispose and the apply run's writes (through LockExclusive) hold
// it exclusively, so no read ever sees an index that a writer is changing.
// The package is shared-owned by the session and the index's bundle source,
// so replacing or dropping it never closes it under a read in flight.
//
// The operations named "...Async" block until done and take a stop token:
// callers run them on a background thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/index/BundleIndex.h"
#include "core/package/GgpkArchive.h"
#include "core/bundles/OodleCodec.h"

namespace VuVereZaz {

struct VuZuviRireZorarivStats {
    std::int32_t GgpkFiles = 0;  // 0 for a standalone index
    std::int32_t BundleFilesByHash = 0;
    std::int32_t BundleFilesByPath = 0;
    std::int32_t Bundles = 0;
    std::int32_t PathParseFailures = 0;
    std::chrono::nanoseconds OodleLoadElapsed{};
    std::chrono::nanoseconds ArchiveOpenElapsed{};
    std::chrono::nanoseconds BundleIndexOpenElapsed{};
    std::chrono::nanoseconds TotalElapsed{};

    bool operator==(const VuZuviRireZorarivStats&) const = default;
    // "VuZuviRireZorarivStats { GgpkFiles = 0, ..., TotalElapsed = 00:00:00.1234567 }"
    std::string ToString() const;
};

// One queued content of a file record.
struct PendingBundleWrite {
    BundleFile* File = nullptr;
    std::vector<std::uint8_t> Content;
};

// Where a flush writes: into the package opened writable with its whole tree,
// or, without one, beside the standalone index file.
struct BundleWriteTarget {
    BundleIndex& Index;
    GgpkArchive* WritableArchive;  // null for a standalone index
    const std::string& IndexPath;  // the session's path
};

// Writes one flush's contents into the tool's custom bundles and rewrites the index.
using BundleWritesWriter = std::function<void(const BundleWriteTarget& target,
                                              std::span<const PendingBundleWrite> writes,
                                              std::stop_token token)>;

// Receives one log line; the caller decides where it goes.
using SessionLogSink = std::function<void(std::string_view message)>;

class VuZuviRireZorariv {
public:
    class ExclusiveAccess;

    // path: a package, or a standalone index (a name ending in ".bin", any
    // case). The remaining parameters pass through to the package's index load.
    static std::shared_ptr<VuZuviRireZorariv> OpenAsync(std::string_view path,
                                                        std::string_view oodleLibraryPath,
                                                        std::string_view bundlePathPrefix = {},
                                                        std::stop_token token = {},
                                                        const IndexDiagnostics& indexDiagnostics = {},
                                                        const BundleIndex* pathSource = nullptr,
                                                        bool parseDirectoryPaths = true);

    ~VuZuviRireZorariv();
    VuZuviRireZorariv(const VuZuviRireZorariv&) = delete;
    VuZuviRireZorariv& operator=(const VuZuviRireZorariv&) = delete;

    const std::string& Path() const noexcept { return path_; }
    const std::shared_ptr<OodleCodec>& Codec() const noexcept { return codec_; }
    // The index lives as long as the session. Change or read it directly only
    // while holding the session (LockShared, LockExclusive).
    BundleIndex& Index() noexcept { return *index_; }
    const VuZuviRireZorarivStats& Stats() const noexcept { return stats_; }
    bool IsStandaloneIndex() const noexcept { return standalone_; }
    // The read-only package (null for a standalone index or after Dispose).
    // Holding it keeps its file open.
    std::shared_ptr<GgpkArchive> Archive() const;

    // Reopens the package read-only and points the index at it; returns the
    // time taken, zero for a standalone index.
    std::chrono::nanoseconds RefreshArchiveOnly();

    // The file's current content: its queued write when there is one (a copy),
    // else what the index reads.
    std::vector<std::uint8_t> ReadBundleFile(const BundleFile& file, std::stop_token token = {});
    // Queues content as the file's new content (replacing an earlier queued
    // one) and, with saveImmediately, flushes.
    void QueueBundleFileWrite(BundleFile& file, std::vector<std::uint8_t> content, bool saveImmediately,
                              std::stop_token token = {});
    // Writes every queued content into the archive. When the write fails the
    // contents are queued again, unless newer ones were queued meanwhile.
    void FlushPendingWritesAsync(std::stop_token token = {});

    void ClearBundleCache();
    // Drops queued writes (logging how many), the package and the codec.
    // Later reads and writes fail as disposed.
    void Dispose();

    // Where log lines of the session and its tree go; without one, to the
    // library's warning sink (CoreLog.h).
    void SetLogSink(SessionLogSink sink);
    void Log(std::string_view message) const;

    // Holds the session for reading: flushes, refreshes and exclusive
    // holders wait until it is released.
    std::shared_lock<std::shared_mutex> LockShared() const;
    // Holds the session alone, for writers that change the index or the
    // package directly (the apply and restore runs).
    ExclusiveAccess LockExclusive();

    // Test seam: replaces the custom-bundle writer that flushes use.
    void SetBundleWritesWriterForTesting(BundleWritesWriter writer);

    class ExclusiveAccess {
    public:
        // RefreshArchiveOnly without taking the lock again.
        std::chrono::nanoseconds RefreshArchiveOnly();
        std::shared_ptr<GgpkArchive> Archive() const;

    private:
        friend class VuZuviRireZorariv;
        explicit ExclusiveAccess(VuZuviRireZorariv& session);
        VuZuviRireZorariv* session_;
        std::unique_lock<std::shared_mutex> lock_;
    };

private:
    VuZuviRireZorariv(std::string path, std::shared_ptr<OodleCodec> codec,
                      std::shared_ptr<GgpkArchive> archive, std::unique_ptr<BundleIndex> index,
                      VuZuviRireZorarivStats stats);

    // Queued contents in the order first queued, keyed by record identity.
    class PendingWrites {
    public:
        bool Empty() const noexcept { return entries_.empty(); }
        std::size_t Size() const noexcept { return entries_.size(); }
        const std::vector<std::uint8_t>* Find(const BundleFile* file) const;
        void Set(BundleFile* file, std::vector<std::uint8_t> content);
        std::vector<PendingBundleWrite> TakeAll();
        // Puts back each write whose record has no newer content queued;
        // they keep their places ahead of the newer ones.
        void PutBack(std::vector<PendingBundleWrite> writes);

    private:
        std::vector<PendingBundleWrite> entries_;
        std::unordered_map<const BundleFile*, std::size_t> at_;
    };

    void ThrowIfDisposed() const;
    void CheckOwnFile(const BundleFile& file) const;
    std::chrono::nanoseconds RefreshLocked();

    const std::string path_;
    const std::shared_ptr<OodleCodec> codec_;
    const std::unique_ptr<BundleIndex> index_;
    const VuZuviRireZorarivStats stats_;
    const bool standalone_;

    // Guards the index and the package (see the top).
    mutable std::shared_mutex sessionMutex_;
    std::shared_ptr<GgpkArchive> archive_;
    // Set under both locks, so either one is enough to read it.
    bool disposed_ = false;
    BundleWritesWriter writer_;

    // Guards the queued writes only. Never held while taking sessionMutex_.
    mutable std::mutex pendingMutex_;
    PendingWrites pending_;
    // A flush holds contents taken from the queue: an empty queue is not yet
    // "nothing to write" for a flush asked for meanwhile.
    bool flushing_ = false;

    mutable std::mutex logMutex_;
    SessionLogSink logSink_;
};

// The writer that flushes use unless a test replaces it.
BundleWritesWriter DefaultBundleWritesWriter();

}  // namespace VuVereZaz
