// Starts the tool 10 times (offscreen, a fresh data folder, no service) and
// takes the median time from spawn to the start log's "opened" line and to
// its "MainWindow shown" line.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Files.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A file that does not exist yet reads as an empty string, so the log can be polled before the
// tool has created it.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sorts its own copy and needs at least one value. With an even count it takes the upper of the
// two middle values: for 10 runs that is index 5, the sixth smallest.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_StartToMainWindow(benchmark::State& state) {
    std::vector<double> opened, shown;
    for (auto _ : state) {
        for (int run = 0; run < 10; ++run) {
            // A new folder per run keeps an earlier run's log lines from being found.
            twtest::TempDir root;
            std::filesystem::create_directories(root / "config");
            std::filesystem::create_directories(root / "runtime");
            std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + (root / "config").string(),
                                         "XDG_RUNTIME_DIR=" + (root / "runtime").string(),
                                         "HOME=" + root.Path().string()};
            // envp points into the strings of env, so env must not change between here and the
            // spawn. The child gets just these four variables, not the parent's environment.
            std::vector<char*> envp;
            for (auto& e : env) envp.push_back(e.data());
            envp.push_back(nullptr);
            char program[] = TW_TARNWICK;
            char* argv[] = {program, nullptr};
            const auto start = Clock::now();
            pid_t pid = 0;
            // posix_spawn returns the error number itself, with 0 for success.
            if (posix_spawn(&pid, program, nullptr, nullptr, argv, envp.data()) != 0) {
                state.SkipWithError("could not start the tool");
                return;
            }
            const auto log = root / "config" / "Tarnwick1" / "twstart.log";
            double openedMs = -1, shownMs = -1;
            while (Clock::now() - start < std::chrono::seconds(10) && shownMs < 0) {
                const std::string text = ReadAll(log);
                // Taken after the read, so a line found in this text was written by then. Polling
                // and reading set the resolution, a little over 1 ms at best. Both lines may turn
                // up in one pass and then get the same time.
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                if (openedMs < 0 && text.find("Start window opened.") != std::string::npos) openedMs = ms;
                if (text.find("MainWindow shown") != std::string::npos) shownMs = ms;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // Runs before the result is checked, so a timed-out tool is ended and reaped too, and
            // before root goes out of scope.
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
            if (openedMs < 0 || shownMs < 0) {
                state.SkipWithError("the start log never showed the window");
                return;
            }
            opened.push_back(openedMs);
            shown.push_back(shownMs);
        }
    }
    state.counters["opened_ms"] = Median(opened);
    state.counters["main_window_ms"] = Median(shown);
}
// The one iteration covers all ten starts, so the benchmark's own time is their total; the
// counters hold the time per start.
BENCHMARK(BM_StartToMainWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
