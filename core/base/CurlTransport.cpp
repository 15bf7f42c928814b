/*
 * Prepares libcurl handles and turns transfer results into TwError values. Creating a handle runs
 * the global set-up first, so callers that start with NewCurlEasy need no separate call. Headers
 * and policy are put in place before the transfer. Afterwards CurlResultToError classifies the
 * result code, picks the caller's wording for that class and reads further facts from the same
 * handle, which must still be alive then.
 */
#include "core/base/CurlTransport.h"

#include <mutex>

namespace VuVereZaz {

void EnsureCurlInitialised() {
    static std::once_flag once;
    // Threads that arrive during the first call wait here until it has finished, so none goes on
    // to use libcurl half set up.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlEasy NewCurlEasy(ErrorKind kind, const std::string& failureMessage) {
    EnsureCurlInitialised();
    CurlEasy easy(curl_easy_init());
    if (!easy) Throw(kind, failureMessage);
    return easy;
}

void AppendCurlHeader(CurlList& list, const std::string& line, ErrorKind kind, const std::string& failureMessage) {
    // On failure libcurl returns null and leaves the old list as it was, so list still owns it
    // when the failure is thrown. An empty list is fine: the new node becomes its head.
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) Throw(kind, failureMessage);
    // On success the old head stays the head of the grown list.
    (void)list.release();
    // Ownership was given up first because reset() on a still-owned head would free the very nodes
    // that grown begins with.
    list.reset(grown);
}

void ApplyCurlPolicy(CURL* easy, const CurlPolicy& policy) {
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, policy.Protocols);
    // Redirects have their own protocol list in libcurl; without this line they would follow its
    // default rather than the policy.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, policy.Protocols);
    // One option carries both bounds: the minimum in the low bits and the maximum in the high
    // ones. Together they allow exactly TLS 1.2, so a server offering only 1.3 is not reached.
    curl_easy_setopt(easy, CURLOPT_SSLVERSION,
                     static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate names the host.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!policy.TrustedCaFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, policy.TrustedCaFile.c_str());
    // No signals from worker threads (name lookups with time limits use them otherwise).
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
}

// Several codes share one class so that callers word causes, not codes: a proxy name that does not
// resolve reads as Unreachable, like a refused connection. Codes without a case become Other.
CurlFailure ClassifyCurlResult(CURLcode code) {
    switch (code) {
        case CURLE_OK: return CurlFailure::None;
        case CURLE_URL_MALFORMAT: return CurlFailure::BadAddress;
        case CURLE_UNSUPPORTED_PROTOCOL: return CurlFailure::RefusedProtocol;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT: return CurlFailure::Unreachable;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING: return CurlFailure::ConnectionLost;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return CurlFailure::Tls;
        case CURLE_OPERATION_TIMEDOUT: return CurlFailure::TimedOut;
        case CURLE_TOO_MANY_REDIRECTS: return CurlFailure::TooManyRedirects;
        case CURLE_WRITE_ERROR: return CurlFailure::WriteStopped;
        case CURLE_FILESIZE_EXCEEDED: return CurlFailure::TooLarge;
        case CURLE_HTTP_RETURNED_ERROR: return CurlFailure::HttpStatus;
        default: return CurlFailure::Other;
    }
}

// A null buffer and one that starts with a terminator both count as having no text.
std::string CurlFailureDetail(CURLcode code, const char* errorBuffer) {
    return errorBuffer != nullptr && errorBuffer[0] != '\0' ? std::string(errorBuffer) : curl_easy_strerror(code);
}

TwError CurlResultToError(CURL* easy, CURLcode code, const char* errorBuffer, const CurlFailureWording& wording) {
    const auto found = wording.Classes.find(ClassifyCurlResult(code));
    // text refers into wording, so wording must outlive its use below; nothing is copied.
    const CurlFailureText& text = found != wording.Classes.end() ? found->second : wording.Other;
    const std::string detail = CurlFailureDetail(code, errorBuffer);
    std::shared_ptr<TwError> inner;
    if (text.Inner) {
        inner = std::make_shared<TwError>(*text.Inner, detail);
        // Only a Socket inner failure gets the system's error number. It is read from the handle's
        // last transfer, so call this before the handle is reused or reset.
        if (*text.Inner == ErrorKind::Socket) {
            long osErrno = 0;
            curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
            inner->SetNativeErrorCode(static_cast<int>(osErrno));
        }
    }
    TwError error(text.Kind, text.AppendDetail ? text.Message + detail : text.Message, {}, inner);
    // The status stays 0 when no reply arrived, for example after a failed connection.
    if (text.WithStatus) {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        error.SetHttpStatus(static_cast<int>(status));
    }
    return error;
}

}  // namespace VuVereZaz
