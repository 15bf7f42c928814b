/*
 * Checks how the flat list of entries becomes the rows shown on screen, and how one entry is
 * switched on or off. BuildModsRows filters, sorts by file and then by line, and puts a heading
 * row before the entries of each file; if nothing is left, a single heading row carries a message.
 * Its second argument is true for the list view and false for the search view, and the third is
 * the filter text.
 */
#include <gtest/gtest.h>

#include "colors/ColorModsRows.h"

namespace tw {
namespace {

// Entries made here share the colour 255, 0, 0, so a test that has to tell two equal lines apart
// changes Red.
ColorModEntry E(const char* line, const char* file, bool disabled = false) {
    return ColorModEntry(QString::fromUtf8(line), 255, 0, 0, QString::fromUtf8(file), disabled, {}, {});
}

// Flattens the rows to strings and marks headings with "# ", so one comparison covers order,
// grouping and kind of row.
std::vector<QString> Texts(const std::vector<ModsRow>& rows) {
    std::vector<QString> out;
    for (const ModsRow& r : rows) out.push_back(r.IsHeader() ? QStringLiteral("# ") + r.AsHeader()->FileName
                                                           : r.AsItem()->Entry.Line);
    return out;
}

const ColorModsTranslations kT = ColorModsTranslations::Default();

// Grouping ignores case although sorting does not. The upper-case A has a lower code than a, so
// A.txt comes first and the two a.txt entries follow under its heading.
TEST(ModList, FilesDifferingInCaseShareOneHeadingSpelledAsTheFirstSorted) {
    auto rows = BuildModsRows({E("b line", "a.txt"), E("a line", "A.txt"), E("c line", "a.txt")}, true, {}, kT);
    // "A.txt" sorts before "a.txt" ordinally, so it names the group.
    std::vector<QString> want{"# A.txt", "a line", "b line", "c line"};
    EXPECT_EQ(Texts(rows), want);
}

// The entry with Red 1 is given before its twin with 255 and must stay before it, or equal rows
// could change places when the list is rebuilt.
TEST(ModList, OrderByFileThenLineIsStableForEqualKeys) {
    ColorModEntry first = E("same", "z.txt");
    ColorModEntry second = E("same", "z.txt");
    second.Red = 1;
    auto rows = BuildModsRows({second, E("x", "b.txt"), first, E("a", "b.txt")}, true, {}, kT);
    std::vector<QString> want{"# b.txt", "a", "x", "# z.txt", "same", "same"};
    ASSERT_EQ(Texts(rows), want);
    EXPECT_EQ(rows[4].AsItem()->Entry.Red, 1);
    EXPECT_EQ(rows[5].AsItem()->Entry.Red, 255);
}

TEST(ModList, FilterMatchesLineOrFileIgnoringCaseOnlyInTheListView) {
    std::vector<ColorModEntry> list{E("+10 to maximum LIFE", "a.txt"), E("mana", "lifeflask.txt"),
                                    E("armour", "b.txt")};
    // The first entry matches by its line and the second by its file name. The third matches by
    // neither, so its heading goes too.
    EXPECT_EQ(Texts(BuildModsRows(list, true, "life", kT)),
              (std::vector<QString>{"# a.txt", "+10 to maximum LIFE", "# lifeflask.txt", "mana"}));
    // The search view never filters; a blank filter is no filter.
    EXPECT_EQ(BuildModsRows(list, false, "life", kT).size(), 6u);
    EXPECT_EQ(BuildModsRows(list, true, "   ", kT).size(), 6u);
}

TEST(ModList, EmptyResultsShowOneMessageRow) {
    auto noMatch = BuildModsRows({E("armour", "b.txt")}, true, "life", kT);
    ASSERT_EQ(noMatch.size(), 1u);
    // The message quotes the filter as typed, which sets it apart from the one for a list without
    // entries.
    EXPECT_EQ(noMatch[0].AsHeader()->FileName, QStringLiteral("No mods found matching: 'life'"));
    auto empty = BuildModsRows({}, true, {}, kT);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].AsHeader()->FileName, QStringLiteral("No saved color mods. Use search to add mods!"));
    // In the search view a filter does not count, so the empty list says so.
    EXPECT_EQ(BuildModsRows({}, false, "life", kT)[0].AsHeader()->FileName, kT.TextNoSavedColorMods);
}

TEST(ModList, RowsCompareByValueAndPrintTheirMembers) {
    ModsRow h{ModsRow::Header{"stat_descriptions.txt"}};
    EXPECT_EQ(h.ToString(), QStringLiteral("Header { IsHeader = True, FileName = stat_descriptions.txt }"));
    EXPECT_EQ(h, ModsRow(ModsRow::Header{"stat_descriptions.txt"}));
    // Equality of rows looks at case, unlike the grouping, so a change in the spelling of a
    // heading counts as a change.
    EXPECT_FALSE(h == ModsRow(ModsRow::Header{"Stat_descriptions.txt"}));
    ModsRow i{ModsRow::Item{E("x", "stat_descriptions.txt")}};
    EXPECT_FALSE(i.IsHeader());
    EXPECT_FALSE(h == i);
    EXPECT_TRUE(i.ToString().startsWith(QStringLiteral("Item { IsHeader = False, Entry = ColorModEntry { Line = x,")));
}

// Line and file name are matched without regard to case, and IsDisabled plays no part: the entry
// searched for is enabled while both in the list are disabled. The first match alone is flipped,
// and without a match the result is false.
TEST(ModList, ToggleFlipsTheFirstMatchIgnoringCase) {
    std::vector<ColorModEntry> list{E("Life", "A.txt", true), E("life", "a.txt", true)};
    EXPECT_TRUE(ToggleEntryDisabled(list, E("LIFE", "a.TXT")));
    EXPECT_FALSE(list[0].IsDisabled);
    EXPECT_TRUE(list[1].IsDisabled);
    EXPECT_FALSE(ToggleEntryDisabled(list, E("mana", "a.txt")));
}

}  // namespace
}  // namespace tw
