// What the main window takes from the rest of the tool. The process entry
// sets Default() at start; tests build their own.
#pragma once

#include <functional>
#include <memory>

#include "mainwindow/ui/ToolWindows.h"
#include "service/PayloadGatewayPrewarm.h"

class QWidget;

namespace tw::ui {

struct MainWindowServices {
    std::shared_ptr<IToolWindows> ToolWindows;
    // Binds the combo box "ThemeSelector" under the root to the theme manager.
    std::function<void(QWidget& root, std::function<void()> afterThemeApplied)> ConfigureThemeSelector;
    PayloadGatewayPrewarm::Dependencies Prewarm;

    // Stand-in tool windows, no theme binding, and a prewarm that reaches nothing.
    static MainWindowServices StandIns();
    static MainWindowServices& Default();
};

}  // namespace tw::ui
