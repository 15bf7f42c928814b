/*
 * Runs service requests against an ordered list of https bases until one answers. The constructor
 * derives the bases and two HTTP clients from the settings; a request then takes its base order
 * from the preferred index, resolves its endpoint for the base at hand and runs each attempt under
 * its own time limit. Failures travel as TwError: transient ones lead to another attempt or the
 * next base, the rest leave at once. A success stores the index of its base, which later requests
 * try first, and records the latency. ExecuteWithTransientRetry shares the classification and the
 * delays but knows no bases.
 */
#include "service/ServiceClient.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <random>
#include <condition_variable>
#include <thread>

#include "core/base/AsciiSpace.h"
#include "service/AttemptTimeLimit.h"
#include "service/TimeLimits.h"

namespace tw {
namespace {

using VuVereZaz::IsAsciiBlank;
using VuVereZaz::ErrorKind;
using VuVereZaz::TwError;

// The text must hold at least one non-blank character: for blank text `first` is npos and substr
// throws std::out_of_range. BuildApiBaseUris drops blank entries before it calls this.
std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return std::string(text.substr(first, last - first + 1));
}

// Starts at the error itself and follows Inner() to the end, so a socket failure wrapped in an
// Http error is still found.
bool ChainHas(const TwError& error, std::initializer_list<ErrorKind> kinds) {
    for (const TwError* e = &error; e != nullptr; e = e->Inner())
        if (std::find(kinds.begin(), kinds.end(), e->Kind()) != kinds.end()) return true;
    return false;
}

// The range is half-open while the distribution includes both ends, hence the - 1. An empty range,
// as with zero jitter, gives the low bound; the lock is needed because all threads share one
// generator.
int Uniform(int lowInclusive, int highExclusive) {
    static std::mutex lock;
    static std::mt19937 generator{std::random_device{}()};
    if (highExclusive <= lowInclusive) return lowInclusive;
    std::lock_guard guard(lock);
    return std::uniform_int_distribution<int>(lowInclusive, highExclusive - 1)(generator);
}

// The status must travel in the error, not just in its text: IsTransientHttpException decides by
// HttpStatus() whether to try again.
TwError StatusFailure(const std::string& message, int status) {
    TwError error(ErrorKind::Http, message);
    error.SetHttpStatus(status);
    return error;
}

}  // namespace

ServiceClient::ServiceClient(ServiceSettings settings) : settings_(std::move(settings)) {
    // Reads settings_, since the parameter has been moved from. A base that does not parse or is
    // not https makes the construction fail.
    apiBaseUris_ = BuildApiBaseUris(settings_);

    HttpClientOptions service;
    service.UserAgent = DefaultUserAgent();
    service.HeadersTimeout = settings_.ServiceClientTimeout;
    service.MaxReplyBytes = settings_.MaxReplyBytes;
    service.TrustedCaFile = settings_.TrustedCaFile;
    http_ = std::make_unique<HttpClient>(service);

    HttpClientOptions direct;
    direct.TotalTimeout = settings_.DirectPayloadTimeout;
    direct.MaxReplyBytes = settings_.MaxReplyBytes;
    direct.TrustedCaFile = settings_.TrustedCaFile;
    directHttp_ = std::make_unique<HttpClient>(direct);
}

// The order is primary, fallback, then additional, and positions in the result are what the
// preferred index refers to. Of several bases with the same authority the first stays, so a host
// listed twice does not get a second round of attempts.
std::vector<Uri> ServiceClient::BuildApiBaseUris(const ServiceSettings& settings) {
    std::vector<std::string> texts;
    if (!IsAsciiBlank(settings.PrimaryApiBaseUrl)) texts.push_back(settings.PrimaryApiBaseUrl);
    if (!IsAsciiBlank(settings.FallbackApiBaseUrl)) texts.push_back(settings.FallbackApiBaseUrl);
    for (const auto& text : settings.AdditionalApiBaseUrls)
        if (!IsAsciiBlank(text)) texts.push_back(text);

    std::vector<Uri> bases;
    for (const auto& text : texts) {
        Uri uri = Uri::ParseAbsolute(Trimmed(text), "service base address");
        if (uri.Scheme() != "https") {
            VuVereZaz::Throw(ErrorKind::UriFormat, "The service base address '" + text + "' is not an https URL.");
        }
        const bool duplicate =
            std::any_of(bases.begin(), bases.end(), [&](const Uri& known) { return known.SameAuthority(uri); });
        if (!duplicate) bases.push_back(std::move(uri));
    }
    return bases;
}

std::vector<int> ServiceClient::GetApiBaseUriAttemptOrder() const {
    const int n = static_cast<int>(apiBaseUris_.size());
    std::vector<int> order;
    if (n == 0) return order;
    // The setter accepts any number, so the index is clamped here; the empty list has to return
    // earlier because the upper bound would be -1. With three bases and index 2 the order is 2, 0,
    // 1.
    const int preferred = std::clamp(PreferredApiBaseUriIndex(), 0, n - 1);
    order.push_back(preferred);
    for (int i = 0; i < n; ++i)
        if (i != preferred) order.push_back(i);
    return order;
}

Uri ServiceClient::ResolveEndpoint(const Uri& base, std::string_view endpoint, std::span<const Uri> knownBases) {
    if (const auto absolute = Uri::TryParseAbsolute(endpoint)) {
        for (const auto& known : knownBases) {
            if (known.SameAuthority(*absolute)) return base.Resolve(absolute->PathAndQuery());
        }
        // A link to a foreign host ignores `base`, so the fallback calls the same address again
        // for each base in its order.
        return *absolute;
    }
    return base.Resolve(endpoint);
}

bool ServiceClient::IsTransientStatus(int statusCode) {
    switch (statusCode) {
        case 0:
        case 408:
        case 429:
        case 500:
        case 502:
        case 503:
        case 504: return true;
        default: return false;
    }
}

// The status is tested first, then the causes: an Http error with a final status such as 403 still
// counts as transient if its chain holds one of these kinds.
bool ServiceClient::IsTransientHttpException(const TwError& error) {
    if (IsTransientStatus(error.HttpStatus())) return true;
    return ChainHas(error, {ErrorKind::Socket, ErrorKind::IO, ErrorKind::EndOfStream, ErrorKind::Authentication});
}

bool ServiceClient::IsTransientAttemptFailure(const TwError& error, bool attemptExpired) const {
    switch (error.Kind()) {
        case ErrorKind::Http: return IsTransientHttpException(error);
        case ErrorKind::IO:
        case ErrorKind::EndOfStream:
        case ErrorKind::Authentication:
        // A client time limit is transient too: a hung host must not hold
        // the request back from the next base.
        case ErrorKind::Timeout: return true;
        // Running out of the attempt's time and a stop by the caller both arrive as Cancelled;
        // only the flag tells them apart, and only the first may be retried.
        case ErrorKind::Cancelled: return attemptExpired;
        default: return false;
    }
}

// `attempt` counts from 1, and attempts past the end of the list reuse its last delay: with delays
// of 200 and 1000 ms, attempts 1, 2 and 3 wait 200, 1000 and 1000 ms plus jitter. A jitter setting
// of 100 adds 0 to 99 ms. An empty list leaves the jitter alone.
std::chrono::milliseconds ServiceClient::GetRetryDelay(int attempt) const {
    const auto& delays = settings_.RetryDelays;
    std::chrono::milliseconds base{0};
    if (!delays.empty()) {
        const auto index = static_cast<std::size_t>(std::clamp(attempt, 1, static_cast<int>(delays.size())) - 1);
        base = delays[index];
    }
    // Settings made in code are not checked like a file: keep the sum and the
    // jitter's range within what the clock and the random source can take.
    const auto jitter = std::min<std::int64_t>(BoundedWait(settings_.RetryJitter).count(), 1 << 30);
    return BoundedWait(BoundedWait(base) + std::chrono::milliseconds(Uniform(0, static_cast<int>(jitter))));
}

void ServiceClient::Sleep(std::chrono::milliseconds delay, std::stop_token cancel) const {
    if (sleeper_) {
        sleeper_(delay);
        return;
    }
    // Only the caller's own token cuts the wait short.
    std::mutex lock;
    std::condition_variable_any wake;
    std::unique_lock guard(lock);
    // The predicate stays false so that a spurious wake-up does not end the wait. A stop request
    // ends it without an error; the ThrowIfCancelled at the top of the callers' loops reports it.
    wake.wait_for(guard, cancel, delay, [] { return false; });
}

void ServiceClient::ExecuteApiWithFallback(std::string_view endpoint, const ServiceOperation& operation,
                                           std::stop_token cancel) {
    ExecuteApiWithFallback(endpoint, operation, cancel, nullptr);
}

void ServiceClient::ExecuteApiWithFallback(std::string_view endpoint, const ServiceOperation& operation,
                                           std::stop_token cancel,
                                           const std::optional<std::chrono::milliseconds>* headersLatency) {
    std::shared_ptr<const TwError> lastError;
    // The order is fixed once per request. Another thread may change the preferred index
    // meanwhile, and reading it again could skip a base or give it the wrong number of attempts.
    const auto order = GetApiBaseUriAttemptOrder();
    const bool single = apiBaseUris_.size() == 1;
    const int preferred = order.empty() ? 0 : order.front();
    for (const int index : order) {
        const Uri uri = ResolveEndpoint(apiBaseUris_[static_cast<std::size_t>(index)], endpoint);
        // With three bases that fail transiently this makes 1 + 2 + 2 = 5 attempts; a single base
        // gets 4.
        const int limit = single ? SingleBaseAttempts : index == preferred ? PreferredBaseAttempts : OtherBaseAttempts;
        for (int attempt = 1; attempt <= limit; ++attempt) {
            VuVereZaz::ThrowIfCancelled(cancel);
            bool transient = false;
            {
                // The inner block ends the time limit before Sleep, so the wait between attempts
                // does not count against it.
                AttemptTimeLimit timeLimit(settings_.HttpRequestTimeout, cancel);
                const auto started = std::chrono::steady_clock::now();
                try {
                    operation(uri, timeLimit.Token());
                    const auto latency =
                        headersLatency != nullptr && headersLatency->has_value()
                            ? **headersLatency
                            : std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                    started);
                    diagnostics_.Record(RouteDiagnostic::For(apiBaseUris_[static_cast<std::size_t>(index)], true,
                                                             latency, settings_));
                    SetPreferredApiBaseUriIndex(index);
                    return;
                } catch (const TwError& error) {
                    // If the caller has stopped too, the attempt does not count as expired: its
                    // Cancelled error then leaves the loop instead of starting another attempt.
                    const bool expired = timeLimit.Expired() && !cancel.stop_requested();
                    if (!IsTransientAttemptFailure(error, expired)) {
                        // Other kinds pass unchanged so that callers can still tell a Json failure
                        // or a cancellation. An Http error gains the address, keeps the original
                        // as its inner error and needs the status copied over by hand.
                        if (error.Kind() != ErrorKind::Http) throw;
                        TwError wrapped(ErrorKind::Http,
                                        "API request failed: " + uri.ToDiagnosticString() + " | " + error.Message(), {},
                                        error.Share());
                        wrapped.SetHttpStatus(error.HttpStatus());
                        throw wrapped;
                    }
                    lastError = error.Share();
                    transient = true;
                }
            }
            // No wait follows the last attempt on a base; the next base is tried at once.
            if (transient && attempt < limit) Sleep(GetRetryDelay(attempt), cancel);
        }
    }
    // Reached only when every attempt failed transiently, with the last such error, or when there
    // was no base and the loop never ran.
    if (lastError) throw TwError(*lastError);
    auto reason = std::make_shared<TwError>(
        ErrorKind::InvalidOperation, std::string("No service base address is set (PrimaryApiBaseUrl in \"") +
                                         ServiceSettingsFileName + "\" in the data folder).");
    throw TwError(ErrorKind::Http, "API request failed.", {}, std::move(reason));
}

HttpResponse ServiceClient::SendApiWithFallbackAsync(std::string_view endpoint, const SendFunction& send,
                                                     std::stop_token cancel) {
    std::optional<HttpResponse> result;
    std::optional<std::chrono::milliseconds> headersLatency;
    ExecuteApiWithFallback(
        endpoint,
        [&](const Uri& uri, std::stop_token token) {
            HttpResponse response = send(uri, token);
            // Turning a transient status into an error is what makes the fallback go on. Other
            // statuses, 404 included, count as an answer: they end the loop and make this base the
            // preferred one.
            if (IsTransientStatus(response.StatusCode)) {
                throw StatusFailure(std::to_string(response.StatusCode) + " " + StatusName(response.StatusCode),
                                    response.StatusCode);
            }
            headersLatency = std::chrono::duration_cast<std::chrono::milliseconds>(response.HeadersElapsed);
            result.emplace(std::move(response));
        },
        cancel, &headersLatency);
    // The fallback either throws or has run the operation to its end, so the result is set here.
    return std::move(*result);
}

std::vector<std::uint8_t> ServiceClient::GetJsonBody(const Uri& uri, std::stop_token token) const {
    HttpRequest request;
    request.Url = uri.ToString();
    // The client's limit covers the whole JSON exchange, not just the headers.
    request.TotalTimeout = settings_.ServiceClientTimeout;
    HttpResponse response = http_->Send(request, token);
    // Unlike SendApiWithFallbackAsync, any status other than success is a failure here, because
    // the body is about to be decoded as T. The caller's loop then retries a 503 and gives up on a
    // 404.
    if (!response.IsSuccessStatusCode()) {
        const std::string reason = response.ReasonPhrase.empty() ? StatusName(response.StatusCode) : response.ReasonPhrase;
        throw StatusFailure("Response status code does not indicate success: " + std::to_string(response.StatusCode) +
                                " (" + reason + ").",
                            response.StatusCode);
    }
    // JSON is UTF-8 unless the reply names another character set.
    return response.TakeBodyUtf8();
}

// Sets no total limit on the request; reading the body is bounded by the attempt's token.
std::string ServiceClient::GetStringWithRetryAsync(std::string_view endpoint, std::stop_token cancel) {
    return ExecuteApiWithFallbackAsync(
        endpoint,
        [this](const Uri& uri, std::stop_token token) {
            HttpRequest request;
            request.Url = uri.ToString();
            HttpResponse response = http_->Send(request, token);
            if (!response.IsSuccessStatusCode()) {
                throw StatusFailure(std::to_string(response.StatusCode) + " " + StatusName(response.StatusCode),
                                    response.StatusCode);
            }
            return response.BodyText();
        },
        cancel);
}

void ServiceClient::ExecuteWithTransientRetry(const std::function<void(std::stop_token)>& operation,
                                              std::stop_token cancel) {
    // The loop needs no end condition: the fourth failure is rethrown below, after at most three
    // waits. Errors leave unwrapped, and neither the preferred base nor the diagnostics change.
    for (int attempt = 1;; ++attempt) {
        VuVereZaz::ThrowIfCancelled(cancel);
        {
            AttemptTimeLimit timeLimit(settings_.HttpRequestTimeout, cancel);
            try {
                operation(timeLimit.Token());
                return;
            } catch (const TwError& error) {
                const bool expired = timeLimit.Expired() && !cancel.stop_requested();
                if (attempt >= SingleBaseAttempts || !IsTransientAttemptFailure(error, expired)) throw;
            }
        }
        Sleep(GetRetryDelay(attempt), cancel);
    }
}

}  // namespace tw
