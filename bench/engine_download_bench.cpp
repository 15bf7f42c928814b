// The option payload download of an apply run: 12 payloads of 10 MB from the
// fake service's two loopback gateways (direct route), cold (empty cache) and
// warm (every payload cached), and the API route (Base64 inside JSON) cold.
// Each case runs in a process of its own, so that its peak memory is its own.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <random>

#include "engine/OptionPayloadDownload.h"
#include "service/ServiceClient.h"
#include "tests/support/Files.h"
#include "tests/support/ProcessMemory.h"
#include "tests/support/service/FakeGameService.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPayloads = 12;
constexpr std::size_t kPayloadBytes = 10'000'000;

twtest::FakeGameModel Model() {
    twtest::FakeGameModel model;
    std::mt19937_64 random(5);
    for (int k = 0; k < kPayloads; ++k) {
        std::vector<std::uint8_t> bytes(kPayloadBytes);
        for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
            const auto v = random();
            std::memcpy(bytes.data() + i, &v, 8);
        }
        model.RawPayloads["Option" + std::to_string(k)] = std::move(bytes);
    }
    return model;
}

long CurrentRssKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

void Run(const char* name, bool apiRoute, bool warm) {
    twtest::FakeGameService fake(Model());
    if (apiRoute) {
        twtest::FakeFault fault;
        fault.Status = 404;
        fake.SetFault(twtest::FakeRoute::PayloadDirect, fault);
    }
    twtest::TempDir data;
    tw::ServiceClient client(fake.Settings());
    tw::ApplyRunInputs inputs;
    inputs.optionsPlatform = "TOfficial";
    std::vector<std::string> ids;
    for (int k = 0; k < kPayloads; ++k) {
        ids.push_back("Option" + std::to_string(k));
        inputs.options.Options[ids.back()] = fake.Md5Of(ids.back());
    }
    fs::create_directories(data / "Official");
    inputs.basePath = (data / "Official").string() + "/";
    tw::OptionPayloadDownloader downloader({client, {}, [](const std::string&) {}}, inputs);
    if (warm) downloader.DownloadOptionPayloadsAsync(ids);  // fills the cache
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = CurrentRssKiB();
    const auto start = std::chrono::steady_clock::now();
    const auto result = downloader.DownloadOptionPayloadsAsync(ids);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::size_t bytes = 0;
    for (const auto& [id, payload] : result) bytes += payload.size();
    std::printf("%s payloads=%zu MB=%.1f time=%.3fs peakOverStart=%.1f MB\n", name, result.size(), double(bytes) / 1e6,
                seconds, double(twtest::PeakRssKiB() - before) / 1024.0);
}

}  // namespace

int main() {
    twtest::InChild([] { Run("direct cold", false, false); });
    twtest::InChild([] { Run("direct warm", false, true); });
    twtest::InChild([] { Run("api cold", true, false); });
    return 0;
}
