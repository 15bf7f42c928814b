/*
 * Listens on a netlink route socket and turns each burst of link or address messages into one
 * callback. Start opens and binds the socket and hands it to a Qt notifier; when data arrives,
 * Drain empties the queue and then calls back. Stop undoes this, and both Start and the destructor
 * run it first.
 */
#include "service/ui/NetworkChangeSource.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <array>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tw {
namespace {

class NetlinkChangeSource final : public INetworkChangeSource {
public:
    ~NetlinkChangeSource() override { Stop(); }

    bool Start(std::function<void()> changed) override {
        Stop();
        // Non-blocking is required: Drain reads until nothing is left, and a blocking socket would
        // then hang the UI thread.
        const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
        if (fd < 0) return false;
        sockaddr_nl address{};
        address.nl_family = AF_NETLINK;
        address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return false;
        }
        fd_ = fd;
        changed_ = std::move(changed);
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Drain(); });
        return true;
    }

    void Stop() override {
        // The notifier goes before the descriptor is closed, so it never watches a closed or
        // reused number.
        notifier_.reset();
        changed_ = nullptr;
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    // Reads everything queued, so one burst makes one call. The messages
    // themselves do not matter: any change is worth a new measurement.
    void Drain() {
        std::array<char, 8192> buffer;
        bool any = false;
        for (;;) {
            // A message longer than the buffer is cut, which does not matter because the content
            // is not read.
            const ssize_t got = ::recv(fd_, buffer.data(), buffer.size(), 0);
            if (got > 0) {
                any = true;
                continue;
            }
            // An overrun (ENOBUFS) means changes were lost: still a change.
            if (got < 0 && errno == ENOBUFS) {
                any = true;
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            break;
        }
        if (any && changed_) changed_();
    }

    int fd_ = -1;
    std::function<void()> changed_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace

std::unique_ptr<INetworkChangeSource> CreateNetlinkChangeSource() { return std::make_unique<NetlinkChangeSource>(); }

}  // namespace tw
