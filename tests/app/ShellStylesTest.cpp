// The shared look: effective looks from the resolved styles, pixels of
// rendered controls, a theme change re-colouring open windows, dynamic
// references and the page registry.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/ui/ColorConvert.h"
#include "app/ui/PageRegistry.h"
#include "app/ui/ResourceBinding.h"
#include "app/ui/ShellLooks.h"
#include "app/ui/ShellStyles.h"
#include "tests/support/app/ShellTestApp.h"
#include "themes/TwColorText.h"
#include "themes/TwThemeManager.h"

namespace tw {
namespace {

namespace K = ResourceKeys;
using test::Argb;
using test::PixelAt;
using test::Shell;

// Expected colours are written as text and parsed, so they compare as TwColor values. An
// eight-digit text puts alpha first: "#00FFFFFF" is fully transparent white.
TwColor C(std::string_view text) { return TwColorText::Parse(text); }

// Turns a paint into text so that a failed comparison prints something readable. A resource key
// gives its own name and a colour gives its hex form, so a key and the colour it resolves to do
// not compare equal. That lets the precedence test check which resource a style picked, not merely
// how it looks.
std::string PaintText(const Paint& paint) {
    if (const auto* key = std::get_if<std::string_view>(&paint)) return std::string(*key);
    if (const auto* color = std::get_if<TwColor>(&paint)) return TwColorText::Hex(*color);
    return "(none)";
}

// ResolveLook picks a key or a colour for a control and state, and ResolvePaint then turns that
// into a colour through the resources. Checking the final colours covers both steps. The values
// belong to the default dark palette, so they hold only while no other theme is applied.
TEST(ShellStyles, DefaultResourcesGiveTheDeclaredLooks) {
    const auto& resources = Shell().Resources();
    // This is an exact count, so adding or removing a default resource means changing it here too.
    EXPECT_EQ(resources.Size(), 50u);
    const auto window = ResolveLook(LookControl::Window, {});
    EXPECT_EQ(ResolvePaint(window.Background, resources), C("#2E3440"));
    EXPECT_EQ(ResolvePaint(window.Foreground, resources), C("#ECEFF4"));
    const auto button = ResolveLook(LookControl::Button, {});
    EXPECT_EQ(ResolvePaint(button.Background, resources), C("#88C0D0"));
    EXPECT_EQ(ResolvePaint(button.Foreground, resources), C("#2E3440"));
    EXPECT_EQ(button.CornerRadius, 3);
    EXPECT_EQ(button.PaddingX, 8);
    EXPECT_EQ(button.PaddingY, 4);
    EXPECT_EQ(button.BorderWidth, 1);
    EXPECT_EQ(Shell().RequestedThemeVariant(), ThemeVariant::Dark);
    // The next test expects the same 18 and 3 as the check box's indicator size and radius.
    EXPECT_EQ(resources.FindNumber("CompactCheckBoxSize"), 18.0);
    EXPECT_EQ(resources.FindNumber("CompactCheckBoxCornerRadius"), 3.0);
    EXPECT_EQ(resources.FindNumber(K::CheckMarkStrokeThickness), 1.0);
    // A key constant can exist without a default value behind it, and this one must stay absent
    // from the default set.
    EXPECT_FALSE(resources.Contains(K::ProgressForeground));
    // Compared by address: code that asks for the current theme application must reach the very
    // object these tests inspect.
    EXPECT_EQ(IThemeApplication::Current(), &Shell());
}

// Compares the style's choice before any resource lookup. Where two states hold at once, the
// expected paint shows which rule wins.
TEST(ShellStyles, EffectiveLooksFollowTheStylePrecedence) {
    const LookState normal{};
    const LookState hover{.Hover = true};
    // A pressed button normally has the pointer over it, so both flags are set. The "button
    // pressed" row then proves that pressed outranks hover, since hover alone gives
    // ButtonHoverBackground.
    const LookState pressed{.Hover = true, .Pressed = true};
    const LookState checked{.Checked = true};
    // Both flags again, because the check box ring has a third answer here:
    // CompactCheckBoxCheckedBorder rather than the FocusBorder of plain hover.
    const LookState checkedHover{.Hover = true, .Checked = true};
    const LookState disabled{.Disabled = true};
    using Field = std::function<Paint(const EffectiveLook&)>;
    // These pickers let a table row name the one property it checks. They return the paint by
    // value, so nothing refers to the temporary look they were given.
    const Field background = [](const EffectiveLook& l) { return l.Background; };
    const Field foreground = [](const EffectiveLook& l) { return l.Foreground; };
    const Field child = [](const EffectiveLook& l) { return l.ChildForeground; };
    const Field fill = [](const EffectiveLook& l) { return l.IndicatorFill; };
    const Field ring = [](const EffectiveLook& l) { return l.IndicatorBorder; };
    const Field mark = [](const EffectiveLook& l) { return l.Mark; };
    struct Case {
        const char* Name;
        LookControl Control;
        LookState State;
        Field Of;
        Paint Expected;
    };
    // Stands for a look that sets no paint of its own. The normal close button has no child
    // foreground, for example, and gets white only under the pointer.
    const Paint none{};
    const Case cases[] = {
        {"button hover", LookControl::Button, hover, background, K::ButtonHoverBackground},
        {"button pressed", LookControl::Button, pressed, background, K::ButtonPressedBackground},
        {"button disabled", LookControl::Button, disabled, background, K::ControlBackground},
        {"button disabled text", LookControl::Button, disabled, foreground, K::DisabledText},
        {"title bar", LookControl::TitleBarButton, normal, background, C("#00FFFFFF")},
        {"title bar hover", LookControl::TitleBarButton, hover, background, K::ControlHoverBackground},
        {"title bar pressed", LookControl::TitleBarButton, pressed, background, K::ButtonPressedBackground},
        {"close hover", LookControl::TitleBarCloseButton, hover, background, C("#E81123")},
        {"close pressed", LookControl::TitleBarCloseButton, pressed, background, K::ButtonPressedBackground},
        {"close hover text", LookControl::TitleBarCloseButton, hover, child, C("#FFFFFF")},
        {"close text", LookControl::TitleBarCloseButton, normal, child, none},
        {"title bar hover text", LookControl::TitleBarButton, hover, child, none},
        // The plain CloseButton chrome style ranks below the bound background.
        {"named close", LookControl::NamedCloseButton, normal, background, K::ButtonBackground},
        {"named close hover", LookControl::NamedCloseButton, hover, background, C("#E81123")},
        {"check box", LookControl::CheckBox, normal, fill, K::ControlBackground},
        {"check box ring", LookControl::CheckBox, normal, ring, K::CompactCheckBoxBorder},
        {"check box hover ring", LookControl::CheckBox, hover, ring, K::FocusBorder},
        {"checked fill", LookControl::CheckBox, checked, fill, K::CheckBackground},
        {"checked mark", LookControl::CheckBox, checked, mark, K::CompactCheckBoxGlyph},
        {"checked hover ring", LookControl::CheckBox, checkedHover, ring, K::CompactCheckBoxCheckedBorder},
        {"check box disabled text", LookControl::CheckBox, disabled, foreground, K::DisabledText},
        {"radio ring", LookControl::RadioButton, normal, ring, K::Border},
        {"radio hover ring", LookControl::RadioButton, hover, ring, K::FocusBorder},
        {"radio selected hover ring", LookControl::RadioButton, checkedHover, ring, K::CheckBackground},
        {"radio dot", LookControl::RadioButton, checkedHover, mark, K::CheckBackground},
        {"swatch ring", LookControl::ThemeSwatch, normal, ring, K::Border},
        {"swatch hover ring", LookControl::ThemeSwatch, hover, ring, K::Text},
        {"swatch checked ring", LookControl::ThemeSwatch, checked, ring, K::Text},
        {"list selected", LookControl::ListItem, checkedHover, background, K::ListSelectedBackground},
        {"tree hover", LookControl::TreeItem, hover, background, K::ListHoverBackground},
        {"thumb hover", LookControl::ScrollThumb, hover, background, K::ScrollbarThumbHover},
    };
    // EXPECT lets the remaining rows run after a failure, and the streamed name tells which row it
    // was.
    for (const auto& c : cases) {
        EXPECT_EQ(PaintText(c.Of(ResolveLook(c.Control, c.State))), PaintText(c.Expected)) << c.Name;
    }

    // Whether the mark is drawn is a separate flag from its paint, so the paint rows above would
    // not notice a mark shown on an unchecked box.
    const auto unchecked = ResolveLook(LookControl::CheckBox, normal);
    EXPECT_FALSE(unchecked.MarkVisible);
    EXPECT_EQ(unchecked.IndicatorSize, 18);
    EXPECT_EQ(unchecked.IndicatorRadius, 3);
    EXPECT_EQ(unchecked.IndicatorBorderWidth, 1);
    EXPECT_TRUE(ResolveLook(LookControl::CheckBox, checked).MarkVisible);
    EXPECT_FALSE(ResolveLook(LookControl::RadioButton, hover).MarkVisible);
    // The dot of 8 inside the ring of 14 leaves 6 over, which is 3 on either side when centred.
    EXPECT_EQ(ResolveLook(LookControl::RadioButton, normal).IndicatorSize, 14);
    EXPECT_EQ(ResolveLook(LookControl::RadioButton, checked).MarkSize, 8);

    // A title bar button must drop the ordinary button's border of 1 and corner radius of 3, so
    // both zeros are overrides and not mere defaults.
    const auto titleBar = ResolveLook(LookControl::TitleBarButton, normal);
    EXPECT_EQ(titleBar.Width, 46);
    EXPECT_EQ(titleBar.Height, 35);
    EXPECT_EQ(titleBar.BorderWidth, 0);
    EXPECT_EQ(titleBar.CornerRadius, 0);

    // The sizes nest: a mark of 7 inside a ring of 11 inside a width of 13. The swatch class
    // chooses the mark's colour, which is a literal and not a key, so a swatch keeps showing its
    // own theme's colour whichever theme is active.
    const auto swatch = ResolveLook(LookControl::ThemeSwatch, normal, SwatchClass::Nord);
    EXPECT_EQ(swatch.Width, 13);
    EXPECT_EQ(swatch.IndicatorSize, 11);
    EXPECT_EQ(swatch.MarkSize, 7);
    EXPECT_EQ(swatch.MarkOpacity, 0.45);
    EXPECT_EQ(PaintText(swatch.Mark), "#88C0D0");
    // Checking the swatch raises the mark's opacity from 0.45 to 1 and widens the ring to 1.5. The
    // other class shows that the mark's colour changes with it.
    const auto selectedSwatch = ResolveLook(LookControl::ThemeSwatch, checked, SwatchClass::Classic);
    EXPECT_EQ(selectedSwatch.MarkOpacity, 1.0);
    EXPECT_EQ(selectedSwatch.IndicatorBorderWidth, 1.5);
    EXPECT_EQ(PaintText(selectedSwatch.Mark), "#009999");
}

// A shown top-level window holding the controls under test.
struct Window {
    // Must be declared before Layout, whose initialiser uses Top.get(). The widget owns the
    // layout, so the raw pointer below needs no delete.
    std::unique_ptr<QWidget> Top = std::make_unique<QWidget>();
    QHBoxLayout* Layout = new QHBoxLayout(Top.get());

    // Adding to the layout makes Top the parent, so the control is destroyed with the window and
    // callers must not keep the pointer longer. The pointer comes back with its own type, ready
    // for further set-up.
    template <class T>
    T* Add(T* widget) {
        Layout->addWidget(widget);
        return widget;
    }
    // Call this after the controls are added and before pixels are read or the pointer is moved.
    // Waiting for exposure and then draining the event queue gives layout and style work a chance
    // to finish first.
    void Show() {
        Top->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Top.get()));
        QApplication::processEvents();
    }
};

// A point near the left edge at half height. On a 60 by 30 button it is (4, 15), past the border
// of 1 and the corner radius of 3, so it samples plain background.
QPoint Inside(const QWidget* w) { return QPoint(4, w->height() / 2); }

// Carries the looks of the previous test through to real pixels, with hover and pressed reached
// through actual widget state instead of a LookState.
TEST(ShellStyles, RenderedControlsShowTheirLooks) {
    // Called for its effect: a QWidget cannot be created before the application object exists.
    Shell();
    Window window;
    auto* button = window.Add(new QPushButton);
    button->setFixedSize(60, 30);
    auto* titleBar = window.Add(new QPushButton);
    // The classes select the title bar look. No size is set on this button, so the 46 by 35
    // checked below can come only from the style.
    SetStyleClasses(titleBar, {"window-control"});
    auto* close = window.Add(new QPushButton);
    close->setObjectName("CloseButton");
    SetStyleClasses(close, {"window-control", "close"});
    auto* box = window.Add(new QCheckBox("Checked"));
    box->setChecked(true);
    auto* empty = window.Add(new QCheckBox("Unchecked"));
    window.Show();

    EXPECT_EQ(Argb(PixelAt(*button, Inside(button))), "#FF88C0D0");
    EXPECT_EQ(titleBar->size(), QSize(46, 35));
    // geometry() is in the parent's coordinates, which is why the sample is taken from the
    // top-level window and not from the button.
    EXPECT_EQ(Argb(PixelAt(*window.Top, titleBar->geometry().center())), "#FF2E3440");  // transparent chrome

    // The glyph box: 18 by 18, border then fill.
    const int mid = box->height() / 2;
    // At x = 4 the sample is inside the box, past the border of 1. The checked box shows the check
    // colour there and the empty one the control background.
    EXPECT_EQ(Argb(PixelAt(*box, {4, mid})), "#FF88C0D0");
    EXPECT_EQ(Argb(PixelAt(*empty, {4, mid})), "#FF3B4252");
    // Column 0 is the border itself, so this catches a box drawn without its ring or shifted to
    // the right.
    EXPECT_EQ(Argb(PixelAt(*empty, {0, mid})), "#FF4C566A");
    // The box covers columns 0 to 17, so column 19 must already show what lies behind the control.
    // The comparison takes that colour from the window, near the control's top edge.
    EXPECT_EQ(Argb(PixelAt(*empty, {19, mid})), Argb(PixelAt(*window.Top, empty->geometry().topLeft() + QPoint(19, 1))));

    // Hover through the pointer.
    QTest::mouseMove(titleBar, titleBar->rect().center());
    // Hover changes are handled through the event queue, so it is drained before the state or the
    // pixels are read.
    QApplication::processEvents();
    EXPECT_TRUE(titleBar->underMouse());
    EXPECT_EQ(Argb(PixelAt(*titleBar, {3, 3})), "#FF434C5E");
    QTest::mouseMove(close, close->rect().center());
    QApplication::processEvents();
    // Moving on to the second button also takes hover away from the first, which the text colour
    // of titleBar relies on below.
    EXPECT_EQ(Argb(PixelAt(*close, {3, 3})), "#FFE81123");
    EXPECT_EQ(ToQColor(Shell().TextColorFor(close)), QColor(Qt::white));
    EXPECT_EQ(ToQColor(Shell().TextColorFor(titleBar)), QColor(0x2E, 0x34, 0x40));
    // The pointer is still over the button, so this is pressed and hover together, and the pressed
    // colour must replace the red.
    close->setDown(true);
    EXPECT_EQ(Argb(PixelAt(*close, {3, 3})), "#FF81A1C1");
}

// Covers what must follow a theme change without being rebuilt: styled controls, labels bound by
// key, plain callbacks and the application palette.
TEST(ShellStyles, ThemeChangeRecoloursOpenWindowsAndBoundValues) {
    Shell();
    Window window;
    auto* button = window.Add(new QPushButton);
    button->setFixedSize(60, 30);
    auto* bound = window.Add(new QLabel("bound"));
    bound->setFixedSize(60, 30);
    // The binding stores the key and not today's colour, so the label can be recoloured when the
    // value behind the key changes.
    ResourceBinding::BindStyle(bound, "background-color", K::Accent);
    // This label exists to be deleted while bound. The later theme change must then skip its
    // binding instead of writing to a destroyed widget.
    auto* gone = window.Add(new QLabel("gone"));
    ResourceBinding::BindStyle(gone, "background-color", K::Accent);
    std::vector<TwColor> seen;
    // The callback runs once on binding with the current value and again on a change. std::get
    // throws if the resource is not a colour, so the key must name one.
    ResourceBinding::Bind(bound, K::Danger, [&](const ResourceValue& v) { seen.push_back(std::get<TwColor>(v)); });
    window.Show();
    EXPECT_EQ(Argb(PixelAt(*bound, {2, 2})), "#FF88C0D0");
    delete gone;

    const auto& atom = TwThemeManager::GetPalette(TwThemeKind::AtomOneLight);
    // The variant is set first, then the palette values are replaced, and only then are listeners
    // told. Announcing earlier would hand them the old values.
    Shell().SetRequestedThemeVariant(ThemeVariant::Light);
    TwThemeManager::ApplyResources(Shell().Resources(), atom);
    Shell().ThemeResourcesReplaced();
    QApplication::processEvents();

    EXPECT_EQ(Argb(PixelAt(*button, Inside(button))), "#FFFFFFFF");
    EXPECT_EQ(Argb(PixelAt(*window.Top, {1, 1})), "#FFFAFAFA");
    EXPECT_EQ(Argb(PixelAt(*bound, {2, 2})), "#FF7289DA");
    // Exactly two entries: the value at binding time and the new one. An extra notification from
    // any of the three steps above would lengthen the list and fail here.
    EXPECT_EQ(seen, (std::vector<TwColor>{C("#BF616A"), C("#FF0000")}));
    // The palette must change as well, since widgets without a style of their own take their
    // colours from it.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0xFA, 0xFA, 0xFA));
}

// The registry maps a page address to a function that builds the page. Upper and lower case are
// equal, but the address must otherwise match in full.
TEST(ShellStyles, PageRegistryMatchesAddressesIgnoringCase) {
    Shell();
    int built = 0;
    PageRegistry::Register("avares://Tarnwick1/TestPage.axaml", [&] {
        ++built;
        return new QObject;
    });
    // The caller owns the page it gets, hence the unique_ptr. The count of one shows that
    // registering did not already build a page.
    std::unique_ptr<QObject> page(PageRegistry::Load("AVARES://TARNWICK1/TESTPAGE.AXAML"));
    EXPECT_NE(page, nullptr);
    EXPECT_EQ(built, 1);
    // An unknown address gives null, not an exception, so callers have to check the result.
    EXPECT_EQ(PageRegistry::Load("avares://Tarnwick1/NoSuchPage.axaml"), nullptr);
    // The extension is part of the address, so a prefix of a registered one does not count.
    EXPECT_FALSE(PageRegistry::Contains("avares://Tarnwick1/TestPage"));
    // The application's own address returns the running application and builds nothing. That
    // object is not the caller's to delete, so it is not wrapped in a unique_ptr.
    EXPECT_EQ(PageRegistry::Load("avares://tarnwick1/app.axaml"), QCoreApplication::instance());
}

}  // namespace
}  // namespace tw
