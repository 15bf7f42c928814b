// tw_fake_service as a child process of a test: started with a scenario, a
// data folder for its settings and a folder for the fixture archive; its
// "ready" line awaited; its request counts asked for (SIGUSR1); stopped with
// SIGTERM when the object goes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

namespace twtest {

class FakeServiceProcess {
public:
    FakeServiceProcess(const std::filesystem::path& scenario, const std::filesystem::path& settingsFolder,
                       const std::filesystem::path& fixtureFolder, int lifetimeSeconds);
    ~FakeServiceProcess();
    FakeServiceProcess(const FakeServiceProcess&) = delete;
    FakeServiceProcess& operator=(const FakeServiceProcess&) = delete;

    // The "ready ..." line; throws when the child ends or says nothing in time.
    std::string WaitUntilReady(std::chrono::seconds limit);
    // Route name to the requests counted so far.
    std::map<std::string, int> Requests(std::chrono::seconds limit = std::chrono::seconds(10));
    // SIGTERM, then the exit status (0 for a clean stop); -1 when it had to be killed.
    int Stop();

private:
    std::string ReadLine(std::chrono::seconds limit);

    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffered_;
};

}  // namespace twtest
