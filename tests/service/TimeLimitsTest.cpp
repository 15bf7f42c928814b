// Limits and waits far beyond any real one behave as "very long", never as
// an overflowed deadline that fires at once.
#include <gtest/gtest.h>

#include <limits>

#include "service/AttemptTimeLimit.h"
#include "service/HttpClient.h"
#include "service/ServiceClient.h"
#include "service/TimeLimits.h"
#include "tests/support/service/ServiceTestSettings.h"

namespace {

using std::chrono::milliseconds;
using twtest::LoopbackService;
using twtest::ScriptedReply;

// In nanoseconds this is about 1e19, more than the 9.22e18 a signed 64-bit count can hold, so a
// plain conversion to a nanosecond deadline would overflow.
constexpr milliseconds kHuge{9'999'999'999'999};
// Already the largest count, so adding even one millisecond to it would overflow.
constexpr milliseconds kLargest{std::numeric_limits<std::int64_t>::max()};

TEST(TimeLimits, HugeRequestLimitsLetASlowReplyArrive) {
    LoopbackService service({"127.0.0.1"});
    // The 300 ms delay gives a wrapped deadline time to cut the request off before the reply
    // arrives.
    service.Script(0, "GET", "/slow", {ScriptedReply::Text("late").Delayed(milliseconds(300))});
    for (const milliseconds limit : {kHuge, kLargest}) {
        tw::HttpClientOptions options;
        options.TrustedCaFile = LoopbackService::CaFile().string();
        options.HeadersTimeout = limit;
        options.TotalTimeout = limit;
        tw::HttpClient http(options);
        tw::HttpRequest request;
        request.Url = service.Url(0, "slow");
        request.TotalTimeout = limit;
        EXPECT_EQ(http.Send(request).BodyText(), "late") << limit.count();
    }
}

TEST(TimeLimits, AHugeAttemptLimitDoesNotExpire) {
    for (const milliseconds limit : {kHuge, kLargest}) {
        tw::AttemptTimeLimit attempt(limit, {});
        // A wrapped deadline would lie in the past, so a short pause is enough for it to show as
        // expired.
        std::this_thread::sleep_for(milliseconds(20));
        EXPECT_FALSE(attempt.Expired()) << limit.count();
        EXPECT_FALSE(attempt.Token().stop_requested()) << limit.count();
    }
}

TEST(TimeLimits, RetryDelaysFromCodeAreBounded) {
    tw::ServiceSettings settings;
    settings.PrimaryApiBaseUrl = "https://127.0.0.1:1/";
    settings.RetryDelays = {kLargest};
    settings.RetryJitter = kLargest;
    const tw::ServiceClient client(settings);
    // Only one delay is configured, so attempt 5 asks beyond the end of the list. The lower bound
    // catches a delay plus jitter that wrapped to a negative value.
    for (int attempt : {1, 5}) {
        const auto delay = client.GetRetryDelay(attempt);
        EXPECT_GE(delay, milliseconds(0));
        EXPECT_LE(delay, tw::kLongestWait);
    }
    // Negative waits become zero, while an ordinary one passes unchanged.
    EXPECT_EQ(tw::BoundedWait(milliseconds(-5)), milliseconds(0));
    EXPECT_EQ(tw::BoundedWait(milliseconds(700)), milliseconds(700));
}

}  // namespace
