/*
 * Runs the pass that puts a skip statement into .ot object texts, and the generator around it, on
 * small in-memory archives. The first test feeds the pass texts with earlier or malformed forms of
 * the statement, then feeds its output back in, and expects the same two statements both times.
 * The second runs the generator for both editions on one archive and compares which paths land in
 * the ReplacementMap, where the output is collected.
 */
#include "minimapicons/MinimapIconsLocalGenerator.h"

#include "common/gamescript/SkipGlobalMarkerTexts.h"
#include "common/gametext/GameTextEncoding.h"
#include "tests/support/minimap/DatBuilder.h"
#include "tests/support/minimap/MinimapFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace tw;
using namespace twtest::minimap;
using Gen = MinimapIconsLocalGenerator;

const QString kStatement = BuildSkipGlobalMarkerStatement();

TEST(Poe2Exclusions, InjectedOnceWhateverEarlierVersionsWrote) {
    // Has both event blocks already, one with a handler and one empty. The A(); inside the handler
    // also marks the spot where the malformed statement is spliced in below.
    const QString withBlocks = QStringLiteral("version 3\n\nBaseEvents\n{\n\ton_construction_complete = { A(); }\n}\n\n"
                                              "client\n{\n\tBaseEvents\n\t{\n\t}\n}\n");
    struct Case {
        const char* name;
        QString text;
    };
    const Case cases[] = {
        {"legacy block and statement", "version 3" + BuildLegacySkipGlobalMarkerBlock() + "\n" +
                                           "BaseEvents\n{\n\ton_wake = { " + BuildLegacySkipGlobalMarkerStatement() + " }\n}\n"},
        {"the current skip block", "version 3\n" + BuildSkipGlobalMarkerBlock()},
        {"the malformed statement", withBlocks.left(withBlocks.indexOf("A();")) + BuildMalformedSkipGlobalMarkerStatement() +
                                        withBlocks.mid(withBlocks.indexOf("A();"))},
        {"no BaseEvents, no client", QStringLiteral("version 3\nextends \"nothing\"\n")},
        {"blocks of its own", withBlocks},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto archive = BuildMemoryArchive({{"metadata/effects/spells/monk_bell/tempest_bell.ot", Utf8(c.text)},
                                           {"metadata/effects/spells/other.ot", Utf8(c.text)}});
        ReplacementMap first;
        // Both files hold the same text, so a count of 1 shows that the path decides which file is
        // changed, not the content.
        EXPECT_EQ(Gen::AddPoe2GlobalMarkerSkipExclusionsAsync(*archive.index, first, nullptr, nullptr), 1);
        const QString once = DecodeText(first.Find("metadata/effects/spells/monk_bell/tempest_bell.ot")->bytes);
        // Earlier forms have to be removed, not just joined by the current one.
        EXPECT_FALSE(once.contains(BuildLegacySkipGlobalMarkerStatement()));
        EXPECT_FALSE(once.contains(QStringLiteral("__SKIP_VARIABLE__")));
        EXPECT_FALSE(once.contains(QStringLiteral("this.tw_minimap_icons_skip_global_marker = true;")));
        // Once at the top level and once in the client part.
        EXPECT_EQ(once.count(kStatement), 2);

        // Hands the first run's output to the second as the source for this path, in place of the
        // archive's text, to show that repeating the pass adds nothing.
        SourceOverridesByPath overrides{{QStringLiteral("metadata/effects/spells/monk_bell/tempest_bell.ot"),
                                         first.Find("metadata/effects/spells/monk_bell/tempest_bell.ot")->bytes.ToVector()}};
        ReplacementMap second;
        Gen::AddPoe2GlobalMarkerSkipExclusionsAsync(*archive.index, second, &overrides, nullptr);
        const ReplacementMap::Entry* again = second.Find("metadata/effects/spells/monk_bell/tempest_bell.ot");
        // No entry means that the second run had nothing to change, which counts as the expected
        // 2; an entry must still hold exactly two statements.
        EXPECT_EQ(again ? DecodeText(again->bytes).count(kStatement) : 2, 2);
    }

    // With no blocks to extend, both are created: BaseEvents at the top level, and another inside
    // a new client part.
    EXPECT_EQ(Gen::InjectPoe2GlobalMarkerSkipEvents(QStringLiteral("version 3\n")),
              "version 3\n\nBaseEvents\n{\n\ton_construction_complete = { " + kStatement + " }\n}\n\nclient\n{\n\n\t"
              "BaseEvents\n\t{\n\t\ton_construction_complete = { " + kStatement + " }\n\t}\n}");
}

TEST(Poe2Exclusions, SecondEditionRun) {
    auto files = MarkerTargetFiles();
    // Lies in a subfolder of frostwall, so the pass must also reach files deeper down.
    files.push_back({"metadata/miscellaneousobjects/frostwall/deep/wall.ot", Utf8(QStringLiteral("version 3\n"))});
    files.push_back({"data/chests.datc64", DatBuilder().Add({u"metadata/chests/leaguedeepwater/deepwaterchestmaps", 1, 0}).Build()});
    // A table with just a row count; the icons 5, 7 and 9 used below stay well under its 300 rows.
    files.push_back({"data/minimapicons.datc64", DatBuilder().RowCountOnly(300).Build()});
    auto archive = BuildMemoryArchive(files);
    // One marker points at a deepwater chest and one at a Delve path, so that the checks below can
    // tell which passes ran for them.
    const MinimapIconSettings settings{std::nullopt, std::nullopt, 5, std::nullopt,
                                       std::vector<MinimapIconCustomMarker>{
                                           {"metadata/chests/leaguedeepwater/deepwaterchestbase.ot", 7, true},
                                           {"metadata/chests/delvechests/densefossil", 9, true}},
                                       true, std::nullopt};
    ReplacementMap map;
    // The map is read directly after the call, so despite its name the work has to be finished on
    // return.
    Gen::GenerateAsync(*archive.index, settings, map, MinimapIconGame::Poe2, QStringLiteral("2.0"));
    EXPECT_TRUE(map.Contains("metadata/miscellaneousobjects/frostwall/deep/wall.ot"));  // the exclusion pass
    EXPECT_FALSE(map.Contains("metadata/effects/camera/zoomline.ot"));                 // no camera pass
    EXPECT_FALSE(map.Contains("data/chests.datc64"));                                  // no chest table
    EXPECT_FALSE(map.Contains("metadata/terrain/leagues/deepwater/objects/deepwaterinteractableobjectbase.ot"));
    EXPECT_FALSE(map.Contains("metadata/chests/delvechests/densefossilchest.ot"));      // no Delve objects
    // The second edition writes a marker object even for a virtual Delve path.
    EXPECT_TRUE(map.Contains(Gen::BuildCustomMarkerPath("metadata/chests/delvechests/densefossil").toStdString()));

    // Same archive and settings with a fresh map, so the edition alone explains the reversed
    // results: the chest table is written and the wall is left alone.
    ReplacementMap first;
    Gen::GenerateAsync(*archive.index, settings, first, MinimapIconGame::Poe1, std::nullopt);
    EXPECT_TRUE(first.Contains("data/chests.datc64"));
    EXPECT_FALSE(first.Contains("metadata/miscellaneousobjects/frostwall/deep/wall.ot"));
}

}  // namespace
