// Orders download gateways by how fast each delivered one short ranged
// download, all measured at once, and orders download links by that result.
// Holds no state: callers keep the results they want to reuse.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/TwError.h"
#include "service/GatewayProbeHttp.h"

namespace tw {

struct GatewayProbeResult {
    std::string GatewayKey;
    std::optional<std::chrono::nanoseconds> Elapsed;  // present exactly for a successful probe
    std::optional<int> StatusCode;                    // none when no response arrived
    std::int64_t BytesRead = 0;
    std::optional<std::string> Error;  // FormatProbeError of a failed request

    bool operator==(const GatewayProbeResult&) const = default;
    // "GatewayProbeResult { GatewayKey = a.example, Elapsed = 00:00:00.1200000, ... }"
    std::string ToString() const;
};

using GatewayLog = std::function<void(const std::string& line)>;
using GatewayProbeResultsSink = std::function<void(std::span<const GatewayProbeResult>)>;

class GatewaySelector {
public:
    static constexpr std::int64_t ProbeBytes = 262144;
    static constexpr std::chrono::milliseconds ProbeTimeLimit{4000};

    // The gateway keys of `links`, fastest first; failed gateways are left
    // out, and when every probe fails the server's order is returned. Only one
    // link per gateway is probed, all at once. Never fails.
    static std::vector<std::string> ProbeGatewayOrderAsync(std::span<const std::string> links,
                                                           IGatewayProbeHttp& client, const GatewayLog& log = {},
                                                           std::stop_token token = {},
                                                           const GatewayProbeResultsSink& onResults = {},
                                                           std::chrono::milliseconds timeLimit = ProbeTimeLimit);

    // The non-blank links without later duplicates (ignoring case): first
    // those of each key of `order` in turn, then the rest in their order.
    static std::vector<std::string> OrderUrls(std::span<const std::string> links,
                                              std::span<const std::string> order);

    // The lower-case host of an absolute URI; any other text is its own key.
    static std::string GetGatewayKey(std::string_view link);

    // One ranged GET of the first ProbeBytes bytes within the time limit.
    // Only absolute https links are fetched; any other link fails unfetched.
    // Never fails: every failure becomes a failed result.
    static GatewayProbeResult ProbeGatewayAsync(const std::string& link, IGatewayProbeHttp& client,
                                                std::stop_token token = {},
                                                std::chrono::milliseconds timeLimit = ProbeTimeLimit);

    // "SocketException:111" for the first socket failure along the chain,
    // else the kind name of the failure itself.
    static std::string FormatProbeError(const VuVereZaz::TwError& failure);

    // Keys and links are compared ignoring ASCII letter case.
    static bool EqualsIgnoreCase(std::string_view a, std::string_view b);
    // Empty or only white space: such links are skipped.
    static bool IsBlank(std::string_view text);
    // The links a direct answer names: its list, then its single link, each
    // once (the first spelling kept), blank ones left out.
    static std::vector<std::string> DistinctLinks(std::span<const std::string> urls, const std::string& url);
    // Gateway keys for one log line: "a, b, c", each made safe for the log.
    static std::string JoinKeysForLog(const std::vector<std::string>& keys);
};

}  // namespace tw
