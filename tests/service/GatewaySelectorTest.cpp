/*
 * Exercises GatewaySelector from its helper functions up to complete probes. The first tests fix
 * the gateway key, the link order and the error names that probe results and logs are built from.
 * The next ones give ProbeGatewayOrderAsync a fake client, a log sink and a callback that copies
 * the results, then compare the returned order, the requests and the log. The loopback tests use
 * the curl client instead, so TLS, timeouts and refused connections end in the same result type.
 * Scripted delays set the ranking, so the gaps between them must stay well above scheduling noise.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "service/GatewayProbeHttp.h"
#include "service/GatewaySelector.h"
#include "tests/service/GatewayFakes.h"
#include "tests/support/RefusingPort.h"
#include "tests/support/service/LoopbackService.h"

using namespace std::chrono_literals;
using tw::GatewayProbeResult;
using tw::GatewaySelector;
using twtest::FakeGateways;
using twtest::LogLines;

namespace {

using Clock = std::chrono::steady_clock;
using Links = std::vector<std::string>;

// Port, path, query and user name are dropped, while the brackets of an IPv6 host stay. Text
// without a host, such as the mailto link, comes back whole.
TEST(GatewaySelector, GatewayKeysAreLowerCaseHosts) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://A.Example:8443/p/x.bin?sig=1", "a.example"},
        {"https://b.example", "b.example"},
        {"http://[::1]:80/x", "[::1]"},
        {"https://user@c.example/x", "c.example"},
        {"payload/x.bin", "payload/x.bin"},  // not absolute: its own key
        {"mailto:someone", "mailto:someone"},
    };
    for (const auto& [link, key] : cases) EXPECT_EQ(GatewaySelector::GetGatewayKey(link), key) << link;
}

TEST(GatewaySelector, OrderUrlsPutsTheWantedGatewaysFirst) {
    const Links links = {"https://a.example/1", "https://B.example/1", "", "https://a.example/2",
                         "https://A.EXAMPLE/1", "  ", "https://c.example/1", "relative/1"};
    const struct {
        Links order;
        Links expected;
    } cases[] = {
        {{}, {"https://a.example/1", "https://B.example/1", "https://a.example/2", "https://c.example/1", "relative/1"}},
        {{"nowhere.example"},
         {"https://a.example/1", "https://B.example/1", "https://a.example/2", "https://c.example/1", "relative/1"}},
        {{"c.example", "b.example"},
         {"https://c.example/1", "https://B.example/1", "https://a.example/1", "https://a.example/2", "relative/1"}},
        {{"A.example", "relative/1"},
         {"https://a.example/1", "https://a.example/2", "relative/1", "https://B.example/1", "https://c.example/1"}},
        // A key named twice gives its links twice.
        {{"c.example", "c.example"},
         {"https://c.example/1", "https://c.example/1", "https://a.example/1", "https://B.example/1",
          "https://a.example/2", "relative/1"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GatewaySelector::OrderUrls(links, c.order), c.expected);
    }
}

TEST(GatewaySelector, FormatProbeErrorNamesTheSocketCodeOrTheKind) {
    using VuVereZaz::ErrorKind;
    using VuVereZaz::TwError;
    // A timeout reaches the formatter as a Cancelled error around a Timeout one, the same shape
    // FakeGateways throws.
    const TwError timeout(ErrorKind::Cancelled, "canceled", {}, std::make_shared<TwError>(ErrorKind::Timeout, "t"));
    // The number comes from the inner Socket error. An Http error without one, as in the last
    // check, falls back to the name of its kind.
    EXPECT_EQ(GatewaySelector::FormatProbeError(twtest::SocketFailure(111)), "SocketException:111");
    EXPECT_EQ(GatewaySelector::FormatProbeError(timeout), "OperationCanceledException");
    EXPECT_EQ(GatewaySelector::FormatProbeError(TwError(ErrorKind::Http, "tls")), "HttpRequestException");
}

TEST(GatewaySelector, ProbesOneLinkPerGatewayAndOrdersByElapsedTime) {
    FakeGateways gateways;
    // The delays of 200, 0 and 100 ms rank the gateways b, c, a, which differs from the candidate
    // order a, b, c, so the two cannot be confused below.
    gateways.Set("a.example", FakeGateways::Responds(200ms))
        .Set("b.example", FakeGateways::Responds(0ms, 200, 1000))
        .Set("c.example", FakeGateways::Responds(100ms, 200, 300'000));
    // The links of a.example and A.example share one key, so only the first is requested. The
    // blank link makes no candidate.
    const Links links = {"https://a.example/1", "https://b.example/1", " ", "https://A.example/2",
                         "https://c.example/1"};
    LogLines log;
    std::vector<GatewayProbeResult> results;
    // The callback gets a span, which owns nothing, so the results are copied out before it
    // returns.
    const auto order = GatewaySelector::ProbeGatewayOrderAsync(
        links, gateways, log.Sink(), {}, [&](std::span<const GatewayProbeResult> r) { results.assign(r.begin(), r.end()); });

    EXPECT_EQ(order, (Links{"b.example", "c.example", "a.example"}));
    auto requested = gateways.Requests();
    // Probes overlap, so the order in which requests arrive is not fixed and has to be sorted
    // before comparing.
    std::sort(requested.begin(), requested.end());
    EXPECT_EQ(requested, (Links{"https://a.example/1", "https://b.example/1", "https://c.example/1"}));
    // Both ends of a byte range are inclusive, so 0-262143 asks for 262,144 bytes.
    EXPECT_EQ(gateways.LastHeaders(), (tw::HttpHeaders{{"Range", "bytes=0-262143"}}));

    // Results in candidate order; a short body counts in full, a long one is cut off.
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].GatewayKey, "a.example");
    EXPECT_EQ(results[0].StatusCode, 206);
    EXPECT_EQ(results[0].BytesRead, 262144);
    EXPECT_EQ(results[1].BytesRead, 1000) << results[1].ToString();
    // The script offers 300,000 bytes. Sixteen pieces of 16,384 make exactly 262,144, and the
    // count stops there.
    EXPECT_EQ(results[2].BytesRead, 262144);
    for (const auto& r : results) EXPECT_TRUE(r.Elapsed && !r.Error) << r.ToString();

    const auto lines = log.Lines();
    // One line for the start, one for each of the three probes and one for the order. The probe
    // lines follow the ranking, not the candidates.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "probing gateways=3, hosts=a.example, b.example, c.example");
    // Only the prefix is compared because the measured time varies. The 00:00. at its end still
    // requires a time below one second.
    EXPECT_TRUE(lines[1].starts_with("gateway probe ok host=b.example, status=OK, bytes=1,000, elapsed=00:00.")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("gateway probe ok host=c.example, status=OK, bytes=262,144, elapsed=00:00."));
    EXPECT_TRUE(lines[3].starts_with("gateway probe ok host=a.example, status=PartialContent, bytes=262,144, elapsed=00:00."));
    EXPECT_EQ(lines[4], "gateway order=b.example, c.example, a.example");
}

TEST(GatewaySelector, FailedGatewaysComeLastAndAreLogged) {
    FakeGateways gateways;
    // Each gateway fails in its own way: an error status, a link that is not https, a refused
    // connection and a timeout. The script for ok.example would succeed if it were ever asked.
    gateways.Set("ok.example", FakeGateways::Responds())
        .Set("missing.example", FakeGateways::Responds(0ms, 404))
        .Set("down.example", FakeGateways::Fails(twtest::SocketFailure(111)))
        .Set("slow.example", FakeGateways::Responds(10s));
    const Links links = {"https://missing.example/1", "http://ok.example/plain", "https://down.example/1",
                         "https://slow.example/1", "https://ok.example/1", "https://missing.example/2"};
    LogLines log;
    std::vector<GatewayProbeResult> results;
    const auto started = Clock::now();
    const auto order = GatewaySelector::ProbeGatewayOrderAsync(
        links, gateways, log.Sink(), {}, [&](std::span<const GatewayProbeResult> r) { results.assign(r.begin(), r.end()); },
        300ms);
    // The slow script takes 10 s, so finishing within 2 s shows that the 300 ms limit reached the
    // client.
    EXPECT_LT(Clock::now() - started, 2s);

    // Every probe failed: the candidates in the server's order. The plain-http
    // link was the first of its gateway, so that gateway is not fetched at all.
    EXPECT_EQ(order, (Links{"missing.example", "ok.example", "down.example", "slow.example"}));
    for (const auto& url : gateways.Requests()) EXPECT_TRUE(url.starts_with("https://")) << url;
    ASSERT_EQ(results.size(), 4u);
    // An error status is an answer, so the code is kept, but there is no elapsed time and no error
    // text. The log prints that missing text as error=unknown.
    EXPECT_EQ(results[0], (GatewayProbeResult{"missing.example", std::nullopt, 404, 0, std::nullopt}));
    // Without any response the status is empty too, which the log prints as status=error, and the
    // error text carries the reason.
    EXPECT_EQ(results[1], (GatewayProbeResult{"ok.example", std::nullopt, std::nullopt, 0, "UriFormatException"}));
    EXPECT_EQ(results[2], (GatewayProbeResult{"down.example", std::nullopt, std::nullopt, 0, "SocketException:111"}));
    EXPECT_EQ(results[3], (GatewayProbeResult{"slow.example", std::nullopt, std::nullopt, 0, "OperationCanceledException"}));

    EXPECT_EQ(log.Lines(), (Links{
        "probing gateways=4, hosts=missing.example, ok.example, down.example, slow.example",
        "gateway probe failed host=missing.example, status=NotFound, bytes=0, error=unknown",
        "gateway probe failed host=ok.example, status=error, bytes=0, error=UriFormatException",
        "gateway probe failed host=down.example, status=error, bytes=0, error=SocketException:111",
        "gateway probe failed host=slow.example, status=error, bytes=0, error=OperationCanceledException",
        "gateway probe failed, keeping server order",
    }));
}

TEST(GatewaySelector, NoCandidatesMeansNoProbeAndNoLog) {
    FakeGateways gateways;
    LogLines log;
    // No gateway is scripted, so a fetch would throw. The two checks below also rule out a request
    // or log line that was swallowed.
    EXPECT_EQ(GatewaySelector::ProbeGatewayOrderAsync(Links{"", "  "}, gateways, log.Sink()), Links{});
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_TRUE(gateways.Requests().empty());
}

TEST(GatewaySelector, ProbeResultTextForm) {
    // The fraction is printed in steps of 100 ns, so 1,234,567,800 ns gives seven digits,
    // 1.2345678 s. The missing error prints as nothing, which leaves two spaces before the closing
    // brace.
    const GatewayProbeResult r{"a.example", 1234567800ns, 206, 262144, std::nullopt};
    EXPECT_EQ(r.ToString(),
              "GatewayProbeResult { GatewayKey = a.example, Elapsed = 00:00:01.2345678, StatusCode = PartialContent, "
              "BytesRead = 262144, Error =  }");
}

// Real gateways on loopback hosts, over TLS, with set latencies; one hangs.
TEST(GatewaySelectorLoopback, OrdersByMeasuredSpeedWithinTheTimeLimit) {
    twtest::LoopbackService hosts;
    using twtest::ScriptedReply;
    // Bodies of at least the probe size: the test server mishandles ranges
    // that reach past a shorter body (short bodies are covered above).
    hosts.Script(0, "GET", "/slow", {ScriptedReply::Binary(std::string(262'144, 'x')).Delayed(700ms)});
    // This body is longer than the requested range, yet its result must also show 262,144 bytes.
    hosts.Script(1, "GET", "/fast", {ScriptedReply::Binary(std::string(300'000, 'x')).Delayed(50ms)});
    hosts.Script(2, "GET", "/middle", {ScriptedReply::Binary(std::string(262'144, 'x')).Delayed(350ms)});
    // A delay of 30 s is far beyond the 1.5 s limit, so this probe can only end by timing out.
    hosts.Script(0, "GET", "/hang", {ScriptedReply::Binary("x").Delayed(30s)});
    // "localhost" reaches host 0 under a gateway key of its own.
    const Links links = {hosts.Url(0, "slow"), hosts.Url(1, "fast"), hosts.Url(2, "middle"),
                         "https://localhost:" + std::to_string(hosts.Port(0)) + "/hang"};
    // The client must be given the test CA, or the TLS handshakes with the loopback hosts would
    // fail.
    tw::CurlGatewayProbeHttp client({twtest::LoopbackService::CaFile().string()});
    LogLines log;
    std::vector<GatewayProbeResult> results;

    constexpr auto limit = 1500ms;
    const auto started = Clock::now();
    const auto order = GatewaySelector::ProbeGatewayOrderAsync(
        links, client, log.Sink(), {}, [&](std::span<const GatewayProbeResult> r) { results.assign(r.begin(), r.end()); },
        limit);
    const auto elapsed = Clock::now() - started;

    // Hosts 1, 2 and 0 answer after 50, 350 and 700 ms. The timed-out localhost is left out
    // because others succeeded; the candidates come back in full when every probe fails.
    EXPECT_EQ(order, (Links{"127.0.0.2", "127.0.0.3", "127.0.0.1"}));
    // As long as the slowest probe (the limit), not the sum of all of them.
    EXPECT_GE(elapsed, limit - 100ms);
    // One probe after another would need about 50 + 350 + 700 + 1500 = 2600 ms, which is over this
    // bound of 2300 ms, so the check fails unless the probes overlap.
    EXPECT_LT(elapsed, limit + 800ms);
    ASSERT_EQ(results.size(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(results[i].BytesRead, 262144) << results[i].ToString();
    EXPECT_EQ(results[3], (GatewayProbeResult{"localhost", std::nullopt, std::nullopt, 0, "OperationCanceledException"}));
    EXPECT_TRUE(log.Has("gateway probe failed host=localhost, status=error, bytes=0, error=OperationCanceledException"));
    EXPECT_TRUE(log.Has("gateway order=127.0.0.2, 127.0.0.3, 127.0.0.1"));
    EXPECT_EQ(hosts.Requests(1).at(0).HeaderValue("Range"), "bytes=0-262143");
    // libcurl adds an Accept header by default, so its absence shows that the client removes it.
    EXPECT_FALSE(hosts.Requests(1).at(0).HasHeader("Accept"));
    EXPECT_FALSE(hosts.Requests(1).at(0).HasHeader("User-Agent"));
}

TEST(GatewaySelectorLoopback, AnUnreachableGatewayIsASocketFailure) {
    const twtest::RefusingPort refusing;
    const std::string link = refusing.Url("x");

    tw::CurlGatewayProbeHttp client({twtest::LoopbackService::CaFile().string()});
    const auto result = GatewaySelector::ProbeGatewayAsync(link, client);
    // The key leaves out the port. On Linux 111 is the code for a refused connection, so the
    // expected text is tied to that platform.
    EXPECT_EQ(result, (GatewayProbeResult{"127.0.0.1", std::nullopt, std::nullopt, 0, "SocketException:111"}));
}

TEST(GatewaySelectorLoopback, AnUntrustedGatewayFailsItsProbe) {
    twtest::LoopbackService hosts;
    hosts.Script(1, "GET", "/x", {twtest::ScriptedReply::Binary("abc")});
    tw::CurlGatewayProbeHttp client;  // the system's store does not know the test CA
    const auto result = GatewaySelector::ProbeGatewayAsync(hosts.Url(1, "x"), client);
    // The connection opens but the certificate is rejected, so there is no socket code to report
    // and the error falls back to the Http name.
    EXPECT_FALSE(result.Elapsed);
    EXPECT_EQ(result.Error, "HttpRequestException");
}

}  // namespace
