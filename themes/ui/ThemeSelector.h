// Binds a window's theme controls to the theme manager: the combo box
// "ThemeSelector" (display names of the theme list, the current one selected)
// or the four theme radio buttons. A choice applies the theme to the current
// application and saves it; the bindings follow ThemeChanged for as long as
// their control lives. UI thread only.
#pragma once

#include <functional>

class QWidget;

namespace tw {

// Without a "ThemeSelector" combo box under `root` nothing is bound.
// `afterThemeApplied` runs after a choice of the user has been applied.
void ConfigureThemeSelector(QWidget& root, std::function<void()> afterThemeApplied = {});

// "ThemeNordRadio", "ThemeAtomRadio", "ThemeClassicRadio" and
// "ThemeNightOwlLightRadio"; when one is missing, the selector instead. The
// buttons do not exclude each other by themselves, so all four are off
// while a theme file's palette is in force.
void ConfigureRadioButtons(QWidget& root, std::function<void()> afterThemeApplied = {});

}  // namespace tw
