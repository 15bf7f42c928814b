// Building the theme list over a Themes folder of 200 theme files already in
// normalised form, with a warm page cache: the start-up cost of the theme
// selector. The build must write nothing; the benchmark fails if it does.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "tests/support/Files.h"
#include "themes/TwThemeFile.h"
#include "themes/TwThemeManager.h"

namespace {

namespace fs = std::filesystem;

std::map<std::string, std::int64_t> ModificationTimes(const fs::path& folder) {
    std::map<std::string, std::int64_t> times;
    for (const auto& entry : fs::directory_iterator(folder)) {
        struct stat st {};
        ::stat(entry.path().c_str(), &st);
        times[entry.path().filename()] = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return times;
}

void BM_ThemeListBuild(benchmark::State& state) {
    twtest::TempDir config;
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    const fs::path folder = tw::TwThemeManager::CustomThemesPath();
    fs::create_directories(folder);
    const auto kinds = tw::TwThemeManager::VisibleBuiltInThemes();
    for (int i = 0; i < 200; ++i) {
        const std::string id = "custom:bench-" + std::to_string(i);
        const auto palette = tw::TwThemeManager::GetPalette(kinds[std::size_t(i) % kinds.size()])
                                 .WithDisplayName("Bench " + std::to_string(i));
        tw::TwThemeFile::FromPalette(id, palette).Save(folder / (tw::TwThemeManager::MakeFileName(id) + ".json"));
    }
    tw::TwThemeManager::ReloadThemes();
    tw::TwThemeManager::GetThemeOptions();  // templates written, cache warm
    const auto before = ModificationTimes(folder);

    for (auto _ : state) {
        tw::TwThemeManager::ReloadThemes();
        benchmark::DoNotOptimize(tw::TwThemeManager::GetThemeOptions());
    }
    if (tw::TwThemeManager::GetThemeOptions()->size() != 210) state.SkipWithError("wrong list size");
    if (ModificationTimes(folder) != before) state.SkipWithError("the build wrote a file");
    tw::TwThemeManager::ReloadThemes();
}
BENCHMARK(BM_ThemeListBuild)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
