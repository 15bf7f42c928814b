// Route diagnostics of the service client: what its requests record and what
// a measurement reports, against the loopback service.
#include <gtest/gtest.h>

#include <thread>

#include "service/ConnectionDiagnostics.h"
#include "service/ServiceClient.h"
#include "tests/service/ServiceTestUtil.h"
#include "tests/support/service/ServiceTestSettings.h"

namespace {

using twtest::LoopbackService;
using twtest::ScriptedReply;
using namespace std::chrono_literals;

constexpr const char* HashPath = "/linux-x64/Hash";
const std::string Digest16(16, '\x5a');

TEST(ConnectionDiagnostics, MeasureRecordsTheBaseWithTheTimeUntilItsHeaders) {
    LoopbackService service;
    service.Script(0, "GET", HashPath, {ScriptedReply::Binary(Digest16).Delayed(200ms)});
    auto settings = twtest::ServiceSettingsFor({service.BaseUrl(0)});
    settings.ApiRouteLabel = "Tokyo";
    tw::ServiceClient client(settings);
    ASSERT_FALSE(client.Diagnostics().Last());

    const auto measured = tw::ConnectionDiagnostics::Measure(client, "linux-x64");
    EXPECT_TRUE(measured.Reachable);
    EXPECT_EQ(measured.Host, "127.0.0.1");
    EXPECT_EQ(measured.Label, "Tokyo");
    EXPECT_GE(measured.Latency, 200ms);
    EXPECT_LT(measured.Latency, 1000ms);
    EXPECT_EQ(client.Diagnostics().Last(), measured);
    EXPECT_EQ(service.Count(0, "GET", HashPath), 1);
}

TEST(ConnectionDiagnostics, ARefusedBaseThenAnAnsweringOneRecordsTheAnsweringOne) {
    LoopbackService service;
    service.Script(1, "GET", "/Options/TOfficial/Pro", {ScriptedReply::Json(servicetest::Manifest)});
    tw::ServiceClient client(twtest::ServiceSettingsFor({twtest::RefusingLoopbackUrl(), service.BaseUrl(1)}));

    (void)client.GetStringWithRetryAsync("Options/TOfficial/Pro");
    const auto last = client.Diagnostics().Last();
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->Reachable);
    EXPECT_EQ(last->Host, "127.0.0.2");
    EXPECT_EQ(last->Label, "Singapore");  // an API base
    EXPECT_LT(last->Latency, 1000ms);
}

TEST(ConnectionDiagnostics, AnyStatusIsReachableAndOnlyAFailedMeasurementIsUnreachable) {
    LoopbackService service;
    service.Script(0, "GET", HashPath, {ScriptedReply::WithStatus(404)});
    tw::ServiceClient answering(twtest::ServiceSettingsFor({service.BaseUrl(0)}));
    EXPECT_TRUE(tw::ConnectionDiagnostics::Measure(answering, "linux-x64").Reachable);

    tw::ServiceClient refused(twtest::ServiceSettingsFor({twtest::RefusingLoopbackUrl()}));
    refused.Diagnostics().Record(tw::RouteDiagnostic{"old.test", "Old", true, 5ms});
    const auto failed = tw::ConnectionDiagnostics::Measure(refused, "linux-x64");
    EXPECT_FALSE(failed.Reachable);
    EXPECT_EQ(failed.Host, "127.0.0.1");
    EXPECT_EQ(refused.Diagnostics().Last(), failed);  // the stale figure is gone
}

TEST(ConnectionDiagnostics, WithNoBaseTheMeasurementIsUnreachableAtOnce) {
    auto settings = twtest::ServiceSettingsFor(std::vector<std::string>{});
    settings.PrimaryApiBaseUrl.clear();
    tw::ServiceClient client(settings);
    const auto started = std::chrono::steady_clock::now();
    const auto measured = tw::ConnectionDiagnostics::Measure(client, "linux-x64");
    EXPECT_FALSE(measured.Reachable);
    EXPECT_EQ(measured.Host, "");
    EXPECT_LT(servicetest::MillisecondsSince(started), 100);
}

TEST(ConnectionDiagnostics, ACancelledMeasurementRecordsNothing) {
    LoopbackService service;
    service.Script(0, "GET", HashPath, {ScriptedReply::Binary(Digest16).Delayed(2000ms)});
    tw::ServiceClient client(twtest::ServiceSettingsFor({service.BaseUrl(0)}));
    std::stop_source stop;
    std::jthread canceller([&] {
        std::this_thread::sleep_for(100ms);
        stop.request_stop();
    });
    const auto failure = servicetest::FailureOf([&] { tw::ConnectionDiagnostics::Measure(client, "linux-x64", stop.get_token()); });
    EXPECT_EQ(failure.Kind(), VuVereZaz::ErrorKind::Cancelled);
    EXPECT_FALSE(client.Diagnostics().Last());
}

}  // namespace
