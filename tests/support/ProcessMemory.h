// Peak resident memory of this process, for benchmarks that report it, and a
// child process to run one measurement in with a memory of its own.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace twtest {

inline long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    return 0;
}

// VmHWM from /proc/self/status in KiB; 0 when unavailable.
inline long PeakRssKiB() { return StatusKiB("VmHWM"); }

// Starts the peak over from the present resident size, so that a test sees
// the peak of its own work only; false when the system cannot.
inline bool ResetPeakRss() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// Runs f in a forked child and waits for it; what either prints comes out in order.
template <typename F>
void InChild(F&& f) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        f();
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
}

}  // namespace twtest
