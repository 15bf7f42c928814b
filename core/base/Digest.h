// SHA-256 and MD5 digests (OpenSSL) and their hexadecimal text.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace VuVereZaz {

using Sha256Digest = std::array<std::uint8_t, 32>;
using Md5Digest = std::array<std::uint8_t, 16>;

Sha256Digest Sha256(std::span<const std::uint8_t> data);
Md5Digest Md5(std::span<const std::uint8_t> data);

// Incremental SHA-256 for data read in pieces.
class Sha256Hasher {
public:
    Sha256Hasher();
    ~Sha256Hasher();
    Sha256Hasher(const Sha256Hasher&) = delete;
    Sha256Hasher& operator=(const Sha256Hasher&) = delete;
    void Update(std::span<const std::uint8_t> data);
    Sha256Digest Final();

private:
    void* ctx_;
};

// Incremental MD5 for data read in pieces (the update digests).
class Md5Hasher {
public:
    Md5Hasher();
    ~Md5Hasher();
    Md5Hasher(const Md5Hasher&) = delete;
    Md5Hasher& operator=(const Md5Hasher&) = delete;
    void Update(std::span<const std::uint8_t> data);
    Md5Digest Final();

private:
    void* ctx_;
};

// Lower-case hexadecimal.
std::string ToHex(std::span<const std::uint8_t> bytes);

}  // namespace VuVereZaz
