// The main diagnostic log "twcore.log" in the data folder: one line per event,
// "[yyyy-MM-dd HH:mm:ss.fff zzz] message\n", with the user's home and
// application-data folders replaced by placeholders. Any thread may append;
// appending never fails and never disturbs the caller.
//
// The main window inherits these statics (tw::MainWindowStatics::AppendTwCoreLog);
// code below the window layer calls them through tw::MainWindowLog.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/log/TextFormat.h"

namespace tw {

struct MainWindowLog {
    // Appends one line. The message is written as given (a multi-line failure
    // text spans several lines); text that came from outside the process goes
    // through LogText or LogUrl first. An empty message writes "[time] ".
    static void AppendTwCoreLog(std::string_view message = {}) noexcept;

    // The message with every sensitive folder replaced by its placeholder,
    // compared without regard to case.
    static std::string SanitizeTwCoreLogMessage(std::string_view message);

    // (folder, placeholder) in replacement order: the home folder as
    // "%USERPROFILE%", the configuration folder as "%APPDATA%", the data-home
    // folder as "%LOCALAPPDATA%". Looked up anew on every call; folders that
    // are unknown or the file-system root are left out.
    static std::vector<std::pair<std::string, std::string>> GetSensitivePathPlaceholders();

    static std::string FormatBytes(std::int64_t bytes) { return tw::FormatBytes(bytes); }

    // "data folder/twcore.log" (the folder is not created).
    static std::filesystem::path TwCoreLogPath();

    // The local time as "yyyy-MM-dd HH:mm:ss.fff zzz" ("2026-03-05 07:08:09.012 +02:00").
    static std::string FormatTwCoreLogTimestamp(std::chrono::system_clock::time_point when);

    // Outside text (a server reply, a file name) made safe for one log line:
    // line breaks and other control characters are escaped ("\n", "\r",
    // "\x1b"), so such text can neither tear a line nor forge a new one.
    static std::string LogText(std::string_view text);

    // A URL for the log: LogText of the URL without its query, fragment and
    // user information, so signed links and credentials are never kept.
    static std::string LogUrl(std::string_view url);

    // Routes the archive library's warnings (it cannot reach this log itself)
    // into this log, one escaped line each. Called once at start-up.
    static void ConnectArchiveLibraryWarnings();
};

}  // namespace tw
