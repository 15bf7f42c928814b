// The batch writers: replace file contents, add paths and remove paths, each
// inside the package or beside a standalone index. Files go into the tool's
// own bundles (CustomBundleStore.cpp); the index is written once, at the end.
//
// Crash safety: no bundle that the index on disk points into is overwritten,
// and the new index replaces the old one in one step (a rename on disk; inside
// the package a new record that its directory entry is switched to). The model
// changes are journalled and rolled back when the call fails before that step.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "core/base/AtomicFile.h"
#include "core/bundles/BundleContainer.h"
#include "core/index/BundleIndex.h"
#include "core/writers/BundleIndexJournal.h"
#include "core/writers/CustomBundleStore.h"
#include "core/package/GgpkArchive.h"
#include "core/base/InvariantText.h"
#include "core/base/TwError.h"

namespace fs = std::filesystem;

namespace VuVereZaz {

std::string BundleFileReplacement::ToString() const {
    return "BundleFileReplacement { File = " + (File != nullptr ? std::string(File->Path()) : std::string()) +
           ", Content = " + (Content.data() != nullptr ? "Byte[" + std::to_string(Content.size()) + "]" : "") +
           " }";
}

std::string BundlePathAddition::ToString() const {
    return "BundlePathAddition { Path = " + Path + ", Content = " +
           (Content.data() != nullptr ? "Byte[" + std::to_string(Content.size()) + "]" : "") + " }";
}

std::string BundleBatchReplaceProgress::ToString() const {
    return "BundleBatchReplaceProgress { CompletedFiles = " + std::to_string(CompletedFiles) +
           ", TotalFiles = " + std::to_string(TotalFiles) + ", BundlePath = " + BundlePath +
           ", FilePath = " + FilePath + " }";
}

std::string BundleBatchReplaceResult::ToString() const {
    return "BundleBatchReplaceResult { ReplacedFiles = " + std::to_string(ReplacedFiles) +
           ", ReplacedBundles = " + std::to_string(ReplacedBundles) +
           ", SkippedUnchangedFiles = " + std::to_string(SkippedUnchangedFiles) + " }";
}

namespace {

constexpr std::string_view kPackageIndexPath = "Bundles2/_.index.bin";

bool IsBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

void ThrowIfBlank(std::string_view value, const char* name) {
    if (IsBlank(value))
        Throw(ErrorKind::Argument, "The value cannot be an empty string or composed entirely of whitespace.",
              name);
}

GgpkArchive& RequireArchive(GgpkArchive* archive) {
    if (archive == nullptr) Throw(ErrorKind::ArgumentNull, "Value cannot be null.", "archive");
    return *archive;
}

GgpkFile& PackageIndexFile(GgpkArchive& archive) {
    GgpkFile* file = archive.TryGetFile(kPackageIndexPath);
    if (file == nullptr) Throw(ErrorKind::FileNotFound, "Could not find Bundles2/_.index.bin in GGPK.");
    return *file;
}

fs::path BundleFolderOf(const std::string& indexPath) {
    ThrowIfBlank(indexPath, "indexPath");
    std::error_code ec;
    fs::path full = fs::absolute(fs::path(indexPath), ec);
    if (ec || !full.has_parent_path() || full.parent_path() == full)
        Throw(ErrorKind::DirectoryNotFound, "Unable to get bundle directory for: " + indexPath);
    return full.parent_path();
}

std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Where the new index goes: the package's index file or the standalone file.
struct IndexTarget {
    GgpkArchive* archive = nullptr;
    GgpkFile* packageFile = nullptr;
    fs::path looseFile;
};

// Serialise, compress and write the index, timing each step on its own.
// beforeWrite runs between the compression and the write (the bundles'
// writes are waited for there, so that the last one runs beside the
// index's compression).
void WriteIndex(BundleIndex& index, const IndexTarget& target, WriteStageClock& clock,
                const std::stop_token& token, const std::function<void()>& beforeWrite = {}) {
    auto started = std::chrono::steady_clock::now();
    const auto content = index.SerializeIndex();
    clock.ReportTimed("serialize index", started);

    started = std::chrono::steady_clock::now();
    auto container = BundleContainer::Build(content, *index.Codec(), BundleContainer::kDefaultChunkSize,
                                            WriteCompressionParallelism());
    clock.ReportTimed("compress index", started);

    started = std::chrono::steady_clock::now();
    if (beforeWrite) beforeWrite();
    ThrowIfCancelled(token);
    if (target.archive != nullptr) {
        // Never in place: an index torn by a crash would leave the game
        // unable to start. It goes into another record (an earlier copy that
        // nothing references, else a new one), and only the switch of its
        // directory entry makes it the index. Readers ignore the zeros after
        // a container's chunks.
        target.archive->ReplaceFileBytesInSpareRecordAsync(target.packageFile, container, token);
    } else {
        WriteFileAtomically(target.looseFile, container);
    }
    index.NoteIndexWritten();
    clock.ReportTimed("write index", started);
}

// The last replacement of each record, in order of each hash's first appearance.
std::vector<BundleFileReplacement> Deduplicate(const BundleIndex& index,
                                               std::span<const BundleFileReplacement> replacements) {
    std::vector<BundleFileReplacement> out;
    std::unordered_map<std::uint64_t, std::size_t> at;
    for (const auto& x : replacements) {
        if (x.File == nullptr) Throw(ErrorKind::ArgumentNull, "Value cannot be null.", "x.File");
        // A record of another index would be written into this one's bundles
        // while this index went on pointing elsewhere.
        if (x.File->Owner != &index)
            Throw(ErrorKind::Argument,
                  "Bundle file " + std::string(x.File->Path()) + " belongs to another bundle index.", "x.File");
        auto [it, added] = at.try_emplace(x.File->PathHash, out.size());
        if (added)
            out.push_back(x);
        else
            out[it->second] = x;
    }
    return out;
}

// The chunks of a bundle being carried over, all decoded; none when one does
// not decode (its files then fail or not as any read of them would). The
// container is the one the grouped read has just cached.
std::shared_ptr<const BundleContainer::PreviousChunks> KeepCarriedChunks(BundleIndex& index,
                                                                         const BundleRecord& bundle) {
    try {
        return BundleContainer::KeepChunks(index.GetBundleContainerAsync(bundle.Path), *index.Codec());
    } catch (const TwError&) {
        return nullptr;
    }
}

bool SameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

BundleBatchReplaceResult ReplaceInCustomBundles(BundleIndex& index, GgpkArchive* archive,
                                                const fs::path& folder, const fs::path& looseIndex,
                                                std::span<const BundleFileReplacement> replacements,
                                                const BundleBatchProgressSink& progress, bool compareUnchanged,
                                                const std::stop_token& token,
                                                const BundleWriteStageCallback& stage) {
    WriteStageClock clock(stage);
    const auto deduplicated = Deduplicate(index, replacements);
    clock.Report("deduplicate replacements");
    if (deduplicated.empty()) return {};

    std::int32_t skipped = 0;
    std::vector<BundleFileReplacement> remaining;
    if (!compareUnchanged) {
        remaining = deduplicated;
    } else {
        // A file whose size differs has changed without a read; the others
        // are read bundle by bundle, each bundle once, several at a time
        // (80,000 files over 19,000 bundles: 3.8 s on one thread). Inside
        // the package the changed ones are kept in the order the grouped
        // read visits them (bundles by first appearance, then input order);
        // beside a standalone index in the order given.
        std::unordered_map<const BundleFile*, std::size_t> byFile;
        std::vector<const BundleFile*> toRead;
        std::vector<char> changed(deduplicated.size(), 0);
        for (std::size_t i = 0; i < deduplicated.size(); ++i) {
            const auto& x = deduplicated[i];
            if (x.File->Bundle != nullptr && x.File->Size != std::int64_t(x.Content.size())) {
                changed[i] = 1;
                continue;
            }
            byFile[x.File] = i;
            toRead.push_back(x.File);
        }
        std::atomic<std::int32_t> same{0};
        index.ReadFilesGroupedByBundleAsync(
            toRead,
            [&](const BundleFile& file, std::span<const std::uint8_t> current, std::stop_token) {
                const std::size_t i = byFile.at(&file);
                if (SameBytes(current, deduplicated[i].Content))
                    same.fetch_add(1, std::memory_order_relaxed);
                else
                    changed[i] = 1;
            },
            {}, WriteCompressionParallelism(), token);
        skipped = same.load();
        if (archive != nullptr) {
            std::vector<const BundleRecord*> bundles;
            std::unordered_map<const BundleRecord*, std::vector<std::size_t>> changedIn;
            for (std::size_t i = 0; i < deduplicated.size(); ++i) {
                const BundleRecord* bundle = deduplicated[i].File->Bundle;
                auto [it, added] = changedIn.try_emplace(bundle);
                if (added) bundles.push_back(bundle);
                if (changed[i]) it->second.push_back(i);
            }
            for (const BundleRecord* bundle : bundles)
                for (const std::size_t i : changedIn[bundle]) remaining.push_back(deduplicated[i]);
        } else {
            for (std::size_t i = 0; i < deduplicated.size(); ++i)
                if (changed[i]) remaining.push_back(deduplicated[i]);
        }
    }
    clock.Report("compare unchanged files");
    if (remaining.empty()) return {0, 0, skipped};

    IndexTarget target{archive, archive != nullptr ? &PackageIndexFile(*archive) : nullptr, looseIndex};

    std::unordered_map<std::uint64_t, const BundleFileReplacement*> byHash;
    for (const auto& x : deduplicated) byHash[x.File->PathHash] = &x;
    std::unordered_set<std::uint64_t> remainingHashes;
    for (const auto& x : remaining) remainingHashes.insert(x.File->PathHash);

    BundleIndexJournal journal(index);
    auto store = archive != nullptr ? CustomBundleStore(index, journal, *archive, clock, token)
                                    : CustomBundleStore(index, journal, folder, clock, token);
    auto reusable = store.GetReusableCustomBundleRecords();
    // The live records of the reusable bundles, bundle by bundle in reuse order.
    std::vector<const BundleFile*> carried;
    for (BundleRecord* bundle : reusable) {
        for (BundleFile* file : bundle->Files)
            if (file->Bundle == bundle && index.FilesByHash().Find(file->PathHash) == file)
                carried.push_back(file);
        journal.SaveFiles(*bundle);
        bundle->Files.clear();
    }
    clock.Report("scan reusable custom bundles");

    store.SetReusable(reusable, 0);
    store.SetProgress(&progress, std::int32_t(remaining.size()));
    // The reused bundles are filled again from the start, so every file they
    // held comes along, with its current bytes unless it is being replaced.
    // One grouped read decodes each of their chunks once. Carried content
    // starts a bundle with the bytes its old bundle starts with, so that
    // bundle's chunks are kept for the save to copy where nothing changed.
    const BundleRecord* carriedFrom = nullptr;
    index.ReadFilesGroupedByBundleAsync(
        carried,
        [&](const BundleFile& record, std::span<const std::uint8_t> current, std::stop_token) {
            // The index's own record, handed back read-only.
            BundleFile& file = *index.FilesByHash().Find(record.PathHash);
            if (file.Bundle != carriedFrom) {
                carriedFrom = file.Bundle;
                store.SetCarriedFrom(nullptr);
                store.SetCarriedFrom(KeepCarriedChunks(index, *carriedFrom));
            }
            const auto replaced = byHash.find(file.PathHash);
            if (replaced == byHash.end())
                store.WriteCustomBundleItem(file, current, false);
            else if (remainingHashes.count(file.PathHash) == 0)
                store.WriteCustomBundleItem(file, replaced->second->Content, false);
            // else: placed with the replacements below
        },
        {}, 1, token);
    store.SetCarriedFrom(nullptr);
    clock.Report("preserve unchanged custom files");

    for (const auto& x : remaining) {
        ThrowIfCancelled(token);
        store.WriteCustomBundleItem(*x.File, x.Content, true);
    }
    clock.Report("stage replacement files");

    store.SaveCurrent("save final custom bundle");
    WriteIndex(index, target, clock, token, [&] { store.FinishWrites(); });
    journal.Commit();
    return {store.CompletedFiles(), store.SavedBundles(), skipped};
}

struct PendingAddition {
    std::string Path;
    std::uint64_t PathHash = 0;
    std::span<const std::uint8_t> Content;
};

BundleBatchReplaceResult AddToCustomBundles(BundleIndex& index, GgpkArchive* archive, const fs::path& folder,
                                            const fs::path& looseIndex,
                                            std::span<const BundlePathAddition> additions,
                                            const BundleBatchProgressSink& progress,
                                            const std::stop_token& token,
                                            const BundleWriteStageCallback& stage) {
    WriteStageClock clock(stage);
    const std::uint64_t marker = index.GetPathHashMarker();
    std::vector<PendingAddition> pending;
    std::unordered_map<std::uint64_t, std::size_t> at;
    for (const auto& addition : additions) {
        PendingAddition p{BundleIndex::NormalizeNewBundlePath(addition.Path), 0, addition.Content};
        p.PathHash = BundleIndex::ComputePathHash(AsBytes(p.Path), marker);
        auto [it, added] = at.try_emplace(p.PathHash, pending.size());
        if (added)
            pending.push_back(std::move(p));
        else
            pending[it->second] = std::move(p);
    }
    clock.Report("deduplicate additions");
    if (pending.empty()) return {};

    for (const auto& p : pending) {
        if (index.FilesByPath().Find(p.Path) != nullptr)
            Throw(ErrorKind::IO, "Bundle file path already exists: " + p.Path);
        if (index.FilesByHash().Find(p.PathHash) != nullptr)
            Throw(ErrorKind::IO, "Bundle file path hash already exists for " + p.Path + ": 0x" +
                                     BundleIndex::FormatHash(p.PathHash));
    }
    IndexTarget target{archive, archive != nullptr ? &PackageIndexFile(*archive) : nullptr, looseIndex};

    BundleIndexJournal journal(index);
    auto store = archive != nullptr ? CustomBundleStore(index, journal, *archive, clock, token)
                                    : CustomBundleStore(index, journal, folder, clock, token);
    // Additions fill bundles that nothing points into before new numbers
    // are taken; bundles holding live files keep their content.
    auto reusable = store.GetReusableCustomBundleRecords();
    store.OrderBySizeOnDisk(reusable);
    store.SetReusable(std::move(reusable), 0);

    std::int32_t completed = 0;
    for (const auto& p : pending) {
        ThrowIfCancelled(token);
        BundleFile& file = index.CreateFile(p.PathHash);
        file.Size = std::int64_t(p.Content.size());
        file.SetPath(p.Path);
        store.WriteCustomBundleItem(file, p.Content, false);
        index.FilesByHash().Set(&file);
        index.FilesByPath().Set(&file);
        journal.Mapped(file);
        ++completed;
        if (progress)
            progress(BundleBatchReplaceProgress{completed, std::int32_t(pending.size()), file.Bundle->Path,
                                                std::string(file.Path())});
    }
    clock.Report("stage added files");

    store.SaveCurrent("save custom bundle");
    WriteIndex(index, target, clock, token, [&] { store.FinishWrites(); });
    journal.Commit();
    return {completed, store.SavedBundles(), 0};
}

// Takes the records of paths out of both maps and their bundles, logging
// every change in journal; returns how many were there.
std::int32_t UnmapFiles(BundleIndex& index, BundleIndexJournal& journal, std::span<const std::string> paths,
                        const std::stop_token& token) {
    const std::uint64_t marker = index.GetPathHashMarker();
    std::vector<std::uint64_t> hashes;
    std::unordered_set<std::uint64_t> seen;
    for (const auto& path : paths) {
        const std::string normalized = BundleIndex::NormalizeNewBundlePath(path);
        const std::uint64_t hash = BundleIndex::ComputePathHash(AsBytes(normalized), marker);
        if (seen.insert(hash).second) hashes.push_back(hash);
    }
    std::int32_t removed = 0;
    for (const std::uint64_t hash : hashes) {
        ThrowIfCancelled(token);
        BundleFile* file = index.FilesByHash().Find(hash);
        if (file == nullptr) continue;
        index.FilesByHash().Remove(hash);
        const bool inPathMap = index.FilesByPath().Find(file->Path()) == file;
        if (inPathMap) index.FilesByPath().Remove(file->Path());
        journal.Unmapped(*file, inPathMap);
        if (file->Bundle != nullptr) {
            journal.SaveFiles(*file->Bundle);
            std::erase(file->Bundle->Files, file);
        }
        ++removed;
    }
    return removed;
}

std::int32_t RemoveFromIndex(BundleIndex& index, const IndexTarget& target, std::span<const std::string> paths,
                             const std::stop_token& token) {
    IndexTarget resolved = target;
    if (resolved.archive != nullptr) resolved.packageFile = &PackageIndexFile(*resolved.archive);

    BundleIndexJournal journal(index);
    const std::int32_t removed = UnmapFiles(index, journal, paths, token);
    if (removed > 0) {
        const BundleWriteStageCallback none;
        WriteStageClock clock(none);
        WriteIndex(index, resolved, clock, token);
    }
    journal.Commit();
    return removed;
}

}  // namespace

std::string BundleIndex::NormalizeNewBundlePath(std::string_view path) {
    ThrowIfBlank(path, "path");
    std::string text(path);
    std::replace(text.begin(), text.end(), '\\', '/');
    if (text.front() == '/' || text.back() == '/') {
        const auto first = text.find_first_not_of('/');
        text = first == std::string::npos ? std::string()
                                          : text.substr(first, text.find_last_not_of('/') - first + 1);
    }
    if (IsBlank(text)) Throw(ErrorKind::Argument, "Bundle path must not be empty.", "path");
    return FoldCase(text);
}

BundleBatchReplaceResult BundleIndex::ReplaceFilesBytesInGgpkCustomBundlesAsync(
    GgpkArchive* archive, std::span<const BundleFileReplacement> replacements,
    const BundleBatchProgressSink& progress, bool compareUnchanged, std::stop_token token,
    const BundleWriteStageCallback& stage) {
    GgpkArchive& package = RequireArchive(archive);
    return ReplaceInCustomBundles(*this, &package, {}, {}, replacements, progress, compareUnchanged, token,
                                  stage);
}

BundleBatchReplaceResult BundleIndex::ReplaceFilesBytesInLooseCustomBundlesAsync(
    const std::string& indexPath, std::span<const BundleFileReplacement> replacements,
    const BundleBatchProgressSink& progress, bool compareUnchanged, std::stop_token token,
    const BundleWriteStageCallback& stage) {
    const fs::path folder = BundleFolderOf(indexPath);
    return ReplaceInCustomBundles(*this, nullptr, folder, fs::absolute(indexPath), replacements, progress,
                                  compareUnchanged, token, stage);
}

BundleBatchReplaceResult BundleIndex::AddFilesBytesInGgpkCustomBundlesAsync(
    GgpkArchive* archive, std::span<const BundlePathAddition> additions, const BundleBatchProgressSink& progress,
    std::stop_token token, const BundleWriteStageCallback& stage) {
    GgpkArchive& package = RequireArchive(archive);
    return AddToCustomBundles(*this, &package, {}, {}, additions, progress, token, stage);
}

BundleBatchReplaceResult BundleIndex::AddFilesBytesInLooseCustomBundlesAsync(
    const std::string& indexPath, std::span<const BundlePathAddition> additions,
    const BundleBatchProgressSink& progress, std::stop_token token, const BundleWriteStageCallback& stage) {
    const fs::path folder = BundleFolderOf(indexPath);
    return AddToCustomBundles(*this, nullptr, folder, fs::absolute(indexPath), additions, progress, token,
                              stage);
}

std::int32_t BundleIndex::RemoveFilesFromGgpkIndexAsync(GgpkArchive* archive, std::span<const std::string> paths,
                                                        std::stop_token token) {
    GgpkArchive& package = RequireArchive(archive);
    return RemoveFromIndex(*this, IndexTarget{&package, nullptr, {}}, paths, token);
}

std::int32_t BundleIndex::RemoveFilesFromLooseIndexAsync(const std::string& indexPath,
                                                         std::span<const std::string> paths,
                                                         std::stop_token token) {
    BundleFolderOf(indexPath);
    return RemoveFromIndex(*this, IndexTarget{nullptr, nullptr, fs::absolute(indexPath)}, paths, token);
}

std::unique_ptr<BundleIndexJournal> RemoveFilesFromIndexInMemory(BundleIndex& index,
                                                                 std::span<const std::string> paths,
                                                                 std::int32_t* removed) {
    auto journal = std::make_unique<BundleIndexJournal>(index);
    const std::int32_t count = UnmapFiles(index, *journal, paths, {});
    if (removed != nullptr) *removed = count;
    return journal;
}

}  // namespace VuVereZaz
