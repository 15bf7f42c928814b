// The hue by saturation field: the colour under a press, the value kept from
// the current colour, and ColorChanged on every change and only then.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "colors/ui/ColorModsSpectrum.h"
#include "tests/support/app/ShellTestApp.h"

namespace tw {
namespace {

// Compares channel by channel, because a press lands on whole pixels and so hits a hue or
// saturation only to within a small rounding step.
bool Near(const QColor& a, const QColor& b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string Text(const QColor& c) { return c.name().toStdString(); }

TEST(ColorModsSpectrum, APressPicksTheHueAndSaturationUnderItAtTheCurrentValue) {
    test::Shell();
    struct Case {
        QColor start;
        double x, y;  // fractions of the field
        QColor expected;
    };
    const Case cases[] = {
        {QColor(255, 0, 0), 0.0, 0.0, QColor(255, 0, 0)},
        {QColor(255, 0, 0), 1.0 / 3, 0.0, QColor(0, 255, 0)},
        {QColor(255, 0, 0), 2.0 / 3, 0.0, QColor(0, 0, 255)},
        {QColor(255, 0, 0), 0.5, 1.0, QColor(255, 255, 255)},  // no saturation at the bottom
        {QColor(128, 0, 0), 1.0 / 3, 0.0, QColor(0, 128, 0)},  // the value stays
        {QColor(0, 0, 0), 0.2, 0.3, QColor(0, 0, 0)},          // black stays black
    };
    for (const auto& c : cases) {
        ColorModsSpectrum spectrum;
        // The start colour has to be set before the press, since the press takes only hue and
        // saturation from the field. Starting from (128, 0, 0), a press on the green column gives
        // (0, 128, 0) and not (0, 255, 0).
        spectrum.setColor(c.start);
        // (0,0) would be QTest's "the centre".
        const QPoint at(std::max(1, static_cast<int>(c.x * (spectrum.width() - 1) + 0.5)),
                        static_cast<int>(c.y * (spectrum.height() - 1) + 0.5));
        // On the 280 by 220 field, x = 1/3 becomes 279 / 3 + 0.5 = 93.5, cut to pixel 93; x = 0 is
        // raised to pixel 1.
        QTest::mouseClick(&spectrum, Qt::LeftButton, {}, at);
        EXPECT_TRUE(Near(spectrum.color(), c.expected, 8)) << Text(c.start) << " at " << c.x << "," << c.y << " gave "
                                                        << Text(spectrum.color());
    }
}

TEST(ColorModsSpectrum, ColorChangedFollowsEveryChangeButNotTheSameColourAgain) {
    test::Shell();
    ColorModsSpectrum spectrum;
    EXPECT_EQ(spectrum.objectName(), "AvaloniaColorPicker");
    EXPECT_EQ(spectrum.size(), QSize(280, 220));
    QSignalSpy changes(&spectrum, &ColorModsSpectrum::ColorChanged);

    spectrum.setColor(QColor(10, 200, 30));
    ASSERT_EQ(changes.count(), 1);
    // The signal carries the old colour first and the new one second, so this also pins white as
    // the colour of a fresh spectrum.
    EXPECT_EQ(changes[0][0].value<QColor>(), QColor(Qt::white));
    EXPECT_EQ(changes[0][1].value<QColor>(), QColor(10, 200, 30));
    spectrum.setColor(QColor(10, 200, 30));
    EXPECT_EQ(changes.count(), 1);

    // A drag reports each new colour; a press of another button none.
    QTest::mousePress(&spectrum, Qt::LeftButton, {}, QPoint(10, 10));
    // Built by hand so that the left button counts as held during the move, which is what makes it
    // a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 10), spectrum.mapToGlobal(QPointF(200, 10)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&spectrum, &move);
    QTest::mouseRelease(&spectrum, Qt::LeftButton, {}, QPoint(200, 10));
    // One from setColor, one from the press at (10, 10) and one from the move to (200, 10). The
    // release happens where the move ended, so it brings no new colour.
    EXPECT_EQ(changes.count(), 3);
    const auto before = spectrum.color();
    QTest::mouseClick(&spectrum, Qt::RightButton, {}, QPoint(100, 100));
    EXPECT_EQ(spectrum.color(), before);
}

TEST(ColorModsSpectrum, AColourSetFromOutsideSitsWhereAPressWouldPickIt) {
    test::Shell();
    ColorModsSpectrum spectrum;
    for (const QColor color : {QColor(255, 128, 0), QColor(40, 90, 200), QColor(200, 200, 100)}) {
        spectrum.setColor(color);
        // PositionOf and ColorAt must undo each other. The colour is set first because the field
        // is drawn at the current value: (40, 90, 200) can only come back while the value is 200.
        const QPointF at = spectrum.PositionOf(color);
        EXPECT_TRUE(Near(spectrum.ColorAt(at), color, 4)) << Text(color) << " -> " << Text(spectrum.ColorAt(at));
    }
}

}  // namespace
}  // namespace tw
