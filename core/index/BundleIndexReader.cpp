/*
 * Reads the decompressed index front to back, checking the remaining length before each read and
 * moving the cursor only after it. A failed check throws and leaves the cursor where it was. The
 * typed reads copy bytes in the machine's own order and need no alignment. Callers must read
 * fields in file order, because nothing here moves the cursor back.
 */
#include "core/index/BundleIndexReader.h"

#include <cstring>

#include "core/base/RangeChecks.h"
#include "core/base/TwError.h"

namespace VuVereZaz {

std::string BundleIndexReader::DirectoryPathRecord::ToString() const {
    return "DirectoryPathRecord { PathHash = " + std::to_string(PathHash) +
           ", Offset = " + std::to_string(Offset) + ", Size = " + std::to_string(Size) +
           ", RecursiveSize = " + std::to_string(RecursiveSize) + " }";
}

// With 2 bytes left, a request for 4 throws, while 0 passes even at the end.
void BundleIndexReader::EnsureAvailable(std::int64_t count) const {
    if (count < 0 || std::uint64_t(count) > Remaining())
        Throw(ErrorKind::InvalidData, "Unexpected end of bundle index data.");
}

std::int32_t BundleIndexReader::ReadInt32() {
    EnsureAvailable(4);
    std::int32_t v;
    std::memcpy(&v, data_.data() + pos_, 4);
    pos_ += 4;
    return v;
}

std::uint64_t BundleIndexReader::ReadUInt64() {
    EnsureAvailable(8);
    std::uint64_t v;
    std::memcpy(&v, data_.data() + pos_, 8);
    pos_ += 8;
    return v;
}

std::string BundleIndexReader::ReadString(std::int32_t count) {
    EnsureAvailable(count);
    std::string text(reinterpret_cast<const char*>(data_.data() + pos_), std::size_t(count));
    pos_ += std::size_t(count);
    return text;
}

std::vector<BundleIndexReader::DirectoryPathRecord> BundleIndexReader::ReadDirectoryRecords(
    std::int32_t count) {
    // A negative count is reported as an overflow, unlike the short-data error of ReadString.
    if (count < 0) ThrowOverflow();
    EnsureAvailable(std::int64_t(count) * std::int64_t(kDirectoryRecordSize));
    std::vector<DirectoryPathRecord> records(static_cast<std::size_t>(count));
    for (auto& record : records) {
        record.PathHash = ReadUInt64();
        record.Offset = ReadInt32();
        record.Size = ReadInt32();
        record.RecursiveSize = ReadInt32();
    }
    return records;
}

std::vector<std::uint8_t> BundleIndexReader::ReadRemainingBytes() {
    std::vector<std::uint8_t> rest(data_.begin() + std::ptrdiff_t(pos_), data_.end());
    pos_ = data_.size();
    return rest;
}

}  // namespace VuVereZaz
