/*
 * Fetches a bundle's raw bytes by name, from a folder on disk or from inside a GGPK archive. Both
 * sources first check for cancellation and then validate the name, before they build a path from
 * it. The folder source tries the exact path and falls back to a search by segment that ignores
 * letter case. File failures come out as TwError kinds chosen from the system's error number.
 */
#include "core/bundles/BundleSources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "core/base/AsciiCase.h"
#include "core/package/GgpkArchive.h"
#include "core/base/TwError.h"

namespace fs = std::filesystem;

namespace VuVereZaz {
namespace {

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // The unsigned type matters: where char is signed, bytes of 0x80 and above would count as
    // below 0x20 and UTF-8 text would turn into question marks.
    for (unsigned char c : text) out += (c < 0x20 || c == 0x7F) ? '?' : char(c);
    return out;
}

// Closes the descriptor on each way out of ReadWholeFile, exceptions included. Copying is off so
// that it is not closed twice.
class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

[[noreturn]] void ThrowOpenFailure(const fs::path& path, int error) {
    const std::string text = path.string();
    if (error == ENOENT || error == ENOTDIR) {
        std::error_code ec;
        // Both error numbers can mean a missing folder or a missing file, so the parent decides
        // which failure is reported.
        if (!fs::is_directory(path.parent_path(), ec))
            Throw(ErrorKind::DirectoryNotFound, "Could not find a part of the path '" + text + "'.");
        Throw(ErrorKind::FileNotFound, "Could not find file '" + text + "'.");
    }
    if (error == EACCES || error == EPERM)
        Throw(ErrorKind::UnauthorizedAccess, "Access to the path '" + text + "' is denied.");
    Throw(ErrorKind::IO, "Could not open '" + text + "': " + std::strerror(error));
}

// The existing entry of folder whose name equals name without regard to case.
std::optional<fs::path> FindIgnoringCase(const fs::path& folder, std::string_view name) {
    std::error_code ec;
    // An exact match wins over names that differ in case. Among several of those, the first in
    // directory order is taken, which is unspecified. A folder that cannot be listed counts as no
    // match.
    if (fs::exists(folder / name, ec)) return folder / name;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto entry = it->path().filename().string();
        if (AsciiEqualsIgnoreCase(entry, name)) return it->path();
    }
    return std::nullopt;
}

}  // namespace

void ValidateBundleName(std::string_view bundlePath) {
    // The explicit length 3 keeps the zero byte in the set; without it the view would end before
    // that byte.
    bool safe = !bundlePath.empty() && bundlePath.find_first_of(std::string_view("\\:\0", 3)) ==
                                           std::string_view::npos;
    // Running up to and including the size catches a trailing slash: for "a/" the second round
    // starts at 2 and finds an empty segment. A leading slash fails the same way in the first
    // round.
    for (std::size_t start = 0; safe && start <= bundlePath.size();) {
        auto end = bundlePath.find('/', start);
        if (end == std::string_view::npos) end = bundlePath.size();
        const auto segment = bundlePath.substr(start, end - start);
        safe = !segment.empty() && segment != "." && segment != "..";
        start = end + 1;
    }
    if (!safe)
        Throw(ErrorKind::InvalidData, "Bundle name '" + Printable(bundlePath) +
                                          "' is not a relative path inside the bundle folder.");
}

std::vector<std::uint8_t> ReadWholeFile(const fs::path& path) {
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0) ThrowOpenFailure(path, errno);
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0)
        Throw(ErrorKind::IO, "Could not read '" + path.string() + "': " + std::strerror(errno));
    // Opening a directory for reading succeeds, so it has to be caught here.
    if (S_ISDIR(info.st_mode))
        Throw(ErrorKind::UnauthorizedAccess, "Access to the path '" + path.string() + "' is denied.");
    std::vector<std::uint8_t> bytes(std::size_t(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A read may return fewer bytes than asked for, hence the loop. Bytes added to the file
        // after fstat are not picked up.
        const auto n = ::read(file.Get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            Throw(ErrorKind::IO, "Could not read '" + path.string() + "': " + std::strerror(errno));
        if (n == 0) break;  // the file shrank meanwhile
        done += std::size_t(n);
    }
    bytes.resize(done);
    return bytes;
}

LooseBundleSource::LooseBundleSource(fs::path baseFolder) : baseFolder_(std::move(baseFolder)) {}

std::vector<std::uint8_t> LooseBundleSource::operator()(const std::string& bundlePath,
                                                        std::stop_token token) const {
    ThrowIfCancelled(token);
    ValidateBundleName(bundlePath);
    const fs::path joined = baseFolder_ / bundlePath;
    // Belt and braces over the segment rule: the joined path stays under the folder.
    const auto relative = joined.lexically_normal().lexically_relative(baseFolder_.lexically_normal());
    if (relative.empty() || *relative.begin() == "..")
        Throw(ErrorKind::InvalidData, "Bundle name '" + Printable(bundlePath) +
                                          "' is not a relative path inside the bundle folder.");

    std::error_code ec;
    if (fs::exists(joined, ec)) return ReadWholeFile(joined);

    // Names in the index need not match the files' letter case.
    fs::path current = baseFolder_;
    std::string_view rest = bundlePath;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const auto segment = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        // Searches in the folder found so far, as spelled on disk. For "Art/x.bin" stored as
        // "art/X.bin", the first round finds "art" and the second looks for "x.bin" inside it.
        auto found = FindIgnoringCase(current, segment);
        if (!found) return ReadWholeFile(joined);  // fails with the platform's not-found text
        current = std::move(*found);
    }
    return ReadWholeFile(current);
}

std::vector<std::uint8_t> GgpkBundleSource::operator()(const std::string& bundlePath,
                                                       std::stop_token token) const {
    ThrowIfCancelled(token);
    ValidateBundleName(bundlePath);
    // The name was validated without this prefix, so no ".." segment can lead back out of
    // Bundles2.
    const std::string path = "Bundles2/" + bundlePath;
    const GgpkFile* file = archive_->TryGetFile(path);
    if (file == nullptr)
        Throw(ErrorKind::FileNotFound, "Could not find bundle in GGPK. File name: '" + path + "'.");
    return archive_->ReadFileBytesAsync(*file, token);
}

}  // namespace VuVereZaz
