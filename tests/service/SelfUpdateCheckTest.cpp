// The update check at start, against the loopback service, with a host that
// records what the start window would show and do.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <set>

#include "core/base/Digest.h"
#include "service/SelfUpdate.h"
#include "service/StartWindowClient.h"
#include "tests/service/ServiceTestUtil.h"
#include "tests/support/Files.h"
#include "tests/support/ProcessMemory.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/service/ServiceTestSettings.h"

namespace {

namespace fs = std::filesystem;
using twtest::LoopbackService;
using twtest::ReplyEncoding;
using twtest::ScriptedReply;
using Outcome = tw::SelfUpdateOutcome;
using VuVereZaz::ErrorKind;
using VuVereZaz::TwError;

// Runs the update check in process against loopback servers and compares its outcome, log lines,
// dialogs, exit code and files with what a scenario calls for. The fixture below owns the
// installation folder, both servers, the settings and this recording host; a test scripts replies,
// edits settings or environment, runs the check and then reads the records. The check asks for a
// digest, stops there if nothing has to change, and otherwise fetches the pointers, tries the
// candidate links and verifies what it downloaded. Log lines are the main evidence of the path
// taken, so their wording is part of what is tested.
class RecordingHost final : public tw::ISelfUpdateHost {
public:
    void AppendStartLog(const std::string& message) override {
        std::lock_guard guard(lock_);
        log_.push_back(message);
    }
    void SetUpdateLoadingText() override { ++loadingTexts; }
    void ShowMessage(const std::string& text, const std::string& title) override {
        messages.push_back({text, title});
    }
    tw::SelfUpdateTexts Texts() const override { return {"Erro", "cannot connect", "network blocked"}; }
    // Only records the code and returns, unlike a real process exit, so the check runs on
    // afterwards and reports Exited through its outcome.
    void Exit(int code) override { exitCode = code; }

    std::vector<std::string> Log() const {
        std::lock_guard guard(lock_);
        return log_;
    }
    // Counts lines by prefix, for messages whose tail varies, such as an attempt number or a
    // system error text. It must not take lock_ itself: Log already does, and one thread cannot
    // lock a std::mutex twice.
    int Count(const std::string& prefix) const {
        const auto log = Log();
        return static_cast<int>(
            std::count_if(log.begin(), log.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
    }
    bool Has(const std::string& line) const {
        const auto log = Log();
        return std::find(log.begin(), log.end(), line) != log.end();
    }

    // Only the log is kept under lock_; these three records are not, so tests read them after the
    // check has returned.
    std::vector<std::pair<std::string, std::string>> messages;  // text, title
    // Empty means Exit was never called, which a plain 0 could not express: some failures end with
    // code 0.
    std::optional<int> exitCode;
    int loadingTexts = 0;

private:
    mutable std::mutex lock_;
    std::vector<std::string> log_;
};

// Turns a digest into the 16 raw bytes that the service sends as its reply body. The iterator
// constructor keeps zero bytes, where a C string would end at the first one.
std::string Bytes(const VuVereZaz::Md5Digest& digest) { return std::string(digest.begin(), digest.end()); }
VuVereZaz::Md5Digest Md5Of(const std::string& text) {
    return VuVereZaz::Md5(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}
std::string Upper(std::span<const std::uint8_t> digest) {
    std::string hex = VuVereZaz::ToHex(digest);
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
}

const std::string kRunning = "the build that runs";
const std::string kPublished = "the build the service publishes";

// One install: the running executable in its own folder, the service (three
// API hosts) and an object-storage host that is none of them.
struct UpdateRig {
    // Members are built in declaration order: exe needs dir, and settings needs service, so those
    // must stay above them.
    twtest::TempDir dir;
    fs::path exe = dir / "tarnwick";
    LoopbackService service;
    // Has an address of its own, so that a link to it does not count as a link to the service.
    LoopbackService storage{{"127.0.0.3"}};
    tw::ServiceSettings settings = twtest::ServiceSettingsFor(service);
    RecordingHost host;
    tw::SelfUpdateEnvironment env;

    UpdateRig() {
        twtest::WriteFile(exe, twtest::Bytes(kRunning));
        env.ExecutablePath = exe;
        env.Channel = "linux-x64";
    }

    void PublishDigest(const std::string& digest) {
        service.Script(0, "GET", "/linux-x64/Hash", {ScriptedReply::Binary(digest)});
    }
    // Announces kPublished and answers both pointer routes on every host. A test that needs
    // another digest must call PublishDigest after this, because this call scripts the digest
    // route too.
    void PublishPointer(const std::string& pointer, const std::string& cos = "") {
        PublishDigest(Bytes(Md5Of(kPublished)));
        service.ScriptEveryHost("GET", "/linux-x64", {ScriptedReply::Text(pointer)});
        service.ScriptEveryHost("GET", "/linux-x64/Cos", {ScriptedReply::Text(cos)});
    }

    // Builds the client only now, so changes a test makes to settings, env or the scripts before
    // this call take effect.
    Outcome Run() {
        tw::SelfUpdate update(host, env, std::make_shared<tw::ServiceClient>(settings));
        return update.RunUpdateCheck();
    }

    std::set<std::string> TemporaryFiles() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.Path()))
            if (entry.path().extension() == ".tmp") names.insert(entry.path().filename().string());
        return names;
    }

    // Leaves out requests with a Range header: those come from the probe, and counting them would
    // blur the number of download attempts.
    std::vector<twtest::RecordedRequest> StorageRequests(const std::string& path) const {
        std::vector<twtest::RecordedRequest> found;
        for (auto& request : storage.Requests(0))
            if (request.Path == path && !request.HasHeader("Range")) found.push_back(request);
        return found;
    }
};

}  // namespace

// Both digests mean there is nothing to install: the zero one and the one that equals the running
// file. The check then removes a .bak file beside the executable and never asks for a pointer.
TEST(SelfUpdateCheck, TheSameBuildOrAZeroDigestGoesOnAndDropsALeftoverBackup) {
    for (const std::string& digest : {std::string(16, '\0'), Bytes(Md5Of(kRunning))}) {
        UpdateRig rig;
        rig.PublishDigest(digest);
        twtest::WriteFile(rig.exe.string() + ".bak", twtest::Bytes("old"));
        EXPECT_EQ(rig.Run(), Outcome{});
        EXPECT_FALSE(fs::exists(rig.exe.string() + ".bak"));
        EXPECT_TRUE(rig.host.messages.empty());
        EXPECT_FALSE(rig.host.exitCode);
        EXPECT_EQ(rig.host.loadingTexts, 0);
        const auto log = rig.host.Log();
        ASSERT_GE(log.size(), 4u);
        EXPECT_EQ(log[0], "Local executable hash start: " + rig.exe.string());
        EXPECT_EQ(log[1], "Local executable hash done: " + Upper(Md5Of(kRunning)));
        EXPECT_EQ(log[2], "Requesting update hash: linux-x64/Hash");
        EXPECT_EQ(log[3], "Update hash received: 16 bytes | " +
                              Upper(std::span(reinterpret_cast<const std::uint8_t*>(digest.data()), digest.size())));
        EXPECT_EQ(rig.service.Count(0, "GET", "/linux-x64"), 0);
    }
}

// Failing to get the digest must not keep the user from starting, so a timeout, a 503 and a
// missing address each end in a log line and no dialog.
TEST(SelfUpdateCheck, AnUnreachableDigestSkipsTheUpdate) {
    struct Case {
        const char* name;
        std::function<void(UpdateRig&)> arrange;
        std::string skipLine;
    };
    const Case cases[] = {
        {"slow",
         [](UpdateRig& rig) {
             rig.settings.UpdateHashRequestTimeout = std::chrono::milliseconds(300);
             rig.service.Script(0, "GET", "/linux-x64/Hash",
                                {ScriptedReply::Binary(std::string(16, 'x')).Delayed(std::chrono::milliseconds(3000))});
         },
         "Update hash unavailable; continuing without self-update: TimeoutException | "},
        {"unavailable",
         [](UpdateRig& rig) { rig.service.Script(0, "GET", "/linux-x64/Hash", {ScriptedReply::WithStatus(503)}); },
         "Update hash unavailable; continuing without self-update: HttpRequestException | 503 ServiceUnavailable"},
        {"no primary base",
         [](UpdateRig& rig) { rig.settings.PrimaryApiBaseUrl.clear(); },
         "Update hash unavailable; continuing without self-update: InvalidOperationException | No primary service "
         "address is configured."},
    };
    for (const auto& c : cases) {
        UpdateRig rig;
        c.arrange(rig);
        EXPECT_EQ(rig.Run(), Outcome{}) << c.name;
        EXPECT_EQ(rig.host.Count(c.skipLine), 1) << c.name << ": " << ::testing::PrintToString(rig.host.Log());
        EXPECT_TRUE(rig.host.messages.empty()) << c.name;
    }
}

// Uses the constructor without a client, so the settings come from the file under XDG_CONFIG_HOME.
// Its broken JSON surfaces as InvalidDataException inside the check, which treats it like an
// unreachable digest.
TEST(SelfUpdateCheck, AnUnusableSettingsFileSkipsTheUpdate) {
    UpdateRig rig;
    twtest::TempDir config;
    twtest::ScopedEnv env;
    env.Set("XDG_CONFIG_HOME", config.Path().string());
    twtest::WriteFile(config / "Tarnwick1" / "service.json", twtest::Bytes("{ broken"));
    // StartWindowClient holds state across tests. Resetting before the run makes it read the
    // broken file, and resetting afterwards keeps that result from reaching the next test.
    tw::StartWindowClient::Reset();
    tw::SelfUpdate update(rig.host, rig.env);
    EXPECT_EQ(update.RunUpdateCheck(), Outcome{});
    tw::StartWindowClient::Reset();
    EXPECT_EQ(rig.host.Count("Update hash unavailable; continuing without self-update: InvalidDataException | "), 1);
}

// Each row ends with one dialog, an exit code and no request for the build. A malformed digest or
// a bad pointer ends with code 0, a build that still differs after its restart with -1.
TEST(SelfUpdateCheck, ProblemsBeforeAnyDownloadEndTheStartWithTheirMessage) {
    struct Case {
        const char* name;
        std::function<void(UpdateRig&)> arrange;
        std::string text;
        std::string title;
        int exitCode;
    };
    // The last row sends a space and a line break, which counts as an empty pointer, so whitespace
    // alone is never taken for a link.
    const Case cases[] = {
        {"digest of 20 bytes", [](UpdateRig& rig) { rig.PublishDigest(std::string(20, 'x')); },
         "Server hash is invalid for linux-x64/Hash. Expected 16 bytes, got 20.", "Error", 0},
        {"restarted build still differs",
         [](UpdateRig& rig) {
             // The argument says that an update has just been installed, yet the running file
             // still has another digest than the published one. Stopping here prevents an endless
             // cycle of update and restart.
             rig.PublishPointer(rig.storage.Url(0, "build"));
             rig.env.Arguments = {"--updated"};
         },
         "Update failed!", "Erro", -1},
        {"pointer missing",
         [](UpdateRig& rig) {
             rig.PublishDigest(Bytes(Md5Of(kPublished)));
             rig.service.ScriptEveryHost("GET", "/linux-x64", {ScriptedReply::WithStatus(404)});
         },
         "Update pointer is missing on server for 'linux-x64'.\nExpected endpoint: GET /linux-x64", "Error", 0},
        {"pointer empty", [](UpdateRig& rig) { rig.PublishPointer(" \n"); },
         "Server returned an empty update pointer for 'linux-x64'.", "Error", 0},
    };
    for (const auto& c : cases) {
        UpdateRig rig;
        c.arrange(rig);
        const Outcome outcome = rig.Run();
        EXPECT_EQ(outcome.Result, Outcome::Kind::Exited) << c.name;
        EXPECT_EQ(rig.host.exitCode, c.exitCode) << c.name;
        ASSERT_EQ(rig.host.messages.size(), 1u) << c.name;
        EXPECT_EQ(rig.host.messages[0].first, c.text) << c.name;
        EXPECT_EQ(rig.host.messages[0].second, c.title) << c.name;
        EXPECT_TRUE(rig.StorageRequests("/build").empty()) << c.name;
        EXPECT_TRUE(rig.TemporaryFiles().empty()) << c.name;
    }
}

// A digest mismatch is final for a link: the same bytes would come again, so "stale" is logged as
// tried once, while a broken connection earns a second attempt. The next link then starts with its
// own attempt 1/2.
TEST(SelfUpdateCheck, AWrongDigestCostsOneLineAndTheNextCandidateIsTriedAtOnce) {
    UpdateRig rig;
    // Both links on the storage host: they are tried in list order.
    rig.PublishPointer(rig.storage.Url(0, "stale"), rig.storage.Url(0, "fresh"));
    rig.storage.Script(0, "GET", "/stale", {ScriptedReply::Binary("an older build")});
    rig.storage.Script(0, "GET", "/fresh", {ScriptedReply::Binary(kPublished)});

    const Outcome outcome = rig.Run();
    ASSERT_EQ(outcome.Result, Outcome::Kind::Install) << ::testing::PrintToString(rig.host.Log());
    EXPECT_EQ(outcome.Source, rig.storage.Url(0, "fresh"));
    EXPECT_EQ(twtest::ReadFile(outcome.DownloadedFile), twtest::Bytes(kPublished));
    EXPECT_EQ(rig.host.Count("Update candidate hash mismatch; skipping candidate."), 1);
    EXPECT_EQ(rig.host.Count("Trying update candidate: " + rig.storage.Url(0, "stale")), 1);
    EXPECT_TRUE(rig.host.Has("Trying update candidate: " + rig.storage.Url(0, "fresh") + " | attempt 1/2"));
    EXPECT_TRUE(rig.host.Has("Downloaded update hash verified."));
    EXPECT_TRUE(rig.host.Has("COS update candidate available as fallback."));
    EXPECT_EQ(rig.host.loadingTexts, 1);
    EXPECT_FALSE(rig.host.exitCode);
    // Only the verified file is left, private to the user, beside the executable.
    EXPECT_EQ(rig.TemporaryFiles(), (std::set<std::string>{outcome.DownloadedFile.filename().string()}));
    EXPECT_EQ(outcome.DownloadedFile.parent_path(), rig.dir.Path());
    const std::string name = outcome.DownloadedFile.filename().string();
    EXPECT_TRUE(name.starts_with("tarnwick.") && name.size() == std::string("tarnwick.").size() + 32 + 4) << name;
    struct stat info{};
    ASSERT_EQ(::stat(outcome.DownloadedFile.c_str(), &info), 0);
    // The mask drops the file type and keeps the permission bits; 0600 gives group and others no
    // access.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(SelfUpdateCheck, AResetConnectionIsTriedAgainAfterTheRetryDelay) {
    UpdateRig rig;
    // A default-constructed settings object supplies the regular delay and jitter, because the 700
    // ms bound below is about those values and not the ones of the test settings.
    const tw::ServiceSettings defaults;
    rig.settings.RetryDelays = defaults.RetryDelays;
    rig.settings.RetryJitter = defaults.RetryJitter;
    // A first link on the same host takes the probe, so the flaky link's
    // replies go to the downloads only.
    rig.settings.FastClientDownloadBaseUrls = {rig.storage.Url(0, "decoy/downloads/")};
    // The body does not match the digest, so this link is dropped after its download and the check
    // moves on to the flaky one.
    rig.storage.Script(0, "GET", "/decoy/downloads/linux-x64", {ScriptedReply::Binary("not it")});
    rig.PublishPointer(rig.storage.Url(0, "flaky"));
    rig.storage.Script(0, "GET", "/flaky", {ScriptedReply::Reset(), ScriptedReply::Binary(kPublished)});

    const Outcome outcome = rig.Run();
    ASSERT_EQ(outcome.Result, Outcome::Kind::Install) << ::testing::PrintToString(rig.host.Log());
    const auto attempts = rig.StorageRequests("/flaky");
    ASSERT_EQ(attempts.size(), 2u);
    EXPECT_GE(attempts[1].Received - attempts[0].Received, std::chrono::milliseconds(700));
    EXPECT_EQ(rig.host.Count("Update candidate failed: HttpRequestException | "), 1);
    EXPECT_TRUE(rig.host.Has("Trying update candidate: " + rig.storage.Url(0, "flaky") + " | attempt 2/2"));
}

// A refusal by the local system and an unreachable server reach the check as the same kind of
// exception and differ only in the native code of the inner socket error. That code picks between
// the two texts from Texts.
TEST(SelfUpdateCheck, WhenNoCandidateDeliversTheStartEndsWithTheNetworkText) {
    struct Case {
        const char* name;
        int socketError;
        std::string text;
    };
    const Case cases[] = {
        {"blocked by this machine", EACCES, "network blocked"},
        {"server unreachable", ECONNREFUSED, "cannot connect"},
    };
    for (const auto& c : cases) {
        UpdateRig rig;
        rig.PublishPointer(rig.storage.Url(0, "a"), rig.storage.Url(0, "b"));
        int sends = 0;
        // Replaces the transfer for downloads alone; the digest and pointers still come from the
        // loopback service, and the probe does not pass through here, or the count of 4 would not
        // hold.
        rig.env.Send = [&](const tw::HttpRequest&, std::stop_token) -> tw::HttpResponse {
            ++sends;
            // Both rows use this message, even the refused one, so the text shown can depend on
            // the error code only.
            auto socket = std::make_shared<TwError>(ErrorKind::Socket, "Permission denied");
            socket->SetNativeErrorCode(c.socketError);
            throw TwError(ErrorKind::Http, "An error occurred while sending the request.", {}, socket);
        };
        const Outcome outcome = rig.Run();
        EXPECT_EQ(outcome.Result, Outcome::Kind::Exited) << c.name;
        EXPECT_EQ(rig.host.exitCode, -1) << c.name;
        EXPECT_EQ(sends, 4) << c.name;  // two candidates, two attempts each
        ASSERT_EQ(rig.host.messages.size(), 1u) << c.name;
        EXPECT_EQ(rig.host.messages[0], (std::pair<std::string, std::string>{c.text, "Error"})) << c.name;
        EXPECT_TRUE(rig.TemporaryFiles().empty()) << c.name;
    }
}

TEST(SelfUpdateCheck, ADownloadOverItsTimeLimitCountsAsAFailedAttempt) {
    UpdateRig rig;
    // The log shows the limit in whole seconds, rounded down: 1500 ms appears as "1s".
    rig.settings.UpdateDownloadTimeout = std::chrono::milliseconds(1500);
    rig.PublishPointer(rig.storage.Url(0, "slow"));
    rig.storage.Script(0, "GET", "/slow", {ScriptedReply::Binary(kPublished).Delayed(std::chrono::milliseconds(4000))});
    const Outcome outcome = rig.Run();
    EXPECT_EQ(outcome.Result, Outcome::Kind::Exited);
    EXPECT_EQ(rig.host.exitCode, -1);
    EXPECT_EQ(rig.host.Count("Update candidate failed: IOException | Update download timed out after 1s: " +
                             rig.storage.Url(0, "slow")),
              2);
    ASSERT_EQ(rig.host.messages.size(), 1u);
    EXPECT_EQ(rig.host.messages[0].first,
              "Could not download a valid update file. Update stopped to protect the installation.");
    EXPECT_TRUE(rig.TemporaryFiles().empty());
}

TEST(SelfUpdateCheck, DownloadsComeFromThePrimaryOrTheirOwnHostWithoutContentCoding) {
    // Mirror links name service hosts: they are fetched from the primary, with their path.
    {
        UpdateRig rig;
        // Both mirrors point at hosts 1 and 2, but only host 0 has the file scripted. The install
        // can succeed only if the check swaps in the primary host and keeps /downloads/linux-x64.
        rig.settings.FastClientDownloadBaseUrls = {rig.service.Url(1, "downloads/"), rig.service.Url(2, "downloads/")};
        rig.PublishPointer(rig.storage.Url(0, "unused"));
        rig.service.Script(0, "GET", "/downloads/linux-x64", {ScriptedReply::Binary(kPublished)});
        const Outcome outcome = rig.Run();
        ASSERT_EQ(outcome.Result, Outcome::Kind::Install) << ::testing::PrintToString(rig.host.Log());
        int downloads = 0;
        for (const auto& request : rig.service.Requests(0)) {
            if (request.Path != "/downloads/linux-x64") continue;
            ++downloads;
            EXPECT_EQ(request.HeaderValue("Accept-Encoding"), "identity");
        }
        EXPECT_EQ(downloads, 1);
        // The probe may still touch the mirrors themselves, so a request with a Range header is
        // allowed there and a full download is not.
        for (int host : {1, 2})
            for (const auto& request : rig.service.Requests(host))
                EXPECT_TRUE(request.Path != "/downloads/linux-x64" || request.HasHeader("Range")) << "host " << host;
        EXPECT_GE(rig.host.Count("Update gateway "), 1);
    }
    // Any other host serves itself; a compressed reply is still decoded.
    {
        UpdateRig rig;
        rig.PublishPointer(rig.storage.Url(0, "stale"), rig.storage.Url(0, "cos-build"));
        rig.storage.Script(0, "GET", "/stale", {ScriptedReply::Binary("older")});
        // The server compresses although identity was asked for; the digest check passes only if
        // the body is decoded before it is hashed.
        rig.storage.Script(0, "GET", "/cos-build", {ScriptedReply::Binary(kPublished).Encoded(ReplyEncoding::Gzip)});
        const Outcome outcome = rig.Run();
        ASSERT_EQ(outcome.Result, Outcome::Kind::Install) << ::testing::PrintToString(rig.host.Log());
        const auto requests = rig.StorageRequests("/cos-build");
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].HeaderValue("Accept-Encoding"), "identity");
        EXPECT_EQ(twtest::ReadFile(outcome.DownloadedFile), twtest::Bytes(kPublished));
    }
}

TEST(SelfUpdateCheck, PlainHttpCandidatesAreNeverTried) {
    UpdateRig rig;
    // Same address as the storage host but without TLS. Refusing it affects that link alone: the
    // second one is still tried and installed.
    rig.PublishPointer("http://127.0.0.3:1/build", rig.storage.Url(0, "build"));
    rig.storage.Script(0, "GET", "/build", {ScriptedReply::Binary(kPublished)});
    const Outcome outcome = rig.Run();
    ASSERT_EQ(outcome.Result, Outcome::Kind::Install);
    EXPECT_EQ(outcome.Source, rig.storage.Url(0, "build"));
    EXPECT_TRUE(rig.host.Has("Update candidate refused (https only): http://127.0.0.3:1/build"));
}

TEST(SelfUpdateCheck, ALargeBuildStreamsToDisk) {
    UpdateRig rig;
    // 64 MiB, four times the growth allowed below, so a body held in memory as a whole would show
    // clearly.
    auto build = std::make_shared<std::string>(64u << 20, '\0');
    // Fills the build with a repeatable, non-constant pattern: index 0 gives 0 and index 1 gives
    // 2654435761 >> 13 = 324027, whose low byte is 187.
    for (std::size_t i = 0; i < build->size(); ++i) (*build)[i] = static_cast<char>((i * 2654435761u) >> 13);
    const auto digest = Md5Of(*build);
    rig.PublishPointer(rig.storage.Url(0, "big"));
    // Has to follow PublishPointer, which announces the digest of kPublished; with that one in
    // place the big file would be rejected.
    rig.PublishDigest(Bytes(digest));
    rig.storage.Script(0, "GET", "/big", {ScriptedReply::Shared(build)});

#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine: resident size says nothing here";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    // Covers compilers that report sanitizers through __has_feature; the test is nested because
    // others could not parse that call within one condition.
    GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine: resident size says nothing here";
#endif
#endif
    if (!twtest::ResetPeakRss()) GTEST_SKIP() << "the peak resident size cannot be reset here";
    // Measured over the download itself: the loopback server answers the
    // probe's ranged request by materializing the whole body first.
    auto client = std::make_shared<tw::ServiceClient>(rig.settings);
    long growth = -1;
    rig.env.Send = [&](const tw::HttpRequest& request, std::stop_token token) {
        // Resetting right before the transfer removes earlier peaks, such as building the 64 MiB
        // string, which would otherwise hide any growth.
        twtest::ResetPeakRss();
        const long before = twtest::PeakRssKiB();
        auto response = client->Http().Send(request, token);
        growth = twtest::PeakRssKiB() - before;
        return response;
    };
    tw::SelfUpdate update(rig.host, rig.env, client);
    const Outcome outcome = update.RunUpdateCheck();
    ASSERT_EQ(outcome.Result, Outcome::Kind::Install) << ::testing::PrintToString(rig.host.Log());
    EXPECT_EQ(fs::file_size(outcome.DownloadedFile), build->size());
    EXPECT_GE(growth, 0);
    EXPECT_LT(growth, 16 * 1024) << "KiB";
}

// A library is replaced only if its .md5 text matches its content. A failure costs one log line
// for that library and stops neither the others nor the build, which is still reported for
// installation.
TEST(SelfUpdateCheck, LibraryFilesAreInstalledOnlyWhenTheyMatchTheirDigest) {
    UpdateRig rig;
    rig.settings.UpdateSidecars = {"libcurrent.so", "libnew.so", "libnodigest.so", "libwrong.so", "libmissing.so"};
    // The libraries are fetched from the folder of this link: with /downloads/linux-x64 as the
    // build, libnew.so is asked for at /downloads/libnew.so.
    rig.PublishPointer(rig.storage.Url(0, "downloads/linux-x64"));
    rig.storage.Script(0, "GET", "/downloads/linux-x64", {ScriptedReply::Binary(kPublished)});
    auto publish = [&](const std::string& name, const std::string& content, const std::string& digestText) {
        rig.storage.Script(0, "GET", "/downloads/" + name, {ScriptedReply::Binary(content)});
        if (!digestText.empty())
            rig.storage.Script(0, "GET", "/downloads/" + name + ".md5", {ScriptedReply::Text(digestText)});
    };
    // The trailing newline here and the spaces and capitals for libnew.so must not make a digest
    // count as different.
    publish("libcurrent.so", "current", VuVereZaz::ToHex(Md5Of("current")) + "\n");
    twtest::WriteFile(rig.dir / "libcurrent.so", twtest::Bytes("current"));
    publish("libnew.so", "new", " " + Upper(Md5Of("new")) + " ");
    twtest::WriteFile(rig.dir / "libnew.so", twtest::Bytes("old"));
    publish("libnodigest.so", "unverifiable", "");
    publish("libwrong.so", "tampered", VuVereZaz::ToHex(Md5Of("genuine")));

    const Outcome outcome = rig.Run();
    ASSERT_EQ(outcome.Result, Outcome::Kind::Install) << ::testing::PrintToString(rig.host.Log());
    EXPECT_TRUE(rig.host.Has("Skipping unchanged update sidecar: libcurrent.so"));
    EXPECT_TRUE(rig.host.Has("Installed update sidecar: libnew.so"));
    EXPECT_EQ(twtest::ReadFile(rig.dir / "libnew.so"), twtest::Bytes("new"));
    EXPECT_EQ(rig.host.Count("Sidecar update failed: libnodigest.so | "), 1);
    EXPECT_FALSE(fs::exists(rig.dir / "libnodigest.so"));
    EXPECT_EQ(rig.host.Count("Sidecar update failed: libwrong.so | "), 1);
    EXPECT_FALSE(fs::exists(rig.dir / "libwrong.so"));
    EXPECT_EQ(rig.host.Count("Sidecar update failed: libmissing.so | HttpRequestException | 404"), 1);
    // Only the build itself waits beside the executable.
    EXPECT_EQ(rig.TemporaryFiles(), (std::set<std::string>{outcome.DownloadedFile.filename().string()}));
}

TEST(SelfUpdateCheck, AFolderThatCannotTakeTheBuildLetsTheStartGoOn) {
    UpdateRig rig;
    rig.PublishPointer(rig.storage.Url(0, "build"));
    // Overrides the write test instead of changing real permissions, which would not stop a root
    // user.
    rig.env.FolderWritable = [](const fs::path&) { return false; };
    EXPECT_EQ(rig.Run(), Outcome{});
    EXPECT_EQ(rig.host.Count("Update available but the executable folder is not writable"), 1);
    EXPECT_TRUE(rig.host.messages.empty());
    EXPECT_FALSE(rig.host.exitCode);
    EXPECT_EQ(rig.service.CountEveryHost("GET", "/linux-x64"), 0);
}

TEST(SelfUpdateCheck, TheWriteProbeAndTheNamesOfTheUpdateFiles) {
    twtest::TempDir dir;
    EXPECT_TRUE(tw::SelfUpdate::CanCreateFilesIn(dir.Path()));
    EXPECT_FALSE(tw::SelfUpdate::CanCreateFilesIn(dir / "missing"));
    EXPECT_TRUE(fs::is_empty(dir.Path()));
    const auto a = tw::SelfUpdate::NewTemporaryPath(dir.Path(), "tarnwick");
    const auto b = tw::SelfUpdate::NewTemporaryPath(dir.Path(), "tarnwick");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.parent_path(), dir.Path());
    const std::string name = a.filename().string();
    ASSERT_EQ(name.size(), std::string("tarnwick.").size() + 32 + 4);
    // Starts after the 9 characters of "tarnwick." and covers 32, up to index 40; the last 4 are
    // ".tmp". Lower-case hexadecimal is required.
    EXPECT_TRUE(std::all_of(name.begin() + 9, name.begin() + 41, [](char ch) { return std::isxdigit(ch) && !std::isupper(ch); }));
    EXPECT_EQ(tw::SelfUpdate::UpdateChannel().rfind("linux-", 0), 0u);
    EXPECT_TRUE(fs::is_regular_file(tw::SelfUpdate::RunningExecutable()));
    // The path must name the real file: replacing a symlink would leave the file it points at
    // unchanged.
    EXPECT_FALSE(fs::is_symlink(tw::SelfUpdate::RunningExecutable()));
}
