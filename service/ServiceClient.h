// The service client: an ordered list of service bases, the base that
// answered last tried first, each attempt limited in time, transient
// failures retried or sent to the next base, final ones passed on.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/base/TwError.h"
#include "service/ConnectionDiagnostics.h"
#include "service/HttpClient.h"
#include "service/ServiceJson.h"
#include "service/ServiceSettings.h"
#include "service/Uri.h"

namespace tw {

using ServiceOperation = std::function<void(const Uri& uri, std::stop_token token)>;
using SendFunction = std::function<HttpResponse(const Uri& uri, std::stop_token token)>;

class ServiceClient {
public:
    // With one base it gets all attempts; with several, the preferred base
    // gets one and every other base two.
    static constexpr int SingleBaseAttempts = 4;
    static constexpr int PreferredBaseAttempts = 1;
    static constexpr int OtherBaseAttempts = 2;

    explicit ServiceClient(ServiceSettings settings);

    const ServiceSettings& Settings() const { return settings_; }
    const std::vector<Uri>& ApiBaseUris() const { return apiBaseUris_; }
    static std::vector<Uri> BuildApiBaseUris(const ServiceSettings& settings);

    int PreferredApiBaseUriIndex() const { return preferredApiBaseUriIndex_.load(std::memory_order_relaxed); }
    void SetPreferredApiBaseUriIndex(int index) { preferredApiBaseUriIndex_.store(index, std::memory_order_relaxed); }
    std::vector<int> GetApiBaseUriAttemptOrder() const;

    // A relative endpoint is resolved against `base`; an absolute one on a
    // known base keeps its path, query and fragment but moves to `base`; any
    // other absolute link is returned unchanged.
    static Uri ResolveEndpoint(const Uri& base, std::string_view endpoint, std::span<const Uri> knownBases);
    Uri ResolveEndpoint(const Uri& base, std::string_view endpoint) const {
        return ResolveEndpoint(base, endpoint, apiBaseUris_);
    }

    // The fallback over the bases. `cancel` stops the whole operation.
    void ExecuteApiWithFallback(std::string_view endpoint, const ServiceOperation& operation,
                                std::stop_token cancel = {});

    template <class Operation>
    auto ExecuteApiWithFallbackAsync(std::string_view endpoint, Operation&& operation, std::stop_token cancel = {}) {
        using Result = std::invoke_result_t<Operation&, const Uri&, std::stop_token>;
        std::optional<Result> result;
        ExecuteApiWithFallback(
            endpoint, [&](const Uri& uri, std::stop_token token) { result.emplace(operation(uri, token)); }, cancel);
        return std::move(*result);
    }

    // The response of `send`, whatever its status, unless the status is
    // transient: then the attempt fails and is retried or moved on.
    HttpResponse SendApiWithFallbackAsync(std::string_view endpoint, const SendFunction& send,
                                          std::stop_token cancel = {});

    // GET the endpoint and decode a success reply as T.
    template <class T>
    T GetFromJsonApiWithFallbackAsync(std::string_view endpoint, std::stop_token cancel = {}) {
        return ExecuteApiWithFallbackAsync(
            endpoint,
            [this](const Uri& uri, std::stop_token token) { return DeserializeBody<T>(GetJsonBody(uri, token)); },
            cancel);
    }

    std::string GetStringWithRetryAsync(std::string_view endpoint, std::stop_token cancel = {});

    // Retries on transient failures without changing bases.
    void ExecuteWithTransientRetry(const std::function<void(std::stop_token)>& operation, std::stop_token cancel = {});

    template <class Operation>
    auto ExecuteWithTransientRetryAsync(Operation&& operation, std::stop_token cancel = {}) {
        using Result = std::invoke_result_t<Operation&, std::stop_token>;
        std::optional<Result> result;
        ExecuteWithTransientRetry([&](std::stop_token token) { result.emplace(operation(token)); }, cancel);
        return std::move(*result);
    }

    std::chrono::milliseconds GetRetryDelay(int attempt) const;

    // statusCode 0 stands for "no status".
    static bool IsTransientStatus(int statusCode);
    static bool IsTransientHttpException(const VuVereZaz::TwError& error);

    // The shared service client (User-Agent, header time limit) and the
    // direct-download client (no default headers, overall time limit).
    HttpClient& Http() const { return *http_; }
    HttpClient& DirectPayloadHttp() const { return *directHttp_; }

    // The last base that answered and how fast; every successful attempt of
    // the fallback is recorded.
    ConnectionDiagnostics& Diagnostics() const { return diagnostics_; }

    // Replaces the wait between attempts (tests measure or record it).
    void SetRetrySleeper(std::function<void(std::chrono::milliseconds)> sleeper) { sleeper_ = std::move(sleeper); }

private:
    // `headersLatency`, when the operation sets it, is the recorded figure;
    // otherwise the attempt's duration is.
    void ExecuteApiWithFallback(std::string_view endpoint, const ServiceOperation& operation, std::stop_token cancel,
                                const std::optional<std::chrono::milliseconds>* headersLatency);
    std::vector<std::uint8_t> GetJsonBody(const Uri& uri, std::stop_token token) const;
    bool IsTransientAttemptFailure(const VuVereZaz::TwError& error, bool attemptExpired) const;
    void Sleep(std::chrono::milliseconds delay, std::stop_token cancel) const;

    ServiceSettings settings_;
    std::vector<Uri> apiBaseUris_;
    std::atomic<int> preferredApiBaseUriIndex_{0};
    std::unique_ptr<HttpClient> http_;
    std::unique_ptr<HttpClient> directHttp_;
    std::function<void(std::chrono::milliseconds)> sleeper_;
    mutable ConnectionDiagnostics diagnostics_;
};

}  // namespace tw
