/*
 * Runs OptionPayloadDownloader against the fake game service with a temporary cache directory, and
 * checks which route served a payload, what was cached and what was logged. A Harness holds the
 * service, client, inputs and downloader; a test arranges cache files and faults on it, downloads
 * some ids, then compares the result with the fake's own bytes. Two tables cover successful and
 * failing downloads, and the remaining tests cover cache file rules, secrets in links, status
 * texts, gateway choice and the decode step. Faults and cache files have to be in place before
 * Download is called. Log texts are compared literally, so rewording a log line breaks tests here.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "core/base/Digest.h"
#include "engine/OptionPayloadDownload.h"
#include "service/PayloadGatewayPrewarm.h"
#include "service/ServiceClient.h"
#include "service/ServiceEndpoints.h"
#include "tests/support/CollectedLines.h"
#include "tests/support/Failures.h"
#include "tests/support/Files.h"
#include "tests/support/service/FakeGameService.h"
#include "tests/support/service/ServiceTestSettings.h"

namespace fs = std::filesystem;
using twtest::Bytes;
using twtest::FakeFault;
using twtest::FakeGameModel;
using twtest::MakeFault;
using twtest::FakeGameService;
using twtest::FakeRoute;
using tw::OptionPayloadDownloader;
using VuVereZaz::ErrorKind;

namespace {

// Every id gets its own path and content, for example art/A.dds with "payload of A", so a payload
// delivered under the wrong id shows up in the comparison.
FakeGameModel Model(std::vector<std::string> ids = {"A", "B", "C", "D", "E"}) {
    FakeGameModel model;
    model.Version = "2.0";
    for (const auto& id : ids)
        model.Options.push_back({id, {{false, 0, "art/" + id + ".dds", Bytes("payload of " + id), false}}});
    return model;
}

// Members are initialised in the order of their declaration: the client needs the fake's settings,
// so fake stands before client. The downloader is declared last and thus destroyed first, while
// the client and log lines it was given still exist. Moving these members changes both orders.
struct Harness {
    explicit Harness(FakeGameModel model = Model(), bool probeOnTheSpot = false)
        : fake(std::move(model)), client(fake.Settings()) {
        inputs.optionsPlatform = "TOfficial";
        inputs.options.Version = fake.Model().Version;
        // The manifest is filled straight from the fake instead of being fetched, so request
        // counters start without a manifest call and a test can alter a single digest.
        for (const auto& option : fake.Model().Options) inputs.options.Options[option.Id] = fake.Md5Of(option.Id);
        fs::create_directories(data.Path() / "Official");
        // The trailing slash matters to anyone joining an id to this text; the resulting file has
        // to be the one CacheFile names.
        inputs.basePath = (data.Path() / "Official").string() + "/";
        tw::PayloadGatewayOrder order;
        if (!probeOnTheSpot)
            order = [](std::string_view, std::span<const std::string>, std::stop_token) {
                return std::vector<std::string>{"127.0.0.2", "127.0.0.3"};
            };
        downloader = std::make_unique<OptionPayloadDownloader>(
            tw::OptionPayloadDownloadDependencies{client, order, lines.Sink()}, inputs);
    }
    tw::OptionPayloads Download(const std::vector<std::string>& ids) { return downloader->DownloadOptionPayloadsAsync(ids); }
    fs::path CacheFile(const std::string& id) const { return data.Path() / "Official" / id; }
    int CountLogged(const std::string& text) const { return lines.Count(text); }
    std::string Log() const { return lines.Joined(); }

    twtest::TempDir data;
    FakeGameService fake;
    tw::ServiceClient client;
    tw::ApplyRunInputs inputs;
    twtest::CollectedLines lines;
    std::unique_ptr<OptionPayloadDownloader> downloader;
};

// The size check catches surplus ids that the loop would not notice. A failed ASSERT leaves just
// this helper, and the calling test goes on.
void ExpectPayloads(const Harness& h, const tw::OptionPayloads& result, const std::vector<std::string>& ids) {
    EXPECT_EQ(result.size(), ids.size());
    for (const auto& id : ids) {
        ASSERT_TRUE(result.count(id)) << id;
        EXPECT_EQ(result.at(id), h.fake.PayloadOf(id)) << id;
    }
}

TEST(OptionPayloadDownloadTest, CacheAndRoutesAsTheTableSays) {
    // The logged texts are fragments paired with the exact number of times they must occur; 0
    // demands that a line is absent. An empty check function means that the row has nothing
    // further to compare.
    struct Case {
        std::string name;
        std::vector<std::string> ids;
        std::function<void(Harness&)> arrange;
        std::vector<std::pair<std::string, int>> logged;  // text, times
        std::function<void(Harness&, const tw::OptionPayloads&)> check;
    };
    const std::vector<Case> cases = {
        {"all cached: no request at all", {"A", "B"},
         [](Harness& h) {
             twtest::WriteFile(h.CacheFile("A"), h.fake.PayloadOf("A"));
             twtest::WriteFile(h.CacheFile("B"), h.fake.PayloadOf("B"));
         },
         {{"Apply phase | payload cache hit option=A, bytes=", 1},
          {"Apply phase | payload download start", 0},
          {"cacheHits=2, downloaded=0, platform=TOfficial", 1}},
         [](Harness& h, const tw::OptionPayloads&) {
             // Summing both payload routes shows that cached files with matching digests spare the
             // direct listing as well as the API request.
             EXPECT_EQ(h.fake.Requests(FakeRoute::PayloadDirect) + h.fake.Requests(FakeRoute::Payload), 0);
         }},
        {"a cache file with another digest is fetched and overwritten", {"A", "B"},
         [](Harness& h) {
             // The content does not match the manifest's digest, so A must be fetched again while
             // B is still served from the cache. The loop below then reads A's file back and
             // expects the new bytes.
             twtest::WriteFile(h.CacheFile("A"), Bytes("stale"));
             twtest::WriteFile(h.CacheFile("B"), h.fake.PayloadOf("B"));
         },
         {{"Apply phase | payload cache hit option=B", 1}, {"cacheHits=1, downloaded=1", 1}}, nullptr},
        {"five ids: chunks of 4 and 1, direct route", {"A", "B", "C", "D", "E"}, [](Harness&) {},
         {{"Apply phase | payload download start chunks=2, options=5, chunkSize=4", 1},
          {"start options=4, names=A, B, C, D", 1},
          {"start options=1, names=E", 1},
          {"Apply phase | direct payload downloaded option=", 5},
          {"Apply phase | direct payload gateway hits=127.0.0.2:4", 1},
          {"cacheHits=0, downloaded=5, platform=TOfficial", 1}},
         [](Harness& h, const tw::OptionPayloads&) {
             for (const auto& id : {"A", "B", "C", "D", "E"}) EXPECT_EQ(twtest::ReadFile(h.CacheFile(id)), h.fake.PayloadOf(id));
             EXPECT_EQ(h.fake.Requests(FakeRoute::Payload), 0);
         }},
        {"resets of multi-id requests split 4 into 2 + 2 into 1 + 1", {"A", "B", "C", "D"},
         [](Harness& h) {
             // Both routes reset requests for several ids, so neither can answer the full group.
             // Four ids become 2 + 2 and then 1 + 1 each, and the four single requests pass,
             // giving four direct downloads.
             h.fake.SetFault(FakeRoute::PayloadDirect, MakeFault([](auto& f) { f.ResetMultiId = true; }));
             h.fake.SetFault(FakeRoute::Payload, MakeFault([](auto& f) { f.ResetMultiId = true; }));
         },
         {{"Apply phase | direct payload downloaded option=", 4}}, nullptr},
        {"direct 404: the API route without the fallback line", {"A"},
         [](Harness& h) { h.fake.SetFault(FakeRoute::PayloadDirect, MakeFault([](auto& f) { f.Status = 404; })); },
         {{"Apply phase | direct payload API status=404 NotFound, options=1, elapsed=", 1},
          {"Apply phase | direct payload failed", 0}},
         [](Harness& h, const tw::OptionPayloads&) { EXPECT_EQ(h.fake.Requests(FakeRoute::Payload), 1); }},
        {"direct 401: the API route with the fallback line", {"A"},
         [](Harness& h) { h.fake.SetFault(FakeRoute::PayloadDirect, MakeFault([](auto& f) { f.Status = 401; })); },
         {{"Apply phase | direct payload failed, using API fallback: HttpRequestException: 401 Unauthorized: fake service status 401", 1}},
         nullptr},
        {"a bad first link and a good second: one gateway line naming the first", {"A"},
         [](Harness& h) { h.fake.SetFault(FakeRoute::PayloadLink, MakeFault([](auto& f) { f.CorruptBytes = true; }), 0); },
         {{"Apply phase | direct payload gateway failed host=", 1},
          {"Apply phase | direct payload gateway failed host=127.0.0.2: Downloaded direct payload hash mismatch.", 1},
          {"Apply phase | direct payload gateway hits=127.0.0.3:1", 1}},
         nullptr},
        {"a listing hash unlike the manifest's: the API route", {"A"},
         [](Harness& h) { h.fake.SetFault(FakeRoute::PayloadDirect, MakeFault([](auto& f) { f.WrongListingHash = true; })); },
         {{"using API fallback: InvalidDataException: Direct payload hash mismatch.", 1}}, nullptr},
        {"an unknown direct item: the API route", {"A"},
         [](Harness& h) { h.fake.SetFault(FakeRoute::PayloadDirect, MakeFault([](auto& f) { f.UnknownItems = {"Z"}; })); },
         {{"using API fallback: InvalidDataException: Direct payload response included an unknown option.", 1}}, nullptr},
        {"extra items are kept and cached", {"A"},
         [](Harness& h) { h.fake.SetFault(FakeRoute::PayloadDirect, MakeFault([](auto& f) { f.ExtraItems = {"B"}; })); },
         {},
         [](Harness& h, const tw::OptionPayloads& result) {
             // B was not asked for, but its bytes match the manifest, so it is returned and cached
             // for a later run.
             EXPECT_EQ(result.at("B"), h.fake.PayloadOf("B"));
             EXPECT_TRUE(fs::exists(h.CacheFile("B")));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Harness per row brings an empty cache, clean counters and no faults, so rows do
        // not depend on their order.
        Harness h;
        c.arrange(h);
        const auto result = h.Download(c.ids);
        for (const auto& id : c.ids) {
            // Membership is tested per requested id instead of by total size, since the extra
            // items row returns more than was asked for.
            ASSERT_TRUE(result.count(id)) << id;
            EXPECT_EQ(result.at(id), h.fake.PayloadOf(id)) << id;
            EXPECT_EQ(twtest::ReadFile(h.CacheFile(id)), h.fake.PayloadOf(id)) << id;
        }
        for (const auto& [text, times] : c.logged) EXPECT_EQ(h.CountLogged(text), times) << text << "\n" << h.Log();
        // Calling an empty std::function throws, so rows with nullptr have to be skipped.
        if (c.check) c.check(h, result);
    }
}

TEST(OptionPayloadDownloadTest, FailuresAsTheTableSays) {
    // The message is a fragment to search for. An empty one is found in every text, so those rows
    // check the error kind alone.
    struct Case {
        std::string name;
        std::vector<std::string> ids;
        std::function<void(Harness&)> arrange;
        ErrorKind kind;
        std::string message;
    };
    // Sets the same fault on the direct and API routes, so that the fallback cannot rescue the
    // download. The fault is captured by value because the returned function runs long after this
    // call has ended.
    const auto bothRoutes = [](FakeFault fault) {
        return [fault](Harness& h) {
            h.fake.SetFault(FakeRoute::PayloadDirect, fault);
            h.fake.SetFault(FakeRoute::Payload, fault);
        };
    };
    const std::vector<Case> cases = {
        {"a single id that keeps being reset", {"A"}, bothRoutes(MakeFault([](auto& f) { f.Reset = true; })), ErrorKind::Http,
         "An error occurred while sending the request to"},
        {"426 on both routes splits down to single ids, then fails", {"A", "B", "C"},
         bothRoutes(MakeFault([](auto& f) { f.Status = 426; })), ErrorKind::Http, "426 UpgradeRequired: fake service status 426"},
        {"API route: a digest unlike the manifest's", {"A"},
         [](Harness& h) {
             // The 404 on the direct route steers the request to the API route, whose own check is
             // the one under test; the next rows begin the same way.
             h.fake.SetFault(FakeRoute::PayloadDirect, MakeFault([](auto& f) { f.Status = 404; }));
             h.fake.SetFault(FakeRoute::Payload, MakeFault([](auto& f) { f.CorruptBytes = true; }));
         },
         ErrorKind::InvalidData, "Downloaded option payload hash mismatch."},
        {"API route: an unknown item", {"A"},
         [](Harness& h) {
             h.fake.SetFault(FakeRoute::PayloadDirect, MakeFault([](auto& f) { f.Status = 404; }));
             h.fake.SetFault(FakeRoute::Payload, MakeFault([](auto& f) { f.UnknownItems = {"Z"}; }));
         },
         ErrorKind::InvalidData, "Payload response included an unknown option."},
        {"API route: a requested id missing", {"A"},
         [](Harness& h) {
             h.fake.SetFault(FakeRoute::PayloadDirect, MakeFault([](auto& f) { f.Status = 404; }));
             h.fake.SetFault(FakeRoute::Payload, MakeFault([](auto& f) { f.MissingItems = {"A"}; }));
         },
         ErrorKind::InvalidOperation, "Payload response did not include the requested option."},
        {"direct route: a requested id missing", {"A", "B"},
         [](Harness& h) { h.fake.SetFault(FakeRoute::PayloadDirect, MakeFault([](auto& f) { f.MissingItems = {"B"}; })); },
         ErrorKind::InvalidOperation, "Direct payload response did not include the requested option."},
        {"API route: bad Base64", {"A"},
         [](Harness& h) {
             h.fake.SetFault(FakeRoute::PayloadDirect, MakeFault([](auto& f) { f.Status = 404; }));
             // A canned reply takes the place of the fake's own answer, because no fault used here
             // produces broken Base64. The name is a valid one, so the failure comes from the Data
             // text and not from an unknown option.
             h.fake.Http().Script(0, "POST", "/Payload/TOfficial",
                                  {twtest::ScriptedReply::Json(R"({"Version":"2.0","Options":[{"Name":"A","Hash":"x","Data":"***"}]})")});
         },
         ErrorKind::Format, ""},
        {"API route: not JSON", {"A"},
         [](Harness& h) {
             h.fake.SetFault(FakeRoute::PayloadDirect, MakeFault([](auto& f) { f.Status = 404; }));
             // The status is fine but the body is no JSON, so the error must come from parsing and
             // not from the status check.
             h.fake.Http().Script(0, "POST", "/Payload/TOfficial", {twtest::ScriptedReply::Json("<html>")});
         },
         ErrorKind::Json, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        c.arrange(h);
        const auto failure = twtest::FailureOf([&] { h.Download(c.ids); });
        EXPECT_EQ(failure.Kind(), c.kind) << failure.FullText();
        EXPECT_NE(failure.Message().find(c.message), std::string::npos) << failure.FullText();
        // A failed run leaves no cache file even for ids that did arrive: in the row with A and B
        // where B is missing, A is in the listing and still must not be written.
        for (const auto& id : c.ids) EXPECT_FALSE(fs::exists(h.CacheFile(id))) << id;
    }
}

// A file starting with the protected form's marker must be treated as a miss, even if its digest
// equals the manifest's.
TEST(OptionPayloadDownloadTest, ProtectedFormCacheFileIsNeverUsed) {
    Harness h;
    // The length is given because the text holds a zero byte: 8 characters, the zero and "rest"
    // make 13. Without it the string would end at the zero.
    const auto marked = Bytes(std::string("TWCACHE2\0rest", 13));
    twtest::WriteFile(h.CacheFile("A"), marked);
    // Even with the digest the manifest lists, the file is a miss: the
    // download is asked for (and here fails, as the service's bytes differ).
    h.inputs.options.Options["A"] = VuVereZaz::ToHex(VuVereZaz::Md5(marked));
    const auto failure = twtest::FailureOf([&] { h.Download({"A"}); });
    EXPECT_EQ(failure.Kind(), ErrorKind::InvalidData) << failure.FullText();
    EXPECT_EQ(h.fake.Requests(FakeRoute::PayloadDirect), 1);
    // The refused file stays as it was, since the failed download gives nothing to replace it
    // with.
    EXPECT_EQ(twtest::ReadFile(h.CacheFile("A")), marked);
    std::vector<std::uint8_t> out;
    EXPECT_EQ(twtest::FailureOf([&] { OptionPayloadDownloader::TryUnprotectCachedOptionPayload(marked, out); }).Message(),
              "Encrypted option payload cache is only supported on Windows.");
    // The marker's letters without the zero byte after them do not count as the protected form, so
    // the answer is false instead of an exception.
    EXPECT_FALSE(OptionPayloadDownloader::TryUnprotectCachedOptionPayload(Bytes("TWCACHE2"), out));
}

TEST(OptionPayloadDownloadTest, OnlyPlainIdsNameCacheFiles) {
    // Seen from the cache directory Official, the id ../x names the file x one level up. That file
    // is created below with known content, so a write outside the cache would be noticed.
    Harness h(Model({"A", "../x"}));
    h.fake.SetFault(FakeRoute::PayloadDirect, MakeFault([](auto& f) { f.Status = 404; }));
    h.fake.SetFault(FakeRoute::Payload, MakeFault([](auto& f) { f.ExtraItems = {"../x"}; }));
    twtest::WriteFile(h.data.Path() / "x", Bytes("outside"));
    const auto result = h.Download({"A"});
    // The odd id is refused as a file name only: its payload is still returned, and the skipped
    // write is logged.
    EXPECT_EQ(result.at("../x"), h.fake.PayloadOf("../x"));
    EXPECT_EQ(twtest::ReadFile(h.data.Path() / "x"), Bytes("outside"));
    EXPECT_EQ(h.CountLogged("payload cache write skipped option=../x"), 1) << h.Log();

    // Separators of both kinds, control characters and the two directory names are refused, while
    // a dot inside a name is allowed. The length limit lies between 255 and 256 characters.
    const std::vector<std::pair<std::string, bool>> ids = {
        {"ZoomCameraX1", true}, {"a.b", true}, {"", false}, {".", false}, {"..", false}, {"a/b", false},
        {"a\\b", false}, {std::string("a\0b", 3), false}, {"a\nb", false}, {std::string(255, 'i'), true},
        {std::string(256, 'i'), false},
    };
    for (const auto& [id, plain] : ids) EXPECT_EQ(OptionPayloadDownloader::IsCacheableOptionId(id), plain) << id;
}

TEST(OptionPayloadDownloadTest, SignedLinksStayOutOfTextsAndLogs) {
    Harness h;
    const auto refused = twtest::RefusingLoopbackUrl();
    // The listing carries the right digest for A, so the downloader gets as far as the link, which
    // refuses the connection. The link holds a token in its query and a fragment, neither of which
    // may appear in the log.
    h.fake.Http().Script(
        0, "POST", "/Payload/TOfficial/Direct",
        {twtest::ScriptedReply::Json(R"({"Version":"2.0","Options":[{"Name":"A","Hash":")" + h.fake.Md5Of("A") +
                                     R"(","Url":")" + refused + R"(payloads/A?token=SECRET#frag"}]})")});
    const auto result = h.Download({"A"});
    // The sole listed link is dead, so these bytes must have come another way.
    EXPECT_EQ(result.at("A"), h.fake.PayloadOf("A"));
    EXPECT_EQ(h.CountLogged("Apply phase | direct payload gateway failed host=127.0.0.1: "), 1) << h.Log();
    EXPECT_EQ(h.Log().find("SECRET"), std::string::npos) << h.Log();
    EXPECT_EQ(h.Log().find("frag"), std::string::npos) << h.Log();

    // Calls the link download directly, because the run above swallows its error; here the
    // exception's full text is examined as well.
    const auto failure = twtest::FailureOf([&] { h.downloader->DownloadDirectPayloadBytesAsync(refused + "x?token=SECRET", {}); });
    EXPECT_EQ(failure.FullText().find("SECRET"), std::string::npos) << failure.FullText();
}

// A body of 2000 characters is cut to 500 in the message. A body of nothing but white space is
// dropped together with the colon, so the message ends after the status name.
TEST(OptionPayloadDownloadTest, StatusTextsCutLongBodies) {
    tw::HttpResponse response;
    response.StatusCode = 503;
    response.Body = std::vector<std::uint8_t>(2000, 'x');
    const auto failure = twtest::FailureOf([&] { OptionPayloadDownloader::ThrowStatusCodeAsync(response); });
    EXPECT_EQ(failure.Message(), "503 ServiceUnavailable: " + std::string(500, 'x'));
    EXPECT_EQ(failure.HttpStatus(), 503);
    response.Body = Bytes("  \n");
    EXPECT_EQ(twtest::FailureOf([&] { OptionPayloadDownloader::ThrowStatusCodeAsync(response); }).Message(),
              "503 ServiceUnavailable");
}

TEST(OptionPayloadDownloadTest, ProbesItsOwnLinksWithoutAPrewarm) {
    Harness h(Model(), true);
    const auto result = h.Download({"A", "B"});
    ExpectPayloads(h, result, {"A", "B"});
    // Fetching A and B already takes two link requests, so this is a lower bound that leaves room
    // for probes. The log line checked next is what shows that an order was chosen, and chosen
    // once for both ids.
    EXPECT_GE(h.fake.Requests(FakeRoute::PayloadLink), 2);
    EXPECT_EQ(h.CountLogged("Apply phase | direct payload selected gateway order="), 1) << h.Log();
}

// Hands the downloader to the decode step as its fetch function, so the selected ids go through
// download, decompression and decoding in one pass.
TEST(OptionPayloadDownloadTest, FeedsTheDecodeStep) {
    Harness h;
    tw::ApplyRunState state;
    state.serverSelectedOptions = {"A", "B"};
    tw::DecodeOptionPayloadsAsync(state, h.inputs, h.downloader->Fetch());
    EXPECT_EQ(state.customBundleAdditionsByPath.Find("art/A.dds")->bytes, Bytes("payload of A"));
    EXPECT_EQ(state.optionCount, 2);
}

}  // namespace

namespace {

// Builds a real prewarm in place of the fixed order, and shows that the downloader uses its
// result.
TEST(OptionPayloadDownloadTest, TakesThePrewarmedGatewayOrder) {
    Harness h;
    // Log lines may arrive from the probe's own thread, so the vector is guarded. Both are
    // declared before prewarm and therefore outlive it.
    std::mutex lock;
    std::vector<std::string> prewarmLines;
    tw::PayloadGatewayPrewarm::Dependencies deps;
    deps.SendPayloadGatewayRequest = [&](const std::string& key) {
        return h.client.SendApiWithFallbackAsync("Payload/" + key + "/Gateways", [&](const tw::Uri& uri, std::stop_token token) {
            return tw::SendEmptyPost(h.client.Http(), uri, token);
        });
    };
    deps.DirectPayloadHttp = std::make_shared<tw::CurlGatewayProbeHttp>(
        tw::CurlGatewayProbeHttp::Settings{FakeGameService::CaFile().string()});
    deps.Log = [&](const std::string& line) {
        std::lock_guard guard(lock);
        prewarmLines.push_back(line);
    };
    tw::PayloadGatewayPrewarm prewarm(deps);
    prewarm.StartPayloadGatewayPrewarm("Official");
    // The prewarm was started for "Official", but its state is kept under the key "TOfficial".
    // Waiting for the probe makes sure that an order exists before the download asks for one.
    prewarm.StateFor("TOfficial")->ProbeTask.wait();

    // The Harness's own downloader has the fixed order built in, so a second one is made with the
    // same client and inputs. Its own log is dropped, as the expected line goes to the prewarm's.
    OptionPayloadDownloader downloader({h.client, tw::GatewayOrderOf(prewarm), [](const std::string&) {}}, h.inputs);
    const auto result = downloader.DownloadOptionPayloadsAsync({"A"});
    EXPECT_EQ(result.at("A"), h.fake.PayloadOf("A"));
    // Declared last, this guard is released before prewarm is destroyed, so a line logged during
    // teardown would not block on it.
    std::lock_guard guard(lock);
    EXPECT_TRUE(std::any_of(prewarmLines.begin(), prewarmLines.end(), [](const std::string& line) {
        return line.starts_with("Apply phase | payload using prewarmed gateway order=");
    }));
    // One gateway request in total means that the download reused the prewarm's answer instead of
    // asking again.
    EXPECT_EQ(h.fake.Requests(FakeRoute::Gateways), 1);
}

}  // namespace
