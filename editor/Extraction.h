// Copying archive files and folders out to a folder on disk. Nothing is ever
// written outside the destination: every name from the archive must be one
// plain component, and folders and files below the destination are made and
// opened relative to it without following links. Blocking; runs on workers.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/session/ArchiveTree.h"
#include "editor/EditorTree.h"

namespace tw {

inline constexpr std::int32_t ExtractionWorkerCount = 4;
inline constexpr std::int32_t ExtractionCacheClearInterval = 5000;
inline constexpr std::int32_t ExtractionProgressStep = 500;
inline constexpr std::chrono::milliseconds ExtractionProgressInterval{200};

// Not empty, not "." or "..", and no "/", "\" or NUL.
bool IsSafeExtractionName(std::string_view name) noexcept;

// Files below a folder: what its children list (a filtered folder lists only
// its matches), folders counted through.
std::int32_t CountFiles(const VuVereZaz::ITwCoreDirectoryNode& directory);

struct ExtractableFile {
    std::shared_ptr<VuVereZaz::ITwCoreFileNode> File;
    std::vector<std::string> Folder;  // components below the destination
};

// The folder's files with their folders, the folder's own name first, in
// SortDirectoryFirst order. Entries with an unsafe name are left out; the
// files they hold are added to skipped.
void CollectExtractableFiles(const VuVereZaz::ITwCoreTreeNode& node, const std::vector<std::string>& relativeFolder,
                             std::vector<ExtractableFile>& list, std::int32_t& skipped);

// Whether destination/name exists (a link, even a dangling one, counts).
bool ExtractionTargetExists(const std::filesystem::path& destination, std::string_view name);

// The 17 digits of a moved-aside folder's name: yyyyMMddHHmmssfff in UTC.
std::string FormatStaleStamp(std::chrono::system_clock::time_point when);

// Moves destination/name (a folder, or a link, which is moved, not followed)
// to destination/".name.delete-<stamp>" and returns that path; nothing when
// the name is blank or nothing is there. A failed move throws TwError (IO).
std::optional<std::filesystem::path> PrepareCleanExtractionRoot(
    std::string_view name, const std::filesystem::path& destination,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Deletes the moved-aside folder on a thread of its own, following no link;
// failures are ignored. The future is for tests; nothing else waits.
std::shared_future<void> QueueStaleExtractionDelete(const std::filesystem::path& stalePath);

// Writes one file node as destination/relativeFolder/name through a
// temporary file renamed into place. Throws TwError for an unsafe name (Argument)
// and for any failure on disk (IO).
void ExtractFile(const VuVereZaz::ITwCoreFileNode& file, const std::filesystem::path& destination,
                 const std::vector<std::string>& relativeFolder = {});

struct DirectoryExtraction {
    std::int32_t Extracted = 0;
    std::int32_t Skipped = 0;  // files below entries with unsafe names
};

// Called with the running count of written files, from several workers.
using ExtractionProgress = std::function<void(std::int32_t completed)>;
// Clears the archive's bundle container cache.
using ExtractionCacheClear = std::function<void()>;

// Writes every file below directory into destination/<directory name>/...,
// reading archive files through the bundle index in groups by bundle
// (ExtractionWorkerCount at once) while holding their session shared; other
// file nodes are read one by one. clearCache runs at every
// ExtractionCacheClearInterval-th file. Throws TwError; files already
// written stay.
DirectoryExtraction ExtractDirectoryParallel(const VuVereZaz::ITwCoreDirectoryNode& directory,
                                             const std::filesystem::path& destination,
                                             const ExtractionProgress& progress,
                                             const ExtractionCacheClear& clearCache, std::stop_token token = {});

// Whether a progress report for completed files should reach the overlay:
// the last file, every ExtractionProgressStep-th file, or the first file
// after ExtractionProgressInterval. lastUpdate (steady-clock ticks) is shared
// by the workers and set when this returns true.
bool ShouldReportExtractionProgress(std::int32_t completed, std::int32_t total,
                                    std::atomic<std::int64_t>& lastUpdate,
                                    std::chrono::steady_clock::time_point now);

// Clears the session's container cache and hands freed heap back to the
// system. Takes the session shared, so it runs on a worker, never while the
// caller holds the session.
void ReleaseExtractionMemory(VuVereZaz::VuZuviRireZorariv* session);

}  // namespace tw
