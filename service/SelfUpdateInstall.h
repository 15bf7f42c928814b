// The last steps of a self-update: the verified build replaces the running
// executable in one rename, the single-instance lock is freed, the new build
// starts with "--updated" and this process ends. Also the start-up's one way
// to end the process, so no static destructor races a running check.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "service/SelfUpdate.h"

namespace tw {

class SelfUpdateInstall {
public:
    static constexpr const char* UpdatedArgument = "--updated";

    struct Environment {
        // Renames within one folder; ::rename unless a test replaces it.
        std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)> Rename;
        // Starts the program with these arguments in that folder, without a
        // shell; a TwError when it cannot be started.
        std::function<void(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           const std::filesystem::path& folder)>
            Start;
        // Frees the single-instance lock; the one of the process entry unless replaced.
        std::function<void()> ReleaseInstanceLock;
    };
    static Environment DefaultEnvironment();

    // The downloaded file takes the executable's mode plus execute bits
    // (owner; group and others where they may read), is flushed and renamed
    // over the executable, then the folder is flushed. A leftover ".bak" is
    // deleted. A failure leaves the old build in place and is thrown.
    static void SwapExecutable(const std::filesystem::path& downloaded, const std::filesystem::path& executable,
                               ISelfUpdateHost& host, const Environment& environment);

    // Steps from the swap to the exit: swap, free the lock, start the new
    // build with "--updated" in its folder (a failed start shows the restart
    // message), then exit 0 through the host. While this runs, the start
    // window's close button waits (InstallLock).
    static void InstallAndRestart(const SelfUpdateOutcome& outcome, const std::filesystem::path& executable,
                                  ISelfUpdateHost& host, const Environment& environment);

    // posix_spawn of the program, its folder as working directory.
    static void SpawnDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                              const std::filesystem::path& folder);

    // Held from the swap until the new build has been started.
    static std::mutex& InstallLock();

    // The process entry registers how its lock is freed.
    static void SetInstanceLockRelease(std::function<void()> release);
    // Frees the lock, flushes the standard streams, and ends the process at
    // once with the code; never returns.
    [[noreturn]] static void ExitProcess(int code);
};

}  // namespace tw
