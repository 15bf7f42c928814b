// What every libcurl user shares: the one-time global set-up, owning handles,
// the transport policy every request follows and the one mapping from a
// libcurl result to a failure, worded by the caller.
#pragma once

#include <curl/curl.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/TwError.h"

namespace VuVereZaz {

// libcurl's process-wide set-up, done once before the first handle.
void EnsureCurlInitialised();

struct CurlEasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlMultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct CurlShareDeleter {
    void operator()(CURLSH* handle) const { curl_share_cleanup(handle); }
};
struct CurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;
using CurlShare = std::unique_ptr<CURLSH, CurlShareDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

// A fresh easy handle (after the global set-up); when libcurl cannot make
// one, a failure of that kind and message.
CurlEasy NewCurlEasy(ErrorKind kind, const std::string& failureMessage);

// Appends one header line ("Name: value", or "Name:" to drop one of
// libcurl's own); the same failure when libcurl cannot.
void AppendCurlHeader(CurlList& list, const std::string& line, ErrorKind kind, const std::string& failureMessage);

// The transport policy: TLS 1.2, peer and host checks always on, the trusted
// CAs and the allowed protocols, for the first request and every redirect.
struct CurlPolicy {
    const char* Protocols = "https";  // libcurl's list form: "https" or "http,https"
    std::string TrustedCaFile;        // PEM bundle instead of the system's store; empty: the system's
};
void ApplyCurlPolicy(CURL* easy, const CurlPolicy& policy);

// What a transfer that did not end well ran into.
enum class CurlFailure {
    None,
    BadAddress,        // a malformed URL
    RefusedProtocol,   // a scheme outside the allowed protocols, also on a redirect
    Unreachable,       // the name did not resolve or the connection was refused
    ConnectionLost,    // the peer stopped sending or receiving
    Tls,               // no trusted TLS connection
    TimedOut,          // one of libcurl's own time limits
    TooManyRedirects,
    WriteStopped,      // the body callback stopped the transfer
    TooLarge,          // libcurl's own size limit
    HttpStatus,        // an error status with fail-on-error set
    Other,
};
CurlFailure ClassifyCurlResult(CURLcode code);

// How a caller words one class of failure: the kind and message of the
// failure, libcurl's error text after the message when asked, and the kind of
// an inner failure that carries that text (none: no inner failure).
struct CurlFailureText {
    ErrorKind Kind = ErrorKind::Http;
    std::string Message;
    std::optional<ErrorKind> Inner;
    bool AppendDetail = false;
    bool WithStatus = false;  // the reply's HTTP status on the failure
};

// A caller's wording: classes it does not name read as Other.
struct CurlFailureWording {
    CurlFailureText Other;
    std::map<CurlFailure, CurlFailureText> Classes;
};

// libcurl's text for a result: the error buffer when it says something,
// else the result code's standard text.
std::string CurlFailureDetail(CURLcode code, const char* errorBuffer);

// The failure for a result other than CURLE_OK, in the caller's wording. A
// socket failure inside it carries the system's error number.
TwError CurlResultToError(CURL* easy, CURLcode code, const char* errorBuffer, const CurlFailureWording& wording);

}  // namespace VuVereZaz
