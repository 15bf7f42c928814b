/*
 * Plays both ends a patch client talks to: a raw TCP handshake that hands out an address, and an
 * http host that serves the index below such an address. The CDN half registers a single GET route
 * on a LoopbackService and copies its index under a lock, so the index can be swapped while
 * clients are loading it. The handshake half runs one thread that polls the listener together with
 * a pipe. The destructor writes to that pipe to end the thread.
 */
#include "tests/support/service/FakePatchServer.h"

#include "tests/support/service/PatchServerLoopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace twtest {

FakePatchCdn::FakePatchCdn(std::vector<std::uint8_t> index, std::string version,
                           LoopbackService::Responder responder)
    : http_({"127.0.0.1"}, LoopbackService::Scheme::Http), version_(std::move(version)), index_(std::move(index)) {
    // With a responder the early return leaves index_ unserved, so a later SetIndex changes
    // nothing a client sees.
    if (responder) {
        http_.Respond(0, "GET", IndexPath(), std::move(responder));
        return;
    }
    http_.Respond(0, "GET", IndexPath(), [this](const RecordedRequest&) {
        std::lock_guard guard(lock_);
        return ScriptedReply::Binary(std::string(index_.begin(), index_.end()));
    });
}

void FakePatchCdn::SetIndex(std::vector<std::uint8_t> index) {
    std::lock_guard guard(lock_);
    index_ = std::move(index);
}

// LoopbackService tries scripts before responders, so these replies hide the index. The last one
// repeats, and an empty list brings the index back.
void FakePatchCdn::Script(std::vector<ScriptedReply> replies) { http_.Script(0, "GET", IndexPath(), std::move(replies)); }

std::string FakePatchCdn::Address() const { return http_.BaseUrl(0) + "patch/" + version_ + "/"; }

std::string FakePatchCdn::IndexPath() const { return "/patch/" + version_ + "/Bundles2/_.index.bin"; }

int FakePatchCdn::IndexRequests() const { return http_.Count(0, "GET", IndexPath()); }

FakePatchServer::FakePatchServer(std::string cdnAddress, std::string bindAddress)
    : cdnAddress_(std::move(cdnAddress)), bindAddress_(std::move(bindAddress)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    if (::inet_pton(AF_INET, bindAddress_.c_str(), &addr.sin_addr) != 1 || (ntohl(addr.sin_addr.s_addr) >> 24) != 127)
        throw std::invalid_argument("the fake patch server binds loopback addresses only: " + bindAddress_);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t len = sizeof addr;
    // The port in addr is still zero, so the kernel picks a free one and getsockname writes it
    // back into addr.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("could not start the fake patch server on " + bindAddress_);
    port_ = ntohs(addr.sin_port);
    // Started last, because Serve uses the listener and the pipe at once.
    thread_ = std::thread([this] { Serve(); });
}

FakePatchServer::~FakePatchServer() {
    const char stop = 1;
    (void)!::write(wakeWrite_, &stop, 1);
    // Join before closing, or Serve could poll descriptor numbers that are already closed or
    // reused.
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

// One connection at a time: a handshake is a few bytes each way.
void FakePatchServer::Serve() {
    // Each char becomes one UTF-16 unit, which is right for ASCII addresses only.
    const std::u16string address(cdnAddress_.begin(), cdnAddress_.end());
    const auto reply = HandshakeReply(address);
    while (true) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        // Checked before the listener, so a stop wins over connections still waiting in the
        // backlog.
        if (fds[1].revents != 0) return;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Counted on accept, so a client that connects and sends nothing counts too.
        ++connections_;
        // The client's two request bytes, then the reply; every wait is bounded.
        std::uint8_t request[2];
        std::size_t got = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Waits in 100 ms slices, since the two bytes may arrive apart. A silent client holds up
        // the others for about five seconds and is then closed without a reply.
        while (got < 2 && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = ::recv(fd, request + got, 2 - got, 0);
            if (n <= 0) break;
            got += std::size_t(n);
        }
        if (got == 2) (void)!::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
    }
}

}  // namespace twtest
