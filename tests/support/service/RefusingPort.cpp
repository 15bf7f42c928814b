#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/support/service/ServiceTestSettings.h"

namespace twtest {

std::string RefusingLoopbackUrl(const std::string& address) {
    // A port the system just handed out and that nobody listens on any more.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = 0;
    inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
    socklen_t length = sizeof addr;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
        throw std::runtime_error("no free loopback port");
    close(fd);
    return "https://" + address + ":" + std::to_string(ntohs(addr.sin_port)) + "/";
}

}  // namespace twtest
