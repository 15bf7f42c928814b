/*
 * Builds an in-memory test PKI with OpenSSL on first use and keeps it for the rest of the process.
 * A self-signed CA signs the server certificate, and a second self-signed CA signs nothing but
 * itself. Both CA certificates are written as PEM files for clients, while the server certificate
 * and its key stay in memory as owned pointers. The CA keys are freed once signing is done, so no
 * further certificates can be issued.
 */
#include "tests/support/service/TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace twtest {
namespace {

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

EVP_PKEY* NewKey() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    Check(key != nullptr, "key generation");
    return key;
}

// The context gives OpenSSL the subject and issuer that values such as "hash" and "keyid:always"
// are computed from, so the public key must already be set on the certificate.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    Check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    // X509_add_ext stores a copy, so this one still has to be freed here.
    X509_EXTENSION_free(ext);
}

// A certificate for `key` named `commonName`, signed by `issuerKey` as
// `issuer` (itself when issuer is null).
X509* NewCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial,
                     bool authority) {
    X509* cert = X509_new();
    // The version field counts from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Validity starts an hour in the past to tolerate small clock differences and ends seven days
    // from now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* signer = issuer != nullptr ? issuer : cert;
    X509_set_issuer_name(cert, X509_get_subject_name(signer));
    AddExtension(cert, signer, NID_subject_key_identifier, "hash");
    if (authority) {
        AddExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        // Copies the issuer's subject key identifier, so the issuer must already carry one; CA
        // certificates get theirs above.
        AddExtension(cert, signer, NID_authority_key_identifier, "keyid:always");
        AddExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(cert, signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        AddExtension(cert, signer, NID_ext_key_usage, "serverAuth");
        // Clients connecting by IP address match these IP entries, so a new loopback address must
        // be added here too.
        AddExtension(cert, signer, NID_subject_alt_name, "IP:127.0.0.1,IP:127.0.0.2,IP:127.0.0.3,DNS:localhost");
    }
    // Signing comes last because the signature covers every field and extension set before it.
    Check(X509_sign(cert, issuerKey != nullptr ? issuerKey : key, EVP_sha256()) > 0, "signing");
    return cert;
}

void WritePem(X509* cert, const std::filesystem::path& path) {
    BIO* out = BIO_new_file(path.string().c_str(), "w");
    Check(out != nullptr, "writing the CA file");
    PEM_write_bio_X509(out, cert);
    BIO_free(out);
}

}  // namespace

const TestCertificates& TestCertificates::Get() {
    // Initialization of a local static is thread-safe, so concurrent first callers share one set.
    static TestCertificates certificates;
    return certificates;
}

TestCertificates::TestCertificates() {
    EVP_PKEY* caKey = NewKey();
    X509* ca = NewCertificate(caKey, "Tarnwick Test CA", nullptr, nullptr, 1, true);
    serverKey_ = NewKey();
    serverCert_ = NewCertificate(serverKey_, "127.0.0.1", ca, caKey, 2, false);
    caFile_ = dir_ / "test-ca.pem";
    WritePem(ca, caFile_);

    EVP_PKEY* otherKey = NewKey();
    X509* other = NewCertificate(otherKey, "Unrelated Test CA", nullptr, nullptr, 3, true);
    unrelatedCaFile_ = dir_ / "unrelated-ca.pem";
    WritePem(other, unrelatedCaFile_);

    // The server certificate holds its own copy of the issuer name and its signature, so it does
    // not need the CA objects any more.
    X509_free(other);
    EVP_PKEY_free(otherKey);
    X509_free(ca);
    EVP_PKEY_free(caKey);
}

TestCertificates::~TestCertificates() {
    X509_free(serverCert_);
    EVP_PKEY_free(serverKey_);
}

}  // namespace twtest
