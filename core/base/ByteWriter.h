// Appends little-endian values to a growing byte vector.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace VuVereZaz {

class ByteWriter {
public:
    ByteWriter() = default;
    // Sets capacity only; Size() still starts at 0.
    explicit ByteWriter(std::size_t reserve) { bytes_.reserve(reserve); }

    void WriteU8(std::uint8_t v) { bytes_.push_back(v); }
    void WriteU16(std::uint16_t v) { Write(v); }
    void WriteU32(std::uint32_t v) { Write(v); }
    void WriteU64(std::uint64_t v) { Write(v); }
    void WriteI32(std::int32_t v) { Write(v); }
    void WriteI64(std::int64_t v) { Write(v); }
    void WriteBytes(std::span<const std::uint8_t> bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }

    // Overwrites 4 bytes at an earlier position (sizes known only later).
    void PatchU32(std::size_t position, std::uint32_t v) {
        // The 4 bytes must already have been written, so position + 4 may not exceed Size(). Write
        // a placeholder first, noting Size() before it, and patch it once the value is known.
        std::memcpy(bytes_.data() + position, &v, sizeof v);
    }

    std::size_t Size() const noexcept { return bytes_.size(); }
    // Later writes may move the storage, so pointers into it do not last.
    const std::vector<std::uint8_t>& Bytes() const noexcept { return bytes_; }
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
    template <typename T>
    void Write(T v) {
        // The old size is where the new value starts: a 4-byte value after 6 bytes fills positions
        // 6 to 9.
        const auto at = bytes_.size();
        bytes_.resize(at + sizeof(T));
        std::memcpy(bytes_.data() + at, &v, sizeof(T));
    }

    std::vector<std::uint8_t> bytes_;
};

}  // namespace VuVereZaz
