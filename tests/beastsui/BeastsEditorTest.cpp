/*
 * Exercises BeastsEditor without a window: each test builds an editor from a BeastSettings, edits
 * it by row index or beast id, and reads the outcome back through the editor's queries or
 * BuildSettings. Rank, tick state and appearance overrides all live in the editor, so the order of
 * calls matters. Ids are taken from the editor's own ranking rather than written out, which keeps
 * the tests independent of the built-in list. Several calls pass an id in changed letter case to
 * hold the editor to case-blind matching.
 */
#include "beasts/BeastSettingsStore.h"
#include "beasts/BeastsEditor.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

// The id feeds the display name and the path too: "aaa" gives "Mine aaa" and
// "metadata/monsters/aaa.ot". RemoveAndReset reads the ids back from the editor afterwards instead
// of reusing these strings.
CustomBeastDefinition Custom(const char* id, bool enabled = true) {
    return CustomBeastDefinition{QString::fromUtf8(id), QStringLiteral("Mine %1").arg(QString::fromUtf8(id)),
                                 std::vector<QString>{QStringLiteral("metadata/monsters/%1.ot").arg(QString::fromUtf8(id))},
                                 enabled};
}

// Lists the tier icons in enum order. An unset icon becomes -1, which cannot be mistaken for the
// default 201 in a comparison.
std::vector<std::int32_t> Icons(const BeastSettings& s) {
    std::vector<std::int32_t> icons;
    for (int i = 0; i < kBeastTierCount; ++i) icons.push_back(s.IconForTier(static_cast<BeastTier>(i))->value_or(-1));
    return icons;
}

TEST(BeastsWindow, TierIconsComeBackNormalised) {
    BeastSettings settings;
    // Empty settings must still yield an icon for every tier. The expected vector of eight also
    // pins kBeastTierCount to 8.
    EXPECT_EQ(Icons(BeastsEditor(settings, 0).BuildSettings()), std::vector<std::int32_t>(8, 201));
    // 5000 is above the upper limit of 4096, so it falls back to 201, while 77 is in range and
    // must survive.
    settings.RedIcon = 5000;
    settings.CyanIcon = 77;
    const BeastSettings built = BeastsEditor(settings, 0).BuildSettings();
    EXPECT_EQ(built.RedIcon, 201);
    EXPECT_EQ(built.CyanIcon, 77);

    struct Case {
        const char* Text;
        std::int32_t Expected;
    };
    // The second argument of ParseIcon is the fallback. Surrounding spaces and a plus sign are
    // accepted; 4096 is the last valid number, so 4097, 0, letters and empty text all give 201.
    for (const Case& c : {Case{" 12 ", 12}, Case{"+7", 7}, Case{"0", 201}, Case{"4097", 201}, Case{"4096", 4096},
                          Case{"x", 201}, Case{"", 201}}) {
        EXPECT_EQ(BeastsEditor::ParseIcon(QString::fromUtf8(c.Text), 201), c.Expected) << c.Text;
    }
}

TEST(BeastsWindow, MovesTicksAndTheRankRule) {
    BeastsEditor editor(BeastSettingsStore::Default(), 0);
    const std::vector<QString> ids = editor.RankedBeastIds();
    // Row index 3 is used below, so the test needs at least four ranked beasts.
    ASSERT_GE(ids.size(), 4u);
    const int last = static_cast<int>(ids.size()) - 1;
    EXPECT_FALSE(editor.CanMove(0, -1));
    EXPECT_TRUE(editor.CanMove(0, 1));
    EXPECT_FALSE(editor.CanMove(last, 1));
    // A refused move returns false and must leave the order exactly as it was.
    EXPECT_FALSE(editor.Move(last, 1));
    EXPECT_EQ(editor.RankedBeastIds(), ids);

    // Without an override the tier comes from the rank: index 3 is rank 4 and Magenta, index 2 is
    // rank 3 and Red. Moving the beast up one row therefore changes its tier as well as its place.
    EXPECT_EQ(editor.RankedRows()[3].Tier, BeastTier::Magenta);
    ASSERT_TRUE(editor.Move(3, -1));
    const BeastRank moved = editor.RankedRows()[2];
    EXPECT_EQ(moved.Definition.Id, ids[3]);
    EXPECT_EQ(moved.Rank, 3);
    EXPECT_EQ(moved.Tier, BeastTier::Red);

    const QString first = editor.RankedBeastIds()[0];
    ASSERT_TRUE(editor.IsEnabled(first));
    // The lower-cased id must reach the same entry, which the count then looks up in its original
    // spelling.
    editor.SetEnabled(first.toLower(), false);
    auto enabled = editor.BuildSettings().EnabledBeasts.value();
    EXPECT_EQ(std::count(enabled.begin(), enabled.end(), first), 0);
    // Ticking a beast again puts it back at its ranked place; appending it to the enabled list
    // would leave it last.
    editor.SetEnabled(first, true);
    enabled = editor.BuildSettings().EnabledBeasts.value();
    EXPECT_EQ(enabled.front(), first);  // ranking order

    BeastSettings one;
    one.RankedBeasts = std::vector<QString>{ids[0]};
    BeastsEditor single(one, 0);
    // The single-row checks run only if the editor's ranking really holds one entry after being
    // given a one-entry list.
    if (single.RankedBeastIds().size() == 1) {
        EXPECT_FALSE(single.CanMove(0, -1));
        EXPECT_FALSE(single.CanMove(0, 1));
    }
}

TEST(BeastsWindow, RemoveAndReset) {
    BeastSettings settings = BeastSettingsStore::Default();
    settings.CustomBeasts = std::vector<CustomBeastDefinition>{Custom("aaa"), Custom("bbb", false)};
    BeastsEditor editor(settings, 0);
    const auto customId = editor.CustomBeasts().front().Id.value();
    const auto otherId = editor.CustomBeasts().back().Id.value();
    // The next four edits disturb the ticks, the order and the overrides, so that Reset has
    // something to undo in each.
    editor.SetEnabled(otherId, true);
    editor.Move(static_cast<int>(editor.RankedBeastIds().size()) - 1, -1);
    editor.SetAppearanceOverride(editor.RankedBeastIds()[0], BeastTier::Cyan, 55, std::nullopt);
    editor.SetEnabled(editor.RankedBeastIds()[0], false);

    editor.Reset();
    const BeastSettings reset = editor.BuildSettings();
    const auto& ranked = reset.RankedBeasts.value();
    ASSERT_GE(ranked.size(), 2u);
    // After a reset the custom beasts follow the built-in ones in definition order, which undoes
    // the swap made by the move above.
    EXPECT_EQ(ranked[ranked.size() - 2], customId);
    EXPECT_EQ(ranked.back(), otherId);
    EXPECT_TRUE(editor.IsEnabled(customId));
    EXPECT_FALSE(editor.IsEnabled(otherId));  // its own Enabled is false
    EXPECT_TRUE(editor.IsEnabled(ranked[0]));
    // The list must be present but empty, since the optional is dereferenced here.
    EXPECT_TRUE(reset.AppearanceOverrides->empty());
    EXPECT_EQ(Icons(reset), std::vector<std::int32_t>(8, 201));
    EXPECT_EQ(reset.Colors, BeastSettingsStore::DefaultColors());

    // Removal must clear the beast from the ranking, the enabled list and the definitions; the
    // other custom beast remains, hence the size of 1.
    editor.RemoveCustomBeast(customId.toUpper());
    const BeastSettings removed = editor.BuildSettings();
    EXPECT_EQ(std::count(removed.RankedBeasts->begin(), removed.RankedBeasts->end(), customId), 0);
    EXPECT_EQ(std::count(removed.EnabledBeasts->begin(), removed.EnabledBeasts->end(), customId), 0);
    EXPECT_EQ(removed.CustomBeasts->size(), 1u);
}

TEST(BeastsWindow, ApplySettingsReplacesTheStateButNotTheSelection) {
    BeastsEditor editor(BeastSettingsStore::Default(), 0);
    editor.Select(editor.RankedBeastIds()[1]);
    BeastSettings other = BeastSettingsStore::Default();
    other.MagentaIcon = 99;
    other.AppearanceOverrides = std::vector<BeastAppearanceOverride>{{editor.RankedBeastIds()[2], BeastTier::Lime, 12, false}};
    editor.ApplySettings(other);
    EXPECT_EQ(editor.GetCurrentTierIcon(BeastTier::Magenta), 99);
    ASSERT_NE(editor.FindOverride(editor.RankedBeastIds()[2]), nullptr);
    EXPECT_TRUE(editor.IsSelected(editor.RankedBeastIds()[1]));
    // Both sides are normalised so that equal content compares equal even where one side leaves a
    // default unstated.
    EXPECT_EQ(BeastSettingsStore::Normalize(editor.BuildSettings()), BeastSettingsStore::Normalize(other));
}

// ---- Appearance overrides ----

struct MergeStep {
    // An empty field leaves the stored value alone, with one exception: setting NoColor to true
    // also drops a stored tier.
    std::optional<BeastTier> Tier;
    std::optional<std::int32_t> Icon;
    std::optional<bool> NoColor;
};

TEST(BeastOverrides, MergeTable) {
    struct Case {
        const char* Name;
        std::vector<MergeStep> Steps;
        // Empty means that no entry may remain for the beast at all.
        std::optional<BeastAppearanceOverride> Expected;  // BeastId filled in below
    };
    // Traced for "then Red": Lime with 55 is stored, no colour removes Lime but keeps 55, and Red
    // with the flag false ends as Red, 55, false. An entry that has neither tier nor icon and a
    // false flag is dropped.
    const Case cases[] = {
        {"nothing, then no colour", {{std::nullopt, std::nullopt, true}},
         BeastAppearanceOverride{{}, std::nullopt, std::nullopt, true}},
        {"Lime 55, then no colour", {{BeastTier::Lime, 55, std::nullopt}, {std::nullopt, std::nullopt, true}},
         BeastAppearanceOverride{{}, std::nullopt, 55, true}},
        {"then Red",
         {{BeastTier::Lime, 55, std::nullopt}, {std::nullopt, std::nullopt, true}, {BeastTier::Red, std::nullopt, false}},
         BeastAppearanceOverride{{}, BeastTier::Red, 55, false}},
        {"an icon alone keeps tier and flag", {{BeastTier::Cyan, std::nullopt, false}, {std::nullopt, 9, std::nullopt}},
         BeastAppearanceOverride{{}, BeastTier::Cyan, 9, false}},
        {"nothing left", {{std::nullopt, std::nullopt, true}, {std::nullopt, std::nullopt, false}}, std::nullopt},
        {"nothing at all", {{std::nullopt, std::nullopt, std::nullopt}}, std::nullopt},
    };
    for (const Case& c : cases) {
        BeastsEditor editor(BeastSettingsStore::Default(), 0);
        const QString id = editor.RankedBeastIds()[0];
        for (const MergeStep& step : c.Steps) editor.SetAppearanceOverride(id, step.Tier, step.Icon, step.NoColor);
        const BeastAppearanceOverride* found = editor.FindOverride(id.toLower());
        if (!c.Expected) {
            EXPECT_EQ(found, nullptr) << c.Name;
            continue;
        }
        ASSERT_NE(found, nullptr) << c.Name;
        // The id is known only once the editor exists, so it is filled into a copy of the table
        // entry.
        BeastAppearanceOverride expected = *c.Expected;
        expected.BeastId = id;
        EXPECT_EQ(*found, expected) << c.Name;
        // Repeated calls for one beast must merge into one entry, not append another.
        EXPECT_EQ(editor.AppearanceOverrides().size(), 1u) << c.Name;
    }
}

TEST(BeastOverrides, APinnedTierFollowsTheBeast) {
    BeastsEditor editor(BeastSettingsStore::Default(), 0);
    const QString id = editor.RankedBeastIds()[0];
    editor.SetAppearanceOverride(id, BeastTier::Cyan, std::nullopt, std::nullopt);
    const int count = static_cast<int>(editor.RankedBeastIds().size());
    // Each step moves the beast from row i to i + 1, so the loop must follow it. With 20 or more
    // beasts i runs from 0 to 18, and the beast ends at index 19, rank 20.
    for (int i = 0; i + 1 < std::min(count, 20); ++i) editor.Move(i, 1);
    const auto rows = editor.RankedRows();
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const BeastRank& r) { return r.Definition.Id == id; });
    ASSERT_NE(it, rows.end());
    EXPECT_EQ(it->Rank, std::min(count, 20));
    EXPECT_EQ(it->Tier, BeastTier::Cyan);
    ASSERT_TRUE(editor.BuildSettings().AppearanceOverrides);
    EXPECT_EQ(editor.BuildSettings().AppearanceOverrides->size(), 1u);

    // An icon of its own, within 1 to 4096, else the tier icon.
    editor.SetAppearanceOverride(id, std::nullopt, 77, std::nullopt);
    // The row in it was copied before this icon was set, so 77 shows that the icon is looked up in
    // the current overrides and not in the row.
    EXPECT_EQ(editor.GetCurrentBeastIcon(*it), 77);
    EXPECT_EQ(editor.FindOverride(id)->Tier, BeastTier::Cyan);
    editor.SetAppearanceOverride(id, std::nullopt, 9999, std::nullopt);
    EXPECT_EQ(editor.GetCurrentBeastIcon(*it), 201);
}

}  // namespace
}  // namespace tw
