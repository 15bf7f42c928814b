// Pieces shared by the Kraken and Mermaid LZ decoders: a bounds-checked
// cursor over a sub-chunk, per-thread scratch arrays, and the copy loops.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace codec::detail {

// Readable bytes past the end of every scratch array, so the copy loops may
// load 16 bytes at a time without a bounds test per byte.
inline constexpr std::size_t kLzSlack = 64;

// A read position in a sub-chunk payload that refuses to move past its end.
class LzCursor {
public:
    explicit LzCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t Remaining() const { return bytes_.size() - pos_; }
    std::size_t Position() const { return pos_; }
    const std::uint8_t* Here() const { return bytes_.data() + pos_; }
    std::span<const std::uint8_t> Rest() const { return bytes_.subspan(pos_); }

    bool Skip(std::size_t n) {
        if (n > Remaining()) return false;
        pos_ += n;
        return true;
    }
    bool Peek(std::uint8_t& v) const {
        if (pos_ >= bytes_.size()) return false;
        v = bytes_[pos_];
        return true;
    }
    bool ReadU8(std::uint8_t& v) {
        if (!Peek(v)) return false;
        ++pos_;
        return true;
    }
    bool ReadLE16(std::uint32_t& v) {
        if (Remaining() < 2) return false;
        v = std::uint32_t(bytes_[pos_]) | std::uint32_t(bytes_[pos_ + 1]) << 8;
        pos_ += 2;
        return true;
    }
    bool ReadLE24(std::uint32_t& v) {
        if (Remaining() < 3) return false;
        v = std::uint32_t(bytes_[pos_]) | std::uint32_t(bytes_[pos_ + 1]) << 8 |
            std::uint32_t(bytes_[pos_ + 2]) << 16;
        pos_ += 3;
        return true;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

// One growable array of a thread's scratch; its bytes past size() up to
// kLzSlack are always readable.
template <typename T>
class LzScratchArray {
public:
    // Room for n elements plus slack; old contents are not kept.
    T* Reserve(std::size_t n) {
        if (buf_.size() < n + kLzSlack) buf_.assign(n + kLzSlack, T{});
        return buf_.data();
    }
    T* Data() { return buf_.data(); }

private:
    std::vector<T> buf_;
};

// Decodes one entropy-coded byte array at the cursor into out (which has
// kLzSlack bytes of room past `limit`). Fails when the array is invalid or
// would hold more than `limit` bytes. Advances the cursor past the array.
bool ReadLzArray(LzCursor& in, std::uint8_t* out, std::size_t limit, std::size_t& decodedSize);

// Two 16-byte steps a turn until dst reaches stop (at least one turn); the
// second reads what the first wrote when the distance is below 32, so they
// stay in order. The caller proves room for the last turn's 32 bytes.
[[gnu::always_inline]] inline void CopyPairsOf16(std::uint8_t* dst, const std::uint8_t* src,
                                                 const std::uint8_t* stop) {
    do {
        std::memcpy(dst, src, 16);
        std::memcpy(dst + 16, src + 16, 16);
        dst += 32;
        src += 32;
    } while (dst < stop);
}

// Copies `len` bytes from `dist` bytes back. The caller has checked that
// 1 <= dist <= bytes before dst and that dst + len <= end. Wide copies run
// only while their overshoot stays before `end`; for distances below the copy
// width the bytes go one at a time, as overlapping LZ copies must.
inline void CopyMatch(std::uint8_t* dst, const std::uint8_t* end, std::size_t dist,
                      std::size_t len) {
    const std::uint8_t* src = dst - dist;
    const std::size_t room = std::size_t(end - dst);
    if (dist >= 16 && room >= len + 32) {
        CopyPairsOf16(dst, src, dst + len);
        return;
    }
    if (dist >= 16 && room >= len + 16) {
        std::uint8_t* stop = dst + len;
        do {
            std::memcpy(dst, src, 16);
            dst += 16;
            src += 16;
        } while (dst < stop);
        return;
    }
    if (dist >= 8 && room >= len + 8) {
        std::uint8_t* stop = dst + len;
        do {
            std::memcpy(dst, src, 8);
            dst += 8;
            src += 8;
        } while (dst < stop);
        return;
    }
    for (std::size_t i = 0; i < len; ++i) dst[i] = src[i];
}

// A long match whose first kHead bytes (a multiple of 16, at most 128) go in
// unconditional 16-byte steps, so the common lengths take no branch on their
// length, whose mispredicted loop exit cost more than the few extra stores.
// Matches too near `end` or their source go through CopyMatch.
template <std::size_t kHead>
[[gnu::always_inline]] inline void CopyLongMatch(std::uint8_t* dst, const std::uint8_t* end,
                                                 std::size_t d, std::size_t len) {
    static_assert(kHead % 16 == 0 && kHead <= 128);
    if (d >= 16 && std::size_t(end - dst) >= std::max(len, kHead) + 32) [[likely]] {
        // From 16 back, each step reads bytes that earlier steps or commands
        // stored; the steps write at most max(len, head) + 31 bytes.
        const std::uint8_t* src = dst - d;
#pragma GCC unroll 8
        for (std::size_t i = 0; i < kHead; i += 16) std::memcpy(dst + i, src + i, 16);
        if (len > kHead) [[unlikely]] CopyPairsOf16(dst + kHead, src + kHead, dst + len);
        return;
    }
    CopyMatch(dst, end, d, len);
}

// Copies `len` literal bytes; `lit` has kLzSlack readable bytes past len.
inline void CopyLiterals(std::uint8_t* dst, const std::uint8_t* end, const std::uint8_t* lit,
                         std::size_t len) {
    if (std::size_t(end - dst) >= len + 16) {
        std::uint8_t* stop = dst + len;
        do {
            std::memcpy(dst, lit, 16);
            dst += 16;
            lit += 16;
        } while (dst < stop);
        return;
    }
    std::memcpy(dst, lit, len);
}

// Delta literals: each byte is the literal plus the output byte `dist` back.
inline void AddLiterals(std::uint8_t* dst, const std::uint8_t* end, const std::uint8_t* lit,
                        std::size_t len, std::size_t dist) {
    std::size_t i = 0;
    const std::uint8_t* back = dst - dist;
    if (dist >= 8 && std::size_t(end - dst) >= len + 8) {
        constexpr std::uint64_t kLow = 0x7F7F7F7F7F7F7F7FULL;
        constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
        for (; i < len; i += 8) {
            std::uint64_t a, b;
            std::memcpy(&a, lit + i, 8);
            std::memcpy(&b, back + i, 8);
            const std::uint64_t sum = ((a & kLow) + (b & kLow)) ^ ((a ^ b) & kHigh);
            std::memcpy(dst + i, &sum, 8);
        }
        return;
    }
    for (; i < len; ++i) dst[i] = std::uint8_t(lit[i] + back[i]);
}

}  // namespace codec::detail
