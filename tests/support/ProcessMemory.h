// Peak resident memory of this process, for benchmarks that report it.
#pragma once

#include <fstream>
#include <string>

namespace twtest {

// VmHWM from /proc/self/status in KiB; 0 when unavailable.
inline long PeakRssKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

}  // namespace twtest
