/*
 * Asks the service for a platform's gateway links, measures them, and keeps the resulting order
 * for a later apply run. StartPayloadGatewayPrewarm starts a detached thread that goes through
 * RunPrewarm and ReadGatewayList and delivers the order, or the exception, through a promise.
 * GetPayloadGatewayOrderAsync waits a short time on the matching shared future and otherwise
 * probes the links it was given. The map of states is guarded by one mutex, while the threads
 * touch only their promise and the immutable dependencies.
 */
#include "service/PayloadGatewayPrewarm.h"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <thread>

#include "core/base/TwError.h"
#include "common/log/MainLog.h"
#include "common/log/TextFormat.h"
#include "service/ServiceBodies.h"
#include "service/ServiceEndpoints.h"
#include "service/ServicePlatforms.h"
#include "service/StartWindowClient.h"

namespace tw {

using VuVereZaz::ErrorKind;
using VuVereZaz::Throw;
using VuVereZaz::TwError;

namespace {

// The cast to unsigned char is needed because std::tolower has undefined behaviour for the
// negative values a plain char can hold.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::vector<std::string> NonBlank(std::span<const std::string> links) {
    std::vector<std::string> out;
    for (const auto& link : links) {
        if (!GatewaySelector::IsBlank(link)) out.push_back(link);
    }
    return out;
}

// Kinds that mean the service could not be asked; the prewarm then simply
// has no order to offer.
bool IsServiceUnavailable(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::Http:
        case ErrorKind::IO:
        case ErrorKind::Cancelled:
        case ErrorKind::UnauthorizedAccess:
        case ErrorKind::Socket:
        case ErrorKind::Timeout: return true;
        default: return false;
    }
}

// A task still running counts as not failed, and the zero wait keeps get() from blocking on it.
// RunPrewarm turns an unreachable service into an empty list, so that case is no failure here and
// the empty result is reused until it ages out.
bool HasFailed(const std::shared_future<std::vector<std::string>>& task) {
    if (task.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    try {
        task.get();
        return false;
    } catch (...) {
        return true;
    }
}

// True when the task finished within `limit`; a stop request ends the wait early.
bool WaitForTask(const std::shared_future<std::vector<std::string>>& task, std::chrono::milliseconds limit,
                 const std::stop_token& token) {
    // A future cannot be woken by a stop token, so the wait is cut into slices of at most 10 ms
    // with a look at the token between them.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (task.wait_for(std::chrono::seconds(0)) == std::future_status::ready) return true;
        const auto now = std::chrono::steady_clock::now();
        if (token.stop_requested() || now >= deadline) return false;
        // With 4 ms left the slice is 4 ms, so the wait does not run on to a full 10 ms. The
        // template argument is needed because the two durations have different types.
        const auto slice = std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(10));
        if (task.wait_for(slice) == std::future_status::ready) return true;
    }
}

// For a body of one space, null and a line feed, the first position is 1 and the last is 4, so
// four characters are compared. An empty or blank body returns false and is left to the
// deserializer.
bool IsJsonNull(const std::vector<std::uint8_t>& body) {
    std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return false;
    text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    return text == "null";
}

std::vector<std::string> ReadGatewayList(const PayloadGatewayPrewarm::Dependencies& deps, const std::string& key,
                                         const HttpResponse& response, const std::stop_token& token) {
    const int status = response.StatusCode;
    if (status == 404) return {};  // no gateways for this platform
    if (!response.IsSuccessStatusCode()) {
        TwError failure(ErrorKind::Http, std::to_string(status) + " " + StatusName(status));
        failure.SetHttpStatus(status);
        throw failure;
    }
    // Checked before DeserializeBody, so that a literal null ends as InvalidOperation. RunPrewarm
    // does not count that kind as an unavailable service and passes it on.
    if (IsJsonNull(response.Body)) Throw(ErrorKind::InvalidOperation, "Empty payload gateway response.");
    const auto body = DeserializeBody<PayloadGatewayResponseBody>(response.Body);
    VuVereZaz::ThrowIfCancelled(token);

    deps.Log("Gateway prewarm | " + key + " server hosts=" + PayloadGatewayPrewarm::SummarizeGatewayHosts(body.Urls));
    const auto links = NonBlank(body.Urls);
    const auto log = [&](const std::string& line) { deps.Log("Gateway prewarm | " + key + " " + line); };
    auto order = GatewaySelector::ProbeGatewayOrderAsync(links, *deps.DirectPayloadHttp, log, token, {},
                                                         deps.ProbeTimeLimit);
    deps.Log("Gateway prewarm complete | platform=" + key +
             ", gateways=" + FormatN0(static_cast<std::int64_t>(order.size())) +
             ", expires=" + body.UrlExpiresUtc.ToIso8601());
    return order;
}

std::vector<std::string> RunPrewarm(const PayloadGatewayPrewarm::Dependencies& deps, const std::string& key,
                                    const std::stop_token& token) {
    try {
        const auto response = deps.SendPayloadGatewayRequest(key);
        return ReadGatewayList(deps, key, response, token);
    } catch (const TwError& e) {
        // A 503, for example, arrives as an Http failure and ends as an empty order, a normal
        // result for the promise. Other kinds are rethrown, so HasFailed sees them and the next
        // start may try again at once.
        if (IsServiceUnavailable(e.Kind())) {
            deps.Log("Gateway prewarm skipped for " + key + ": " + MainWindowLog::LogText(e.Message()));
            return {};
        }
        deps.Log("Gateway prewarm failed for " + key + ": " + MainWindowLog::LogText(e.Message()));
        throw;
    } catch (const std::exception& e) {
        deps.Log("Gateway prewarm failed for " + key + ": " + MainWindowLog::LogText(e.what()));
        throw;
    }
}

}  // namespace

PayloadGatewayPrewarm::PayloadGatewayPrewarm(Dependencies dependencies) {
    if (!dependencies.DirectPayloadHttp) Throw(ErrorKind::ArgumentNull, "No download client.", "DirectPayloadHttp");
    if (!dependencies.Log) dependencies.Log = [](const std::string& line) { MainWindowLog::AppendTwCoreLog(line); };
    if (!dependencies.UtcNow) dependencies.UtcNow = [] { return std::chrono::system_clock::now(); };
    // The defaults are filled in before this point, because the object becomes const and is shared
    // with running threads, which read it without a lock.
    deps_ = std::make_shared<const Dependencies>(std::move(dependencies));
}

void PayloadGatewayPrewarm::StartPayloadGatewayPrewarm(std::string_view platformName) {
    const std::string key = tw::ToOptionsPlatform(platformName);
    const auto now = deps_->UtcNow();
    // Held from the lookup to the store, so two calls for one platform cannot both find no state
    // and start two threads. The mutex is not recursive: the Log call in the catch below runs
    // under it and must not call back into this object.
    std::lock_guard lock(payloadGatewayPrewarmLock_);
    const auto found = payloadGatewayPrewarmByPlatform_.find(Lower(key));
    // With a start at 12:00:00, a call at 12:03:59 reuses the state and one at 12:04:00 does not,
    // as the comparison is strict. A failed task is replaced whatever its age.
    if (found != payloadGatewayPrewarmByPlatform_.end() && now - found->second.StartedUtc < ReuseWindow &&
        !HasFailed(found->second.ProbeTask)) {
        return;
    }

    auto promise = std::make_shared<std::promise<std::vector<std::string>>>();
    PayloadGatewayPrewarmState state{promise->get_future().share(), now};
    try {
        // Detached and holding its own share of the dependencies: a prewarm
        // cannot be cancelled and may outlive the window that started it.
        std::thread([deps = deps_, key, promise] {
            // An exception leaving the thread function would terminate the process, so the catch
            // hands it to the waiting side. The empty token has no stop state, so the cancellation
            // checks inside never fire.
            try {
                promise->set_value(RunPrewarm(*deps, key, {}));
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        }).detach();
    } catch (const std::system_error& e) {
        // Nothing is stored when no thread could be started: an earlier state stays in the map and
        // the next call tries again.
        deps_->Log("Gateway prewarm skipped for " + key + ": " + e.what());
        return;
    }
    payloadGatewayPrewarmByPlatform_[Lower(key)] = std::move(state);
}

std::vector<std::string> PayloadGatewayPrewarm::GetPayloadGatewayOrderAsync(std::string_view platformKey,
                                                                            std::span<const std::string> links,
                                                                            std::stop_token token) {
    const auto& log = deps_->Log;
    // StateFor releases the lock before the wait, so a slow prewarm does not block other callers.
    // The key is lowered but not passed through ToOptionsPlatform, so it must already be in the
    // form that function returns.
    if (const auto state = StateFor(platformKey)) {
        if (WaitForTask(state->ProbeTask, RunWaitLimit, token)) {
            try {
                const auto& order = state->ProbeTask.get();
                if (!order.empty()) {
                    log("Apply phase | payload using prewarmed gateway order=" + GatewaySelector::JoinKeysForLog(order));
                    return order;
                }
            } catch (const TwError& e) {
                log("Gateway prewarm failed, probing apply URLs: " + MainWindowLog::LogText(e.Message()));
            } catch (const std::exception& e) {
                log("Gateway prewarm failed, probing apply URLs: " + MainWindowLog::LogText(e.what()));
            }
        }
    }
    log("Apply phase | payload probing apply URLs because prewarm was unavailable.");
    const auto own = NonBlank(links);
    return GatewaySelector::ProbeGatewayOrderAsync(
        own, *deps_->DirectPayloadHttp, [&](const std::string& line) { log("Apply phase | payload " + line); }, token,
        {}, deps_->ProbeTimeLimit);
}

// A vector with a linear search keeps the order of first appearance, which a map would lose. Keys
// A, b, a give "A:2, b:1": case is ignored and the first spelling is shown.
std::string PayloadGatewayPrewarm::SummarizeGatewayHosts(std::span<const std::string> links) {
    std::vector<std::pair<std::string, std::int64_t>> hosts;
    for (const auto& link : links) {
        if (GatewaySelector::IsBlank(link)) continue;
        auto key = GatewaySelector::GetGatewayKey(link);
        const auto found = std::find_if(hosts.begin(), hosts.end(),
                                        [&](const auto& host) { return GatewaySelector::EqualsIgnoreCase(host.first, key); });
        if (found != hosts.end()) {
            ++found->second;
        } else {
            hosts.emplace_back(std::move(key), 1);
        }
    }
    if (hosts.empty()) return "none";
    std::string out;
    for (const auto& [key, count] : hosts) {
        if (!out.empty()) out += ", ";
        out += MainWindowLog::LogText(key) + ":" + FormatN0(count);
    }
    return out;
}

PayloadGatewayPrewarm::Dependencies PayloadGatewayPrewarm::StartWindowDependencies() {
    // Reaches the shared client only when used: it may not be configured yet
    // when the window is built.
    class StartWindowProbeHttp final : public IGatewayProbeHttp {
    public:
        int Get(const std::string& url, const HttpHeaders& headers, std::chrono::milliseconds timeLimit,
                std::stop_token token, const std::function<bool(std::span<const std::uint8_t>)>& onBody) override {
            CurlGatewayProbeHttp like({StartWindowClient::DirectPayloadHttp().Options().TrustedCaFile});
            return like.Get(url, headers, timeLimit, token, onBody);
        }
    };
    Dependencies deps;
    deps.SendPayloadGatewayRequest = [](const std::string& key) {
        return StartWindowClient::SendApiWithFallbackAsync(PayloadGatewaysEndpoint(key), &StartWindowClient::SendEmptyPostAsync);
    };
    deps.DirectPayloadHttp = std::make_shared<StartWindowProbeHttp>();
    return deps;
}

HttpResponse PayloadGatewayPrewarm::SendPayloadGatewayRequestAsync(const std::string& platformKey) const {
    return deps_->SendPayloadGatewayRequest(platformKey);
}

// Runs on the caller's thread and leaves the map alone, so a later GetPayloadGatewayOrderAsync
// does not find the result.
std::vector<std::string> PayloadGatewayPrewarm::ProbePayloadGatewaysAsync(const std::string& platformKey,
                                                                          std::stop_token token) const {
    return RunPrewarm(*deps_, platformKey, token);
}

std::vector<std::string> PayloadGatewayPrewarm::ReadGatewayProbeResponseAsync(const std::string& platformKey,
                                                                              const HttpResponse& response,
                                                                              std::stop_token token) const {
    return ReadGatewayList(*deps_, platformKey, response, token);
}

// Returns a copy made under the lock, so the caller can wait on it while another start replaces
// the entry.
std::optional<PayloadGatewayPrewarmState> PayloadGatewayPrewarm::StateFor(std::string_view platformKey) const {
    std::lock_guard lock(payloadGatewayPrewarmLock_);
    const auto found = payloadGatewayPrewarmByPlatform_.find(Lower(platformKey));
    if (found == payloadGatewayPrewarmByPlatform_.end()) return std::nullopt;
    return found->second;
}

}  // namespace tw
