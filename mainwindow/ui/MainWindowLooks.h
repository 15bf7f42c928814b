// The main window's own looks: the check-box metrics, its button and
// check-box themes, its window styles and the state styles single buttons
// declare, resolved by hand against the application styles into rows of the
// shell's look table scoped to "MainWindow". The shell's one generator writes
// them into the application sheet and rebuilds them on every resource
// replacement, so a theme change re-colours the window at once.
#pragma once

#include <span>
#include <string_view>

#include "app/ui/ShellLooks.h"
#include "engine/StatusFooter.h"

class QProgressBar;
class QWidget;

namespace tw::ui {

class MainWindow;

// The state styles a button declares for itself.
enum class ButtonStateStyles { None, Nav, Action, Config, Language, Link };

// What the layout sets on a button itself, its style classes and its state
// styles: everything the window's look of that button depends on.
struct MainWindowButtonLook {
    std::string_view Name = {};  // objectName, or empty for a button found by Tag
    std::string_view Tag = {};   // the "twLookTag" property of a button without a name
    bool PlatformLaunch = false;
    bool LeftNav = false;
    ButtonStateStyles States = ButtonStateStyles::None;
    // Values of the button itself; empty where the styles decide.
    Paint Background = {};
    Paint Foreground = {};
    Paint BorderBrush = {};
    std::optional<std::array<double, 4>> BorderThickness = {};  // left, top, right, bottom
    std::optional<double> CornerRadius = {};
    std::optional<double> Padding = {};
    // The content is a text block whose colour is its own (or the text-block
    // style's), not the button's.
    bool TextBlockContent = false;
    Paint TextBlockForeground = {};
};

// The buttons that carry their own values or state styles, in layout order.
std::span<const MainWindowButtonLook> MainWindowButtonLooks();

// The look of one of those buttons in a state, resolved by hand.
EffectiveLook ResolveMainWindowButton(const MainWindowButtonLook& button, LookState state);
// The look of any other button of the window of a kind: the application's,
// with the kit's disabled brushes on a disabled chrome.
EffectiveLook ResolveMainWindowButtonKind(LookControl kind, LookState state);

// Every row of the window.
ScopedLookTable BuildMainWindowLookTable();

// Puts the rows into the shell once per process (restyling it), before the
// window's widgets are polished.
void RegisterMainWindowLooks();
// The window's opacity rows, drawn with an opacity effect on its platform buttons.
void FollowMainWindowOpacity(MainWindow& window);

// A progress bar's foreground is the brush of its filled part: transparent
// hides the value (after a load the bar keeps its last value).
void PaintProgressFill(QProgressBar* bar, FooterBrush brush);

}  // namespace tw::ui
