// The real tool windows and theme import behind the main window's seams:
// the skills panels and window, the archive editor and the colour-mods
// editor over the main window's engine, the ignore-list, minimap-icon and
// beast dialogs with their stores, and the theme import window. The process
// entry puts them into MainWindowServices::Default().
#pragma once

#include <memory>

#include "mainwindow/ui/ThemeImport.h"
#include "mainwindow/ui/ToolWindows.h"

namespace tw {

std::shared_ptr<ui::IToolWindows> RealToolWindows();
std::shared_ptr<ui::IThemeImport> RealThemeImport();

}  // namespace tw
