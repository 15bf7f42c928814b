// A throwaway certificate authority and a server certificate it signed for
// 127.0.0.1, 127.0.0.2, 127.0.0.3 and localhost, made once per test process.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/Files.h"

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace twtest {

class TestCertificates {
public:
    // The process's certificates, made on first use.
    static const TestCertificates& Get();

    // PEM file of the test CA (for the client's trusted-CA setting).
    const std::filesystem::path& CaFile() const { return caFile_; }
    // A second CA that signed nothing the test servers use.
    const std::filesystem::path& UnrelatedCaFile() const { return unrelatedCaFile_; }

    X509* ServerCertificate() const { return serverCert_; }
    EVP_PKEY* ServerKey() const { return serverKey_; }

    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

private:
    TestCertificates();
    ~TestCertificates();

    TempDir dir_;
    std::filesystem::path caFile_;
    std::filesystem::path unrelatedCaFile_;
    X509* serverCert_ = nullptr;
    EVP_PKEY* serverKey_ = nullptr;
};

}  // namespace twtest
