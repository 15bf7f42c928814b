/*
 * Puts a downloaded build in the place of the current executable and hands over to it.
 * InstallAndRestart swaps the files, frees the instance lock and starts the new program while it
 * holds the install mutex; after letting go of it, it reports a failed start and asks the host to
 * exit. The steps with outside effects run through an Environment, which DefaultEnvironment binds
 * to the real calls. The release callback is shared state with its own mutex, used by both that
 * environment and ExitProcess.
 */
#include "service/SelfUpdateInstall.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "core/base/TwError.h"

extern char** environ;

namespace tw {
namespace {

namespace fs = std::filesystem;
using VuVereZaz::ErrorKind;

// Guards registeredRelease and stays held while the callback runs, so the callback must not call
// SetInstanceLockRelease or ExitProcess. A call does not clear the callback: a restart followed by
// ExitProcess runs it twice.
std::mutex releaseLock;
std::function<void()> registeredRelease;

[[noreturn]] void ThrowErrno(const std::string& doing, const fs::path& path, int error) {
    const ErrorKind kind = error == EACCES || error == EPERM ? ErrorKind::UnauthorizedAccess : ErrorKind::IO;
    VuVereZaz::Throw(kind, "Could not " + doing + " '" + path.string() + "': " + std::strerror(error));
}

// Flushes a file or a folder to disk.
void Sync(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) ThrowErrno("open", path, errno);
    const int result = ::fsync(fd);
    // Saved before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    // EINVAL is how fsync answers for a file that does not support syncing, so it does not count
    // as a failure.
    if (result != 0 && error != EINVAL) ThrowErrno("flush", path, error);
}

// The execute bits the new build needs: the owner's always, the group's and
// the others' where they may read.
mode_t WithExecuteBits(mode_t mode) {
    // For example, 0640 becomes 0750 and 0600 becomes 0700.
    mode |= S_IXUSR;
    if (mode & S_IRGRP) mode |= S_IXGRP;
    if (mode & S_IROTH) mode |= S_IXOTH;
    return mode;
}

}  // namespace

SelfUpdateInstall::Environment SelfUpdateInstall::DefaultEnvironment() {
    Environment environment;
    environment.Rename = [](const fs::path& from, const fs::path& to) {
        if (::rename(from.c_str(), to.c_str()) != 0) ThrowErrno("replace the executable with", from, errno);
    };
    environment.Start = &SpawnDetached;
    environment.ReleaseInstanceLock = [] {
        std::lock_guard guard(releaseLock);
        if (registeredRelease) registeredRelease();
    };
    return environment;
}

void SelfUpdateInstall::SwapExecutable(const fs::path& downloaded, const fs::path& executable,
                                       ISelfUpdateHost& host, const Environment& environment) {
    const fs::path backup = executable.string() + ".bak";
    std::error_code ignored;
    fs::remove(backup, ignored);
    host.AppendStartLog("Replacing executable. bak=" + backup.string());

    struct stat current {};
    mode_t mode = S_IRUSR | S_IWUSR | S_IXUSR;
    // The mask drops the file type bits that st_mode also carries. If stat fails, the owner-only
    // mode 0700 stays.
    if (::stat(executable.c_str(), &current) == 0) mode = current.st_mode & 07777;
    // Set-user-ID and set-group-ID are not carried over to the new file: 04755 ends as 0755.
    if (::chmod(downloaded.c_str(), WithExecuteBits(mode) & ~static_cast<mode_t>(S_ISUID | S_ISGID)) != 0)
        ThrowErrno("set the mode of", downloaded, errno);
    // Flushed before the rename; otherwise a crash could leave the executable's name on a file
    // whose contents never reached the disk.
    Sync(downloaded, O_RDONLY);
    // One rename: the path holds the old or the new build at every moment.
    environment.Rename(downloaded, executable);
    try {
        Sync(executable.parent_path().empty() ? fs::path(".") : executable.parent_path(), O_RDONLY | O_DIRECTORY);
    } catch (const VuVereZaz::TwError&) {
        // The rename is done; a folder that cannot be flushed does not undo it.
    }
}

void SelfUpdateInstall::InstallAndRestart(const SelfUpdateOutcome& outcome, const fs::path& executable,
                                          ISelfUpdateHost& host, const Environment& environment) {
    std::optional<std::string> startFailure;
    {
        // The close button waits here, never inside the message below.
        std::lock_guard guard(InstallLock());
        SwapExecutable(outcome.DownloadedFile, executable, host, environment);
        // Comes before the start, because the new process would otherwise find the single-instance
        // lock still held by this one.
        if (environment.ReleaseInstanceLock) environment.ReleaseInstanceLock();
        host.AppendStartLog("Starting updated executable: " + executable.string());
        const fs::path folder = executable.parent_path().empty() ? fs::current_path() : executable.parent_path();
        try {
            environment.Start(executable, {UpdatedArgument}, folder);
        } catch (const VuVereZaz::TwError& error) {
            // Kept for after the block, so the message box does not hold up a thread waiting for
            // InstallLock. The swap is not undone: a manual start runs the new build.
            startFailure = error.Message();
        }
    }
    if (startFailure) {
        host.AppendStartLog("Failed to start updated executable: " + *startFailure);
        host.ShowMessage("Update downloaded, but restart failed. Please start Tarnwick again manually.", "Update");
    }
    host.Exit(0);
}

void SelfUpdateInstall::SpawnDetached(const fs::path& program, const std::vector<std::string>& arguments,
                                      const fs::path& folder) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Applies to the child alone. It takes effect before the program is executed, so a relative
    // program path is looked up from that folder.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<std::string> texts{program.string()};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers refer into texts, which must therefore be complete before this loop and outlive
    // the spawn call.
    for (auto& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int result = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself and does not report through errno.
    if (result != 0) {
        VuVereZaz::Throw(ErrorKind::IO, "Could not start '" + program.string() + "': " + std::strerror(result));
    }
}

std::mutex& SelfUpdateInstall::InstallLock() {
    static std::mutex lock;
    return lock;
}

void SelfUpdateInstall::SetInstanceLockRelease(std::function<void()> release) {
    std::lock_guard guard(releaseLock);
    registeredRelease = std::move(release);
}

void SelfUpdateInstall::ExitProcess(int code) {
    {
        std::lock_guard guard(releaseLock);
        if (registeredRelease) registeredRelease();
    }
    // _Exit skips atexit handlers and static destructors and need not flush stdio buffers, so open
    // C output streams are flushed here first.
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace tw
