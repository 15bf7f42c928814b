// The colour-mods window's size file: what each line restores, what a
// window writes, and that failures stay silent.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "colors/ColorModsWindowSize.h"
#include "tests/support/Files.h"

namespace {

namespace fs = std::filesystem;
using tw::ColorModsWindowSize;
using tw::RestoredWindowSize;

// The smallest size that is restored. The limits are inclusive: the row with 1220 and 700 gets its
// size back.
constexpr double MinWidth = 1220;
constexpr double MinHeight = 700;

// A line holds width, height and state. The size is restored as a pair or not at all, so one bad
// number drops both, while the state is judged on its own.
TEST(ColorModsWindow, EachSizeFileLineRestoresItsSizeAndState) {
    struct Case {
        const char* line;
        RestoredWindowSize expected;
    };
    // The state is maximised for 2 or its name; 0, 1, -2, Normal and a missing field all mean not
    // maximised. The number 7.6e2 is 760, so exponents are read, but inf and nan are not sizes.
    const Case cases[] = {
        {"1300;760;2", {1300.0, 760.0, true}},
        {"1000;600;0", {std::nullopt, std::nullopt, false}},  // below the minimum
        {"1300;760", {1300.0, 760.0, false}},
        {" 1300 ; 760 ;; 2 ", {1300.0, 760.0, true}},          // empty fields dropped, fields trimmed
        {"1300,5;760;0", {std::nullopt, std::nullopt, false}},  // a comma is no decimal separator
        {"1300.5;7.6e2;maximized", {1300.5, 760.0, true}},
        {"+1300;760;Normal", {1300.0, 760.0, false}},
        {"1300;760;1", {1300.0, 760.0, false}},
        {"1000;600;2", {std::nullopt, std::nullopt, true}},  // the state counts without the size
        {"1300;inf;0", {std::nullopt, std::nullopt, false}},
        {"1300;nan;0", {std::nullopt, std::nullopt, false}},
        {"1300", {}},
        {"", {}},
        {"1220;700;-2", {1220.0, 700.0, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ColorModsWindowSize::Parse(c.line, MinWidth, MinHeight), c.expected);
    }
}

TEST(ColorModsWindow, ASavedSizeReadsBackAndNothingIsWrittenForAnEmptyWindow) {
    twtest::TempDir data;
    // The function refers to data, which is declared first and so lives longer than file.
    ColorModsWindowSize file([&] { return data.Path(); });
    EXPECT_EQ(file.WindowSizeFilePath(), data.Path() / "ColorMods" / "color_mods_window_size.txt");
    EXPECT_EQ(file.Load(MinWidth, MinHeight), RestoredWindowSize{});  // no file

    // A width of 0 or a negative height is refused before anything touches the disk, so a good
    // file is not replaced by a useless size.
    EXPECT_FALSE(file.Save(0, 760, false));
    EXPECT_FALSE(file.Save(1300, -1, true));
    EXPECT_FALSE(fs::exists(file.WindowSizeFilePath()));

    ASSERT_TRUE(file.Save(1300, 760, false));
    std::ifstream in(file.WindowSizeFilePath(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "1300;760;0");
    ASSERT_TRUE(file.Save(1300.25, 760, true));
    // Here 1300.25 can be compared exactly, since a quarter has an exact binary form.
    EXPECT_EQ(file.Load(MinWidth, MinHeight), (RestoredWindowSize{1300.25, 760.0, true}));
    EXPECT_EQ(ColorModsWindowSize::Format(1e21, 700, false), "1e+21;700;0");
}

// Both calls report failure by their result and do not throw, so a broken size file costs no more
// than the remembered size.
TEST(ColorModsWindow, AnUnreadableSizeFileOrFolderIsSilent) {
    twtest::TempDir data;
    ColorModsWindowSize file([&] { return data.Path(); });
    fs::create_directories(file.WindowSizeFilePath());  // a folder where the file should be
    EXPECT_EQ(file.Load(MinWidth, MinHeight), RestoredWindowSize{});
    EXPECT_FALSE(file.Save(1300, 760, false));

    twtest::TempDir other;
    ColorModsWindowSize big([&] { return other.Path(); });
    fs::create_directories(big.WindowSizeFilePath().parent_path());
    // The line would restore 1300 by 760 if it were read, as spaces around a field are trimmed.
    // The length alone makes Load refuse it. The temporary stream closes at the end of this
    // statement, so the file is complete before Load.
    std::ofstream(big.WindowSizeFilePath()) << "1300;760;2" << std::string(2 * 1024 * 1024, ' ');
    EXPECT_EQ(big.Load(MinWidth, MinHeight), RestoredWindowSize{});  // over the settings-file cap
}

}  // namespace
