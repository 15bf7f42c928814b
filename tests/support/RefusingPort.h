// A loopback port that is bound but never listened on, so every connection
// to it is refused; it stays bound (and so nobody else's) while the object lives.
#pragma once

#include <cstdint>
#include <string>

namespace twtest {

class RefusingPort {
public:
    explicit RefusingPort(const std::string& address = "127.0.0.1");
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    const std::string& Address() const { return address_; }
    std::uint16_t Port() const { return port_; }
    // "https://127.0.0.1:PORT/" followed by `path`.
    std::string Url(const std::string& path = "", const std::string& scheme = "https") const;

private:
    std::string address_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace twtest
