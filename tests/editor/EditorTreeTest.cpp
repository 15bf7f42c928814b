/*
 * Checks the helpers behind the editor window: the load timer's text, the saved window size and
 * the lookup and sorting of tree nodes. The size is covered in three stages, parsing text into
 * optional fields, formatting it back, and reading and writing the file that holds it. Parsing and
 * formatting take the minimum width and height as arguments. The file test shares one path on
 * disk, so its steps rely on their order and it removes the file at the end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "core/base/DataFolder.h"
#include "editor/EditorTree.h"
#include "editor/EditorWindowSize.h"
#include "tests/support/colors/FakeTreeNodes.h"

namespace {

using namespace std::chrono_literals;
using tw::TreeNodeList;

TEST(EditorWindow, FormatTreeLoadElapsedGivesMinutesAndTwoDigitSeconds) {
    // Part seconds are cut off, so 9400 ms gives 0:09, and minutes never roll over into hours. In
    // the last row the minutes are capped at the largest 32-bit value while the seconds remain the
    // true remainder, 55.
    const struct {
        std::chrono::milliseconds elapsed;
        const char* text;
    } cases[] = {
        {0ms, "0:00"},
        {9400ms, "0:09"},
        {65s, "1:05"},
        {75min + 3s, "75:03"},
        {std::chrono::hours(25), "1500:00"},
        {std::chrono::milliseconds(INT64_MAX), "2147483647:55"},
    };
    for (const auto& c : cases) EXPECT_EQ(tw::FormatTreeLoadElapsed(c.elapsed), c.text) << c.elapsed.count();
}

TEST(EditorWindow, WindowSizeFileSetsWhatItsFieldsAllow) {
    // Size and position are judged separately, and each is taken as a pair or not at all: a left
    // of 40000 also drops the top of 0, and a size below the minimum still leaves the position in
    // use. Three fields are refused altogether.
    const struct {
        const char* text;
        std::optional<double> width, height;
        std::optional<int> left, top;
    } cases[] = {
        {"2000;1000", 2000, 1000, {}, {}},
        {"2000;1000;-50;40", 2000, 1000, -50, 40},
        {" 2000 ; 1000.5 ; -50 ; 40 ", 2000, 1000.5, -50, 40},
        {"2000;1000;40000;0", 2000, 1000, {}, {}},
        {"100;100;0;0", {}, {}, 0, 0},
        {"a;b;c", {}, {}, {}, {}},
        {"2000;1000;1;", {}, {}, {}, {}},  // three fields once the empty one is dropped
        {"inf;1000", {}, {}, {}, {}},
        {"1.2e3;8.2e2;10.5;11.5", 1200, 820, 10, 12},  // positions round half to even
        {"2000;1000;nan;0", 2000, 1000, {}, {}},
    };
    for (const auto& c : cases) {
        const auto geometry = tw::ParseEditorWindowSize(c.text, 1180, 740);
        EXPECT_EQ(geometry.width, c.width) << c.text;
        EXPECT_EQ(geometry.height, c.height) << c.text;
        EXPECT_EQ(geometry.left, c.left) << c.text;
        EXPECT_EQ(geometry.top, c.top) << c.text;
    }
}

TEST(EditorWindow, WindowSizeTextUsesShortestNumbersAndTheMinimum) {
    EXPECT_EQ(tw::FormatEditorWindowSize(1280, 845.5, -3, 40, 1180, 740), "1280;845.5;-3;40");
    // A size below the minimum is raised to it, while a zero width, below, gives no text at all.
    EXPECT_EQ(tw::FormatEditorWindowSize(900, 600, 0, 0, 1180, 740), "1180;740;0;0");
    EXPECT_EQ(tw::FormatEditorWindowSize(0, 600, 0, 0, 1180, 740), std::nullopt);
}

TEST(EditorWindow, WindowSizeFileIsReadUnderTheSettingsRuleAndWrittenWhole) {
    // Expects that no size file exists yet; the removal at the end keeps this true for a repeated
    // run.
    EXPECT_EQ(tw::ReadEditorWindowSizeFile(), std::nullopt);
    tw::WriteEditorWindowSizeFile("1300;900;5;6");
    EXPECT_EQ(tw::ReadEditorWindowSizeFile(), "1300;900;5;6");
    EXPECT_EQ(tw::EditorWindowSizePath().parent_path().filename(), "GGPKEditor");
    {
        // The inner block closes the stream, so the text is written out before the next read.
        std::ofstream out(tw::EditorWindowSizePath(), std::ios::binary | std::ios::trunc);
        // The literal is split because a hex escape takes every hex digit that follows, and
        // "\xBF1400" would be read as one oversized character. The mark itself is stripped on
        // reading.
        out << "\xEF\xBB\xBF" "1400;800";
    }
    EXPECT_EQ(tw::ReadEditorWindowSizeFile(), "1400;800");
    {
        std::ofstream out(tw::EditorWindowSizePath(), std::ios::binary | std::ios::trunc);
        // Reading returns the text unparsed, so it is the two-mebibyte size that gets this file
        // refused and not its contents.
        out << std::string(2 * 1024 * 1024, '1');
    }
    EXPECT_EQ(tw::ReadEditorWindowSizeFile(), std::nullopt);
    std::filesystem::remove(tw::EditorWindowSizePath());
}

TEST(EditorWindow, FindNodeByPathIgnoresCaseAndReturnsParentsFirst) {
    // The nested "metadata" shares its name with the top folder, so the "METADATA" lookup shows
    // that the whole path is compared and the folder is found.
    auto root = twtest::FakeTree({{"Metadata/Items.txt", {}}, {"Metadata/Sub/metadata", {}}, {"art/a.dds", {}}});
    const auto roots = root->Children();
    auto items = tw::FindNodeByPath(roots, "metadata/items.txt");
    ASSERT_NE(items, nullptr);
    // The node keeps its own spelling; the case of the requested path does not carry over.
    EXPECT_EQ(items->Path(), "Metadata/Items.txt");
    auto folder = tw::FindNodeByPath(roots, "METADATA");
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(tw::IsDirectoryNode(*folder));
    EXPECT_EQ(tw::FindNodeByPath(roots, "metadata/missing.txt"), nullptr);
    EXPECT_EQ(tw::FindNodeByPath(roots, "art/a.dds")->Name(), "a.dds");
}

TEST(EditorWindow, SortDirectoryFirstPutsFoldersFirstThenNamesIgnoringCase) {
    auto b = std::make_shared<twtest::FakeFileNode>("b.txt", "b.txt", std::vector<std::uint8_t>{});
    auto dirA = std::make_shared<twtest::FakeDirectoryNode>("A", "A");
    auto a = std::make_shared<twtest::FakeFileNode>("a.txt", "a.txt", std::vector<std::uint8_t>{});
    auto dirB = std::make_shared<twtest::FakeDirectoryNode>("B", "B");
    // A wrapper has to sort as a folder under the name of the one it wraps, so it lands after A
    // and ahead of both files.
    auto wrapped = std::make_shared<tw::FilteredDirectoryNode>(dirB);
    const TreeNodeList nodes{b, dirA, a, wrapped};
    const auto sorted = tw::SortDirectoryFirst(nodes);
    std::vector<std::string_view> names;
    for (const auto& node : sorted) names.push_back(node->Name());
    EXPECT_EQ(names, (std::vector<std::string_view>{"A", "B", "a.txt", "b.txt"}));
}

}  // namespace
