// In-process stand-ins for gateway tests: scripted gateways behind the probe
// client interface, and a log sink that keeps its lines.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/base/TwError.h"
#include "service/GatewayProbeHttp.h"
#include "service/GatewaySelector.h"

namespace twtest {

// Get may run on several threads at once: it records the request and copies the script under the
// lock, then waits and answers from its own copy.
class FakeGateways final : public tw::IGatewayProbeHttp {
public:
    // The fields apply in order: a delay beyond the limit times out first, then a set failure is
    // thrown, and only then do status and bodyBytes count.
    struct Gateway {
        std::chrono::milliseconds delay{0};  // before the response; beyond the limit it times out
        int status = 206;
        std::int64_t bodyBytes = tw::GatewaySelector::ProbeBytes;
        std::optional<VuVereZaz::TwError> failure;
    };

    static Gateway Responds(std::chrono::milliseconds delay = std::chrono::milliseconds(0), int status = 206,
                            std::int64_t bodyBytes = tw::GatewaySelector::ProbeBytes) {
        Gateway g;
        g.delay = delay;
        g.status = status;
        g.bodyBytes = bodyBytes;
        return g;
    }
    static Gateway Fails(VuVereZaz::TwError failure) {
        Gateway g;
        g.failure = std::move(failure);
        return g;
    }

    // The host must be spelled as GetGatewayKey returns it, in lower case, because Get looks for
    // an exact match. A second call for the same host replaces its script.
    FakeGateways& Set(const std::string& host, Gateway gateway) {
        std::lock_guard lock(mutex_);
        gateways_[host] = std::move(gateway);
        return *this;
    }

    int Get(const std::string& url, const tw::HttpHeaders& headers, std::chrono::milliseconds timeLimit,
            std::stop_token token, const std::function<bool(std::span<const std::uint8_t>)>& onBody) override {
        Gateway gateway;
        {
            std::lock_guard lock(mutex_);
            // Recorded before the lookup, so a request to an unscripted host still shows up in
            // Requests.
            requests_.push_back(url);
            headers_ = headers;
            const auto found = gateways_.find(tw::GatewaySelector::GetGatewayKey(url));
            if (found == gateways_.end()) VuVereZaz::Throw(VuVereZaz::ErrorKind::Http, "No such fake gateway.");
            gateway = found->second;
        }
        // With a 10 s delay and a 300 ms limit the wait ends after about 300 ms. Sleeping in 1 ms
        // steps lets a stop request end it early.
        const auto deadline = std::chrono::steady_clock::now() + std::min(gateway.delay, timeLimit);
        while (std::chrono::steady_clock::now() < deadline) {
            VuVereZaz::ThrowIfCancelled(token);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A delay equal to the limit still answers. The Timeout sits inside a Cancelled error, the
        // shape that FormatProbeError reports as OperationCanceledException.
        if (gateway.delay > timeLimit) {
            throw VuVereZaz::TwError(VuVereZaz::ErrorKind::Cancelled, "Timed out.", {},
                                     std::make_shared<VuVereZaz::TwError>(VuVereZaz::ErrorKind::Timeout, "limit"));
        }
        if (gateway.failure) throw *gateway.failure;
        // Other statuses never reach onBody, so a scripted 404 reports zero bytes whatever
        // bodyBytes says.
        if (gateway.status >= 200 && gateway.status <= 299) {
            const std::vector<std::uint8_t> piece(16384, 0x42);
            for (std::int64_t sent = 0; sent < gateway.bodyBytes;) {
                // The last piece is the remainder: 300,000 bytes are 18 full pieces and one of
                // 5,088, unless onBody returns false earlier.
                const auto n = std::min<std::int64_t>(16384, gateway.bodyBytes - sent);
                sent += n;
                if (!onBody(std::span(piece).first(static_cast<std::size_t>(n)))) break;
            }
        }
        return gateway.status;
    }

    std::vector<std::string> Requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    tw::HttpHeaders LastHeaders() const {
        std::lock_guard lock(mutex_);
        return headers_;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, Gateway> gateways_;
    std::vector<std::string> requests_;
    tw::HttpHeaders headers_;
};

class LogLines {
public:
    // The returned function holds a plain pointer to this object, so the LogLines must outlive
    // whatever logs through it.
    std::function<void(const std::string&)> Sink() {
        return [this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        };
    }
    std::vector<std::string> Lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Matches whole lines only. Lines takes the lock itself, so holding the non-recursive mutex
    // here would deadlock.
    bool Has(const std::string& line) const {
        const auto all = Lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// The code sits on the inner Socket error while the outer one is of kind Http, so a reader has to
// look inside to find it.
inline VuVereZaz::TwError SocketFailure(int code) {
    auto inner = std::make_shared<VuVereZaz::TwError>(VuVereZaz::ErrorKind::Socket, "Connection refused");
    inner->SetNativeErrorCode(code);
    return VuVereZaz::TwError(VuVereZaz::ErrorKind::Http, "An error occurred while sending the request.", {}, inner);
}

}  // namespace twtest
