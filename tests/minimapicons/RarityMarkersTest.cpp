/*
 * Checks the script texts the generator writes for monster rarities. Settings go through
 * GetActiveRarities, which gives a definition for each rarity that has an icon; the definitions
 * then supply the names for the tracker text and the controller block, and Restore takes such a
 * block out of a file again. Expected strings are exact down to tabs and line ends, so even a
 * whitespace edit in a template can fail a test here. The tests share no state and can run in any
 * order.
 */
#include "minimapicons/MinimapIconsLocalGenerator.h"

#include "common/gametext/GameTextEncoding.h"
#include "tests/support/minimap/MinimapFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace tw;
using Gen = MinimapIconsLocalGenerator;

// Sets the four rarity icons and holds the other three fields fixed, so cases differ in the icons
// alone. std::nullopt means the rarity is off and gets no definition.
MinimapIconSettings Icons(std::optional<std::int32_t> normal, std::optional<std::int32_t> magic,
                          std::optional<std::int32_t> rare, std::optional<std::int32_t> unique) {
    return MinimapIconSettings{normal, magic, rare, unique, std::nullopt, true, std::nullopt};
}

TEST(RarityMarkers, TemplateLengths) {
    const std::pair<const char*, qsizetype> cases[] = {
        {"poe1 marker", Gen::Poe1MarkerTemplateText().size()},
        {"poe2 marker", Gen::Poe2MarkerTemplateText().size()},
        {"tracker", Gen::TrackerTemplateText().size()},
        {"preview effects", Gen::RareEnemyPreviewEffectsBlock().size()},
        {"controller", Gen::CharacterControllerTemplateText().size()},
        {"legacy magic controller", Gen::CharacterControllerBlockWithMagicLegacy().size()},
        {"legacy rare marker", Gen::RareMonsterMarkerLegacyBlock().size()},
    };
    // Runs parallel to the cases above, by index: a template added there needs its length added
    // here at the same place. The lengths count UTF-16 units of the QString, with tabs and line
    // breaks included.
    const qsizetype expected[] = {188, 188, 1677, 407, 333, 1020, 1271};
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].second, expected[i]) << cases[i].first;
    // The placeholder stands alone on its line behind sixteen spaces. Those spaces are outside the
    // placeholder, so they stay in the built text when the effects are put in.
    EXPECT_TRUE(Gen::TrackerTemplateText().contains(QStringLiteral("\n                __RARE_ENEMY_PREVIEW_EFFECTS__\n")));
}

TEST(RarityMarkers, ActiveRaritiesAndTheirObjects) {
    struct Case {
        const char* name;
        MinimapIconSettings settings;
        MinimapIconGame game;
        std::vector<std::int32_t> masks;
    };
    // Masks are bits: normal 1, magic 2, rare 4, unique 8. For Poe2 the rare definition carries
    // 12, which is 4 + 8, so it covers unique monsters too although no unique icon is set.
    const Case cases[] = {
        {"none", Icons(std::nullopt, std::nullopt, std::nullopt, std::nullopt), MinimapIconGame::Poe1, {}},
        {"only rare", Icons(std::nullopt, std::nullopt, 62, std::nullopt), MinimapIconGame::Poe1, {4}},
        {"rare, second edition", Icons(std::nullopt, std::nullopt, 62, std::nullopt), MinimapIconGame::Poe2, {12}},
        {"all, in order", Icons(1, 2, 3, 4097), MinimapIconGame::Poe1, {1, 2, 4, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int32_t> masks;
        for (const RarityIconDefinition& d : Gen::GetActiveRarities(c.settings, c.game)) masks.push_back(d.RarityMask);
        // Comparing whole vectors checks the order and the count as well as the masks.
        EXPECT_EQ(masks, c.masks);
    }
    // The definition is compared field by field in declaration order: mask 2, icon 7, then the
    // names. Each object has two spellings, a lower-case file path with .ot and a mixed-case
    // object path without it; the scripts spawn by the second.
    EXPECT_EQ(Gen::CreateMagicDefinition(7),
              (RarityIconDefinition{2, 7, "tw_magic_monster_tracker",
                                    "metadata/miscellaneousobjects/twmagicmonstertracker.ot",
                                    "Metadata/MiscellaneousObjects/TWMagicMonsterTracker",
                                    "metadata/miscellaneousobjects/twmagicmonstermarker.ot",
                                    "Metadata/MiscellaneousObjects/TWMagicMonsterMarker", "tw_magic_monster_marker_follow",
                                    "tw_magic_monsters_in_range", "tw_magic_monster_marker"}));
    // Unique comes last in the order, so back() is its definition.
    EXPECT_EQ(Gen::GetActiveRarities(Icons(1, 2, 3, 4097), MinimapIconGame::Poe1).back().Icon, 4097);  // written as given

    const RarityIconDefinition rare = Gen::CreateRareDefinition(62, MinimapIconGame::Poe1);
    EXPECT_TRUE(Gen::IsRareMarkerPath(rare.MarkerPath));
    // The check ignores letter case, takes backslashes for slashes and allows a leading separator.
    // The tracker's path in the same folder must still be refused.
    EXPECT_TRUE(Gen::IsRareMarkerPath("\\METADATA\\MiscellaneousObjects\\TWRareMonsterMarker.ot"));
    EXPECT_FALSE(Gen::IsRareMarkerPath(rare.TrackerPath));
    const QString withEffects = Gen::BuildTrackerText(4, rare.FollowState, rare.GroupVariable, rare.MarkerVariable,
                                                      rare.MarkerObjectPath, true);
    const QString without = Gen::BuildTrackerText(12, rare.FollowState, rare.GroupVariable, rare.MarkerVariable,
                                                  rare.MarkerObjectPath, false);
    // The sixteen spaces are what is left of the placeholder's line. The effects block opens with
    // a line break, so they end up as a line of blanks before the first AddAttached.
    EXPECT_TRUE(withEffects.contains(QStringLiteral("                \n\t\t\t\tenemy.AddAttached( 'metadata/effects/spells/general/aura_surge/red.ao'")));
    EXPECT_FALSE(without.contains(QStringLiteral("AddAttached")));
    EXPECT_TRUE(without.contains(QStringLiteral("\t\t\t\t12,\n")));
    EXPECT_TRUE(without.contains(QStringLiteral("IfExists( enemy.tw_minimap_icons_skip_global_marker, {}, ()")));
    EXPECT_TRUE(without.contains(QStringLiteral("SpawnObject( 'Metadata/MiscellaneousObjects/TWRareMonsterMarker' )")));
    // Placeholders are written with double underscores, so a pair left in the result means one was
    // not filled in.
    EXPECT_FALSE(without.contains(QStringLiteral("__")));
    // BuildTrackerContent gives the same text in encoded form. Decoding it must return the plain
    // text unchanged.
    EXPECT_EQ(DecodeText(Gen::BuildTrackerContent(12, rare.FollowState, rare.GroupVariable, rare.MarkerVariable,
                                                  rare.MarkerObjectPath, false)),
              without);

    const QString poe2 = DecodeText(Gen::BuildMarkerContent(802, MinimapIconGame::Poe2));
    EXPECT_TRUE(poe2.startsWith(QStringLiteral("version 3\nextends \"nothing\"")));
    EXPECT_TRUE(poe2.contains(QStringLiteral("\ticon = 802\n")));
    // The number is written with its sign and without a range check, so limits on icons have to be
    // kept before this call.
    EXPECT_TRUE(DecodeText(Gen::BuildMarkerContent(-5, MinimapIconGame::Poe1)).contains(QStringLiteral("\ticon = -5\n")));
}

TEST(RarityMarkers, ControllerBlock) {
    // Leaving out magic and unique shows that the block has parts for the given definitions alone,
    // in their order. The icons 196 and 62 don't appear in it, as the controller deals with
    // trackers and not with markers.
    const auto definitions = Gen::GetActiveRarities(Icons(196, std::nullopt, 62, std::nullopt), MinimapIconGame::Poe1);
    const QString block = Gen::BuildCharacterControllerBlock(definitions);
    // On construction the script spawns each tracker that does not exist yet, places it and starts
    // a 0.10 timer. The timer's handler moves the trackers to the object and starts the timer
    // again, which keeps them following. The block begins with a line break and ends without one;
    // Restore relies on that shape when it cuts the block out.
    EXPECT_EQ(block,
              QStringLiteral(
                  "\nclient\n{\n\tStateMachine\n\t{\n\t\tdefine_state = \"tw_rarity_controller_follow\"\n\n"
                  "\t\ton_timer_tw_rarity_controller_follow =\n\t\t{\n"
                  "\t\t\tIfExists( this.tw_normal_monster_tracker, ()\n\t\t\t{\n"
                  "\t\t\t\ttw_normal_monster_tracker.SetLocation( this.GetLocation(), 1 );\n\t\t\t} );\n"
                  "\t\t\tIfExists( this.tw_rare_monster_tracker, ()\n\t\t\t{\n"
                  "\t\t\t\ttw_rare_monster_tracker.SetLocation( this.GetLocation(), 1 );\n\t\t\t} );\n"
                  "\t\t\tStartStateTimer( tw_rarity_controller_follow, 0.10 );\n\t\t}\n\t}\n\n"
                  "\tBaseEvents\n\t{\n\t\ton_construction_complete =\n\t\t{\n"
                  "\t\t\tIfExists( this.tw_normal_monster_tracker, {}, ()\n\t\t\t{\n"
                  "\t\t\t\tthis.tw_normal_monster_tracker = SpawnObject( 'Metadata/MiscellaneousObjects/TWNormalMonsterTracker' );\n"
                  "\t\t\t\ttw_normal_monster_tracker.SetLocation( this.GetLocation(), 1 );\n\t\t\t} );\n"
                  "\t\t\tIfExists( this.tw_rare_monster_tracker, {}, ()\n\t\t\t{\n"
                  "\t\t\t\tthis.tw_rare_monster_tracker = SpawnObject( 'Metadata/MiscellaneousObjects/TWRareMonsterTracker' );\n"
                  "\t\t\t\ttw_rare_monster_tracker.SetLocation( this.GetLocation(), 1 );\n\t\t\t} );\n"
                  "\t\t\tStartStateTimer( tw_rarity_controller_follow, 0.10 );\n\t\t}\n\t}\n}"));
}

// Expects text with bare LF; text that already has CR LF would get a second CR. The parameter is a
// copy, so replacing in place leaves the caller's string alone.
QString Crlf(QString text) { return text.replace(QStringLiteral("\n"), QStringLiteral("\r\n")); }

TEST(RarityMarkers, RestoreRemovesTheToolsBlocksOnly) {
    // Has a client block of its own, which must survive each restore.
    const QString base = QStringLiteral("version 3\n\nclient\n{\n\tBaseEvents\n\t{\n\t}\n}\n");
    const auto all = Gen::GetActiveRarities(Icons(1, 2, 3, 4), MinimapIconGame::Poe1);
    const auto one = Gen::GetActiveRarities(Icons(std::nullopt, 2, std::nullopt, std::nullopt), MinimapIconGame::Poe1);
    const QString current = Gen::BuildCharacterControllerBlock(all);
    const QString legacyMagic = Gen::CharacterControllerBlockWithMagicLegacy();
    const QString legacyRare = Gen::RareMonsterMarkerLegacyBlock();
    // A game client block that opens with StateMachine, before the tool's block.
    const QString gameStateMachine =
        QStringLiteral("\nclient\n{\n\tStateMachine\n\t{\n\t\tdefine_state = \"game_state\"\n\t}\n\n"
                       "\tBaseEvents\n\t{\n\t\ton_construction_complete = { Game(); }\n\t}\n}");
    struct Case {
        const char* name;
        QString text;
        QString restored;
    };
    // What is not part of a block stays: the line break put between the two legacy blocks is still
    // there after both are gone. A block is recognised at a line start, so the last case, joined
    // to the text before it by a space, is left as it is.
    const Case cases[] = {
        {"current block, four trackers", base + current, base},
        {"current block, one tracker, twice", base + Gen::BuildCharacterControllerBlock(one) + current, base},
        {"current block with CR LF", Crlf(base) + Crlf(current), Crlf(base)},
        {"legacy blocks", base + legacyMagic + "\n" + legacyRare, base + "\n"},
        {"legacy rare block with CR LF stays", base + Crlf(legacyRare), base + Crlf(legacyRare)},
        // The legacy magic block has the current block's shape (magic and rare
        // trackers), so the pattern takes it in any line ends.
        {"legacy magic block with CR LF", base + Crlf(legacyMagic), base},
        {"game client with StateMachine, then the tool's block", base + gameStateMachine + current,
         base + gameStateMachine},
        {"game client with StateMachine alone", base + gameStateMachine, base + gameStateMachine},
        {"block not at a line start", TrimEnd(base) + " " + current.mid(1), TrimEnd(base) + " " + current.mid(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Gen::Restore(c.text), c.restored);
    }
    // Restore, then append: exactly one block.
    const QString again = TrimEnd(Gen::Restore(base + current)) + current;
    // The closing quote makes this count blocks: the state name is quoted once per block, in
    // define_state, while the timer lines use it unquoted.
    EXPECT_EQ(again.count(QStringLiteral("tw_rarity_controller_follow\"")), 1);
}

}  // namespace
