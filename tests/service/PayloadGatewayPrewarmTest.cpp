/*
 * Checks that PayloadGatewayPrewarm measures a platform's gateways ahead of time and that later
 * runs can use the result. StartPayloadGatewayPrewarm asks the service for a list of links and
 * probes their gateways in the background, and GetPayloadGatewayOrderAsync takes that order or
 * probes the run's own links. The fixture replaces the service, the gateways, the log and the
 * clock, and Settle waits for the background work before results are compared. The last test runs
 * the same path over the shared service client and TLS loopback hosts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "service/PayloadGatewayPrewarm.h"
#include "service/ServiceEndpoints.h"
#include "service/StartWindowClient.h"
#include "tests/service/GatewayFakes.h"
#include "tests/support/service/LoopbackService.h"
#include "tests/support/Failures.h"

using namespace std::chrono_literals;
using tw::HttpResponse;
using tw::PayloadGatewayPrewarm;
using twtest::FakeGateways;
using twtest::LogLines;

namespace {

using Clock = std::chrono::steady_clock;
using Links = std::vector<std::string>;

HttpResponse Reply(int status, const std::string& body = {}) {
    HttpResponse r;
    r.StatusCode = status;
    r.Body.assign(body.begin(), body.end());
    return r;
}

// Four entries give two gateways: a.example has two links under different spellings, b.example has
// one, and the blank is ignored.
const char* const kGatewayList =
    R"({"UrlExpiresUtc":"2026-03-05T07:08:09.012Z","Urls":["https://a.example/p/1","https://b.example/p/1","","https://A.example/p/2"]})";

// The service's gateway list, scripted per test, with a count of the requests.
class FakeService {
public:
    // Replaces the reply for later requests but does not clear a failure set by FailWith, which
    // would still win.
    void Answer(HttpResponse reply, std::chrono::milliseconds delay = 0ms) {
        std::lock_guard lock(mutex_);
        reply_ = std::move(reply);
        delay_ = delay;
    }
    void FailWith(VuVereZaz::TwError failure) {
        std::lock_guard lock(mutex_);
        failure_ = std::move(failure);
    }
    // Compares keys exactly, including case, and also counts requests that ended in a scripted
    // failure, since the key is stored before the throw.
    int Calls(const std::string& key) const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count(keys_.begin(), keys_.end(), key));
    }
    // The returned function points back to this object, which must outlive any measurement still
    // using it.
    std::function<HttpResponse(const std::string&)> Function() {
        return [this](const std::string& key) {
            HttpResponse reply;
            std::chrono::milliseconds delay;
            {
                // Reply and delay are copied under the lock and the sleep happens outside it, so a
                // slow answer does not block Calls or Answer. A change made during the sleep
                // affects only later requests.
                std::lock_guard lock(mutex_);
                keys_.push_back(key);
                if (failure_) throw *failure_;
                reply = reply_;
                delay = delay_;
            }
            std::this_thread::sleep_for(delay);
            return reply;
        };
    }

private:
    mutable std::mutex mutex_;
    HttpResponse reply_ = Reply(200, kGatewayList);
    std::chrono::milliseconds delay_{0};
    std::optional<VuVereZaz::TwError> failure_;
    std::vector<std::string> keys_;
};

// The callbacks handed to a prewarm refer to these members. Each test keeps its prewarm as a
// local, so it is destroyed before the fixture is.
class PayloadGatewayPrewarmTest : public ::testing::Test {
protected:
    PayloadGatewayPrewarmTest() {
        // The slower gateway comes first in the service's list, so a measured order of b, a cannot
        // be mistaken for the server's order. Only runLinks names run.example, so seeing it means
        // that a run probed for itself.
        gateways->Set("a.example", FakeGateways::Responds(150ms))
            .Set("b.example", FakeGateways::Responds(0ms))
            .Set("run.example", FakeGateways::Responds(0ms));
    }

    std::unique_ptr<PayloadGatewayPrewarm> Make() {
        PayloadGatewayPrewarm::Dependencies deps;
        deps.SendPayloadGatewayRequest = service.Function();
        deps.DirectPayloadHttp = gateways;
        deps.Log = log.Sink();
        // Age is judged by the test's clock, so minutes pass without waiting. The lock is there
        // because a measurement may read the clock on another thread while Advance moves it.
        deps.UtcNow = [this] {
            std::lock_guard lock(clockMutex);
            return now;
        };
        return std::make_unique<PayloadGatewayPrewarm>(std::move(deps));
    }

    void Advance(std::chrono::system_clock::duration by) {
        std::lock_guard lock(clockMutex);
        now += by;
    }

    // Waits (bounded) for the platform's measurement to end.
    static void Settle(const PayloadGatewayPrewarm& prewarm, const std::string& key) {
        const auto state = prewarm.StateFor(key);
        // A failed ASSERT leaves only this helper, not the calling test, which goes on with its
        // next line.
        ASSERT_TRUE(state);
        // A future becomes ready with a value or with an exception, so failed measurements settle
        // here too.
        ASSERT_EQ(state->ProbeTask.wait_for(10s), std::future_status::ready);
    }

    FakeService service;
    std::shared_ptr<FakeGateways> gateways = std::make_shared<FakeGateways>();
    LogLines log;
    std::mutex clockMutex;
    std::chrono::system_clock::time_point now = std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 20000);
    // The blank link is ignored, which leaves run.example as the only gateway a run can find on
    // its own.
    const Links runLinks = {"https://run.example/x", " "};
};

TEST_F(PayloadGatewayPrewarmTest, OneMeasurementPerPlatformInFourMinutes) {
    auto prewarm = Make();
    prewarm->StartPayloadGatewayPrewarm("Official");
    prewarm->StartPayloadGatewayPrewarm("Official");  // still running
    Settle(*prewarm, "TOfficial");
    // At 3:59 the measurement is still reused, and one second later, at exactly 4:00, a start
    // replaces it. The clock stands still while measuring, so counting from start or end makes no
    // difference here.
    Advance(3min + 59s);
    prewarm->StartPayloadGatewayPrewarm("Official");  // finished and young
    EXPECT_EQ(service.Calls("TOfficial"), 1);

    Advance(1s);
    prewarm->StartPayloadGatewayPrewarm("Official");
    Settle(*prewarm, "TOfficial");
    EXPECT_EQ(service.Calls("TOfficial"), 2);

    // Each platform has its own measurement; an unknown name starts none.
    prewarm->StartPayloadGatewayPrewarm("Test");
    Settle(*prewarm, "Test");
    EXPECT_EQ(service.Calls("Test"), 1);
    // Platform names must match in case, unlike the keys used to look up a state.
    EXPECT_EQ(twtest::FailureOf([&] { prewarm->StartPayloadGatewayPrewarm("official"); }).Kind(),
              VuVereZaz::ErrorKind::ArgumentOutOfRange);
}

TEST_F(PayloadGatewayPrewarmTest, AFailedMeasurementIsReplacedAtOnce) {
    // The body is valid JSON but holds no list, so the measurement fails although the status is
    // 200.
    service.Answer(Reply(200, "null"));
    auto prewarm = Make();
    prewarm->StartPayloadGatewayPrewarm("Hotcool");
    Settle(*prewarm, "THotcool");
    EXPECT_TRUE(log.Has("Gateway prewarm failed for THotcool: Empty payload gateway response."));

    service.Answer(Reply(200, kGatewayList));
    // The clock has not moved since the first start, so the second request is made because of the
    // failure, not because of age.
    prewarm->StartPayloadGatewayPrewarm("Hotcool");
    Settle(*prewarm, "THotcool");
    EXPECT_EQ(service.Calls("THotcool"), 2);
    EXPECT_EQ(prewarm->StateFor("THotcool")->ProbeTask.get(), (Links{"b.example", "a.example"}));
}

TEST_F(PayloadGatewayPrewarmTest, AMeasurementIsLoggedAndServesRunsOfThatPlatform) {
    auto prewarm = Make();
    prewarm->StartPayloadGatewayPrewarm("Official");
    Settle(*prewarm, "TOfficial");
    const auto lines = log.Lines();
    // One line for the server's hosts, four from the selector behind a platform prefix, and one
    // for completion. The first counts links, hence a.example:2, while the second counts gateways.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "Gateway prewarm | TOfficial server hosts=a.example:2, b.example:1");
    EXPECT_EQ(lines[1], "Gateway prewarm | TOfficial probing gateways=2, hosts=a.example, b.example");
    EXPECT_TRUE(lines[2].starts_with("Gateway prewarm | TOfficial gateway probe ok host=b.example, status=PartialContent"));
    EXPECT_TRUE(lines[3].starts_with("Gateway prewarm | TOfficial gateway probe ok host=a.example, status=PartialContent"));
    EXPECT_EQ(lines[4], "Gateway prewarm | TOfficial gateway order=b.example, a.example");
    // The expiry is the one from the list, with its .012 written out to seven digits.
    EXPECT_EQ(lines[5], "Gateway prewarm complete | platform=TOfficial, gateways=2, expires=2026-03-05T07:08:09.0120000Z");

    // Keys differing in case share the state; the run probes nothing itself.
    log.Clear();
    const auto requestsBefore = gateways->Requests().size();
    // The answer names gateways that are absent from runLinks, which shows that it comes from the
    // measurement. The unchanged request count below confirms that run.example was not probed.
    EXPECT_EQ(prewarm->GetPayloadGatewayOrderAsync("tofficial", runLinks, {}), (Links{"b.example", "a.example"}));
    EXPECT_EQ(log.Lines(), Links{"Apply phase | payload using prewarmed gateway order=b.example, a.example"});
    EXPECT_EQ(gateways->Requests().size(), requestsBefore);
}

TEST_F(PayloadGatewayPrewarmTest, WithoutAUsableMeasurementARunProbesItsOwnLinks) {
    using VuVereZaz::ErrorKind;
    using VuVereZaz::TwError;
    const std::string ownProbe = "Apply phase | payload probing apply URLs because prewarm was unavailable.";
    const struct {
        const char* name;
        // Each case sets either a reply or a failure, never both.
        std::optional<HttpResponse> reply;
        std::optional<TwError> failure;
        // An empty value means that the line is not checked, not that the log must lack it.
        std::optional<std::string> prewarmLine;  // besides the run's own lines
        // Used by the undecodable list alone, whose error is looked for among the lines of the run
        // and not among those of the prewarm.
        std::optional<std::string> runLine;
    } cases[] = {
        {"no gateways for the platform (404)", Reply(404), std::nullopt, std::nullopt, std::nullopt},
        {"refused by the service", Reply(403), std::nullopt, "Gateway prewarm skipped for TOfficial: 403 Forbidden",
         std::nullopt},
        {"service unreachable", std::nullopt, TwError(ErrorKind::Http, "Connection refused."),
         "Gateway prewarm skipped for TOfficial: Connection refused.", std::nullopt},
        {"an empty list", Reply(200, R"({"Urls":[]})"), std::nullopt, std::nullopt, std::nullopt},
        {"an undecodable list", Reply(200, R"({"Urls":"x"})"), std::nullopt, std::nullopt,
         "Gateway prewarm failed, probing apply URLs: The JSON value could not be converted to "
         "System.Collections.Generic.List`1[System.String]. Path: $.Urls."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new service for each case keeps a scripted failure from leaking into the next one. It
        // is declared before the prewarm, so it is also destroyed after it.
        FakeService caseService;
        if (c.reply) caseService.Answer(*c.reply);
        if (c.failure) caseService.FailWith(*c.failure);
        // The log belongs to the fixture and is shared by all cases, so lines from the previous
        // case could otherwise satisfy the checks below.
        log.Clear();
        PayloadGatewayPrewarm::Dependencies deps;
        deps.SendPayloadGatewayRequest = caseService.Function();
        deps.DirectPayloadHttp = gateways;
        deps.Log = log.Sink();
        PayloadGatewayPrewarm prewarm(std::move(deps));
        prewarm.StartPayloadGatewayPrewarm("Official");
        // Waiting here makes the run meet a finished measurement, so the result does not depend on
        // how long a run waits for a running one.
        Settle(prewarm, "TOfficial");

        // Never fails: a broken prewarm costs the run only its own probe.
        const auto order = prewarm.GetPayloadGatewayOrderAsync("TOfficial", runLinks, {});
        EXPECT_EQ(order, Links{"run.example"});
        const auto lines = log.Lines();
        if (c.prewarmLine) {
            EXPECT_TRUE(log.Has(*c.prewarmLine)) << lines.front();
        }
        if (c.runLine) {
            EXPECT_TRUE(log.Has(*c.runLine)) << lines.back();
        }
        EXPECT_TRUE(log.Has(ownProbe));
        EXPECT_TRUE(log.Has("Apply phase | payload probing gateways=1, hosts=run.example"));
        EXPECT_TRUE(log.Has("Apply phase | payload gateway order=run.example"));
    }

    // Never started at all.
    log.Clear();
    auto prewarm = Make();
    // No state exists for this key, so the notice about the run's own probe is the very first
    // line.
    EXPECT_EQ(prewarm->GetPayloadGatewayOrderAsync("TTencent", runLinks, {}), Links{"run.example"});
    EXPECT_EQ(log.Lines().front(), ownProbe);
}

TEST_F(PayloadGatewayPrewarmTest, ARunWaitsHalfASecondForARunningMeasurement) {
    // The reply takes three times as long as a run is willing to wait, so the measurement is
    // certain to be unfinished when the run gives up.
    service.Answer(Reply(200, kGatewayList), 1500ms);
    auto prewarm = Make();
    prewarm->StartPayloadGatewayPrewarm("Official");

    const auto started = Clock::now();
    EXPECT_EQ(prewarm->GetPayloadGatewayOrderAsync("TOfficial", runLinks, {}), Links{"run.example"});
    const auto waited = Clock::now() - started;
    // The lower bound leaves 50 ms of slack below the half second. The upper one stays under the
    // 1500 ms reply, so a run that waited for the measurement would fail; its own probe has no
    // scripted delay and adds little.
    EXPECT_GE(waited, 450ms);
    EXPECT_LT(waited, 1400ms);
    EXPECT_TRUE(log.Has("Apply phase | payload probing apply URLs because prewarm was unavailable."));

    // The measurement goes on and serves the next run.
    Settle(*prewarm, "TOfficial");
    EXPECT_EQ(prewarm->GetPayloadGatewayOrderAsync("TOfficial", runLinks, {}), (Links{"b.example", "a.example"}));
    // A single request shows that the run that gave up neither cancelled nor restarted the
    // measurement.
    EXPECT_EQ(service.Calls("TOfficial"), 1);
}

// Links are counted by gateway key, so spellings that differ in case add up: three for a.example,
// one for b.example. Blanks are not counted, and none is printed when nothing remains.
TEST(PayloadGatewayPrewarm, SummarizeGatewayHosts) {
    const struct {
        Links links;
        const char* summary;
    } cases[] = {
        {{}, "none"},
        {{"", "  "}, "none"},
        {{"https://a.example/1", "https://a.example/2", "https://b.example/1", "https://A.EXAMPLE/3"},
         "a.example:3, b.example:1"},
        {{"https://h.example/1", "", "https://h.example/2"}, "h.example:2"},
        {{"relative/x", "relative/x"}, "relative/x:2"},
    };
    for (const auto& c : cases) EXPECT_EQ(PayloadGatewayPrewarm::SummarizeGatewayHosts(c.links), c.summary);
}

// The real road: the shared service client asks the loopback service for the
// list, and the probes run against loopback gateways over TLS.
TEST(PayloadGatewayPrewarmLoopback, TwoPrewarmsInsideTheWindowAskTheServiceOnce) {
    twtest::LoopbackService hosts;
    using twtest::ScriptedReply;
    const std::string body = std::string(262'144, 'p');
    hosts.Script(1, "GET", "/g/fast.bin", {ScriptedReply::Binary(body).Delayed(20ms)});
    hosts.Script(2, "GET", "/g/slow.bin", {ScriptedReply::Binary(body).Delayed(400ms)});
    hosts.Script(0, "POST", "/Payload/TOfficial/Gateways",
                 {ScriptedReply::Json(R"({"Urls":[")" + hosts.Url(2, "g/slow.bin") + R"(",")" +
                                      hosts.Url(1, "g/fast.bin") + R"("]})")});
    tw::ServiceSettings settings;
    settings.PrimaryApiBaseUrl = hosts.BaseUrl(0);
    settings.TrustedCaFile = twtest::LoopbackService::CaFile().string();
    // Configure is a static call and nothing passes the settings on to the prewarm, so it must
    // come before the first request is sent.
    tw::StartWindowClient::Configure(settings);

    LogLines log;
    auto deps = PayloadGatewayPrewarm::StartWindowDependencies();
    // Only the log is replaced; the service request and the probe client stay the real ones.
    deps.Log = log.Sink();
    PayloadGatewayPrewarm prewarm(std::move(deps));
    prewarm.StartPayloadGatewayPrewarm("Official");
    // This start meets a measurement that was just begun, and the one further down meets a
    // finished, young one. Neither may send a second request.
    prewarm.StartPayloadGatewayPrewarm("Official");
    const auto state = prewarm.StateFor("TOfficial");
    ASSERT_TRUE(state);
    ASSERT_EQ(state->ProbeTask.wait_for(10s), std::future_status::ready);
    prewarm.StartPayloadGatewayPrewarm("Official");

    EXPECT_EQ(hosts.Count(0, "POST", "/Payload/TOfficial/Gateways"), 1);
    EXPECT_EQ(state->ProbeTask.get(), (Links{"127.0.0.2", "127.0.0.3"}));
    // The run brings no links of its own, so there is nothing to fall back on and the order has to
    // come from the measurement.
    EXPECT_EQ(prewarm.GetPayloadGatewayOrderAsync("TOfficial", {}, {}), (Links{"127.0.0.2", "127.0.0.3"}));
    // Without an expiry the list's date-time is the default one, never read as UTC.
    EXPECT_TRUE(log.Has("Gateway prewarm complete | platform=TOfficial, gateways=2, expires=0001-01-01T00:00:00.0000000"))
        << log.Lines().back();
}

}  // namespace
