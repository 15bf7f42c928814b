// The vector icon control, its icon table and the path-data parser.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <memory>

#include "app/ui/ShellStyles.h"
#include "app/ui/SvgPathData.h"
#include "app/ui/TtwIcon.h"
#include "core/base/TwError.h"
#include "tests/support/app/ShellTestApp.h"

namespace tw {
namespace {

using test::Shell;

// The brightest pixel of a rendered widget, to see what colour a glyph took.
QColor BrightestPixel(QWidget& widget, QRect area) {
    // The widget is rendered once and the scan reads that image. The area is in the widget's own
    // coordinates and must lie inside it.
    const QImage image = test::Render(widget);
    // Starting from black means an empty area returns black.
    QColor best(0, 0, 0);
    // QRect's bottom() and right() are the last row and column inside the rectangle, so the loops
    // include them: a height of 24 from 0 ends at 23.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Smoothed edges mix the glyph's colour with the background. For a light glyph on a
            // darker ground, the brightest pixel is one the glyph covers fully.
            if (c.lightness() > best.lightness()) best = c;
        }
    }
    return best;
}

// An icon looks its kind up in a shared table and takes its size from the definition found. A kind
// that is not there still gives a drawable icon.
TEST(VectorIcon, KindsMatchIgnoringCaseAndUnknownOnesDrawTheCircle) {
    Shell();
    const auto& search = TtwIcon::Icons().at("Search");
    for (const char* kind : {"Search", "search", "SEARCH", "sEaRcH"}) {
        TtwIcon icon(kind);
        EXPECT_EQ(icon.Definition(), search) << kind;
        EXPECT_EQ(icon.size(), QSize(18, 18)) << kind;
    }
    TtwIcon unknown("NoSuchIcon");
    EXPECT_EQ(unknown.Definition(), TtwIcon::Fallback());
    EXPECT_FALSE(unknown.Definition().Filled);
    // The fallback is an outline, so it needs a stroke width. A filled icon reports 0, as the size
    // test shows for "Close".
    EXPECT_EQ(unknown.StrokeThickness(), 1.0);
    EXPECT_EQ(unknown.size(), QSize(16, 16));
    // The circle is centred on (8, 8) with radius 5.5, so it starts at 8 - 5.5 = 2.5 and is 11
    // across. The tolerance allows for arcs being stored as curves.
    const QRectF circle = unknown.Definition().Geometry.boundingRect();
    EXPECT_NEAR(circle.left(), 2.5, 0.01);
    EXPECT_NEAR(circle.top(), 2.5, 0.01);
    EXPECT_NEAR(circle.width(), 11, 0.01);
    EXPECT_NEAR(circle.height(), 11, 0.01);
    EXPECT_EQ(TtwIcon().Kind(), "Unknown");
    // The text form repeats the path as it was written, not the parsed elements, and spells the
    // flag with a capital letter.
    EXPECT_EQ(TtwIcon::Fallback().ToString(),
              "IconDefinition { Geometry = M8,2.5 A5.5,5.5 0 1 0 8,13.5 A5.5,5.5 0 1 0 8,2.5, Filled = False, "
              "DefaultSize = 16 }");
}

// The size comes from the icon size, or from the definition when that is automatic. It is worked
// out again when the icon size or kind changes, but not when the colour does.
TEST(VectorIcon, SizeFollowsIconSizeAndForegroundLeavesItAlone) {
    Shell();
    TtwIcon icon("Search");
    icon.SetIconSize(24);
    EXPECT_EQ(icon.size(), QSize(24, 24));
    // Automatic goes back to the definition's default, which is 18 for "Search".
    icon.SetIconSize(TtwIcon::AutoIconSize);
    EXPECT_EQ(icon.size(), QSize(18, 18));
    icon.SetIconSize(30);
    icon.SetForeground(QColor(Qt::red));
    EXPECT_EQ(icon.size(), QSize(30, 30));
    // A size imposed from outside differs from the icon size of 30, so a recolouring that also
    // resized would show up as 30 here.
    icon.setFixedSize(40, 40);
    icon.SetForeground(QColor(Qt::green));
    EXPECT_EQ(icon.size(), QSize(40, 40));
    icon.SetKind("Close");
    // Changing the kind applies the icon size again, so the result is 30: neither the 40 fixed
    // above nor the 16 that is the default for "Close".
    EXPECT_EQ(icon.size(), QSize(30, 30));
    EXPECT_TRUE(icon.Definition().Filled);
    EXPECT_EQ(icon.StrokeThickness(), 0.0);
}

// The foreground has three states: a colour of its own, explicitly none, and not set. The last two
// are different, as the calls below show.
TEST(VectorIcon, ForegroundIsOwnNoneOrTheControlsTextColour) {
    Shell();
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* button = new QPushButton;
    button->setFixedSize(60, 40);
    // Adding the icon to this layout makes it a child of the button, and that is where the
    // inherited text colour comes from.
    auto* inner = new QHBoxLayout(button);
    auto* icon = new TtwIcon("Close");
    icon->SetIconSize(24);
    inner->addWidget(icon, 0, Qt::AlignCenter);
    layout->addWidget(button);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(icon->PaintColor(), QColor(0x2E, 0x34, 0x40));  // the button's text
    icon->SetForeground(QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(icon->PaintColor(), QColor(0x12, 0x34, 0x56));
    // An explicit "none" paints white and does not fall back to the button's text colour.
    icon->SetForeground(std::nullopt);
    EXPECT_EQ(icon->PaintColor(), QColor(Qt::white));
    EXPECT_EQ(test::Argb(BrightestPixel(*icon, icon->rect())), "#FFFFFFFF");
    // Clearing differs from setting nullopt: the icon follows its control again and returns to the
    // button's dark text colour.
    icon->ClearForeground();
    EXPECT_EQ(icon->PaintColor(), QColor(0x2E, 0x34, 0x40));
}

// Hover belongs to the button, yet its children must change colour with it. The test reads both
// the colours they report and the pixels painted.
TEST(VectorIcon, IconInATitleBarCloseButtonTurnsWhiteUnderThePointer) {
    Shell();
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* close = new QPushButton;
    close->setObjectName("CloseButton");
    SetStyleClasses(close, {"window-control", "close"});
    auto* inner = new QHBoxLayout(close);
    auto* icon = new TtwIcon("Close");
    inner->addWidget(icon, 0, Qt::AlignCenter);
    // A path whose stroke the window sets keeps it; one without takes white.
    auto* own = new VectorPath("M 1,1 L 9,9", QSize(10, 10));
    own->SetStroke(QColor(0x12, 0x34, 0x56));
    auto* plain = new VectorPath("M 1,1 L 9,9", QSize(10, 10));
    inner->addWidget(own);
    inner->addWidget(plain);
    // Gives the pointer somewhere else to rest, so the first reading is taken with the close
    // button not hovered.
    auto* other = new QPushButton("x");
    layout->addWidget(close);
    layout->addWidget(other);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseMove(other, other->rect().center());
    QApplication::processEvents();
    // The icon's geometry is in the button's coordinates, so the button is what gets rendered. The
    // area includes the background around the glyph, so that must be dark too. The text colour
    // #2E3440 has a lightness of (46 + 64) / 2 = 55, well under 120.
    const QColor before = BrightestPixel(*close, icon->geometry());
    EXPECT_LT(before.lightness(), 120) << test::Argb(before);

    QTest::mouseMove(close, close->rect().center());
    QApplication::processEvents();
    ASSERT_TRUE(close->underMouse());
    EXPECT_EQ(icon->PaintColor(), QColor(Qt::white));
    // The hover red #E81123 has a lightness near 124, so white is still the brightest colour and
    // the glyph can be told from its background.
    EXPECT_EQ(test::Argb(BrightestPixel(*close, icon->geometry())), "#FFFFFFFF");
    EXPECT_EQ(own->StrokeColor(), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(plain->StrokeColor(), QColor(Qt::white));
    EXPECT_EQ(test::Argb(test::PixelAt(*close, {2, 2})), "#FFE81123");
}

// Flattens a path into type and point pairs that a table can hold. A cubic curve takes three
// elements: CurveTo with the first control point, then two data elements with the second control
// point and the end.
std::vector<std::pair<int, QPointF>> Elements(const QPainterPath& path) {
    std::vector<std::pair<int, QPointF>> out;
    for (int i = 0; i < path.elementCount(); ++i) {
        const auto e = path.elementAt(i);
        out.emplace_back(static_cast<int>(e.type), QPointF(e.x, e.y));
    }
    return out;
}

TEST(VectorIcon, PathDataCommandsAbsoluteAndRelative) {
    using E = QPainterPath::ElementType;
    const int M = E::MoveToElement, L = E::LineToElement, C = E::CurveToElement, D = E::CurveToDataElement;
    struct Case {
        // Numbers need no separator when the next character can only start a new one. "M480-320
        // 280-520" is two pairs, and ".5.5" is 0.5 twice. Pairs after a move are lines, and
        // lowercase letters count from the current point: 280 + 56 = 336 and -520 - 58 = -578.
        const char* Data;
        // A smooth curve mirrors the previous second control point about the current point: after
        // a curve through (3, 4) to (5, 6), S starts with 2 * 5 - 3 = 7 and 2 * 6 - 4 = 8. With no
        // curve before it, the current point itself is used.
        std::vector<std::pair<int, QPointF>> Expected;
    };
    // Quadratic curves are stored as cubics, with control points two thirds of the way from either
    // end to the single one. Q3 3 6 0 gives (2, 2) and (4, 2). The t after it mirrors (3, 3) to
    // (9, -3), which gives (8, -2) and (10, -2). Z adds a line back to the start.
    const Case cases[] = {
        {"M480-320 280-520l56-58", {{M, {480, -320}}, {L, {280, -520}}, {L, {336, -578}}}},
        {"m10 10 5 5", {{M, {10, 10}}, {L, {15, 15}}}},
        {"M1,2 L3,4 l1,1", {{M, {1, 2}}, {L, {3, 4}}, {L, {4, 5}}}},
        {"M0 0H10h-3V5v5", {{M, {0, 0}}, {L, {10, 0}}, {L, {7, 0}}, {L, {7, 5}}, {L, {7, 10}}}},
        {"M.5.5-.5-.5", {{M, {0.5, 0.5}}, {L, {-0.5, -0.5}}}},
        {"M1e1 2E-1", {{M, {10, 0.2}}}},
        {"M0 0C1 2 3 4 5 6c1 1 2 2 3 3",
         {{M, {0, 0}}, {C, {1, 2}}, {D, {3, 4}}, {D, {5, 6}}, {C, {6, 7}}, {D, {7, 8}}, {D, {8, 9}}}},
        {"M0 0C1 2 3 4 5 6S9 8 10 10", {{M, {0, 0}}, {C, {1, 2}}, {D, {3, 4}}, {D, {5, 6}}, {C, {7, 8}}, {D, {9, 8}}, {D, {10, 10}}}},
        {"M0 0s1 1 2 2", {{M, {0, 0}}, {C, {0, 0}}, {D, {1, 1}}, {D, {2, 2}}}},
        {"M0 0Q3 3 6 0", {{M, {0, 0}}, {C, {2, 2}}, {D, {4, 2}}, {D, {6, 0}}}},
        {"M0 0q3 3 6 0t6 0", {{M, {0, 0}}, {C, {2, 2}}, {D, {4, 2}}, {D, {6, 0}}, {C, {8, -2}}, {D, {10, -2}}, {D, {12, 0}}}},
        {"M0 0 10 0 10 10Z", {{M, {0, 0}}, {L, {10, 0}}, {L, {10, 10}}, {L, {0, 0}}}},
    };
    for (const auto& c : cases) {
        const auto elements = Elements(ParseSvgPathData(c.Data));
        // The counts must agree before the loop indexes the expected list, or it could read past
        // the end.
        ASSERT_EQ(elements.size(), c.Expected.size()) << c.Data;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            EXPECT_EQ(elements[i].first, c.Expected[i].first) << c.Data << " element " << i;
            // The tolerance is there for the thirds in the quadratic rows, which have no exact
            // binary form.
            EXPECT_NEAR(elements[i].second.x(), c.Expected[i].second.x(), 1e-9) << c.Data << " element " << i;
            EXPECT_NEAR(elements[i].second.y(), c.Expected[i].second.y(), 1e-9) << c.Data << " element " << i;
        }
    }

    // Arcs become curves through the right points.
    struct Arc {
        const char* Data;
        QRectF Bounds;
        QPointF End;
    };
    // Y grows downwards, so sweep 1 from (0, 0) to (20, 0) passes above, with its top at -10, and
    // sweep 0 passes below. Turning radii of 5 and 10 by 90 degrees makes the arc 20 wide and 5
    // high. A flag is a single digit, so "1120" reads as 1, 1 and 20, and the radius of 5 then
    // grows to 10.
    const Arc arcs[] = {
        {"M8,2.5 A5.5,5.5 0 1 0 8,13.5 A5.5,5.5 0 1 0 8,2.5", {2.5, 2.5, 11, 11}, {8, 2.5}},
        {"M0 0a10 10 0 0 1 20 0", {0, -10, 20, 10}, {20, 0}},
        {"M0 0a10 10 0 0 0 20 0", {0, 0, 20, 10}, {20, 0}},
        {"M0 0A5 10 90 0 1 20 0", {0, -5, 20, 5}, {20, 0}},   // rotated ellipse
        {"M0 0a1 1 0 0 1 20 0", {0, -10, 20, 10}, {20, 0}},   // radius grown to reach
        {"M0 0a0 5 0 0 1 20 0", {0, 0, 20, 0}, {20, 0}},      // zero radius: a line
        {"M0 0a5 5 0 1120 0", {0, -10, 20, 10}, {20, 0}},     // packed flags
    };
    for (const auto& a : arcs) {
        const QPainterPath path = ParseSvgPathData(a.Data);
        const QRectF b = path.boundingRect();
        // The bounds are compared loosely because curves only approximate an arc.
        EXPECT_NEAR(b.left(), a.Bounds.left(), 0.05) << a.Data;
        EXPECT_NEAR(b.top(), a.Bounds.top(), 0.05) << a.Data;
        EXPECT_NEAR(b.width(), a.Bounds.width(), 0.05) << a.Data;
        EXPECT_NEAR(b.height(), a.Bounds.height(), 0.05) << a.Data;
        // The end point is held to a much tighter limit. It is given in the data, and any drift
        // would move whatever follows the arc.
        EXPECT_NEAR(path.currentPosition().x(), a.End.x(), 1e-9) << a.Data;
        EXPECT_NEAR(path.currentPosition().y(), a.End.y(), 1e-9) << a.Data;
    }
}

TEST(VectorIcon, BadPathDataIsAClearError) {
    // The faults in turn: no opening move, half a pair, an unknown letter, an arc flag of 2, a
    // number too large for a double, a number after Z, a sign without digits, a doubled sign, and
    // a curve short of coordinates.
    const char* bad[] = {"L1 2", "M1", "M1 2 X3 4", "M1 2 A1 1 0 2 0 3 3", "M1e999 0", "M1 2Z 3", "M1 2 L-", "M--1 2",
                         "M1 2 C1 2 3"};
    for (const char* data : bad) {
        // Reaching the line after the call means the text was accepted. That is recorded as a
        // failure and the loop goes on to the next text.
        try {
            ParseSvgPathData(data);
            ADD_FAILURE() << data << " parsed";
        } catch (const VuVereZaz::TwError& e) {
            EXPECT_EQ(e.Kind(), VuVereZaz::ErrorKind::Format) << data;
            // Only the fixed start of the message is compared, so the offset that follows it is
            // free to differ.
            EXPECT_TRUE(e.Message().starts_with("Invalid path data at offset ")) << e.Message();
        }
    }
    // Empty text is no error: it simply draws nothing.
    EXPECT_TRUE(ParseSvgPathData("").isEmpty());
}

TEST(VectorIcon, TheTableHoldsAllKindsInsideTheirGrid) {
    Shell();
    const auto& icons = TtwIcon::Icons();
    // The list below has 33 different names, so with this count it covers the whole table. A new
    // icon needs a row as well as a new number.
    ASSERT_EQ(icons.size(), 33u);
    struct Row {
        const char* Kind;
        double Size;
        bool Filled;
    };
    const Row rows[] = {
        {"Close", 16, true},    {"Copy", 16, true},     {"Comment", 16, true},  {"Uncomment", 16, true},
        {"Cut", 16, true},      {"Delete", 16, true},   {"Download", 16, true}, {"Edit", 16, true},
        {"Editor", 16, true},   {"Filter", 16, true},   {"Info", 16, true},     {"Language", 16, true},
        {"Maximize", 16, true}, {"Minimize", 16, true}, {"Open", 16, true},     {"OpenGame", 16, true},
        {"Paste", 16, true},    {"Redo", 16, true},     {"Save", 16, true},     {"SelectAll", 16, true},
        {"Undo", 16, true},     {"Wrap", 16, true},     {"Apply", 18, true},    {"Add", 18, true},
        {"New", 18, true},      {"Palette", 18, true},  {"Picker", 18, true},   {"Refresh", 16, false},
        {"Restore", 18, true},  {"Search", 18, true},   {"Skills", 18, true},   {"Import", 18, true},
        {"Web", 18, true},
    };
    for (const auto& row : rows) {
        // Stops the test before at() would throw on a missing name.
        ASSERT_TRUE(icons.count(row.Kind)) << row.Kind;
        const auto& d = icons.at(row.Kind);
        EXPECT_EQ(d.DefaultSize, row.Size) << row.Kind;
        EXPECT_EQ(d.Filled, row.Filled) << row.Kind;
        const QRectF b = d.Geometry.boundingRect();
        // Fails only for a shape without width. A flat horizontal line has an empty rectangle but
        // a width, and passes.
        EXPECT_FALSE(b.isEmpty() && b.width() == 0) << row.Kind;
        // Filled icons use a 960 unit box that lies above the origin, with y from -960 to 0. The
        // outlined one uses 16 units from the origin. A path on the wrong grid would be drawn out
        // of place or at the wrong scale.
        const QRectF grid = row.Filled ? QRectF(0, -960, 960, 960) : QRectF(0, 0, 16, 16);
        EXPECT_TRUE(grid.contains(b)) << row.Kind;
    }
    // Two kinds may share one drawing, and these pairs must stay equal when either is edited.
    EXPECT_EQ(icons.at("Edit"), icons.at("Editor"));
    EXPECT_EQ(icons.at("Add"), icons.at("New"));
    EXPECT_EQ(icons.at("Download").PathText,
              "M480-320 280-520l56-58 104 104v-326h80v326l104-104 56 58-200 200ZM240-160q-33 0-56.5-23.5T160-240v-120h80v"
              "120h480v-120h80v120q0 33-23.5 56.5T720-160H240Z");
    EXPECT_NE(icons.at("Import"), icons.at("Download"));
}

}  // namespace
}  // namespace tw
