// The last route diagnostics of a service client: which base answered, under
// which route name, and how long its response headers took. The client
// records every successful attempt of its fallback requests and the update
// hash request, so a normal start always leaves a figure. Safe from any thread.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace tw {

class ServiceClient;
struct ServiceSettings;
class Uri;

struct RouteDiagnostic {
    std::string Host;   // of the base, lower case; empty when no base could be tried
    std::string Label;  // the route name shown for the host
    bool Reachable = false;
    std::chrono::milliseconds Latency{0};  // until the response headers arrived

    bool operator==(const RouteDiagnostic&) const = default;
    static RouteDiagnostic For(const Uri& base, bool reachable, std::chrono::milliseconds latency,
                               const ServiceSettings& settings);
    static RouteDiagnostic Unreachable() { return {}; }
};

class ConnectionDiagnostics {
public:
    void Record(RouteDiagnostic diagnostic);
    std::optional<RouteDiagnostic> Last() const;
    void Clear();

    // One GET of the channel's hash route through the fallback; any HTTP
    // status counts as reachable. The result is recorded and returned; a
    // cancelled measurement records nothing and throws Cancelled.
    static RouteDiagnostic Measure(ServiceClient& client, std::string_view channel, std::stop_token cancel = {});

    // The same on the shared client (the running build's channel). When the
    // shared client cannot be built, the service is unreachable.
    static std::optional<RouteDiagnostic> SharedLast() noexcept;
    static RouteDiagnostic MeasureShared(std::stop_token cancel = {});

private:
    mutable std::mutex lock_;
    std::optional<RouteDiagnostic> last_;
};

}  // namespace tw
