#include "core/base/Digest.h"

#include <openssl/evp.h>

#include "core/base/TwError.h"

namespace VuVereZaz {
namespace {

template <std::size_t N>
std::array<std::uint8_t, N> DigestOf(const EVP_MD* md, std::span<const std::uint8_t> data) {
    std::array<std::uint8_t, N> out{};
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &len, md, nullptr) != 1 || len != N)
        Throw(ErrorKind::InvalidOperation, "Digest computation failed.");
    return out;
}

}  // namespace

Sha256Digest Sha256(std::span<const std::uint8_t> data) { return DigestOf<32>(EVP_sha256(), data); }
Md5Digest Md5(std::span<const std::uint8_t> data) { return DigestOf<16>(EVP_md5(), data); }

Sha256Hasher::Sha256Hasher() : ctx_(EVP_MD_CTX_new()) {
    if (ctx_ == nullptr || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_sha256(), nullptr) != 1)
        Throw(ErrorKind::InvalidOperation, "Digest computation failed.");
}

Sha256Hasher::~Sha256Hasher() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void Sha256Hasher::Update(std::span<const std::uint8_t> data) {
    if (EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data.data(), data.size()) != 1)
        Throw(ErrorKind::InvalidOperation, "Digest computation failed.");
}

Sha256Digest Sha256Hasher::Final() {
    Sha256Digest out{};
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), out.data(), &len) != 1)
        Throw(ErrorKind::InvalidOperation, "Digest computation failed.");
    return out;
}

std::string ToHex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (auto b : bytes) {
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 15]);
    }
    return text;
}

}  // namespace VuVereZaz
