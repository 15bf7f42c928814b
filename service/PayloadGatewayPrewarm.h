// Measures a platform's payload gateways in the background as soon as the
// platform is selected, so that an apply run finds a gateway order ready.
// The main window owns one instance; every log line goes to the main log.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "service/GatewayProbeHttp.h"
#include "service/GatewaySelector.h"
#include "service/HttpClient.h"

namespace tw {

struct PayloadGatewayPrewarmState {
    std::shared_future<std::vector<std::string>> ProbeTask;  // gateway keys, fastest first, or empty
    std::chrono::system_clock::time_point StartedUtc;
};

class PayloadGatewayPrewarm {
public:
    static constexpr std::chrono::minutes ReuseWindow{4};
    static constexpr std::chrono::milliseconds RunWaitLimit{500};

    struct Dependencies {
        // POST "Payload/" + key + "/Gateways" through the service client's
        // base fallback. Fails as the service client does.
        std::function<HttpResponse(const std::string& platformKey)> SendPayloadGatewayRequest;
        // The download client every probe runs on.
        std::shared_ptr<IGatewayProbeHttp> DirectPayloadHttp;
        // The main log by default.
        std::function<void(const std::string& line)> Log;
        // The wall clock by default; tests set their own.
        std::function<std::chrono::system_clock::time_point()> UtcNow;
        std::chrono::milliseconds ProbeTimeLimit = GatewaySelector::ProbeTimeLimit;
    };

    // The gateway list from the shared service client (StartWindowClient), and
    // probes with the direct-download client's trusted certificates.
    static Dependencies StartWindowDependencies();

    explicit PayloadGatewayPrewarm(Dependencies dependencies);

    // Starts measuring the platform's gateways in the background unless a
    // measurement younger than ReuseWindow is running or has a result.
    // Returns at once. `platformName`: "Official", "Hotcool", "Tencent", "Test".
    void StartPayloadGatewayPrewarm(std::string_view platformName);

    // The order for a run's links: the prewarmed one when it is ready within
    // RunWaitLimit and not empty, else a probe of the run's own links. Never
    // fails: a failed prewarm only costs the run its own probe.
    std::vector<std::string> GetPayloadGatewayOrderAsync(std::string_view platformKey,
                                                         std::span<const std::string> links, std::stop_token token);

    // "a.example:3, b.example:1": each host of the non-blank links with its
    // number of links, in order of first appearance; "none" without links.
    static std::string SummarizeGatewayHosts(std::span<const std::string> links);

    // The body of one prewarm: the gateway list, then its probe. Service
    // failures are logged and give an empty order.
    std::vector<std::string> ProbePayloadGatewaysAsync(const std::string& platformKey, std::stop_token token) const;

    HttpResponse SendPayloadGatewayRequestAsync(const std::string& platformKey) const;

    // 404: no gateways (empty order); another unsuccessful status: an Http
    // failure; else the body's links probed.
    std::vector<std::string> ReadGatewayProbeResponseAsync(const std::string& platformKey,
                                                           const HttpResponse& response,
                                                           std::stop_token token) const;

    // The platform's state, if a prewarm was ever started for it.
    std::optional<PayloadGatewayPrewarmState> StateFor(std::string_view platformKey) const;

private:
    std::shared_ptr<const Dependencies> deps_;
    mutable std::mutex payloadGatewayPrewarmLock_;
    // Keyed by the platform key in lower case: keys differing in case share a state.
    std::map<std::string, PayloadGatewayPrewarmState> payloadGatewayPrewarmByPlatform_;
};

}  // namespace tw
