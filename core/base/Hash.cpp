/*
 * Three independent hashes whose results depend only on the bytes and, for the Murmur pair, the
 * seed. The 64-bit ones drop a single trailing '/', so "a/" hashes like "a" but "a//" does not.
 * The Murmur loops load blocks in the machine's byte order, so a machine of the other order would
 * get different values.
 */
#include "core/base/Hash.h"

#include <cstring>

namespace VuVereZaz {

std::uint32_t MurmurHash2(std::span<const std::uint8_t> data, std::uint32_t seed) {
    constexpr std::uint32_t m = 0x5BD1E995;
    std::size_t n = data.size();
    std::uint32_t h = seed ^ std::uint32_t(n);
    const std::uint8_t* p = data.data();
    for (; n >= 4; n -= 4, p += 4) {
        std::uint32_t k;
        // memcpy because p need not be aligned for a 32-bit load.
        std::memcpy(&k, p, 4);
        k *= m;
        k ^= k >> 24;
        k *= m;
        h *= m;
        h ^= k;
    }
    // The cases fall through to gather the last one to three bytes. For 7 bytes the loop takes 4,
    // then p[2], p[1] and p[0] are mixed in before one multiplication. With nothing left, the
    // switch is skipped.
    switch (n) {
        case 3: h ^= std::uint32_t(p[2]) << 16; [[fallthrough]];
        case 2: h ^= std::uint32_t(p[1]) << 8; [[fallthrough]];
        case 1:
            h ^= p[0];
            h *= m;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

std::uint64_t MurmurHash64A(std::span<const std::uint8_t> data, std::uint64_t seed) {
    constexpr std::uint64_t m = 0xC6A4A7935BD1E995ULL;
    // The seed plays no part here. A lone "/" does not take this path: it is cut to length 0 below
    // and hashed from the seed.
    if (data.empty()) return 0xF42A94E69CFF42FEULL;
    std::size_t n = data.size();
    // Must come before h is set up, since the length is mixed into it.
    if (data[n - 1] == '/') --n;
    std::uint64_t h = seed ^ (std::uint64_t(n) * m);
    const std::uint8_t* p = data.data();
    for (; n >= 8; n -= 8, p += 8) {
        std::uint64_t k;
        std::memcpy(&k, p, 8);
        k *= m;
        k ^= k >> 47;
        k *= m;
        h ^= k;
        h *= m;
    }
    if (n > 0) {
        std::uint64_t t = 0;
        // Gathers the last 1 to 7 bytes with the lowest address in the lowest bits.
        for (std::size_t i = 0; i < n; ++i) t |= std::uint64_t(p[i]) << (8 * i);
        h ^= t;
        h *= m;
    }
    h ^= h >> 47;
    h *= m;
    h ^= h >> 47;
    return h;
}

std::uint64_t Fnv1a64PathHash(std::span<const std::uint8_t> data) {
    constexpr std::uint64_t prime = 0x100000001B3ULL;
    std::size_t n = data.size();
    if (n != 0 && data[n - 1] == '/') --n;
    std::uint64_t h = 0xCBF29CE484222325ULL;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t b = data[i];
        // Only A to Z change; bytes of multi-byte UTF-8 characters pass through as they are.
        if (b >= 'A' && b <= 'Z') b = std::uint8_t(b + ('a' - 'A'));
        h = (h ^ b) * prime;
    }
    // The two plus signs are hashed even for an empty path.
    h = (h ^ '+') * prime;
    h = (h ^ '+') * prime;
    return h;
}

}  // namespace VuVereZaz
