/*
 * Turns a control kind plus its state into one EffectiveLook, and turns the paints in that look
 * into colours. ResolveLook picks resource keys or fixed colours without reading any resource, so
 * the result depends on its arguments alone; ResolvePaint looks the keys up later, when a sheet is
 * written or an indicator is drawn. Beside this stand the start values of the application's
 * resources and a process-wide list of window tables. RegisterScopedLooks fills that list, and
 * FindScopedLook searches it for a row that takes the place of the shared look.
 */
#include "app/ui/ShellLooks.h"

namespace tw {
namespace {

namespace K = ResourceKeys;

// Alpha 0, yet still a set paint: it writes a see-through background, whereas an empty Paint
// writes no background at all and leaves the property to other rules.
constexpr TwColor kTransparent = TwColor::FromArgb(0x00, 0xFF, 0xFF, 0xFF);
constexpr TwColor kWhite = TwColor::FromRgb(0xFF, 0xFF, 0xFF);
constexpr TwColor kCloseHover = TwColor::FromRgb(0xE8, 0x11, 0x23);
constexpr TwColor kClosePressed = TwColor::FromRgb(0xC5, 0x0F, 0x1F);

// The top byte is alpha: 0x66D8DEE9 has alpha 0x66, 102 of 255, so it is 40 percent opaque.
constexpr TwColor Hex(std::uint32_t argb) { return TwColor::FromUInt32(argb); }

// Fixed colours rather than keys, so a swatch keeps its dot colour whichever resources are loaded.
// None falls out of the switch and gives an invisible dot.
TwColor SwatchFill(SwatchClass swatch) {
    switch (swatch) {
        case SwatchClass::Nord: return Hex(0xFF88C0D0);
        case SwatchClass::Atom: return Hex(0xFF4078F2);
        case SwatchClass::NightOwlLight: return Hex(0xFF007ACC);
        case SwatchClass::Classic: return Hex(0xFF009999);
        case SwatchClass::None: break;
    }
    return kTransparent;
}

// Buttons. The chrome shows the button's own background (bound by the
// template) unless a chrome style with a class or pseudo-class applies;
// among those the later one wins, and the pressed chrome style comes last of
// all. The plain "CloseButton" chrome style ranks below the bound background
// and so never shows.
EffectiveLook ResolveButton(LookControl control, LookState s) {
    // The close button counts as a title-bar button too: it takes the size and flat border here
    // and then overrides the colours further down.
    const bool titleBar = control == LookControl::TitleBarButton || control == LookControl::TitleBarCloseButton;
    const bool closeClass = control == LookControl::TitleBarCloseButton;
    EffectiveLook look;
    look.Foreground = K::ButtonForeground;
    look.Background = K::ButtonBackground;
    look.Border = K::Border;
    look.BorderWidth = 1;
    look.CornerRadius = 3;
    look.PaddingX = 8;
    look.PaddingY = 4;
    // These steps run from weakest to strongest, each overwriting what earlier ones set, so their
    // order decides the look.
    if (s.Hover) {
        look.Background = K::ButtonHoverBackground;
        look.Border = K::FocusBorder;
    }
    // Comes after the plain hover step and wipes its background, so a hovered title-bar button
    // gets its hover colour from the chrome steps below. With BorderWidth 0 the border key no
    // longer shows.
    if (titleBar) {
        look.Width = 46;
        look.Height = 35;
        look.PaddingX = look.PaddingY = 0;
        look.Background = kTransparent;
        look.BorderWidth = 0;
        look.CornerRadius = 0;
    }
    if (s.Pressed) {
        look.Background = K::ButtonPressedBackground;
        look.Border = K::ButtonPressedBorder;
    }
    // ResolveLook has already cleared Hover and Pressed for a disabled control, so none of the
    // chrome steps below can paint over these values.
    if (s.Disabled) {
        look.Background = K::ControlBackground;
        look.Foreground = K::DisabledText;
        look.Border = K::Border;
    }
    // Chrome styles.
    if (s.Hover && control == LookControl::NamedCloseButton) look.Background = kCloseHover;
    if (titleBar && s.Hover) look.Background = K::ControlHoverBackground;
    if (titleBar && s.Pressed) look.Background = K::ControlPressedBackground;
    // After the general title-bar hover, so the close button ends on red and not on
    // ControlHoverBackground.
    if (closeClass && s.Hover) look.Background = kCloseHover;
    if (closeClass && s.Pressed) look.Background = kClosePressed;
    // Foreground keeps its key; the sheet writer and TextColorFor take ChildForeground first
    // whenever it is set.
    if (closeClass && s.Hover) look.ChildForeground = kWhite;
    // Has to stay last. A title-bar close button that is hovered and pressed ends on
    // ButtonPressedBackground, while its text stays white from the hover step.
    if (s.Pressed) {
        look.Background = K::ButtonPressedBackground;
        look.Border = K::ButtonPressedBorder;
    }
    return look;
}

}  // namespace

// The ShellStyles constructor copies these into its dictionary, so the keys have values before any
// theme is applied. The count is part of the type and is repeated in the header: an extra entry
// does not compile, and a dropped one leaves an empty key at the end unless both counts change.
// The metrics are doubles, read through ShellStyles::Number.
const std::array<ShellResourceDefault, 50> kShellResourceDefaults{{
    {K::WindowBackground, Hex(0xFF2E3440)},
    {K::SurfaceBackground, Hex(0xFF3B4252)},
    {K::HeaderBackground, Hex(0xFF2E3440)},
    {K::PanelBackground, Hex(0xFF434C5E)},
    {K::ControlBackground, Hex(0xFF3B4252)},
    {K::ControlHoverBackground, Hex(0xFF434C5E)},
    {K::ControlPressedBackground, Hex(0xFF4C566A)},
    {K::ControlForeground, Hex(0xFFECEFF4)},
    {K::Text, Hex(0xFFECEFF4)},
    {K::MutedText, Hex(0xFFD8DEE9)},
    {K::DisabledText, Hex(0x66D8DEE9)},
    {K::Border, Hex(0xFF4C566A)},
    {K::FocusBorder, Hex(0xFF3B4252)},
    {K::Accent, Hex(0xFF88C0D0)},
    {K::AccentSecondary, Hex(0xFF81A1C1)},
    {K::Danger, Hex(0xFFBF616A)},
    {K::SelectionBackground, Hex(0xFF434C5E)},
    {K::SelectionForeground, Hex(0xFFD8DEE9)},
    {K::InputPlaceholder, Hex(0x99D8DEE9)},
    {K::ButtonBackground, Hex(0xFF88C0D0)},
    {K::ButtonForeground, Hex(0xFF2E3440)},
    {K::ButtonHoverBackground, Hex(0xFF8FBCBB)},
    {K::ButtonPressedBackground, Hex(0xFF81A1C1)},
    {K::ButtonPressedBorder, Hex(0xFF3B4252)},
    {K::SelectedButtonForeground, Hex(0xFF2E3440)},
    {K::CheckBackground, Hex(0xFF88C0D0)},
    {K::CheckMark, Hex(0xFFF5F5F5)},
    {K::CompactCheckBoxBackground, Hex(0xFF3B4252)},
    {K::CompactCheckBoxPressedBackground, Hex(0xFF4C566A)},
    {K::CompactCheckBoxBorder, Hex(0xFF4C566A)},
    {K::CompactCheckBoxHoverBorder, Hex(0xFF3B4252)},
    {K::CompactCheckBoxCheckedBackground, Hex(0xFF88C0D0)},
    {K::CompactCheckBoxCheckedBorder, Hex(0xFF4C566A)},
    {K::CompactCheckBoxDisabledBackground, Hex(0xFF4C566A)},
    {K::CompactCheckBoxDisabledBorder, Hex(0x66D8DEE9)},
    {K::CompactCheckBoxGlyph, Hex(0xFFF5F5F5)},
    {K::CompactCheckBoxForegroundDisabled, Hex(0x66D8DEE9)},
    {ShellResourceKeys::CompactCheckBoxSize, 18.0},
    {ShellResourceKeys::CompactCheckBoxCornerRadius, 3.0},
    {K::CheckMarkStrokeThickness, 1.0},
    {K::ProgressTrack, Hex(0xFF434C5E)},
    {K::ProgressValue, Hex(0xFF88C0D0)},
    {K::ListHoverBackground, Hex(0xFF3B4252)},
    {K::ListSelectedBackground, Hex(0xFF88C0D0)},
    {K::ListSelectedForeground, Hex(0xFF2E3440)},
    {K::ScrollbarThumb, Hex(0x99434C5E)},
    {K::ScrollbarThumbHover, Hex(0xAA434C5E)},
    {K::EditorBackground, Hex(0xFF2E3440)},
    {K::EditorForeground, Hex(0xFFD8DEE9)},
    {K::EditorLineNumber, Hex(0xFF81A1C1)},
}};

std::optional<TwColor> KitResource(std::string_view key, ThemeVariant variant) {
    // Muted and see-through, so they sit on any theme's control background.
    const bool light = variant == ThemeVariant::Light;
    // Black at 15 of 255 (about 6 percent) on light, white at 20 of 255 (about 8 percent)
    // otherwise.
    if (key == KitResourceKeys::ButtonBackgroundDisabled) return light ? Hex(0x0F000000) : Hex(0x14FFFFFF);
    // The border is stronger than the fill: 36 of 255 on light, 46 of 255 otherwise, about 14 and
    // 18 percent.
    if (key == KitResourceKeys::ButtonBorderBrushDisabled) return light ? Hex(0x24000000) : Hex(0x2EFFFFFF);
    return std::nullopt;
}

// The state is a copy, so clearing flags does not reach the caller. Fields that a case does not
// touch keep their defaults, an empty paint or zero, which readers take as not set. The swatch
// class matters for ThemeSwatch alone.
EffectiveLook ResolveLook(LookControl control, LookState s, SwatchClass swatch) {
    // A disabled control gets no pointer states.
    if (s.Disabled) s.Hover = s.Pressed = false;
    EffectiveLook look;
    switch (control) {
        case LookControl::Window:
            look.Background = K::WindowBackground;
            look.Foreground = K::Text;
            break;
        case LookControl::Text:
            look.Foreground = K::Text;
            break;
        case LookControl::ToolTip:
            // BuildShellStyleSheet reads this optional without testing it, so it must stay set.
            look.FontSize = 13;
            break;
        case LookControl::TextBox:
            look.Background = K::ControlBackground;
            look.Foreground = K::ControlForeground;
            look.Caret = K::Accent;
            // Focus changes nothing but the border key, which is why the sheet's focus rule
            // carries just a border colour.
            look.Border = s.Focus ? K::FocusBorder : K::Border;
            look.BorderWidth = 1;
            look.CornerRadius = 3;
            look.PaddingX = 6;
            look.PaddingY = 3;
            look.SelectionBackground = K::SelectionBackground;
            look.SelectionForeground = K::SelectionForeground;
            break;
        case LookControl::Button:
        case LookControl::NamedCloseButton:
        case LookControl::TitleBarButton:
        case LookControl::TitleBarCloseButton:
            return ResolveButton(control, s);
        case LookControl::ComboBox:
            look.Background = s.Hover ? K::ControlHoverBackground : K::ControlBackground;
            look.Foreground = K::ControlForeground;
            look.Border = s.Focus ? K::FocusBorder : K::Border;
            look.BorderWidth = 1;
            look.CornerRadius = 3;
            look.PaddingX = 8;
            look.PaddingY = 3;
            break;
        case LookControl::CheckBox:
            look.Foreground = s.Disabled ? K::DisabledText : K::Text;
            look.IndicatorSize = 18;
            look.IndicatorRadius = 3;
            look.IndicatorBorderWidth = 1;
            look.IndicatorFill = K::ControlBackground;
            look.IndicatorBorder = K::CompactCheckBoxBorder;
            // Checked is tested after hover and replaces the border, so a checked box looks the
            // same with or without the pointer over it.
            if (s.Hover) look.IndicatorBorder = K::FocusBorder;
            if (s.Checked) {
                look.IndicatorFill = K::CheckBackground;
                look.IndicatorBorder = K::CompactCheckBoxCheckedBorder;
                look.MarkVisible = true;
            }
            look.Mark = K::CompactCheckBoxGlyph;
            // Matches the 10 by 10 grid in which the proxy style draws the check mark; the painter
            // uses this value to centre the mark, not to scale it.
            look.MarkSize = 10;
            break;
        case LookControl::RadioButton:
            look.Foreground = s.Disabled ? K::DisabledText : K::Text;
            look.IndicatorSize = 14;
            look.IndicatorRadius = 7;
            look.IndicatorBorderWidth = 1;
            look.IndicatorFill = K::ControlBackground;
            look.IndicatorBorder = K::Border;
            if (s.Hover) look.IndicatorBorder = K::FocusBorder;
            // Wins over the hover border, so the ring of a selected button keeps the colour of its
            // dot.
            if (s.Checked) look.IndicatorBorder = K::CheckBackground;
            look.MarkVisible = s.Checked;
            look.Mark = K::CheckBackground;
            look.MarkSize = 8;
            break;
        case LookControl::ThemeSwatch:
            look.Foreground = s.Disabled ? K::DisabledText : K::Text;
            // Read without a test by BuildShellStyleSheet, and equal to the 13 pixel cell the
            // proxy style reports. The ring of 11 leaves one pixel free on each side.
            look.Width = look.Height = 13;
            look.IndicatorSize = 11;
            look.IndicatorRadius = 5.5;
            look.IndicatorFill = kTransparent;
            look.IndicatorBorder = K::Border;
            look.IndicatorBorderWidth = 1;
            if (s.Hover) look.IndicatorBorder = K::Text;
            if (s.Checked) {
                look.IndicatorBorder = K::Text;
                look.IndicatorBorderWidth = 1.5;
            }
            look.MarkVisible = true;
            look.Mark = SwatchFill(swatch);
            look.MarkSize = 7;
            // The dot shows in both states; selection is told by full opacity and the thicker
            // ring.
            look.MarkOpacity = s.Checked ? 1.0 : 0.45;
            break;
        case LookControl::ProgressBar:
            look.Background = K::ProgressTrack;
            // For this control Mark is the fill of the progress chunk, not a painted indicator.
            look.Mark = K::ProgressValue;
            look.MarkVisible = true;
            look.Border = K::Border;
            look.CornerRadius = 2;
            break;
        case LookControl::ListItem:
        case LookControl::TreeItem:
            look.Foreground = K::Text;
            look.Background = kTransparent;
            if (s.Hover) look.Background = K::ListHoverBackground;
            // After hover, so a selected row keeps its selection colours under the pointer.
            if (s.Checked) {
                look.Background = K::ListSelectedBackground;
                look.Foreground = K::ListSelectedForeground;
            }
            break;
        case LookControl::TreeView:
            look.Background = K::PanelBackground;
            look.Foreground = K::Text;
            break;
        case LookControl::ScrollBar:
            look.Background = kTransparent;
            break;
        case LookControl::ScrollThumb:
            look.Background = s.Hover ? K::ScrollbarThumbHover : K::ScrollbarThumb;
            break;
    }
    return look;
}

// An empty paint and a key the dictionary does not hold both give nothing, and callers then leave
// the property out or use their own fallback.
std::optional<TwColor> ResolvePaint(const Paint& paint, const ResourceDictionary& resources) {
    if (const auto* fixed = std::get_if<TwColor>(&paint)) return *fixed;
    if (const auto* key = std::get_if<std::string_view>(&paint)) return resources.FindColor(*key);
    return std::nullopt;
}

// The dictionary is asked first, so a resource set under a kit key beats the built-in colour. With
// no such entry, ButtonBackgroundDisabled under the dark variant gives 0x14FFFFFF.
std::optional<TwColor> ResolvePaint(const Paint& paint, const ResourceDictionary& resources, ThemeVariant variant) {
    if (const auto* key = std::get_if<std::string_view>(&paint)) {
        if (auto color = resources.FindColor(*key)) return color;
        return KitResource(*key, variant);
    }
    return ResolvePaint(paint, resources);
}

namespace {
// Built on first use, so a window can register its rows before ShellStyles exists.
std::vector<ScopedLookTable>& MutableScopedLookTables() {
    static std::vector<ScopedLookTable> tables;
    return tables;
}
}  // namespace

// Keeps one table per window name; a second call for the same name replaces all earlier rows. Row
// pointers from FindScopedLook must not be kept across this call. Paints hold string views, so key
// text must outlive the table.
void RegisterScopedLooks(ScopedLookTable table) {
    auto& tables = MutableScopedLookTables();
    for (auto& existing : tables) {
        if (existing.Window == table.Window) {
            existing = std::move(table);
            return;
        }
    }
    tables.push_back(std::move(table));
}

const std::vector<ScopedLookTable>& ScopedLookTables() { return MutableScopedLookTables(); }

// The state must match exactly, with no fallback to Normal: a control with its own Normal row,
// asked for Hover, gets the kind's Hover row or null. The pointer refers into the registered
// table.
const ScopedLookRow* FindScopedLook(std::string_view window, LookControl control, std::string_view name,
                                    std::string_view tag, LookPseudo state) {
    for (const auto& table : ScopedLookTables()) {
        if (table.Window != window) continue;
        const ScopedLookRow* kind = nullptr;
        for (const auto& row : table.Rows) {
            if (row.Control != control || row.State != state) continue;
            // The empty checks keep a kind row, whose name and tag are empty, from matching an
            // unnamed control as if it were its own.
            const bool own = (!row.Name.empty() && row.Name == name) || (!row.Tag.empty() && row.Tag == tag);
            if (own) return &row;
            // Only remembered, since an own row may still follow; among several kind rows the last
            // one counts.
            if (row.Name.empty() && row.Tag.empty()) kind = &row;
        }
        return kind;
    }
    return nullptr;
}

// Keeps the order of the sheet, where later state rules win: hovered and pressed gives Pressed.
// Focus and Checked have no row of their own and do not count.
LookPseudo PseudoOf(LookState state) {
    if (state.Disabled) return LookPseudo::Disabled;
    if (state.Pressed) return LookPseudo::Pressed;
    if (state.Hover) return LookPseudo::Hover;
    return LookPseudo::Normal;
}

}  // namespace tw
