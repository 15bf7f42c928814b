/*
 * Reserves a TCP port by binding a socket without calling listen. The constructor either ends with
 * a bound socket and its port number or throws, and the destructor gives the port back.
 */
#include "tests/support/RefusingPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace twtest {

RefusingPort::RefusingPort(const std::string& address) : address_(address) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    socklen_t length = sizeof addr;
    // The port in addr is still 0, so bind lets the kernel choose one and getsockname reads it
    // back.
    if (fd_ < 0 || ::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1 ||
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        // A throwing constructor gets no destructor call.
        if (fd_ >= 0) ::close(fd_);
        throw std::runtime_error("no free loopback port on " + address);
    }
    port_ = ntohs(addr.sin_port);
}

RefusingPort::~RefusingPort() { ::close(fd_); }

std::string RefusingPort::Url(const std::string& path, const std::string& scheme) const {
    return scheme + "://" + address_ + ":" + std::to_string(port_) + "/" + path;
}

}  // namespace twtest
