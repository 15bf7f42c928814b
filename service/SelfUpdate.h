// The update check of every start: the running executable's MD5 against the
// digest the service publishes for the update channel, and when they differ
// the download of candidates until one has the published digest, ending with
// a verified file beside the executable. Installing it is the caller's next
// step. The check blocks; the start window runs it off its own thread and
// reaches the user through a small host.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/base/Digest.h"
#include "core/base/TwError.h"
#include "service/HttpClient.h"
#include "service/ServiceClient.h"

namespace tw {

// The start window's texts the check shows, in the language shown at the moment.
struct SelfUpdateTexts {
    std::string ErrorTitle;
    std::string CannotConnectToServer;
    std::string NetworkBlocked;
};

// What the check needs of the start window; tests replace it. Every call
// comes on the check's own thread (a pool thread when the window runs it
// through common/tasks): the window hands the call to its thread and, for
// ShowMessage, waits there until the box is closed.
class ISelfUpdateHost {
public:
    virtual ~ISelfUpdateHost() = default;
    // One line of the start log; called from any thread, never fails.
    virtual void AppendStartLog(const std::string& message) = 0;
    // Switches the loading label to the elapsed update time; queued, not awaited.
    virtual void SetUpdateLoadingText() = 0;
    // Shows a message box and returns once the user has closed it.
    virtual void ShowMessage(const std::string& text, const std::string& title) = 0;
    virtual SelfUpdateTexts Texts() const = 0;
    // Ends the process with this code (-1 reaches the shell as 255).
    virtual void Exit(int code) = 0;
};

// Sends one download request; the shared client's Send unless replaced.
using UpdateSend = std::function<HttpResponse(const HttpRequest& request, std::stop_token token)>;

struct SelfUpdateEnvironment {
    std::filesystem::path ExecutablePath;  // the real file, never a link to it; empty: the running one
    std::vector<std::string> Arguments;    // the command line after the program name
    std::string Channel;                   // "linux-x64"
    // Whether the folder can take the new build; by default a file is tried there.
    std::function<bool(const std::filesystem::path& folder)> FolderWritable;
    UpdateSend Send;
};

struct SelfUpdateOutcome {
    enum class Kind {
        Continue,  // no update to install: hand over to the main window
        Exited,    // the host was asked to end the process with ExitCode
        Install,   // DownloadedFile holds the published build
    };
    Kind Result = Kind::Continue;
    int ExitCode = 0;
    std::filesystem::path DownloadedFile;
    std::string Source;  // the candidate it came from

    bool operator==(const SelfUpdateOutcome&) const = default;
};

class SelfUpdate {
public:
    static constexpr int UpdateDownloadAttemptsPerCandidate = 2;
    static constexpr std::size_t UpdateDownloadBufferSize = 262144;
    static constexpr std::size_t ExecutableHashBufferSize = 131072;

    // The service client is the shared one of the start window unless given.
    SelfUpdate(ISelfUpdateHost& host, SelfUpdateEnvironment environment,
               std::shared_ptr<ServiceClient> client = nullptr);

    // Steps 1 to 12 of the check. Failures it does not handle itself reach
    // the caller (the start window's failure handling).
    SelfUpdateOutcome RunUpdateCheck(std::stop_token token = {});

    std::vector<std::uint8_t> GetUpdateHashAsync(std::stop_token token = {});
    std::vector<std::string> GetUpdateDownloadCandidatesAsync(const std::string& pointer, std::stop_token token = {});
    std::int64_t DownloadUpdateFileWithRangesAsync(const std::string& link, const std::filesystem::path& destination,
                                                   const std::function<void(std::int64_t)>& progress = {},
                                                   std::stop_token token = {});
    std::int64_t DownloadUpdateFileWithoutCompressionAsync(const std::string& link,
                                                           const std::filesystem::path& destination,
                                                           std::stop_token token = {});
    static HttpRequest BuildIdentityRequest(const std::string& method, const std::string& url);
    void DownloadUpdateSidecarsAsync(const std::string& baseLink, const std::filesystem::path& folder,
                                     std::stop_token token = {});
    bool IsLocalUpdateSidecarCurrentAsync(const std::filesystem::path& localPath, const std::string& link,
                                          std::stop_token token = {});

    // "linux-" and the processor ("x64" on x86-64).
    static std::string UpdateChannel();
    // The real file behind /proc/self/exe.
    static std::filesystem::path RunningExecutable();
    // MD5 of a file read as a stream through a buffer of that size.
    static VuVereZaz::Md5Digest Md5OfFile(const std::filesystem::path& path, std::size_t bufferSize);
    // "<folder>/<baseName>.<32 lower-case hex digits>.tmp".
    static std::filesystem::path NewTemporaryPath(const std::filesystem::path& folder, const std::string& baseName);
    // A socket failure with code 10013 or EACCES anywhere along the chain.
    static bool IsSocketAccessDenied(const VuVereZaz::TwError& error);
    std::string FormatPublicHttpError(const VuVereZaz::TwError& error) const;
    // Whether a file can be created in the folder (tried, then removed).
    static bool CanCreateFilesIn(const std::filesystem::path& folder);

private:
    SelfUpdateOutcome ExitWith(int code);
    SelfUpdateOutcome ShowAndExit(const std::string& text, const std::string& title, int code);
    std::optional<std::string> FetchSidecarDigest(const std::string& link, std::stop_token token);
    void Log(const std::string& message) { host_.AppendStartLog(message); }

    ISelfUpdateHost& host_;
    SelfUpdateEnvironment env_;
    std::shared_ptr<ServiceClient> client_;
};

}  // namespace tw
