/*
 * Runs a GET over libcurl whose body can be cut short on purpose. Get puts a Transfer on its stack
 * and gives it to two libcurl callbacks: OnBody hands over pieces of the body, and OnProgress
 * watches the stop token. Either can abort the transfer, and the flags they leave in the Transfer
 * let Get tell a reader that had enough, or a caller's stop, from a real failure, which
 * ThrowRequestFailure turns into a TwError.
 */
#include "service/GatewayProbeHttp.h"

#include <curl/curl.h>

#include <memory>
#include <optional>

#include "core/base/CurlTransport.h"
#include "core/base/TwError.h"

namespace tw {

using VuVereZaz::ErrorKind;
using VuVereZaz::TwError;

namespace {

// Borrows everything it points to from the running Get call, so it must not be used after that
// call returns.
struct Transfer {
    CURL* curl = nullptr;
    const std::function<bool(std::span<const std::uint8_t>)>* onBody = nullptr;
    const std::stop_token* token = nullptr;
    bool readerStopped = false;
    bool cancelled = false;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    const std::size_t n = size * count;
    // Nothing of an unsuccessful response's body is read.
    if (status < 200 || status > 299 ||
        !(*t.onBody)(std::span(reinterpret_cast<const std::uint8_t*>(data), n))) {
        // The error code returned next makes curl_easy_perform end with CURLE_WRITE_ERROR; this
        // flag marks that as intended, so Get still returns the status.
        t.readerStopped = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    if (!t.token->stop_requested()) return 0;
    t.cancelled = true;
    // A non-zero return makes libcurl abort the transfer.
    return 1;
}

[[noreturn]] void ThrowRequestFailure(CURL* c, CURLcode rc, const char* error,
                                      std::chrono::milliseconds timeLimit) {
    using VuVereZaz::CurlFailure;
    const std::string failed = "The gateway request failed: ";
    VuVereZaz::CurlFailureWording wording;
    wording.Other = {ErrorKind::Http, failed, std::nullopt, true};
    // The probe's own limit reads as a cancellation by that limit.
    wording.Classes[CurlFailure::TimedOut] = {
        ErrorKind::Cancelled,
        "The request was canceled due to the time limit of " + std::to_string(timeLimit.count()) + " ms.",
        ErrorKind::Timeout};
    wording.Classes[CurlFailure::Unreachable] = {ErrorKind::Http, failed, ErrorKind::Socket, true};
    wording.Classes[CurlFailure::ConnectionLost] = {ErrorKind::Http, failed, ErrorKind::Socket, true};
    throw VuVereZaz::CurlResultToError(c, rc, error, wording);
}

}  // namespace

int CurlGatewayProbeHttp::Get(const std::string& url, const HttpHeaders& headers,
                              std::chrono::milliseconds timeLimit, std::stop_token token,
                              const std::function<bool(std::span<const std::uint8_t>)>& onBody) {
    VuVereZaz::ThrowIfCancelled(token);
    const auto curl = VuVereZaz::NewCurlEasy(ErrorKind::Http, "Could not start a gateway request.");
    CURL* c = curl.get();

    // An empty "Accept:" keeps libcurl from adding its own "Accept: */*".
    const std::string buildFailed = "Could not build the gateway request.";
    VuVereZaz::CurlList list;
    VuVereZaz::AppendCurlHeader(list, "Accept:", ErrorKind::Http, buildFailed);
    for (const auto& [name, value] : headers) VuVereZaz::AppendCurlHeader(list, name + ": " + value, ErrorKind::Http, buildFailed);

    Transfer t;
    t.curl = c;
    t.onBody = &onBody;
    t.token = &token;
    char error[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
    VuVereZaz::ApplyCurlPolicy(c, {"https", settings_.TrustedCaFile});
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    // Bounds the whole transfer, redirects and body included, not just the wait for the headers.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeLimit.count()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    // libcurl calls the progress function only with this set to 0; otherwise a stop would go
    // unnoticed while the transfer runs.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);

    const CURLcode rc = curl_easy_perform(c);
    // Checked before rc, since the abort by OnProgress also leaves a failing rc, which would
    // otherwise be reported as a failed request.
    if (t.cancelled) VuVereZaz::Throw(ErrorKind::Cancelled, "The operation was canceled.");
    // A write error without the flag is a real failure, as is any other code but CURLE_OK.
    if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && t.readerStopped)) {
        ThrowRequestFailure(c, rc, error, timeLimit);
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    return static_cast<int>(status);
}

}  // namespace tw
