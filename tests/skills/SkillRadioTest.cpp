// The skill state buttons by their pixels: ring and dot per role, state and
// pointer, the fixed size, no caption, and theme changes.
#include <gtest/gtest.h>

#include <QHBoxLayout>

#include "app/ui/ColorConvert.h"
#include "skills/ui/SkillRadioButton.h"
#include "tests/support/app/ShellTestApp.h"
#include "themes/TwThemeManager.h"

namespace {

namespace test = tw::test;
using tw::SkillRadioButton;

// Renders the buttons to images and reads single pixels: (7, 0) is the top middle of a 15 by 15
// button and hits the ring, (7, 7) is its centre and hits the dot. RadioPanel sets three buttons
// on a known background, and their place in it goes with the role: Plain, Disable, Protect. Near
// judges the solid dot, Toward the ring pixels that blend with the background. The theme lives in
// the shared Shell, so tests that depend on a given one apply it first.
const QColor kRed(0xFF, 0, 0);
const QColor kBlue(0x33, 0x99, 0xFF);
const QColor kBackground(0x10, 0x20, 0x30);

// The buttons are children of the panel and are deleted with it, so the array holds plain
// pointers. With margins of 4, spacing of 8 and 15-pixel buttons they start at x = 4, 27 and 50.
struct RadioPanel {
    QWidget panel;
    SkillRadioButton* buttons[3];
    RadioPanel() {
        panel.setAutoFillBackground(true);
        QPalette palette = panel.palette();
        palette.setColor(QPalette::Window, kBackground);
        panel.setPalette(palette);
        auto* layout = new QHBoxLayout(&panel);
        layout->setContentsMargins(4, 4, 4, 4);
        layout->setSpacing(8);
        // The loop variable is a reference to the pointer; a copy would leave the array unset.
        for (auto*& button : buttons) {
            button = new SkillRadioButton(&panel);
            layout->addWidget(button);
        }
        // The panel is not shown here, so it is fitted to its layout by hand before geometry()
        // serves to find pixels.
        panel.adjustSize();
    }
};

// Reads the theme in force at the moment of the call and returns a copy, so call it after
// ApplyTheme; a value kept from before a change stays the old colour. The theme must define Text,
// as the result is dereferenced.
QColor TextColor() { return tw::ToQColor(*test::Shell().Color(tw::ResourceKeys::Text)); }

// The tolerance covers the sum over the three channels, not each one: differences of 20, 10 and 10
// just pass, 21, 10 and 10 fail.
bool Near(const QColor& a, const QColor& b, int tolerance = 40) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= tolerance;
}

// An antialiased one-pixel ring: the pixel lies between the background and
// the ring colour, at least a third of the way to the ring colour.
bool Toward(const QColor& pixel, const QColor& target, const QColor& background = kBackground) {
    const int p[] = {pixel.red(), pixel.green(), pixel.blue()};
    const int t[] = {target.red(), target.green(), target.blue()};
    const int b[] = {background.red(), background.green(), background.blue()};
    // The channel where target and background differ most gives the steadiest share. For kRed on
    // kBackground the differences are 239, 32 and 48, so red is used; for kBlue they are 35, 121
    // and 207, so blue is.
    int widest = 0;
    for (int i = 1; i < 3; ++i)
        if (std::abs(t[i] - b[i]) > std::abs(t[widest] - b[widest])) widest = i;
    // Target and background are the same colour here; the division below would be by zero.
    if (t[widest] == b[widest]) return Near(pixel, target);
    // Both differences carry their sign, so a target darker than the background works too. A red
    // value of 136 against kRed gives (136 - 16) / 239, about 0.5; green should then be near 16
    // and blue near 24.
    const double share = double(p[widest] - b[widest]) / (t[widest] - b[widest]);
    if (share < 0.33 || share > 1.1) return false;
    // The other channels must have moved by the same share, or a different colour that happens to
    // match in the widest channel would pass.
    for (int i = 0; i < 3; ++i)
        if (std::abs(p[i] - (b[i] + share * (t[i] - b[i]))) > 25) return false;
    return true;
}

// Renders the button without its panel and serves the failure text only; the check itself samples
// the rendered panel.
QColor RingAt(SkillRadioButton& button) { return test::Render(button).pixelColor(7, 0); }

// geometry() is relative to the parent, so the button must be a direct child of the panel.
QColor CentreOf(QWidget& panel, SkillRadioButton& button) {
    return test::Render(panel).pixelColor(button.geometry().topLeft() + QPoint(7, 7));
}

TEST(SkillRadio, EachRoleDrawsRingAndDotByState) {
    test::Shell();
    tw::TwThemeManager::ApplyTheme(test::Shell(), "TarnwickDark", false);
    const QColor text = TextColor();
    // Hovering changes the ring alone and checking adds the dot. In the Plain role both keep the
    // text colour, so hovering shows nothing there.
    const struct {
        int index;
        bool checked;
        bool hovered;
        QColor ring;
        std::optional<QColor> dot;  // none: the background shows through
    } cases[] = {
        {0, false, false, text, std::nullopt}, {0, true, false, text, text},    {0, false, true, text, std::nullopt},
        {0, true, true, text, text},           {1, false, false, text, std::nullopt}, {1, true, false, text, kRed},
        {1, false, true, kRed, std::nullopt},  {1, true, true, kRed, kRed},     {2, false, false, text, std::nullopt},
        {2, true, false, text, kBlue},         {2, false, true, kBlue, std::nullopt}, {2, true, true, kBlue, kBlue},
    };
    for (const auto& c : cases) {
        RadioPanel row;
        SkillRadioButton& button = *row.buttons[c.index];
        button.setChecked(c.checked);
        // No real pointer is involved: this attribute is what underMouse() reports, so setting it
        // stands for hovering.
        button.setAttribute(Qt::WA_UnderMouse, c.hovered);
        const std::string label = std::to_string(c.index) + (c.checked ? " checked" : "") + (c.hovered ? " hovered" : "");
        EXPECT_TRUE(Toward(test::Render(row.panel).pixelColor(button.geometry().topLeft() + QPoint(7, 0)), c.ring))
            << label << " ring " << test::Argb(RingAt(button));
        EXPECT_TRUE(Near(CentreOf(row.panel, button), c.dot.value_or(kBackground)))
            << label << " dot " << test::Argb(CentreOf(row.panel, button));
        EXPECT_EQ(button.size(), QSize(15, 15)) << label;
    }
}

TEST(SkillRadio, ButtonOutsidePanelOrFirstKeepsTextColour) {
    test::Shell();
    SkillRadioButton alone;
    // Hovered and checked is the state in which the other two roles show their own colour in both
    // parts, so text colour here can come only from the Plain role.
    alone.setAttribute(Qt::WA_UnderMouse, true);
    alone.setChecked(true);
    EXPECT_EQ(alone.CurrentRole(), SkillRadioButton::Role::Plain);
    EXPECT_EQ(alone.RingColor(), TextColor());
    EXPECT_EQ(alone.DotColor(), TextColor());
    RadioPanel row;
    EXPECT_EQ(row.buttons[0]->CurrentRole(), SkillRadioButton::Role::Plain);
    EXPECT_EQ(row.buttons[1]->CurrentRole(), SkillRadioButton::Role::Disable);
    EXPECT_EQ(row.buttons[2]->CurrentRole(), SkillRadioButton::Role::Protect);
}

TEST(SkillRadio, CaptionIsNeverDrawnAndSizeHoldsBothWays) {
    test::Shell();
    for (bool checked : {false, true}) {
        RadioPanel plain, captioned;
        captioned.buttons[0]->setText(QStringLiteral("Caption that would show"));
        plain.buttons[0]->setChecked(checked);
        captioned.buttons[0]->setChecked(checked);
        captioned.panel.adjustSize();
        EXPECT_EQ(captioned.buttons[0]->sizeHint(), QSize(15, 15));
        // Image equality covers size as well as pixels, so a caption that widened the button would
        // fail too.
        EXPECT_EQ(test::Render(*captioned.buttons[0]), test::Render(*plain.buttons[0])) << checked;
    }
}

TEST(SkillRadio, ThemeChangeRecoloursOnlyTextColouredParts) {
    test::Shell();
    tw::TwThemeManager::ApplyTheme(test::Shell(), "TarnwickDark", false);
    RadioPanel row;
    row.buttons[0]->setChecked(true);
    const QColor darkText = TextColor();
    EXPECT_TRUE(Near(CentreOf(row.panel, *row.buttons[0]), darkText));
    tw::TwThemeManager::ApplyTheme(test::Shell(), "AtomOneLight", false);
    const QColor lightText = TextColor();
    // If the two themes had similar text colours, the checks below would pass without any
    // recolouring.
    ASSERT_FALSE(Near(darkText, lightText));
    EXPECT_TRUE(Near(CentreOf(row.panel, *row.buttons[0]), lightText));
    EXPECT_TRUE(Toward(test::Render(row.panel).pixelColor(row.buttons[2]->geometry().topLeft() + QPoint(7, 0)), lightText));
    row.buttons[1]->setChecked(true);
    EXPECT_TRUE(Near(CentreOf(row.panel, *row.buttons[1]), kRed));
    row.buttons[2]->setAttribute(Qt::WA_UnderMouse, true);
    EXPECT_TRUE(Toward(test::Render(row.panel).pixelColor(row.buttons[2]->geometry().topLeft() + QPoint(7, 0)), kBlue));
    // The Shell outlives this test, so the theme goes back to the dark one.
    tw::TwThemeManager::ApplyTheme(test::Shell(), "TarnwickDark", false);
}

}  // namespace
