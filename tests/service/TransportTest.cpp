// The HTTP transport: content decoding, TLS checks, refused schemes and the
// shape of the requests the service sees.
#include <gtest/gtest.h>

#include <regex>

#include "service/ServiceBodies.h"
#include "service/ServiceEndpoints.h"
#include "tests/service/ServiceTestUtil.h"
#include "tests/support/service/ServiceTestSettings.h"
#include "tests/support/service/TestCertificates.h"

namespace {

using namespace servicetest;
using twtest::LoopbackService;
using twtest::ReplyEncoding;
using twtest::ScriptedReply;
using VuVereZaz::ErrorKind;

// Serves the same manifest under four paths, one per encoding, so a wrong result points to the
// decoder named by the path. The identity case is the control: it shows that the parsing works
// without any decoding.
TEST(Transport, DecodesGzipDeflateAndBrotliBodies) {
    LoopbackService service({"127.0.0.1"});
    const std::pair<const char*, ReplyEncoding> encodings[] = {{"/identity", ReplyEncoding::Identity},
                                                               {"/gzip", ReplyEncoding::Gzip},
                                                               {"/deflate", ReplyEncoding::Deflate},
                                                               {"/br", ReplyEncoding::Brotli}};
    for (const auto& [path, encoding] : encodings)
        service.Script(0, "GET", std::string("/Options") + path + "/Pro", {ScriptedReply::Json(Manifest).Encoded(encoding)});
    tw::ServiceClient client(twtest::ServiceSettingsFor(service));

    for (const auto& [path, encoding] : encodings) {
        const auto manifest =
            client.GetFromJsonApiWithFallbackAsync<tw::OptionsBody>(std::string("Options") + path + "/Pro");
        EXPECT_EQ(manifest.Version, "42") << path;
        EXPECT_EQ(manifest.Options.at("Beasts"), "00112233445566778899aabbccddeeff") << path;
    }
    // The service does not negotiate here, since each reply's encoding is scripted, so the
    // client's offer has to be checked separately. One request is enough to see it.
    const auto accepted = service.Requests(0).front().HeaderValue("Accept-Encoding");
    for (const char* name : {"gzip", "deflate", "br"}) EXPECT_NE(accepted.find(name), std::string::npos) << accepted;
}

// Runs the same request with a different trusted CA or host each time. Only a certificate that
// both chains to the given CA and names the address may succeed; the second and third cases break
// the chain, the fourth breaks the name.
TEST(Transport, ServerCertificateMustChainToATrustedCaAndNameTheHost) {
    LoopbackService service({"127.0.0.1", "127.0.0.4"});  // the certificate does not name 127.0.0.4
    // Both hosts have an answer ready, so a failing case fails in the handshake and not for want
    // of a scripted reply.
    service.ScriptEveryHost("GET", ManifestPath, {ScriptedReply::Json(Manifest)});
    struct Case {
        const char* what;
        std::string trustedCa;
        int host;
        bool succeeds;
    } cases[] = {
        {"test CA trusted", LoopbackService::CaFile().string(), 0, true},
        {"system store only", "", 0, false},
        {"another CA trusted", twtest::TestCertificates::Get().UnrelatedCaFile().string(), 0, false},
        {"host not in the certificate", LoopbackService::CaFile().string(), 1, false},
    };
    for (const auto& c : cases) {
        // One base URL only, so no fallback to another host can hide the refused handshake.
        auto settings = twtest::ServiceSettingsFor({service.BaseUrl(c.host)});
        settings.TrustedCaFile = c.trustedCa;
        tw::ServiceClient client(settings);
        RecordedWaits waits;
        waits.AttachTo(client);
        if (c.succeeds) {
            EXPECT_EQ(client.GetFromJsonApiWithFallbackAsync<tw::OptionsBody>(ManifestEndpoint).Version, "42") << c.what;
            continue;
        }
        const auto failure =
            FailureOf([&] { client.GetFromJsonApiWithFallbackAsync<tw::OptionsBody>(ManifestEndpoint); });
        // The outer error is the general request failure; the certificate problem is found further
        // down its chain of causes.
        EXPECT_EQ(failure.Kind(), ErrorKind::Http) << c.what;
        EXPECT_TRUE(ChainHas(failure, ErrorKind::Authentication)) << c.what << ": " << failure.FullText();
        EXPECT_EQ(waits.waits.size(), 3u) << c.what;  // a TLS failure is transient: all four attempts
    }
    // Only the trusted case gets as far as an HTTP request. The two failing cases on host 0 make
    // four attempts each, and those eight handshakes end before a request is sent.
    EXPECT_EQ(service.Count(0, "GET", ManifestPath), 1);
    EXPECT_EQ(service.Count(1, "GET", ManifestPath), 0);
}

// Tries schemes other than https both as the endpoint itself and as a redirect target. Both must
// fail with the same error kind, and the one https redirect at the end shows that redirects as
// such still work.
TEST(Transport, OnlyHttpsLinksAreFollowed) {
    LoopbackService service({"127.0.0.1", "127.0.0.2"});
    const std::string plain = "http://127.0.0.2:" + std::to_string(service.Port(1)) + "/Payload/x";
    service.Script(0, "GET", "/to-http", {ScriptedReply::Redirect(plain)});
    service.Script(0, "GET", "/to-file", {ScriptedReply::Redirect("file:///etc/passwd")});
    service.Script(0, "GET", "/to-https", {ScriptedReply::Redirect(service.Url(1, "Payload/x"), 307)});
    service.Script(1, "GET", "/Payload/x", {ScriptedReply::Binary("bytes")});
    tw::ServiceClient client(twtest::ServiceSettingsFor({service.BaseUrl(0)}));

    auto sendCount = 0;
    auto send = [&](const tw::Uri& uri, std::stop_token token) {
        // Counts calls of the callback, which are attempts. Redirects are followed inside Send and
        // do not add to it, so a refused redirect still counts as one.
        ++sendCount;
        tw::HttpRequest request;
        request.Url = uri.ToString();
        return client.Http().Send(request, token);
    };
    // The first three are absolute links and are refused as they stand; the last two are relative,
    // reach host 0 and are refused at the redirect it answers with.
    for (const std::string& endpoint : {std::string("file:///etc/passwd"), plain, std::string("ftp://127.0.0.1/x"),
                                       std::string("to-http"), std::string("to-file")}) {
        sendCount = 0;
        const auto failure = FailureOf([&] { client.SendApiWithFallbackAsync(endpoint, send); });
        EXPECT_EQ(failure.Kind(), ErrorKind::UriFormat) << endpoint << ": " << failure.FullText();
        EXPECT_EQ(sendCount, 1) << endpoint;  // refused, never retried
    }
    EXPECT_EQ(service.Count(1, "GET", "/Payload/x"), 0);

    const auto followed = client.SendApiWithFallbackAsync("to-https", send);
    EXPECT_EQ(followed.StatusCode, 200);
    EXPECT_EQ(followed.BodyText(), "bytes");
    // The response carries the address that finally answered, not the one first asked for.
    EXPECT_EQ(followed.Url, service.Url(1, "Payload/x"));
}

// Covers both directions between a plain and a TLS service. The caller's permission lets a request
// start on plain HTTP and move up to HTTPS, but a request that began on HTTPS may not move down,
// even with the permission set.
TEST(Transport, PlainHttpOnlyWhenTheCallerAllowsItAndNeverAfterHttps) {
    LoopbackService cdn({"127.0.0.1"}, LoopbackService::Scheme::Http);
    LoopbackService secure({"127.0.0.2"});
    cdn.Script(0, "GET", "/patch/_.index.bin", {ScriptedReply::Binary("index")});
    cdn.Script(0, "GET", "/moved", {ScriptedReply::Redirect(secure.Url(0, "patch/_.index.bin"))});
    secure.Script(0, "GET", "/patch/_.index.bin", {ScriptedReply::Binary("secure index")});
    secure.Script(0, "GET", "/down", {ScriptedReply::Redirect(cdn.Url(0, "patch/_.index.bin"))});
    tw::HttpClientOptions options;
    options.TrustedCaFile = LoopbackService::CaFile().string();
    tw::HttpClient client(options);
    auto get = [&](std::string url, bool allowPlain) {
        tw::HttpRequest request;
        request.Url = std::move(url);
        request.AllowPlainHttp = allowPlain;
        return client.Send(request);
    };

    EXPECT_EQ(FailureOf([&] { get(cdn.Url(0, "patch/_.index.bin"), false); }).Kind(), ErrorKind::UriFormat);
    // The refusal comes before anything is sent, so the plain service has seen no request.
    EXPECT_EQ(cdn.Count(0, "GET", "/patch/_.index.bin"), 0);
    EXPECT_EQ(get(cdn.Url(0, "patch/_.index.bin"), true).BodyText(), "index");
    EXPECT_EQ(get(cdn.Url(0, "moved"), true).BodyText(), "secure index");
    EXPECT_EQ(FailureOf([&] { get(secure.Url(0, "down"), true); }).Kind(), ErrorKind::UriFormat);
    // The single hit is the allowed direct fetch above. A followed downgrade would have made it
    // two.
    EXPECT_EQ(cdn.Count(0, "GET", "/patch/_.index.bin"), 1);
}

// Makes a JSON post, an empty post and a direct download in that order, then reads them back by
// index, so the order of the calls and the indexes below must stay in step.
TEST(Transport, RequestsCarryOnlyWhatTheServiceExpects) {
    LoopbackService service({"127.0.0.1"});
    // The cookie is planted on the first reply so that its absence from the second request means
    // something.
    service.Script(0, "POST", "/Payload/TOfficial", {ScriptedReply::Json("{}").Header("Set-Cookie", "session=1")});
    service.Script(0, "POST", "/Payload/TOfficial/Gateways", {ScriptedReply::Json(R"({"Urls":[]})")});
    service.Script(0, "GET", "/direct/a", {ScriptedReply::Binary("a")});
    tw::ServiceClient client(twtest::ServiceSettingsFor(service));

    (void)client.SendApiWithFallbackAsync(tw::PayloadEndpoint("TOfficial"), [&](const tw::Uri& uri, auto token) {
        return tw::SendJsonPost(client.Http(), uri, tw::PayloadRequestBody{{"Beasts", "ZoomCameraX2"}}, token);
    });
    (void)client.SendApiWithFallbackAsync(tw::PayloadGatewaysEndpoint("TOfficial"), [&](const tw::Uri& uri, auto token) {
        return tw::SendEmptyPost(client.Http(), uri, token);
    });
    tw::HttpRequest direct;
    direct.Url = service.Url(0, "direct/a");
    (void)client.DirectPayloadHttp().Send(direct);

    const auto requests = service.Requests(0);
    // An ASSERT, because the lines below index the list and would read past its end if a request
    // were missing.
    ASSERT_EQ(requests.size(), 3u);
    const auto& post = requests[0];
    EXPECT_EQ(post.Body, R"({"Options":["Beasts","ZoomCameraX2"]})");
    EXPECT_EQ(post.HeaderValue("Content-Type"), "application/json; charset=utf-8");
    // Wants the word Unix, four dotted numbers and one word in brackets; a version of three parts
    // does not match.
    EXPECT_TRUE(std::regex_match(post.HeaderValue("User-Agent"), std::regex(R"(Unix \d+\.\d+\.\d+\.\d+ \(\w+\))")))
        << post.HeaderValue("User-Agent");
    // With an Expect header a client may hold the body back until the server answers 100 Continue,
    // which costs a round trip.
    EXPECT_FALSE(post.HasHeader("Expect"));

    const auto& empty = requests[1];
    EXPECT_EQ(empty.Method, "POST");
    EXPECT_EQ(empty.Body, "");
    EXPECT_EQ(empty.HeaderValue("Content-Length"), "0");
    EXPECT_FALSE(empty.HasHeader("Content-Type"));
    EXPECT_FALSE(empty.HasHeader("Cookie"));  // no cookie is ever kept

    // The direct download client differs from the API client here: it does not identify itself.
    EXPECT_FALSE(requests[2].HasHeader("User-Agent"));
    for (const auto& request : requests) {
        // Searching backwards from position 0 can only match at the start, so 0 means the value
        // begins with the address.
        EXPECT_EQ(request.HeaderValue("Host").rfind("127.0.0.1:", 0), 0u);
        EXPECT_FALSE(request.HasHeader("Accept")) << request.Method << " " << request.HeaderValue("Accept");
    }
}

}  // namespace

namespace {

// Checks that a sink replaces the response body, sees only decoded bytes, and is left alone when
// the status is an error.
TEST(Transport, ABodySinkGetsTheDecodedBodyOfASuccessOnly) {
    LoopbackService service({"127.0.0.1"});
    // A run of one letter shrinks to a small fraction under gzip, so a sink total of 600,000 can
    // only be the decoded size.
    const std::string big(600'000, 'x');
    service.Script(0, "GET", "/ok", {ScriptedReply::Binary(big).Encoded(ReplyEncoding::Gzip)});
    service.Script(0, "GET", "/missing", {ScriptedReply::Text("not here", 404)});
    service.Script(0, "GET", "/refused", {ScriptedReply::Binary(big)});
    tw::HttpClientOptions options;
    options.TrustedCaFile = LoopbackService::CaFile().string();
    tw::HttpClient http(options);

    struct Case {
        const char* path;
        int status;
        std::size_t sunk;
    };
    for (const Case& c : {Case{"/ok", 200, big.size()}, Case{"/missing", 404, 0}}) {
        std::size_t sunk = 0;
        int pieces = 0;
        tw::HttpRequest request;
        request.Url = service.Url(0, c.path);
        request.BodySink = [&](std::span<const std::uint8_t> piece) {
            sunk += piece.size();
            ++pieces;
        };
        const auto response = http.Send(request);
        EXPECT_EQ(response.StatusCode, c.status) << c.path;
        EXPECT_EQ(sunk, c.sunk) << c.path;
        // Empty in both cases: the success went to the sink, and the 404's text is dropped instead
        // of landing in either place.
        EXPECT_TRUE(response.Body.empty()) << c.path;
        if (c.sunk != 0) {
            // More than one piece shows that the body is passed on as it arrives and not gathered
            // first.
            EXPECT_GT(pieces, 1) << c.path;
        }
    }

    // The sink's own failure ends the transfer and comes back unchanged.
    tw::HttpRequest request;
    request.Url = service.Url(0, "/refused");
    request.BodySink = [](std::span<const std::uint8_t>) { VuVereZaz::Throw(ErrorKind::IO, "disk full"); };
    const auto failure = FailureOf([&] { http.Send(request); });
    EXPECT_EQ(failure.Kind(), ErrorKind::IO);
    // Kind and message are those of the thrown error itself, not of a request failure wrapped
    // around it.
    EXPECT_EQ(failure.Message(), "disk full");
}

}  // namespace
