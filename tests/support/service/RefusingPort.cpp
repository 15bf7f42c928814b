#include <map>
#include <memory>
#include <mutex>

#include "tests/support/RefusingPort.h"
#include "tests/support/service/ServiceTestSettings.h"

namespace twtest {

std::string RefusingLoopbackUrl(const std::string& address) {
    // One port per address, bound for the rest of the test process.
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<RefusingPort>> ports;
    std::lock_guard guard(lock);
    auto& port = ports[address];
    if (!port) port = std::make_unique<RefusingPort>(address);
    return port->Url();
}

}  // namespace twtest
