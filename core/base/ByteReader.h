// A little-endian cursor over a byte span that refuses to read past its end.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "core/base/TwError.h"

namespace VuVereZaz {

// Holds a view and not a copy, so the bytes must outlive the reader. pos_ stays at or below the
// size, which keeps the subtraction in Remaining from wrapping. A failed read leaves the position
// where it was.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> data, std::string what = "data")
        : data_(data), what_(std::move(what)) {}

    std::size_t Position() const noexcept { return pos_; }
    std::size_t Size() const noexcept { return data_.size(); }
    std::size_t Remaining() const noexcept { return data_.size() - pos_; }
    bool AtEnd() const noexcept { return pos_ == data_.size(); }

    void Seek(std::size_t position) {
        // Seeking to exactly the size is allowed and leaves the reader at its end.
        if (position > data_.size()) Fail(position - pos_);
        pos_ = position;
    }
    void Skip(std::size_t n) {
        EnsureAvailable(n);
        pos_ += n;
    }
    // Fails with EndOfStream unless n more bytes can be read.
    void EnsureAvailable(std::size_t n) const {
        // Comparing n with what remains avoids pos_ + n, which could overflow for a huge n. At
        // position 8 of 10, asking for 4 fails because only 2 remain.
        if (n > Remaining()) Fail(n);
    }

    std::uint8_t ReadU8() { return Read<std::uint8_t>(); }
    std::uint16_t ReadU16() { return Read<std::uint16_t>(); }
    std::uint32_t ReadU32() { return Read<std::uint32_t>(); }
    std::uint64_t ReadU64() { return Read<std::uint64_t>(); }
    std::int32_t ReadI32() { return Read<std::int32_t>(); }
    std::int64_t ReadI64() { return Read<std::int64_t>(); }

    // Returns a view into the same data, with nothing copied.
    std::span<const std::uint8_t> ReadBytes(std::size_t n) {
        EnsureAvailable(n);
        auto out = data_.subspan(pos_, n);
        pos_ += n;
        return out;
    }
    std::span<const std::uint8_t> ReadRemaining() { return ReadBytes(Remaining()); }

private:
    template <typename T>
    T Read() {
        EnsureAvailable(sizeof(T));
        T v;
        // memcpy permits reads at unaligned positions.
        std::memcpy(&v, data_.data() + pos_, sizeof(T));  // the host is little-endian
        pos_ += sizeof(T);
        return v;
    }

    // The offset reported is the current position, before the failed step.
    [[noreturn]] void Fail(std::size_t wanted) const {
        Throw(ErrorKind::EndOfStream, "Unexpected end of " + what_ + ": needed " +
                                          std::to_string(wanted) + " bytes at offset " +
                                          std::to_string(pos_) + " of " +
                                          std::to_string(data_.size()) + ".");
    }

    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    std::string what_;
};

}  // namespace VuVereZaz
