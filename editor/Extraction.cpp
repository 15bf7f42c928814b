/*
 * Writes files and folders of the archive tree to disk below a chosen destination. Archive names
 * are checked before they become path parts, and folders are opened one by one from their parent's
 * descriptor, so a link among them makes the open fail. Extracting a folder collects its files,
 * makes the output folders, then reads the files of one session grouped by bundle and the rest
 * singly, all through the same write step. A single file goes through a temporary file and a
 * rename. An earlier result can first be renamed aside and then deleted in the background.
 */
#include "editor/Extraction.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <cstring>
#include <ctime>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "core/base/ThrowHelper.h"
#include "core/base/TwError.h"

namespace tw {

namespace {

using VuVereZaz::ErrorKind;
namespace fs = std::filesystem;

// Owns one file descriptor, with -1 for none. Moving leaves -1 behind, so a descriptor is closed
// once; a second close could hit an unrelated file that has since been given the same number.
class Fd {
public:
    explicit Fd(int fd = -1) noexcept : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        // Without this test a self-move would close the descriptor and lose it.
        if (this != &other) {
            Reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Fd() { Reset(); }
    int Get() const noexcept { return fd_; }
    int Release() noexcept { return std::exchange(fd_, -1); }
    void Reset() noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

[[noreturn]] void ThrowIo(const std::string& what, const std::string& where, int error) {
    VuVereZaz::ThrowHelper::ThrowKind(ErrorKind::IO, what + " '" + where + "': " + std::strerror(error));
}

// Joins the parts with "/" for messages and for the set of folders already made: {"art", "ui"}
// with "a.txt" gives "art/ui/a.txt".
std::string Joined(const std::vector<std::string>& folder, std::string_view name = {}) {
    std::string text;
    for (const auto& part : folder) {
        if (!text.empty()) text += '/';
        text += part;
    }
    if (!name.empty()) {
        if (!text.empty()) text += '/';
        text += name;
    }
    return text;
}

// The chosen destination itself may be reached through links: it is the user's.
Fd OpenDestination(const fs::path& destination) {
    Fd fd(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() < 0) ThrowIo("Cannot open the folder", destination.string(), errno);
    return fd;
}

// destination/folder..., made where missing when create is set; a link or
// anything else than a folder on the way fails.
Fd OpenFolderBelow(int root, const std::vector<std::string>& folder, bool create, const fs::path& destination) {
    // A duplicate gives the result its own descriptor even for an empty folder list, so closing it
    // leaves the root open.
    Fd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    if (current.Get() < 0) ThrowIo("Cannot open the folder", destination.string(), errno);
    for (std::size_t i = 0; i < folder.size(); ++i) {
        const std::string& part = folder[i];
        // EEXIST is no failure here: the open below decides whether what already has the name is a
        // real folder.
        if (create && ::mkdirat(current.Get(), part.c_str(), 0755) != 0 && errno != EEXIST) {
            ThrowIo("Cannot create the folder", (destination / Joined({folder.begin(), folder.begin() + i + 1})).string(), errno);
        }
        // O_NOFOLLOW guards only the last part of a path, so each part is opened separately from
        // its parent; a single open of the joined path would follow links in the middle.
        Fd next(::openat(current.Get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.Get() < 0) {
            ThrowIo("Cannot open the folder", (destination / Joined({folder.begin(), folder.begin() + i + 1})).string(), errno);
        }
        current = std::move(next);
    }
    return current;
}

void WriteAll(int fd, std::span<const std::uint8_t> bytes, const std::string& where) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            ThrowIo("Cannot write", where, errno);
        }
        // write may take only part of the bytes, so the loop goes on with the rest.
        bytes = bytes.subspan(std::size_t(written));
    }
}

// Creates or replaces folder/name; a link there is refused, never followed.
void WriteFileAt(int folder, const std::string& name, std::span<const std::uint8_t> bytes, const std::string& where) {
    // An existing file is emptied and rewritten in place and keeps its permissions; 0644, less the
    // umask, applies to a new file only.
    Fd file(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (file.Get() < 0) ThrowIo("Cannot create", where, errno);
    WriteAll(file.Get(), bytes, where);
    // Some file systems report a failed write only on close, so the result is checked here.
    // Release comes first to keep the destructor from closing the descriptor again.
    if (::close(file.Release()) != 0) ThrowIo("Cannot write", where, errno);
}

// Throws where the folder walk would only skip the entry and count it.
void CheckName(std::string_view name) {
    if (!IsSafeExtractionName(name)) {
        VuVereZaz::ThrowHelper::ThrowKind(ErrorKind::Argument, "The archive name '" + std::string(name) +
                                                                   "' cannot be used as a file name.");
    }
}

}  // namespace

// A separator would split the name into several path parts, and "." or ".." would name the current
// or the parent folder.
bool IsSafeExtractionName(std::string_view name) noexcept {
    if (name.empty() || name == "." || name == "..") return false;
    // The explicit length 3 keeps the null character in the set. A null inside a name would cut it
    // short once it is passed as a C string.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::int32_t CountFiles(const VuVereZaz::ITwCoreDirectoryNode& directory) {
    std::int32_t count = 0;
    for (const auto& child : directory.Children()) {
        if (!child) continue;
        // The file test comes first, as in CollectExtractableFiles, so both treat a node that is
        // file and folder alike as one file.
        if (dynamic_cast<const VuVereZaz::ITwCoreFileNode*>(child.get())) {
            ++count;
        } else if (const auto* folder = AsDirectory(*child)) {
            count += CountFiles(*folder);
        }
    }
    return count;
}

// Appends to list and adds to skipped, so one pair serves the whole recursion. The folder's own
// name becomes part of the path: starting at "art" with an empty relativeFolder, a file in its
// subfolder "ui" gets {"art", "ui"}.
void CollectExtractableFiles(const VuVereZaz::ITwCoreTreeNode& node, const std::vector<std::string>& relativeFolder,
                             std::vector<ExtractableFile>& list, std::int32_t& skipped) {
    const auto* directory = AsDirectory(node);
    if (!directory) return;
    if (!IsSafeExtractionName(node.Name())) {
        // Nothing below a refused folder is visited, so all its files are counted as skipped at
        // once.
        skipped += CountFiles(*directory);
        return;
    }
    std::vector<std::string> folder = relativeFolder;
    folder.emplace_back(node.Name());
    // Folders sort first, so files of subfolders enter the list before the folder's own. This
    // order decides which of two entries with the same record wins later.
    for (const auto& child : SortDirectoryFirst(directory->Children())) {
        if (!child) continue;
        if (auto file = std::dynamic_pointer_cast<VuVereZaz::ITwCoreFileNode>(child)) {
            if (IsSafeExtractionName(file->Name())) {
                list.push_back({std::move(file), folder});
            } else {
                ++skipped;
            }
        } else if (IsDirectoryNode(*child)) {
            CollectExtractableFiles(*child, folder, list, skipped);
        }
    }
}

bool ExtractionTargetExists(const fs::path& destination, std::string_view name) {
    if (!IsSafeExtractionName(name)) return false;
    struct stat info {};
    // lstat looks at the link itself, so a link whose target is gone still counts as existing.
    return ::lstat((destination / std::string(name)).c_str(), &info) == 0;
}

std::string FormatStaleStamp(std::chrono::system_clock::time_point when) {
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    const std::time_t seconds = std::time_t(millis / 1000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[64];
    // Fixed-width fields make the stamps sort by time as text; 1005 ms after the epoch ends in
    // "01005", second 1 and 5 ms.
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d%03d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec, int(((millis % 1000) + 1000) % 1000));
    return text;
}

std::optional<fs::path> PrepareCleanExtractionRoot(std::string_view name, const fs::path& destination,
                                                   std::chrono::system_clock::time_point now) {
    // A blank, unsafe or absent name leaves nothing to move aside, and the caller gets no path to
    // delete.
    if (name.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos) return std::nullopt;
    if (!ExtractionTargetExists(destination, name)) return std::nullopt;
    const Fd root = OpenDestination(destination);
    // The new name stays in the same folder, so the rename copies nothing and takes no longer for
    // a large tree. "art" becomes ".art.delete-" plus the stamp; the slow removal is left to
    // QueueStaleExtractionDelete.
    const std::string stale = "." + std::string(name) + ".delete-" + FormatStaleStamp(now);
    // A rename moves a link itself; it never follows it.
    if (::renameat(root.Get(), std::string(name).c_str(), root.Get(), stale.c_str()) != 0) {
        ThrowIo("Cannot move aside", (destination / std::string(name)).string(), errno);
    }
    return destination / stale;
}

std::shared_future<void> QueueStaleExtractionDelete(const fs::path& stalePath) {
    std::promise<void> done;
    std::shared_future<void> future = done.get_future().share();
    // No path means no work, so the future is ready at once.
    if (stalePath.empty()) {
        done.set_value();
        return future;
    }
    // The thread outlives this call, so it holds its own copy of the path and the promise. A
    // future from a promise does not wait when destroyed, so the caller may drop it.
    std::thread([stalePath, done = std::move(done)]() mutable {
        // With an error code remove_all does not throw on a file system error; an exception
        // leaving the thread would end the program. The future becomes ready even if the removal
        // failed.
        std::error_code ignored;
        // remove_all removes a link itself, never what it points at.
        fs::remove_all(stalePath, ignored);
        done.set_value();
    }).detach();
    return future;
}

void ExtractFile(const VuVereZaz::ITwCoreFileNode& file, const fs::path& destination,
                 const std::vector<std::string>& relativeFolder) {
    const std::string name(file.Name());
    CheckName(name);
    for (const auto& part : relativeFolder) CheckName(part);
    // The content is read before anything on disk is touched, so a failed read leaves no folder or
    // temporary file behind.
    const std::vector<std::uint8_t> bytes = file.Read();
    const Fd root = OpenDestination(destination);
    const Fd folder = OpenFolderBelow(root.Get(), relativeFolder, true, destination);
    const std::string where = (destination / Joined(relativeFolder, name)).string();
    static std::atomic<unsigned> counter{0};
    // Process id and counter keep extractions that run at the same time apart, and O_EXCL refuses
    // a name that is already taken. The file lies in the target folder because a rename cannot
    // cross file systems.
    const std::string temp = "." + name + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    {
        Fd out(::openat(folder.Get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (out.Get() < 0) ThrowIo("Cannot create", where, errno);
        try {
            WriteAll(out.Get(), bytes, where);
            // The data is flushed before the rename, so that after a crash the final name does not
            // stand for content that never reached the disk.
            if (::fsync(out.Get()) != 0) ThrowIo("Cannot write", where, errno);
        } catch (...) {
            ::unlinkat(folder.Get(), temp.c_str(), 0);
            throw;
        }
    }
    // Replaces a file, or a link, of that name; the link's target is untouched.
    if (::renameat(folder.Get(), temp.c_str(), folder.Get(), name.c_str()) != 0) {
        // Saved first because unlinkat may overwrite errno.
        const int error = errno;
        ::unlinkat(folder.Get(), temp.c_str(), 0);
        ThrowIo("Cannot create", where, error);
    }
}

DirectoryExtraction ExtractDirectoryParallel(const VuVereZaz::ITwCoreDirectoryNode& directory,
                                             const fs::path& destination, const ExtractionProgress& progress,
                                             const ExtractionCacheClear& clearCache, std::stop_token token) {
    DirectoryExtraction result;
    std::vector<ExtractableFile> list;
    CollectExtractableFiles(directory, {}, list, result.Skipped);
    if (list.empty()) return result;

    // Folders are made before any file is read; each output is known by its
    // file record (a later entry of the same record wins).
    const Fd root = OpenDestination(destination);
    // Folder points into an element of list, so list must not change once outputs are filled.
    struct Output {
        const std::vector<std::string>* Folder;
        std::string Name;
    };
    std::unordered_set<std::string> made;
    std::shared_ptr<VuVereZaz::VuZuviRireZorariv> session;
    std::vector<const VuVereZaz::BundleFile*> records;
    std::unordered_map<const VuVereZaz::BundleFile*, Output> outputs;
    outputs.reserve(list.size());
    std::vector<const ExtractableFile*> others;
    for (const auto& item : list) {
        VuVereZaz::ThrowIfCancelled(token);
        // Only the creation matters here; the returned descriptor is closed at once, and later
        // writes open the folder again without creating it.
        if (made.insert(Joined(item.Folder)).second) OpenFolderBelow(root.Get(), item.Folder, true, destination);
        const auto* node = dynamic_cast<const VuVereZaz::TwCoreFileNode*>(item.File.get());
        // The first session met is the one read in groups. Nodes of another session or another
        // type go to others and are read through their own Read.
        if (node && !session) session = node->Session();
        if (node && node->Session() == session) {
            const auto [at, added] = outputs.insert_or_assign(&node->File(), Output{&item.Folder, std::string(item.File->Name())});
            // Only a new record is added, so two entries that share one record cause one read and
            // one output, at the later entry's place.
            if (added) records.push_back(&node->File());
        } else {
            others.push_back(&item);
        }
    }

    // Atomic because the grouped read may finish files on several workers, which also means that
    // progress and clearCache may be called from them.
    std::atomic<std::int32_t> completed{0};
    const auto finished = [&] {
        // Each count is handed out once, but calls from different threads may reach progress out
        // of order.
        const std::int32_t count = ++completed;
        if (count % ExtractionCacheClearInterval == 0 && clearCache) clearCache();
        if (progress) progress(count);
    };
    const auto write = [&](const Output& output, std::span<const std::uint8_t> bytes) {
        const std::string where = (destination / Joined(*output.Folder, output.Name)).string();
        const Fd folder = OpenFolderBelow(root.Get(), *output.Folder, false, destination);
        WriteFileAt(folder.Get(), output.Name, bytes, where);
    };
    if (!records.empty()) {
        // Direct index reads hold the session, so no writer changes it meanwhile.
        const auto held = session->LockShared();
        session->Index().ReadFilesGroupedByBundleAsync(
            records,
            [&](const VuVereZaz::BundleFile& file, std::span<const std::uint8_t> content, std::stop_token) {
                // The map is only read from here on, so workers can share it without a lock.
                write(outputs.at(&file), content);
            },
            [&](std::int32_t) { finished(); }, ExtractionWorkerCount, token);
    }
    // The shared lock ended with the block above, so these reads do not run under it.
    for (const ExtractableFile* item : others) {
        // Cancelling leaves by exception: files written so far stay on disk and no result is
        // returned.
        VuVereZaz::ThrowIfCancelled(token);
        write(Output{&item->Folder, std::string(item->File->Name())}, item->File->Read());
        finished();
    }
    result.Extracted = completed.load();
    return result;
}

// Reports on the last file, on each multiple of the step, and otherwise once the interval has
// passed since the last report, which is kept in lastUpdate as clock ticks.
bool ShouldReportExtractionProgress(std::int32_t completed, std::int32_t total, std::atomic<std::int64_t>& lastUpdate,
                                    std::chrono::steady_clock::time_point now) {
    const std::int64_t ticks = now.time_since_epoch().count();
    const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(ExtractionProgressInterval);
    const bool due = completed == total || completed % ExtractionProgressStep == 0 ||
                     ticks - lastUpdate.load(std::memory_order_relaxed) >= interval.count();
    if (due) lastUpdate.store(ticks, std::memory_order_relaxed);
    return due;
}

// The cache is cleared first so that malloc_trim can return the freed memory to the system.
// Without a session only the trim runs.
void ReleaseExtractionMemory(VuVereZaz::VuZuviRireZorariv* session) {
    if (session) session->ClearBundleCache();
    ::malloc_trim(0);
}

}  // namespace tw
