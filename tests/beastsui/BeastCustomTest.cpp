/*
 * Checks the path search and the custom beast list of BeastsEditor directly, without a window.
 * Each test builds an editor from the default settings, and the search test also hands it a
 * made-up path list. The second test is one continuous story in which each step relies on the
 * state left by the one before.
 */
#include "beasts/BeastSettingsStore.h"
#include "beasts/BeastsEditor.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

// The remainder 7 picks indexes 7, 57, 107 and 157, which gives four matches spread over 200 paths
// and in mixed case. The extra path at index 200 matches rhex alone.
std::vector<QString> SyntheticPaths() {
    std::vector<QString> paths;
    for (int i = 0; i < 200; ++i) {
        paths.push_back(i % 50 == 7 ? QStringLiteral("Metadata/Monsters/Beasts/RhexBeast%1.ot").arg(i)
                                    : QStringLiteral("metadata/monsters/group%1/thing%1.ot").arg(i));
    }
    paths.push_back(QStringLiteral("metadata/monsters/rhex/rhex.ot"));  // lacks "beasts"
    return paths;
}

TEST(BeastCustom, SearchOverThePaths) {
    const std::vector<QString> paths = SyntheticPaths();
    BeastsEditor editor(BeastSettingsStore::Default(), 0, paths);
    // A search needs at least two characters after trimming, so a single letter returns nothing
    // however many paths contain it.
    EXPECT_TRUE(editor.SearchPaths("m").empty());
    EXPECT_TRUE(editor.SearchPaths("  t  ").empty());
    // Results keep the list's order and stop at 60. The capital M of paths 7 and 57 shows that
    // case is ignored.
    EXPECT_EQ(editor.SearchPaths("me"), std::vector<QString>(paths.begin(), paths.begin() + 60));
    // No path has a double slash; the search matches because repeated slashes count as one.
    EXPECT_EQ(editor.SearchPaths("//"), std::vector<QString>(paths.begin(), paths.begin() + 60));
    const std::vector<QString> rhex = editor.SearchPaths("RHEX monsters/beasts");
    // Words are separated by spaces, may come in any order and must all occur. Index 200 has rhex
    // but not beasts, so it is left out.
    EXPECT_EQ(rhex, (std::vector<QString>{paths[7], paths[57], paths[107], paths[157]}));
    EXPECT_EQ(editor.SearchPaths("beasts\\\\rhex monsters"), rhex);

    BeastsEditor empty(BeastSettingsStore::Default(), 0, {});
    EXPECT_TRUE(empty.SearchPaths("metadata").empty());
    EXPECT_EQ(BeastsEditor::FileStem("metadata/monsters/beasts/RhexBeast7.ot"), "RhexBeast7");
}

TEST(BeastCustom, AddingCustomBeasts) {
    BeastsEditor editor(BeastSettingsStore::Default(), 0);
    // A blank path and one that does not end in .ot are both refused.
    EXPECT_FALSE(editor.AddCustomBeast("x", "  "));
    EXPECT_FALSE(editor.AddCustomBeast("x", "metadata/monsters/a.txt"));

    ASSERT_TRUE(editor.AddCustomBeast("", "metadata/monsters/one/one.ot; metadata/monsters/two/two.ot"));
    ASSERT_EQ(editor.CustomBeasts().size(), 1u);
    const CustomBeastDefinition first = editor.CustomBeasts().front();
    // With no name given, the stem of the first path is used. The id comes from that first path
    // too, not from the whole list.
    EXPECT_EQ(first.DisplayName, "one");
    EXPECT_EQ(first.TargetPaths->size(), 2u);
    EXPECT_EQ(first.Id, BeastSettingsStore::CreateCustomBeastId("metadata/monsters/one/one.ot"));
    const QString id = *first.Id;
    EXPECT_EQ(editor.RankedBeastIds().back(), id);
    EXPECT_TRUE(editor.IsEnabled(id));

    // The same path again: one beast, the newer name, its old rank, enabled.
    editor.Move(static_cast<int>(editor.RankedBeastIds().size()) - 1, -1);
    // Together with the move up by one, this gives the beast a rank and a switch that differ from
    // those of a new beast, so it shows which of them adding again resets.
    editor.SetEnabled(id, false);
    ASSERT_TRUE(editor.AddCustomBeast(" Newer ", "metadata/monsters/one/one.ot"));
    EXPECT_EQ(editor.CustomBeasts().size(), 1u);
    EXPECT_EQ(editor.CustomBeasts().front().DisplayName, "Newer");
    const auto& ranked = editor.RankedBeastIds();
    EXPECT_EQ(ranked[ranked.size() - 2], id);
    EXPECT_EQ(std::count(ranked.begin(), ranked.end(), id), 1);
    EXPECT_TRUE(editor.IsEnabled(id));

    // Removed and added again, it gets its override back.
    editor.SetAppearanceOverride(id, BeastTier::White, 12, std::nullopt);
    // The override is kept under the id and outlives the beast. The same first path gives the same
    // id, so the new beast finds it again.
    editor.RemoveCustomBeast(id);
    ASSERT_TRUE(editor.AddCustomBeast("", "metadata/monsters/one/one.ot"));
    ASSERT_NE(editor.FindOverride(id), nullptr);
    EXPECT_EQ(editor.FindOverride(id)->Tier, BeastTier::White);
}

}  // namespace
}  // namespace tw
