// Service settings that point the client at a loopback service: the given
// hosts as bases in that order, the test CA trusted, retry waits shrunk to
// a millisecond (tests that check the real waits set them back).
#pragma once

#include <string>
#include <vector>

#include "service/ServiceSettings.h"
#include "tests/support/service/LoopbackService.h"

namespace twtest {

inline tw::ServiceSettings ServiceSettingsFor(const std::vector<std::string>& baseUrls) {
    tw::ServiceSettings settings;
    if (!baseUrls.empty()) settings.PrimaryApiBaseUrl = baseUrls[0];
    if (baseUrls.size() > 1) settings.FallbackApiBaseUrl = baseUrls[1];
    for (std::size_t i = 2; i < baseUrls.size(); ++i) settings.AdditionalApiBaseUrls.push_back(baseUrls[i]);
    settings.TrustedCaFile = LoopbackService::CaFile().string();
    settings.RetryDelays = {std::chrono::milliseconds(1)};
    settings.RetryJitter = std::chrono::milliseconds(0);
    settings.HttpRequestTimeout = std::chrono::milliseconds(10'000);
    settings.ServiceClientTimeout = std::chrono::milliseconds(10'000);
    settings.DirectPayloadTimeout = std::chrono::milliseconds(10'000);
    return settings;
}

inline tw::ServiceSettings ServiceSettingsFor(const LoopbackService& service) {
    std::vector<std::string> bases;
    for (int host = 0; host < service.HostCount(); ++host) bases.push_back(service.BaseUrl(host));
    return ServiceSettingsFor(bases);
}

// An https URL on a loopback port where nothing listens (connections are refused).
std::string RefusingLoopbackUrl(const std::string& address = "127.0.0.1");

}  // namespace twtest
