// The shared look of every window, resolved by hand from the application's
// styles into one effective look per control kind and state: which resource
// key (or fixed colour) paints the background, text, border and the check
// box, radio and swatch indicators. The style sheet and the indicator
// painter are generated from this table; tests read it directly.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <variant>

#include "themes/ThemeResources.h"
#include "themes/TwColor.h"

namespace tw {

// The metrics keys of the check box glyph: no theme sets them.
namespace ShellResourceKeys {
inline constexpr std::string_view CompactCheckBoxSize = "CompactCheckBoxSize";
inline constexpr std::string_view CompactCheckBoxCornerRadius = "CompactCheckBoxCornerRadius";
}  // namespace ShellResourceKeys

struct ShellResourceDefault {
    std::string_view Key;
    ResourceValue Value;
};
// The 50 application resources with their defaults, in declaration order.
extern const std::array<ShellResourceDefault, 50> kShellResourceDefaults;

// Nothing (the control's own or the platform's look), a resource key, or a
// fixed colour.
using Paint = std::variant<std::monostate, std::string_view, TwColor>;

enum class LookControl {
    Window,
    Text,
    ToolTip,
    TextBox,
    Button,
    // A button named "CloseButton" without the title-bar classes.
    NamedCloseButton,
    // Class "window-control": minimise, maximise, close of a window's own title bar.
    TitleBarButton,
    // Classes "window-control" and "close".
    TitleBarCloseButton,
    ComboBox,
    CheckBox,
    RadioButton,
    // Radio button of class "theme-select".
    ThemeSwatch,
    ProgressBar,
    ListItem,
    TreeView,
    TreeItem,
    ScrollBar,
    ScrollThumb,
};

struct LookState {
    bool Hover = false;
    bool Pressed = false;
    bool Disabled = false;
    bool Focus = false;
    bool Checked = false;  // also "selected" for list and tree items
};

// The fill of a theme swatch by its swatch class.
enum class SwatchClass { None, Nord, Atom, NightOwlLight, Classic };

struct EffectiveLook {
    // What the control (for buttons: the visible chrome) paints.
    Paint Background;
    Paint Foreground;
    Paint Border;
    double BorderWidth = 0;
    double CornerRadius = 0;
    double PaddingX = 0;
    double PaddingY = 0;
    std::optional<double> Width;
    std::optional<double> Height;
    std::optional<double> FontSize;
    // Text boxes.
    Paint Caret;
    Paint SelectionBackground;
    Paint SelectionForeground;
    // Check box glyph box, radio ring, swatch ring.
    Paint IndicatorFill;
    Paint IndicatorBorder;
    double IndicatorBorderWidth = 0;
    double IndicatorSize = 0;
    double IndicatorRadius = 0;
    // Check mark stroke, radio dot, swatch dot.
    bool MarkVisible = false;
    Paint Mark;
    double MarkSize = 0;
    double MarkOpacity = 1;
    // A glyph or text block inside the control that sets no colour itself
    // takes this one (white in a hovered title-bar close button).
    Paint ChildForeground;
};

EffectiveLook ResolveLook(LookControl control, LookState state, SwatchClass swatch = SwatchClass::None);

// The colour a paint stands for under the given resources; nothing when the
// paint is empty or its key is missing.
std::optional<TwColor> ResolvePaint(const Paint& paint, const ResourceDictionary& resources);

}  // namespace tw
