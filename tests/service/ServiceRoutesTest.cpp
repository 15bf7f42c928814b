// Every service route over the loopback service, with its request form and
// reply body, and the shared client under concurrent use.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "service/ServiceBodies.h"
#include "service/ServiceEndpoints.h"
#include "service/ServicePlatforms.h"
#include "tests/service/ServiceTestUtil.h"
#include "tests/support/service/ServiceReplies.h"
#include "tests/support/service/ServiceTestSettings.h"

namespace {

using namespace servicetest;
using twtest::LoopbackService;
using twtest::ScriptedReply;

// The response is taken by value because its body is moved or converted out of it by a member
// call; the callers pass temporaries. An unexpected status is reported but decoding goes on, so a
// decode error may follow it.
template <class T>
T DecodeReply(tw::HttpResponse response) {
    EXPECT_EQ(response.StatusCode, 200);
    return tw::DeserializeBody<T>(response.TakeBodyUtf8());
}

// Host 1 alone has scripted replies and is made the preferred one, so the requests should go
// straight to it. The last two checks show that hosts 0 and 2 were never asked, meaning that no
// call succeeded by falling back.
TEST(ServiceRoutes, EachRouteWithItsMethodAndBody) {
    LoopbackService service;
    const std::string key = tw::ToOptionsPlatform("Hotcool");
    // One instant serves the bodies that carry a time. Its half second shows that fractions
    // survive encoding and decoding; it is written back as ".5000000".
    const auto expires = *tw::DateTime::TryParseIso8601("2030-01-02T03:04:05.5Z");

    // A reply is tied to a host, a method and a path, and the path is built with the same endpoint
    // function that the call below uses.
    service.Script(1, "GET", "/" + tw::OptionsManifestEndpoint(key),
                   {ScriptedReply::Json(twtest::ToJson(tw::OptionsBody{"9", {{"Beasts", "ab"}, {"MinimapIcons", "CD"}}}))});
    // The bytes include ff, which is not valid UTF-8 text, so they travel as base64 inside the
    // JSON and are compared as 1, 2, 255 below.
    service.Script(1, "POST", "/" + tw::PayloadEndpoint(key),
                   {ScriptedReply::Json(twtest::ToJson(
                       tw::PayloadResponseBody{"9", expires, {{"Beasts", "ab", twtest::EncodeBase64("\x01\x02\xff")}}}))});
    service.Script(1, "POST", "/" + tw::DirectPayloadEndpoint(key),
                   {ScriptedReply::Json(twtest::ToJson(tw::DirectPayloadResponseBody{
                       "9", expires, expires, {{"Beasts", "ab", "https://g1.test/b", {"https://g2.test/b"}}}}))});
    service.Script(1, "POST", "/" + tw::PayloadGatewaysEndpoint(key),
                   {ScriptedReply::Json(twtest::ToJson(tw::PayloadGatewayResponseBody{expires, {"https://g1.test/"}}))});
    service.Script(1, "POST", "/" + tw::RestoreIndexEndpoint(key, "Info"),
                   {ScriptedReply::Json(twtest::ToJson(tw::RestoreIndexInfoBody{"PoE1", key, "9", "AB12", 1234}))});
    service.Script(1, "POST", "/" + tw::RestoreIndexEndpoint(key, "Direct"),
                   {ScriptedReply::Json(twtest::ToJson(tw::RestoreIndexDirectBody{
                       "PoE1", key, "9", "AB12", 1234, expires, "https://cdn.test/i", {"https://g1.test/i"}}))});
    // The length is given because the data begins with a zero byte; built from the literal alone,
    // the string would end there and be empty.
    service.Script(1, "POST", "/" + tw::RestoreIndexEndpoint(key), {ScriptedReply::Binary(std::string("\0\1\2", 3))});
    service.Script(1, "POST", "/" + tw::StandardColorModsProfileEndpoint(key),
                   {ScriptedReply::Json(twtest::ToJson(tw::ProfilePayloadResponseBody{"Standard", twtest::EncodeBase64("ab")}))});
    service.Script(1, "GET", "/" + tw::UpdatePointerEndpoint("linux-x64"), {ScriptedReply::Text("https://dl.test/build")});
    service.Script(1, "GET", "/" + tw::UpdateHashEndpoint("linux-x64"), {ScriptedReply::Binary(std::string(16, '\x5a'))});

    auto settings = twtest::ServiceSettingsFor(service);
    tw::ServiceClient client(settings);
    // Set before the first request, since the client would otherwise be free to begin at a host
    // without scripts.
    client.SetPreferredApiBaseUriIndex(1);
    // The client calls such a function with the full address of the host it is trying, so one
    // function serves whichever host is chosen. Both functions here hold the client by reference
    // and use its shared HTTP object.
    auto emptyPost = [&](const tw::Uri& uri, std::stop_token token) { return tw::SendEmptyPost(client.Http(), uri, token); };
    auto requestPost = [&](const tw::Uri& uri, std::stop_token token) {
        // The routes for payloads and direct payloads need the names of the wanted options in a
        // JSON body; the other POST routes in this test are sent with an empty one.
        return tw::SendJsonPost(client.Http(), uri, tw::PayloadRequestBody{{"Beasts"}}, token);
    };

    const auto manifest = client.GetFromJsonApiWithFallbackAsync<tw::OptionsBody>(tw::OptionsManifestEndpoint(key));
    EXPECT_EQ(manifest.Options.at("MinimapIcons"), "CD");

    const auto payload = DecodeReply<tw::PayloadResponseBody>(client.SendApiWithFallbackAsync(tw::PayloadEndpoint(key), requestPost));
    EXPECT_EQ(payload.ExpiresUtc, expires);
    EXPECT_EQ(tw::DecodeBase64(payload.Options.at(0).Data), (std::vector<std::uint8_t>{1, 2, 255}));

    const auto direct =
        DecodeReply<tw::DirectPayloadResponseBody>(client.SendApiWithFallbackAsync(tw::DirectPayloadEndpoint(key), requestPost));
    EXPECT_EQ(direct.Options.at(0).Urls, std::vector<std::string>{"https://g2.test/b"});
    EXPECT_EQ(direct.UrlExpiresUtc.ToIso8601(), "2030-01-02T03:04:05.5000000Z");

    const auto gateways =
        DecodeReply<tw::PayloadGatewayResponseBody>(client.SendApiWithFallbackAsync(tw::PayloadGatewaysEndpoint(key), emptyPost));
    EXPECT_EQ(gateways.Urls, std::vector<std::string>{"https://g1.test/"});

    // The slashes around "Info" must be trimmed: the reply was scripted for the name without them,
    // so a doubled or trailing slash would miss it.
    const auto info = DecodeReply<tw::RestoreIndexInfoBody>(
        client.SendApiWithFallbackAsync(tw::RestoreIndexEndpoint(key, "/Info/"), emptyPost));
    EXPECT_EQ(info.Size, 1234);
    const auto restoreDirect = DecodeReply<tw::RestoreIndexDirectBody>(
        client.SendApiWithFallbackAsync(tw::RestoreIndexEndpoint(key, "Direct"), emptyPost));
    EXPECT_EQ(restoreDirect.Url, "https://cdn.test/i");
    // This reply is raw bytes and is compared as it arrived, without passing through DecodeReply.
    const auto index = client.SendApiWithFallbackAsync(tw::RestoreIndexEndpoint(key), emptyPost);
    EXPECT_EQ(index.Body, (std::vector<std::uint8_t>{0, 1, 2}));

    const auto profile = DecodeReply<tw::ProfilePayloadResponseBody>(
        client.SendApiWithFallbackAsync(tw::StandardColorModsProfileEndpoint(key), emptyPost));
    EXPECT_EQ(profile.Name, "Standard");

    EXPECT_EQ(client.GetStringWithRetryAsync(tw::UpdatePointerEndpoint("linux-x64")), "https://dl.test/build");
    // The request leaves its method at the default, which has to match the scripted GET. The body
    // is read by size, as it holds 16 bytes of binary data and no text.
    EXPECT_EQ(client.SendApiWithFallbackAsync(tw::UpdateHashEndpoint("linux-x64"),
                                              [&](const tw::Uri& uri, std::stop_token token) {
                                                  tw::HttpRequest request;
                                                  request.Url = uri.ToString();
                                                  return client.Http().Send(request, token);
                                              })
                  .Body.size(),
              16u);

    EXPECT_TRUE(service.Requests(0).empty());
    EXPECT_TRUE(service.Requests(2).empty());
}

TEST(ServiceRoutes, TextRepliesFollowTheirCharacterSet) {
    LoopbackService service({"127.0.0.1"});
    // In ISO-8859-1 the last letter is the single byte e9, which alone is not valid UTF-8. The
    // client must use the charset of the reply and return the two bytes c3 a9, the same string
    // that the UTF-8 route gives.
    auto latin1Reply = ScriptedReply::Text("caf\xe9");
    latin1Reply.ContentType = "text/plain; charset=ISO-8859-1";
    service.Script(0, "GET", "/latin1", {latin1Reply});
    service.Script(0, "GET", "/utf8", {ScriptedReply::Text("caf\xc3\xa9")});
    tw::ServiceClient client(twtest::ServiceSettingsFor(service));
    EXPECT_EQ(client.GetStringWithRetryAsync("utf8"), "caf\xc3\xa9");
    EXPECT_EQ(client.GetStringWithRetryAsync("latin1"), "caf\xc3\xa9");
}

TEST(ServiceRoutes, SharedClientServesConcurrentRequests) {
    LoopbackService service;
    service.ScriptEveryHost("GET", ManifestPath, {ScriptedReply::Json(Manifest).Encoded(twtest::ReplyEncoding::Gzip)});
    // Scripted after the line for every host, so host 0 answers 503 while the others serve the
    // compressed manifest. The threads therefore exercise fallback and decompression at once on
    // one client.
    service.Script(0, "GET", ManifestPath, {ScriptedReply::WithStatus(503)});
    tw::ServiceClient client(twtest::ServiceSettingsFor(service));
    std::atomic<int> decoded{0};
    {
        // The block exists for its end: the jthread destructors join there, so the counter is
        // final when it is read below.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 6; ++i) {
                    // The counter is atomic because eight threads raise it. An exception leaving
                    // this function would end the whole test process, so a request that fails for
                    // good shows as a crash and not as a low count.
                    if (client.GetFromJsonApiWithFallbackAsync<tw::OptionsBody>(ManifestEndpoint).Version == "42") ++decoded;
                }
            });
        }
    }
    // Eight threads times six requests: every one must succeed, even those that met the failing
    // host first.
    EXPECT_EQ(decoded.load(), 48);
    // The client must have moved its preference away from the failing host. Which other host it
    // settled on is left open.
    EXPECT_NE(client.PreferredApiBaseUriIndex(), 0);
}

}  // namespace
