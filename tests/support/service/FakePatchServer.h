// The publisher's patch server and its CDN as loopback stand-ins that serve
// many clients (PatchServerLoopback.h has the one-connection scripted ones
// for the client's own tests): a TCP
// server on 127.0.0.1 that answers every handshake with the CDN address, and
// a plain-http CDN on 127.0.0.1 serving "Bundles2/_.index.bin" below that
// address. Both serve until destroyed; connections and requests are counted.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/patchserver/PatchCdnClient.h"
#include "tests/support/service/LoopbackService.h"

namespace twtest {

class FakePatchCdn {
public:
    // The CDN serves index below "/patch/<version>/"; a responder, when
    // given, answers the index requests instead.
    explicit FakePatchCdn(std::vector<std::uint8_t> index = {}, std::string version = "1.0.0",
                          LoopbackService::Responder responder = {});

    void SetIndex(std::vector<std::uint8_t> index);
    // Replies to the index request in place of the index (status, reset, delay...).
    void Script(std::vector<ScriptedReply> replies);
    // "http://127.0.0.1:port/patch/<version>/"
    std::string Address() const;
    std::string IndexPath() const;  // "/patch/<version>/Bundles2/_.index.bin"
    int IndexRequests() const;
    LoopbackService& Http() { return http_; }

private:
    LoopbackService http_;
    std::string version_;
    mutable std::mutex lock_;
    std::vector<std::uint8_t> index_;
};

class FakePatchServer {
public:
    // Answers every handshake with address. bindAddress must be a loopback address.
    explicit FakePatchServer(std::string cdnAddress, std::string bindAddress = "127.0.0.1");
    ~FakePatchServer();
    FakePatchServer(const FakePatchServer&) = delete;
    FakePatchServer& operator=(const FakePatchServer&) = delete;

    VuVereZaz::PatchServerEndpoint Endpoint() const { return {bindAddress_, port_}; }
    int Connections() const { return connections_; }

private:
    void Serve();

    std::string cdnAddress_;
    std::string bindAddress_;
    int listener_ = -1;
    int wakeRead_ = -1, wakeWrite_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<int> connections_{0};
    std::thread thread_;
};

}  // namespace twtest
