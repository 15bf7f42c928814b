/*
 * Measures which gateways answer fastest and sorts links to match. ProbeGatewayOrderAsync reduces
 * the links to one for each gateway key, which is the host or, failing that, the link text, runs
 * ProbeGatewayAsync on them concurrently and returns the keys of the successful ones by elapsed
 * time. OrderUrls takes such a key list and regroups the full set of links by it. A failed probe
 * travels as text inside its GatewayProbeResult instead of as an exception, so one bad gateway
 * does not end the run. Keys and links are compared without regard to ASCII case.
 */
#include "service/GatewaySelector.h"

#include <algorithm>
#include <cstdio>
#include <future>
#include <memory>
#include <numeric>
#include <system_error>

#include "common/log/MainLog.h"
#include "common/log/TextFormat.h"
#include "core/base/AsciiSpace.h"
#include "service/HttpClient.h"
#include "service/Uri.h"

namespace tw {

using VuVereZaz::ErrorKind;
using VuVereZaz::TwError;

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// An absolute URI with a host, or nothing.
std::optional<Uri> ParseWithHost(std::string_view link) {
    auto uri = Uri::TryParseAbsolute(link);
    if (!uri || !uri->HasAuthority() || uri->Host().empty()) return std::nullopt;
    return uri;
}

std::string StatusText(const std::optional<int>& status, const char* absent) {
    return status ? StatusName(*status) : std::string(absent);
}

// The text form of a time span: "hh:mm:ss" and seven fractional digits when
// there is a fraction.
std::string TimeSpanText(std::chrono::nanoseconds span) {
    // Ticks are 100 ns, so smaller parts are dropped: 1.5 s is 15000000 ticks and prints as
    // 00:00:01.5000000. Hours are not split into days, so 25 hours print as 25:00:00.
    const auto ticks = span.count() / 100;
    const auto totalSeconds = ticks / 10'000'000;
    const auto fraction = ticks % 10'000'000;
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", static_cast<long long>(totalSeconds / 3600),
                  static_cast<long long>(totalSeconds / 60 % 60), static_cast<long long>(totalSeconds % 60));
    std::string out = buffer;
    if (fraction != 0) {
        std::snprintf(buffer, sizeof buffer, ".%07lld", static_cast<long long>(fraction));
        out += buffer;
    }
    return out;
}

}  // namespace

bool GatewaySelector::EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

bool GatewaySelector::IsBlank(std::string_view text) { return VuVereZaz::IsAsciiBlank(text); }

// The first spelling of a link wins, and url is added last: with urls {A, B} and url "a" the
// result is {A, B}.
std::vector<std::string> GatewaySelector::DistinctLinks(std::span<const std::string> urls, const std::string& url) {
    std::vector<std::string> links;
    auto add = [&](const std::string& link) {
        if (IsBlank(link)) return;
        for (const auto& known : links)
            if (EqualsIgnoreCase(known, link)) return;
        links.push_back(link);
    };
    for (const auto& link : urls) add(link);
    add(url);
    return links;
}

std::string GatewayProbeResult::ToString() const {
    return "GatewayProbeResult { GatewayKey = " + GatewayKey +
           ", Elapsed = " + (Elapsed ? TimeSpanText(*Elapsed) : std::string()) +
           ", StatusCode = " + StatusText(StatusCode, "") + ", BytesRead = " + std::to_string(BytesRead) +
           ", Error = " + Error.value_or("") + " }";
}

std::string GatewaySelector::GetGatewayKey(std::string_view link) {
    if (auto uri = ParseWithHost(link)) return uri->Host();
    // A link without a usable host is its own key, so it can still be grouped and logged.
    return std::string(link);
}

// Walks from the outer failure inwards and reports the first Socket error with its native code;
// without one, the outermost kind is used.
std::string GatewaySelector::FormatProbeError(const TwError& failure) {
    for (const TwError* e = &failure; e != nullptr; e = e->Inner()) {
        if (e->Kind() == ErrorKind::Socket) {
            return std::string(KindName(e->Kind())) + ":" + std::to_string(e->NativeErrorCode());
        }
    }
    return std::string(KindName(failure.Kind()));
}

// Works on the calling thread and returns when the probe is over. Elapsed is set just for a 2xx
// status, so a 404 yields a status without an error and is still ranked as failed. A stop by the
// caller also ends up as error text here.
GatewayProbeResult GatewaySelector::ProbeGatewayAsync(const std::string& link, IGatewayProbeHttp& client,
                                                      std::stop_token token, std::chrono::milliseconds timeLimit) {
    GatewayProbeResult result;
    result.GatewayKey = GetGatewayKey(link);
    try {
        // A probe follows links that came from the service: plain http, other
        // schemes and links relative to some client base are not fetched.
        const auto uri = ParseWithHost(link);
        if (!uri || uri->Scheme() != "https") {
            VuVereZaz::Throw(ErrorKind::UriFormat, "A gateway probe fetches only absolute https links.", "link");
        }
        // Both ends of a byte range are inclusive, so the last index is one less than the count.
        const HttpHeaders headers{{"Range", "bytes=0-" + std::to_string(ProbeBytes - 1)}};
        std::int64_t bytesRead = 0;
        const auto started = std::chrono::steady_clock::now();
        const int status = client.Get(link, headers, timeLimit, token, [&](std::span<const std::uint8_t> piece) {
            // A server that ignores the range is still read only this far.
            bytesRead += std::min<std::int64_t>(static_cast<std::int64_t>(piece.size()), ProbeBytes - bytesRead);
            // With 10 bytes left a piece of 50 adds 10, so the count stops at exactly ProbeBytes,
            // and false ends the transfer.
            return bytesRead < ProbeBytes;
        });
        result.StatusCode = status;
        if (status >= 200 && status <= 299) {
            result.Elapsed = std::chrono::steady_clock::now() - started;
            result.BytesRead = bytesRead;
        }
    } catch (const TwError& e) {
        result.Error = FormatProbeError(e);
    } catch (...) {
        result.Error = FormatProbeError(*VuVereZaz::CurrentError());
    }
    if (result.Error) result.StatusCode.reset();
    return result;
}

std::vector<std::string> GatewaySelector::ProbeGatewayOrderAsync(std::span<const std::string> links,
                                                                 IGatewayProbeHttp& client, const GatewayLog& log,
                                                                 std::stop_token token,
                                                                 const GatewayProbeResultsSink& onResults,
                                                                 std::chrono::milliseconds timeLimit) {
    std::vector<std::string> candidateLinks;
    std::vector<std::string> keys;
    for (const auto& link : links) {
        if (IsBlank(link)) continue;
        auto key = GetGatewayKey(link);
        // The first link of a host stands for it; further links to the same host are not probed,
        // and candidateLinks and keys stay parallel.
        if (std::none_of(keys.begin(), keys.end(), [&](const std::string& k) { return EqualsIgnoreCase(k, key); })) {
            candidateLinks.push_back(link);
            keys.push_back(std::move(key));
        }
    }
    if (keys.empty()) return {};
    if (log) log("probing gateways=" + FormatN0(static_cast<std::int64_t>(keys.size())) + ", hosts=" + JoinKeysForLog(keys));

    // All probes start before any is awaited, so the whole takes about as long
    // as the slowest one rather than the sum.
    std::vector<std::future<GatewayProbeResult>> running;
    running.reserve(candidateLinks.size());
    for (const auto& link : candidateLinks) {
        // The probes hold references to client and to elements of candidateLinks, so that vector
        // must stay unchanged until they end. running is declared after it, and futures of
        // launched threads wait in their destructor, so an exception here still ends the threads
        // before the links go away.
        const auto probe = [&client, &link, token, timeLimit] {
            return ProbeGatewayAsync(link, client, token, timeLimit);
        };
        try {
            running.push_back(std::async(std::launch::async, probe));
        } catch (const std::system_error&) {
            running.push_back(std::async(std::launch::deferred, probe));  // no thread to spare: probe in turn
        }
    }
    std::vector<GatewayProbeResult> results;
    results.reserve(running.size());
    // Results come in link order, whichever probe ends first; a deferred probe runs inside get().
    for (auto& probe : running) results.push_back(probe.get());
    if (onResults) onResults(results);

    std::vector<std::size_t> byElapsed(results.size());
    std::iota(byElapsed.begin(), byElapsed.end(), std::size_t{0});
    // Sorts indices: timed results first, fastest in front, and untimed ones equal, so the stable
    // sort leaves those in link order. Elapsed times of 80 ms, none and 30 ms give 2, 0, 1.
    std::stable_sort(byElapsed.begin(), byElapsed.end(), [&](std::size_t a, std::size_t b) {
        const auto& x = results[a].Elapsed;
        const auto& y = results[b].Elapsed;
        if (x.has_value() != y.has_value()) return x.has_value();
        return x && *x < *y;
    });

    std::vector<std::string> order;
    for (const auto i : byElapsed) {
        const auto& r = results[i];
        if (r.Elapsed) order.push_back(r.GatewayKey);
        if (!log) continue;
        const std::string host = MainWindowLog::LogText(r.GatewayKey);
        const std::string bytes = FormatN0(r.BytesRead);
        if (r.Elapsed) {
            log("gateway probe ok host=" + host + ", status=" + StatusText(r.StatusCode, "unknown") +
                ", bytes=" + bytes + ", elapsed=" + FormatLogElapsed(*r.Elapsed));
        } else {
            log("gateway probe failed host=" + host + ", status=" + StatusText(r.StatusCode, "error") +
                ", bytes=" + bytes + ", error=" + r.Error.value_or("unknown"));
        }
    }

    if (!order.empty()) {
        if (log) log("gateway order=" + JoinKeysForLog(order));
        return order;
    }
    if (log) log("gateway probe failed, keeping server order");
    // With no success the caller gets the keys in their original order, not an empty list.
    return keys;
}

// Takes the links whose key is in order, key by key, and then appends the rest as they were given.
// Links on hosts a, b, a, c with the order {b, a} come out as b, a, a, c. A key must appear in
// order just once, or its links would be repeated; ProbeGatewayOrderAsync returns distinct keys.
std::vector<std::string> GatewaySelector::OrderUrls(std::span<const std::string> links,
                                                    std::span<const std::string> order) {
    struct Link {
        const std::string* text;
        std::string key;
    };
    std::vector<Link> unique;
    for (const auto& link : links) {
        if (IsBlank(link)) continue;
        if (std::any_of(unique.begin(), unique.end(), [&](const Link& u) { return EqualsIgnoreCase(*u.text, link); })) {
            continue;
        }
        unique.push_back({&link, GetGatewayKey(link)});
    }

    std::vector<std::string> out;
    out.reserve(unique.size());
    for (const auto& key : order) {
        for (const auto& u : unique) {
            if (EqualsIgnoreCase(u.key, key)) out.push_back(*u.text);
        }
    }
    for (const auto& u : unique) {
        if (std::none_of(order.begin(), order.end(), [&](const std::string& k) { return EqualsIgnoreCase(u.key, k); })) {
            out.push_back(*u.text);
        }
    }
    return out;
}

std::string GatewaySelector::JoinKeysForLog(const std::vector<std::string>& keys) {
    std::string out;
    for (const auto& key : keys) {
        if (!out.empty()) out += ", ";
        out += MainWindowLog::LogText(key);
    }
    return out;
}

}  // namespace tw
