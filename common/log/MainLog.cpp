/*
 * Appends time-stamped lines to twcore.log and prepares the texts that go into them.
 * AppendTwCoreLog formats the time, replaces the user's folders by placeholders and then, under a
 * lock, opens the file, appends and closes it again. It does not escape line breaks; LogText and
 * LogUrl do that, and callers apply them to text from elsewhere before building the message.
 * Failures to write are dropped silently.
 */
#include "common/log/MainLog.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include <QString>

#include "core/base/CoreLog.h"
#include "core/base/DataFolder.h"

namespace tw {

namespace {

// One lock per log: the start log keeps its own.
std::mutex& TwCoreLogSync() {
    // Built at first use, so logging works even while other static objects are being initialised.
    static std::mutex sync;
    return sync;
}

// A relative value counts as unset, as the XDG base directory rules require; the caller then falls
// back to the default folder.
std::string EnvAbsolute(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

// HOME wins when set and not empty; otherwise the user database is asked. The result is empty when
// neither gives a folder.
std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, and only the null result tells that.
    // pw_dir points into the buffer, so it is copied into the returned string before the buffer
    // goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return {};
}

// "/home/u/" and "/home/u" match alike; the root folder alone would match
// every separator of every path, so it stands for no folder.
std::string TrimFolder(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder == "/" ? std::string() : folder;
}

// write may take only part of the bytes or be interrupted by a signal. The loop goes on from what
// was done and gives up on any other error.
bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void AppendToFile(const std::filesystem::path& path, const std::string& line) {
    // O_APPEND puts each write at the current end of the file, even if another process has added
    // to it since the open. O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    struct stat info {};
    std::string bytes;
    // A new or empty file starts with the UTF-8 mark, joined to the first line so that both go out
    // together.
    if (::fstat(fd, &info) == 0 && info.st_size == 0) bytes = "\xEF\xBB\xBF";
    bytes += line;
    // One write per line keeps it whole even beside another process.
    WriteAll(fd, bytes);
    ::close(fd);
}

void AppendEscaped(std::string& out, unsigned code) {
    char text[8];
    if (code <= 0xFF) {
        std::snprintf(text, sizeof text, "\\x%02x", code);
    } else {
        std::snprintf(text, sizeof text, "\\u%04x", code);
    }
    out += text;
}

}  // namespace

std::filesystem::path MainWindowLog::TwCoreLogPath() { return VuVereZaz::DataFolderPath() / "twcore.log"; }

std::string MainWindowLog::FormatTwCoreLogTimestamp(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    // Rounds down rather than towards zero, which keeps the milliseconds within 0 to 999 even for
    // times before 1970.
    const auto seconds = floor<std::chrono::seconds>(when);
    const auto millis = duration_cast<milliseconds>(when - seconds).count();
    const std::time_t t = system_clock::to_time_t(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    const long offset = local.tm_gmtoff;
    // The sign is printed separately, because dividing a negative offset would lose it for zones
    // less than an hour west. An offset of -12600 seconds prints as -03:30: 12600 / 3600 is 3, and
    // 12600 / 60 % 60 is 30.
    const long offsetAbs = offset < 0 ? -offset : offset;
    char text[128];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03lld %c%02ld:%02ld", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<long long>(millis), offset < 0 ? '-' : '+', offsetAbs / 3600, offsetAbs / 60 % 60);
    return text;
}

std::vector<std::pair<std::string, std::string>> MainWindowLog::GetSensitivePathPlaceholders() {
    const std::string home = HomeFolder();
    std::string config = EnvAbsolute("XDG_CONFIG_HOME");
    // The usual XDG default applies when the variable gives nothing. Without a home folder it
    // stays empty and is left out below.
    if (config.empty() && !home.empty()) config = home + "/.config";
    std::string data = EnvAbsolute("XDG_DATA_HOME");
    if (data.empty() && !home.empty()) data = home + "/.local/share";

    std::vector<std::pair<std::string, std::string>> pairs;
    for (auto [folder, placeholder] : {std::pair{home, "%USERPROFILE%"}, std::pair{config, "%APPDATA%"},
                                       std::pair{data, "%LOCALAPPDATA%"}}) {
        folder = TrimFolder(std::move(folder));
        // Empty folders must stay out, since an empty search text would match anywhere in a
        // message.
        if (!folder.empty()) pairs.emplace_back(std::move(folder), placeholder);
    }
    return pairs;
}

// Replaces plain substrings in the order of the pairs, each working on the result of the one
// before. The folders are looked up again for every message, so a changed environment takes effect
// at once.
std::string MainWindowLog::SanitizeTwCoreLogMessage(std::string_view message) {
    if (message.empty()) return {};
    QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
    for (const auto& [folder, placeholder] : GetSensitivePathPlaceholders()) {
        text.replace(QString::fromStdString(folder), QString::fromStdString(placeholder), Qt::CaseInsensitive);
    }
    return text.toStdString();
}

void MainWindowLog::AppendTwCoreLog(std::string_view message) noexcept {
    try {
        // Time and sanitising stay outside the lock; only the append is serialised.
        std::string line = "[" + FormatTwCoreLogTimestamp(std::chrono::system_clock::now()) + "] ";
        line += SanitizeTwCoreLogMessage(message);
        line += '\n';
        const auto path = VuVereZaz::EnsureDataFolder() / "twcore.log";
        // Also covers the size check in AppendToFile; without it two threads could both find the
        // file empty and each write a mark.
        std::lock_guard lock(TwCoreLogSync());
        AppendToFile(path, line);
    } catch (...) {
        // The log must never disturb the operation that writes it.
    }
}

// Keeps a text on one log line by escaping control characters and the Unicode line breaks; TAB and
// all other bytes pass unchanged. A backslash is not escaped, so the result cannot be turned back
// reliably.
std::string MainWindowLog::LogText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because with a signed char the bytes of UTF-8 sequences would be negative and
        // fall under the control-character test.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
            // The breaks beyond ASCII are matched by their UTF-8 bytes: C2 85 here, E2 80 A8 and
            // E2 80 A9 next. The length is tested first, so a sequence cut off at the end is
            // copied as it is.
            AppendEscaped(out, c);
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
            AppendEscaped(out, 0x85);  // next line (NEL)
            ++i;
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            AppendEscaped(out, static_cast<unsigned char>(text[i + 2]) == 0xA8 ? 0x2028 : 0x2029);
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Shortens a URL for the log: query and fragment go first, then any user name and password, and
// the rest is escaped by LogText.
std::string MainWindowLog::LogUrl(std::string_view url) {
    // find_first_of gives npos when neither mark occurs, and the minimum then keeps the whole URL.
    url = url.substr(0, std::min(url.find_first_of("?#"), url.size()));
    std::string kept(url);
    if (const auto scheme = url.find("://"); scheme != std::string_view::npos) {
        const auto authorityStart = scheme + 3;
        const auto authorityEnd = std::min(url.find('/', authorityStart), url.size());
        // Searches only up to the first slash, so an "@" in the path stays. The last "@" counts,
        // as a password may hold one itself: "u:p@q@h" leaves "h".
        const auto at = url.substr(authorityStart, authorityEnd - authorityStart).rfind('@');
        if (at != std::string_view::npos) {
            kept = std::string(url.substr(0, authorityStart)) + std::string(url.substr(authorityStart + at + 1));
        }
    }
    return LogText(kept);
}

void MainWindowLog::ConnectArchiveLibraryWarnings() {
    VuVereZaz::SetCoreLogSink([](std::string_view message) {
        // The message comes from outside this class, so it is escaped here to keep each warning on
        // one line.
        AppendTwCoreLog("Archive | warning: " + LogText(message));
    });
}

}  // namespace tw
