// Hash-chain match finder over a whole stream: every position is inserted
// once, searches walk a bounded number of earlier positions with the same
// hash of their next 5 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace codec::detail {

inline constexpr std::uint32_t kMinMatchDistance = 8;  // decoders copy in 8-byte steps
inline constexpr std::uint32_t kNearDistanceLimit = 0x10000;
// Positions are 32-bit.
inline constexpr std::size_t kMaxMatchFinderInput = 0xFFFF0000u;

struct Match {
    std::uint32_t length = 0;
    std::uint32_t distance = 0;
};

// The longest match found at a position with a near (16-bit) distance, and
// the longest one beyond that.
struct MatchCandidates {
    Match nearMatch;
    Match farMatch;
};

class MatchFinder {
public:
    // maxDistance bounds every distance returned; chainDepth the positions
    // tried per search; niceLength ends a search early.
    MatchFinder(std::span<const std::uint8_t> data, std::size_t maxDistance, int chainDepth,
                std::uint32_t niceLength);

    // Inserts every position below `end` not inserted yet.
    void InsertUpTo(std::size_t end);

    // Searches matches at pos (inserted or not) of at most maxLength bytes.
    MatchCandidates Find(std::size_t pos, std::uint32_t maxLength) const;

    // Length of the match at pos against pos - distance, at most maxLength.
    std::uint32_t MatchLength(std::size_t pos, std::size_t distance, std::uint32_t maxLength) const;

private:
    std::uint32_t Hash(std::size_t pos) const;

    std::span<const std::uint8_t> data_;
    std::size_t maxDistance_;
    int chainDepth_;
    std::uint32_t niceLength_;
    int hashBits_;
    std::size_t chainMask_;
    std::size_t inserted_ = 0;
    std::vector<std::uint32_t> head_;
    std::vector<std::uint32_t> chain_;
};

}  // namespace codec::detail
