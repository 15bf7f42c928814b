// Non-cryptographic hashes of the game's archive formats.
#pragma once

#include <cstdint>
#include <span>

namespace VuVereZaz {

// The published 32-bit MurmurHash2 (package entry names).
std::uint32_t MurmurHash2(std::span<const std::uint8_t> data, std::uint32_t seed);

// MurmurHash64A as the bundle index uses it: an empty input hashes to a fixed
// value and one trailing '/' is ignored.
std::uint64_t MurmurHash64A(std::span<const std::uint8_t> data, std::uint64_t seed);

// FNV-1a 64 over the path lower-cased in ASCII, then "++"; one trailing '/' is ignored.
std::uint64_t Fnv1a64PathHash(std::span<const std::uint8_t> data);

}  // namespace VuVereZaz
