/*
 * Works out by hand how the window's buttons look in the normal, hover, pressed and disabled
 * states and hands the results to the shell as table rows. A kButtons entry and a state go into
 * Resolve, which runs through the style layers from weakest to strongest and returns a finished
 * look. BuildMainWindowLookTable collects these with a few fixed rows, and RegisterMainWindowLooks
 * delivers them once. Most brushes stay resource keys rather than colours, so the rows do not
 * depend on the current theme. The progress fill is painted apart from the table, directly on the
 * bar.
 */
#include "mainwindow/ui/MainWindowLooks.h"

#include <QProgressBar>
#include <QPushButton>

#include "app/ui/ResourceBinding.h"
#include "app/ui/ShellStyles.h"
#include "mainwindow/ui/MainWindow.h"

namespace tw::ui {
namespace {

namespace K = ResourceKeys;
namespace Kit = KitResourceKeys;

// Alpha is what counts here: ResolveMainWindowButton recognises a transparent chrome by A being 0.
constexpr TwColor kTransparent = TwColor::FromArgb(0x00, 0xFF, 0xFF, 0xFF);
constexpr TwColor kWhite = TwColor::FromRgb(0xFF, 0xFF, 0xFF);
// The close button's colours are plain values, not resource keys, so they stay the same in all
// themes.
constexpr TwColor kCloseHover = TwColor::FromRgb(0xE8, 0x11, 0x23);
constexpr TwColor kClosePressed = TwColor::FromRgb(0xC5, 0x0F, 0x1F);
constexpr std::string_view kWindow = "MainWindow";

using Sides = std::array<double, 4>;
constexpr Sides All(double width) { return {width, width, width, width}; }

// An unset Paint lets a weaker layer through. kTransparent is a set value and hides the weaker
// layers, so the two are not interchangeable.
bool Set(const Paint& paint) { return !std::holds_alternative<std::monostate>(paint); }

// The layout's own values per button (left navigation, Test button, the
// configuration buttons, the apply area and the footer).
const MainWindowButtonLook kButtons[] = {
    {.Name = "button_skills", .LeftNav = true, .States = ButtonStateStyles::Nav, .Background = kTransparent,
     .BorderThickness = All(1), .CornerRadius = 5, .Padding = 0},
    {.Name = "Official", .PlatformLaunch = true, .LeftNav = true, .Background = kTransparent, .BorderBrush = K::Border,
     .BorderThickness = Sides{0, 1, 0, 0}, .Padding = 0},
    {.Name = "Hotcool", .PlatformLaunch = true, .LeftNav = true, .Background = kTransparent, .BorderThickness = All(0),
     .Padding = 0},
    {.Name = "Tencent", .PlatformLaunch = true, .LeftNav = true, .Background = kTransparent, .BorderBrush = K::Border,
     .BorderThickness = Sides{0, 0, 0, 1}, .Padding = 5},
    {.Name = "button_editor", .LeftNav = true, .States = ButtonStateStyles::Nav, .Background = kTransparent,
     .Foreground = K::Accent, .BorderThickness = All(0), .Padding = 0},
    {.Name = "TestPlatformBottom", .PlatformLaunch = true, .Background = kTransparent, .BorderBrush = K::Border,
     .BorderThickness = All(1), .CornerRadius = 5, .Padding = 0, .TextBlockContent = true,
     .TextBlockForeground = K::Accent},
    {.Name = "button_minimap_icons_config", .Background = kTransparent, .Foreground = K::Accent,
     .BorderBrush = K::Accent, .BorderThickness = All(1), .CornerRadius = 2, .Padding = 0},
    {.Name = "button_colormods_editor", .States = ButtonStateStyles::Config, .Background = kTransparent,
     .Foreground = K::Accent, .BorderBrush = K::Accent, .BorderThickness = All(1), .CornerRadius = 2, .Padding = 0,
     .TextBlockContent = true},
    {.Name = "button_beasts_config", .States = ButtonStateStyles::Config, .Background = kTransparent,
     .Foreground = K::Accent, .BorderBrush = K::Accent, .BorderThickness = All(1), .CornerRadius = 2, .Padding = 0,
     .TextBlockContent = true},
    {.Name = "button_apply", .States = ButtonStateStyles::Action, .BorderBrush = K::Border,
     .BorderThickness = All(1), .Padding = 0},
    {.Name = "button_change_lang", .States = ButtonStateStyles::Language, .Foreground = K::MutedText, .Padding = 0},
    {.Tag = "community", .States = ButtonStateStyles::Link, .Background = K::ControlBackground,
     .BorderThickness = All(0), .Padding = 0},
    {.Tag = "web", .Background = K::ControlBackground, .BorderThickness = All(0), .Padding = 0},
    {.Name = "button_restore", .States = ButtonStateStyles::Action, .Foreground = K::AccentSecondary,
     .BorderBrush = K::Border, .BorderThickness = All(1), .Padding = 0},
    {.Name = "button_gamefix", .States = ButtonStateStyles::Action, .Foreground = K::AccentSecondary,
     .BorderBrush = K::Border, .BorderThickness = All(1), .Padding = 0},
    {.Name = "button_active", .States = ButtonStateStyles::Language, .Foreground = K::Text, .Padding = 0},
};

// A chrome value: the first level that sets it decides.
struct ChromeValue {
    Paint Style;  // a state style (application, then window, then the button's own: later wins)
    Paint Theme;  // the window's button theme
    // A later call replaces an earlier one, so the order of the statements in Resolve is the order
    // of precedence. Moving a block there changes the look.
    void SetStyle(Paint value) { Style = value; }
    Paint Or(const Paint& bound) const { return Set(Style) ? Style : Set(Theme) ? Theme : bound; }
};

// The style classes a button matches. Table buttons fill in the last two, and buttons resolved by
// kind fill in the first three.
struct Classes {
    bool WindowControl = false;
    bool Close = false;
    bool NamedClose = false;
    bool PlatformLaunch = false;
    bool LeftNav = false;
};

// The kit's order, by hand. A value the button sets itself outranks every
// style on the button; the chrome binds the button's values, which any
// state style on the chrome outranks; among state styles, the application's
// come first, then the window's, then the button's own, and every style
// outranks the window's button theme. A disabled button has no pointer states.
EffectiveLook Resolve(const Classes& c, const MainWindowButtonLook& own, LookState s) {
    // With both flags cleared here, the hover and pressed branches below need no test for
    // disabled, and their "not hovered" branches also serve a disabled button.
    if (s.Disabled) s.Hover = s.Pressed = false;
    const bool h = s.Hover, p = s.Pressed, d = s.Disabled;
    const bool wc = c.WindowControl;

    // The button's own values, or those of the application's button styles.
    const Paint boundBackground = Set(own.Background) ? own.Background
                                  : d                 ? Paint(K::ControlBackground)
                                  : p                 ? Paint(K::ButtonPressedBackground)
                                  : wc                ? Paint(kTransparent)
                                  : h                 ? Paint(K::ButtonHoverBackground)
                                                      : Paint(K::ButtonBackground);
    // The first match wins. Pressed has to come before hover because StateOf reports a pressed
    // button as hovered too.
    const Paint boundBorder = Set(own.BorderBrush) ? own.BorderBrush
                              : d                  ? Paint(K::Border)
                              : p                  ? Paint(K::ButtonPressedBorder)
                              : h                  ? Paint(K::FocusBorder)
                                                   : Paint(K::Border);
    const Sides boundThickness = own.BorderThickness ? *own.BorderThickness : All(wc ? 0 : 1);
    const double radius = own.CornerRadius ? *own.CornerRadius : wc ? 0 : 3;
    // -1 marks "no padding of its own". Zero cannot serve for that, since many entries ask for a
    // padding of exactly 0.
    const double padding = own.Padding ? *own.Padding : -1;
    const Paint foreground = Set(own.Foreground) ? own.Foreground
                             : d                 ? Paint(K::DisabledText)
                                                 : Paint(K::ButtonForeground);

    ChromeValue background, border;
    // Stays empty until a style sets a border width; the button's own or default sides then apply.
    std::optional<Sides> thickness;
    double opacity = 1;
    // Application chrome styles.
    if (c.NamedClose && h) background.SetStyle(kCloseHover);
    if (wc && h) background.SetStyle(K::ControlHoverBackground);
    if (wc && p) background.SetStyle(K::ControlPressedBackground);
    if (wc && c.Close && h) background.SetStyle(kCloseHover);
    if (wc && c.Close && p) background.SetStyle(kClosePressed);
    // Stands after the title-bar styles, so a pressed title-bar button ends this group with the
    // general pressed brushes.
    if (p) {
        background.SetStyle(K::ButtonPressedBackground);
        border.SetStyle(K::ButtonPressedBorder);
    }
    // Window styles 1 to 5.
    if (c.PlatformLaunch && d) {
        background.SetStyle(K::ControlPressedBackground);
        opacity = 0.9;
    }
    if (c.LeftNav && h) {
        background.SetStyle(K::ControlHoverBackground);
        border.SetStyle(K::FocusBorder);
        // Replaces uneven sides as well: Official has a border just at the top (0, 1, 0, 0) but
        // gets 1 on all four sides under the pointer.
        thickness = All(1);
    }
    // Also runs for a disabled button and so overrides the platform style above. Official, Hotcool
    // and Tencent are transparent when disabled, while TestPlatformBottom, which is not LeftNav,
    // keeps the ControlPressedBackground.
    if (c.LeftNav && !h) background.SetStyle(kTransparent);
    // Has the last word on a title-bar close button under the pointer, pressed or not: pressed
    // passes through kClosePressed and the general pressed brush and ends as kCloseHover.
    if (wc && c.Close && h) background.SetStyle(kCloseHover);
    // The button's own state styles.
    switch (own.States) {
        // Both entries with these styles are LeftNav too, so the values repeat what the window
        // style has set. An entry without LeftNav would depend on this case.
        case ButtonStateStyles::Nav:
            if (h) {
                background.SetStyle(K::ControlHoverBackground);
                border.SetStyle(K::FocusBorder);
                thickness = All(1);
            } else {
                background.SetStyle(kTransparent);
            }
            break;
        case ButtonStateStyles::Action:
        case ButtonStateStyles::Config:
            // A pressed button comes here as well, since pressed implies hover, and its pressed
            // brushes are replaced: button_apply looks the same pressed as hovered.
            if (h) {
                background.SetStyle(K::ButtonHoverBackground);
                border.SetStyle(K::FocusBorder);
                // Config leaves the width to the button when hovered; both Config entries set 1
                // themselves, so their border does not jump.
                if (own.States == ButtonStateStyles::Action) thickness = All(1);
            } else {
                // Not under the pointer and disabled set the same values.
                background.SetStyle(kTransparent);
                border.SetStyle(K::Border);
                thickness = All(1);
            }
            break;
        case ButtonStateStyles::Language:
            if (h) {
                background.SetStyle(K::ButtonHoverBackground);
                border.SetStyle(K::FocusBorder);
                thickness = All(1);
            } else {
                // No width is set at rest. The two Language entries have none of their own either,
                // so they fall back to the default of 1.
                background.SetStyle(kTransparent);
                border.SetStyle(K::Border);
            }
            break;
        // Without a branch for the resting state, the button's own background shows there, and a
        // disabled button is left to the theme below.
        case ButtonStateStyles::Link:
            if (h) {
                background.SetStyle(K::ButtonHoverBackground);
                border.SetStyle(K::FocusBorder);
                thickness = All(1);
            }
            break;
        case ButtonStateStyles::None: break;
    }
    // The window's button theme.
    if (h) {
        background.Theme = K::ButtonHoverBackground;
        border.Theme = K::FocusBorder;
    }
    // The theme fills in where no style has spoken, yet it beats the button's own value. Disabled,
    // the "web" button takes ButtonBackgroundDisabled over its own ControlBackground, while
    // button_apply keeps the transparent background its state style set.
    if (d) {
        background.Theme = Kit::ButtonBackgroundDisabled;
        border.Theme = Kit::ButtonBorderBrushDisabled;
    }

    EffectiveLook look;
    look.Background = background.Or(boundBackground);
    look.Border = border.Or(boundBorder);
    const Sides sides = thickness ? *thickness : boundThickness;
    // Equal sides become one width, others go out side by side: Tencent's 0, 0, 0, 1 takes the
    // second way. Exact comparison works because the widths are whole literals.
    if (sides[0] == sides[1] && sides[1] == sides[2] && sides[2] == sides[3]) {
        look.BorderWidth = sides[0];
    } else {
        look.BorderSides = sides;
    }
    look.CornerRadius = radius;
    // The button's own padding counts for both axes, even when it is 0. Without one, a title-bar
    // button gets 0 and other buttons get 8 across and 4 down.
    look.PaddingX = padding >= 0 ? padding : wc ? 0 : 8;
    look.PaddingY = padding >= 0 ? padding : wc ? 0 : 4;
    if (wc) {
        look.Width = 46;
        look.Height = 35;
    }
    look.Foreground = foreground;
    // The text block's colour replaces the button's foreground in all states, disabled included.
    // button_colormods_editor asks for Accent but shows Text, because it gives no
    // TextBlockForeground; TestPlatformBottom does and shows Accent.
    if (own.TextBlockContent) look.Foreground = Set(own.TextBlockForeground) ? own.TextBlockForeground : Paint(K::Text);
    if (wc && c.Close && h) look.ChildForeground = kWhite;
    look.Opacity = opacity;
    return look;
}

LookState StateOf(LookPseudo pseudo) {
    switch (pseudo) {
        case LookPseudo::Hover: return {.Hover = true};
        // Pressed carries hover with it, as for a button held down under the pointer. Several
        // branches in Resolve rely on this.
        case LookPseudo::Pressed: return {.Hover = true, .Pressed = true};
        case LookPseudo::Disabled: return {.Disabled = true};
        case LookPseudo::Normal: break;
    }
    return {};
}

constexpr LookPseudo kStates[] = {LookPseudo::Normal, LookPseudo::Hover, LookPseudo::Pressed, LookPseudo::Disabled};

}  // namespace

std::span<const MainWindowButtonLook> MainWindowButtonLooks() { return kButtons; }

EffectiveLook ResolveMainWindowButton(const MainWindowButtonLook& button, LookState state) {
    EffectiveLook look = Resolve({.PlatformLaunch = button.PlatformLaunch, .LeftNav = button.LeftNav}, button, state);
    // The button text brush is meant for the button background; on a
    // transparent chrome (the apply button away from the pointer) it would
    // hardly show against the window, so the caption takes the text brush.
    const auto* text = std::get_if<std::string_view>(&look.Foreground);
    const auto* fill = std::get_if<TwColor>(&look.Background);
    // The fill test matches just a literal colour; a background given as a key yields null and
    // leaves the caption alone. So button_apply shows Text at rest, where it is kTransparent, and
    // ButtonForeground when hovered. Disabled captions use DisabledText and are not touched.
    if (text && *text == K::ButtonForeground && fill && fill->A == 0) look.Foreground = K::Text;
    return look;
}

EffectiveLook ResolveMainWindowButtonKind(LookControl kind, LookState state) {
    const Classes classes{.WindowControl = kind == LookControl::TitleBarButton || kind == LookControl::TitleBarCloseButton,
                          .Close = kind == LookControl::TitleBarCloseButton,
                          .NamedClose = kind == LookControl::NamedCloseButton};
    // The empty button look means no values of its own, so the result comes from the styles, the
    // theme and the defaults.
    return Resolve(classes, {}, state);
}

ScopedLookTable BuildMainWindowLookTable() {
    ScopedLookTable table;
    table.Window = std::string(kWindow);
    // Buttons without values of their own differ from the application's
    // look only when disabled.
    for (LookControl kind : {LookControl::Button, LookControl::NamedCloseButton, LookControl::TitleBarButton,
                             LookControl::TitleBarCloseButton}) {
        // The difference is the kit's disabled brushes: the theme layer puts
        // ButtonBackgroundDisabled where the application's look would have ControlBackground.
        table.Rows.push_back({.Control = kind,
                              .State = LookPseudo::Disabled,
                              .Look = ResolveMainWindowButtonKind(kind, StateOf(LookPseudo::Disabled))});
    }
    for (const auto& button : kButtons) {
        for (LookPseudo state : kStates) {
            // Name or Tag is empty, depending on how the entry is found. The 16 entries in 4
            // states give 64 rows.
            table.Rows.push_back({.Control = LookControl::Button,
                                  .Name = std::string(button.Name),
                                  .Tag = std::string(button.Tag),
                                  .State = state,
                                  .Look = ResolveMainWindowButton(button, StateOf(state))});
        }
    }
    // The check-box theme: at least 21 high; the glyph box keeps the
    // application's 18 by 18 with corner radius 3 (the metrics resources).
    EffectiveLook checkBox;
    checkBox.MinHeight = 21;
    table.Rows.push_back({.Control = LookControl::CheckBox, .Look = checkBox});
    // Square progress strip.
    EffectiveLook square;
    square.CornerRadius = 0;
    table.Rows.push_back({.Control = LookControl::ProgressBar, .Name = "progressBar", .Look = square});
    table.Rows.push_back({.Control = LookControl::TextBox, .Name = "workingText", .Look = square});
    return table;
}

void RegisterMainWindowLooks() {
    static bool registered = false;
    if (registered) return;
    // Set before the call, so a repeated call made while the shell restyles returns at once. The
    // flag has no lock, so calls must not overlap.
    registered = true;
    ShellStyles::AddWindowLooks(BuildMainWindowLookTable());
}

void FollowMainWindowOpacity(MainWindow& window) {
    // These are the four entries with PlatformLaunch, whose disabled look has an opacity of 0.9. A
    // new platform button has to be added here as well as in kButtons.
    for (QPushButton* button : {window.Official, window.Hotcool, window.Tencent, window.TestPlatformBottom})
        ShellStyles::FollowScopedOpacity(button);
}

void PaintProgressFill(QProgressBar* bar, FooterBrush brush) {
    // In Qt style sheets ::chunk is the filled part of a progress bar, so the groove behind it
    // keeps its colour.
    const QString fill = QStringLiteral("::chunk background-color");
    switch (brush) {
        case FooterBrush::Text: ResourceBinding::BindStyle(bar, fill, K::Text); break;
        case FooterBrush::ProgressValue: ResourceBinding::BindStyle(bar, fill, K::ProgressValue); break;
        case FooterBrush::MutedText: ResourceBinding::BindStyle(bar, fill, K::MutedText); break;
        case FooterBrush::ProgressForeground: ResourceBinding::BindStyle(bar, fill, K::ProgressForeground); break;
        case FooterBrush::Danger: ResourceBinding::BindStyle(bar, fill, K::Danger); break;
        case FooterBrush::Transparent: ResourceBinding::SetStyle(bar, fill, QStringLiteral("transparent")); break;
    }
}

}  // namespace tw::ui
