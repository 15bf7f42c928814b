// What the main window takes from the rest of the tool. The process entry
// sets Default() at start; tests build their own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mainwindow/EngineSeam.h"
#include "mainwindow/ProcessLauncher.h"
#include "mainwindow/ui/ThemeImport.h"
#include "mainwindow/ui/ToolWindows.h"
#include "service/PayloadGatewayPrewarm.h"
#include "service/ui/ConnectionPanel.h"

class QWidget;

namespace tw::ui {

struct MainWindowServices {
    std::shared_ptr<IToolWindows> ToolWindows;
    // The theme import dialog, service and manager; none leaves the button inert.
    std::shared_ptr<IThemeImport> ThemeImport;
    // Binds the combo box "ThemeSelector" under the root to the theme manager.
    std::function<void(QWidget& root, std::function<void()> afterThemeApplied)> ConfigureThemeSelector;
    PayloadGatewayPrewarm::Dependencies Prewarm;
    // The engine over this window; none leaves the archive buttons inert.
    std::function<std::shared_ptr<IEngineSeam>(QWidget& window)> EngineFactory;
    // The footer's two addresses (community invite, web site) and how a
    // link opens; an empty address opens nothing.
    std::function<std::pair<std::string, std::string>()> LinkAddresses;
    std::function<bool(std::string_view link)> OpenUrl;
    // The process's arguments, program first (QCoreApplication's by default).
    std::function<std::vector<std::string>()> Arguments;
    // Starts the game's file checker.
    std::shared_ptr<IProcessLauncher> ProcessLauncher;
    // Where the connection panel's figures come from.
    ConnectionPanel::Dependencies ConnectionDiagnostics;

    // Stand-in tool windows, no theme binding, and a prewarm, connection panel
    // and process launcher that reach nothing.
    static MainWindowServices StandIns();
    static MainWindowServices& Default();
};

}  // namespace tw::ui
