// Writes into the package: content replaced in place or appended, files added
// with the rewrite of their directory chain. The package only grows, and every
// write is ordered so that the one small write making new data reachable (an
// entry's offset, or the header's root offset) comes last, after the data it
// points at is on disk. Until then the package opens with its old content.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <numeric>

#include "core/base/ByteWriter.h"
#include "core/base/RangeChecks.h"
#include "core/package/GgpkArchive.h"
#include "core/package/GgpkPaths.h"
#include "core/base/Hash.h"
#include "core/base/InvariantText.h"
#include "core/base/TwError.h"

namespace VuVereZaz {

namespace {

constexpr std::int64_t kFileFixedLength = 44;
constexpr std::int64_t kDirectoryFixedLength = 48;
constexpr std::int64_t kRootOffsetPosition = 12;

// Length of a record made of a fixed part, a name and a body; must fit an int32.
std::int64_t CheckedRecordLength(std::int64_t fixed, std::size_t nameBytes, std::size_t body) {
    const std::uint64_t total = std::uint64_t(fixed) + nameBytes + body;
    if (nameBytes > INT32_MAX || body > INT32_MAX || total > INT32_MAX) ThrowOverflow();
    return std::int64_t(total);
}

std::span<const std::uint8_t> AsBytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::uint32_t EntryNameHash(std::string_view name, const std::string& rawName, bool utf16Raw) {
    if (!rawName.empty() && utf16Raw) {
        std::u16string units(rawName.size() / 2, u'\0');
        std::memcpy(units.data(), rawName.data(), units.size() * 2);
        return GgpkArchive::ComputeEntryNameHash(units);
    }
    return GgpkArchive::ComputeEntryNameHash(name);
}

// Record length, tag, name length in characters with the terminator, digest,
// name; the content follows.
std::vector<std::uint8_t> FileRecordHeader(std::int64_t recordLength, const std::string& name,
                                           std::size_t charSize, const Sha256Digest& hash) {
    ByteWriter w{std::size_t(kFileFixedLength) + name.size()};
    w.WriteU32(std::uint32_t(recordLength));
    w.WriteBytes(AsBytes("FILE"));
    w.WriteI32(std::int32_t(name.size() / charSize));
    w.WriteBytes(hash);
    w.WriteBytes(AsBytes(name));
    return w.Take();
}

}  // namespace

std::string GgpkArchive::DirectoryWriteEntry::ToString() const {
    const void* node = std::visit([](auto* p) -> const void* { return p; }, Node);
    const char* kind = std::holds_alternative<GgpkDirectory*>(Node) ? "GgpkDirectory" : "GgpkFile";
    return "DirectoryWriteEntry { Name = " + Name + ", Offset = " + std::to_string(Offset) +
           ", Hash = " + ToHex(Hash) + ", Node = " + (node == nullptr ? std::string() : kind) +
           " }";
}

std::uint32_t GgpkArchive::MurmurHash2(std::span<const std::uint8_t> data, std::uint32_t seed) {
    return VuVereZaz::MurmurHash2(data, seed);
}

std::uint32_t GgpkArchive::ComputeEntryNameHash(std::u16string_view name) {
    const std::u16string lower = ToLowerInvariant(name);
    std::vector<std::uint8_t> bytes(lower.size() * 2);
    for (std::size_t i = 0; i < lower.size(); ++i) {
        bytes[2 * i] = std::uint8_t(lower[i] & 0xFF);
        bytes[2 * i + 1] = std::uint8_t(lower[i] >> 8);
    }
    return MurmurHash2(bytes, 0);
}

std::uint32_t GgpkArchive::ComputeEntryNameHash(std::string_view name) {
    return ComputeEntryNameHash(std::u16string_view(Utf8ToUtf16(name)));
}

Sha256Digest GgpkArchive::ComputeDirectoryHash(std::span<const DirectoryWriteEntry> entries) {
    Sha256Hasher hasher;
    for (const auto& e : entries) hasher.Update(e.Hash);
    return hasher.Final();
}

bool GgpkArchive::ShouldKeepDirectoryHash(const GgpkDirectory& directory) {
    const std::string& path = directory.Path();
    return path.empty() || path.find('/') == std::string::npos;
}

std::int32_t GgpkArchive::GetFileRecordHeaderLength(std::string_view name) const {
    return std::int32_t(CheckedRecordLength(kFileFixedLength, WriteName(name).size(), 0));
}

std::string GgpkArchive::WriteName(std::string_view name) const {
    std::string out;
    if (CharSize() == 4) {
        const std::u32string units = Utf8ToUtf32(name);
        out.resize((units.size() + 1) * 4, '\0');
        std::memcpy(out.data(), units.data(), units.size() * 4);
    } else {
        const std::u16string units = Utf8ToUtf16(name);
        out.resize((units.size() + 1) * 2, '\0');
        std::memcpy(out.data(), units.data(), units.size() * 2);
    }
    return out;
}

std::string GgpkArchive::EncodeName(std::string_view name, std::string_view rawName) const {
    if (rawName.empty()) return WriteName(name);
    std::string out(rawName);
    out.append(CharSize(), '\0');
    return out;
}

void GgpkArchive::SetWriteHookForTesting(std::function<void(std::size_t)> hook) {
    std::lock_guard lock(writeMutex_);
    writeHook_ = std::move(hook);
    writeIndex_ = 0;
}

void GgpkArchive::CheckWritable(const char* action) const {
    if (!writable_)
        Throw(ErrorKind::InvalidOperation,
              std::string("GGPK archive was opened read-only. Reopen with writable: true before ") +
                  action + ".");
}

std::int64_t GgpkArchive::FileEnd() const {
    struct stat st{};
    if (::fstat(fd_, &st) != 0)
        Throw(ErrorKind::IO, "Could not read the size of the GGPK file: " +
                                 std::string(std::strerror(errno)));
    return std::int64_t(st.st_size);
}

void GgpkArchive::WriteAt(std::int64_t offset, std::span<const std::uint8_t> bytes) {
    const std::size_t index = writeIndex_++;
    if (writeHook_) writeHook_(index);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t chunk = std::min<std::size_t>(bytes.size() - done, std::size_t(1) << 30);
        const auto n = ::pwrite(fd_, bytes.data() + done, chunk, off_t(offset + std::int64_t(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            Throw(ErrorKind::IO, "Could not write to the GGPK file at 0x" +
                                     GgpkOffsetHex(offset + std::int64_t(done)) + ": " +
                                     std::strerror(n < 0 ? errno : EIO));
        done += std::size_t(n);
        bytesWritten_ += std::uint64_t(n);
    }
}

void GgpkArchive::SyncData() {
    if (::fdatasync(fd_) != 0)
        Throw(ErrorKind::IO,
              "Could not flush the GGPK file to disk: " + std::string(std::strerror(errno)));
}

// Runs one write operation under the stream lock. A failure after the first
// byte reached the file leaves the in-memory records as they were (they still
// describe records that exist), but the archive refuses further writes: it can
// no longer tell which of its records the file's live entries point at.
template <typename Body>
auto GgpkArchive::RunWrite(Body&& body) -> decltype(body()) {
    std::lock_guard lock(writeMutex_);
    if (fd_ < 0) Throw(ErrorKind::ObjectDisposed, "Cannot access a closed file.");
    if (!failedWrite_.empty())
        Throw(ErrorKind::InvalidOperation,
              "An earlier write to the GGPK file failed (" + failedWrite_ +
                  "). Reopen the archive before writing again.");
    const std::uint64_t before = bytesWritten_;
    try {
        return body();
    } catch (const TwError& e) {
        if (bytesWritten_ != before) failedWrite_ = e.Message();
        throw;
    } catch (const std::exception& e) {
        if (bytesWritten_ != before) failedWrite_ = e.what();
        throw;
    }
}

void GgpkArchive::ReplaceFileBytesAsync(GgpkFile* file, std::span<const std::uint8_t> content,
                                        bool allowZeroPadding, std::stop_token token) {
    if (file == nullptr) Throw(ErrorKind::ArgumentNull, "Value cannot be null.", "file");
    if (&file->Archive() != this)
        Throw(ErrorKind::Argument, "The file belongs to another GGPK archive.", "file");
    CheckWritable("replacing files");
    ThrowIfCancelled(token);
    RunWrite([&] { ReplaceLocked(*file, content, allowZeroPadding); });
}

void GgpkArchive::ReplaceLocked(GgpkFile& file, std::span<const std::uint8_t> content,
                                bool allowZeroPadding) {
    if (content.size() > std::size_t(INT32_MAX)) ThrowOverflow();
    const auto length = std::int64_t(content.size());
    if (file.dataOffset_ - file.offset_ > INT32_MAX) ThrowOverflow();

    if (length == file.dataLength_ || (allowZeroPadding && length < file.dataLength_)) {
        // A damaged record may claim more bytes than the package holds; writing
        // it in place would grow the package by whatever it claims.
        if (file.dataOffset_ + file.dataLength_ > FileEnd())
            Throw(ErrorKind::InvalidData, "GGPK file " + file.path_ +
                                              " runs past the end of the package and cannot be rewritten in place.");
        std::vector<std::uint8_t> padded;
        std::span<const std::uint8_t> body = content;
        if (length < file.dataLength_) {
            padded.assign(std::size_t(file.dataLength_), 0);
            std::copy(content.begin(), content.end(), padded.begin());
            body = padded;
        }
        const Sha256Digest hash = Sha256(body);
        WriteAt(file.offset_ + 12, hash);
        WriteAt(file.dataOffset_, body);
        SyncData();
        std::unique_lock lock(treeMutex_);
        file.hash_ = hash;
        return;
    }

    // Appended: the new record is complete on disk before the parent's entry
    // is pointed at it, so a failure in between leaves the old content reachable.
    if (file.entryOffsetPosition_ < 0)
        Throw(ErrorKind::InvalidOperation,
              "GGPK file " + file.path_ + " has no directory entry to point at new content.");
    const Sha256Digest hash = Sha256(content);
    const std::string name = EncodeName(file.name_, file.rawName_);
    const std::int64_t recordLength = CheckedRecordLength(kFileFixedLength, name.size(), content.size());
    const std::int64_t headerLength = kFileFixedLength + std::int64_t(name.size());
    const std::int64_t offset = FileEnd();

    const auto header = FileRecordHeader(recordLength, name, CharSize(), hash);
    WriteAt(offset, header);
    WriteAt(offset + headerLength, content);
    SyncData();

    ByteWriter entry;
    entry.WriteI64(offset);
    WriteAt(file.entryOffsetPosition_, entry.Bytes());
    SyncData();

    std::unique_lock lock(treeMutex_);
    file.offset_ = offset;
    file.dataOffset_ = offset + headerLength;
    file.dataLength_ = std::int32_t(length);
    file.hash_ = hash;
}

void GgpkArchive::ReplaceFileBytesInSpareRecordAsync(GgpkFile* file,
                                                    std::span<const std::uint8_t> content,
                                                    std::stop_token token) {
    if (file == nullptr) Throw(ErrorKind::ArgumentNull, "Value cannot be null.", "file");
    if (&file->Archive() != this)
        Throw(ErrorKind::Argument, "The file belongs to another GGPK archive.", "file");
    CheckWritable("replacing files");
    ThrowIfCancelled(token);
    RunWrite([&] { ReplaceInSpareLocked(*file, content); });
}

namespace {

// Reads exactly bytes.size() bytes at offset; false when the file is shorter.
bool ReadExactly(int fd, std::int64_t offset, std::span<std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto n = ::pread(fd, bytes.data() + done, bytes.size() - done, off_t(offset + std::int64_t(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            Throw(ErrorKind::IO, "Could not read the GGPK file at 0x" + GgpkOffsetHex(offset) + ": " +
                                     std::strerror(errno));
        if (n == 0) return false;
        done += std::size_t(n);
    }
    return true;
}

std::uint32_t LoadU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

}  // namespace

// Calls visit(begin, end) for the header record and every record of the loaded tree.
template <typename Visit>
void GgpkArchive::ForEachLiveRecord(Visit&& visit) const {
    std::array<std::uint8_t, 4> head{};
    visit(std::int64_t(0), ReadExactly(fd_, 0, head) ? std::int64_t(LoadU32(head.data())) : 0);
    std::vector<const GgpkDirectory*> pending{root_.get()};
    while (!pending.empty()) {
        const GgpkDirectory* d = pending.back();
        pending.pop_back();
        visit(d->offset_, d->offset_ + d->recordLength_);
        for (const auto& f : d->files_) visit(f->offset_, f->dataOffset_ + std::int64_t(f->dataLength_));
        for (const auto& sub : d->directories_) pending.push_back(sub.get());
    }
}

// Walks the record headers in every stretch of the file that no live record
// covers; such stretches hold records in a row, as appends leave them. A
// stretch stops being walked at the first header that does not fit it.
std::vector<GgpkArchive::SpareRecord> GgpkArchive::FindSpareRecords() const {
    std::vector<std::pair<std::int64_t, std::int64_t>> live;
    live.reserve(filesByPath_.size() + 1024);
    ForEachLiveRecord([&](std::int64_t begin, std::int64_t end) { live.emplace_back(begin, end); });
    std::sort(live.begin(), live.end());
    const std::int64_t fileEnd = FileEnd();

    std::vector<SpareRecord> spares;
    auto walkGap = [&](std::int64_t position, std::int64_t end) {
        std::array<std::uint8_t, 8> head{};
        while (position + 8 <= end && ReadExactly(fd_, position, head)) {
            const std::int64_t length = LoadU32(head.data());
            if (length < 8 || position + length > end) return;
            if (std::memcmp(head.data() + 4, "FILE", 4) == 0 && length >= kFileFixedLength)
                spares.push_back({position, length});
            position += length;
        }
    };
    std::int64_t covered = 0;
    for (const auto& [begin, end] : live) {
        if (begin > covered) walkGap(covered, std::min(begin, fileEnd));
        covered = std::max(covered, end);
    }
    if (covered < fileEnd) walkGap(covered, fileEnd);
    return spares;
}

// A spare record may take the file's new content when it is not the file's
// live record, lies inside the file, and its header still says FILE with the
// file's own name. (That it lies inside no live record is checked for all
// candidates at once, by LiveOverlaps.)
bool GgpkArchive::SpareHeaderMatches(const SpareRecord& spare, const GgpkFile& file) const {
    const std::int64_t headerLength = file.dataOffset_ - file.offset_;
    if (spare.Offset == file.offset_ || spare.Offset < 0 || spare.Length < headerLength) return false;
    if (spare.Offset + spare.Length > FileEnd()) return false;
    const std::string name = EncodeName(file.name_, file.rawName_);
    std::vector<std::uint8_t> head(std::size_t(kFileFixedLength) + name.size());
    if (std::int64_t(head.size()) != headerLength || !ReadExactly(fd_, spare.Offset, head)) return false;
    return LoadU32(head.data()) == std::uint64_t(spare.Length) && std::memcmp(head.data() + 4, "FILE", 4) == 0 &&
           std::int64_t(LoadU32(head.data() + 8)) * std::int64_t(CharSize()) == std::int64_t(name.size()) &&
           std::memcmp(head.data() + kFileFixedLength, name.data(), name.size()) == 0;
}

// For records ordered by offset: which of them any live record overlaps.
std::vector<bool> GgpkArchive::LiveOverlaps(const std::vector<SpareRecord>& records) const {
    std::vector<bool> overlaps(records.size(), false);
    if (records.empty()) return overlaps;
    ForEachLiveRecord([&](std::int64_t begin, std::int64_t end) {
        end = std::max(end, begin + 1);
        // The first record ending after begin, then every one starting before end.
        auto it = std::lower_bound(records.begin(), records.end(), begin, [](const SpareRecord& r, std::int64_t at) {
            return r.Offset + r.Length <= at;
        });
        for (; it != records.end() && it->Offset < end; ++it) overlaps[std::size_t(it - records.begin())] = true;
    });
    return overlaps;
}

// The room a new record gets beyond its content, so that the next write of
// about this size fits one of the two records the writes then alternate
// between: twice what this content outgrew the live record by, at least
// 64 KiB, at most a quarter of the content. A flat quarter made the package
// carry half an index of padding for small edits that grow the index by a
// few bytes (bundle_write_bench: 2.50 index sizes after 20 flushes).
std::int64_t GgpkArchive::AppendHeadroom(std::int64_t need, std::int64_t liveRoom) {
    constexpr std::int64_t kLeast = 64 * 1024;
    const std::int64_t grown = std::max<std::int64_t>(need - liveRoom, 0);
    return std::min(std::max(2 * grown, kLeast), need / 4);
}

void GgpkArchive::ReplaceInSpareLocked(GgpkFile& file, std::span<const std::uint8_t> content) {
    if (content.size() > std::size_t(INT32_MAX)) ThrowOverflow();
    if (file.entryOffsetPosition_ < 0)
        Throw(ErrorKind::InvalidOperation,
              "GGPK file " + file.path_ + " has no directory entry to point at new content.");
    const std::string name = EncodeName(file.name_, file.rawName_);
    const std::int64_t headerLength = kFileFixedLength + std::int64_t(name.size());
    if (file.dataOffset_ - file.offset_ != headerLength)
        Throw(ErrorKind::InvalidData, "GGPK file " + file.path_ + " has a record header of an unexpected length.");
    const auto need = std::int64_t(content.size());

    // Without the whole tree, records of the unloaded part look unreferenced.
    const bool reuse = recordReuse_ && !bundlesOnly_;
    if (reuse && !spares_) spares_ = FindSpareRecords();
    // Runs of adjacent spare records that may be written as one record; a
    // single record is a run of one.
    struct Run {
        std::size_t First = 0, Count = 0;  // positions in the offset-ordered spares
        std::int64_t Offset = 0, Length = 0;
    };
    std::vector<Run> runs;
    if (reuse) {
        std::sort(spares_->begin(), spares_->end(),
                  [](const SpareRecord& a, const SpareRecord& b) { return a.Offset < b.Offset; });
        std::vector<SpareRecord> matching;
        for (const SpareRecord& s : *spares_)
            if (SpareHeaderMatches(s, file)) matching.push_back(s);
        const std::vector<bool> overlaps = LiveOverlaps(matching);
        std::vector<bool> usable(spares_->size(), false);
        for (std::size_t i = 0, j = 0; i < spares_->size() && j < matching.size(); ++i)
            if ((*spares_)[i].Offset == matching[j].Offset) usable[i] = !overlaps[j++];
        for (std::size_t i = 0; i < spares_->size(); ++i) {
            const SpareRecord& s = (*spares_)[i];
            if (!usable[i]) continue;
            if (!runs.empty() && runs.back().First + runs.back().Count == i &&
                runs.back().Offset + runs.back().Length == s.Offset) {
                ++runs.back().Count;
                runs.back().Length += s.Length;
            } else {
                runs.push_back({i, 1, s.Offset, s.Length});
            }
        }
    }
    const std::int64_t fileEnd = FileEnd();
    std::optional<Run> chosen;
    // The smallest single record that fits, else the smallest run of adjacent ones that does.
    for (const Run& run : runs)
        for (std::size_t k = 0; k < run.Count; ++k) {
            const SpareRecord& s = (*spares_)[run.First + k];
            if (s.Length - headerLength >= need && (!chosen || s.Length < chosen->Length))
                chosen = Run{run.First + k, 1, s.Offset, s.Length};
        }
    if (!chosen)
        for (const Run& run : runs)
            if (run.Length - headerLength >= need && (!chosen || run.Length < chosen->Length)) chosen = run;
    std::int64_t offset = fileEnd;
    std::int64_t room = std::min<std::int64_t>(need + (recordReuse_ ? AppendHeadroom(need, file.dataLength_) : 0),
                                               std::int64_t(INT32_MAX) - headerLength);
    CheckedRecordLength(kFileFixedLength, name.size(), std::size_t(need));
    if (!chosen && !runs.empty() && runs.back().Offset + runs.back().Length == fileEnd) {
        // A run at the end of the file grows into a new record there.
        chosen = runs.back();
    } else if (chosen) {
        room = chosen->Length - headerLength;
    }
    if (chosen) {
        offset = chosen->Offset;
        spares_->erase(spares_->begin() + std::ptrdiff_t(chosen->First),
                       spares_->begin() + std::ptrdiff_t(chosen->First + chosen->Count));
    }
    std::vector<std::uint8_t> body(std::size_t(room), 0);
    std::copy(content.begin(), content.end(), body.begin());
    const Sha256Digest hash = Sha256(body);

    // The record is complete on disk before the entry is switched to it.
    const auto header = FileRecordHeader(headerLength + room, name, CharSize(), hash);
    WriteAt(offset, header);
    WriteAt(offset + headerLength, body);
    SyncData();
    ByteWriter entry;
    entry.WriteI64(offset);
    WriteAt(file.entryOffsetPosition_, entry.Bytes());
    SyncData();

    const SpareRecord previous{file.offset_, file.dataOffset_ + file.dataLength_ - file.offset_};
    std::unique_lock lock(treeMutex_);
    file.offset_ = offset;
    file.dataOffset_ = offset + headerLength;
    file.dataLength_ = std::int32_t(room);
    file.hash_ = hash;
    if (spares_) spares_->push_back(previous);
}

GgpkFile* GgpkArchive::AddFileToDirectoryAsync(std::string_view directoryPath,
                                               std::string_view fileName,
                                               std::span<const std::uint8_t> content,
                                               std::stop_token token) {
    CheckNotBlank(directoryPath, "directoryPath");
    CheckNotBlank(fileName, "fileName");
    if (fileName.find_first_of("/\\") != std::string_view::npos)
        Throw(ErrorKind::Argument, "File name must not contain directory separators.", "fileName");
    CheckWritable("adding files");
    ThrowIfCancelled(token);

    const std::string normalized = NormalizeGgpkPath(directoryPath);
    GgpkDirectory* directory = FindDirectory(normalized);
    if (directory == nullptr)
        Throw(ErrorKind::DirectoryNotFound, "Could not find GGPK directory: " + normalized);

    return RunWrite([&]() -> GgpkFile* {
        const std::string fullPath = JoinGgpkPath(directory->Path(), fileName);
        GgpkFile* existing = TryGetFile(fullPath);
        if (existing != nullptr) {
            ReplaceLocked(*existing, content, false);
            return existing;
        }
        // The root record is rewritten from the loaded tree: with only
        // Bundles2 loaded, every other root entry would be dropped.
        if (bundlesOnly_)
            Throw(ErrorKind::InvalidOperation,
                  "GGPK archive was opened with its Bundles2 directory only. Reopen it with the "
                  "whole tree before adding files.");
        return AddLocked(*directory, fileName, content);
    });
}

GgpkFile* GgpkArchive::AddOrReplaceFileAsync(std::string_view path,
                                             std::span<const std::uint8_t> content,
                                             std::stop_token token) {
    CheckNotBlank(path, "path");
    const std::string normalized = NormalizeGgpkPath(path);
    const auto slash = normalized.rfind('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == normalized.size())
        Throw(ErrorKind::Argument, "Path must include a directory and file name.", "path");
    return AddFileToDirectoryAsync(std::string_view(normalized).substr(0, slash),
                                   std::string_view(normalized).substr(slash + 1), content,
                                   std::move(token));
}

std::vector<std::uint8_t> GgpkArchive::BuildDirectoryRecord(
    const GgpkDirectory& directory, const Sha256Digest& hash,
    std::span<const DirectoryWriteEntry> entries, std::vector<std::int64_t>& entryPositions,
    std::int64_t recordOffset) const {
    const std::string name = EncodeName(directory.name_, directory.rawName_);
    if (entries.size() > std::size_t(INT32_MAX) / 12) ThrowOverflow();
    const std::int64_t length =
        CheckedRecordLength(kDirectoryFixedLength, name.size(), 12 * entries.size());
    ByteWriter w{std::size_t(length)};
    w.WriteU32(std::uint32_t(length));
    w.WriteBytes(AsBytes("PDIR"));
    w.WriteI32(std::int32_t(name.size() / CharSize()));
    w.WriteI32(std::int32_t(entries.size()));
    w.WriteBytes(hash);
    w.WriteBytes(AsBytes(name));
    entryPositions.clear();
    for (const auto& e : entries) {
        const std::uint32_t nameHash = std::visit(
            [&](auto* node) { return EntryNameHash(node->name_, node->rawName_, CharSize() == 2); },
            e.Node);
        entryPositions.push_back(recordOffset + std::int64_t(w.Size()) + 4);
        w.WriteU32(nameHash);
        w.WriteI64(e.Offset);
    }
    return w.Take();
}

// Entries of a directory as they will be written: sub-directories, then
// files (and the file being added), stably ordered by their unsigned name hash.
std::vector<GgpkArchive::DirectoryWriteEntry> GgpkArchive::OrderedEntries(
    GgpkDirectory& directory, GgpkFile* added) const {
    std::vector<DirectoryWriteEntry> entries;
    entries.reserve(directory.directories_.size() + directory.files_.size());
    for (const auto& d : directory.directories_)
        entries.push_back({d->name_, d->offset_, d->hash_, d.get()});
    for (const auto& f : directory.files_)
        entries.push_back({f->name_, f->offset_, f->hash_, f.get()});
    if (added != nullptr) entries.push_back({added->name_, added->offset_, added->hash_, added});
    std::vector<std::uint32_t> hashes;
    hashes.reserve(entries.size());
    for (const auto& e : entries)
        hashes.push_back(std::visit(
            [&](auto* node) { return EntryNameHash(node->name_, node->rawName_, CharSize() == 2); },
            e.Node));
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return hashes[a] < hashes[b]; });
    std::vector<DirectoryWriteEntry> sorted;
    sorted.reserve(entries.size());
    for (const std::size_t i : order) sorted.push_back(std::move(entries[i]));
    return sorted;
}

// Adds the file record, then new records for its directory and every
// directory up to the root, each pointing at the new copy of the one below.
// The old records are left untouched, so the header's root offset, written
// last, switches from the complete old tree to the complete new one.
GgpkFile* GgpkArchive::AddLocked(GgpkDirectory& directory, std::string_view fileName,
                                 std::span<const std::uint8_t> content) {
    const Sha256Digest hash = Sha256(content);
    const std::string name = WriteName(fileName);
    const std::int64_t recordLength = CheckedRecordLength(kFileFixedLength, name.size(), content.size());
    const std::int64_t headerLength = kFileFixedLength + std::int64_t(name.size());
    const std::int64_t fileOffset = FileEnd();

    auto file = std::make_unique<GgpkFile>();
    file->archive_ = this;
    file->parent_ = &directory;
    file->name_ = std::string(fileName);
    file->path_ = JoinGgpkPath(directory.path_, fileName);
    file->hash_ = hash;
    file->offset_ = fileOffset;
    file->dataOffset_ = fileOffset + headerLength;
    file->dataLength_ = std::int32_t(content.size());

    struct PlannedDirectory {
        GgpkDirectory* Directory;
        std::vector<DirectoryWriteEntry> Entries;
        Sha256Digest Hash;
        std::int64_t Offset;
        std::vector<std::int64_t> EntryPositions;
        std::int64_t Length = 0;
    };
    std::vector<PlannedDirectory> plan;
    std::vector<std::uint8_t> records;
    std::int64_t position = fileOffset + recordLength;
    GgpkDirectory* below = nullptr;
    for (GgpkDirectory* d = &directory; d != nullptr; below = d, d = d->parent_) {
        if (d->parent_ == nullptr && d != root_.get()) {
            const auto slash = d->path_.rfind('/');
            Throw(ErrorKind::DirectoryNotFound,
                  "Could not find parent GGPK directory: " +
                      (slash == std::string::npos ? std::string() : d->path_.substr(0, slash)));
        }
        // The directory's children as they will be: the new file added, the
        // directory below pointing at its new record.
        auto entries = OrderedEntries(*d, d == &directory ? file.get() : nullptr);
        for (auto& e : entries) {
            if (below != nullptr && std::get_if<GgpkDirectory*>(&e.Node) != nullptr &&
                std::get<GgpkDirectory*>(e.Node) == below) {
                e.Offset = plan.back().Offset;
                e.Hash = plan.back().Hash;
            }
        }
        PlannedDirectory p{d, std::move(entries), d->hash_, position, {}};
        if (!ShouldKeepDirectoryHash(*d)) p.Hash = ComputeDirectoryHash(p.Entries);
        const auto bytes = BuildDirectoryRecord(*d, p.Hash, p.Entries, p.EntryPositions, position);
        records.insert(records.end(), bytes.begin(), bytes.end());
        position += std::int64_t(bytes.size());
        p.Length = std::int64_t(bytes.size());
        plan.push_back(std::move(p));
    }

    const auto header = FileRecordHeader(recordLength, name, CharSize(), hash);
    WriteAt(fileOffset, header);
    WriteAt(fileOffset + headerLength, content);
    WriteAt(fileOffset + recordLength, records);
    SyncData();
    ByteWriter rootOffset;
    rootOffset.WriteI64(plan.back().Offset);
    WriteAt(kRootOffsetPosition, rootOffset.Bytes());
    SyncData();

    std::unique_lock lock(treeMutex_);
    GgpkFile* added = file.get();
    directory.files_.push_back(std::move(file));
    IndexFile(added);
    for (auto& p : plan) {
        p.Directory->offset_ = p.Offset;
        p.Directory->recordLength_ = p.Length;
        p.Directory->hash_ = p.Hash;
        for (std::size_t i = 0; i < p.Entries.size(); ++i)
            std::visit([&](auto* node) { node->entryOffsetPosition_ = p.EntryPositions[i]; },
                       p.Entries[i].Node);
    }
    header_.RootDirectoryOffset = plan.back().Offset;
    return added;
}

}  // namespace VuVereZaz
