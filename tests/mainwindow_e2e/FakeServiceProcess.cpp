/*
 * Runs the fake service as a child whose standard output comes back through a pipe. ReadLine turns
 * that stream into lines under a deadline, and both the ready line and the request counts are read
 * through it, so they must be consumed in the order the child prints them. WaitUntilReady
 * therefore comes before the first Requests call. Stop ends and reaps the child, and the
 * destructor calls it again before closing the pipe.
 */
#include "tests/mainwindow_e2e/FakeServiceProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace twtest {

FakeServiceProcess::FakeServiceProcess(const std::filesystem::path& scenario, const std::filesystem::path& settingsFolder,
                                       const std::filesystem::path& fixtureFolder, int lifetimeSeconds) {
    int pipeEnds[2];
    // Close-on-exec keeps the child from inheriting the pipe's own descriptors. The copy that dup2
    // makes on standard output does not carry the flag and stays open.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> arguments{TW_FAKE_SERVICE,
                                       "--scenario",
                                       scenario.string(),
                                       "--write-settings",
                                       settingsFolder.string(),
                                       "--write-fixture-archive",
                                       fixtureFolder.string(),
                                       "--lifetime",
                                       std::to_string(lifetimeSeconds)};
    // The pointers lead into the strings of arguments, so that vector must stay unchanged and
    // alive until the spawn call; the list must end in a null pointer.
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    // The parent's write end is closed by now, so read reports the end of the stream once the
    // child's side is closed, instead of waiting out the limit.
    out_ = pipeEnds[0];
    if (spawned != 0) {
        pid_ = -1;
        throw std::runtime_error("could not start " + arguments[0]);
    }
}

FakeServiceProcess::~FakeServiceProcess() {
    Stop();
    if (out_ >= 0) ::close(out_);
}

// Bytes read past the first newline stay in buffered_ for the next call. A line already buffered
// is returned before the deadline is looked at.
std::string FakeServiceProcess::ReadLine(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
        if (const auto newline = buffered_.find('\n'); newline != std::string::npos) {
            std::string line = buffered_.substr(0, newline);
            buffered_.erase(0, newline + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) throw std::runtime_error("tw_fake_service said nothing in time");
        pollfd wait{out_, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, and the deadline check above decides
        // whether to give up.
        if (::poll(&wait, 1, int(left.count())) <= 0) continue;
        char chunk[4096];
        const ssize_t got = ::read(out_, chunk, sizeof chunk);
        // Zero means end of stream and a negative value an error; the unfinished line still in the
        // buffer goes into the message.
        if (got <= 0) throw std::runtime_error("tw_fake_service ended: " + buffered_);
        buffered_.append(chunk, std::size_t(got));
    }
}

std::string FakeServiceProcess::WaitUntilReady(std::chrono::seconds limit) {
    std::string line = ReadLine(limit);
    if (line.rfind("ready ", 0) != 0) throw std::runtime_error("tw_fake_service: " + line);
    return line;
}

// Sends the signal, then expects one line such as "requests Manifest=3 Payload=0", which gives
// Manifest 3 and Payload 0. Words without an equals sign are skipped.
std::map<std::string, int> FakeServiceProcess::Requests(std::chrono::seconds limit) {
    if (pid_ < 0) throw std::runtime_error("tw_fake_service is not running");
    ::kill(pid_, SIGUSR1);
    const std::string line = ReadLine(limit);
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word != "requests") throw std::runtime_error("tw_fake_service: " + line);
    std::map<std::string, int> counts;
    while (words >> word) {
        const auto equals = word.find('=');
        if (equals != std::string::npos) counts[word.substr(0, equals)] = std::stoi(word.substr(equals + 1));
    }
    return counts;
}

// Clearing pid_ first makes a second call harmless: it returns -1 without signalling a process id
// that may have been reused.
int FakeServiceProcess::Stop() {
    if (pid_ < 0) return -1;
    const pid_t pid = pid_;
    pid_ = -1;
    ::kill(pid, SIGTERM);
    int status = 0;
    // Polls up to 200 times, 25 ms apart, so the child has about five seconds to exit before
    // SIGKILL. A child ended by a signal also gives -1.
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

}  // namespace twtest
