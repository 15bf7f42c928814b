// The main window: built by the main constructor and painted once, and one
// press of the language button with its repaint.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/ui/ShellStyles.h"
#include "mainwindow/ui/MainWindow.h"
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
