/*
 * Checks the mapping between icon numbers, cells of the atlas image and points on its scaled
 * display, and the decoding that produces the image. The atlas is a grid of 14 columns of 64
 * pixels, and the image height decides how many rows exist. One double-width icon shifts the
 * numbering after it, so numbers, rectangles and clicks must agree about that cell. Bad input,
 * whether image bytes, coordinates or table lines, must give an empty or false result and no
 * exception.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "minimapicons/IconAtlas.h"
#include "tests/support/dds/DdsBuilder.h"

namespace tw {
namespace {

using namespace tw::testing;

QImage Atlas(int height) {
    QImage atlas(896, height, QImage::Format_RGBA8888);
    // A new QImage has uninitialized pixels, so they are cleared.
    atlas.fill(0);
    return atlas;
}

TEST(IconAtlas, GridCellsNumberIcons) {
    struct Case {
        int row, column, icon;
    };
    // Up to icon 31 the number is row * 14 + column + 1. Icon 31 covers columns 2 and 3 of row 2,
    // so later cells have one less: row 2, column 4 gives 2 * 14 + 4 = 32. Cells outside the grid
    // give 0, which is no icon.
    const Case cases[] = {
        {0, 0, 1},  {0, 13, 14}, {1, 0, 15},  {1, 13, 28}, {2, 0, 29},  {2, 1, 30},  {2, 2, 31},  {2, 3, 31},
        {2, 4, 32}, {2, 13, 41}, {3, 0, 42},  {3, 13, 55}, {4, 0, 56},  {0, 14, 0},  {-1, 0, 0},  {0, -1, 0},
        {63, 13, 895},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IconAtlas::GetIconNumberForGridCell(c.row, c.column), c.icon) << c.row << ", " << c.column;
}

TEST(IconAtlas, IconRectangles) {
    const QImage atlas = Atlas(4096);
    struct Case {
        int icon;
        MinimapIconGame game;
        bool found;
        QRect rect;
    };
    // Icon 31 is double width for Poe1 alone, yet 32 starts at x = 256 after it. A height of 4096
    // holds 64 rows and ends with icon 895, so 896 has no cell.
    const Case cases[] = {
        {1, MinimapIconGame::Poe1, true, {0, 0, 64, 64}},
        {28, MinimapIconGame::Poe1, true, {832, 64, 64, 64}},
        {31, MinimapIconGame::Poe1, true, {128, 128, 128, 64}},
        {31, MinimapIconGame::Poe2, true, {128, 128, 64, 64}},
        {32, MinimapIconGame::Poe1, true, {256, 128, 64, 64}},
        {42, MinimapIconGame::Poe1, true, {0, 192, 64, 64}},
        {0, MinimapIconGame::Poe1, false, {}},
        {-5, MinimapIconGame::Poe1, false, {}},
        {896, MinimapIconGame::Poe1, false, {}},
    };
    for (const Case& c : cases) {
        // The starting value is neither empty nor expected, so a failed call must reset the
        // rectangle to pass.
        QRect rect(1, 1, 1, 1);
        EXPECT_EQ(IconAtlas::TryGetVisualSlotRect(c.icon, atlas, c.game, rect), c.found) << c.icon;
        EXPECT_EQ(rect, c.rect) << c.icon;
    }
}

TEST(IconAtlas, PointsOnTheShownAtlas) {
    const QImage atlas = Atlas(4096);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double x, y;
        bool found;
        int icon;
    };
    // The display is drawn at 0.68 of the atlas size, so a point is divided by 0.68 and then by 64
    // to find its cell. For 44 that is pixel 64.7, cell 1 in both directions, which is icon 1 * 14
    // + 1 + 1 = 16. Huge coordinates must be refused before they become integers, because C++
    // leaves that conversion undefined.
    const Case cases[] = {
        {44, 44, true, 16},                  // atlas pixel (64, 64)
        {0, 0, true, 1},
        {43.5, 0, true, 1},                  // pixel 63.97 is still the first cell
        {2 * 64 * 0.68 + 1, 2 * 64 * 0.68 + 1, true, 31},
        {3 * 64 * 0.68 + 1, 2 * 64 * 0.68 + 1, true, 31},  // the right half of the double-width icon
        {-0.1, 10, false, 0},
        {10, -0.1, false, 0},
        {14 * 64 * 0.68 + 0.1, 10, false, 0},  // column 14
        {nan, nan, true, 1},                 // not a number counts as 0
        {1e300, 10, false, 0},
        {10, 1e300, false, 0},
    };
    for (const Case& c : cases) {
        int icon = -1;
        EXPECT_EQ(IconAtlas::TryGetIconAtPoint(atlas, MinimapIconGame::Poe1, {c.x, c.y}, icon), c.found)
            << c.x << ", " << c.y;
        EXPECT_EQ(icon, c.icon) << c.x << ", " << c.y;
    }
}

TEST(IconAtlas, AShortAtlasHasOnlyItsRows) {
    // Three rows take 192 pixels. The 8 left over are not a full row, so icon 42 and a point just
    // below pixel 192 are misses although the image continues there.
    const QImage atlas = Atlas(200);  // three rows
    QRect rect;
    EXPECT_TRUE(IconAtlas::TryGetVisualSlotRect(41, atlas, MinimapIconGame::Poe1, rect));
    EXPECT_FALSE(IconAtlas::TryGetVisualSlotRect(42, atlas, MinimapIconGame::Poe1, rect));
    int icon = -1;
    EXPECT_TRUE(IconAtlas::TryGetIconAtPoint(atlas, MinimapIconGame::Poe1, {10, 191 * 0.68}, icon));
    EXPECT_FALSE(IconAtlas::TryGetIconAtPoint(atlas, MinimapIconGame::Poe1, {10, 192 * 0.68 + 0.01}, icon));
    EXPECT_FALSE(IconAtlas::TryGetVisualSlotRect(1, QImage(), MinimapIconGame::Poe1, rect)) << "no atlas";
}

TEST(IconAtlas, DecodedBitmapsAreRgbaWithTheirAlpha) {
    // 24-bit: opaque, red first, whatever the order on disk.
    const std::vector<std::uint8_t> bgr = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
    const auto rgb = IconAtlas::TryDecodeDdsBitmap(DdsWithMasks(2, 1, 24, 0xFF0000, 0xFF00, 0xFF, 0, bgr));
    ASSERT_TRUE(rgb.has_value());
    EXPECT_EQ(rgb->format(), QImage::Format_RGBA8888);
    // The red mask selects the third byte of each pixel, so 10 20 30 on disk reads as red 30,
    // green 20, blue 10.
    EXPECT_EQ(rgb->pixelColor(0, 0), QColor(0x30, 0x20, 0x10, 255));
    EXPECT_EQ(rgb->pixelColor(1, 0), QColor(0x60, 0x50, 0x40, 255));
    // 3780 dots per meter is 96 dpi.
    EXPECT_EQ(rgb->dotsPerMeterX(), 3780);

    // 32-bit: alpha kept, not premultiplied.
    const std::vector<std::uint8_t> bgra = {0x10, 0x20, 0x30, 0x40};
    const auto withAlpha = IconAtlas::TryDecodeDdsBitmap(DdsWithMasks(1, 1, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, bgra));
    ASSERT_TRUE(withAlpha.has_value());
    // The raw bytes are checked because premultiplied colour would show here: red 0x30 at alpha
    // 0x40 would be stored as about 0x0C.
    EXPECT_EQ(withAlpha->constBits()[0], 0x30);
    EXPECT_EQ(withAlpha->constBits()[1], 0x20);
    EXPECT_EQ(withAlpha->constBits()[2], 0x10);
    EXPECT_EQ(withAlpha->constBits()[3], 0x40);

    const auto atlas = IconAtlas::TryDecodeDdsBitmap(NumberedAtlasDds(3, IconAtlas::GetIconNumberForGridCell));
    ASSERT_TRUE(atlas.has_value());
    EXPECT_EQ(atlas->size(), QSize(896, 192));
    EXPECT_EQ(atlas->pixelColor(0, 0).alpha(), 255);
}

TEST(IconAtlas, BadBytesGiveNoBitmapAndNoException) {
    const std::vector<std::uint8_t> block(8, 0);
    // A 4 by 4 DXT1 image is one block of 8 bytes. The last check decodes it whole, which shows
    // that the truncated case fails because of its missing bytes.
    const Bytes good = DdsWithFourCc(4, 4, "DXT1", block);
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"foreign", {'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0}},
        {"truncated", Bytes(good.begin(), good.end() - 3)},
        {"unsupported", DdsWithFourCc(4, 4, "ATI1", block)},
    };
    for (const auto& [name, bytes] : cases) {
        std::optional<QImage> image;
        EXPECT_NO_THROW(image = IconAtlas::TryDecodeDdsBitmap(bytes)) << name;
        EXPECT_FALSE(image.has_value()) << name;
    }
    EXPECT_TRUE(IconAtlas::TryDecodeDdsBitmap(good).has_value());
}

TEST(IconAtlas, SlotTableSkipsItsHeaderAndUnusableLines) {
    // The lines mix both line endings, padded fields and a last line without an end. Lines with
    // too few fields, a non-number or a number beyond 32 bits are skipped without ending the
    // parse. A plus sign, a negative position and extra fields are accepted.
    const QByteArray table =
        "\xEF\xBB\xBFnumber,name,x,y,width,height\r\n"
        "1,first,0,0,64,64\r\n"
        " 2 , second , 64 , 0 , 64 , 64 \n"
        "3,short,0,0,64\n"
        "4,bad,x,0,64,64\n"
        "5,overflow,0,0,99999999999,64\n"
        "+6,signed,-1,0,64,64,extra\n"
        "\n"
        "7,last,1,2,3,4";
    EXPECT_EQ(IconAtlas::ParseVisualIconSlots(table),
              (std::vector<VisualIconSlot>{{1, 0, 0, 64, 64}, {2, 64, 0, 64, 64}, {6, -1, 0, 64, 64}, {7, 1, 2, 3, 4}}));
    EXPECT_TRUE(IconAtlas::ParseVisualIconSlots("1,only,0,0,64,64").empty()) << "the first line is the header";
    EXPECT_TRUE(IconAtlas::LoadVisualIconSlots(u"Assets/missing.csv"_qs).empty());
    EXPECT_TRUE(IconAtlas::VisualIconSlots().empty()) << "nothing ships";
}

}  // namespace
}  // namespace tw
