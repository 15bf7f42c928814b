// Fallback over the bases and retry on one base, against the loopback service.
#include <gtest/gtest.h>

#include <thread>

#include "service/ServiceBodies.h"
#include "service/ServiceEndpoints.h"
#include "tests/service/ServiceTestUtil.h"
#include "tests/support/service/ServiceTestSettings.h"

namespace {

using namespace servicetest;
using twtest::LoopbackService;
using twtest::ScriptedReply;
using VuVereZaz::ErrorKind;
using std::chrono::milliseconds;

tw::ServiceSettings WithRealDelays(tw::ServiceSettings settings) {
    const tw::ServiceSettings defaults;
    settings.RetryDelays = defaults.RetryDelays;
    settings.RetryJitter = defaults.RetryJitter;
    return settings;
}

TEST(Fallback, RefusedPrimaryCostsOneAttemptAndTheAnsweringMirrorBecomesPreferred) {
    LoopbackService service;
    service.ScriptEveryHost("GET", ManifestPath, {ScriptedReply::Json(Manifest)});
    tw::ServiceClient client(WithRealDelays(
        twtest::ServiceSettingsFor({twtest::RefusingLoopbackUrl(), service.BaseUrl(0), service.BaseUrl(1)})));
    RecordedWaits waits;
    waits.AttachTo(client);

    const auto manifest = client.GetFromJsonApiWithFallbackAsync<tw::OptionsBody>(ManifestEndpoint);
    EXPECT_EQ(manifest.Version, "42");
    EXPECT_TRUE(waits.waits.empty());
    EXPECT_EQ(client.PreferredApiBaseUriIndex(), 1);

    // Every later request starts on that mirror.
    (void)client.GetFromJsonApiWithFallbackAsync<tw::OptionsBody>(ManifestEndpoint);
    EXPECT_EQ(client.GetApiBaseUriAttemptOrder(), (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(service.Count(0, "GET", ManifestPath), 2);
    EXPECT_EQ(service.Count(1, "GET", ManifestPath), 0);
    EXPECT_TRUE(waits.waits.empty());
}

TEST(Fallback, EveryBaseTransientMakesOnePlusTwoPlusTwoAttemptsAndReturnsTheLastFailure) {
    LoopbackService service;
    service.ScriptEveryHost("POST", "/Payload/TOfficial/Gateways", {ScriptedReply::WithStatus(503)});
    service.Script(2, "POST", "/Payload/TOfficial/Gateways", {ScriptedReply::WithStatus(502)});
    tw::ServiceClient client(WithRealDelays(twtest::ServiceSettingsFor(service)));
    RecordedWaits waits;
    waits.AttachTo(client);

    const auto failure = FailureOf([&] {
        client.SendApiWithFallbackAsync(tw::PayloadGatewaysEndpoint("TOfficial"), [&](const tw::Uri& uri, auto token) {
            return tw::SendEmptyPost(client.Http(), uri, token);
        });
    });
    EXPECT_EQ(failure.Kind(), ErrorKind::Http);
    EXPECT_EQ(failure.HttpStatus(), 502);
    EXPECT_EQ(failure.Message(), "502 BadGateway");
    EXPECT_EQ(service.Count(0, "POST", "/Payload/TOfficial/Gateways"), 1);
    EXPECT_EQ(service.Count(1, "POST", "/Payload/TOfficial/Gateways"), 2);
    EXPECT_EQ(service.Count(2, "POST", "/Payload/TOfficial/Gateways"), 2);
    // One wait between the two attempts on each mirror, none between bases.
    ASSERT_EQ(waits.waits.size(), 2u);
    for (const auto wait : waits.waits) {
        EXPECT_GE(wait.count(), 700);
        EXPECT_LE(wait.count(), 1099);
    }
    EXPECT_EQ(client.PreferredApiBaseUriIndex(), 0);  // a failure never moves it
}

TEST(Fallback, OneBaseAnswering503FourTimesWaitsTheRealDelays) {
    LoopbackService service;
    service.Script(0, "POST", "/Payload/TOfficial/StandardColorModsProfile", {ScriptedReply::WithStatus(503)});
    tw::ServiceClient client(WithRealDelays(twtest::ServiceSettingsFor({service.BaseUrl(0)})));

    const auto failure = FailureOf([&] {
        client.SendApiWithFallbackAsync(tw::StandardColorModsProfileEndpoint("TOfficial"),
                                        [&](const tw::Uri& uri, auto token) {
                                            return tw::SendEmptyPost(client.Http(), uri, token);
                                        });
    });
    EXPECT_EQ(failure.HttpStatus(), 503);
    EXPECT_EQ(failure.Message(), "503 ServiceUnavailable");
    const auto requests = service.Requests(0);
    ASSERT_EQ(requests.size(), 4u);
    const std::pair<long long, long long> windows[] = {{700, 1099}, {1500, 1899}, {3000, 3399}};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto gap =
            std::chrono::duration_cast<milliseconds>(requests[i + 1].Received - requests[i].Received).count();
        EXPECT_GE(gap, windows[i].first) << "wait " << i + 1;
        EXPECT_LE(gap, windows[i].second + 250) << "wait " << i + 1;  // room for a loaded machine
    }
}

TEST(Fallback, FinalStatusesStopAtTheFirstBase) {
    LoopbackService service;
    service.ScriptEveryHost("GET", ManifestPath, {ScriptedReply::Text("missing", 404)});
    service.ScriptEveryHost("GET", "/linux-x64", {ScriptedReply::Text("missing", 404)});
    service.ScriptEveryHost("GET", "/Options/THotcool/Pro", {ScriptedReply::Text("nope", 501)});
    service.ScriptEveryHost("POST", "/Payload/TOfficial/RestoreIndex/Info", {ScriptedReply::Text("gone", 404)});
    tw::ServiceClient client(twtest::ServiceSettingsFor(service));
    const std::string base = service.BaseUrl(0);

    auto json = FailureOf([&] { client.GetFromJsonApiWithFallbackAsync<tw::OptionsBody>(ManifestEndpoint); });
    EXPECT_EQ(json.Message(), "API request failed: " + base +
                                  "Options/TOfficial/Pro | Response status code does not indicate success: 404 (Not Found).");
    EXPECT_EQ(json.HttpStatus(), 404);
    ASSERT_NE(json.Inner(), nullptr);
    EXPECT_EQ(json.Inner()->HttpStatus(), 404);

    auto text = FailureOf([&] { client.GetStringWithRetryAsync("linux-x64"); });
    EXPECT_EQ(text.Message(), "API request failed: " + base + "linux-x64 | 404 NotFound");

    auto notImplemented = FailureOf([&] { client.GetFromJsonApiWithFallbackAsync<tw::OptionsBody>("Options/THotcool/Pro"); });
    EXPECT_EQ(notImplemented.HttpStatus(), 501);

    const auto response = client.SendApiWithFallbackAsync(
        tw::RestoreIndexEndpoint("TOfficial", "Info"),
        [&](const tw::Uri& uri, auto token) { return tw::SendEmptyPost(client.Http(), uri, token); });
    EXPECT_EQ(response.StatusCode, 404);
    EXPECT_EQ(response.BodyText(), "gone");

    for (int host = 1; host < service.HostCount(); ++host) EXPECT_TRUE(service.Requests(host).empty()) << host;
}

TEST(Fallback, ResetsAndBodiesCutShortAreTransient) {
    LoopbackService service;
    service.Script(0, "GET", ManifestPath, {ScriptedReply::Reset()});
    service.Script(1, "GET", ManifestPath, {ScriptedReply::CutShort(Manifest)});
    service.Script(2, "GET", ManifestPath, {ScriptedReply::Json(Manifest)});
    tw::ServiceClient client(twtest::ServiceSettingsFor(service));

    EXPECT_EQ(client.GetFromJsonApiWithFallbackAsync<tw::OptionsBody>(ManifestEndpoint).Version, "42");
    EXPECT_EQ(service.Count(0, "GET", ManifestPath), 1);
    EXPECT_EQ(service.Count(1, "GET", ManifestPath), 2);
    EXPECT_EQ(service.Count(2, "GET", ManifestPath), 1);
    EXPECT_EQ(client.PreferredApiBaseUriIndex(), 2);
}

TEST(Fallback, OneBaseRetriesThroughMixedTransientFailures) {
    LoopbackService service;
    service.Script(0, "GET", ManifestPath,
                   {ScriptedReply::Reset(), ScriptedReply::WithStatus(429), ScriptedReply::CutShort(Manifest),
                    ScriptedReply::Json(Manifest)});
    tw::ServiceClient client(twtest::ServiceSettingsFor({service.BaseUrl(0)}));
    RecordedWaits waits;
    waits.AttachTo(client);
    EXPECT_EQ(client.GetFromJsonApiWithFallbackAsync<tw::OptionsBody>(ManifestEndpoint).Version, "42");
    EXPECT_EQ(service.Count(0, "GET", ManifestPath), 4);
    EXPECT_EQ(waits.waits.size(), 3u);
}

TEST(Fallback, HungHostRunsIntoTheClientLimitAndTheNextBaseAnswers) {
    LoopbackService service;
    service.Script(0, "GET", ManifestPath, {ScriptedReply::Json(Manifest).Delayed(milliseconds(5000))});
    service.Script(0, "GET", "/linux-x64", {ScriptedReply::Text("x").Delayed(milliseconds(5000))});
    service.Script(1, "GET", ManifestPath, {ScriptedReply::Json(Manifest)});
    service.Script(1, "GET", "/linux-x64", {ScriptedReply::Text("https://dl.example.test/build")});
    auto settings = twtest::ServiceSettingsFor({service.BaseUrl(0), service.BaseUrl(1)});
    settings.ServiceClientTimeout = milliseconds(300);
    tw::ServiceClient client(settings);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.GetFromJsonApiWithFallbackAsync<tw::OptionsBody>(ManifestEndpoint).Version, "42");
    client.SetPreferredApiBaseUriIndex(0);
    EXPECT_EQ(client.GetStringWithRetryAsync("linux-x64"), "https://dl.example.test/build");
    EXPECT_LT(MillisecondsSince(start), 3000);
    EXPECT_EQ(client.PreferredApiBaseUriIndex(), 1);
}

TEST(Fallback, AttemptLimitEndsASlowAttemptAndTheNextBaseAnswers) {
    LoopbackService service;
    service.Script(0, "GET", "/linux-x64/Cos", {ScriptedReply::Text("slow").Delayed(milliseconds(5000))});
    service.Script(1, "GET", "/linux-x64/Cos", {ScriptedReply::Text("https://cos.example.test/build")});
    auto settings = twtest::ServiceSettingsFor({service.BaseUrl(0), service.BaseUrl(1)});
    settings.HttpRequestTimeout = milliseconds(300);
    tw::ServiceClient client(settings);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.GetStringWithRetryAsync(tw::UpdateFallbackPointerEndpoint("linux-x64")),
              "https://cos.example.test/build");
    EXPECT_LT(MillisecondsSince(start), 3000);
}

TEST(Fallback, CallerCancellationEndsTheRequestAtOnce) {
    LoopbackService service;
    service.ScriptEveryHost("GET", ManifestPath, {ScriptedReply::Json(Manifest).Delayed(milliseconds(5000))});
    tw::ServiceClient client(twtest::ServiceSettingsFor(service));
    std::stop_source stop;
    std::jthread canceller([&] {
        std::this_thread::sleep_for(milliseconds(200));
        stop.request_stop();
    });

    const auto start = std::chrono::steady_clock::now();
    const auto failure = FailureOf(
        [&] { client.GetFromJsonApiWithFallbackAsync<tw::OptionsBody>(ManifestEndpoint, stop.get_token()); });
    EXPECT_EQ(failure.Kind(), ErrorKind::Cancelled);
    EXPECT_LT(MillisecondsSince(start), 3000);
    EXPECT_EQ(service.CountEveryHost("GET", ManifestPath), 1);
}

TEST(Fallback, CallerCancellationCutsTheWaitBetweenAttemptsShort) {
    LoopbackService service({"127.0.0.1"});
    service.Script(0, "GET", ManifestPath, {ScriptedReply::WithStatus(503)});
    tw::ServiceClient client(WithRealDelays(twtest::ServiceSettingsFor(service)));
    std::stop_source stop;
    std::jthread canceller([&] {
        std::this_thread::sleep_for(milliseconds(200));
        stop.request_stop();
    });

    const auto start = std::chrono::steady_clock::now();
    const auto failure = FailureOf(
        [&] { client.GetFromJsonApiWithFallbackAsync<tw::OptionsBody>(ManifestEndpoint, stop.get_token()); });
    EXPECT_EQ(failure.Kind(), ErrorKind::Cancelled);
    EXPECT_LT(MillisecondsSince(start), 650);  // the first wait alone is at least 700 ms
    EXPECT_EQ(service.Count(0, "GET", ManifestPath), 1);
}

TEST(Fallback, DecodingFailuresAndOversizedRepliesReachTheCallerAtOnce) {
    LoopbackService service;
    service.ScriptEveryHost("GET", ManifestPath, {ScriptedReply::Json("null")});
    service.ScriptEveryHost("GET", "/Options/THotcool/Pro",
                            {ScriptedReply::Json(std::string(R"({"Version":")") + std::string(4000, 'x') + "\"}")});
    service.ScriptEveryHost("GET", "/Options/TTencent/Pro",
                            {ScriptedReply::Json(std::string(100'000, ' ') + Manifest).Encoded(twtest::ReplyEncoding::Gzip)});
    auto settings = twtest::ServiceSettingsFor(service);
    settings.MaxReplyBytes = 2000;
    tw::ServiceClient client(settings);

    EXPECT_EQ(FailureOf([&] { client.GetFromJsonApiWithFallbackAsync<tw::OptionsBody>(ManifestEndpoint); }).Kind(),
              ErrorKind::Json);
    EXPECT_EQ(FailureOf([&] { client.GetFromJsonApiWithFallbackAsync<tw::OptionsBody>("Options/THotcool/Pro"); }).Kind(),
              ErrorKind::InvalidData);
    // The cap counts decoded bytes, so a small compressed reply cannot blow up.
    EXPECT_EQ(FailureOf([&] { client.GetFromJsonApiWithFallbackAsync<tw::OptionsBody>("Options/TTencent/Pro"); }).Kind(),
              ErrorKind::InvalidData);
    EXPECT_EQ(service.CountEveryHost("GET", ManifestPath), 1);
    EXPECT_EQ(service.CountEveryHost("GET", "/Options/THotcool/Pro"), 1);
    EXPECT_EQ(service.CountEveryHost("GET", "/Options/TTencent/Pro"), 1);
}

TEST(Fallback, NoBaseAddressIsAClearFailure) {
    tw::ServiceClient client(tw::ServiceSettings{});
    const auto failure = FailureOf([&] { client.GetFromJsonApiWithFallbackAsync<tw::OptionsBody>(ManifestEndpoint); });
    EXPECT_EQ(failure.Kind(), ErrorKind::Http);
    EXPECT_EQ(failure.Message(), "API request failed.");
    EXPECT_NE(failure.FullText().find("service.json"), std::string::npos) << failure.FullText();
}

TEST(TransientRetry, RetriesTransientFailuresUpToFourAttemptsOnTheSameLink) {
    LoopbackService service;
    service.Script(0, "GET", "/payload/a",
                   {ScriptedReply::Reset(), ScriptedReply::CutShort("abcdef"), ScriptedReply::Binary("payload")});
    service.Script(0, "GET", "/payload/b", {ScriptedReply::Reset()});
    service.Script(0, "GET", "/payload/c", {ScriptedReply::Binary("x")});
    tw::ServiceClient client(twtest::ServiceSettingsFor(std::vector<std::string>{}));
    RecordedWaits waits;
    waits.AttachTo(client);
    auto download = [&](const std::string& path) {
        return client.ExecuteWithTransientRetryAsync([&](std::stop_token token) {
            tw::HttpRequest request;
            request.Url = service.Url(0, path);
            return client.DirectPayloadHttp().Send(request, token).BodyText();
        });
    };

    EXPECT_EQ(download("payload/a"), "payload");
    EXPECT_EQ(service.Count(0, "GET", "/payload/a"), 3);

    const auto failure = FailureOf([&] { download("payload/b"); });
    EXPECT_EQ(failure.Kind(), ErrorKind::Http);
    EXPECT_EQ(service.Count(0, "GET", "/payload/b"), 4);

    int calls = 0;
    const auto final = FailureOf([&] {
        client.ExecuteWithTransientRetryAsync([&](std::stop_token) -> int {
            ++calls;
            VuVereZaz::Throw(ErrorKind::InvalidData, "Downloaded direct payload hash mismatch.");
        });
    });
    EXPECT_EQ(final.Kind(), ErrorKind::InvalidData);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(waits.waits.size(), 2u + 3u);
}

}  // namespace
