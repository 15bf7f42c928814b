// The process-wide service client under the start window's names. The window
// itself lives in the window layer; it and every other caller reach the
// service through these static members, which need no window instance.
//
// The client is built on first use from "service.json" in the data folder
// (Configure replaces it, for start-up code and tests). When that file cannot
// be used, every operation fails with the reason instead.
#pragma once

#include <memory>
#include <span>
#include <stop_token>
#include <string_view>

#include "service/ServiceClient.h"

namespace tw {

class StartWindowClient {
public:
    StartWindowClient() = delete;

    // The shared client; loads the settings file on first use.
    static std::shared_ptr<ServiceClient> Client();
    static void Configure(ServiceSettings settings);
    // Drops the client; the next use reads the settings file again.
    static void Reset();

    static std::vector<Uri> ApiBaseUris() { return Client()->ApiBaseUris(); }
    static std::vector<int> GetApiBaseUriAttemptOrder() { return Client()->GetApiBaseUriAttemptOrder(); }
    static Uri ResolveEndpoint(const Uri& base, std::string_view endpoint) {
        return Client()->ResolveEndpoint(base, endpoint);
    }
    static Uri ResolveEndpoint(const Uri& base, std::string_view endpoint, std::span<const Uri> knownBases) {
        return ServiceClient::ResolveEndpoint(base, endpoint, knownBases);
    }

    template <class Operation>
    static auto ExecuteApiWithFallbackAsync(std::string_view endpoint, Operation&& operation,
                                            std::stop_token cancel = {}) {
        return Client()->ExecuteApiWithFallbackAsync(endpoint, std::forward<Operation>(operation), cancel);
    }
    static HttpResponse SendApiWithFallbackAsync(std::string_view endpoint, const SendFunction& send,
                                                 std::stop_token cancel = {}) {
        return Client()->SendApiWithFallbackAsync(endpoint, send, cancel);
    }
    template <class T>
    static T GetFromJsonApiWithFallbackAsync(std::string_view endpoint, std::stop_token cancel = {}) {
        return Client()->GetFromJsonApiWithFallbackAsync<T>(endpoint, cancel);
    }
    static std::string GetStringWithRetryAsync(std::string_view endpoint, std::stop_token cancel = {}) {
        return Client()->GetStringWithRetryAsync(endpoint, cancel);
    }
    template <class Operation>
    static auto ExecuteWithTransientRetryAsync(Operation&& operation, std::stop_token cancel = {}) {
        return Client()->ExecuteWithTransientRetryAsync(std::forward<Operation>(operation), cancel);
    }
    static std::chrono::milliseconds GetRetryDelay(int attempt) { return Client()->GetRetryDelay(attempt); }
    static bool IsTransientStatus(int statusCode) { return ServiceClient::IsTransientStatus(statusCode); }
    static bool IsTransientHttpException(const VuVereZaz::TwError& error) {
        return ServiceClient::IsTransientHttpException(error);
    }

    // A body-less POST on the shared client, the send function of the
    // gateway-list, restore and profile requests.
    static HttpResponse SendEmptyPostAsync(const Uri& uri, std::stop_token token);

    // The shared service client, and the direct-download client of payload
    // links, restore-index links and gateway probes.
    static HttpClient& Http() { return Client()->Http(); }
    static HttpClient& DirectPayloadHttp() { return Client()->DirectPayloadHttp(); }
};

}  // namespace tw
