/*
 * Writes the temporary file through raw descriptors, because the order of write, fsync, close and
 * rename is what makes the replacement hold after a crash. Failures up to the rename throw and
 * remove the temporary file; a failed folder flush afterwards is only logged. The test hook is
 * shared by the whole process and guarded by a lock.
 */
#include "core/base/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "core/base/CoreLog.h"
#include "core/base/TwError.h"

namespace fs = std::filesystem;

namespace VuVereZaz {
namespace {

std::mutex& HookLock() {
    static std::mutex lock;
    return lock;
}

AtomicWriteHook& Hook() {
    static AtomicWriteHook hook;
    return hook;
}

// The hook is copied under the lock and called outside it, so a hook may replace itself without
// deadlock.
void Step(std::string_view step, const fs::path& target) {
    AtomicWriteHook hook;
    {
        std::lock_guard guard(HookLock());
        hook = Hook();
    }
    if (hook) hook(step, target);
}

// The error number is passed in because building the message could change errno.
[[noreturn]] void ThrowIo(const std::string& what, const fs::path& path, int error) {
    if (error == EACCES || error == EPERM)
        Throw(ErrorKind::UnauthorizedAccess, "Access to the path '" + path.string() + "' is denied.");
    Throw(ErrorKind::IO, "Could not " + what + " '" + path.string() + "': " + std::strerror(error));
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    // Setting fd_ to -1 keeps the destructor from closing the descriptor twice.
    int Close() {
        const int rc = fd_ >= 0 ? ::close(fd_) : 0;
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

void WriteAll(int fd, std::span<const std::uint8_t> bytes, const fs::path& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so the loop goes on from done. A result of zero
        // is reported as EIO, since errno is not set then.
        const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ThrowIo("write", path, n < 0 ? errno : EIO);
        done += std::size_t(n);
    }
}

void SyncFolder(const fs::path& folder) {
    Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() < 0) ThrowIo("open", folder, errno);
    // EINVAL is let through because some file systems cannot flush a folder.
    if (::fsync(dir.Get()) != 0 && errno != EINVAL) ThrowIo("flush", folder, errno);
}

}  // namespace

void SetAtomicWriteHookForTesting(AtomicWriteHook hook) {
    std::lock_guard guard(HookLock());
    Hook() = std::move(hook);
}

void WriteFileAtomically(const fs::path& path, std::span<const std::uint8_t> bytes) {
    fs::path temp = path;
    temp += ".tmp";
    bool renamed = false;
    try {
        Step("write", path);
        Fd file(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (file.Get() < 0) ThrowIo("create", temp, errno);
        WriteAll(file.Get(), bytes, temp);
        Step("sync", path);
        // Without this flush, the rename could reach the disk before the data.
        if (::fsync(file.Get()) != 0) ThrowIo("flush", temp, errno);
        // Closed by hand because the destructor would drop the error.
        if (file.Close() != 0) ThrowIo("close", temp, errno);
        Step("rename", path);
        if (std::rename(temp.c_str(), path.c_str()) != 0) ThrowIo("replace", path, errno);
        renamed = true;
    } catch (...) {
        if (!renamed) {
            std::error_code ignored;
            fs::remove(temp, ignored);
        }
        throw;
    }
    // The rename reaches the disk only with its folder. The new file is in
    // place by now, so a failure here is no longer a failed write.
    try {
        SyncFolder(path.parent_path());
    } catch (const TwError& e) {
        LogCoreWarning("Could not flush the folder of " + path.string() + ": " + e.Message());
    }
}

}  // namespace VuVereZaz
