/*
 * Compares the MD5 of the running executable with the digest published for its channel and, when
 * they differ, downloads a matching build next to it. RunUpdateCheck drives the steps: digest,
 * pointer, candidate links in probed order, download to a temporary file, verification, then the
 * library files. It returns the verified file's path and leaves installing to the caller. An
 * unavailable digest lets the start go on, while a failed download of a due update ends through
 * the host's Exit. RunUpdateCheck also sets client_ when none was given, and the methods that talk
 * to the service need it set.
 */
#include "service/SelfUpdate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <random>
#include <thread>

#include "core/base/AsciiSpace.h"
#include "service/GatewayProbeHttp.h"
#include "service/GatewaySelector.h"
#include "service/StartWindowClient.h"
#include "service/Uri.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using VuVereZaz::IsAsciiBlank;
using VuVereZaz::TrimAscii;
using VuVereZaz::ErrorKind;
using VuVereZaz::TwError;

bool IsIoFamily(ErrorKind kind) {
    return kind == ErrorKind::IO || kind == ErrorKind::FileNotFound || kind == ErrorKind::DirectoryNotFound ||
           kind == ErrorKind::EndOfStream;
}
bool IsCancelFamily(ErrorKind kind) { return kind == ErrorKind::Cancelled || kind == ErrorKind::Timeout; }

std::string KindAndMessage(const TwError& error) {
    return std::string(VuVereZaz::KindName(error.Kind())) + " | " + error.Message();
}

std::string UpperHex(std::span<const std::uint8_t> bytes) {
    std::string text = VuVereZaz::ToHex(bytes);
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

[[noreturn]] void ThrowFileFailure(int error, const fs::path& path, const std::string& doing) {
    if (error == ENOENT) VuVereZaz::Throw(ErrorKind::FileNotFound, "Could not find file '" + path.string() + "'.");
    if (error == EACCES || error == EPERM)
        VuVereZaz::Throw(ErrorKind::UnauthorizedAccess, "Access to the path '" + path.string() + "' is denied.");
    VuVereZaz::Throw(ErrorKind::IO, "Could not " + doing + " '" + path.string() + "': " + std::strerror(error));
}

TwError StatusFailure(int status) {
    TwError error(ErrorKind::Http, std::to_string(status) + " " + StatusName(status));
    error.SetHttpStatus(status);
    return error;
}

// Called from catch handlers and for files that may never have been created: the error_code
// overload does not throw on a file-system error, and a missing file is no error.
void RemoveQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// A download's destination: always a new file (never an existing one or a
// link planted in its place), private to the user until it is installed,
// written through one buffer of the update's size.
class NewUpdateFile {
public:
    explicit NewUpdateFile(fs::path path) : path_(std::move(path)) {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0) ThrowFileFailure(errno, path_, "create");
        buffer_.reserve(SelfUpdate::UpdateDownloadBufferSize);
    }
    // Covers the paths where Finish was not reached. Buffered bytes are dropped and the file stays
    // on disk, so whoever chose the path has to remove it.
    ~NewUpdateFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    NewUpdateFile(const NewUpdateFile&) = delete;
    NewUpdateFile& operator=(const NewUpdateFile&) = delete;

    void Write(std::span<const std::uint8_t> piece) {
        written_ += static_cast<std::int64_t>(piece.size());
        while (!piece.empty()) {
            // The buffer is filled to its reserved capacity and then flushed. With a capacity of
            // 100 and 90 bytes held, a piece of 25 gives 10, a flush, then 15. The flush on a full
            // buffer keeps take above zero; without it the loop would never end.
            const std::size_t take = std::min(piece.size(), buffer_.capacity() - buffer_.size());
            buffer_.insert(buffer_.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(take));
            piece = piece.subspan(take);
            if (buffer_.size() == buffer_.capacity()) Flush();
        }
    }

    // Everything on disk; returns the byte count.
    std::int64_t Finish() {
        // Buffered bytes must go out before fsync. Errors from fsync and close count as failed
        // writes, since some storage errors show up only then.
        Flush();
        if (::fsync(fd_) != 0) ThrowFileFailure(errno, path_, "write");
        const int fd = fd_;
        // Cleared before close, so that the destructor does not close the same number again, even
        // when close reports an error.
        fd_ = -1;
        if (::close(fd) != 0) ThrowFileFailure(errno, path_, "write");
        return written_;
    }

private:
    void Flush() {
        std::size_t done = 0;
        // write may take fewer bytes than offered: of 100 it may take 60, and the next round
        // offers the other 40. A call interrupted by a signal is repeated.
        while (done < buffer_.size()) {
            const auto n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ThrowFileFailure(errno, path_, "write");
            done += static_cast<std::size_t>(n);
        }
        buffer_.clear();
    }

    fs::path path_;
    int fd_ = -1;
    std::vector<std::uint8_t> buffer_;
    std::int64_t written_ = 0;
};

}  // namespace

// The client may be null here; RunUpdateCheck then fetches the shared one, where a failure can be
// caught and logged.
SelfUpdate::SelfUpdate(ISelfUpdateHost& host, SelfUpdateEnvironment environment, std::shared_ptr<ServiceClient> client)
    : host_(host), env_(std::move(environment)), client_(std::move(client)) {
    if (env_.Channel.empty()) env_.Channel = UpdateChannel();
    if (env_.ExecutablePath.empty()) env_.ExecutablePath = RunningExecutable();
    if (!env_.FolderWritable) env_.FolderWritable = &SelfUpdate::CanCreateFilesIn;
}

// Fixed when the program is built, and also a path on the service: the channel alone gives the
// update pointer, with /Hash added the digest, and with /Cos added a fallback link.
std::string SelfUpdate::UpdateChannel() {
#if defined(__x86_64__)
    return "linux-x64";
#elif defined(__aarch64__)
    return "linux-arm64";
#else
    return "linux-x86";
#endif
}

// Resolves the link to the real file, so the new build lands in the folder where the executable
// truly is. Throws when it cannot be resolved.
fs::path SelfUpdate::RunningExecutable() { return fs::canonical("/proc/self/exe"); }

// bufferSize must be above zero: a read of zero bytes returns 0, which the loop takes for the end
// of the file, and the digest would be that of empty input.
VuVereZaz::Md5Digest SelfUpdate::Md5OfFile(const fs::path& path, std::size_t bufferSize) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) ThrowFileFailure(errno, path, "read");
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    VuVereZaz::Md5Hasher hasher;
    std::vector<std::uint8_t> buffer(bufferSize);
    while (true) {
        const auto n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ThrowFileFailure(errno, path, "read");
        if (n == 0) break;
        hasher.Update(std::span(buffer.data(), static_cast<std::size_t>(n)));
    }
    return hasher.Final();
}

// Sixteen random bytes become 32 hex digits, so lib.so gives lib.so, a dot, the digits and .tmp.
// Nothing is created yet. The path lies beside the target, which keeps a later rename within one
// directory.
fs::path SelfUpdate::NewTemporaryPath(const fs::path& folder, const std::string& baseName) {
    std::random_device random;
    std::array<std::uint8_t, 16> id{};
    for (auto& byte : id) byte = static_cast<std::uint8_t>(random());
    return folder / (baseName + "." + VuVereZaz::ToHex(id) + ".tmp");
}

// Creates a real file instead of reading permission bits, so a read-only mount is noticed too.
bool SelfUpdate::CanCreateFilesIn(const fs::path& folder) {
    const fs::path probe = NewTemporaryPath(folder, ".write-check");
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

// Walks from the outer error to its causes, because a socket failure may be wrapped: an Http error
// around a Socket error with EACCES gives true. Kind and code must match on the same link.
bool SelfUpdate::IsSocketAccessDenied(const TwError& error) {
    for (const TwError* link = &error; link != nullptr; link = link->Inner()) {
        if (link->Kind() == ErrorKind::Socket && (link->NativeErrorCode() == 10013 || link->NativeErrorCode() == EACCES))
            return true;
    }
    return false;
}

std::string SelfUpdate::FormatPublicHttpError(const TwError& error) const {
    const SelfUpdateTexts texts = host_.Texts();
    return IsSocketAccessDenied(error) ? texts.NetworkBlocked : texts.CannotConnectToServer;
}

SelfUpdateOutcome SelfUpdate::ExitWith(int code) {
    host_.Exit(code);
    return {SelfUpdateOutcome::Kind::Exited, code, {}, {}};
}

SelfUpdateOutcome SelfUpdate::ShowAndExit(const std::string& text, const std::string& title, int code) {
    host_.ShowMessage(text, title);
    return ExitWith(code);
}

// Asks for the bytes as stored. The download is hashed as it was written, so a body left
// compressed would not match the published digest.
HttpRequest SelfUpdate::BuildIdentityRequest(const std::string& method, const std::string& url) {
    HttpRequest request;
    request.Method = method;
    request.Url = url;
    request.Headers.push_back({"Accept-Encoding", "identity"});
    return request;
}

std::vector<std::uint8_t> SelfUpdate::GetUpdateHashAsync(std::stop_token token) {
    const auto& settings = client_->Settings();
    if (IsAsciiBlank(settings.PrimaryApiBaseUrl))
        VuVereZaz::Throw(ErrorKind::InvalidOperation, "No primary service address is configured.");
    const Uri primary = Uri::ParseAbsolute(settings.PrimaryApiBaseUrl, "PrimaryApiBaseUrl");
    HttpRequest request;
    request.Url = primary.Resolve(env_.Channel + "/Hash").ToString();
    request.TotalTimeout = settings.UpdateHashRequestTimeout;
    HttpResponse response;
    try {
        response = client_->Http().Send(request, token);
    } catch (const VuVereZaz::TwError& error) {
        // A cancelled request says nothing about the route, so no failure is recorded for it.
        if (error.Kind() != ErrorKind::Cancelled)
            client_->Diagnostics().Record(RouteDiagnostic::For(primary, false, {}, settings));
        throw;
    }
    // Recorded before the status is tested: a 500 still shows that the route answers.
    client_->Diagnostics().Record(RouteDiagnostic::For(
        primary, true, std::chrono::duration_cast<std::chrono::milliseconds>(response.HeadersElapsed), settings));
    if (!response.IsSuccessStatusCode()) throw StatusFailure(response.StatusCode);
    return std::move(response.Body);
}

std::vector<std::string> SelfUpdate::GetUpdateDownloadCandidatesAsync(const std::string& pointer,
                                                                        std::stop_token token) {
    std::vector<std::string> links;
    for (const auto& base : client_->Settings().FastClientDownloadBaseUrls) {
        if (IsAsciiBlank(base)) continue;
        links.push_back(Uri::ParseAbsolute(base, "FastClientDownloadBaseUrls").Resolve(env_.Channel).ToString());
    }
    links.push_back(pointer);
    try {
        const std::string cos = client_->GetStringWithRetryAsync(env_.Channel + "/Cos", token);
        if (!IsAsciiBlank(cos)) {
            Log("COS update candidate available as fallback.");
            links.push_back(std::string(TrimAscii(cos)));
        }
    } catch (const TwError& error) {
        // The /Cos link is optional, so Http and IO failures just leave it out; other kinds end
        // the whole call.
        if (error.Kind() != ErrorKind::Http && !IsIoFamily(error.Kind())) throw;
        Log("COS update candidate unavailable: " + error.Message());
    }

    std::vector<std::string> candidates;
    for (auto& link : links) {
        if (IsAsciiBlank(link)) continue;
        if (std::any_of(candidates.begin(), candidates.end(), [&](const std::string& c) { return EqualsIgnoreCase(c, link); }))
            continue;
        // The service publishes only an MD5: the build must come over verified TLS.
        if (const auto uri = Uri::TryParseAbsolute(link); uri && uri->Scheme() != "https") {
            // Only a link that parses as absolute can be refused here. A relative one stays in the
            // list and is resolved against the primary address when it is downloaded.
            Log("Update candidate refused (https only): " + link);
            continue;
        }
        candidates.push_back(link);
    }

    CurlGatewayProbeHttp probe({client_->Settings().TrustedCaFile});
    const auto order = GatewaySelector::ProbeGatewayOrderAsync(
        candidates, probe, [this](const std::string& line) { Log("Update gateway " + line); });
    return GatewaySelector::OrderUrls(candidates, order);
}

// Makes one download and reports progress once, at the end, with the total byte count. An empty
// progress function is allowed.
std::int64_t SelfUpdate::DownloadUpdateFileWithRangesAsync(const std::string& link, const fs::path& destination,
                                                           const std::function<void(std::int64_t)>& progress,
                                                           std::stop_token token) {
    const std::int64_t count = DownloadUpdateFileWithoutCompressionAsync(link, destination, token);
    if (progress) progress(count);
    return count;
}

std::int64_t SelfUpdate::DownloadUpdateFileWithoutCompressionAsync(const std::string& link,
                                                                   const fs::path& destination,
                                                                   std::stop_token token) {
    const auto& settings = client_->Settings();
    const auto limit = settings.UpdateDownloadTimeout;
    const Uri primary = Uri::ParseAbsolute(settings.PrimaryApiBaseUrl, "PrimaryApiBaseUrl");
    HttpRequest request = BuildIdentityRequest("GET", client_->ResolveEndpoint(primary, link).ToString());
    request.TotalTimeout = limit;
    // Opened before the request, so a folder that refuses the file fails without a download being
    // started. When this method throws afterwards, the partial file remains and the caller removes
    // it.
    NewUpdateFile file(destination);
    request.BodySink = [&file](std::span<const std::uint8_t> piece) { file.Write(piece); };
    HttpResponse response;
    try {
        response = env_.Send ? env_.Send(request, token) : client_->Http().Send(request, token);
    } catch (const TwError& error) {
        // A timeout of this download becomes an IO failure that names the link and keeps the
        // original as its cause: a limit of 90000 ms reads as 90s. With a stop requested, the
        // original error goes up unchanged.
        if (error.Kind() != ErrorKind::Timeout || token.stop_requested()) throw;
        throw TwError(ErrorKind::IO,
                      "Update download timed out after " + std::to_string(limit.count() / 1000) + "s: " + link, {},
                      error.Share());
    }
    if (!response.IsSuccessStatusCode()) throw StatusFailure(response.StatusCode);
    return file.Finish();
}

std::optional<std::string> SelfUpdate::FetchSidecarDigest(const std::string& link, std::stop_token token) {
    const HttpResponse response = client_->SendApiWithFallbackAsync(
        link + ".md5",
        [this](const Uri& uri, std::stop_token attempt) {
            return client_->Http().Send(BuildIdentityRequest("GET", uri.ToString()), attempt);
        },
        token);
    if (!response.IsSuccessStatusCode()) return std::nullopt;
    std::string text(TrimAscii(response.BodyText()));
    // An MD5 digest is 16 bytes, hence 32 hex digits. A line that also carries a file name is
    // longer and counts as no digest. Only the length is checked; text that is not hex simply
    // fails the later comparison.
    if (text.size() != 32) return std::nullopt;
    return text;
}

bool SelfUpdate::IsLocalUpdateSidecarCurrentAsync(const fs::path& localPath, const std::string& link,
                                                  std::stop_token token) {
    std::error_code ec;
    if (!fs::exists(localPath, ec)) return false;
    try {
        const auto expected = FetchSidecarDigest(link, token);
        return expected && EqualsIgnoreCase(VuVereZaz::ToHex(Md5OfFile(localPath, 4096)), *expected);
    } catch (const TwError& error) {
        const ErrorKind kind = error.Kind();
        // A false answer makes the caller download the file, so these failures cost no more than
        // that. Cancelled and Timeout are passed on, and the caller's handler gives up on this one
        // file.
        if (kind != ErrorKind::Http && !IsIoFamily(kind) && kind != ErrorKind::UriFormat &&
            kind != ErrorKind::UnauthorizedAccess)
            throw;
        Log("Sidecar hash check skipped: " + localPath.filename().string() + " | " + KindAndMessage(error));
        return false;
    }
}

void SelfUpdate::DownloadUpdateSidecarsAsync(const std::string& baseLink, const fs::path& folder,
                                             std::stop_token token) {
    const auto base = Uri::TryParseAbsolute(baseLink);
    if (!base) return;
    for (const auto& name : client_->Settings().UpdateSidecars) {
        const std::string link = base->Resolve(name).ToString();
        const fs::path finalPath = folder / name;
        const fs::path temporary = NewTemporaryPath(folder, name);
        try {
            if (IsLocalUpdateSidecarCurrentAsync(finalPath, link, token)) {
                Log("Skipping unchanged update sidecar: " + name);
                continue;
            }
            Log("Downloading update sidecar: " + link);
            DownloadUpdateFileWithRangesAsync(link, temporary, {}, token);
            // Only a library file that matches its published digest is installed.
            const auto expected = FetchSidecarDigest(link, token);
            // The digest is fetched again after the download, and the temporary file is compared
            // before the installed one is replaced. A missing or different digest keeps the
            // installed file.
            if (!expected || !EqualsIgnoreCase(VuVereZaz::ToHex(Md5OfFile(temporary, 4096)), *expected)) {
                Log("Sidecar update failed: " + name + " | " +
                    (expected ? "its digest does not match " + link + ".md5" : "no digest at " + link + ".md5"));
                RemoveQuietly(temporary);
                continue;
            }
            // Renaming within one directory replaces the old file in one step, so a reader finds
            // either the old or the new one. A failure here is a filesystem_error and not a
            // TwError, hence the second handler.
            fs::rename(temporary, finalPath);
            Log("Installed update sidecar: " + name);
        } catch (const TwError& error) {
            const ErrorKind kind = error.Kind();
            if (kind != ErrorKind::Http && !IsIoFamily(kind) && kind != ErrorKind::UnauthorizedAccess &&
                !IsCancelFamily(kind))
                throw;
            Log("Sidecar update failed: " + name + " | " + KindAndMessage(error));
            RemoveQuietly(temporary);
        } catch (const fs::filesystem_error& error) {
            Log("Sidecar update failed: " + name + " | IOException | " + error.what());
            RemoveQuietly(temporary);
        }
    }
}

SelfUpdateOutcome SelfUpdate::RunUpdateCheck(std::stop_token token) {
    const fs::path& executable = env_.ExecutablePath;

    // 1. The running build's digest.
    Log("Local executable hash start: " + executable.string());
    const VuVereZaz::Md5Digest local = Md5OfFile(executable, ExecutableHashBufferSize);
    Log("Local executable hash done: " + UpperHex(local));
    std::vector<std::uint8_t> published(local.begin(), local.end());

    // 2. The published digest; nothing that keeps it away stops the start.
    bool enabled = true;
    try {
        if (!client_) client_ = StartWindowClient::Client();
        enabled = client_->Settings().EnableSelfUpdate;
    } catch (const TwError& error) {
        Log("Update hash unavailable; continuing without self-update: " + KindAndMessage(error));
        return {};
    }
    if (!enabled) return {};
    Log("Requesting update hash: " + env_.Channel + "/Hash");
    try {
        published = GetUpdateHashAsync(token);
        Log("Update hash received: " + std::to_string(published.size()) + " bytes | " + UpperHex(published));
    } catch (const TwError& error) {
        const ErrorKind kind = error.Kind();
        if (kind != ErrorKind::Http && !IsIoFamily(kind) && !IsCancelFamily(kind) &&
            kind != ErrorKind::Authentication && kind != ErrorKind::InvalidOperation)
            throw;
        Log("Update hash unavailable; continuing without self-update: " + KindAndMessage(error));
        // An unavailable digest now looks like an unchanged build, so the comparison below ends
        // the check and also drops the .bak file.
        published.assign(local.begin(), local.end());
    }

    // 3 to 5. A digest of the wrong size stops; all zeros or the same build go on.
    if (published.size() != 16) {
        return ShowAndExit("Server hash is invalid for " + env_.Channel + "/Hash. Expected 16 bytes, got " +
                               std::to_string(published.size()) + ".",
                           "Error", 0);
    }
    if (std::all_of(published.begin(), published.end(), [](std::uint8_t b) { return b == 0; }))
        published.assign(local.begin(), local.end());
    const fs::path backup = executable.string() + ".bak";
    if (std::equal(published.begin(), published.end(), local.begin())) {
        RemoveQuietly(backup);
        return {};
    }

    // 6 and 7. An update is due, unless this is the restarted update itself.
    host_.SetUpdateLoadingText();
    Log("Update required. local=" + UpperHex(local) + " remote=" + UpperHex(published));
    // Breaks a restart loop: without this test, a build that still differs after installation
    // would be downloaded and restarted again and again.
    if (std::find(env_.Arguments.begin(), env_.Arguments.end(), "--updated") != env_.Arguments.end()) {
        Log("Update failed after restart: still mismatched with --updated.");
        return ShowAndExit("Update failed!", host_.Texts().ErrorTitle, -1);
    }
    fs::path folder = executable.parent_path();
    if (folder.empty()) folder = fs::current_path();
    // A folder owned by root or a package manager cannot take the new build;
    // the start goes on with the build it has.
    if (!env_.FolderWritable(folder)) {
        Log("Update available but the executable folder is not writable; continuing without self-update: " +
            folder.string());
        return {};
    }

    // 8. The update pointer.
    std::string pointer;
    try {
        pointer = client_->GetStringWithRetryAsync(env_.Channel, token);
    } catch (const TwError& error) {
        // Http failures get a message and exit code 0 here; other kinds leave the method as
        // exceptions.
        if (error.Kind() != ErrorKind::Http) throw;
        if (error.HttpStatus() == 404) {
            return ShowAndExit("Update pointer is missing on server for '" + env_.Channel +
                                   "'.\nExpected endpoint: GET /" + env_.Channel,
                               "Error", 0);
        }
        return ShowAndExit(FormatPublicHttpError(error), "Error", 0);
    }
    if (IsAsciiBlank(pointer))
        return ShowAndExit("Server returned an empty update pointer for '" + env_.Channel + "'.", "Error", 0);
    pointer = std::string(TrimAscii(pointer));

    // 9 and 10. Candidates in probed order until one has the published digest.
    const std::string exeName = executable.filename().string();
    const auto candidates = GetUpdateDownloadCandidatesAsync(pointer, token);
    // Set by thrown failures but not by a digest mismatch, so it can still hold an error from an
    // earlier candidate when the loops end.
    std::optional<TwError> lastFailure;
    for (const auto& candidate : candidates) {
        // A thrown failure uses up one attempt, while a digest mismatch leaves the candidate at
        // once. With 2 candidates and a limit of 3, at most 6 downloads of the build are made.
        for (int attempt = 1; attempt <= UpdateDownloadAttemptsPerCandidate; ++attempt) {
            Log("Trying update candidate: " + candidate + " | attempt " + std::to_string(attempt) + "/" +
                std::to_string(UpdateDownloadAttemptsPerCandidate));
            // A new name for each attempt, since NewUpdateFile refuses a path that exists.
            const fs::path temporary = NewTemporaryPath(folder, exeName);
            try {
                DownloadUpdateFileWithRangesAsync(candidate, temporary, {}, token);
                const auto downloaded = Md5OfFile(temporary, 4096);
                if (std::equal(downloaded.begin(), downloaded.end(), published.begin())) {
                    Log("Downloaded update hash verified.");
                    // 12. The library files beside it, then the caller installs.
                    DownloadUpdateSidecarsAsync(candidate, folder, token);
                    // The caller now owns the temporary file. It was created with mode 0600, so it
                    // cannot be run until execute permission is added.
                    return {SelfUpdateOutcome::Kind::Install, 0, temporary, candidate};
                }
                Log("Update candidate hash mismatch; skipping candidate.");
                RemoveQuietly(temporary);
                break;
            } catch (const TwError& error) {
                const ErrorKind kind = error.Kind();
                // A refused link (not https, or a redirect off it) is a failed candidate too.
                if (kind != ErrorKind::Http && !IsIoFamily(kind) && kind != ErrorKind::UnauthorizedAccess &&
                    !IsCancelFamily(kind) && kind != ErrorKind::UriFormat)
                    throw;
                Log("Update candidate failed: " + KindAndMessage(error));
                lastFailure = error;
                RemoveQuietly(temporary);
                // Waits between attempts at one candidate but not after its last, so the next
                // candidate is tried without delay.
                if (attempt < UpdateDownloadAttemptsPerCandidate) std::this_thread::sleep_for(client_->GetRetryDelay(1));
            }
        }
    }

    // 11. Nothing verified.
    if (lastFailure && lastFailure->Kind() == ErrorKind::Http)
        return ShowAndExit(FormatPublicHttpError(*lastFailure), "Error", -1);
    // Reached with no candidates, with mismatches alone, or when the latest thrown failure was not
    // Http. An Http failure followed by an IO failure ends here, because lastFailure keeps the
    // later one.
    return ShowAndExit("Could not download a valid update file. Update stopped to protect the installation.", "Error",
                       -1);
}

}  // namespace tw
