/*
 * Runs PatchCdnClient against scripted servers on the local machine, first the TCP handshake that
 * yields a CDN address, then the HTTP download of the index from that address. A script decides
 * what the patch server sends and when it closes, and each test checks the returned value or the
 * kind and text of the failure. Where a wait is involved, elapsed time is checked too, with limits
 * chosen so that the wrong way of failing would take visibly longer than the right one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <stop_token>
#include <thread>

#include "core/patchserver/PatchCdnClient.h"
#include "core/base/TwError.h"
#include "tests/support/Failures.h"
#include "tests/support/RefusingPort.h"
#include "tests/support/service/PatchServerLoopback.h"

using namespace VuVereZaz;
using namespace std::chrono_literals;
using twtest::Ascii16;
using twtest::HandshakeReply;
using twtest::LoopbackHttpServer;
using twtest::LoopbackTcpServer;
using twtest::TcpPeer;

namespace {

using Clock = std::chrono::steady_clock;

// Short enough that a hung test ends soon, and long enough for a loaded machine. Tests about one
// limit change just that one, so the others can't be what ends the call.
PatchServerLimits TestLimits() {
    PatchServerLimits limits;
    limits.ConnectTimeout = 2000ms;
    limits.HandshakeTimeout = 2000ms;
    limits.DownloadStallTimeout = 2000ms;
    limits.DownloadTimeout = 10000ms;
    return limits;
}

// Some cases here succeed: the failure is optional.
template <typename F>
std::optional<TwError> FailureOf(F&& call) {
    return twtest::OptionalFailureOf(std::forward<F>(call));
}

// Cuts a reply off after n bytes. A count beyond the end would append zeros instead of failing, so
// n must not exceed the size.
std::vector<std::uint8_t> Prefix(std::vector<std::uint8_t> bytes, std::size_t n) {
    bytes.resize(n);
    return bytes;
}

// A patch server that reads the request, sends `reply` in pieces and then
// either closes at once or waits for the client to close first.
struct ScriptedServer {
    std::vector<std::uint8_t> reply;
    std::size_t piece = 4096;
    // When false, the server keeps the connection open after its reply, so a client that fails
    // does so because of the bytes it got and not because the stream ended.
    bool closeAfterReply = false;
    // Points to a vector owned by the test, which must outlive the server. Null means that the
    // request is read but not kept.
    std::vector<std::uint8_t>* request = nullptr;

    void operator()(TcpPeer& peer) const {
        // The request is two bytes long and is read in full before any reply goes out.
        auto got = peer.Read(2);
        if (request != nullptr) *request = got;
        peer.SendInPieces(reply, piece);
        if (!closeAfterReply) peer.AwaitClientClose();
    }
};

// A missing address means that a failure is expected, and only then do kind and message count. An
// empty string is different: it is a successful reply whose address has no characters.
struct HandshakeCase {
    const char* name;
    ScriptedServer server;
    std::optional<std::string> address;  // the expected result, or a failure:
    ErrorKind kind = ErrorKind::Generic;
    const char* message = "";
};

TEST(PatchServerHandshake, RepliesAndFailures) {
    const auto five = HandshakeReply(u"abcde");
    std::vector<std::uint8_t> withExtra = five;
    withExtra.insert(withExtra.end(), 100, 0x55);
    std::vector<std::uint8_t> tooLong = HandshakeReply(std::u16string(2031, u'a'));
    // Only the first 35 bytes are kept, which include the character count but nothing of the
    // address. The refusal must therefore rest on the count alone.
    tooLong.resize(35);

    // Texts arrive as UTF-16 and come back as UTF-8, with a lone surrogate replaced by EF BF BD.
    // The longest address has 2030 characters, 35 + 4060 = 4095 bytes in all; one more makes 4097
    // and is refused. The cuts at 10 and 39 bytes fall before the address and after two of its
    // five characters, and give different messages.
    const HandshakeCase cases[] = {
        {"several small packets", {five, 3}, "abcde"},
        {"extra bytes after the address are ignored", {withExtra}, "abcde"},
        {"UTF-16 with a surrogate pair and a lone surrogate",
         {HandshakeReply(u"http://h/\u00E9\U0001F600\xD800")},
         "http://h/\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD"},
        {"the longest address that fits", {HandshakeReply(std::u16string(2030, u'a'))}, std::string(2030, 'a')},
        {"empty address", {HandshakeReply(u"")}, ""},
        {"closed after 10 bytes", {Prefix(five, 10), 4096, true}, std::nullopt, ErrorKind::EndOfStream,
         "Patch server closed the connection during handshake."},
        {"first byte not 0x02", {HandshakeReply(u"abcde", 0x03)}, std::nullopt, ErrorKind::InvalidData,
         "Invalid patch server handshake response."},
        {"address longer than the buffer", {tooLong}, std::nullopt, ErrorKind::InvalidData,
         "Patch server CDN URL response is larger than expected."},
        {"closed inside the address", {Prefix(five, 39), 4096, true}, std::nullopt, ErrorKind::EndOfStream,
         "Patch server closed the connection while sending CDN URL."},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // These three are declared outside the inner block, so they are still there after the
        // server has been destroyed.
        std::vector<std::uint8_t> request;
        std::string address;
        std::optional<TwError> failure;
        {
            ScriptedServer script = c.server;
            script.request = &request;
            LoopbackTcpServer server(script);
            failure = FailureOf([&] { address = PatchCdnClient::GetPatchCdnUrlAsync(server.Endpoint(), {}, TestLimits()); });
        }
        // Checked after the server's block has ended, because the script fills this vector while
        // the server runs. Failing cases must have sent the same two bytes as the successful ones.
        EXPECT_EQ(request, (std::vector<std::uint8_t>{0x01, 0x06}));
        if (c.address) {
            ASSERT_FALSE(failure) << failure->FullText();
            EXPECT_EQ(address, *c.address);
        } else {
            // Stops the test here when the call succeeded, since the lines below read the
            // optional.
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->Kind(), c.kind) << failure->FullText();
            EXPECT_EQ(failure->Message(), c.message);
        }
    }
}

// The server sends a count that is too large and then holds the connection open. The handshake
// limit is 5 seconds, so a client that waited for the rest would overrun the 2 seconds allowed
// below.
TEST(PatchServerHandshake, AnOversizedCountFailsWithoutWaitingForMore) {
    auto header = HandshakeReply(std::u16string(2031, u'a'));
    header.resize(35);
    LoopbackTcpServer server(ScriptedServer{header});
    auto limits = TestLimits();
    limits.HandshakeTimeout = 5000ms;
    const auto started = Clock::now();
    EXPECT_THROW(PatchCdnClient::GetPatchCdnUrlAsync(server.Endpoint(), {}, limits), TwError);
    EXPECT_LT(Clock::now() - started, 2000ms);
}

// The request is accepted but never answered. The failure has to name the configured limit, 300
// ms, and come after about that time.
TEST(PatchServerHandshake, ASilentServerRunsIntoTheTimeLimit) {
    LoopbackTcpServer server([](TcpPeer& peer) {
        peer.Read(2);
        peer.AwaitClientClose();
    });
    auto limits = TestLimits();
    limits.HandshakeTimeout = 300ms;
    const auto started = Clock::now();
    const auto failure = FailureOf([&] { PatchCdnClient::GetPatchCdnUrlAsync(server.Endpoint(), {}, limits); });
    const auto elapsed = Clock::now() - started;
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Kind(), ErrorKind::Timeout);
    EXPECT_NE(failure->Message().find("did not complete the handshake within 300 ms"), std::string::npos)
        << failure->Message();
    // The lower bound lies 50 ms under the limit to allow for timer differences; it shows that the
    // client did wait. The upper bound leaves room for a slow machine.
    EXPECT_GE(elapsed, 250ms);
    EXPECT_LT(elapsed, 3000ms);
}

// The stop comes after about 100 ms, while the client is waiting for a reply. With a handshake
// limit of 10 seconds, an end within 2 seconds can only be due to the cancellation.
TEST(PatchServerHandshake, CancellationEndsTheWaitPromptly) {
    LoopbackTcpServer server([](TcpPeer& peer) {
        peer.Read(2);
        peer.AwaitClientClose();
    });
    auto limits = TestLimits();
    limits.HandshakeTimeout = 10000ms;
    std::stop_source stop;
    // Declared after the stop source it uses, so it is joined before that source is destroyed.
    std::jthread canceller([&] {
        std::this_thread::sleep_for(100ms);
        stop.request_stop();
    });
    const auto started = Clock::now();
    const auto failure =
        FailureOf([&] { PatchCdnClient::GetPatchCdnUrlAsync(server.Endpoint(), stop.get_token(), limits); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Kind(), ErrorKind::Cancelled);
    EXPECT_LT(Clock::now() - started, 2000ms);
}

TEST(PatchServerHandshake, ARefusedConnectionIsASocketFailure) {
    // Has to stay alive during the call, as it stands for the port that refuses connections.
    const twtest::RefusingPort refusing;
    const PatchServerEndpoint endpoint{"127.0.0.1", refusing.Port()};

    const auto failure = FailureOf([&] { PatchCdnClient::GetPatchCdnUrlAsync(endpoint, {}, TestLimits()); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Kind(), ErrorKind::Socket) << failure->FullText();
    // The system's own error code must survive in the failure, beside the general kind and the
    // readable text.
    EXPECT_EQ(failure->NativeErrorCode(), ECONNREFUSED);
    EXPECT_NE(failure->Message().find("Connection refused"), std::string::npos) << failure->Message();
}

TEST(PatchServerSettings, OnlyTheInternationalFirstEditionHostIsKnown) {
    // The endpoints carry their ports even where no host is known. The port is what the message
    // below uses to tell the user which platform is meant.
    const auto& settings = PatchCdnClient::DefaultSettings();
    EXPECT_EQ(settings.Poe1GlobalEndpoint.Host, "patch.pathofexile.com");
    EXPECT_EQ(settings.Poe1GlobalEndpoint.Port, 12995);
    EXPECT_EQ(settings.Poe1TaiwanEndpoint.Port, 12999);
    EXPECT_EQ(settings.Poe2GlobalEndpoint.Port, 13060);
    EXPECT_EQ(settings.Poe2TaiwanEndpoint.Port, 13070);

    // An unknown host fails at once, before any name look-up or connection.
    const auto started = Clock::now();
    const auto failure = FailureOf([&] {
        PatchCdnClient::DownloadOriginalIndexAsync(settings.Poe1TaiwanEndpoint, {}, settings.Limits);
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Kind(), ErrorKind::InvalidOperation);
    EXPECT_EQ(failure->Message(), "No patch server host is configured for this game platform (port 12999).");
    // A name look-up or a connection attempt could easily take longer than 100 ms, so this bound
    // supports the claim that neither took place.
    EXPECT_LT(Clock::now() - started, 100ms);
}

TEST(PatchCdnAddress, OnlyAbsoluteHttpAddressesAreAccepted) {
    // A base without a trailing slash keeps its last segment, so "3.25.1" is not replaced by
    // "Bundles2". Outer white space, the query and the fragment are dropped, the scheme is
    // lower-cased and the port stays. The length of 21 in the entry with a null character covers
    // the 20 characters before it and the null itself, which a plain literal would have cut off.
    const struct {
        std::string cdn;
        const char* expected;  // nullptr: refused
    } cases[] = {
        {"http://cdn.example/patch/3.25.1/", "http://cdn.example/patch/3.25.1/Bundles2/_.index.bin"},
        {"http://cdn.example/patch/3.25.1", "http://cdn.example/patch/3.25.1/Bundles2/_.index.bin"},
        {"https://cdn.example", "https://cdn.example/Bundles2/_.index.bin"},
        {"HTTP://cdn.example:8080/p", "http://cdn.example:8080/p/Bundles2/_.index.bin"},
        {"http://cdn.example/p/?token=1#x", "http://cdn.example/p/Bundles2/_.index.bin"},
        {" http://cdn.example/p/\r\n", "http://cdn.example/p/Bundles2/_.index.bin"},
        {"", nullptr},
        {"   ", nullptr},
        {"patch/3.25.1/", nullptr},
        {"//cdn.example/p/", nullptr},
        {"cdn.example/p/", nullptr},
        {"ftp://cdn.example/p/", nullptr},
        {"file:///etc/", nullptr},
        {"http:///p/", nullptr},
        {std::string("http://cdn.example/p\0/", 21), nullptr},
        {"http://cdn.example/p q/", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cdn);
        if (c.expected != nullptr) {
            EXPECT_EQ(PatchCdnClient::OriginalIndexUrl(c.cdn), c.expected);
        } else {
            // Refusals share one error kind, whether the address is blank, relative, of another
            // scheme, without a host or with a forbidden character inside.
            const auto failure = FailureOf([&] { PatchCdnClient::OriginalIndexUrl(c.cdn); });
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->Kind(), ErrorKind::UriFormat);
        }
    }
}

// Adding i / 251 keeps the bytes from repeating every 256 positions, as i * 7 alone would. Byte 0
// is 0, while byte 256 is 1792 + 1, which is 1 after the cast. Blocks lost or swapped on the way
// therefore show up in a comparison.
std::vector<std::uint8_t> Pattern(std::size_t n) {
    std::vector<std::uint8_t> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return out;
}

// Built from a pair of iterators, so zero bytes in the data are kept and don't end the string.
std::string AsString(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(PatchCdnDownload, HandshakeThenIndexFromTheNamedCdn) {
    const auto index = Pattern(300'000);
    LoopbackHttpServer cdn;
    // Atomic because the HTTP server handles requests on a thread other than the test's.
    std::atomic<int> requests{0};
    std::atomic<bool> extraHeaders{false};
    cdn.Routes().Get("/patch/3.25.1/Bundles2/_.index.bin", [&](const httplib::Request& req, httplib::Response& res) {
        ++requests;
        if (req.has_header("Accept") || req.has_header("User-Agent") || req.has_header("Cookie")) extraHeaders = true;
        res.set_content(AsString(index), "application/octet-stream");
    });
    cdn.Start();
    // The server names its base without the trailing slash.
    LoopbackTcpServer server(ScriptedServer{HandshakeReply(Ascii16(cdn.Base() + "/patch/3.25.1")), 7});

    const auto bytes = PatchCdnClient::DownloadOriginalIndexAsync(server.Endpoint(), {}, TestLimits());
    EXPECT_EQ(bytes, index);
    // One request is the whole exchange: no probe beforehand and no second try.
    EXPECT_EQ(requests.load(), 1);
    EXPECT_FALSE(extraHeaders.load());  // a client of its own sends no default headers
}

TEST(PatchCdnDownload, CdnFailures) {
    // Holds a response open without sending until the test lets it go.
    std::atomic<bool> release{false};
    // Sends three bytes and then nothing, so the client sees a response that has begun and stalls.
    // The time limit ends the wait even if an assertion leaves the test before the release flag is
    // set. Returning false breaks off the response.
    const auto hold = [&](std::size_t, httplib::DataSink& sink) {
        sink.write("abc", 3);
        const auto until = Clock::now() + twtest::kServerWaitLimit;
        while (!release && Clock::now() < until) std::this_thread::sleep_for(10ms);
        return false;
    };
    const auto big = AsString(Pattern(5000));

    LoopbackHttpServer cdn;
    auto& r = cdn.Routes();
    r.Get("/missing/Bundles2/_.index.bin", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    // This response announces its length of 5000 bytes, so the client can know from the headers
    // that it exceeds the cap.
    r.Get("/sized/Bundles2/_.index.bin", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(big, "application/octet-stream");
    });
    // A chunked response announces no length, so the client has to count as it reads. Four chunks
    // make exactly the 4000 bytes allowed, and the fifth goes over.
    r.Get("/chunked/Bundles2/_.index.bin", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [&](std::size_t, httplib::DataSink& sink) {
            for (int i = 0; i < 5; ++i) sink.write(big.data(), 1000);
            sink.done();
            return true;
        });
    });
    r.Get("/stalled/Bundles2/_.index.bin", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", hold);
    });
    cdn.Start();

    auto capped = TestLimits();
    capped.MaxIndexBytes = 4000;
    auto impatient = TestLimits();
    // Far below the total download limit of 10 seconds, so the stall limit is what ends the
    // stalled case, and its message names the 500 ms.
    impatient.DownloadStallTimeout = 500ms;

    const struct {
        const char* path;
        PatchServerLimits limits;
        ErrorKind kind;
        const char* message;
    } cases[] = {
        {"/missing", TestLimits(), ErrorKind::Http, "The patch CDN answered with HTTP status 404."},
        {"/sized", capped, ErrorKind::InvalidData, "The patch CDN index is larger than the limit of 4000 bytes."},
        {"/chunked", capped, ErrorKind::InvalidData, "The patch CDN index is larger than the limit of 4000 bytes."},
        {"/stalled", impatient, ErrorKind::Timeout, "The patch CDN sent no data for 500 ms."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        LoopbackTcpServer server(ScriptedServer{HandshakeReply(Ascii16(cdn.Base() + c.path + "/"))});
        const auto started = Clock::now();
        const auto failure =
            FailureOf([&] { PatchCdnClient::DownloadOriginalIndexAsync(server.Endpoint(), {}, c.limits); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->Kind(), c.kind) << failure->FullText();
        EXPECT_EQ(failure->Message(), c.message);
        // Holds for the stalled case as well, where waiting for the total limit would take more
        // than twice as long.
        EXPECT_LT(Clock::now() - started, 4000ms);
    }
    // Lets the stalled handler return, so the HTTP server can shut down without waiting for the
    // handler's own time limit.
    release = true;
}

// The handshake itself succeeds here. The address it delivers is what gets refused, with the same
// error kind that OriginalIndexUrl gives for a bad base.
TEST(PatchCdnDownload, ANonHttpAddressIsRefusedBeforeAnyRequest) {
    LoopbackTcpServer server(ScriptedServer{HandshakeReply(u"file:///etc/")});
    const auto failure =
        FailureOf([&] { PatchCdnClient::DownloadOriginalIndexAsync(server.Endpoint(), {}, TestLimits()); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Kind(), ErrorKind::UriFormat);
}

}  // namespace
