// An HTTP client over libcurl: HTTP/1.1, TLS 1.2 with certificate and host
// checks always on, gzip/deflate/brotli decoding, no cookies, bodies read
// whole up to a size cap, and every request cancellable by a stop token.
// One client is shared by many threads; its connections and TLS sessions
// are pooled between requests.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct HttpHeader {
    std::string Name;
    std::string Value;
};

struct HttpRequest {
    std::string Method = "GET";
    std::string Url;
    std::vector<HttpHeader> Headers;
    // Request content; a POST without it sends an empty body.
    std::optional<std::string> Content;
    std::string ContentType;
    // Plain http is refused unless the caller asks for it (the publisher's CDN).
    bool AllowPlainHttp = false;
    // 0: the client's limits.
    std::size_t MaxReplyBytes = 0;
    std::chrono::milliseconds TotalTimeout{0};
    // When set, the decoded body of a reply with a status from 200 to 299 is
    // handed here piece by piece as it arrives instead of being collected in
    // the response; the body of any other status is dropped. The size cap
    // still applies. A failure thrown by the sink ends the transfer and
    // reaches the caller of Send unchanged.
    std::function<void(std::span<const std::uint8_t>)> BodySink;
};

struct HttpResponse {
    int StatusCode = 0;
    std::string ReasonPhrase;
    std::vector<HttpHeader> Headers;  // of the final response, after redirects
    std::vector<std::uint8_t> Body;   // decoded
    std::string Url;                  // after redirects
    // From the start of the request until the final response's headers arrived.
    std::chrono::microseconds HeadersElapsed{0};

    bool IsSuccessStatusCode() const { return StatusCode >= 200 && StatusCode <= 299; }
    // Unless the status is a success: throws Http carrying the status,
    // "Response status code does not indicate success: 404 (NotFound)."
    void EnsureSuccessStatusCode() const;
    // First header of that name, ignoring case; empty when absent.
    std::string Header(std::string_view name) const;
    // The body as UTF-8: converted from ISO-8859-1 or US-ASCII when the
    // Content-Type names them, taken as UTF-8 otherwise.
    std::string BodyText() const;
    // The same, moved out of the response when no conversion is needed.
    std::vector<std::uint8_t> TakeBodyUtf8();
};

struct HttpClientOptions {
    std::string UserAgent;  // empty: no User-Agent header
    // Until the response headers have arrived; 0: no limit.
    std::chrono::milliseconds HeadersTimeout{0};
    // The whole exchange; 0: no limit.
    std::chrono::milliseconds TotalTimeout{0};
    std::size_t MaxReplyBytes = 512u * 1024u * 1024u;
    // PEM bundle trusted instead of the system's store; empty: the system's.
    std::string TrustedCaFile;
};

// Failures of Send (VuVereZaz::TwError):
// - UriFormat: a malformed URL, or a scheme other than https (http only when
//   allowed), also on a redirect; nothing is sent.
// - Http without status, with an inner Socket, IO or Authentication failure:
//   the connection, the TLS handshake or the transfer failed.
// - Http with the status of the last reply: too many redirects.
// - Timeout: a limit of the client or the request ran out.
// - InvalidData: the body exceeds the size cap.
// - Cancelled: the stop token fired.
class HttpClient {
public:
    explicit HttpClient(HttpClientOptions options);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    HttpResponse Send(const HttpRequest& request, std::stop_token token = {}) const;

    const HttpClientOptions& Options() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// "Unix 6.1.0.18 (X64)": the kernel version and the processor architecture.
std::string DefaultUserAgent();

// The status's standard name as one word ("ServiceUnavailable"), or the
// number itself when it has none.
std::string StatusName(int statusCode);

}  // namespace tw
