// The main of a benchmark of the shell's widgets: the offscreen platform
// unless another is named, one QApplication with the shell's styles, then
// the registered benchmarks.
//
//   int main(int argc, char** argv) { return twtest::RunShellBenchmarks(argc, argv); }
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>

#include "app/ui/ShellStyles.h"

namespace twtest {

inline int RunShellBenchmarks(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    tw::ShellStyles shell(application);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace twtest
