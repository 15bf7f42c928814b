/*
 * Passes compressed streams to a node script through numbered files in a temporary folder and
 * reads back the raw files it leaves there. One shell command carries an input path, raw size and
 * output path per job. OozUnavailableReason should be asked first, since OozDecode shows a node
 * that did not start just as missing results.
 */
#include "tests/support/Ooz.h"

#include <cstdlib>
#include <filesystem>

#include "tests/support/Files.h"

namespace twtest {
namespace {

const char* const kModules = TW_OOZ_MODULES;
const char* const kScript = TW_OOZ_SCRIPT;

std::string Quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

}  // namespace

std::string OozUnavailableReason() {
    if (std::system("node --version >/dev/null 2>&1") != 0)
        return "node is not installed, so the independent ooz-wasm check is skipped";
    if (!std::filesystem::exists(std::filesystem::path(kModules) / "ooz-wasm" / "index.js"))
        return std::string("ooz-wasm is not installed in ") + kModules + " (run scripts/setup.sh)";
    return {};
}

std::vector<std::optional<std::vector<std::uint8_t>>> OozDecode(const std::vector<OozJob>& jobs) {
    TempDir dir;
    std::string command = "node " + Quoted(kScript) + " " + Quoted(kModules);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const auto in = dir / ("stream" + std::to_string(i));
        WriteFile(in, jobs[i].stream);
        command += " " + Quoted(in) + " " + std::to_string(jobs[i].rawSize) + " " +
                   Quoted(dir / ("raw" + std::to_string(i)));
    }
    // The exit status is dropped because success is judged per stream: a raw file that exists
    // becomes a result, a missing one nullopt, at the same index as its job.
    command += " 2>" + Quoted(dir / "errors");
    (void)std::system(command.c_str());
    std::vector<std::optional<std::vector<std::uint8_t>>> results;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const auto out = dir / ("raw" + std::to_string(i));
        if (std::filesystem::exists(out))
            results.emplace_back(ReadFile(out));
        else
            results.emplace_back(std::nullopt);
    }
    return results;
}

}  // namespace twtest
