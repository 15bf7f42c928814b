#include "service/GatewayProbeHttp.h"

#include <curl/curl.h>

#include <memory>

#include "core/base/CurlGlobal.h"
#include "core/base/TwError.h"

namespace tw {

using VuVereZaz::ErrorKind;
using VuVereZaz::TwError;

namespace {

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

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
        t.readerStopped = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    if (!t.token->stop_requested()) return 0;
    t.cancelled = true;
    return 1;
}

[[noreturn]] void ThrowRequestFailure(CURL* c, CURLcode rc, const char* error,
                                      std::chrono::milliseconds timeLimit) {
    const std::string detail = error[0] != '\0' ? std::string(error) : curl_easy_strerror(rc);
    if (rc == CURLE_OPERATION_TIMEDOUT) {
        auto inner = std::make_shared<TwError>(ErrorKind::Timeout, detail);
        throw TwError(ErrorKind::Cancelled,
                      "The request was canceled due to the time limit of " +
                          std::to_string(timeLimit.count()) + " ms.",
                      {}, inner);
    }
    std::shared_ptr<TwError> inner;
    switch (rc) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING: {
            long osErrno = 0;
            curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &osErrno);
            inner = std::make_shared<TwError>(ErrorKind::Socket, detail);
            inner->SetNativeErrorCode(static_cast<int>(osErrno));
            break;
        }
        default: break;
    }
    throw TwError(ErrorKind::Http, "The gateway request failed: " + detail, {}, inner);
}

}  // namespace

int CurlGatewayProbeHttp::Get(const std::string& url, const HttpHeaders& headers,
                              std::chrono::milliseconds timeLimit, std::stop_token token,
                              const std::function<bool(std::span<const std::uint8_t>)>& onBody) {
    VuVereZaz::ThrowIfCancelled(token);
    VuVereZaz::EnsureCurlInitialised();
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) VuVereZaz::Throw(ErrorKind::Http, "Could not start a gateway request.");
    CURL* c = curl.get();

    // An empty "Accept:" keeps libcurl from adding its own "Accept: */*".
    std::unique_ptr<curl_slist, ListDeleter> list(curl_slist_append(nullptr, "Accept:"));
    if (!list) VuVereZaz::Throw(ErrorKind::Http, "Could not build the gateway request.");
    for (const auto& [name, value] : headers) {
        const std::string line = name + ": " + value;
        curl_slist* grown = curl_slist_append(list.get(), line.c_str());
        if (grown == nullptr) VuVereZaz::Throw(ErrorKind::Http, "Could not build the gateway request.");
        list.release();
        list.reset(grown);
    }

    Transfer t;
    t.curl = c;
    t.onBody = &onBody;
    t.token = &token;
    char error[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    if (!settings_.TrustedCaFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, settings_.TrustedCaFile.c_str());
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeLimit.count()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);

    const CURLcode rc = curl_easy_perform(c);
    if (t.cancelled) VuVereZaz::Throw(ErrorKind::Cancelled, "The operation was canceled.");
    if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && t.readerStopped)) {
        ThrowRequestFailure(c, rc, error, timeLimit);
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    return static_cast<int>(status);
}

}  // namespace tw
