#include "mainwindow/Presets.h"
#include "colors/ui/ColorsWindow.h"
#include "engine/Stopwatch.h"
#include <QApplication>
#include "tests/support/Files.h"
