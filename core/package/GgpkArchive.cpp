/*
 * Answers lookups in a package's in-memory directory tree and reads file content from the open
 * descriptor. Accessors hold treeMutex_ shared while they copy a value out. Paths are resolved
 * either through the map of folded paths or by walking the tree one segment at a time. A content
 * read copies the file's position and length under the lock, lets go of it, and then reads with
 * pread, which uses no shared file position, so reads can run side by side. Closing takes the
 * write mutex, which reads do not, so reads must have ended by then.
 */
#include "core/package/GgpkArchive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "core/package/GgpkPaths.h"
#include "core/base/InvariantText.h"
#include "core/base/RangeChecks.h"
#include "core/base/TwError.h"

namespace VuVereZaz {

namespace {

std::string ErrnoText(int error) { return std::strerror(error); }

}  // namespace

std::string GgpkHeader::ToString() const {
    return "GgpkHeader { Version = " + std::to_string(Version) +
           ", RootDirectoryOffset = " + std::to_string(RootDirectoryOffset) +
           ", FirstFreeRecordOffset = " + std::to_string(FirstFreeRecordOffset) + " }";
}

std::string GgpkArchive::DirectoryEntry::ToString() const {
    return "DirectoryEntry { NameHash = " + std::to_string(NameHash) +
           ", Offset = " + std::to_string(Offset) + " }";
}

Sha256Digest GgpkFile::Hash() const {
    std::shared_lock lock(archive_->treeMutex_);
    return hash_;
}
std::int64_t GgpkFile::Offset() const {
    std::shared_lock lock(archive_->treeMutex_);
    return offset_;
}
// Each accessor locks for itself, so DataOffset and DataLength called in turn may straddle a
// write. ReadRange copies both under one lock for that reason.
std::int64_t GgpkFile::DataOffset() const {
    std::shared_lock lock(archive_->treeMutex_);
    return dataOffset_;
}
std::int32_t GgpkFile::DataLength() const {
    std::shared_lock lock(archive_->treeMutex_);
    return dataLength_;
}
std::int64_t GgpkFile::EntryOffsetPosition() const {
    std::shared_lock lock(archive_->treeMutex_);
    return entryOffsetPosition_;
}
void GgpkFile::ReplaceBytesAsync(std::span<const std::uint8_t> content, std::stop_token token) {
    archive_->ReplaceFileBytesAsync(this, content, false, std::move(token));
}

Sha256Digest GgpkDirectory::Hash() const {
    std::shared_lock lock(archive_->treeMutex_);
    return hash_;
}
std::int64_t GgpkDirectory::Offset() const {
    std::shared_lock lock(archive_->treeMutex_);
    return offset_;
}
std::int64_t GgpkDirectory::EntryOffsetPosition() const {
    std::shared_lock lock(archive_->treeMutex_);
    return entryOffsetPosition_;
}
// The list is a copy, so a directory added later does not appear in it. The pointers stay owned by
// the tree.
std::vector<GgpkDirectory*> GgpkDirectory::Directories() const {
    std::shared_lock lock(archive_->treeMutex_);
    std::vector<GgpkDirectory*> out;
    out.reserve(directories_.size());
    for (const auto& d : directories_) out.push_back(d.get());
    return out;
}
std::vector<GgpkFile*> GgpkDirectory::Files() const {
    std::shared_lock lock(archive_->treeMutex_);
    std::vector<GgpkFile*> out;
    out.reserve(files_.size());
    for (const auto& f : files_) out.push_back(f.get());
    return out;
}

// ---------------------------------------------------------------------------

GgpkArchive::GgpkArchive(std::string path, int fd, bool writable)
    : path_(std::move(path)), fd_(fd), writable_(writable) {}

GgpkArchive::~GgpkArchive() { Dispose(); }

void GgpkArchive::Dispose() {
    std::lock_guard lock(writeMutex_);
    if (fd_ >= 0) {
        ::close(fd_);  // also releases the advisory lock
        // Marks the archive as closed: the destructor calls Dispose again, and a second close
        // could hit a descriptor number that has since been reused. ReadRange tests for it too.
        fd_ = -1;
    }
}


GgpkHeader GgpkArchive::Header() const {
    std::shared_lock lock(treeMutex_);
    return header_;
}

std::size_t GgpkArchive::FileCount() const {
    std::shared_lock lock(treeMutex_);
    return filesByPath_.size();
}

std::vector<GgpkFile*> GgpkArchive::FilesByPath() const {
    std::shared_lock lock(treeMutex_);
    std::vector<GgpkFile*> out;
    out.reserve(filesByPath_.size());
    for (const auto& [key, file] : filesByPath_) out.push_back(file);
    return out;
}

GgpkFile* GgpkArchive::TryGetFile(std::string_view path) const {
    CheckNotBlank(path, "path");
    // The map's keys are folded paths, so the request has to be brought into the same form:
    // "\Art\Foo.dds" and "art/foo.dds" find the same file.
    const std::string key = FoldCase(NormalizeGgpkPath(path));
    std::shared_lock lock(treeMutex_);
    const auto it = filesByPath_.find(key);
    return it == filesByPath_.end() ? nullptr : it->second;
}

std::vector<std::uint8_t> GgpkArchive::ReadFileBytesAsync(const GgpkFile& file,
                                                          std::stop_token token) const {
    // The length is taken with the offset, in one snapshot: a writer may
    // move the content in between.
    return ReadRange(file, 0, 0, true, token);
}

std::vector<std::uint8_t> GgpkArchive::ReadFileBytesAsync(const GgpkFile& file,
                                                          std::int64_t offset, std::int64_t length,
                                                          std::stop_token token) const {
    return ReadRange(file, offset, length, false, token);
}

std::vector<std::uint8_t> GgpkArchive::ReadRange(const GgpkFile& file, std::int64_t offset,
                                                 std::int64_t length, bool whole,
                                                 const std::stop_token& token) const {
    CheckNonNegative(offset, "offset");
    CheckNonNegative(length, "length");
    if (&file.Archive() != this)
        Throw(ErrorKind::Argument, "The file belongs to another GGPK archive.", "file");
    std::int64_t dataOffset;
    std::int64_t dataLength;
    {
        // Held just for the two copies, so a long read does not keep a writer waiting.
        std::shared_lock lock(treeMutex_);
        dataOffset = file.dataOffset_;
        dataLength = file.dataLength_;
    }
    // Has to come before the checks below, which would otherwise test the placeholder length 0.
    if (whole) length = dataLength;
    CheckRangeEnd(offset, length, dataLength);
    if (fd_ < 0) Throw(ErrorKind::ObjectDisposed, "Cannot access a closed file.");
    // A record may claim more than the file holds: fail before allocating it.
    struct stat st{};
    if (::fstat(fd_, &st) != 0)
        Throw(ErrorKind::IO, "Could not read " + file.Path() + " from the GGPK file: " + ErrnoText(errno));
    // The remaining room is found by subtraction once the start is known to lie within the file.
    // With 1000 bytes in the file, data at 900 and offset 50, the start is 950 and a length of 60
    // exceeds the 50 left.
    if (dataOffset < 0 || dataOffset + offset > std::int64_t(st.st_size) ||
        length > std::int64_t(st.st_size) - (dataOffset + offset))
        Throw(ErrorKind::EndOfStream, "Unexpected end of GGPK file while reading " + file.Path() + ".");
    std::vector<std::uint8_t> out(static_cast<std::size_t>(length));
    std::size_t done = 0;
    while (done < out.size()) {
        ThrowIfCancelled(token);
        // One call asks for at most 1 GiB, so a stop request is noticed between chunks of a large
        // file.
        const std::size_t chunk = std::min<std::size_t>(out.size() - done, std::size_t(1) << 30);
        const auto got = ::pread(fd_, out.data() + done, chunk,
                                 off_t(dataOffset + offset + std::int64_t(done)));
        // An interrupted call has transferred nothing, so the same chunk is asked for again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0)
            Throw(ErrorKind::IO,
                  "Could not read " + file.Path() + " from the GGPK file: " + ErrnoText(errno));
        // chunk is above zero here, so 0 means the file now ends earlier than fstat reported.
        if (got == 0)
            Throw(ErrorKind::EndOfStream,
                  "Unexpected end of GGPK file while reading " + file.Path() + ".");
        // pread may return fewer bytes than asked; the next round goes on from there.
        done += std::size_t(got);
    }
    return out;
}

// Names that differ only in case occur side by side in real packages ("Foo"
// and "foo"), so a segment first takes the sub-directory of exactly that
// name, then the others that match without regard to case, and a later
// segment that is missing below one candidate is looked for below the next.
GgpkDirectory* GgpkArchive::FindDirectory(std::string_view path) const {
    // The segments are views into this string, so it must live as long as they do.
    const std::string normalized = NormalizeGgpkPath(path);
    std::vector<std::string_view> segments;
    // A missing '/' gives npos, which min turns into the end of the text. "Art//Foo" yields "Art"
    // from 0 to 3, nothing at 4, and "Foo" from 5 to 8.
    for (std::size_t start = 0; start < normalized.size();) {
        const std::size_t slash = std::min(normalized.find('/', start), normalized.size());
        if (slash > start) segments.push_back(std::string_view(normalized).substr(start, slash - start));
        start = slash + 1;
    }
    std::vector<std::string> folded;
    for (const auto segment : segments) folded.push_back(FoldCase(segment));

    // One lock covers the whole walk. The lambda uses directories_ directly, because Directories()
    // would lock the same mutex again on this thread, which shared_mutex does not allow.
    std::shared_lock lock(treeMutex_);
    std::function<GgpkDirectory*(GgpkDirectory*, std::size_t)> descend =
        [&](GgpkDirectory* dir, std::size_t i) -> GgpkDirectory* {
        // An empty path has no segments, so the first call returns the root.
        if (i == segments.size()) return dir;
        for (const bool exact : {true, false}) {
            for (const auto& sub : dir->directories_) {
                const bool same = sub->name_ == segments[i];
                // The second pass leaves out exact matches, so no subtree is searched twice. For
                // "Foo" among "foo", "Foo" and "FOO" the order is "Foo", "foo", "FOO".
                if (exact ? !same : (same || FoldCase(sub->name_) != folded[i])) continue;
                // A null result moves on to the next candidate: for "Foo/Bar", if "Foo" has no
                // "Bar" but "foo" has, the one below "foo" is returned.
                if (GgpkDirectory* found = descend(sub.get(), i + 1)) return found;
            }
        }
        return nullptr;
    };
    return descend(root_.get(), 0);
}

}  // namespace VuVereZaz
