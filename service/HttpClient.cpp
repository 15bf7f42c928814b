/*
 * Sends one HTTP request over libcurl on the calling thread and turns the outcome into a response
 * or a TwError. Send checks the link, borrows a Slot from the pool, lets SetUpTransfer bind a
 * stack-held Transfer to the easy handle, and RunTransfer drives it while OnHeader and OnBody fill
 * that Transfer. Everything needed from the handle is read before the slot goes back, and failures
 * are thrown after that, so a failed request still returns its slot. Threads share the idle list
 * under poolLock and the DNS and TLS caches under shareLocks. The response methods at the end
 * decode the collected body and headers.
 */
#include "service/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <optional>

#include "core/base/CurlTransport.h"
#include "core/base/TwError.h"
#include "service/TimeLimits.h"
#include "service/Uri.h"

namespace tw {
namespace {

using VuVereZaz::ErrorKind;
using VuVereZaz::TwError;
using Clock = std::chrono::steady_clock;

// The sizes are compared first because std::equal takes its length from `a` alone and would read
// past a shorter `b`. The casts matter too: std::tolower is undefined for a negative char.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Text with nothing but blanks gives an empty string, which OnHeader uses to recognise the CRLF
// line that ends a header block. For " a b\r\n" first is 1 and last is 3, so three characters, "a
// b", remain.
std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// State of one transfer, filled by libcurl's callbacks.
struct Transfer {
    // The callbacks receive only the Transfer, so it carries the handle they need to ask for the
    // current status code.
    CURL* easy = nullptr;
    HttpResponse response;
    // Cap on the decoded body. OnBody keeps `received` at or below it, so the subtraction of the
    // two cannot wrap around.
    std::size_t maxBytes = 0;
    std::size_t received = 0;
    // Borrowed from the request, which outlives Send. Null means the body is collected in
    // response.Body.
    const std::function<void(std::span<const std::uint8_t>)>* sink = nullptr;
    std::exception_ptr sinkFailure;
    bool tooLarge = false;
    // Set once a final response's header block has ended; from then on RunTransfer no longer
    // applies the headers limit.
    bool headersDone = false;
};

// Runs inside curl_multi_perform, so a sink is called on the thread that called Send. Returning
// anything other than the size offered makes libcurl abort the transfer.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // Compares with the room left instead of adding, which could overflow. With a cap of 100 and
    // 90 received, a piece of 10 passes and one of 11 stops the transfer before any of it is
    // stored.
    if (n > t->maxBytes - t->received) {
        t->tooLarge = true;
        return 0;  // makes libcurl stop with a write error
    }
    t->received += n;
    if (t->sink == nullptr) {
        t->response.Body.insert(t->response.Body.end(), data, data + n);
        return n;
    }
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    // Reports the bytes as consumed although they are dropped, so an error reply runs to its
    // normal end and Send can return its status. They have already counted towards the cap.
    if (status < 200 || status > 299) return n;
    try {
        (*t->sink)(std::span(reinterpret_cast<const std::uint8_t*>(data), n));
    } catch (...) {
        // Nothing may be thrown through libcurl: the failure waits for Send.
        t->sinkFailure = std::current_exception();
        return 0;
    }
    return n;
}

// Called once per header line, status line and closing blank line included, for each response of a
// redirect chain.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    const std::string_view line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new response (after a redirect or an interim reply) replaces the last.
        t->response.Headers.clear();
        t->response.ReasonPhrase.clear();
        // The reason is what follows the second blank: "HTTP/1.1 404 Not Found" gives "Not Found".
        // A status line without a second blank leaves the reason empty.
        const auto firstBlank = line.find(' ');
        if (firstBlank != std::string_view::npos) {
            const auto secondBlank = line.find(' ', firstBlank + 1);
            if (secondBlank != std::string_view::npos) t->response.ReasonPhrase = Trim(line.substr(secondBlank + 1));
        }
    } else if (Trim(line).empty()) {
        long code = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
        // Interim replies (1xx) and redirects (3xx) do not count as the final headers, so a slow
        // chain of redirects stays under the same headers limit, measured from the start.
        if (code >= 200 && (code < 300 || code >= 400)) t->headersDone = true;
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        // Splits at the first colon, so a value that contains colons itself, such as a URL, stays
        // whole. Repeated names are kept as separate entries in order of arrival.
        t->response.Headers.push_back({Trim(line.substr(0, colon)), Trim(line.substr(colon + 1))});
    }
    return n;
}

// One multi handle with its easy handle: the multi handle keeps the
// connection cache, so a reused slot reuses its connections.
// Members in this order, so that the easy handle is cleaned up first.
struct Slot {
    VuVereZaz::CurlMulti multi;
    VuVereZaz::CurlEasy easy;
};

// Options and headers of one request on a freshly reset easy handle; the
// returned list must outlive the transfer.
VuVereZaz::CurlList SetUpTransfer(CURL* easy, CURLSH* share, const HttpRequest& request, const HttpClientOptions& options,
                                  const char* protocols, Transfer& transfer, char* errorText) {
    curl_easy_setopt(easy, CURLOPT_URL, request.Url.c_str());
    VuVereZaz::ApplyCurlPolicy(easy, {protocols, options.TrustedCaFile});
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate, br");
    curl_easy_setopt(easy, CURLOPT_SHARE, share);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    if (!options.UserAgent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, options.UserAgent.c_str());

    const std::string buildFailed = "The HTTP request could not be built.";
    VuVereZaz::CurlList headers;
    // libcurl's own additions that the service never asked for.
    VuVereZaz::AppendCurlHeader(headers, "Expect:", ErrorKind::InvalidOperation, buildFailed);
    VuVereZaz::AppendCurlHeader(headers, "Accept:", ErrorKind::InvalidOperation, buildFailed);
    if (request.Method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        const std::string& content = request.Content ? *request.Content : std::string();
        // The size has to be set before COPYPOSTFIELDS: libcurl then copies exactly that many
        // bytes, where it would otherwise stop at the first zero byte. The copy also lets
        // `content` go out of scope here.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(content.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, content.c_str());
        // A header name with nothing after the colon removes libcurl's default, so a POST without
        // a ContentType goes out with no Content-Type instead of the form type libcurl would add.
        VuVereZaz::AppendCurlHeader(headers, request.ContentType.empty() ? "Content-Type:" : "Content-Type: " + request.ContentType,
                                    ErrorKind::InvalidOperation, buildFailed);
    } else if (request.Method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (request.Method != "GET") {
        // Replaces just the method word. request.Content and request.ContentType are read for POST
        // alone.
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.Method.c_str());
    }
    // A caller's own "Accept: text/plain" is still sent: the empty entry above suppresses
    // libcurl's default, not later entries that have a value.
    for (const auto& header : request.Headers)
        VuVereZaz::AppendCurlHeader(headers, header.Name + ": " + header.Value, ErrorKind::InvalidOperation, buildFailed);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    return headers;
}

// How the transfer loop ended.
struct LoopOutcome {
    // Meaningful when neither flag below is set; a cancelled or timed-out loop leaves it at
    // CURLE_OK, so the flags have to be tested first.
    CURLcode result = CURLE_OK;
    bool cancelled = false;
    bool timedOut = false;
    // The limit that ran out, for the message; set together with timedOut.
    std::chrono::milliseconds limitHit{0};
};

// Drives one transfer on its multi handle until it ends, the stop token
// fires or a limit of the client or the request runs out.
LoopOutcome RunTransfer(CURLM* multi, CURL* easy, const Transfer& transfer, std::chrono::milliseconds totalLimit,
                        std::chrono::milliseconds headersLimit, const std::stop_token& token) {
    const auto start = Clock::now();
    LoopOutcome outcome;
    curl_multi_add_handle(multi, easy);
    {
        // Breaks a running poll at once when the token fires; curl_multi_wakeup may be called from
        // another thread. The inner block ends the callback before the function returns, since its
        // destructor waits for a running call, so no late wakeup reaches a multi handle that is
        // back in the pool.
        std::stop_callback wake(token, [multi] { curl_multi_wakeup(multi); });
        while (true) {
            int running = 0;
            curl_multi_perform(multi, &running);
            // Tested before the token and the limits, so a transfer that has just finished keeps
            // its own result even if the stop or the deadline came during the same pass.
            if (running == 0) break;
            if (token.stop_requested()) {
                outcome.cancelled = true;
                break;
            }
            const auto now = Clock::now();
            // Longest sleep between two passes; the limits below shorten it so that the poll does
            // not sleep past a deadline. With 300 ms of the total and 120 ms of the headers limit
            // left, the wait is 120 ms.
            auto wait = std::chrono::milliseconds(1000);
            if (totalLimit.count() != 0) {
                // The cast cuts off fractions, so less than one millisecond left already counts as
                // expired. If both limits have run out, the total limit is the one reported.
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(start + totalLimit - now);
                if (left.count() <= 0) {
                    outcome.timedOut = true;
                    outcome.limitHit = totalLimit;
                    break;
                }
                wait = std::min(wait, left);
            }
            if (headersLimit.count() != 0 && !transfer.headersDone) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(start + headersLimit - now);
                if (left.count() <= 0) {
                    outcome.timedOut = true;
                    outcome.limitHit = headersLimit;
                    break;
                }
                wait = std::min(wait, left);
            }
            // Returns early on socket activity or a wakeup. The lower bound of 1 keeps the loop
            // from spinning on a zero wait.
            curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::max<long long>(wait.count(), 1)), nullptr);
        }
        int queued = 0;
        // The CURLcode of a finished transfer is delivered only through this queue. The multi
        // handle carries one transfer, so there is at most one final result to pick up.
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE) outcome.result = message->data.result;
        }
    }
    // Also stops a transfer that was cancelled or timed out. Without the removal the easy handle
    // would still be attached when the next request tries to add it.
    curl_multi_remove_handle(multi, easy);
    return outcome;
}

// The failure of a transfer that libcurl ended with an error, in the
// client's wording; read while the easy handle still holds the transfer.
TwError TransferFailure(CURL* easy, CURLcode result, const char* errorText, const Transfer& transfer,
                        const std::string& shown, const char* protocols) {
    using VuVereZaz::CurlFailure;
    char* redirectUrl = nullptr;
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &redirectUrl);
    std::string redirectTarget = redirectUrl != nullptr ? redirectUrl : "";
    // Signed download tokens stay out of failure texts.
    redirectTarget = redirectTarget.substr(0, redirectTarget.find_first_of("?#"));
    const std::string sending = "An error occurred while sending the request to '" + shown + "'.";

    VuVereZaz::CurlFailureWording wording;
    wording.Other = {ErrorKind::Http, sending, ErrorKind::IO};
    wording.Classes[CurlFailure::RefusedProtocol] = {
        ErrorKind::UriFormat,
        "Refused to follow '" + shown + "' to '" + redirectTarget + "': only " + protocols + " links are followed there.",
        std::nullopt};
    wording.Classes[CurlFailure::BadAddress] = {ErrorKind::UriFormat, "Invalid URI '" + shown + "': ", std::nullopt, true};
    // OnBody stops libcurl in the same way for an oversized body and for a failing sink. Only the
    // flag tells them apart, so the size message is tied to it.
    if (transfer.tooLarge) {
        wording.Classes[CurlFailure::WriteStopped] = {
            ErrorKind::InvalidData,
            "The reply from '" + shown + "' is larger than " + std::to_string(transfer.maxBytes) + " bytes.", std::nullopt};
    }
    wording.Classes[CurlFailure::TooManyRedirects] = {ErrorKind::Http, "Too many redirects from '" + shown + "'.",
                                                      std::nullopt, false, true};
    wording.Classes[CurlFailure::TimedOut] = {ErrorKind::Timeout, "The request to '" + shown + "' timed out: ",
                                              std::nullopt, true};
    wording.Classes[CurlFailure::Unreachable] = {ErrorKind::Http, sending, ErrorKind::Socket};
    wording.Classes[CurlFailure::Tls] = {ErrorKind::Http,
                                         "The SSL connection to '" + shown + "' could not be established.",
                                         ErrorKind::Authentication};
    return VuVereZaz::CurlResultToError(easy, result, errorText, wording);
}

}  // namespace

struct HttpClient::Impl {
    HttpClientOptions options;
    VuVereZaz::CurlShare share;
    // One mutex for each kind of shared data, indexed by libcurl's own constant, so DNS lookups
    // and TLS session lookups do not block each other.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> shareLocks;
    std::mutex poolLock;
    // Slots no request is using, guarded by poolLock. A slot in use belongs to its Send call
    // alone, so its handles need no lock.
    std::vector<std::unique_ptr<Slot>> idle;

    // The access kind is ignored: readers lock exclusively too, which suits a plain mutex and lets
    // Unlock work without knowing the kind.
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Impl*>(user)->shareLocks[static_cast<std::size_t>(data)].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<Impl*>(user)->shareLocks[static_cast<std::size_t>(data)].unlock();
    }

    // Takes the slot returned last, whose connections are the likeliest to be still open. New
    // handles are created outside the lock, so other threads are not held up meanwhile.
    std::unique_ptr<Slot> Acquire() {
        {
            std::lock_guard lock(poolLock);
            if (!idle.empty()) {
                auto slot = std::move(idle.back());
                idle.pop_back();
                return slot;
            }
        }
        auto slot = std::make_unique<Slot>();
        slot->multi.reset(curl_multi_init());
        slot->easy.reset(curl_easy_init());
        if (!slot->multi || !slot->easy)
            VuVereZaz::Throw(ErrorKind::InvalidOperation, "The HTTP library could not be initialised.");
        return slot;
    }

    void Release(std::unique_ptr<Slot> slot) {
        std::lock_guard lock(poolLock);
        // Caps the idle slots, not the concurrent requests: with 20 running at once, 16 slots are
        // kept and the other four are destroyed with their connections.
        if (idle.size() < 16) idle.push_back(std::move(slot));
    }
};

HttpClient::HttpClient(HttpClientOptions options) : impl_(std::make_unique<Impl>()) {
    VuVereZaz::EnsureCurlInitialised();
    impl_->options = std::move(options);
    impl_->share.reset(curl_share_init());
    // DNS answers and TLS sessions are shared between the pooled slots;
    // connections stay per slot (libcurl does not share them safely).
    CURLSH* share = impl_->share.get();
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Impl::Lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Impl::Unlock);
    // Lock and Unlock get this pointer back. Impl lives on the heap and HttpClient cannot be
    // copied, so the address holds for the client's whole life.
    curl_share_setopt(share, CURLSHOPT_USERDATA, impl_.get());
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

HttpClient::~HttpClient() {
    // The pooled handles use the share; they go first.
    impl_->idle.clear();
    impl_->share.reset();
}

const HttpClientOptions& HttpClient::Options() const { return impl_->options; }

// Link, certificate file and token are checked before a slot is taken, so a refused request
// touches neither the pool nor the network. The method is const and callable from many threads
// because each call keeps its state in locals and the pool has its own lock.
HttpResponse HttpClient::Send(const HttpRequest& request, std::stop_token token) const {
    const auto& options = impl_->options;
    const auto uri = Uri::TryParseAbsolute(request.Url);
    if (!uri) VuVereZaz::Throw(ErrorKind::UriFormat, "Invalid URI: '" + request.Url.substr(0, request.Url.find_first_of("?#")) +
                                                         "' is not an absolute URI.");
    const bool plainAllowed = request.AllowPlainHttp;
    const std::string shown = uri->ToDiagnosticString();
    if (uri->Scheme() != "https" && !(plainAllowed && uri->Scheme() == "http")) {
        VuVereZaz::Throw(ErrorKind::UriFormat, "Refused the link '" + shown + "': only " +
                                                   (plainAllowed ? "http and https" : "https") + " links are followed.");
    }
    if (!options.TrustedCaFile.empty() && !std::filesystem::exists(options.TrustedCaFile)) {
        VuVereZaz::Throw(ErrorKind::InvalidOperation,
                         "The trusted certificate file '" + options.TrustedCaFile + "' does not exist.");
    }
    VuVereZaz::ThrowIfCancelled(token);

    auto slot = impl_->Acquire();
    CURL* easy = slot->easy.get();
    // A pooled handle still has the previous request's options, including pointers to a Transfer
    // that is gone. The reset drops them, while the connections survive in the multi handle.
    curl_easy_reset(easy);

    Transfer transfer;
    transfer.easy = easy;
    transfer.maxBytes = request.MaxReplyBytes != 0 ? request.MaxReplyBytes : options.MaxReplyBytes;
    // An empty function leaves the pointer null, which selects collecting the body.
    if (request.BodySink) transfer.sink = &request.BodySink;
    std::array<char, CURL_ERROR_SIZE> errorText{};
    // Plain http only for a request that starts on it; an https request
    // never follows a redirect down to http.
    const char* protocols = plainAllowed && uri->Scheme() == "http" ? "http,https" : "https";

    VuVereZaz::CurlList headers =
        SetUpTransfer(easy, impl_->share.get(), request, options, protocols, transfer, errorText.data());
    const auto totalLimit = request.TotalTimeout.count() != 0 ? request.TotalTimeout : options.TotalTimeout;
    const LoopOutcome outcome = RunTransfer(slot->multi.get(), easy, transfer, BoundedWait(totalLimit),
                                            BoundedWait(options.HeadersTimeout), token);
    // The easy handle stores a bare pointer to the list, so it is detached before the list is
    // freed and the handle returns to the pool.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    headers.reset();

    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    // This string belongs to the easy handle; it is copied into the response before Release, after
    // which another thread may reset the handle.
    char* effectiveUrl = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effectiveUrl);
    transfer.response.StatusCode = static_cast<int>(code);
    transfer.response.Url = effectiveUrl != nullptr ? effectiveUrl : request.Url;
    curl_off_t firstByte = 0;
    if (curl_easy_getinfo(easy, CURLINFO_STARTTRANSFER_TIME_T, &firstByte) == CURLE_OK)
        transfer.response.HeadersElapsed = std::chrono::microseconds(firstByte);
    std::optional<TwError> failure;
    // An error code left by a failing sink is only the echo of its exception, so no TwError is
    // built for it.
    if (!outcome.cancelled && !outcome.timedOut && outcome.result != CURLE_OK && !transfer.sinkFailure)
        failure = TransferFailure(easy, outcome.result, errorText.data(), transfer, shown, protocols);
    impl_->Release(std::move(slot));

    // Comes before the cancel and timeout checks, so the sink's own exception wins if several
    // happened together.
    if (transfer.sinkFailure) std::rethrow_exception(transfer.sinkFailure);

    if (outcome.cancelled) VuVereZaz::Throw(ErrorKind::Cancelled, "The operation was canceled.");
    if (outcome.timedOut) {
        VuVereZaz::Throw(ErrorKind::Timeout, "The request to '" + shown + "' did not finish within " +
                                                 std::to_string(outcome.limitHit.count()) + " ms.");
    }
    if (failure) throw *failure;
    return std::move(transfer.response);
}

namespace {

// A single-byte character set the body must be converted from.
bool NamesSingleByteCharset(std::string contentType) {
    for (char& c : contentType) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto at = contentType.find("charset=");
    if (at == std::string::npos) return false;
    std::string charset = Trim(contentType.substr(at + 8));
    charset = Trim(charset.substr(0, charset.find(';')));
    if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"') charset = charset.substr(1, charset.size() - 2);
    return charset == "iso-8859-1" || charset == "latin1" || charset == "us-ascii";
}

}  // namespace

std::string HttpResponse::BodyText() const {
    if (!NamesSingleByteCharset(Header("Content-Type"))) return std::string(Body.begin(), Body.end());
    std::string text;
    text.reserve(Body.size());
    for (const std::uint8_t byte : Body) {
        if (byte < 0x80) {
            text += static_cast<char>(byte);
        } else {
            // ISO-8859-1 bytes equal their code points, so each from 0x80 up becomes two UTF-8
            // bytes: 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

std::vector<std::uint8_t> HttpResponse::TakeBodyUtf8() {
    // Empties Body, so a later BodyText or second call finds nothing. The converting path below
    // leaves Body as it was.
    if (!NamesSingleByteCharset(Header("Content-Type"))) return std::move(Body);
    const std::string text = BodyText();
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Redirect codes that end up as the final status, such as 304, throw as well. The text uses
// StatusName, not the server's ReasonPhrase, so it does not depend on what the server wrote.
void HttpResponse::EnsureSuccessStatusCode() const {
    if (IsSuccessStatusCode()) return;
    VuVereZaz::TwError failure(VuVereZaz::ErrorKind::Http, "Response status code does not indicate success: " +
                                                               std::to_string(StatusCode) + " (" + StatusName(StatusCode) + ").");
    failure.SetHttpStatus(StatusCode);
    throw failure;
}

// A header sent with an empty value looks the same as a missing one. For a repeated name, later
// values can be reached only through Headers.
std::string HttpResponse::Header(std::string_view name) const {
    for (const auto& header : Headers)
        if (EqualsIgnoreCase(header.Name, name)) return header.Value;
    return {};
}

}  // namespace tw
