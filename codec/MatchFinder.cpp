/*
 * Finds earlier copies of the bytes at a position through hash chains. The constructor sizes the
 * tables, InsertUpTo links positions in ascending order, and Find walks from the newest position
 * with the same hash back to older ones, measuring promising candidates with MatchLength.
 * Insertion must not run past the position searched: a later position heading the chain ends the
 * search with nothing found.
 */
#include "codec/MatchFinder.h"

#include <algorithm>
#include <cstring>

namespace codec::detail {
namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;
// A near match pays from 5 bytes on (its offset costs 2): hashing 5 keeps the
// chains free of 4-byte matches that are never taken.
constexpr std::size_t kHashBytes = 5;

std::uint32_t Load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

std::uint64_t Load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

std::size_t CeilPow2(std::size_t v) {
    std::size_t p = 1;
    while (p < v) p <<= 1;
    return p;
}

}  // namespace

MatchFinder::MatchFinder(std::span<const std::uint8_t> data, std::size_t maxDistance, int chainDepth,
                         std::uint32_t niceLength)
    : data_(data), chainDepth_(chainDepth), niceLength_(niceLength) {
    // The chain ring must be larger than the window so links never go stale;
    // no distance exceeds the data size either.
    const std::size_t ring = CeilPow2(std::min(data.size(), maxDistance + 1));
    // For 100000 bytes and a maxDistance of 65535 the ring has 65536 slots, so the mask is 0xFFFF.
    chainMask_ = ring - 1;
    maxDistance_ = std::min(maxDistance, ring - 1);
    // One head per input byte, rounded up to a power of two between 2^10 and 2^20; 5000 bytes give
    // 13 bits.
    hashBits_ = 10;
    while (hashBits_ < 20 && (std::size_t(1) << hashBits_) < data.size()) ++hashBits_;
    head_.assign(std::size_t(1) << hashBits_, kNone);
    chain_.resize(ring);
}

std::uint32_t MatchFinder::Hash(std::size_t pos) const {
    std::uint64_t v = 0;
    if (pos + 8 <= data_.size())
        v = Load64(data_.data() + pos);
    else
        std::memcpy(&v, data_.data() + pos, data_.size() - pos);
    // On a little-endian load this drops the last three of the eight bytes, so the zero padding
    // near the end of the data cannot change the hash.
    v <<= 64 - 8 * kHashBytes;
    return std::uint32_t((v * 0x9E3779B97F4A7C15ull) >> (64 - hashBits_));
}

void MatchFinder::InsertUpTo(std::size_t end) {
    // A hash needs five whole bytes, so with 100 bytes of data the last position inserted is 95.
    end = std::min(end, data_.size() >= kHashBytes ? data_.size() - kHashBytes + 1 : 0);
    for (std::size_t pos = inserted_; pos < end; ++pos) {
        const std::uint32_t h = Hash(pos);
        chain_[pos & chainMask_] = head_[h];
        head_[h] = std::uint32_t(pos);
    }
    inserted_ = std::max(inserted_, end);
}

std::uint32_t MatchFinder::MatchLength(std::size_t pos, std::size_t distance, std::uint32_t maxLength) const {
    const std::uint8_t* a = data_.data() + pos;
    const std::uint8_t* b = a - distance;
    std::uint32_t len = 0;
    while (len + 8 <= maxLength) {
        const std::uint64_t x = Load64(a + len) ^ Load64(b + len);
        // The lowest differing bit gives the count of equal leading bytes on little-endian: bit 19
        // means 2.
        if (x != 0) return len + std::uint32_t(__builtin_ctzll(x) >> 3);
        len += 8;
    }
    while (len < maxLength && a[len] == b[len]) ++len;
    return len;
}

MatchCandidates MatchFinder::Find(std::size_t pos, std::uint32_t maxLength) const {
    MatchCandidates found;
    if (maxLength < kHashBytes || pos + kHashBytes > data_.size()) return found;
    const std::uint8_t* here = data_.data() + pos;
    const std::uint32_t first = Load32(here);
    std::uint32_t cand = head_[Hash(pos)];
    // When pos itself is already inserted, its own slot heads the chain.
    if (cand == pos) cand = chain_[pos & chainMask_];
    std::size_t previous = pos;
    for (int depth = 0; depth < chainDepth_ && cand != kNone; ++depth) {
        if (cand >= previous) break;  // a stale link
        std::size_t distance = pos - cand;
        if (distance > maxDistance_) break;
        previous = cand;
        const std::uint32_t next = chain_[cand & chainMask_];
        // Distance 3, for example, becomes 3 * (10 / 3) = 9.
        if (distance < kMinMatchDistance) {
            // A short period: the same bytes repeat at a multiple of it.
            distance *= (kMinMatchDistance + distance - 1) / distance;
            if (distance > pos) {
                cand = next;
                continue;
            }
        }
        const bool isNear = distance < kNearDistanceLimit;
        Match& best = isNear ? found.nearMatch : found.farMatch;
        // Near candidates come first, so their best is settled here; after a near match of 6, a
        // far one needs at least 8.
        const std::uint32_t beat = isNear ? best.length : std::max(best.length, found.nearMatch.length + 1);
        const std::uint8_t* there = here - distance;
        // A candidate differing at index beat cannot be longer than beat, so one byte rejects it
        // before the full comparison.
        if (beat >= maxLength || (beat > 0 && there[beat] != here[beat]) || Load32(there) != first) {
            cand = next;
            continue;
        }
        const std::uint32_t len = MatchLength(pos, distance, maxLength);
        if (len > beat) {
            best = {len, std::uint32_t(distance)};
            if (isNear && len >= niceLength_) break;
        }
        cand = next;
    }
    return found;
}

}  // namespace codec::detail
