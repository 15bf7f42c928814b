/*
 * Computes digests through OpenSSL's EVP interface, either in one call or piece by piece. The
 * templates and context helpers hold the shared work, and the public functions only choose the
 * algorithm and its size. A hasher takes updates in data order and then one Final; its context is
 * never started again, so each object serves one message.
 */
#include "core/base/Digest.h"

#include <openssl/evp.h>

#include "core/base/TwError.h"

namespace VuVereZaz {
namespace {

// N must be the digest size of md, 32 for SHA-256 and 16 for MD5: OpenSSL writes the whole digest
// into out before len is compared with N.
template <std::size_t N>
std::array<std::uint8_t, N> DigestOf(const EVP_MD* md, std::span<const std::uint8_t> data) {
    std::array<std::uint8_t, N> out{};
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &len, md, nullptr) != 1 || len != N)
        Throw(ErrorKind::InvalidOperation, "Digest computation failed.");
    return out;
}

// Returned as void* so that Digest.h needs no OpenSSL header. The caller owns the context.
void* NewContext(const EVP_MD* md) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (ctx == nullptr || EVP_DigestInit_ex(ctx, md, nullptr) != 1) {
        // Freed here because a throw from this point leaves the hasher's constructor, and then its
        // destructor does not run. Freeing null does nothing.
        EVP_MD_CTX_free(ctx);
        Throw(ErrorKind::InvalidOperation, "Digest computation failed.");
    }
    return ctx;
}

void UpdateContext(void* ctx, std::span<const std::uint8_t> data) {
    if (EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx), data.data(), data.size()) != 1)
        Throw(ErrorKind::InvalidOperation, "Digest computation failed.");
}

template <std::size_t N>
std::array<std::uint8_t, N> FinalOf(void* ctx) {
    std::array<std::uint8_t, N> out{};
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx), out.data(), &len) != 1 || len != N)
        Throw(ErrorKind::InvalidOperation, "Digest computation failed.");
    return out;
}

}  // namespace

Sha256Digest Sha256(std::span<const std::uint8_t> data) { return DigestOf<32>(EVP_sha256(), data); }
Md5Digest Md5(std::span<const std::uint8_t> data) { return DigestOf<16>(EVP_md5(), data); }

Sha256Hasher::Sha256Hasher() : ctx_(NewContext(EVP_sha256())) {}
Sha256Hasher::~Sha256Hasher() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }
void Sha256Hasher::Update(std::span<const std::uint8_t> data) { UpdateContext(ctx_, data); }
// Without an earlier Update this gives the digest of empty input.
Sha256Digest Sha256Hasher::Final() { return FinalOf<32>(ctx_); }

Md5Hasher::Md5Hasher() : ctx_(NewContext(EVP_md5())) {}
Md5Hasher::~Md5Hasher() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }
void Md5Hasher::Update(std::span<const std::uint8_t> data) { UpdateContext(ctx_, data); }
Md5Digest Md5Hasher::Final() { return FinalOf<16>(ctx_); }

std::string ToHex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    // The high half of the byte comes first: 0xA7 gives 'a' (10) and then '7'.
    for (auto b : bytes) {
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 15]);
    }
    return text;
}

}  // namespace VuVereZaz
