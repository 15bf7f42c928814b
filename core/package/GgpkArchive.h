// The package file (Content.ggpk): its header and directory tree, read once at
// open, lookups by path, positioned content reads, and the writes that replace
// or add files. Content reads may run from many threads at once; writes through
// one archive are serialised, and a writable open holds an exclusive advisory
// lock on the file so that no second writer can interleave.
//
// The operations named "...Async" block until done and take a stop token:
// callers run them on a background thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/base/Digest.h"
#include "core/base/GameEntries.h"

namespace VuVereZaz {

class GgpkArchive;
class GgpkDirectory;

struct GgpkHeader {
    std::uint32_t Version = 0;
    std::int64_t RootDirectoryOffset = 0;
    std::int64_t FirstFreeRecordOffset = 0;

    bool operator==(const GgpkHeader&) const = default;
    // "GgpkHeader { Version = 3, RootDirectoryOffset = 28, FirstFreeRecordOffset = 0 }"
    std::string ToString() const;
};

// One file record. Offsets and lengths change when the file is rewritten, so
// they are read through accessors that see a consistent state.
class GgpkFile : public IGameFile {
public:
    GgpkArchive& Archive() const noexcept { return *archive_; }
    const std::string& Name() const noexcept { return name_; }
    const std::string& Path() const noexcept { return path_; }
    // The directory whose record lists this file.
    GgpkDirectory* Parent() const noexcept { return parent_; }

    Sha256Digest Hash() const;
    std::int64_t Offset() const;
    std::int64_t DataOffset() const;
    std::int32_t DataLength() const;
    // File offset of the 8-byte offset field of this file's entry in its parent.
    std::int64_t EntryOffsetPosition() const;

    // ReplaceFileBytesAsync on the owning archive, without zero padding.
    void ReplaceBytesAsync(std::span<const std::uint8_t> content, std::stop_token token = {});

private:
    friend class GgpkArchive;
    GgpkArchive* archive_ = nullptr;
    GgpkDirectory* parent_ = nullptr;
    std::string name_;
    std::string path_;
    std::string rawName_;  // stored name bytes, kept only when they do not survive UTF-8
    Sha256Digest hash_{};
    std::int64_t offset_ = 0;
    std::int64_t dataOffset_ = 0;
    std::int32_t dataLength_ = 0;
    std::int64_t entryOffsetPosition_ = -1;
};

class GgpkDirectory : public IGameDirectory {
public:
    const std::string& Name() const noexcept { return name_; }
    // Names from the root's children down, joined with '/'; empty for the root.
    const std::string& Path() const noexcept { return path_; }
    // Null for the root.
    GgpkDirectory* Parent() const noexcept { return parent_; }

    Sha256Digest Hash() const;
    std::int64_t Offset() const;
    // -1 for the root.
    std::int64_t EntryOffsetPosition() const;
    // Children in record-offset order as read, then any added later.
    std::vector<GgpkDirectory*> Directories() const;
    std::vector<GgpkFile*> Files() const;

private:
    friend class GgpkArchive;
    GgpkArchive* archive_ = nullptr;
    GgpkDirectory* parent_ = nullptr;
    std::string name_;
    std::string path_;
    std::string rawName_;
    Sha256Digest hash_{};
    std::int64_t offset_ = 0;
    std::int64_t entryOffsetPosition_ = -1;
    std::int64_t recordLength_ = 0;
    std::vector<std::unique_ptr<GgpkDirectory>> directories_;
    std::vector<std::unique_ptr<GgpkFile>> files_;
};

class GgpkArchive {
public:
    struct DirectoryEntry {
        std::uint32_t NameHash = 0;
        std::int64_t Offset = 0;
        bool operator==(const DirectoryEntry&) const = default;
        std::string ToString() const;
    };

    // One entry of a directory record being written.
    struct DirectoryWriteEntry {
        std::string Name;
        std::int64_t Offset = 0;
        Sha256Digest Hash{};
        std::variant<GgpkDirectory*, GgpkFile*> Node;
        bool operator==(const DirectoryWriteEntry&) const = default;
        std::string ToString() const;
    };

    class Reader;

    // writable: read-write with an exclusive advisory lock (an IO failure when
    // another writer holds it). bundlesOnly: only the root's Bundles2 subtree
    // is loaded.
    static std::unique_ptr<GgpkArchive> Open(std::string_view path, bool writable,
                                             bool bundlesOnly);

    ~GgpkArchive();
    GgpkArchive(const GgpkArchive&) = delete;
    GgpkArchive& operator=(const GgpkArchive&) = delete;

    // Closes the file (and releases the write lock). Nothing may use the
    // archive afterwards.
    void Dispose();

    const std::string& FilePath() const noexcept { return path_; }
    bool IsWritable() const noexcept { return writable_; }
    GgpkHeader Header() const;
    GgpkDirectory& Root() const noexcept { return *root_; }
    // Files loaded, i.e. the size of FilesByPath.
    std::size_t FileCount() const;
    // Every loaded file; its order is unspecified.
    std::vector<GgpkFile*> FilesByPath() const;

    // '\' becomes '/', leading and trailing '/' are trimmed, and the path is
    // compared ordinally without regard to case. Null when absent.
    GgpkFile* TryGetFile(std::string_view path) const;

    std::vector<std::uint8_t> ReadFileBytesAsync(const GgpkFile& file,
                                                 std::stop_token token = {}) const;
    std::vector<std::uint8_t> ReadFileBytesAsync(const GgpkFile& file, std::int64_t offset,
                                                 std::int64_t length,
                                                 std::stop_token token = {}) const;

    // ---- Writing (archive opened writable) ----

    // Same length: rewritten in place. Shorter with allowZeroPadding: in place,
    // zero-filled to the old length. Otherwise a new record is appended and the
    // parent's entry is pointed at it.
    void ReplaceFileBytesAsync(GgpkFile* file, std::span<const std::uint8_t> content,
                               bool allowZeroPadding, std::stop_token token = {});
    // Adds a file (or replaces the one of that path) and rewrites the directory
    // records from its directory up to the root. Adding needs the whole tree
    // loaded (not bundlesOnly); replacing does not.
    GgpkFile* AddFileToDirectoryAsync(std::string_view directoryPath, std::string_view fileName,
                                      std::span<const std::uint8_t> content,
                                      std::stop_token token = {});
    GgpkFile* AddOrReplaceFileAsync(std::string_view path, std::span<const std::uint8_t> content,
                                    std::stop_token token = {});
    // Gives the file new content without ever writing its live record: the
    // content goes into a record of the same name that nothing references any
    // more and that fits (an earlier copy of this file, say), else into a new
    // one appended with some room to spare (AppendHeadroom), so that the next
    // write of a similar size fits the copy this one leaves behind. The content is
    // zero-filled to the record's size, and the switch of the file's entry is
    // the one write that makes it live. Records are reused only with the whole
    // tree loaded; FREE records are never touched.
    void ReplaceFileBytesInSpareRecordAsync(GgpkFile* file, std::span<const std::uint8_t> content,
                                            std::stop_token token = {});

    // Empty path: the root. Each segment matches a sub-directory of that name,
    // exact case first, else without regard to case. Null when absent.
    GgpkDirectory* FindDirectory(std::string_view path) const;

    static std::uint32_t MurmurHash2(std::span<const std::uint8_t> data, std::uint32_t seed);
    // MurmurHash2, seed 0, over the UTF-16LE bytes of the invariantly lower-cased name.
    static std::uint32_t ComputeEntryNameHash(std::string_view name);
    static std::uint32_t ComputeEntryNameHash(std::u16string_view name);
    // SHA-256 over the entries' hashes in order.
    static Sha256Digest ComputeDirectoryHash(std::span<const DirectoryWriteEntry> entries);
    // The root and its direct children keep their stored hash when rewritten.
    static bool ShouldKeepDirectoryHash(const GgpkDirectory& directory);
    std::int32_t GetFileRecordHeaderLength(std::string_view name) const;

    // Test seam: called with a running index before every write to the file;
    // throwing from it makes that write fail before any byte of it is written.
    void SetWriteHookForTesting(std::function<void(std::size_t writeIndex)> hook);
    // Benchmark seam: false makes ReplaceFileBytesInSpareRecordAsync append
    // a record of the content's exact size every time, as writes did before
    // records were reused.
    void SetRecordReuseForTesting(bool enabled) { recordReuse_ = enabled; }

private:
    friend class GgpkFile;
    friend class GgpkDirectory;

    GgpkArchive(std::string path, int fd, bool writable);

    void ReadTree(bool bundlesOnly);
    void IndexFile(GgpkFile* file);
    std::size_t CharSize() const noexcept { return header_.Version == 4 ? 4 : 2; }
    std::string EncodeName(std::string_view name, std::string_view rawName) const;
    std::string WriteName(std::string_view name) const;

    std::vector<std::uint8_t> ReadRange(const GgpkFile& file, std::int64_t offset,
                                        std::int64_t length, bool whole,
                                        const std::stop_token& token) const;
    void CheckWritable(const char* action) const;
    // One write operation under the stream lock; see GgpkWriter.cpp.
    template <typename Body>
    auto RunWrite(Body&& body) -> decltype(body());
    void ReplaceLocked(GgpkFile& file, std::span<const std::uint8_t> content,
                       bool allowZeroPadding);
    GgpkFile* AddLocked(GgpkDirectory& directory, std::string_view fileName,
                        std::span<const std::uint8_t> content);
    std::vector<DirectoryWriteEntry> OrderedEntries(GgpkDirectory& directory,
                                                    GgpkFile* added) const;
    std::vector<std::uint8_t> BuildDirectoryRecord(const GgpkDirectory& directory,
                                                   const Sha256Digest& hash,
                                                   std::span<const DirectoryWriteEntry> entries,
                                                   std::vector<std::int64_t>& entryPositions,
                                                   std::int64_t recordOffset) const;
    struct SpareRecord {
        std::int64_t Offset = 0;
        std::int64_t Length = 0;
    };
    void ReplaceInSpareLocked(GgpkFile& file, std::span<const std::uint8_t> content);
    static std::int64_t AppendHeadroom(std::int64_t need, std::int64_t liveRoom);
    std::vector<SpareRecord> FindSpareRecords() const;
    bool SpareHeaderMatches(const SpareRecord& spare, const GgpkFile& file) const;
    std::vector<bool> LiveOverlaps(const std::vector<SpareRecord>& records) const;
    template <typename Visit>
    void ForEachLiveRecord(Visit&& visit) const;
    std::int64_t FileEnd() const;
    void WriteAt(std::int64_t offset, std::span<const std::uint8_t> bytes);
    void SyncData();

    std::string path_;
    int fd_ = -1;
    bool writable_ = false;
    bool bundlesOnly_ = false;
    GgpkHeader header_{};
    std::unique_ptr<GgpkDirectory> root_;
    // Folded path (FoldCase) to file.
    std::unordered_map<std::string, GgpkFile*> filesByPath_;

    // Guards the in-memory records against reads while a write updates them.
    mutable std::shared_mutex treeMutex_;
    // The package stream lock: one write at a time.
    std::mutex writeMutex_;
    std::function<void(std::size_t)> writeHook_;
    std::size_t writeIndex_ = 0;
    std::uint64_t bytesWritten_ = 0;
    // Set when a write failed part-way; the in-memory tree may no longer match
    // what the file's live records point at, so further writes are refused.
    std::string failedWrite_;
    // FILE records outside the tree, found on the first write that reuses
    // one and kept up to date by such writes; each is checked again before use.
    std::optional<std::vector<SpareRecord>> spares_;
    bool recordReuse_ = true;
};

}  // namespace VuVereZaz
