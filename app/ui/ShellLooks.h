// The shared look of every window, resolved by hand from the application's
// styles into one effective look per control kind and state: which resource
// key (or fixed colour) paints the background, text, border and the check
// box, radio and swatch indicators. The style sheet and the indicator
// painter are generated from this table; tests read it directly.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "themes/ThemeResources.h"
#include "themes/TwColor.h"

namespace tw {

// The metrics keys of the check box glyph: no theme sets them.
namespace ShellResourceKeys {
inline constexpr std::string_view CompactCheckBoxSize = "CompactCheckBoxSize";
inline constexpr std::string_view CompactCheckBoxCornerRadius = "CompactCheckBoxCornerRadius";
}  // namespace ShellResourceKeys

// The kit's own disabled button brushes: no theme sets them; they follow the
// requested light or dark variant.
namespace KitResourceKeys {
inline constexpr std::string_view ButtonBackgroundDisabled = "ButtonBackgroundDisabled";
inline constexpr std::string_view ButtonBorderBrushDisabled = "ButtonBorderBrushDisabled";
}  // namespace KitResourceKeys

// The colour of a kit key under a variant; nothing for any other key.
std::optional<TwColor> KitResource(std::string_view key, ThemeVariant variant);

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
    // Widths per side (left, top, right, bottom) where they differ; then
    // BorderWidth is not used.
    std::optional<std::array<double, 4>> BorderSides;
    double CornerRadius = 0;
    double PaddingX = 0;
    double PaddingY = 0;
    std::optional<double> Width;
    std::optional<double> Height;
    std::optional<double> MinHeight;
    std::optional<double> FontSize;
    // Of the whole control with its content, drawn with an opacity effect.
    double Opacity = 1;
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
// The same, where kit keys take the variant's colours.
std::optional<TwColor> ResolvePaint(const Paint& paint, const ResourceDictionary& resources, ThemeVariant variant);

// A window's own rows of the table. Qt ranks style rules by selector
// specificity and lets a widget's own sheet beat the application's, which
// is not how the window's styles, control themes and each control's own
// values rank against the application styles; so a window resolves that by
// hand and hands in one complete look per control and state. The generator
// scopes every row to the window's objectName, where it outranks the
// application rows, and writes a control's rows in state order (normal,
// pointer over, pressed, disabled) so the later state wins.
enum class LookPseudo { Normal, Hover, Pressed, Disabled };

struct ScopedLookRow {
    LookControl Control = LookControl::Button;
    // The control's objectName; else the value of its "twLookTag" property
    // (for controls without a name); both empty: every control of the kind.
    std::string Name = {};
    std::string Tag = {};
    LookPseudo State = LookPseudo::Normal;
    EffectiveLook Look = {};
};

struct ScopedLookTable {
    std::string Window;
    std::vector<ScopedLookRow> Rows;
};

// Adds or replaces the rows of a window; ShellStyles::AddWindowLooks also restyles.
void RegisterScopedLooks(ScopedLookTable table);
const std::vector<ScopedLookTable>& ScopedLookTables();
// The row for a control of a window in a state: its own (by name or tag),
// else the kind's; none when the window has no row for it.
const ScopedLookRow* FindScopedLook(std::string_view window, LookControl control, std::string_view name,
                                    std::string_view tag, LookPseudo state);
// The pseudo state a control state falls under: disabled first, then pressed, then pointer over.
LookPseudo PseudoOf(LookState state);

}  // namespace tw
