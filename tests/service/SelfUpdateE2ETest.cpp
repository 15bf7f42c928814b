// The whole update on real binaries: build v1 of the probe, against the
// loopback service publishing build v2, replaces itself with v2 and starts
// it with "--updated"; a wrong digest or a killed download leaves v1 intact.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "core/base/Digest.h"
#include "tests/support/Files.h"
#include "tests/support/service/LoopbackService.h"

// Updates a real installation: each test copies a probe binary into a folder of its own, points
// its settings at a loopback service, runs it as a child process and then looks at the exit code,
// the executable and the marker file. Publish sets the digest apart from the bytes that are
// served, which lets a test offer a wrong build. PointAt has to come before Start, as the child
// finds its settings through the folder named in its environment. That environment is copied from
// the variable declared here.
extern char** environ;

namespace {

using twtest::ReadTextIfAny;

namespace fs = std::filesystem;
using twtest::LoopbackService;
using twtest::ScriptedReply;
using twtest::TempDir;
using namespace std::chrono_literals;

std::string DigestOf(const std::string& bytes) {
    const auto digest = VuVereZaz::Md5(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return std::string(digest.begin(), digest.end());
}

// One installed copy of the probe with its own data and runtime folders.
class Install {
public:
    // Creates the settings folder up front because PointAt's ofstream opens a file but makes no
    // directories.
    explicit Install(const fs::path& build) {
        fs::copy_file(build, Executable());
        fs::create_directories(config_.Path() / "Tarnwick1");
        ::chmod(runtime_.Path().c_str(), 0700);
    }
    fs::path Folder() const { return folder_.Path(); }
    fs::path Executable() const { return folder_.Path() / "tarnwick"; }
    fs::path Marker() const { return runtime_.Path() / "marker"; }

    // Can be called again to move an installation to another service: opening the stream truncates
    // the old file, and the temporary stream is closed at the end of the statement.
    void PointAt(const LoopbackService& service) const {
        std::ofstream(config_.Path() / "Tarnwick1" / "service.json")
            << R"({"PrimaryApiBaseUrl": ")" << service.BaseUrl(0) << R"(", "FastClientDownloadBaseUrls": [")"
            << service.Url(1, "downloads/") << R"("], "TrustedCaFile": ")" << LoopbackService::CaFile().string()
            << R"(", "UpdateDownloadTimeoutMilliseconds": 20000})";
    }

    // Prepares every string and pointer array before fork. The child may inherit locks held by
    // other threads of the test, so between fork and execve it must not allocate. Both arrays
    // point into env and argv, which must not change once the pointers are taken.
    pid_t Start(const std::vector<std::string>& arguments = {}) const {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            // Drops the inherited values of the four variables set below; with duplicates the
            // child could read the test user's own home or settings.
            const std::string_view entry(*e);
            if (entry.starts_with("XDG_CONFIG_HOME=") || entry.starts_with("HOME=") ||
                entry.starts_with("XDG_RUNTIME_DIR=") || entry.starts_with("TW_PROBE_MARKER="))
                continue;
            env.emplace_back(entry);
        }
        env.push_back("XDG_CONFIG_HOME=" + config_.Path().string());
        env.push_back("HOME=" + config_.Path().string());
        env.push_back("XDG_RUNTIME_DIR=" + runtime_.Path().string());
        env.push_back("TW_PROBE_MARKER=" + Marker().string());
        std::vector<std::string> argv{Executable().string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> envp, args;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        const std::string folder = Folder().string();
        const pid_t child = ::fork();
        if (child == 0) {
            // 126 and 127 tell a failed chdir or execve from the probe's own exit codes, and _exit
            // skips the parent's exit handlers.
            if (::chdir(folder.c_str()) != 0) ::_exit(126);
            ::execve(args[0], args.data(), envp.data());
            ::_exit(127);
        }
        return child;
    }

    // The exit code, or -1 when it did not end within the limit (then killed).
    static int Wait(pid_t child, std::chrono::milliseconds limit = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        // A death by signal maps to 128 plus its number, as in a shell: SIGKILL gives 128 + 9 =
        // 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // The marker can appear after the first process has ended, since the updated build writes it,
    // so a wait for that process is not enough.
    std::string WaitForMarker(std::chrono::milliseconds limit = 15s) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!fs::exists(Marker()) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
        return ReadTextIfAny(Marker());
    }

private:
    // Kept apart so that a listing of folder_ shows just what the update leaves beside the
    // executable.
    TempDir folder_;
    TempDir config_;
    TempDir runtime_;
};

bool IsExecutableByOwner(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR) != 0;
}

// The service publishes `published` and offers `served` from the mirror and
// as the pointer.
void Publish(LoopbackService& service, const std::string& published, const std::string& served,
             std::chrono::milliseconds delay = 0ms) {
    auto bytes = std::make_shared<const std::string>(served);
    // The digest is taken from published and not from served, so a caller can make the two
    // disagree.
    service.Script(0, "GET", "/linux-x64/Hash", {ScriptedReply::Binary(DigestOf(published))});
    service.Script(0, "GET", "/linux-x64", {ScriptedReply::Text(service.Url(2, "builds/current"))});
    service.Script(1, "GET", "/downloads/linux-x64", {ScriptedReply::Shared(bytes).Delayed(delay)});
    service.Script(2, "GET", "/builds/current", {ScriptedReply::Shared(bytes).Delayed(delay)});
}

const std::string V1 = ReadTextIfAny(TW_UPDATE_PROBE_V1);
const std::string V2 = ReadTextIfAny(TW_UPDATE_PROBE_V2);

TEST(SelfUpdateE2E, V1ReplacesItselfWithV2WhichStartsWithUpdatedInItsFolder) {
    ASSERT_NE(DigestOf(V1), DigestOf(V2));
    LoopbackService service;
    Publish(service, V2, V2);
    Install install(TW_UPDATE_PROBE_V1);
    install.PointAt(service);

    EXPECT_EQ(Install::Wait(install.Start()), 0);
    // Compared inside EXPECT_TRUE so that a failure does not print two whole binaries.
    EXPECT_TRUE(ReadTextIfAny(install.Executable()) == V2);
    EXPECT_TRUE(IsExecutableByOwner(install.Executable()));
    EXPECT_EQ(install.WaitForMarker(), "v2 --updated " + fs::canonical(install.Folder()).string());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(install.Folder())) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"tarnwick"});
}

TEST(SelfUpdateE2E, OnlyWrongDigestsExit255AndLeaveTheFileUnchanged) {
    LoopbackService service;
    Publish(service, V2, "not the published build");
    Install install(TW_UPDATE_PROBE_V1);
    install.PointAt(service);

    // An exit status keeps 8 bits, so the code -1 arrives as 255.
    EXPECT_EQ(Install::Wait(install.Start()), 255);
    EXPECT_TRUE(ReadTextIfAny(install.Executable()) == V1);
    EXPECT_FALSE(fs::exists(install.Marker()));
}

TEST(SelfUpdateE2E, AKillDuringASlowDownloadLeavesARunnableV1) {
    LoopbackService service;
    Publish(service, V2, V2, 3000ms);
    Install install(TW_UPDATE_PROBE_V1);
    install.PointAt(service);

    const pid_t child = install.Start();
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    // A third request is one more than a single probe of each host, so by then a download is under
    // way.
    while (service.Count(1, "GET", "/downloads/linux-x64") + service.Count(2, "GET", "/builds/current") < 3 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    // Well within the 3000 ms delay, so the kill falls while the reply is pending.
    std::this_thread::sleep_for(200ms);
    ::kill(child, SIGKILL);
    EXPECT_EQ(Install::Wait(child), 128 + SIGKILL);
    EXPECT_TRUE(ReadTextIfAny(install.Executable()) == V1);
    // At most the interrupted download's temporary file stays beside it.
    for (const auto& entry : fs::directory_iterator(install.Folder())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "tarnwick" || (name.starts_with("tarnwick.") && name.ends_with(".tmp"))) << name;
    }

    // Still a working build: current against a service that publishes it.
    LoopbackService current;
    // V1's own digest is enough here: with nothing to install, the check asks for no pointer.
    current.Script(0, "GET", "/linux-x64/Hash", {ScriptedReply::Binary(DigestOf(V1))});
    install.PointAt(current);
    EXPECT_EQ(Install::Wait(install.Start()), 0);
    // The text has no "--updated", because this start came from the test and not from an update.
    EXPECT_EQ(install.WaitForMarker(1s), "v1 " + fs::canonical(install.Folder()).string());
}

}  // namespace
