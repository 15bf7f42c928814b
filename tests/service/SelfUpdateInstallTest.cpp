// Installing a verified build: the one-rename swap with its mode, the
// restart with "--updated" in the executable's folder, and what a failure
// at each step leaves behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "service/SelfUpdateInstall.h"
#include "tests/support/Failures.h"
#include "tests/support/Files.h"

namespace {

using twtest::ReadTextIfAny;

namespace fs = std::filesystem;
using tw::SelfUpdateInstall;
using twtest::TempDir;

// Stands in for the program around the installer. It keeps log lines, dialogs and exit codes in
// the order they arrive, so a test can compare them once the call under test has returned.
class Host final : public tw::ISelfUpdateHost {
public:
    void AppendStartLog(const std::string& message) override { log.push_back(message); }
    void SetUpdateLoadingText() override {}
    void ShowMessage(const std::string& text, const std::string& title) override { messages.push_back({text, title}); }
    tw::SelfUpdateTexts Texts() const override { return {"Error", "cannot connect", "blocked"}; }
    // Records the code and returns, so the test process survives and code after an Exit call still
    // runs here, which a real exit would prevent.
    void Exit(int code) override { exits.push_back(code); }

    std::vector<std::string> log;
    std::vector<std::pair<std::string, std::string>> messages;
    std::vector<int> exits;
};

// The temporary stream is closed at the end of its statement, so the bytes are on file before
// chmod runs. The mode is set explicitly because the umask would otherwise shape it. A failed
// ASSERT_EQ leaves this helper but not the calling test.
void WriteText(const fs::path& path, const std::string& text, mode_t mode) {
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// The mask drops the file type bits and keeps the set-id and sticky bits, so an unexpected one of
// those also fails a comparison.
mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

// The iterator's order is unspecified, so the names are sorted before they are compared.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SelfUpdateInstall, TheSwapLeavesTheNewBytesExecutableAndNoBackupOrTemporary) {
    struct Case {
        mode_t executable;
        mode_t expected;
    };
    // An execute bit is expected wherever the old executable had a read bit: 0640 becomes 0750,
    // since owner 6 gives 7, group 4 gives 5 and others stay 0. The trace prints these modes in
    // decimal, 0755 as 493.
    const Case cases[] = {{0755, 0755}, {0644, 0755}, {0600, 0700}, {0640, 0750}, {0604, 0705}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.executable);
        TempDir dir;
        const fs::path exe = dir / "tarnwick";
        const fs::path downloaded = dir / "tarnwick.0123456789abcdef0123456789abcdef.tmp";
        WriteText(exe, "old build", c.executable);
        // The download starts as 0600, so a result such as 0755 has to come from the old
        // executable's mode and not from the download's own.
        WriteText(downloaded, "new build", 0600);
        // A backup left by an earlier run must neither stop the swap nor survive it; the folder
        // listing below expects the executable alone.
        WriteText(dir / "tarnwick.bak", "leftover", 0600);
        Host host;

        SelfUpdateInstall::SwapExecutable(downloaded, exe, host, SelfUpdateInstall::DefaultEnvironment());
        EXPECT_EQ(ReadTextIfAny(exe), "new build");
        EXPECT_EQ(ModeOf(exe), c.expected);
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"tarnwick"});
        EXPECT_EQ(host.log, std::vector<std::string>{"Replacing executable. bak=" + (dir / "tarnwick.bak").string()});
    }
}

TEST(SelfUpdateInstall, AFailedRenameLeavesTheOldBuildWhichStillRuns) {
    TempDir dir;
    const fs::path exe = dir / "tarnwick";
    const fs::path downloaded = dir / "tarnwick.new.tmp";
    // The two scripts exit with different codes, 7 and 9, so running the file afterwards tells
    // which build is in place.
    WriteText(exe, "#!/bin/sh\nexit 7\n", 0755);
    WriteText(downloaded, "#!/bin/sh\nexit 9\n", 0600);
    auto environment = SelfUpdateInstall::DefaultEnvironment();
    // Only the rename is replaced; the other steps keep their default behaviour, and the throw
    // comes before any file has been moved by it.
    environment.Rename = [](const fs::path&, const fs::path&) {
        VuVereZaz::Throw(VuVereZaz::ErrorKind::IO, "injected rename failure");
    };
    Host host;
    const auto failure = twtest::FailureOf([&] { SelfUpdateInstall::SwapExecutable(downloaded, exe, host, environment); });
    EXPECT_EQ(failure.Message(), "injected rename failure");
    // On POSIX the result of std::system is a wait status with the exit code in bits 8 to 15, so
    // exit code 7 arrives as 1792 and the shift gives 7 back.
    EXPECT_EQ(std::system(exe.c_str()) >> 8, 7);
}

// Holds what the replaced environment functions were given, in call order for the steps.
struct Recorded {
    std::vector<std::string> steps;
    std::vector<std::string> arguments;
    fs::path folder;
};

// The functions keep a reference to the record, which must therefore outlive the returned
// environment; startFails is copied. No process is started.
SelfUpdateInstall::Environment Recording(Recorded& recorded, bool startFails) {
    auto environment = SelfUpdateInstall::DefaultEnvironment();
    environment.ReleaseInstanceLock = [&recorded] { recorded.steps.push_back("release"); };
    environment.Start = [&recorded, startFails](const fs::path&, const std::vector<std::string>& arguments,
                                                const fs::path& folder) {
        recorded.steps.push_back("start");
        recorded.arguments = arguments;
        recorded.folder = folder;
        // Thrown after recording, so the steps, arguments and folder can be checked alike for both
        // outcomes.
        if (startFails) VuVereZaz::Throw(VuVereZaz::ErrorKind::IO, "no exec");
    };
    return environment;
}

TEST(SelfUpdateInstall, TheLockIsFreedBeforeTheNewBuildStartsWithUpdatedInItsFolderAndTheProcessExits0) {
    // A failed start does not undo the installation: in both rounds the new bytes stay in place
    // and the exit code is 0. The dialog and the last log line are what differ.
    for (const bool startFails : {false, true}) {
        SCOPED_TRACE(startFails);
        TempDir dir;
        const fs::path exe = dir / "tarnwick";
        WriteText(exe, "old", 0755);
        WriteText(dir / "new.tmp", "new", 0600);
        Recorded recorded;
        Host host;
        tw::SelfUpdateOutcome outcome{tw::SelfUpdateOutcome::Kind::Install, 0, dir / "new.tmp", "https://m1/"};

        SelfUpdateInstall::InstallAndRestart(outcome, exe, host, Recording(recorded, startFails));
        EXPECT_EQ(recorded.steps, (std::vector<std::string>{"release", "start"}));
        EXPECT_EQ(recorded.arguments, std::vector<std::string>{"--updated"});
        EXPECT_EQ(recorded.folder, dir.Path());
        EXPECT_EQ(host.exits, std::vector<int>{0});
        EXPECT_EQ(ReadTextIfAny(exe), "new");
        if (startFails) {
            ASSERT_EQ(host.messages.size(), 1u);
            EXPECT_EQ(host.messages[0].first,
                      "Update downloaded, but restart failed. Please start Tarnwick again manually.");
            EXPECT_EQ(host.messages[0].second, "Update");
            EXPECT_EQ(host.log.back(), "Failed to start updated executable: no exec");
        } else {
            EXPECT_TRUE(host.messages.empty());
            EXPECT_EQ(host.log.back(), "Starting updated executable: " + exe.string());
        }
    }
}

TEST(SelfUpdateInstall, TheSpawnedBuildGetsExactlyUpdatedAndItsFolder) {
    TempDir dir;
    const fs::path program = dir / "build";
    const fs::path marker = dir / "marker";
    // The script writes its argument count, its arguments and its working folder, with "|" after
    // each. It writes to a ".part" file and then renames it, so the marker never appears half
    // written to the loop below.
    WriteText(program, "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" \"$(pwd)\" > \"" + marker.string() + ".part\"\nmv \"" +
                           marker.string() + ".part\" \"" + marker.string() + "\"\n",
              0755);
    SelfUpdateInstall::SpawnDetached(program, {"--updated"}, dir.Path());
    // The spawn does not wait for the program, so the test polls: 200 rounds of 10 ms give it
    // about two seconds.
    for (int i = 0; i < 200 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ReadTextIfAny(marker), "1|--updated|" + fs::canonical(dir.Path()).string() + "|");

    // A program that cannot be run must still reach the caller as an exception, even though the
    // child is detached.
    const auto failure =
        twtest::FailureOf([&] { SelfUpdateInstall::SpawnDetached(dir / "missing", {"--updated"}, dir.Path()); });
    EXPECT_EQ(failure.Kind(), VuVereZaz::ErrorKind::IO);
}

}  // namespace
