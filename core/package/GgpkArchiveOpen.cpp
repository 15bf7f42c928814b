// Opening a package: the header, then one walk over the directory tree that
// builds the records and the path map.
#include "core/package/GgpkArchive.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>

#include "core/base/ByteReader.h"
#include "core/base/RangeChecks.h"
#include "core/package/GgpkPaths.h"
#include "core/base/InvariantText.h"
#include "core/base/TwError.h"

namespace VuVereZaz {

namespace {

constexpr std::int64_t kHeaderLength = 28;
constexpr std::int64_t kDirectoryFixedLength = 48;  // length, tag, name length, count, hash
constexpr std::int64_t kFileFixedLength = 44;       // length, tag, name length, hash
constexpr int kMaxDirectoryDepth = 256;
constexpr std::size_t kReadWindow = 64 * 1024;
// What a window keeps past the last record start it covers: a record's fixed
// part and a name of any usual length (a longer one costs one more read).
constexpr std::int64_t kRecordHeadAllowance = 1024;

// Each tag byte is one character (U+0000 to U+00FF), so a tag read from a
// file that is not a package still gives a message of valid UTF-8.
std::string TagText(const std::uint8_t* tag) {
    std::string out;
    for (int i = 0; i < 4; ++i) {
        if (tag[i] < 0x80) {
            out.push_back(char(tag[i]));
        } else {
            out.push_back(char(0xC0 | (tag[i] >> 6)));
            out.push_back(char(0x80 | (tag[i] & 0x3F)));
        }
    }
    return out;
}

bool TagIs(const std::uint8_t* tag, const char* text) { return std::memcmp(tag, text, 4) == 0; }

// Far beyond any game path; it keeps a hostile name from being copied into
// the path of every file below it.
constexpr std::size_t kMaxPathLength = 4096;

void CheckPathLength(const std::string& path, std::int64_t recordOffset) {
    if (path.size() > kMaxPathLength)
        Throw(ErrorKind::InvalidData, "GGPK record at 0x" + GgpkOffsetHex(recordOffset) +
                                          " has a path longer than " +
                                          std::to_string(kMaxPathLength) + " bytes.");
}

std::string ErrnoText(int error) { return std::strerror(error); }

}  // namespace


// Reads records of the package during open: positioned reads through a small
// forward window, so that a tree stored front to back costs few system calls.
// Every read is checked against the file's length first, so a hostile count or
// length fails as invalid data before anything of that size is allocated.
class GgpkArchive::Reader {
public:
    struct RecordHeader {
        std::uint32_t Length = 0;
        std::uint8_t Tag[4] = {};
    };

    Reader(int fd, std::int64_t fileLength) : fd_(fd), fileLength_(fileLength) {}

    std::int64_t FileLength() const noexcept { return fileLength_; }
    // The next window loads need not reach past `end` (bytes beyond it are
    // data nobody reads during open). Reads of more still get all they ask.
    void LimitWindow(std::int64_t end) noexcept { windowLimit_ = end; }

    RecordHeader ReadRecordHeader(std::int64_t offset) {
        auto bytes = ReadBytes(offset, 8, "record header");
        RecordHeader h;
        std::memcpy(&h.Length, bytes.data(), 4);
        std::memcpy(h.Tag, bytes.data() + 4, 4);
        return h;
    }

    GgpkHeader ReadHeader() {
        if (fileLength_ < 8)
            Throw(ErrorKind::InvalidData, "The GGPK file is too short for its header (" +
                                              std::to_string(fileLength_) + " bytes).");
        const auto record = ReadRecordHeader(0);
        if (!TagIs(record.Tag, "GGPK"))
            Throw(ErrorKind::InvalidData, "Expected GGPK at 0x0, got " + TagText(record.Tag) + ".");
        if (record.Length < kHeaderLength)
            Throw(ErrorKind::InvalidData,
                  "Invalid GGPK header length: " + std::to_string(record.Length) + ".");
        ByteReader r(ReadBytes(8, 20, "GGPK header"), "GGPK header");
        GgpkHeader header;
        header.Version = r.ReadU32();
        header.RootDirectoryOffset = r.ReadI64();
        header.FirstFreeRecordOffset = r.ReadI64();
        return header;
    }

    // n bytes at offset, valid until the next call.
    std::span<const std::uint8_t> ReadBytes(std::int64_t offset, std::int64_t n, const char* what) {
        if (offset < 0 || n < 0 || offset > fileLength_ || n > fileLength_ - offset)
            Throw(ErrorKind::InvalidData, std::string("GGPK ") + what + " at 0x" + GgpkOffsetHex(offset) +
                                              " (" + std::to_string(n) +
                                              " bytes) runs past the end of the file (" +
                                              std::to_string(fileLength_) + " bytes).");
        if (offset >= windowStart_ &&
            offset + n <= windowStart_ + std::int64_t(window_.size()))
            return {window_.data() + (offset - windowStart_), std::size_t(n)};
        std::int64_t want = kReadWindow;
        if (windowLimit_ > offset) want = std::min(want, windowLimit_ - offset);
        want = std::min<std::int64_t>(std::max(n, want), fileLength_ - offset);
        window_.resize(std::size_t(want));
        std::size_t done = 0;
        while (done < window_.size()) {
            const auto got = ::pread(fd_, window_.data() + done, window_.size() - done,
                                     off_t(offset + std::int64_t(done)));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                window_.clear();
                Throw(ErrorKind::IO, "Could not read the GGPK file at 0x" + GgpkOffsetHex(offset) + ": " +
                                         ErrnoText(errno));
            }
            if (got == 0) {
                window_.clear();
                Throw(ErrorKind::EndOfStream, "Unexpected end of GGPK file at 0x" +
                                                  GgpkOffsetHex(offset + std::int64_t(done)) + ".");
            }
            done += std::size_t(got);
        }
        windowStart_ = offset;
        return {window_.data(), std::size_t(n)};
    }

    // The name length field (characters, counting the terminator), checked to
    // fit its record and the file; returns the name's bytes without terminator.
    std::span<const std::uint8_t> ReadName(std::int64_t recordOffset, std::uint32_t recordLength,
                                           std::int64_t nameOffset, std::int32_t nameLength,
                                           std::size_t charSize) {
        if (nameLength < 0)
            ThrowOverflow();
        if (nameLength == 0)
            Throw(ErrorKind::InvalidData,
                  "Invalid name length: " + std::to_string(nameLength - 1) + ".");
        const std::int64_t nameBytes = std::int64_t(nameLength) * std::int64_t(charSize);
        if (nameOffset + nameBytes > recordOffset + std::int64_t(recordLength))
            Throw(ErrorKind::InvalidData, "GGPK record at 0x" + GgpkOffsetHex(recordOffset) +
                                              ": name of " + std::to_string(nameLength) +
                                              " characters runs past its record length " +
                                              std::to_string(recordLength) + ".");
        return ReadBytes(nameOffset, nameBytes - std::int64_t(charSize), "name");
    }

private:
    int fd_;
    std::int64_t fileLength_;
    std::vector<std::uint8_t> window_;
    std::int64_t windowStart_ = -1;
    std::int64_t windowLimit_ = -1;
};

namespace {

struct DecodedName {
    std::string Name;
    std::string Raw;  // only when the name does not survive UTF-8
};

DecodedName DecodeName(std::span<const std::uint8_t> bytes, std::size_t charSize) {
    DecodedName out;
    // Game names are nearly all ASCII: take those without a decoding pass.
    bool ascii = true;
    out.Name.resize(bytes.size() / charSize);
    for (std::size_t i = 0, j = 0; j < out.Name.size(); i += charSize, ++j) {
        std::uint32_t unit = bytes[i] | (std::uint32_t(bytes[i + 1]) << 8);
        if (charSize == 4) unit |= (std::uint32_t(bytes[i + 2]) << 16) | (std::uint32_t(bytes[i + 3]) << 24);
        if (unit >= 0x80) {
            ascii = false;
            break;
        }
        out.Name[j] = char(unit);
    }
    if (ascii) return out;
    bool lossless = true;
    if (charSize == 4) {
        std::u32string units(bytes.size() / 4, U'\0');
        std::memcpy(units.data(), bytes.data(), units.size() * 4);
        out.Name = Utf32ToUtf8(units, &lossless);
    } else {
        std::u16string units(bytes.size() / 2, u'\0');
        std::memcpy(units.data(), bytes.data(), units.size() * 2);
        out.Name = Utf16ToUtf8(units, &lossless);
    }
    if (!lossless) out.Raw.assign(bytes.begin(), bytes.end());
    return out;
}

}  // namespace

// The set of record offsets seen during one open: open addressing over a
// flat table, since a node-based set costs an allocation per file.
class OffsetSet {
public:
    // False when the offset was already in the set. Offsets are never negative.
    bool Insert(std::int64_t offset) {
        if ((count_ + 1) * 2 > slots_.size()) Grow();
        if (!Place(slots_, offset)) return false;
        ++count_;
        return true;
    }

private:
    static bool Place(std::vector<std::int64_t>& slots, std::int64_t offset) {
        const std::size_t mask = slots.size() - 1;
        std::size_t i = std::size_t((std::uint64_t(offset) * 0x9E3779B97F4A7C15ULL) >> 20) & mask;
        while (slots[i] != -1) {
            if (slots[i] == offset) return false;
            i = (i + 1) & mask;
        }
        slots[i] = offset;
        return true;
    }
    void Grow() {
        std::vector<std::int64_t> bigger(std::max<std::size_t>(64, slots_.size() * 2), -1);
        for (const std::int64_t v : slots_)
            if (v != -1) Place(bigger, v);
        slots_.swap(bigger);
    }

    std::vector<std::int64_t> slots_;
    std::size_t count_ = 0;
};

// The tree walk of one open: directories are read once each (a directory
// reached again, itself or an ancestor included, is invalid data) and not
// deeper than a fixed limit, so a hostile file can neither loop nor blow the
// stack.
struct TreeWalk {
    GgpkArchive::Reader& reader;
    std::size_t charSize;
    OffsetSet visited;

    struct DirectoryRecord {
        std::uint32_t Length = 0;
        std::int32_t NameLength = 0;
        std::int32_t EntryCount = 0;
        Sha256Digest Hash{};
        DecodedName Name;
        std::int64_t FirstEntryPosition = 0;
    };

    DirectoryRecord ReadDirectoryHead(std::int64_t offset, bool withName) {
        const auto record = reader.ReadRecordHeader(offset);
        if (!TagIs(record.Tag, "PDIR"))
            Throw(ErrorKind::InvalidData,
                  "Expected PDIR at 0x" + GgpkOffsetHex(offset) + ", got " + TagText(record.Tag) + ".");
        if (record.Length < kDirectoryFixedLength)
            Throw(ErrorKind::InvalidData, "GGPK directory at 0x" + GgpkOffsetHex(offset) +
                                              " has record length " +
                                              std::to_string(record.Length) + ", below " +
                                              std::to_string(kDirectoryFixedLength) + ".");
        DirectoryRecord d;
        d.Length = record.Length;
        ByteReader fixed(reader.ReadBytes(offset + 8, 40, "directory record"), "directory record");
        d.NameLength = fixed.ReadI32();
        d.EntryCount = fixed.ReadI32();
        const auto hash = fixed.ReadBytes(32);
        std::copy(hash.begin(), hash.end(), d.Hash.begin());
        const auto nameBytes =
            reader.ReadName(offset, record.Length, offset + kDirectoryFixedLength, d.NameLength,
                            charSize);
        if (withName) d.Name = DecodeName(nameBytes, charSize);
        d.FirstEntryPosition =
            offset + kDirectoryFixedLength + std::int64_t(d.NameLength) * std::int64_t(charSize);
        if (d.EntryCount < 0)
            ThrowOverflow();
        const std::int64_t entriesEnd = d.FirstEntryPosition + 12 * std::int64_t(d.EntryCount);
        if (entriesEnd > offset + std::int64_t(record.Length))
            Throw(ErrorKind::InvalidData, "GGPK directory at 0x" + GgpkOffsetHex(offset) + ": " +
                                              std::to_string(d.EntryCount) +
                                              " entries run past its record length " +
                                              std::to_string(record.Length) + ".");
        return d;
    }

    std::vector<GgpkArchive::DirectoryEntry> ReadEntries(const DirectoryRecord& d) {
        // Fits the file, checked by the reader before the entries are allocated.
        ByteReader r(reader.ReadBytes(d.FirstEntryPosition, 12 * std::int64_t(d.EntryCount),
                                      "directory entries"),
                     "directory entries");
        std::vector<GgpkArchive::DirectoryEntry> entries(std::size_t(d.EntryCount));
        for (auto& e : entries) {
            e.NameHash = r.ReadU32();
            e.Offset = r.ReadI64();
        }
        return entries;
    }
};

// ---------------------------------------------------------------------------

std::unique_ptr<GgpkArchive> GgpkArchive::Open(std::string_view path, bool writable,
                                               bool bundlesOnly) {
    CheckNotBlank(path, "path");
    const std::string pathText(path);
    const int fd = ::open(pathText.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            Throw(ErrorKind::FileNotFound, "Could not find file '" + pathText + "'.");
        if (error == EACCES || error == EPERM)
            Throw(ErrorKind::UnauthorizedAccess, "Access to the path '" + pathText + "' is denied.");
        Throw(ErrorKind::IO, "Could not open '" + pathText + "': " + ErrnoText(error));
    }
    std::unique_ptr<GgpkArchive> archive(new GgpkArchive(pathText, fd, writable));
    struct stat st{};
    if (::fstat(fd, &st) != 0)
        Throw(ErrorKind::IO, "Could not read the size of '" + pathText + "': " + ErrnoText(errno));
    if (!S_ISREG(st.st_mode))
        Throw(ErrorKind::UnauthorizedAccess, "Access to the path '" + pathText + "' is denied.");
    if (writable && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK)
            Throw(ErrorKind::IO, "The process cannot access the file '" + pathText +
                                     "' because another writer has it open.");
        Throw(ErrorKind::IO, "Could not lock '" + pathText + "': " + ErrnoText(error));
    }
    archive->bundlesOnly_ = bundlesOnly;
    archive->ReadTree(bundlesOnly);
    return archive;  // a failure above closes the file with the archive
}

void GgpkArchive::ReadTree(bool bundlesOnly) {
    struct stat st{};
    if (::fstat(fd_, &st) != 0)
        Throw(ErrorKind::IO, "Could not read the size of '" + path_ + "': " + ErrnoText(errno));
    Reader reader(fd_, std::int64_t(st.st_size));
    header_ = reader.ReadHeader();
    TreeWalk walk{reader, CharSize(), {}};

    auto makeDirectory = [&](const TreeWalk::DirectoryRecord& d, std::int64_t offset,
                             GgpkDirectory* parent, std::int64_t entryPosition) {
        auto dir = std::make_unique<GgpkDirectory>();
        dir->archive_ = this;
        dir->parent_ = parent;
        dir->name_ = d.Name.Name;
        dir->rawName_ = d.Name.Raw;
        dir->path_ = parent == nullptr ? std::string() : JoinGgpkPath(parent->path_, dir->name_);
        CheckPathLength(dir->path_, offset);
        dir->hash_ = d.Hash;
        dir->offset_ = offset;
        dir->recordLength_ = std::int64_t(d.Length);
        dir->entryOffsetPosition_ = entryPosition;
        return dir;
    };

    auto readFile = [&](std::int64_t offset, std::uint32_t recordLength, GgpkDirectory& parent,
                        std::int64_t entryPosition) {
        if (recordLength < kFileFixedLength)
            Throw(ErrorKind::InvalidData, "GGPK file record at 0x" + GgpkOffsetHex(offset) +
                                              " has record length " +
                                              std::to_string(recordLength) + ", below " +
                                              std::to_string(kFileFixedLength) + ".");
        ByteReader fixed(reader.ReadBytes(offset + 8, 36, "file record"), "file record");
        const std::int32_t nameLength = fixed.ReadI32();
        Sha256Digest hash{};
        const auto hashBytes = fixed.ReadBytes(32);
        std::copy(hashBytes.begin(), hashBytes.end(), hash.begin());
        const auto name = DecodeName(
            reader.ReadName(offset, recordLength, offset + kFileFixedLength, nameLength, CharSize()),
            CharSize());
        auto file = std::make_unique<GgpkFile>();
        file->archive_ = this;
        file->parent_ = &parent;
        file->name_ = name.Name;
        file->rawName_ = name.Raw;
        file->path_ = JoinGgpkPath(parent.path_, file->name_);
        CheckPathLength(file->path_, offset);
        file->hash_ = hash;
        file->offset_ = offset;
        file->dataOffset_ =
            offset + kFileFixedLength + std::int64_t(nameLength) * std::int64_t(CharSize());
        const std::int64_t dataLength = offset + std::int64_t(recordLength) - file->dataOffset_;
        if (dataLength > INT32_MAX)
            ThrowOverflow();
        file->dataLength_ = std::int32_t(dataLength);
        file->entryOffsetPosition_ = entryPosition;
        IndexFile(file.get());
        parent.files_.push_back(std::move(file));
    };

    std::function<void(GgpkDirectory&, const TreeWalk::DirectoryRecord&, int)> readChildren =
        [&](GgpkDirectory& dir, const TreeWalk::DirectoryRecord& record, int depth) {
            if (depth > kMaxDirectoryDepth)
                Throw(ErrorKind::InvalidData, "GGPK directory at 0x" + GgpkOffsetHex(dir.offset_) +
                                                  " is nested deeper than " +
                                                  std::to_string(kMaxDirectoryDepth) + " levels.");
            const auto entries = walk.ReadEntries(record);
            std::vector<std::size_t> order(entries.size());
            std::iota(order.begin(), order.end(), std::size_t(0));
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                return entries[a].Offset < entries[b].Offset;
            });
            // A window reaches the headers of the siblings it can hold, not the
            // data after the last of them: with bundle records ~75 KB apart, full
            // 64 KiB windows copied 1.3 GB per open of a 20,000-bundle package
            // (175 ms; 45 ms with the limit).
            std::size_t reach = 0;
            for (std::size_t k = 0; k < order.size(); ++k) {
                const std::size_t i = order[k];
                const std::int64_t childOffset = entries[i].Offset;
                const std::int64_t entryPosition =
                    record.FirstEntryPosition + 12 * std::int64_t(i) + 4;
                if (childOffset < 0 || childOffset > reader.FileLength() - 8)
                    Throw(ErrorKind::InvalidData,
                          "GGPK directory entry at 0x" + GgpkOffsetHex(entryPosition) +
                              " points outside the file (0x" + GgpkOffsetHex(childOffset) + ").");
                reach = std::max(reach, k);
                while (reach + 1 < order.size() &&
                       entries[order[reach + 1]].Offset - childOffset < std::int64_t(kReadWindow))
                    ++reach;
                reader.LimitWindow(entries[order[reach]].Offset + kRecordHeadAllowance);
                const auto child = reader.ReadRecordHeader(childOffset);
                const bool isFile = TagIs(child.Tag, "FILE");
                const bool isDirectory = TagIs(child.Tag, "PDIR");
                // A record listed twice would let a small file expand into an
                // unbounded tree (or a loop); real packages list each once.
                if ((isFile || isDirectory) && !walk.visited.Insert(childOffset))
                    Throw(ErrorKind::InvalidData,
                          "GGPK directory entry at 0x" + GgpkOffsetHex(entryPosition) +
                              " points at the " + (isFile ? "file" : "directory") + " at 0x" +
                              GgpkOffsetHex(childOffset) + ", which is already part of the tree.");
                if (isFile) {
                    readFile(childOffset, child.Length, dir, entryPosition);
                } else if (isDirectory) {
                    const auto childRecord = walk.ReadDirectoryHead(childOffset, true);
                    auto sub = makeDirectory(childRecord, childOffset, &dir, entryPosition);
                    readChildren(*sub, childRecord, depth + 1);
                    dir.directories_.push_back(std::move(sub));
                }
                // FREE and unknown records are not part of the tree.
            }
        };

    const std::int64_t rootOffset = header_.RootDirectoryOffset;
    if (rootOffset < 0 || rootOffset > reader.FileLength() - 8)
        Throw(ErrorKind::InvalidData, "GGPK root directory offset 0x" + GgpkOffsetHex(rootOffset) +
                                          " lies outside the file.");
    walk.visited.Insert(rootOffset);
    const auto rootRecord = walk.ReadDirectoryHead(rootOffset, true);
    root_ = makeDirectory(rootRecord, rootOffset, nullptr, -1);
    if (!bundlesOnly) {
        readChildren(*root_, rootRecord, 1);
        return;
    }

    const auto entries = walk.ReadEntries(rootRecord);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::int64_t childOffset = entries[i].Offset;
        const std::int64_t entryPosition = rootRecord.FirstEntryPosition + 12 * std::int64_t(i) + 4;
        if (childOffset < 0 || childOffset > reader.FileLength() - 8)
            Throw(ErrorKind::InvalidData, "GGPK directory entry at 0x" + GgpkOffsetHex(entryPosition) +
                                              " points outside the file (0x" +
                                              GgpkOffsetHex(childOffset) + ").");
        const auto child = reader.ReadRecordHeader(childOffset);
        if (!TagIs(child.Tag, "PDIR")) continue;
        const auto head = walk.ReadDirectoryHead(childOffset, true);
        if (FoldCase(head.Name.Name) != "bundles2") continue;
        if (!walk.visited.Insert(childOffset))
            Throw(ErrorKind::InvalidData, "GGPK root lists itself as its Bundles2 directory.");
        auto sub = makeDirectory(head, childOffset, root_.get(), entryPosition);
        readChildren(*sub, head, 2);
        root_->directories_.push_back(std::move(sub));
        return;
    }
    Throw(ErrorKind::DirectoryNotFound, "Could not find Bundles2 in GGPK root.");
}

void GgpkArchive::IndexFile(GgpkFile* file) { filesByPath_[FoldCase(file->path_)] = file; }

}  // namespace VuVereZaz
