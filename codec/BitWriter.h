// Bit writers for the encoder: MSB-first for table headers, LSB-first for
// Huffman payload streams. Both grow a byte vector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace codec::detail {

// Header and table bits: the first bit written is the top bit of the first byte.
class MsbBitWriter {
public:
    // Appends the low `count` bits of value (count <= 32), most significant first.
    void Write(std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            acc_ = std::uint32_t((acc_ << 1) | ((value >> i) & 1u));
            if (++fill_ == 8) {
                bytes_.push_back(std::uint8_t(acc_));
                acc_ = 0;
                fill_ = 0;
            }
        }
    }
    std::size_t BitCount() const { return bytes_.size() * 8 + std::size_t(fill_); }
    // Pads the last byte with zero bits and returns the bytes.
    const std::vector<std::uint8_t>& Finish() {
        if (fill_ != 0) {
            bytes_.push_back(std::uint8_t(acc_ << (8 - fill_)));
            acc_ = 0;
            fill_ = 0;
        }
        return bytes_;
    }
    void Clear() {
        bytes_.clear();
        acc_ = 0;
        fill_ = 0;
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint32_t acc_ = 0;
    int fill_ = 0;
};

// Payload bits: the first bit written is bit 0 of the first byte.
class LsbBitWriter {
public:
    void Reserve(std::size_t bytes) { bytes_.reserve(bytes); }
    // Appends the low `count` bits of value (count <= 32).
    void Write(std::uint32_t value, int count) {
        acc_ |= std::uint64_t(value) << fill_;
        fill_ += count;
        while (fill_ >= 8) {
            bytes_.push_back(std::uint8_t(acc_));
            acc_ >>= 8;
            fill_ -= 8;
        }
    }
    const std::vector<std::uint8_t>& Finish() {
        if (fill_ > 0) bytes_.push_back(std::uint8_t(acc_));
        acc_ = 0;
        fill_ = 0;
        return bytes_;
    }
    void Clear() {
        bytes_.clear();
        acc_ = 0;
        fill_ = 0;
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint64_t acc_ = 0;
    int fill_ = 0;
};

}  // namespace codec::detail
