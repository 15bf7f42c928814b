// Building each skills panel with its pictures, as the main window does at
// every start: the PoE1 panel (136 rows, 408 state buttons) and the PoE2
// panel (139 rows), and the PoE1 panel shown and laid out once.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "app/ui/ShellStyles.h"
#include "skills/ui/SkillsPoE1.h"
#include "skills/ui/SkillsPoE2.h"
#include "tests/support/app/ShellBenchMain.h"

namespace {

template <typename Panel>
void BuildPanel(benchmark::State& state) {
    for (auto _ : state) {
        Panel panel;
        benchmark::DoNotOptimize(panel.SearchBox);
    }
}

void BuildAndShowPoE1(benchmark::State& state) {
    for (auto _ : state) {
        tw::SkillsPoE1 panel;
        panel.resize(660, 720);
        panel.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(panel.SearchBox);
    }
}

}  // namespace

BENCHMARK(BuildPanel<tw::SkillsPoE1>)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BuildPanel<tw::SkillsPoE2>)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BuildAndShowPoE1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

int main(int argc, char** argv) { return twtest::RunShellBenchmarks(argc, argv); }
