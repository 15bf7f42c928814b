/*
 * Checks how a window's position and size are kept as one line of text, "x|y|width|height".
 * Parsing and formatting are tested on strings first, then through a file, where trouble must end
 * in empty bounds and not in an exception. The last test decides whether a stored position can
 * still be used with the screens now present.
 */
#include "common/windowbounds/WindowBounds.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

namespace tw {
namespace {

// A part that could not be used is expected as nullopt; {} means that nothing was usable.
struct ParseCase {
    const char* Text;
    StoredWindowBounds Expected;
};

TEST(WindowBounds, ParsesEachPartOnItsOwn) {
    // The minimum size passed below is 980 by 620, so width 300 is dropped while height 900 stays.
    // X and y stand or fall together: "a" or "1.5" loses the whole position. Empty parts are
    // skipped, so doubled bars still give four parts, but three or five parts give nothing. Sizes
    // that are not finite, including 1e400 which overflows, are dropped.
    const ParseCase cases[] = {
        {"10|20|300|900", {QPoint(10, 20), std::nullopt, 900.0}},
        {"a|20|1200|650", {std::nullopt, 1200.0, 650.0}},
        {"120|80|1080|700", {QPoint(120, 80), 1080.0, 700.0}},
        {" -5 | +7 |1,100.5|6.5e2", {QPoint(-5, 7), 1100.5, 650.0}},
        {"10|20|1200", {}},
        {"10|20|1200|700|5", {}},
        {"10||20||1200||700", {QPoint(10, 20), 1200.0, 700.0}},
        {"10|20|nan|NaN", {QPoint(10, 20), std::nullopt, std::nullopt}},
        {"10|20|inf|-inf", {QPoint(10, 20), std::nullopt, std::nullopt}},
        {"10|20|1e400|700", {QPoint(10, 20), std::nullopt, 700.0}},
        {"1.5|20|1200|700", {std::nullopt, 1200.0, 700.0}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseWindowBounds(QString::fromUtf8(c.Text), 980, 620), c.Expected) << c.Text;
    }
}

TEST(WindowBounds, FormatsTheShortestRoundTrip) {
    EXPECT_EQ(FormatWindowBounds(QPoint(120, 80), 1080, 700), "120|80|1080|700");
    // The sum 0.1 + 0.2 is not the double 0.3, so fewer digits would read back as another value.
    EXPECT_EQ(FormatWindowBounds(QPoint(-3, 0), 1080.25, 0.1 + 0.2), "-3|0|1080.25|0.30000000000000004");
    // Minimums of 0 keep the tiny width from being dropped.
    const StoredWindowBounds back = ParseWindowBounds(FormatWindowBounds(QPoint(1, 2), 0.1 + 0.2, 1e21), 0, 0);
    EXPECT_EQ(back.Width, 0.1 + 0.2);
    EXPECT_EQ(back.Height, 1e21);
}

TEST(WindowBounds, FileRoundTripsAndFailuresGiveNothing) {
    const auto folder = std::filesystem::temp_directory_path() / "tw-windowbounds-test";
    // Clears what an earlier, interrupted run may have left behind.
    std::filesystem::remove_all(folder);
    const auto path = folder / "Tool" / "window.txt";
    // Neither the file nor its folders exist yet; saving below has to create them.
    EXPECT_EQ(LoadWindowBounds(path, 980, 620), StoredWindowBounds{});

    SaveWindowBounds(path, QPoint(120, 80), 1080, 700);
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "120|80|1080|700");
    EXPECT_EQ(LoadWindowBounds(path, 980, 620), (StoredWindowBounds{QPoint(120, 80), 1080.0, 700.0}));

    // A UTF-8 byte order mark before the text must not spoil the first number. The temporary
    // stream closes at the end of this statement, so the load sees the whole file.
    std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF" << "5|6|1000|640";
    EXPECT_EQ(LoadWindowBounds(path, 980, 620), (StoredWindowBounds{QPoint(5, 6), 1000.0, 640.0}));

    // A folder where the file should be, and a file too large to be a bounds line.
    std::filesystem::remove(path);
    std::filesystem::create_directories(path);
    EXPECT_EQ(LoadWindowBounds(path, 980, 620), StoredWindowBounds{});
    // Saving onto a folder must fail quietly; an exception here would fail the test.
    SaveWindowBounds(path, QPoint(1, 1), 1000, 700);  // ignored
    std::filesystem::remove_all(path);
    std::ofstream(path, std::ios::binary) << std::string(2 * 1024 * 1024, '1');
    EXPECT_EQ(LoadWindowBounds(path, 980, 620), StoredWindowBounds{});
    std::filesystem::remove_all(folder);
}

TEST(WindowBounds, PositionCountsOnlyWhenTheTopStripIsOnAScreen) {
    // The second screen begins where the first ends, at x 1920, and is slightly less tall.
    const std::vector<QRect> screens = {QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 1024)};
    struct Case {
        QPoint Position;
        double Width;
        bool Expected;
    };
    // At x -1000 a width of 1080 reaches to 80, still on the first screen; at -2000 it ends at
    // -920. At y 1030 the strip starts above the screen's lower edge at 1040. A NaN width does not
    // rule a position out.
    const Case cases[] = {
        {{10, 20}, 1080, true},
        {{2500, 900}, 700, true},
        {{-1000, 10}, 1080, true},   // its right part is still on the first screen
        {{-2000, 10}, 1080, false},
        {{5000, 100}, 1080, false},  // a monitor that is gone
        {{100, 1030}, 1080, true},
        {{100, 1100}, 1080, false},  // title bar below every screen
        {{100, -40}, 1080, false},   // title bar above
        {{100, 100}, std::numeric_limits<double>::quiet_NaN(), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsTopStripOnScreens(c.Position, c.Width, screens), c.Expected)
            << c.Position.x() << "," << c.Position.y();
    }
    // With no screens known, no position counts.
    EXPECT_FALSE(IsTopStripOnScreens(QPoint(0, 0), 1080, {}));
}

}  // namespace
}  // namespace tw
