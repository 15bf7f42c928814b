// A stand-in for the tool in the end-to-end update test: it takes the
// instance lock as the tool does, runs only the update check (messages go
// to standard output) and, when its build is current, writes
// "<build> <arguments> <folder>" to the file named by TW_PROBE_MARKER.
// Two builds of it differ only in TW_PROBE_BUILD.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/InstanceLock.h"
#include "service/SelfUpdate.h"
#include "service/SelfUpdateInstall.h"
#include "service/StartWindowStatics.h"

namespace {

// Kept in the binary, so the two builds have different digests.
volatile const char kBuild[] = TW_PROBE_BUILD;

class ConsoleHost final : public tw::ISelfUpdateHost {
public:
    void AppendStartLog(const std::string& message) override { tw::StartWindowStatics::AppendStartLog(message); }
    void SetUpdateLoadingText() override {}
    void ShowMessage(const std::string& text, const std::string& title) override {
        std::printf("%s: %s\n", title.c_str(), text.c_str());
        std::fflush(stdout);
    }
    tw::SelfUpdateTexts Texts() const override {
        const auto texts = tw::StartTranslations::ForLanguage(0);
        return {texts.ErrorTitle, texts.CannotConnectToServer, texts.NetworkBlocked};
    }
    void Exit(int code) override { tw::SelfUpdateInstall::ExitProcess(code); }
};

std::string Build() { return std::string(const_cast<const char*>(kBuild)); }

}  // namespace

int main(int argc, char** argv) {
    if (tw::InstanceLock::Acquire() == tw::InstanceLock::Result::HeldElsewhere) {
        std::printf("instance lock held elsewhere\n");
        return 3;
    }
    tw::SelfUpdateInstall::SetInstanceLockRelease(&tw::ReleaseInstanceLock);
    ConsoleHost host;
    tw::SelfUpdateEnvironment environment;
    for (int i = 1; i < argc; ++i) environment.Arguments.emplace_back(argv[i]);
    try {
        tw::SelfUpdate update(host, environment);
        const auto outcome = update.RunUpdateCheck();
        if (outcome.Result == tw::SelfUpdateOutcome::Kind::Install) {
            tw::SelfUpdateInstall::InstallAndRestart(outcome, tw::SelfUpdate::RunningExecutable(), host,
                                                     tw::SelfUpdateInstall::DefaultEnvironment());
        }
        if (outcome.Result != tw::SelfUpdateOutcome::Kind::Continue) tw::SelfUpdateInstall::ExitProcess(outcome.ExitCode);
    } catch (const VuVereZaz::TwError& error) {
        std::printf("update check failed: %s\n", error.FullText().c_str());
        tw::SelfUpdateInstall::ExitProcess(1);
    }
    if (const char* marker = std::getenv("TW_PROBE_MARKER"); marker != nullptr && *marker != '\0') {
        std::string line = Build();
        for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
        line += " " + std::filesystem::current_path().string();
        const std::string partial = std::string(marker) + ".part";
        std::ofstream(partial) << line;
        std::filesystem::rename(partial, marker);
    }
    tw::SelfUpdateInstall::ExitProcess(0);
}
