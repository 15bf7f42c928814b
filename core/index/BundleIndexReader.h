// Cursor over the decompressed bundle index. Every count taken from the file
// is checked against the bytes that remain before it sizes anything.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace VuVereZaz {

class BundleIndexReader {
public:
    // One directory of the compact path representation: where its entries lie
    // in the decompressed path data.
    struct DirectoryPathRecord {
        std::uint64_t PathHash = 0;
        std::int32_t Offset = 0;
        std::int32_t Size = 0;
        std::int32_t RecursiveSize = 0;

        bool operator==(const DirectoryPathRecord&) const = default;
        std::string ToString() const;
    };
    static constexpr std::size_t kDirectoryRecordSize = 20;

    explicit BundleIndexReader(std::span<const std::uint8_t> data) : data_(data) {}

    std::size_t Position() const noexcept { return pos_; }
    std::size_t Remaining() const noexcept { return data_.size() - pos_; }

    // Fails with "Unexpected end of bundle index data." unless count more bytes remain.
    void EnsureAvailable(std::int64_t count) const;

    std::int32_t ReadInt32();
    std::uint64_t ReadUInt64();
    // count bytes as they are (the format says ASCII); a negative count is short data.
    std::string ReadString(std::int32_t count);
    std::vector<DirectoryPathRecord> ReadDirectoryRecords(std::int32_t count);
    // A copy of the rest; the cursor moves to the end.
    std::vector<std::uint8_t> ReadRemainingBytes();

private:
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

}  // namespace VuVereZaz
