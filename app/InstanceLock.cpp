/*
 * Keeps one open, locked descriptor in lockFd for as long as the process counts as the single
 * instance; -1 means no lock. Acquire sets it, Release clears it, and both may be repeated.
 */
#include "app/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "app/ui/App.h"

namespace tw {
namespace {
int lockFd = -1;
}

std::filesystem::path InstanceLock::LockPath() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
        return std::filesystem::path(runtime) / kFileName;
    }
    return App::AppDataRoot() / kFileName;
}

InstanceLock::Result InstanceLock::Acquire() {
    // flock belongs to the open file, so opening it again here would collide with our own lock and
    // report HeldElsewhere.
    if (lockFd >= 0) return Result::Acquired;
    const auto path = LockPath();
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    // No link is followed, and the descriptor is not inherited by processes we start.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Result::Unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, since close may change errno.
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Result::HeldElsewhere : Result::Unavailable;
    }
    lockFd = fd;
    return Result::Acquired;
}

void InstanceLock::Release() {
    if (lockFd < 0) return;
    ::flock(lockFd, LOCK_UN);
    ::close(lockFd);
    lockFd = -1;
}

bool InstanceLock::Held() { return lockFd >= 0; }

}  // namespace tw
