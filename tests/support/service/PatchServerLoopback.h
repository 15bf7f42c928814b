// Loopback stand-ins for the patch server (plain TCP) and its CDN (HTTP),
// each on 127.0.0.1 with an ephemeral port and a thread joined on destruction.
// Every wait is bounded, so a client bug fails a test instead of hanging it.
#pragma once

#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/patchserver/PatchCdnClient.h"

namespace twtest {

constexpr std::chrono::milliseconds kServerWaitLimit{5000};

// One accepted connection, as the server script sees it.
class TcpPeer {
public:
    explicit TcpPeer(int fd) : fd_(fd) {}

    // Up to n bytes, fewer when the client closes or the wait limit passes.
    std::vector<std::uint8_t> Read(std::size_t n) {
        std::vector<std::uint8_t> out;
        const auto deadline = std::chrono::steady_clock::now() + kServerWaitLimit;
        while (out.size() < n && WaitReadable(deadline)) {
            std::uint8_t buf[512];
            const ssize_t got = ::recv(fd_, buf, std::min(sizeof buf, n - out.size()), 0);
            if (got <= 0) break;
            out.insert(out.end(), buf, buf + got);
        }
        return out;
    }

    void Send(const std::vector<std::uint8_t>& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }

    // Sends in pieces of `piece` bytes with a short pause between them, so the
    // client sees several receives.
    void SendInPieces(const std::vector<std::uint8_t>& bytes, std::size_t piece) {
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            const auto end = std::min(bytes.size(), at + piece);
            Send(std::vector<std::uint8_t>(bytes.begin() + at, bytes.begin() + end));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Waits until the client closes its end (bounded).
    void AwaitClientClose() {
        const auto deadline = std::chrono::steady_clock::now() + kServerWaitLimit;
        while (WaitReadable(deadline)) {
            std::uint8_t buf[64];
            if (::recv(fd_, buf, sizeof buf, 0) <= 0) return;
        }
    }

private:
    bool WaitReadable(std::chrono::steady_clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(left.count())) > 0;
    }

    int fd_;
};

// Accepts one connection and runs the script on it, then closes it.
class LoopbackTcpServer {
public:
    using Script = std::function<void(TcpPeer&)>;

    explicit LoopbackTcpServer(Script script) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener_, 4) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            throw std::runtime_error("could not start the loopback TCP server");
        }
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this, script = std::move(script)] {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(kServerWaitLimit.count())) <= 0) return;
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            accepted_ = true;
            TcpPeer peer(fd);
            script(peer);
            ::close(fd);
        });
    }

    ~LoopbackTcpServer() {
        thread_.join();
        ::close(listener_);
    }

    LoopbackTcpServer(const LoopbackTcpServer&) = delete;
    LoopbackTcpServer& operator=(const LoopbackTcpServer&) = delete;

    VuVereZaz::PatchServerEndpoint Endpoint() const { return {"127.0.0.1", port_}; }
    // Read only after the server is destroyed or the script has signalled.
    bool Accepted() const { return accepted_; }

private:
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> accepted_{false};
    std::thread thread_;
};

// An HTTP server on 127.0.0.1; routes are added before Start.
class LoopbackHttpServer {
public:
    httplib::Server& Routes() { return server_; }

    void Start() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("could not start the loopback HTTP server");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() before the loop runs would leave it running forever.
        const auto deadline = std::chrono::steady_clock::now() + kServerWaitLimit;
        while (!server_.is_running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    ~LoopbackHttpServer() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }

    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// The server's half of the handshake: 0x02, 32 filler bytes, the big-endian
// character count and the address as UTF-16LE.
inline std::vector<std::uint8_t> HandshakeReply(const std::u16string& address, std::uint8_t first = 0x02) {
    std::vector<std::uint8_t> out{first};
    for (int i = 0; i < 32; ++i) out.push_back(static_cast<std::uint8_t>(0xA0 + i));
    out.push_back(static_cast<std::uint8_t>(address.size() >> 8));
    out.push_back(static_cast<std::uint8_t>(address.size() & 0xFF));
    for (const char16_t c : address) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

inline std::u16string Ascii16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

}  // namespace twtest
