// The main window's own looks: the hand-resolved precedence table, and the
// pixels of the rendered window under the pointer, disabled and after a
// theme change; the fonts that draw its five languages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <functional>

#include "app/ui/ColorConvert.h"
#include "app/ui/ShellLooks.h"
#include "app/ui/ShellStyles.h"
#include "mainwindow/ui/MainWindowLooks.h"
#include "tests/support/app/ShellTestApp.h"
#include "tests/support/mainwindowui/MainWindowStates.h"
#include "themes/TwColorText.h"
#include "themes/TwThemeManager.h"

namespace tw::ui {
namespace {

namespace K = ResourceKeys;
using test::Argb;
using test::MainWindowStage;
using test::Shell;

constexpr TwColor kTransparent = TwColor::FromArgb(0, 0xFF, 0xFF, 0xFF);

std::string PaintText(const Paint& paint) {
    if (const auto* key = std::get_if<std::string_view>(&paint)) return std::string(*key);
    if (const auto* color = std::get_if<TwColor>(&paint)) return TwColorText::Hex(*color);
    return "(none)";
}

const MainWindowButtonLook& ButtonLook(std::string_view name) {
    for (const auto& look : MainWindowButtonLooks())
        if (look.Name == name || look.Tag == name) return look;
    throw std::runtime_error("no button look " + std::string(name));
}

TEST(MainWindowLooks, PrecedenceResolvesAsTheStylesRank) {
    const LookState normal{}, hover{.Hover = true}, pressed{.Hover = true, .Pressed = true}, disabled{.Disabled = true};
    using Field = std::function<std::string(const EffectiveLook&)>;
    const Field background = [](const EffectiveLook& l) { return PaintText(l.Background); };
    const Field border = [](const EffectiveLook& l) { return PaintText(l.Border); };
    const Field text = [](const EffectiveLook& l) { return PaintText(l.Foreground); };
    const Field width = [](const EffectiveLook& l) {
        if (!l.BorderSides) return std::to_string(int(l.BorderWidth));
        const auto& s = *l.BorderSides;
        return std::to_string(int(s[0])) + "," + std::to_string(int(s[1])) + "," + std::to_string(int(s[2])) + "," +
               std::to_string(int(s[3]));
    };
    const Field opacity = [](const EffectiveLook& l) { return std::to_string(l.Opacity).substr(0, 3); };
    struct Case {
        const char* Button;
        LookState State;
        Field Of;
        std::string Expected;
    };
    const std::string transparent = "#00FFFFFF";
    const Case cases[] = {
        // Left navigation: window styles 2 and 3, the nav set; the logo's own brush is untouched.
        {"Hotcool", hover, background, std::string(K::ControlHoverBackground)},
        {"Hotcool", hover, border, std::string(K::FocusBorder)},
        {"Hotcool", hover, width, "1"},
        {"Hotcool", normal, background, transparent},
        {"Official", normal, width, "0,1,0,0"},
        {"Official", normal, border, std::string(K::Border)},
        // Pressed under the pointer: the window's hover row comes after the application's pressed chrome.
        {"Official", pressed, background, std::string(K::ControlHoverBackground)},
        // Window style 3 comes after style 1: transparent, yet drawn at 0.9.
        {"Official", disabled, background, transparent},
        {"Official", disabled, opacity, "0.9"},
        {"Official", normal, opacity, "1.0"},
        {"Official", disabled, border, std::string(KitResourceKeys::ButtonBorderBrushDisabled)},
        // Not a left-nav button: style 1 shows.
        {"TestPlatformBottom", disabled, background, std::string(K::ControlPressedBackground)},
        {"TestPlatformBottom", hover, background, std::string(K::ButtonHoverBackground)},
        {"TestPlatformBottom", pressed, background, std::string(K::ButtonPressedBackground)},
        {"button_skills", disabled, background, transparent},
        {"button_skills", disabled, border, std::string(KitResourceKeys::ButtonBorderBrushDisabled)},
        {"button_editor", hover, width, "1"},
        {"button_editor", normal, width, "0"},
        // The action set outranks the kit's disabled chrome.
        {"button_apply", disabled, background, transparent},
        {"button_apply", disabled, border, std::string(K::Border)},
        {"button_apply", disabled, width, "1"},
        {"button_apply", hover, background, std::string(K::ButtonHoverBackground)},
        {"button_apply", pressed, border, std::string(K::FocusBorder)},
        // Its caption: the text brush on the transparent chrome, the button text on the hover fill.
        {"button_apply", normal, text, std::string(K::Text)},
        {"button_apply", hover, text, std::string(K::ButtonForeground)},
        {"button_apply", disabled, text, std::string(K::DisabledText)},
        {"button_restore", disabled, text, std::string(K::AccentSecondary)},
        // No state styles of its own: the kit's disabled brushes, its own text colour.
        {"button_minimap_icons_config", disabled, background, std::string(KitResourceKeys::ButtonBackgroundDisabled)},
        {"button_minimap_icons_config", disabled, border, std::string(KitResourceKeys::ButtonBorderBrushDisabled)},
        {"button_minimap_icons_config", normal, border, std::string(K::Accent)},
        {"button_minimap_icons_config", disabled, text, std::string(K::Accent)},
        // The config set replaces the own border brush; its text block takes the text style.
        {"button_beasts_config", normal, border, std::string(K::Border)},
        {"button_beasts_config", disabled, text, std::string(K::Text)},
        {"button_colormods_editor", hover, border, std::string(K::FocusBorder)},
        {"button_change_lang", normal, width, "1"},
        {"button_change_lang", normal, background, transparent},
        {"community", normal, background, std::string(K::ControlBackground)},
        {"community", hover, background, std::string(K::ButtonHoverBackground)},
        {"community", hover, width, "1"},
        {"web", hover, background, std::string(K::ButtonHoverBackground)},
        {"web", hover, width, "0"},
        {"web", disabled, background, std::string(KitResourceKeys::ButtonBackgroundDisabled)},
        {"button_active", disabled, text, std::string(K::Text)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.Of(ResolveMainWindowButton(ButtonLook(c.Button), c.State)), c.Expected)
            << c.Button << " hover=" << c.State.Hover << " pressed=" << c.State.Pressed
            << " disabled=" << c.State.Disabled;
    }
    // Buttons without values of their own: the application's look, but a
    // disabled chrome in the kit's brushes.
    EXPECT_EQ(PaintText(ResolveMainWindowButtonKind(LookControl::Button, disabled).Background),
              KitResourceKeys::ButtonBackgroundDisabled);
    EXPECT_EQ(PaintText(ResolveMainWindowButtonKind(LookControl::Button, disabled).Foreground), K::DisabledText);
    EXPECT_EQ(PaintText(ResolveMainWindowButtonKind(LookControl::TitleBarCloseButton, hover).Background), "#E81123");
    EXPECT_EQ(PaintText(ResolveMainWindowButtonKind(LookControl::TitleBarCloseButton, hover).ChildForeground),
              "#FFFFFF");
    EXPECT_EQ(ResolveMainWindowButtonKind(LookControl::TitleBarButton, normal).Width, 46);
    // A muted pair per variant.
    EXPECT_NE(KitResource(KitResourceKeys::ButtonBackgroundDisabled, ThemeVariant::Dark),
              KitResource(KitResourceKeys::ButtonBackgroundDisabled, ThemeVariant::Light));
}

// Colour arithmetic of what the window paints.
QColor Over(TwColor top, QColor under) {
    const double a = top.A / 255.0;
    const auto mix = [a](int t, int u) { return int(std::lround(t * a + u * (1 - a))); };
    return QColor(mix(top.R, under.red()), mix(top.G, under.green()), mix(top.B, under.blue()));
}

bool Near(QColor a, QColor b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

class MainWindowLooksPixels : public ::testing::Test {
protected:
    void SetUp() override {
        Shell();
        stage_ = std::make_unique<MainWindowStage>(0);
        stage_->OpenArchive();
        Window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
        QApplication::processEvents();
    }
    void TearDown() override {
        stage_.reset();
        // Back to the declared defaults for the other tests of the process.
        for (const auto& entry : kShellResourceDefaults) Shell().Resources().Set(entry.Key, entry.Value);
        Shell().SetRequestedThemeVariant(ThemeVariant::Dark);
        Shell().ThemeResourcesReplaced();
        QApplication::processEvents();
    }

    MainWindow& Window() { return stage_->Window(); }
    QColor Brush(std::string_view key) {
        return ToQColor(*ResolvePaint(Paint(key), Shell().Resources(), Shell().RequestedThemeVariant()));
    }
    QImage Whole() { return Window().grab().toImage(); }
    // A pixel of a control as the whole window shows it (effects included).
    QColor At(QWidget* control, QPoint at) { return Whole().pixelColor(control->mapTo(&Window(), at)); }
    void PointAt(QWidget* control) {
        QTest::mouseMove(control, control->rect().center());
        QApplication::processEvents();
    }
    void PointAway() {
        QTest::mouseMove(&Window(), QPoint(350, 5));
        QApplication::processEvents();
    }

    // Every acceptance point, in the colours of the theme in force.
    void CheckLooks() {
        auto& w = Window();
        // Platform buttons were disabled by the pick: at 0.9, chrome
        // transparent, the logo dimmed with them.
        for (QPushButton* platform : {w.Official, w.Hotcool, w.Tencent}) {
            SCOPED_TRACE(platform->objectName().toStdString());
            ASSERT_FALSE(platform->isEnabled());
            auto* effect = qobject_cast<QGraphicsOpacityEffect*>(platform->graphicsEffect());
            ASSERT_NE(effect, nullptr);
            EXPECT_DOUBLE_EQ(effect->opacity(), 0.9);
            EXPECT_TRUE(Near(At(platform, {4, platform->height() / 2}), Brush(K::ControlHoverBackground)));
        }
        // Enabled again (a failed load): no effect; under the pointer the
        // hover chrome with a 1-px focus border; the logo keeps its colour.
        const QPoint logo = w.Hotcool->rect().center() + QPoint(-9, 0);  // the H's left bar
        const QColor dimmedLogo = At(w.Hotcool, logo);
        for (QPushButton* platform : {w.Official, w.Hotcool, w.Tencent}) platform->setEnabled(true);
        QApplication::processEvents();
        EXPECT_EQ(w.Hotcool->graphicsEffect(), nullptr);
        const QColor logoAway = At(w.Hotcool, logo);
        EXPECT_NE(Argb(logoAway), Argb(Brush(K::ControlHoverBackground)));
        EXPECT_TRUE(Near(dimmedLogo, QColor(int(std::lround(logoAway.red() * 0.9 + Brush(K::ControlHoverBackground).red() * 0.1)),
                                            int(std::lround(logoAway.green() * 0.9 + Brush(K::ControlHoverBackground).green() * 0.1)),
                                            int(std::lround(logoAway.blue() * 0.9 + Brush(K::ControlHoverBackground).blue() * 0.1)))))
            << Argb(dimmedLogo) << " from " << Argb(logoAway);
        EXPECT_TRUE(Near(At(w.Hotcool, {w.Hotcool->width() / 2, 0}), Brush(K::ControlHoverBackground)));
        PointAt(w.Hotcool);
        ASSERT_TRUE(w.Hotcool->underMouse());
        EXPECT_TRUE(Near(At(w.Hotcool, {w.Hotcool->width() / 2, 0}), Brush(K::FocusBorder)));
        EXPECT_TRUE(Near(At(w.Hotcool, {0, w.Hotcool->height() / 2}), Brush(K::FocusBorder)));
        EXPECT_TRUE(Near(At(w.Hotcool, {2, w.Hotcool->height() / 2}), Brush(K::ControlHoverBackground)));
        EXPECT_EQ(Argb(At(w.Hotcool, logo)), Argb(logoAway));
        PointAway();

        // Disabled apply: transparent chrome, a 1-px border brush border.
        w.button_apply->setEnabled(false);
        QApplication::processEvents();
        EXPECT_TRUE(Near(At(w.button_apply, {3, 3}), Brush(K::ControlBackground)));
        EXPECT_TRUE(Near(At(w.button_apply, {w.button_apply->width() / 2, 0}), Brush(K::Border)));
        EXPECT_TRUE(Near(At(w.button_apply, {0, w.button_apply->height() / 2}), Brush(K::Border)));
        w.button_apply->setEnabled(true);

        // The minimap configuration button, disabled while its option is
        // off: the kit's muted pair over the options' background.
        ASSERT_FALSE(w.button_minimap_icons_config->isEnabled());
        const QColor under = Brush(K::ControlBackground);
        const auto variant = Shell().RequestedThemeVariant();
        EXPECT_TRUE(Near(At(w.button_minimap_icons_config, {2, w.button_minimap_icons_config->height() / 2}),
                         Over(*KitResource(KitResourceKeys::ButtonBackgroundDisabled, variant), under)));
        // The border line is blended by the sheet's painter, not laid over the fill exactly.
        const QColor line = At(w.button_minimap_icons_config, {w.button_minimap_icons_config->width() / 2, 0});
        EXPECT_TRUE(Near(line, Over(*KitResource(KitResourceKeys::ButtonBorderBrushDisabled, variant), under), 10))
            << Argb(line);
        EXPECT_FALSE(Near(line, Brush(K::Accent), 10));

        // The close button under the pointer: #E81123, white text.
        PointAt(w.CloseButton);
        EXPECT_EQ(Argb(At(w.CloseButton, {3, 3})), "#FFE81123");
        EXPECT_EQ(ToQColor(Shell().TextColorFor(w.CloseButton)), QColor(Qt::white));
        PointAway();

        // Loaded: the bar keeps the load's last value, its fill transparent
        // (also once a theme change has re-applied the brushes).
        ASSERT_GT(w.progressBar->value(), 0);
        EXPECT_TRUE(Near(At(w.progressBar, {w.progressBar->width() / 5, w.progressBar->height() / 2}),
                         Brush(K::ProgressTrack)))
            << Argb(At(w.progressBar, {w.progressBar->width() / 5, w.progressBar->height() / 2}));

        // Check boxes: at least 21 high, an 18 by 18 glyph box.
        for (QCheckBox* box : w.findChildren<QCheckBox*>()) {
            if (!box->isVisible()) continue;
            EXPECT_GE(box->height(), 21) << box->objectName().toStdString();
        }
        const QImage image = Whole();
        const QPoint origin = w.fmod->mapTo(&w, QPoint(0, 0));
        const int top = origin.y() + (w.fmod->height() - 18) / 2;
        const QColor ring = Brush(K::CompactCheckBoxBorder);
        EXPECT_TRUE(Near(image.pixelColor(origin.x(), top + 9), ring));
        EXPECT_TRUE(Near(image.pixelColor(origin.x() + 17, top + 9), ring));
        EXPECT_TRUE(Near(image.pixelColor(origin.x() + 9, top), ring));
        EXPECT_TRUE(Near(image.pixelColor(origin.x() + 9, top + 17), ring));
        EXPECT_TRUE(Near(image.pixelColor(origin.x() + 9, top + 9), Brush(K::ControlBackground)));
        EXPECT_FALSE(Near(image.pixelColor(origin.x() + 18, top + 9), ring, 0));
    }

    std::unique_ptr<MainWindowStage> stage_;
};

TEST_F(MainWindowLooksPixels, EachStateShowsItsLook) { CheckLooks(); }

TEST_F(MainWindowLooksPixels, AThemeChangeRecoloursEveryState) {
    const auto& atom = TwThemeManager::GetPalette(TwThemeKind::AtomOneLight);
    Shell().SetRequestedThemeVariant(ThemeVariant::Light);
    TwThemeManager::ApplyResources(Shell().Resources(), atom);
    Shell().ThemeResourcesReplaced();
    QApplication::processEvents();
    EXPECT_EQ(Brush(K::FocusBorder), ToQColor(atom.FocusBorder));
    CheckLooks();
}

// Glyphs of the two characters in the window's font; a missing glyph draws
// the same box for both.
QImage Glyph(const QFont& font, QChar c) {
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, QString(c));
    return image;
}

TEST(MainWindowLooks, FontsDrawEveryLanguage) {
    Shell();
    MainWindow window;
    QFont font = window.font();
    font.setPixelSize(24);
    const std::pair<QChar, QChar> pairs[] = {
        {QChar(0x5E94), QChar(0x7528)},  // Chinese 应 用
        {QChar(0xC801), QChar(0xC6A9)},  // Korean 적 용
        {QChar(0x0416), QChar(0x044F)},  // Russian Ж я
    };
    for (const auto& [a, b] : pairs) {
        SCOPED_TRACE(QString(a).toStdString());
        const QImage first = Glyph(font, a);
        const QImage second = Glyph(font, b);
        EXPECT_NE(first, second);
        EXPECT_NE(first, Glyph(font, QChar(' ')));
    }
}

}  // namespace
}  // namespace tw::ui
