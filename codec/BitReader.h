// Bit readers over a bounded byte span. Bytes past either end read as zero;
// the readers count the bits they consumed so callers can check that streams
// end (or meet) exactly where the format says.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace codec::bits {

inline std::uint64_t Load64LE(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

inline std::uint64_t Load64BE(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
}

// MSB-first reader for headers and extra bits. Backward readers take bytes from
// the end of the span toward its start.
template <bool Backward>
class MsbReader {
public:
    MsbReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) { Refill(); }

    // At least 56 bits are buffered after Refill.
    void Refill() {
        if (size_ >= 8 && next_ <= size_ - 8) {
            // Eight bytes at once; the part of the last one not counted is loaded
            // again, at the same place, by the next refill. Done whatever is
            // buffered (with 56 or more bits it moves nothing and ORs in the
            // same bits again): a test of the count would be a branch on the
            // data. avail_ is at most 63 here: only the byte-wise path below
            // reaches 64, and once there next_ stays past size_ - 8.
            const std::uint64_t v = Backward ? Load64LE(data_ + (size_ - 8 - next_)) : Load64BE(data_ + next_);
            window_ |= v >> avail_;
            next_ += std::size_t(63 - avail_) >> 3;
            avail_ |= 56;
            return;
        }
        while (avail_ <= 56) {
            std::uint64_t b = 0;
            if (next_ < size_) b = Backward ? data_[size_ - 1 - next_] : data_[next_];
            ++next_;
            window_ |= b << (56 - avail_);
            avail_ += 8;
        }
    }

    // The next 32 bits without consuming them.
    std::uint32_t Peek32() {
        Refill();
        return std::uint32_t(window_ >> 32);
    }

    // n in [0, 32].
    std::uint32_t Read(int n) {
        if (n == 0) return 0;
        Refill();
        const auto v = std::uint32_t(window_ >> (64 - n));
        window_ <<= n;
        avail_ -= n;
        return v;
    }

    void Skip(int n) { (void)Read(n); }

    // (1 << n) | next n bits: the form the extra-bit streams use.
    std::uint32_t ReadWithTopBit(int n) { return (std::uint32_t(1) << n) | Read(n); }

    // Leading zero bits before the next 1 within the next 32 bits (32 if none).
    int LeadingZeros32() {
        const std::uint32_t w = Peek32();
        return w ? std::countl_zero(w) : 32;
    }

    std::size_t BitsConsumed() const { return next_ * 8 - std::size_t(avail_); }
    std::size_t BytesConsumed() const { return (BitsConsumed() + 7) / 8; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t next_ = 0;
    std::uint64_t window_ = 0;
    int avail_ = 0;
};

// The same reads as MsbReader, kept as a bit position instead of a buffered
// window: each read loads the 8 bytes at its position afresh, so successive
// reads depend on each other only through the position (an add), not through
// a load. Used for the LZ extra-bit streams, where reads are many and short.
template <bool Backward>
class MsbPosReader {
public:
    MsbPosReader(const std::uint8_t* data, std::size_t size)
        : data_(data), size_(size), fastLimit_(size >= 8 ? (size - 7) * 8 : 0) {}

    // The next 57 or more bits, MSB-aligned; zeros past the far end.
    std::uint64_t Window() const {
        const std::size_t byte = pos_ >> 3;
        std::uint64_t v;
        if (pos_ < fastLimit_) [[likely]] {
            // byte + 8 <= size_.
            v = Backward ? Load64LE(data_ + (size_ - 8 - byte)) : Load64BE(data_ + byte);
        } else {
            v = 0;
            for (std::size_t i = 0; i < 8; ++i) {
                const std::size_t k = byte + i;
                std::uint64_t b = 0;
                if (k < size_) b = Backward ? data_[size_ - 1 - k] : data_[k];
                v = (v << 8) | b;
            }
        }
        return v << (pos_ & 7);
    }

    std::uint32_t Peek32() const { return std::uint32_t(Window() >> 32); }

    // n in [0, 32].
    std::uint32_t Read(int n) {
        if (n == 0) return 0;
        const auto v = std::uint32_t(Window() >> (64 - n));
        pos_ += std::size_t(n);
        return v;
    }

    void Skip(int n) { pos_ += std::size_t(n); }

    std::uint32_t ReadWithTopBit(int n) { return (std::uint32_t(1) << n) | Read(n); }

    int LeadingZeros32() const {
        const std::uint32_t w = Peek32();
        return w ? std::countl_zero(w) : 32;
    }

    std::size_t BitsConsumed() const { return pos_; }
    std::size_t BytesConsumed() const { return (pos_ + 7) / 8; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t fastLimit_;  // positions below this have 8 whole bytes ahead
    std::size_t pos_ = 0;
};

// LSB-first reader for the Huffman and tANS payloads. The span is the whole
// readable area; `start` is where this stream begins (forward: first byte,
// backward: one past its first byte).
class LsbForward {
public:
    LsbForward() = default;
    LsbForward(const std::uint8_t* data, std::size_t size, std::size_t start)
        : data_(data), size_(size), next_(start) {}

    // Afterwards at least 56 bits are buffered.
    void Refill() {
        if (size_ >= 8 && next_ <= size_ - 8) {
            window_ |= Load64LE(data_ + next_) << avail_;
            next_ += std::size_t(63 - avail_) >> 3;
            avail_ |= 56;
            return;
        }
        while (avail_ <= 56) {
            const std::uint64_t b = next_ < size_ ? data_[next_] : 0;
            window_ |= b << avail_;
            ++next_;
            avail_ += 8;
        }
    }

    // How many more refills are proven to take the eight-byte path: each
    // moves next_ on by at most 7 bytes ((63 - avail_) >> 3 with avail_ >= 0).
    std::size_t UncheckedRefills() const {
        if (size_ < 8 || next_ > size_ - 8) return 0;
        return (size_ - 8 - next_) / 7 + 1;
    }

    // The state as the address, in bits, of the first unconsumed bit (the
    // byte's address times eight plus the bits of it consumed), for a loop
    // that reads by itself; only while UncheckedRefills() > 0. That address's
    // byte is at most next_, so the loop's eight-byte reads, each at most 7
    // bytes on from the last, stay in bounds for UncheckedRefills() reads.
    std::uintptr_t TakeBitAddress() const {
        return (reinterpret_cast<std::uintptr_t>(data_) + next_) * 8 - std::uintptr_t(avail_);
    }
    // Back from the loop: the reader as if it had consumed the bits itself.
    void PutBitAddress(std::uintptr_t bits) {
        next_ = (bits >> 3) - reinterpret_cast<std::uintptr_t>(data_);
        window_ = 0;
        avail_ = 0;
        Refill();
        Consume(int(bits & 7));
    }

    std::uint64_t Window() const { return window_; }
    void Consume(int n) {
        window_ >>= n;
        avail_ -= n;
    }
    std::uint32_t Read(int n) {
        const auto v = std::uint32_t(window_ & ((std::uint64_t(1) << n) - 1));
        Consume(n);
        return v;
    }
    // Position just past the last byte touched by consumed bits.
    std::size_t Position() const { return next_ - std::size_t(avail_ >> 3); }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t next_ = 0;
    std::uint64_t window_ = 0;
    int avail_ = 0;
};

class LsbBackward {
public:
    // Reads data_[start - 1], data_[start - 2], ...
    LsbBackward() = default;
    LsbBackward(const std::uint8_t* data, std::size_t start) : data_(data), next_(start) {}

    void Refill() {
        if (next_ >= 8 && next_ <= kNoWrap) {
            window_ |= Load64BE(data_ + next_ - 8) << avail_;
            next_ -= std::size_t(63 - avail_) >> 3;
            avail_ |= 56;
            return;
        }
        while (avail_ <= 56) {
            std::uint64_t b = 0;
            if (next_ > 0 && next_ <= kNoWrap) b = data_[next_ - 1];
            window_ |= b << avail_;
            --next_;  // may wrap below zero: then only zeros are read
            avail_ += 8;
        }
    }

    // As LsbForward's; each refill moves next_ back by at most 7 bytes.
    std::size_t UncheckedRefills() const {
        if (next_ < 8 || next_ > kNoWrap) return 0;
        return (next_ - 8) / 7 + 1;
    }
    // The state for a loop that reads by itself, as a descending bit address:
    // eight times the address of the eight bytes that end with the first
    // unconsumed bit's byte, plus 7, minus the bits of that byte consumed. So
    // consuming n bits subtracts n, the eight bytes to read are at (a >> 3)
    // and the bits to drop are (~a & 7). Those bytes start at most 8 bytes
    // below next_ (and end below the stream's start), and each read moves at
    // most 7 bytes down, so UncheckedRefills() reads stay in bounds.
    std::uintptr_t TakeBitAddress() const {
        return (reinterpret_cast<std::uintptr_t>(data_) + next_ - 8) * 8 + 7 + std::uintptr_t(avail_);
    }
    void PutBitAddress(std::uintptr_t bits) {
        next_ = (bits >> 3) + 8 - reinterpret_cast<std::uintptr_t>(data_);
        window_ = 0;
        avail_ = 0;
        Refill();
        Consume(int(~bits & 7));
    }

    std::uint64_t Window() const { return window_; }
    void Consume(int n) {
        window_ >>= n;
        avail_ -= n;
    }
    std::uint32_t Read(int n) {
        const auto v = std::uint32_t(window_ & ((std::uint64_t(1) << n) - 1));
        Consume(n);
        return v;
    }
    // Position of the first byte touched by consumed bits (as a signed offset).
    std::ptrdiff_t Position() const {
        return std::ptrdiff_t(next_) + std::ptrdiff_t(avail_ >> 3);
    }

private:
    static constexpr std::size_t kNoWrap = std::size_t(1) << 62;
    const std::uint8_t* data_ = nullptr;
    std::size_t next_ = 0;
    std::uint64_t window_ = 0;
    int avail_ = 0;
};

}  // namespace codec::bits
