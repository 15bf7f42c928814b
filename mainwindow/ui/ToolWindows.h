// The main window's seam to the windows of other subsystems. The skills
// panels stand in until their own windows are built.
#pragma once

#include <memory>

class QWidget;

namespace tw::ui {

class IToolWindows {
public:
    virtual ~IToolWindows() = default;
    // The PoE1 skills panel: per skill the radio buttons id + "_n", "_d", "_p".
    virtual QWidget* CreateSkillsPoE1() = 0;
    virtual QWidget* CreateSkillsPoE2() = 0;
};

// One row per skill with its three radio buttons in one exclusive group,
// "No Action" selected; an empty PoE2 panel.
std::shared_ptr<IToolWindows> StandInToolWindows();

}  // namespace tw::ui
