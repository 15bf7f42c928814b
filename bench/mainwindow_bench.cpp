// The main window: built by the main constructor and painted once, one
// press of the language button with its repaint, and the configuration
// windows' inputs (the ".ot" script list and the atlas) read from the
// 1,000,000-file fixture index on the pool while the UI thread waits
// (goal < 0.5 s). --fixture_cache=DIR names the fixture's cache folder.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/tools/ToolWindowsWiring.h"
#include "app/ui/ShellStyles.h"
#include "core/bundles/OodleCodec.h"
#include "core/session/ArchiveSession.h"
#include "mainwindow/PoolFuture.h"
#include "mainwindow/ToolWindowInputs.h"
#include "mainwindow/ui/MainWindow.h"
#include "tests/support/GameArchiveFixture.h"
#include "tests/support/mainwindowui/MainWindowStates.h"

namespace {

using tw::ui::MainWindow;
using tw::ui::MainWindowServices;

void BM_MainWindowBuiltAndFirstPainted(benchmark::State& state) {
    for (auto _ : state) {
        auto window = std::make_unique<MainWindow>(0, MainWindowServices::StandIns());
        window->show();
        window->repaint();
        QApplication::processEvents();
        state.PauseTiming();
        window.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MainWindowBuiltAndFirstPainted)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// As the tool builds it: the real PoE1 and PoE2 skills panels placed hidden.
void BM_MainWindowWithRealSkillsPanels(benchmark::State& state) {
    auto services = MainWindowServices::StandIns();
    services.ToolWindows = tw::RealToolWindows();
    for (auto _ : state) {
        auto window = std::make_unique<MainWindow>(0, services);
        window->show();
        window->repaint();
        QApplication::processEvents();
        state.PauseTiming();
        window.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MainWindowWithRealSkillsPanels)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LanguageSwitchWithRepaint(benchmark::State& state) {
    MainWindow window(0, MainWindowServices::StandIns());
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        window.button_change_lang->click();
        window.repaint();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_LanguageSwitchWithRepaint)->Unit(benchmark::kMillisecond)->MinTime(2.0);

std::filesystem::path fixtureCache = TW_BENCH_CACHE_DIR;

void BM_ObjectScriptListOffTheUiThread(benchmark::State& state) {
    auto codec = VuVereZaz::OodleCodec::CreateStatic();
    const auto archive = twtest::EnsureCachedGameArchive(fixtureCache, {}, *codec);
    const auto session = VuVereZaz::VuZuviRireZorariv::OpenAsync(archive.indexPath.string(), "static://oo2core");
    std::size_t scripts = 0;
    for (auto _ : state) {
        auto read = tw::RunOnPool<tw::ToolWindowInputs>([&] { return tw::ReadToolWindowInputs(*session); });
        while (!read.isFinished()) QApplication::processEvents(QEventLoop::AllEvents, 5);
        scripts = read.result().Scripts.size();
    }
    state.counters["scripts"] = double(scripts);
}
BENCHMARK(BM_ObjectScriptListOffTheUiThread)->Unit(benchmark::kMillisecond)->Iterations(10);
// The gallery's busiest state: black screen ticked, its exclusive rules
// applied, while a busy line runs; one synchronous repaint of the whole window.
void BM_BusiestStateRepaint(benchmark::State& state) {
    tw::test::MainWindowStage stage(0);
    stage.OpenArchive();
    stage.Tick("black");
    stage.StartBusy();
    MainWindow& window = stage.Window();
    window.show();
    QApplication::processEvents();
    for (auto _ : state) window.repaint();
}
BENCHMARK(BM_BusiestStateRepaint)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.starts_with("--fixture_cache=")) {
            fixtureCache = std::string(argument.substr(16));
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            --i;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window's saved choices and preference come from a folder of its own.
    char folder[] = "/tmp/tw-mainwindow-bench-XXXXXX";
    if (::mkdtemp(folder)) {
        qputenv("XDG_CONFIG_HOME", folder);
        qputenv("HOME", folder);
    }
    QApplication application(argc, argv);
    tw::ShellStyles shell(application);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
