// The HTTP client a gateway probe runs on: one GET with extra headers and a
// time limit, whose body is handed over in pieces until the reader has enough.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace tw {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

class IGatewayProbeHttp {
public:
    virtual ~IGatewayProbeHttp() = default;

    // Sends GET `url` and returns the status once the headers have arrived.
    // Only for a 2xx status is the body passed to `onBody`, in pieces, until
    // it returns false or the body ends. Fails with a VuVereZaz::TwError:
    // Cancelled (the caller's stop, or the time limit with a Timeout inside),
    // or Http, with a Socket failure inside when the connection failed.
    virtual int Get(const std::string& url, const HttpHeaders& headers, std::chrono::milliseconds timeLimit,
                    std::stop_token token, const std::function<bool(std::span<const std::uint8_t>)>& onBody) = 0;
};

// Over libcurl with the download client's connection settings: https only,
// TLS 1.2, HTTP/1.1, no cookies, no User-Agent, gzip, deflate and brotli
// decoded. Safe for concurrent requests (one transfer handle each).
class CurlGatewayProbeHttp final : public IGatewayProbeHttp {
public:
    struct Settings {
        std::string TrustedCaFile;  // PEM bundle trusted instead of the system's store; empty: the system's
    };

    CurlGatewayProbeHttp() = default;
    explicit CurlGatewayProbeHttp(Settings settings) : settings_(std::move(settings)) {}

    int Get(const std::string& url, const HttpHeaders& headers, std::chrono::milliseconds timeLimit,
            std::stop_token token, const std::function<bool(std::span<const std::uint8_t>)>& onBody) override;

private:
    Settings settings_;
};

}  // namespace tw
