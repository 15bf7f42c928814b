/*
 * Pins the script text that the generator writes into marker targets, and the patterns that find
 * and remove text written in earlier forms. Whole blocks are compared with checked-in text files,
 * while smaller builders are checked against one another. Further tests cover which states of a
 * chest script get a cleanup handler, and the exact lengths of the skip-marker texts. The
 * functions under test work on strings, so no archive is built here.
 */
#include "minimapicons/MinimapIconsLocalGenerator.h"

#include "common/gamescript/SkipGlobalMarkerTexts.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

namespace {

using namespace tw;
using Gen = MinimapIconsLocalGenerator;

const std::filesystem::path kDataDir = TW_MINIMAP_TEST_DATA;
const QString kDeepwater = QStringLiteral("metadata/chests/leaguedeepwater/");

// A chest with all three cleanup components and two shared states.
const QString kChestContent = QStringLiteral(
    "version 3\n\nChest\n{\n\ton_open = { }\n}\n\nTransitionable\n{\n}\n\nclient\n{\n\tStateMachine\n\t{\n"
    "\t\tdefine_shared_state = \"activated; take\"\n\t}\n\n\tInteractionAction\n\t{\n\t}\n}\n");

// Joins five generated texts under titled separators into one string, the layout of the golden
// files. The section order and the newline after each text are part of that layout, so changing
// either means changing the files too.
QString GoldenSections(const QString& path) {
    QString out;
    const std::pair<const char*, QString> sections[] = {
        {"ControllerBlock", Gen::BuildCustomObjectControllerBlock(path, false)},
        {"ControllerBlockInsideLife", Gen::BuildCustomObjectControllerBlock(path, true)},
        {"LegacyControllerBodyInsideLife", Gen::BuildLegacyCustomObjectControllerBody(path, true)},
        {"ChestCleanupBody", Gen::BuildCustomChestCleanupBody(kChestContent, path, true)},
        {"LegacyChestCleanupBody", Gen::BuildLegacyCustomChestCleanupBody(path)},
    };
    for (const auto& [title, text] : sections)
        out += QStringLiteral("=== ") + QLatin1String(title) + QStringLiteral(" ===\n") + text + QLatin1Char('\n');
    return out;
}

TEST(MarkerTexts, GoldenTextsForFourKindsOfTarget) {
    const std::pair<const char*, QString> cases[] = {
        {"clamtreasurechest", kDeepwater + "clamtreasurechest.ot"},
        {"deepwaterchestbase", kDeepwater + "deepwaterchestbase.ot"},
        {"densefossilchest", QStringLiteral("metadata/chests/delvechests/densefossilchest")},
        {"monster", QStringLiteral("metadata/monsters/testmonster/testmonster.ot")},
    };
    for (const auto& [name, path] : cases) {
        SCOPED_TRACE(name);
        // The file's bytes are compared with UTF-8 text, so a line-end conversion of the golden
        // files would fail the test.
        const auto golden = twtest::ReadFile(kDataDir / "marker-texts" / (std::string(name) + ".txt"));
        EXPECT_EQ(GoldenSections(path).toStdString(), std::string(golden.begin(), golden.end()));
    }
}

TEST(MarkerTexts, FormsChosenByThePath) {
    const QString clam = kDeepwater + "clamtreasurechest.ot";
    const QString base = kDeepwater + "deepwaterchestbase.ot";
    const QString baseVariable = Gen::BuildCustomMarkerVariable(base);

    const QString s = Gen::BuildInheritedDeepwaterBaseMarkerSuppressionStatements(clam);
    // A chest in the Deepwater folder also deletes the marker of the shared base script, so the
    // statement is built from the base's path and carries the base's variable, not the chest's
    // own.
    EXPECT_EQ(s, "\t\t\t\t" + Gen::BuildCustomLifeDeleteStatement(base) + "\n");
    EXPECT_TRUE(s.contains(baseVariable));
    EXPECT_TRUE(Gen::BuildCustomPermanentDeleteStatement(clam).startsWith(QStringLiteral("\t\t\t\tthis.") + baseVariable));
    EXPECT_TRUE(Gen::BuildCustomObjectControllerBody(clam).contains(QStringLiteral("IfState( activated, 1, ()")));

    EXPECT_EQ(Gen::BuildInheritedDeepwaterBaseMarkerSuppressionStatements(base), QString());
    EXPECT_EQ(Gen::BuildInheritedDeepwaterBaseMarkerSuppressionStatements("metadata/monsters/a/a.ot"), QString());

    // The Delve form wraps the basic form, which opens with an empty line when $S is empty.
    const QString delve = QStringLiteral("metadata/chests/delvechests/densefossilchest");
    const QString v = Gen::BuildCustomMarkerVariable(delve);
    const QString timer = Gen::BuildCustomMarkerFollowTimerBody(delve, v, Gen::BuildCustomMarkerFollowState(delve));
    EXPECT_TRUE(timer.startsWith(QStringLiteral("\t\t\tIfState( delve_chest_open, 1, ()\n\t\t\t{\n\t\t\t\tthis.") + v));
    EXPECT_TRUE(timer.contains(QStringLiteral("\t\t\t}, ()\n\t\t\t{\n\n\t\t\tIfExists( this.") + v));

    EXPECT_EQ(Gen::BuildCustomTemporaryDeleteStatement(delve), Gen::BuildLegacyCustomLifeDeleteStatement(delve));
    // The life form sets the deleted flag first and then runs the temporary delete. The temporary
    // form alone does not touch the flag.
    EXPECT_EQ(Gen::BuildCustomLifeDeleteStatement(delve),
              "this." + Gen::BuildCustomMarkerDeletedVariable(delve) + " = true; " +
                  Gen::BuildCustomTemporaryDeleteStatement(delve));
}

TEST(MarkerTexts, ChestCleanupOnlyForChestsAndStatesOnlyWhenAsked) {
    // The path alone decides whether there is any cleanup: a monster path gives nothing even when
    // the script has a Chest block. The flag then decides about states, so with false no
    // StateMachine appears although two of the contents have one.
    const QString contents[] = {QString(), kChestContent, QStringLiteral("Chest\n{\n}\nStateMachine\n{\n}")};
    for (const QString& content : contents) {
        EXPECT_EQ(Gen::BuildCustomChestCleanupBody(content, "metadata/monsters/a/a.ot", true), QString());
        EXPECT_EQ(Gen::BuildCustomChestCleanupBody(content, "metadata/monsters/a/a.ot", false), QString());
        EXPECT_FALSE(Gen::BuildCustomChestCleanupBody(content, kDeepwater + "clamtreasurechest.ot", false)
                         .contains(QStringLiteral("StateMachine")));
    }
    EXPECT_EQ(Gen::BuildLegacyCustomChestCleanupBody("metadata/monsters/a/a.ot"), QString());
}

TEST(MarkerTexts, StateSelection) {
    const QString statement = QStringLiteral("X();");
    // The state take gets two handlers, one for value 1 and one for value 2; an ordinary state
    // such as opened gets only the first. The name is compared without regard to case.
    EXPECT_EQ(Gen::BuildStateCleanupEvents("take", statement),
              (ScriptEventList{{"on_or_create_state_take_1", statement}, {"on_state_take_2", statement}}));
    EXPECT_EQ(Gen::BuildStateCleanupEvents("TAKE", statement).size(), 2u);
    EXPECT_EQ(Gen::BuildStateCleanupEvents("opened", statement), (ScriptEventList{{"on_or_create_state_opened_1", statement}}));

    // Names are split at semicolons, tabs, line breaks and spaces, and the empty pieces from ';;'
    // are dropped. Both declarations contribute, whatever their letter case or the spacing around
    // '='.
    EXPECT_EQ(Gen::ExtractSharedStates(QStringLiteral(
                  "DEFINE_SHARED_STATE = \"a;b\tc\r\n d;;\"\nx\ndefine_shared_state=\"e\"")),
              (std::vector<QString>{"a", "b", "c", "d", "e"}));

    struct Case {
        const char* name;
        QString path;
        QString text;
        std::vector<QString> states;
    };
    const QString hides = QStringLiteral("on_or_create_state_glow_1 = { Foo(); HideMinimapIcon(); }");
    // A state must be declared shared and also be an opening state, one special to the path, or
    // one whose handler hides the icon: with 'glow; dim' only glow has such a handler, so dim is
    // left out. In the sorted case '_' follows the letters, which is the order of upper-case codes
    // ('B' 66, '_' 95) and not of lower-case ones ('b' 98).
    const Case cases[] = {
        {"activated on a Deepwater chest", kDeepwater + "x.ot", "define_shared_state = \"Activated\"", {"activated"}},
        {"activated elsewhere is an opening state too", "metadata/chests/x.ot", "define_shared_state = \"activated\"",
         {"activated"}},
        {"located only on a Deepwater anchor",
         "metadata/terrain/leagues/deepwater/objects/deepwateranchorbase.ot", "define_shared_state = \"located\"",
         {"located"}},
        {"located elsewhere", "metadata/chests/x.ot", "define_shared_state = \"located\"", {}},
        {"a state whose handler hides the icon", "metadata/chests/x.ot",
         "define_shared_state = \"glow; dim\"\n" + hides, {"glow"}},
        {"a state that is not shared", "metadata/chests/x.ot", hides, {}},
        {"sorted, '_' after the letters", "metadata/chests/x.ot",
         "define_shared_state = \"take open_b openb door_opened\"\non_state_open_b_1 = { HideMinimapIcon(); }\n"
         "on_state_openb_1 = { HideMinimapIcon( ); }",
         {"door_opened", "openb", "open_b", "take"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Gen::GetCustomChestCleanupStates(c.text, c.path), c.states);
    }
    EXPECT_TRUE(Gen::HasSharedState("define_shared_state = \"Take\"", "take"));
    // The call must stand inside the handler's own braces; a later call elsewhere in the script
    // does not count.
    EXPECT_FALSE(Gen::StateHidesMinimapIcon("on_state_glow_1 = { }\nHideMinimapIcon();", "glow"));
    EXPECT_FALSE(Gen::StateHidesMinimapIcon("on_state_g.w_1 = { HideMinimapIcon(); }", "g+w"));  // escaped
}

TEST(MarkerTexts, RemovalPatternsTakeEarlierFormsOnly) {
    const QString v = QStringLiteral("tw_custom_minimap_marker_0a1b2c3d4e5f");
    const QString legacyDelete = "IfExists( this." + v + ", () { " + v + ".Delete(); } ); ";
    struct Case {
        const char* name;
        QString (*remove)(const QString&);
        QString text;
        QString left;
    };
    // The state and interaction cases take the tabs before the handler and one line end, so 'a'
    // and 'b' keep a single line break between them. The spawned-dead case takes the line break in
    // front, so nothing is left between them. In the last case all but IfExists is upper-cased, so
    // the pattern has to ignore case there.
    const Case cases[] = {
        {"state handler hiding the icon", &Gen::RemoveGeneratedStateCleanupEvents,
         "a\n\t\ton_state_activated_1 = { HideMinimapIcon(); }\nb", "a\nb"},
        {"state handler naming a marker", &Gen::RemoveGeneratedStateCleanupEvents,
         "a\n\t\ton_state_open_2 = { this." + v + " = null; }\r\nb", "a\nb"},
        {"interaction handler", &Gen::RemoveGeneratedInteractionCleanupEvents,
         "a\n\ton_interaction_stopped = { Foo(); " + v + ".Delete(); }\nb", "a\nb"},
        {"spawned-dead handler", &Gen::RemoveLegacySpawnedDeadCustomDelete,
         "a\r\n\ton_spawned_dead = { IfExists( this." + v + ", () { " + v + ".Delete(); } ); }b", "ab"},
        {"legacy delete, any case", &Gen::RemoveLegacyCustomMarkerDeleteStatements,
         "a" + legacyDelete.toUpper().replace("IFEXISTS", "IfExists") + "b", "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.remove(c.text), c.left);
    }

    // The current statements are never taken.
    const QString path = QStringLiteral("metadata/chests/leaguedeepwater/clamtreasurechest.ot");
    // Puts the current delete forms inside handlers named like the generated ones. A pattern that
    // matched by handler name alone would strip text that is still valid.
    const QString current = "\t\ton_or_create_state_take_1 = { " + Gen::BuildCustomPermanentDeleteStatement(path) +
                            " }\n\t\ton_state_take_2 = { " + Gen::BuildCustomTemporaryDeleteStatement(path) + " }\n" +
                            "\ton_interaction_stopped = { " + Gen::BuildCustomLifeDeleteStatement(path) + " }\n";
    for (const auto remove : {&Gen::RemoveGeneratedStateCleanupEvents, &Gen::RemoveGeneratedInteractionCleanupEvents,
                              &Gen::RemoveLegacySpawnedDeadCustomDelete, &Gen::RemoveLegacyCustomMarkerDeleteStatements})
        EXPECT_EQ(remove(current), current);
}

TEST(MarkerTexts, SkipTextLengths) {
    EXPECT_EQ(SkipGlobalMarkerBlockTemplate().size(), 172);
    EXPECT_EQ(LegacySkipGlobalMarkerBlockTemplate().size(), 93);
    EXPECT_EQ(SkipGlobalMarkerStatementTail().size(), 495u);
    const QString variable = QStringLiteral("tw_minimap_icons_skip_global_marker");
    // The placeholder is 17 characters long and occurs twice in the template. The real name has
    // 35, so the length grows by 2 * 18, from 172 to 208.
    EXPECT_EQ(BuildSkipGlobalMarkerBlock().size(), 172 + 2 * (variable.size() - 17));
    EXPECT_EQ(BuildPoe2GlobalMarkerSkipBlock(), BuildSkipGlobalMarkerBlock());
    // The current block ends with the whole legacy block, so a plain search for the legacy text
    // also hits inside the current one. Code that looks for the old form has to tell the two
    // apart.
    EXPECT_TRUE(BuildSkipGlobalMarkerBlock().endsWith(BuildLegacySkipGlobalMarkerBlock()));
    EXPECT_FALSE(BuildSkipGlobalMarkerBlock().contains(QStringLiteral("__")));
    EXPECT_EQ(BuildLegacySkipGlobalMarkerStatement(), "this." + variable + " = true;");
    EXPECT_EQ(BuildSkipGlobalMarkerStatement(), BuildSkipGlobalMarkerStatement(variable));
    EXPECT_TRUE(BuildSkipGlobalMarkerStatement().startsWith("this." + variable + " = this; IfExists("));
    // This form keeps the unreplaced placeholder: 'this.' is 5, the placeholder 17 and the tail
    // 495, which makes 517.
    EXPECT_EQ(BuildMalformedSkipGlobalMarkerStatement().size(), 5 + 17 + 495);
    EXPECT_TRUE(BuildMalformedSkipGlobalMarkerStatement().startsWith(QStringLiteral("this.__SKIP_VARIABLE__ = this;")));
}

}  // namespace
