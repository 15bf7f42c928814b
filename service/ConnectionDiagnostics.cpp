/*
 * Keeps the latest route measurement of a client behind a mutex and takes new ones on request.
 * Measure sends a request through the client's fallback, which records the answering base in the
 * client's own ConnectionDiagnostics, and then reads that record back; when no base answered it
 * builds and records a failure itself. The two shared entry points work on the shared client and
 * report an unreachable route when that client cannot be built.
 */
#include "service/ConnectionDiagnostics.h"

#include "service/SelfUpdate.h"
#include "service/ServiceClient.h"
#include "service/ServiceEndpoints.h"
#include "service/StartWindowClient.h"
#include "service/StartWindowStatics.h"
#include "service/Uri.h"

namespace tw {

RouteDiagnostic RouteDiagnostic::For(const Uri& base, bool reachable, std::chrono::milliseconds latency,
                                     const ServiceSettings& settings) {
    RouteDiagnostic diagnostic;
    diagnostic.Host = base.Host();
    diagnostic.Label = StartWindowStatics::GetRouteDisplayName(base.Host(), settings);
    diagnostic.Reachable = reachable;
    diagnostic.Latency = latency;
    return diagnostic;
}

void ConnectionDiagnostics::Record(RouteDiagnostic diagnostic) {
    std::lock_guard guard(lock_);
    last_ = std::move(diagnostic);
}

std::optional<RouteDiagnostic> ConnectionDiagnostics::Last() const {
    std::lock_guard guard(lock_);
    return last_;
}

void ConnectionDiagnostics::Clear() {
    std::lock_guard guard(lock_);
    last_.reset();
}

RouteDiagnostic ConnectionDiagnostics::Measure(ServiceClient& client, std::string_view channel,
                                               std::stop_token cancel) {
    try {
        // The client records the answering base itself.
        (void)client.SendApiWithFallbackAsync(
            UpdateHashEndpoint(channel),
            [&client](const Uri& uri, std::stop_token token) {
                HttpRequest request;
                request.Url = uri.ToString();
                return client.Http().Send(request, token);
            },
            cancel);
        if (auto last = client.Diagnostics().Last()) return *last;
    } catch (const VuVereZaz::TwError& error) {
        // Just the caller's own stop is rethrown; a Cancelled that came from elsewhere, such as a
        // time limit, falls through and counts as unreachable.
        if (error.Kind() == VuVereZaz::ErrorKind::Cancelled && cancel.stop_requested()) throw;
    }
    // Every base failed (or none is set): report the one tried first.
    RouteDiagnostic failed;
    const auto order = client.GetApiBaseUriAttemptOrder();
    if (!order.empty()) {
        failed = RouteDiagnostic::For(client.ApiBaseUris()[static_cast<std::size_t>(order.front())], false, {},
                                      client.Settings());
    }
    client.Diagnostics().Record(failed);
    return failed;
}

std::optional<RouteDiagnostic> ConnectionDiagnostics::SharedLast() noexcept {
    try {
        return StartWindowClient::Client()->Diagnostics().Last();
    } catch (...) {
        // A client that cannot be built gives an unreachable value, while nullopt keeps meaning
        // that nothing has been recorded.
        return RouteDiagnostic::Unreachable();
    }
}

RouteDiagnostic ConnectionDiagnostics::MeasureShared(std::stop_token cancel) {
    std::shared_ptr<ServiceClient> client;
    try {
        client = StartWindowClient::Client();
    } catch (const VuVereZaz::TwError&) {
        return RouteDiagnostic::Unreachable();
    }
    // Outside the try, so a cancellation still reaches the caller.
    return Measure(*client, SelfUpdate::UpdateChannel(), cancel);
}

}  // namespace tw
