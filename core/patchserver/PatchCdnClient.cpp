/*
 * Asks a patch server over a plain TCP socket where its CDN is, then downloads the original index
 * from there into memory with libcurl. The socket half connects, sends a two-byte request and
 * decodes a length-prefixed UTF-16 reply. The HTTP half checks that address, resolves the index
 * path against it and runs one transfer whose callbacks share a state struct with the caller. Both
 * halves block the calling thread, take their limits from PatchServerLimits, watch the same stop
 * token while waiting for the network, and report failure by throwing.
 */
#include "core/patchserver/PatchCdnClient.h"

#include <curl/curl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <memory>
#include <span>
#include <system_error>
#include <utility>

#include "core/base/CurlTransport.h"
#include "core/base/TwError.h"

namespace VuVereZaz {

namespace {

using Clock = std::chrono::steady_clock;

// Waits are cut into slices so that a stop request is seen promptly.
constexpr std::chrono::milliseconds kWaitSlice{50};

std::string EndpointText(const PatchServerEndpoint& endpoint) {
    return endpoint.Host + ":" + std::to_string(endpoint.Port);
}

std::string Millis(std::chrono::milliseconds ms) { return std::to_string(ms.count()) + " ms"; }

// Keeps the raw errno value on the exception as well as in the text, so a handler need not parse
// the message.
[[noreturn]] void ThrowSocket(const std::string& what, int error) {
    throw TwError(ErrorKind::Socket, what + ": " + std::generic_category().message(error) + " (" +
                                         std::to_string(error) + ").")
        .SetNativeErrorCode(error);
}

// Sole owner of a descriptor. Moving leaves -1 behind, so the moved-from object closes nothing and
// the descriptor is closed exactly once as it passes from Connect to Handshake.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    Socket& operator=(Socket&&) = delete;
    int Fd() const noexcept { return fd_; }

private:
    int fd_;
};

// True once `fd` is ready for `events` (or has an error the next call will
// report), false when the deadline passes first.
bool WaitReady(int fd, short events, Clock::time_point deadline, const std::stop_token& token) {
    // Each round checks the token first and the deadline second, so a stop request wins over a
    // timeout, and a deadline already past gives false without polling.
    for (;;) {
        ThrowIfCancelled(token);
        const auto now = Clock::now();
        if (now >= deadline) return false;
        // Rounding up matters at the end: with 0.4 ms left, rounding down would poll for 0 ms and
        // spin until the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        pollfd p{fd, events, 0};
        // With 10 s left this waits 50 ms and loops; with 12 ms left it waits 12 ms. A result of 0
        // means only that the slice ran out.
        const int r = ::poll(&p, 1, static_cast<int>(std::min(left, kWaitSlice).count()));
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) ThrowSocket("Waiting on the patch server socket failed", errno);
    }
}

// Tries the resolved addresses in order and returns the first socket that connects, still in
// non-blocking mode, which the handshake's waits rely on. A refused address moves on to the next
// one; if none connects, the last error is reported.
Socket Connect(const PatchServerEndpoint& endpoint, const PatchServerLimits& limits,
               const std::stop_token& token) {
    if (endpoint.Host.empty()) {
        Throw(ErrorKind::InvalidOperation,
              "No patch server host is configured for this game platform (port " +
                  std::to_string(endpoint.Port) + ").",
              "endpoint");
    }
    ThrowIfCancelled(token);

    addrinfo hints{};
    // IPv4 only, matching the AF_INET sockets created in the loop below.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(endpoint.Port);
    if (const int rc = ::getaddrinfo(endpoint.Host.c_str(), port.c_str(), &hints, &found); rc != 0) {
        Throw(ErrorKind::Socket, "Patch server host '" + endpoint.Host +
                                     "' could not be resolved: " + ::gai_strerror(rc) + ".");
    }
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);

    // The clock starts after name resolution, and one deadline covers all addresses together
    // rather than each in turn.
    const auto deadline = Clock::now() + limits.ConnectTimeout;
    int lastError = ECONNREFUSED;
    for (const addrinfo* a = addresses.get(); a != nullptr; a = a->ai_next) {
        // Non-blocking makes connect return at once, so that WaitReady can apply the deadline and
        // the token. SOCK_CLOEXEC keeps the descriptor out of programs started by exec.
        Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
        if (socket.Fd() < 0) ThrowSocket("Could not create a socket", errno);
        if (::connect(socket.Fd(), a->ai_addr, a->ai_addrlen) == 0) return socket;
        if (errno != EINPROGRESS) {
            lastError = errno;
            continue;
        }
        // A timeout ends the whole attempt instead of trying the next address, because the shared
        // deadline has no time left.
        if (!WaitReady(socket.Fd(), POLLOUT, deadline, token)) {
            Throw(ErrorKind::Timeout, "Patch server " + EndpointText(endpoint) +
                                          " did not accept the connection within " +
                                          Millis(limits.ConnectTimeout) + ".");
        }
        int error = 0;
        socklen_t length = sizeof error;
        // Writable means only that the attempt has finished, not that it succeeded; SO_ERROR holds
        // the outcome, with 0 for connected.
        if (::getsockopt(socket.Fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        if (error == 0) return socket;
        lastError = error;
    }
    ThrowSocket("Could not connect to patch server " + EndpointText(endpoint), lastError);
}

// Runs one request and reply on a connected socket. It keeps references to the endpoint, limits
// and token, so these must outlive it. The deadline is set at construction and covers sending and
// receiving together.
class Handshake {
public:
    Handshake(Socket socket, const PatchServerEndpoint& endpoint, const PatchServerLimits& limits,
              const std::stop_token& token)
        : socket_(std::move(socket)),
          endpoint_(endpoint),
          limits_(limits),
          token_(token),
          deadline_(Clock::now() + limits.HandshakeTimeout) {}

    std::string Run() {
        Send({0x01, 0x06});
        std::size_t count = 0;
        // TCP may deliver the reply in pieces, so reads add up until the header is whole. Each
        // read offers all the free buffer, so part or all of the address may arrive here too;
        // count carries that into the second loop.
        while (count < PatchCdnClient::HandshakeHeaderSize) {
            count += Receive(std::span(buffer_).subspan(count),
                             "Patch server closed the connection during handshake.");
        }
        if (buffer_[0] != 0x02) Throw(ErrorKind::InvalidData, "Invalid patch server handshake response.");
        // The length is big-endian and counts UTF-16 units, not bytes: 0x01 0x2C is 300 units, so
        // 600 bytes follow the header.
        const std::size_t chars = std::size_t{buffer_[33]} << 8 | buffer_[34];
        const std::size_t needed = PatchCdnClient::HandshakeHeaderSize + 2 * chars;
        // Must come before the next loop: the peer can claim up to 65535 units, or 131070 bytes,
        // and the subspan below has to stay inside the buffer.
        if (needed > buffer_.size()) {
            Throw(ErrorKind::InvalidData, "Patch server CDN URL response is larger than expected.");
        }
        while (count < needed) {
            count += Receive(std::span(buffer_).subspan(count, needed - count),
                             "Patch server closed the connection while sending CDN URL.");
        }
        return Utf16LeToUtf8(std::span(buffer_).subspan(PatchCdnClient::HandshakeHeaderSize, 2 * chars));
    }

private:
    void Send(std::initializer_list<std::uint8_t> bytes) {
        const std::vector<std::uint8_t> data(bytes);
        std::size_t sent = 0;
        while (sent < data.size()) {
            if (!WaitReady(socket_.Fd(), POLLOUT, deadline_, token_)) ThrowTimedOut();
            // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; otherwise
            // SIGPIPE would by default end the process. A short send is normal, and the loop
            // continues from where it stopped.
            const ssize_t n = ::send(socket_.Fd(), data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n >= 0) {
                sent += static_cast<std::size_t>(n);
            } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                ThrowSocket("Sending to patch server " + EndpointText(endpoint_) + " failed", errno);
            }
        }
    }

    // Returns at least 1, so the loops in Run always advance. The span must not be empty, since
    // recv would then return 0, which is read here as the peer closing.
    std::size_t Receive(std::span<std::uint8_t> into, const char* closedMessage) {
        for (;;) {
            if (!WaitReady(socket_.Fd(), POLLIN, deadline_, token_)) ThrowTimedOut();
            const ssize_t n = ::recv(socket_.Fd(), into.data(), into.size(), 0);
            if (n > 0) return static_cast<std::size_t>(n);
            if (n == 0) Throw(ErrorKind::EndOfStream, closedMessage);
            // Readiness is only a hint. When recv finds nothing after all, or a signal interrupts
            // it, the loop waits again under the same deadline.
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                ThrowSocket("Receiving from patch server " + EndpointText(endpoint_) + " failed", errno);
            }
        }
    }

    [[noreturn]] void ThrowTimedOut() const {
        Throw(ErrorKind::Timeout, "Patch server " + EndpointText(endpoint_) +
                                      " did not complete the handshake within " +
                                      Millis(limits_.HandshakeTimeout) + ".");
    }

    // Unpaired surrogates become U+FFFD.
    static std::string Utf16LeToUtf8(std::span<const std::uint8_t> bytes) {
        std::string out;
        out.reserve(bytes.size());
        // Low byte first, unlike the big-endian length in the header: bytes 0x41 0x00 give U+0041.
        const auto unit = [&](std::size_t i) -> char32_t { return bytes[2 * i] | bytes[2 * i + 1] << 8; };
        const std::size_t units = bytes.size() / 2;
        for (std::size_t i = 0; i < units; ++i) {
            char32_t c = unit(i);
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
                // The extra increment skips the low half, which is already used.
                c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
                ++i;
            } else if (c >= 0xD800 && c <= 0xDFFF) {
                c = 0xFFFD;
            }
            // The value's range decides between one and four UTF-8 bytes, the lead byte taking the
            // top bits and each later byte six more. U+00E9 becomes C3 A9.
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else if (c < 0x800) {
                out += static_cast<char>(0xC0 | c >> 6);
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                out += static_cast<char>(0xE0 | c >> 12);
                out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                out += static_cast<char>(0xF0 | c >> 18);
                out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
                out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return out;
    }

    Socket socket_;
    const PatchServerEndpoint& endpoint_;
    const PatchServerLimits& limits_;
    const std::stop_token& token_;
    Clock::time_point deadline_;
    // Holds header and address together; its fixed size is the upper limit on the reply that Run
    // accepts.
    std::array<std::uint8_t, PatchCdnClient::HandshakeBufferSize> buffer_{};
};

// --- CDN download over libcurl ---

[[noreturn]] void ThrowBadCdnAddress() {
    Throw(ErrorKind::UriFormat,
          "The patch server named a CDN address that is not an absolute http or https address.");
}

// Gives an empty string both for a part that is absent and for a failed query, so callers test
// only for empty.
std::string GetUrlPart(CURLU* url, CURLUPart part) {
    char* raw = nullptr;
    if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || raw == nullptr) return {};
    const CurlText text(raw);
    return text.get();
}

// State shared by DownloadIndex and its two libcurl callbacks. A callback can only tell libcurl to
// abort, so it records the reason in a flag, which DownloadIndex turns into the matching error
// afterwards.
struct Transfer {
    std::vector<std::uint8_t> body;
    std::size_t maxBytes = 0;
    std::chrono::milliseconds stallTimeout{};
    const std::stop_token* token = nullptr;
    // Starts when the struct is built, so time spent connecting counts towards the stall limit as
    // well.
    Clock::time_point lastProgress = Clock::now();
    curl_off_t lastReceived = 0;
    bool tooLarge = false;
    bool cancelled = false;
    bool stalled = false;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // Comparing with the room left avoids overflow in a sum, and body never exceeds maxBytes, so
    // the subtraction cannot wrap. With a limit of 100 and 90 stored, 10 bytes fit and 11 abort.
    if (n > t.maxBytes - t.body.size()) {
        t.tooLarge = true;
        return 0;  // any short count aborts the transfer
    }
    t.body.insert(t.body.end(), data, data + n);
    return n;
}

// libcurl calls this regularly even when no data arrives, which is what lets a silent connection
// be cancelled or declared stalled. A nonzero return aborts the transfer.
int OnProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    if (t.token->stop_requested()) {
        t.cancelled = true;
        return 1;
    }
    const auto now = Clock::now();
    if (received != t.lastReceived) {
        t.lastReceived = received;
        t.lastProgress = now;
    } else if (now - t.lastProgress >= t.stallTimeout) {
        t.stalled = true;
        return 1;
    }
    return 0;
}

std::vector<std::uint8_t> DownloadIndex(const std::string& url, const std::stop_token& token,
                                        const PatchServerLimits& limits) {
    ThrowIfCancelled(token);
    const std::string startFailed = "Could not start the patch CDN download.";
    const CurlEasy curl = NewCurlEasy(ErrorKind::Http, startFailed);
    CURL* c = curl.get();

    Transfer t;
    t.maxBytes = limits.MaxIndexBytes;
    t.stallTimeout = limits.DownloadStallTimeout;
    t.token = &token;
    char error[CURL_ERROR_SIZE] = {};

    // An empty "Accept:" keeps libcurl from adding its own "Accept: */*".
    CurlList headers;
    AppendCurlHeader(headers, "Accept:", ErrorKind::Http, startFailed);

    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    // libcurl keeps the pointer without copying the list, so headers must live until the transfer
    // is done; the same goes for t and error.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    // The publisher's CDN is named by its patch server, over http or https.
    ApplyCurlPolicy(c, {"http,https", {}});
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    // Makes a status of 400 or above fail the transfer, so that an error page is not collected as
    // index bytes.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.ConnectTimeout.count()));
    // Bounds the whole transfer, however steadily data flows; the stall timeout bounds only the
    // silence between data.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.DownloadTimeout.count()));
    // Can refuse early when the server declares a size; OnBody enforces the same limit on what
    // really arrives.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.MaxIndexBytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    // libcurl does not call OnProgress unless this is 0, and without it neither cancelling nor
    // stall detection would work.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);

    const CURLcode rc = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);

    // The flags are read before rc, because a callback abort reaches rc only as a general write or
    // abort error that hides the reason.
    if (t.cancelled) Throw(ErrorKind::Cancelled, "The operation was canceled.");
    if (t.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
        Throw(ErrorKind::InvalidData, "The patch CDN index is larger than the limit of " +
                                          std::to_string(limits.MaxIndexBytes) + " bytes.");
    }
    if (t.stalled) {
        Throw(ErrorKind::Timeout, "The patch CDN sent no data for " + Millis(limits.DownloadStallTimeout) + ".");
    }
    // An error status is left to the check below, which says it better.
    if (rc != CURLE_OK && rc != CURLE_HTTP_RETURNED_ERROR) {
        CurlFailureWording wording;
        wording.Other = {ErrorKind::Http, "The patch CDN download failed: ", std::nullopt, true};
        wording.Classes[CurlFailure::TimedOut] = {ErrorKind::Timeout, "The patch CDN download timed out: ", std::nullopt, true};
        wording.Classes[CurlFailure::BadAddress] = {ErrorKind::UriFormat, "The patch CDN address is malformed: ",
                                                    std::nullopt, true};
        throw CurlResultToError(c, rc, error, wording);
    }
    // Also catches what FAILONERROR lets through, such as a 304 or a redirect status with no
    // target to follow.
    if (status < 200 || status > 299) {
        Throw(ErrorKind::Http, "The patch CDN answered with HTTP status " + std::to_string(status) + ".");
    }
    // A member of a local is not moved implicitly on return; without the move the whole index
    // would be copied.
    return std::move(t.body);
}

}  // namespace

const PatchServerSettings& PatchCdnClient::DefaultSettings() {
    static const PatchServerSettings settings;
    return settings;
}

// Blocks until the exchange ends. Connect finishes before the handshake clock starts, so the two
// timeouts run one after the other. The Handshake is a temporary, so the socket is closed by the
// time the caller has the address.
std::string PatchCdnClient::GetPatchCdnUrlAsync(const PatchServerEndpoint& endpoint, std::stop_token token,
                                                const PatchServerLimits& limits) {
    return Handshake(Connect(endpoint, limits, token), endpoint, limits, token).Run();
}

std::string PatchCdnClient::OriginalIndexUrl(std::string_view cdnAddress) {
    // The address is the peer's; trim what a sloppy server might pad it with,
    // and refuse control characters outright (a NUL would cut it short).
    const auto first = cdnAddress.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) ThrowBadCdnAddress();
    cdnAddress = cdnAddress.substr(first, cdnAddress.find_last_not_of(" \t\r\n") - first + 1);
    for (const char ch : cdnAddress) {
        const auto u = static_cast<unsigned char>(ch);
        if (u < 0x20 || u == 0x7F) ThrowBadCdnAddress();
    }
    // The URL parser is lenient about "http:///host"; an authority must follow.
    std::string lowered(cdnAddress.substr(0, 8));
    for (char& ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const std::size_t authority = lowered.starts_with("http://") ? 7 : lowered.starts_with("https://") ? 8 : 0;
    if (authority == 0 || authority >= cdnAddress.size() || cdnAddress[authority] == '/' ||
        cdnAddress[authority] == '\\') {
        ThrowBadCdnAddress();
    }

    EnsureCurlInitialised();
    const CurlUrl url(curl_url());
    if (!url) Throw(ErrorKind::UriFormat, "Could not parse the patch CDN address.");
    // A string_view need not end in NUL, but libcurl expects a C string.
    const std::string text(cdnAddress);
    if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) ThrowBadCdnAddress();
    const std::string scheme = GetUrlPart(url.get(), CURLUPART_SCHEME);
    if ((scheme != "http" && scheme != "https") || GetUrlPart(url.get(), CURLUPART_HOST).empty()) {
        ThrowBadCdnAddress();
    }
    // Without the slash the last segment would be replaced, not descended into.
    if (std::string path = GetUrlPart(url.get(), CURLUPART_PATH); path.empty() || path.back() != '/') {
        path += '/';
        if (curl_url_set(url.get(), CURLUPART_PATH, path.c_str(), 0) != CURLUE_OK) ThrowBadCdnAddress();
    }
    const std::string relative(OriginalIndexPath);
    // Setting a relative URL on a handle that already holds one resolves it against that URL
    // instead of replacing it.
    if (curl_url_set(url.get(), CURLUPART_URL, relative.c_str(), 0) != CURLUE_OK) ThrowBadCdnAddress();
    return GetUrlPart(url.get(), CURLUPART_URL);
}

// The token and limits apply to both stages. The returned bytes have passed only the status and
// size checks; whether they form a bundle index is for CheckOriginalIndexBytes to decide.
std::vector<std::uint8_t> PatchCdnClient::DownloadOriginalIndexAsync(const PatchServerEndpoint& endpoint,
                                                                     std::stop_token token,
                                                                     const PatchServerLimits& limits) {
    const std::string cdn = GetPatchCdnUrlAsync(endpoint, token, limits);
    return DownloadIndex(OriginalIndexUrl(cdn), token, limits);
}

}  // namespace VuVereZaz
