/*
 * Reads a whole settings file of limited size into a string. A missing file gives an empty
 * optional, whereas an empty file gives an empty string; other problems are raised as errors that
 * name the path. Type and size are checked on the path before opening and again on the open
 * descriptor, and the read loop enforces the limit once more.
 */
#include "common/files/SettingsFile.h"

#include "core/base/TwError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw {

namespace {

using VuVereZaz::ErrorKind;

[[noreturn]] void FailNotRegular(const std::filesystem::path& path) {
    VuVereZaz::Throw(ErrorKind::InvalidData, "The settings file '" + path.string() + "' is not a regular file.");
}

[[noreturn]] void FailTooLarge(const std::filesystem::path& path, std::uint64_t size) {
    VuVereZaz::Throw(ErrorKind::InvalidData, "The settings file '" + path.string() + "' is larger than 1 MiB (" +
                                                 std::to_string(size) + " bytes).");
}

[[noreturn]] void FailIo(const std::filesystem::path& path, int error) {
    VuVereZaz::Throw(ErrorKind::IO,
                     "Could not read the settings file '" + path.string() + "': " + std::strerror(error) + ".");
}

// Sole owner of the descriptor: it is closed on each return and when an error leaves the function.
// Copying is disabled because two owners would close it twice.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::optional<std::string> ReadSettingsFile(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // ENOTDIR means that a parent in the path is not a directory, so the file cannot exist
        // either.
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        FailIo(path, errno);
    }
    if (!S_ISREG(info.st_mode)) FailNotRegular(path);
    if (std::uint64_t(info.st_size) > kMaxSettingsFileBytes) FailTooLarge(path, std::uint64_t(info.st_size));

    // Non-blocking, so that a FIFO swapped in after the check cannot hang the
    // open; the type is checked again on what was opened.
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.Get() < 0) {
        // The file may have been removed since the stat; that still counts as missing.
        if (errno == ENOENT) return std::nullopt;
        FailIo(path, errno);
    }
    if (::fstat(fd.Get(), &info) != 0) FailIo(path, errno);
    if (!S_ISREG(info.st_mode)) FailNotRegular(path);
    if (std::uint64_t(info.st_size) > kMaxSettingsFileBytes) FailTooLarge(path, std::uint64_t(info.st_size));

    // The file may grow while it is read: read one byte past the cap at most.
    std::string text;
    // The spare byte lets an unchanged file end without growing the buffer: 10 bytes are read into
    // 11, and the next read returns 0.
    text.resize(std::size_t(info.st_size) + 1);
    std::size_t used = 0;
    for (;;) {
        if (used == text.size()) {
            if (used > kMaxSettingsFileBytes) FailTooLarge(path, used);
            // The full buffer is at most the cap here, so the new size is larger than used and the
            // next read has room.
            text.resize(std::min<std::size_t>(used * 2 + 1, kMaxSettingsFileBytes + 1));
        }
        const ssize_t got = ::read(fd.Get(), text.data() + used, text.size() - used);
        if (got < 0) {
            // A signal interrupted the read before any data arrived; nothing is lost by repeating
            // it.
            if (errno == EINTR) continue;
            FailIo(path, errno);
        }
        if (got == 0) break;
        used += std::size_t(got);
    }
    if (used > kMaxSettingsFileBytes) FailTooLarge(path, used);
    text.resize(used);
    return text;
}

}  // namespace tw
