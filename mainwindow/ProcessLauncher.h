// Starts a program and waits for it to end, as the game-file check runs the
// game's own checker: the program by its absolute path, no arguments, a
// given working folder, started directly (no shell, no PATH search).
#pragma once

#include <QFuture>
#include <filesystem>
#include <memory>

namespace tw {

class IProcessLauncher {
public:
    virtual ~IProcessLauncher() = default;

    // Finishes once the program has exited, however long that takes; its exit
    // code is not read. Fails with a TwError when no process could be started
    // (the reason in its message). The wait never blocks the caller's thread.
    virtual QFuture<void> RunAndWait(const std::filesystem::path& program,
                                     const std::filesystem::path& workingFolder) = 0;
};

// The real launcher, over QProcess; the wait runs on a thread of its own.
std::shared_ptr<IProcessLauncher> MakeProcessLauncher();

}  // namespace tw
