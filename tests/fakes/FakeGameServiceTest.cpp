/*
 * Checks the scripted game service itself, so that tests built on it can rely on its answers.
 * SampleModel supplies the content, a FakeGameService serves it, and the project's own client
 * classes fetch and parse the replies, which keeps the fake's wire format tied to what those
 * clients read. Digests and payload bytes are compared with the fake's own accessors, while names,
 * versions and index text are spelled out as literals. Faults are set per route and stay in force
 * until replaced or used up, so the order of SetFault calls and requests within a test matters.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "core/base/Digest.h"
#include "core/bundles/OodleCodec.h"
#include "core/patchserver/PatchCdnClient.h"
#include "engine/OptionPayloadDecoding.h"
#include "service/ServiceBodies.h"
#include "service/ServiceClient.h"
#include "service/StartWindowClient.h"
#include "tests/support/Failures.h"
#include "tests/support/Files.h"
#include "tests/support/service/FakeGameService.h"

using twtest::Bytes;
using twtest::FakeFault;
using twtest::FakeGameModel;
using twtest::MakeFault;
using twtest::FakeGameService;
using twtest::FakeRoute;
using VuVereZaz::ErrorKind;

namespace {

// Alpha mixes both kinds of entry, one addressed by path (art/a.dds) and one by hash (0x77), so
// the decode test reaches both of its branches. Small is 1000 equal bytes, well below the range a
// probe asks for. The version, index text and profile text are repeated as literals in the tests
// below and have to change together with them.
FakeGameModel SampleModel() {
    FakeGameModel model;
    model.Version = "3.25.1";
    model.Options.push_back({"Alpha", {{false, 0, "art/a.dds", Bytes("alpha"), false}, {true, 0x77, "", Bytes("h"), false}}});
    model.Options.push_back({"Beta", {{false, 0, "metadata/b.ot", Bytes("beta"), false}}});
    model.Options.push_back({"Small", {{false, 0, "art/small.bin", std::vector<std::uint8_t>(1000, 7), false}}});
    model.RestoreIndex = twtest::FakeRestoreIndex{Bytes("unpatched index bytes"), "", "PoE1"};
    model.StandardProfile = Bytes("profile text");
    return model;
}

// The five second total timeout bounds a stalled exchange, so a hung request ends as a failure
// instead of blocking the run.
tw::HttpRequest Get(std::string url, std::vector<tw::HttpHeader> headers = {}) {
    tw::HttpRequest request;
    request.Url = std::move(url);
    request.Headers = std::move(headers);
    request.TotalTimeout = std::chrono::milliseconds(5000);
    return request;
}

// A bare HttpClient does not get the settings that a ServiceClient takes from the fake, so the
// fake's CA file has to be named here for its certificate to be accepted.
tw::HttpClientOptions TestHttpOptions() {
    tw::HttpClientOptions options;
    options.TrustedCaFile = FakeGameService::CaFile().string();
    return options;
}

// The request is built inside the callback because the client supplies the address and may call
// back again for another attempt. Capturing by reference works since the call hands back the
// finished response before endpoint and json go out of scope.
tw::HttpResponse Post(tw::ServiceClient& client, const std::string& endpoint, const std::string& json = {}) {
    return client.SendApiWithFallbackAsync(endpoint, [&](const tw::Uri& uri, std::stop_token token) {
        tw::HttpRequest request;
        request.Method = "POST";
        request.Url = uri.ToString();
        // An empty json string gives a POST with neither body nor content type, the form used for
        // the gateway, restore index and profile routes.
        if (!json.empty()) {
            request.Content = json;
            request.ContentType = "application/json; charset=utf-8";
        }
        return client.Http().Send(request, token);
    });
}

template <class T>
T Decode(const tw::HttpResponse& response) {
    // GoogleTest allows ASSERT macros only in functions returning void, so a wrong status is
    // recorded here and the body is still parsed, which may then throw as well.
    EXPECT_EQ(response.StatusCode, 200);
    return tw::DeserializeBody<T>(response.Body);
}

// Goes through the routes with three platform names, since the fake has to read the platform from
// the path. The request counters are compared at the end, so a further call added above them
// changes the expected numbers.
TEST(FakeGameServiceTest, JsonRoutesDecodeWithTheClientsBodies) {
    FakeGameService fake(SampleModel());
    tw::ServiceClient client(fake.Settings());

    const auto manifest = client.GetFromJsonApiWithFallbackAsync<tw::OptionsBody>("Options/TOfficial/Pro");
    EXPECT_EQ(manifest.Version, "3.25.1");
    ASSERT_EQ(manifest.Options.size(), 3u);
    const auto request = tw::SerializeBody(tw::PayloadRequestBody{{"Alpha", "Beta"}});

    const auto api = Decode<tw::PayloadResponseBody>(Post(client, "Payload/TOfficial", request));
    ASSERT_EQ(api.Options.size(), 2u);
    const auto direct = Decode<tw::DirectPayloadResponseBody>(Post(client, "Payload/TOfficial/Direct", request));
    ASSERT_EQ(direct.Options.size(), 2u);
    EXPECT_EQ(direct.Options[0].Urls.size(), 2u);
    const auto gateways = Decode<tw::PayloadGatewayResponseBody>(Post(client, "Payload/Test/Gateways"));
    EXPECT_EQ(gateways.Urls.size(), 2u);
    const auto info = Decode<tw::RestoreIndexInfoBody>(Post(client, "Payload/THotcool/RestoreIndex/Info"));
    EXPECT_EQ(info.Platform, "THotcool");
    EXPECT_EQ(info.Version, "3.25.1");
    // The index text "unpatched index bytes" is 9 + 1 + 5 + 1 + 5 = 21 bytes long.
    EXPECT_EQ(info.Size, 21);
    EXPECT_EQ(info.Sha256, fake.RestoreIndexSha256());
    const auto links = Decode<tw::RestoreIndexDirectBody>(Post(client, "Payload/TOfficial/RestoreIndex/Direct"));
    ASSERT_EQ(links.Urls.size(), 2u);
    const auto profile = Decode<tw::ProfilePayloadResponseBody>(Post(client, "Payload/TOfficial/StandardColorModsProfile"));
    EXPECT_EQ(tw::DecodeBase64(profile.Data), Bytes("profile text"));

    // Raw bytes: the mirror and the gateway links.
    EXPECT_EQ(Post(client, "Payload/TOfficial/RestoreIndex").Body, Bytes("unpatched index bytes"));
    // Both links are fetched, which is what brings the RestoreLink count below to 2.
    for (const auto& url : links.Urls)
        EXPECT_EQ(client.DirectPayloadHttp().Send(Get(url)).Body, Bytes("unpatched index bytes"));

    EXPECT_EQ(fake.Requests(FakeRoute::Manifest), 1);
    EXPECT_EQ(fake.Requests(FakeRoute::RestoreLink), 2);
    // An error status comes back as an ordinary response here; only transport failures are
    // expected to throw, as the reset test shows.
    EXPECT_EQ(Post(client, "Payload/Unknown").StatusCode, 404);
}

// Ties together three statements of the same digest: the manifest's, the listing's and the MD5 of
// the bytes a link delivers. The digest covers the payload as transferred, so it is taken before
// decompression.
TEST(FakeGameServiceTest, PayloadsMatchTheManifestAndDecodeAsBuilt) {
    const auto model = SampleModel();
    FakeGameService fake(model);
    tw::ServiceClient client(fake.Settings());
    const auto manifest = client.GetFromJsonApiWithFallbackAsync<tw::OptionsBody>("Options/TOfficial/Pro");
    const auto direct = Decode<tw::DirectPayloadResponseBody>(
        Post(client, "Payload/TOfficial/Direct", tw::SerializeBody(tw::PayloadRequestBody{{"Alpha", "Beta", "Small"}})));
    const auto codec = VuVereZaz::OodleCodec::CreateStatic();
    // The loop below indexes the listing by the model's position, so the sizes must agree first.
    // It also relies on the reply keeping the order of the requested names, which is the model's
    // order.
    ASSERT_EQ(direct.Options.size(), model.Options.size());
    for (std::size_t i = 0; i < model.Options.size(); ++i) {
        const auto& item = direct.Options[i];
        EXPECT_EQ(item.Name, model.Options[i].Id);
        EXPECT_EQ(item.Hash, manifest.Options.at(item.Name));
        for (const auto& url : item.Urls) {
            const auto bytes = client.DirectPayloadHttp().Send(Get(url)).Body;
            EXPECT_EQ(VuVereZaz::ToHex(VuVereZaz::Md5(bytes)), manifest.Options.at(item.Name));
            // A new state for each link keeps entries decoded from the first gateway from hiding a
            // bad payload from the second.
            tw::ApplyRunState state;
            tw::DecodeOptionPayload(tw::DecompressOptionPayload(bytes, *codec).Span(), state.pendingBundleReplacementsByHash,
                                    state.customBundleAdditionsByPath, state.protectedGgpkPaths, {});
            for (const auto& entry : model.Options[i].Entries) {
                // For Alpha, the first entry is looked up by the path art/a.dds and the second by
                // the hash 0x77, because decoding files the two kinds in separate maps.
                if (entry.byHash)
                    EXPECT_EQ(state.pendingBundleReplacementsByHash.at(entry.hash), entry.data);
                else
                    EXPECT_EQ(state.customBundleAdditionsByPath.Find(entry.path)->bytes, entry.data);
            }
        }
    }
}

TEST(FakeGameServiceTest, ProbeRangeOnASmallPayloadIsAnsweredAtOnce) {
    FakeGameService fake(SampleModel());
    tw::HttpClient http(TestHttpOptions());
    for (int gateway : {0, 1}) {
        // The range covers 262144 bytes, far more than the payload has. The answer must still be a
        // 206 carrying the whole payload, and must not wait for bytes that do not exist.
        const auto request = Get(fake.PayloadLink(gateway, "TOfficial", "Small"), {{"Range", "bytes=0-262143"}});
        const auto start = std::chrono::steady_clock::now();
        const auto response = http.Send(request);
        // One second is well inside the five second request timeout, so a reply that stalls first
        // and completes later still fails.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_EQ(response.StatusCode, 206);
        EXPECT_EQ(response.Body, fake.PayloadOf("Small"));
    }
    // Both ends of an HTTP byte range are inclusive, so 10-19 is 10 bytes.
    const auto middle = Get(fake.ProbeLink(0), {{"Range", "bytes=10-19"}});
    EXPECT_EQ(http.Send(middle).Body.size(), 10u);
}

TEST(FakeGameServiceTest, ScriptedFaultsShapeTheAnswers) {
    FakeGameService fake(SampleModel());
    tw::ServiceClient client(fake.Settings());
    const auto both = tw::SerializeBody(tw::PayloadRequestBody{{"Alpha", "Beta"}});
    // The two flags are separate because a fault can spoil the listed hash, the data or both, and
    // a test of the downloader needs to know which of its checks a fault will trip.
    struct Case {
        std::string name;
        FakeFault fault;
        std::vector<std::string> names;
        bool hashesRight, bytesRight;
        std::string version;
    };
    // With a missing item both flags stay true, as they cover just the items returned; the names
    // show the gap. Extra items follow the requested ones and unknown items come last, hence
    // Alpha, Beta, Small, Nope.
    const std::vector<Case> cases = {
        {"no fault", {}, {"Alpha", "Beta"}, true, true, "3.25.1"},
        {"missing item", MakeFault([](auto& f) { f.MissingItems = {"Beta"}; }), {"Alpha"}, true, true, "3.25.1"},
        {"extra and unknown items", MakeFault([](auto& f) { f.UnknownItems = {"Nope"}; f.ExtraItems = {"Small"}; }), {"Alpha", "Beta", "Small", "Nope"}, false, false, "3.25.1"},
        {"wrong listing hash", MakeFault([](auto& f) { f.WrongListingHash = true; }), {"Alpha", "Beta"}, false, true, "3.25.1"},
        {"corrupt bytes", MakeFault([](auto& f) { f.CorruptBytes = true; }), {"Alpha", "Beta"}, true, false, "3.25.1"},
        {"stale version", MakeFault([](auto& f) { f.StaleVersion = "3.24.0"; }), {"Alpha", "Beta"}, true, true, "3.24.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the previous row's fault, so rows do not add up.
        fake.SetFault(FakeRoute::Payload, c.fault);
        const auto body = Decode<tw::PayloadResponseBody>(Post(client, "Payload/TOfficial", both));
        std::vector<std::string> names;
        bool hashesRight = true, bytesRight = true;
        for (const auto& item : body.Options) {
            names.push_back(item.Name);
            // The fake holds no payload for Nope, so the && chains below stop before asking for
            // its digest or bytes, and both flags turn false.
            const bool known = item.Name != "Nope";
            hashesRight = hashesRight && known && item.Hash == fake.Md5Of(item.Name);
            bytesRight = bytesRight && known && tw::DecodeBase64(item.Data) == fake.PayloadOf(item.Name);
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(hashesRight, c.hashesRight);
        EXPECT_EQ(bytesRight, c.bytesRight);
        EXPECT_EQ(body.Version, c.version);
    }

    fake.SetFault(FakeRoute::Payload, MakeFault([](auto& f) { f.Status = 426; }));
    EXPECT_EQ(Post(client, "Payload/TOfficial", both).StatusCode, 426);
    fake.SetFault(FakeRoute::Payload, MakeFault([](auto& f) { f.ResetMultiId = true; }));
    // The multi-id reset must spare a request for one id, otherwise a downloader that splits its
    // requests could never get through.
    EXPECT_EQ(Post(client, "Payload/TOfficial", tw::SerializeBody(tw::PayloadRequestBody{{"Alpha"}})).StatusCode, 200);
    // Times = 1 limits the fault to one answer: the first request sees size 5 and a wrong digest,
    // the second sees the true values.
    fake.SetFault(FakeRoute::RestoreIndexInfo, MakeFault([](auto& f) { f.WrongSize = 5; f.WrongDigest = true; f.Times = 1; }));
    const auto wrong = Decode<tw::RestoreIndexInfoBody>(Post(client, "Payload/TOfficial/RestoreIndex/Info"));
    EXPECT_EQ(wrong.Size, 5);
    EXPECT_NE(wrong.Sha256, fake.RestoreIndexSha256());
    const auto right = Decode<tw::RestoreIndexInfoBody>(Post(client, "Payload/TOfficial/RestoreIndex/Info"));
    EXPECT_EQ(right.Sha256, fake.RestoreIndexSha256());
}

TEST(FakeGameServiceTest, ScriptedResetIsATransportFailure) {
    FakeGameService fake(SampleModel());
    tw::ServiceClient client(fake.Settings());
    fake.SetFault(FakeRoute::Payload, MakeFault([](auto& f) { f.ResetMultiId = true; }));
    const auto failure = twtest::FailureOf(
        [&] { Post(client, "Payload/TOfficial", tw::SerializeBody(tw::PayloadRequestBody{{"Alpha", "Beta"}})); });
    EXPECT_EQ(failure.Kind(), ErrorKind::Http) << failure.FullText();
    // Each attempt reaches the fake before it is reset, so the counter equals the client's attempt
    // limit for a single base address.
    EXPECT_EQ(fake.Requests(FakeRoute::Payload), tw::ServiceClient::SingleBaseAttempts);

    // The last argument confines the fault to gateway 0. Gateway 1 still serves Alpha below, which
    // lets tests script one bad link beside a good one.
    fake.SetFault(FakeRoute::PayloadLink, MakeFault([](auto& f) { f.Reset = true; }), 0);
    tw::HttpClient http(TestHttpOptions());
    EXPECT_EQ(twtest::FailureOf([&] { http.Send(Get(fake.PayloadLink(0, "TOfficial", "Alpha"))); }).Kind(),
              ErrorKind::Http);
    EXPECT_EQ(http.Send(Get(fake.PayloadLink(1, "TOfficial", "Alpha"))).Body, fake.PayloadOf("Alpha"));
}

TEST(FakeGameServiceTest, PatchServerNamesTheFakeCdn) {
    FakeGameService fake(SampleModel());
    EXPECT_EQ(VuVereZaz::PatchCdnClient::GetPatchCdnUrlAsync(fake.PatchServer(), {}), fake.CdnAddress());
    EXPECT_EQ(VuVereZaz::PatchCdnClient::DownloadOriginalIndexAsync(fake.PatchServer(), {}), Bytes("unpatched index bytes"));
    // The index download looks up the CDN address by itself, so the two calls make two connections
    // but just one index request.
    EXPECT_EQ(fake.PatchServerConnections(), 2);
    EXPECT_EQ(fake.Requests(FakeRoute::CdnIndex), 1);
}

}  // namespace
