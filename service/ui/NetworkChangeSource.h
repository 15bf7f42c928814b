// Tells when the machine's network links or addresses change. The real
// source listens on a netlink route socket; tests use a fake. UI thread only.
#pragma once

#include <functional>
#include <memory>

namespace tw {

class INetworkChangeSource {
public:
    virtual ~INetworkChangeSource() = default;
    // Calls `changed` on the UI thread after each burst of changes that the
    // system reports at once. False when the system cannot report them.
    virtual bool Start(std::function<void()> changed) = 0;
    // No call to `changed` after this returns.
    virtual void Stop() = 0;
};

// Link and IPv4/IPv6 address changes from the kernel's route socket.
std::unique_ptr<INetworkChangeSource> CreateNetlinkChangeSource();

}  // namespace tw
