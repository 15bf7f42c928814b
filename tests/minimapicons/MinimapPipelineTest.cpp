/*
 * Runs the whole generator over small in-memory archives and checks which paths it sets, what text
 * it stores and which bundles it loads. A run reads a script from the archive, or from overrides
 * that stand in front of it, and puts its results into a ReplacementMap. Several tests turn that
 * map into overrides for a further run, so that output becomes input and repeated text would show.
 * Where a count is checked, it is the sum of the replacements expected from the single steps.
 */
#include "minimapicons/MinimapIconsLocalGenerator.h"

#include "common/gametext/GameTextEncoding.h"
#include "common/gametext/Utf16Bom.h"
#include "core/base/TwError.h"
#include "tests/support/minimap/MinimapFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace tw;
using namespace twtest::minimap;
using Gen = MinimapIconsLocalGenerator;

const std::string kCharacter = "metadata/characters/character.ot";

// Only the normal and rare icons can be set; the other two stay empty and add no files to the
// expected counts.
MinimapIconSettings Settings(std::optional<std::int32_t> normal, std::optional<std::int32_t> rare,
                             std::vector<MinimapIconCustomMarker> markers = {}) {
    return MinimapIconSettings{normal, std::nullopt, rare, std::nullopt, std::move(markers), true, std::nullopt};
}

QString TextOf(const ReplacementMap& map, const std::string& path) {
    const ReplacementMap::Entry* entry = map.Find(path);
    return entry ? DecodeText(entry->bytes) : QString();
}

// The map's entries as overrides, so that a run reads the previous run's output.
SourceOverridesByPath AsOverrides(const ReplacementMap& map) {
    SourceOverridesByPath overrides;
    for (const auto& entry : map) overrides[QString::fromStdString(entry.path)] = entry.bytes.ToVector();
    return overrides;
}

TEST(MinimapPipeline, CharacterScriptEdgeCases) {
    const QString character = CharacterScript();
    // Puts the controller block behind the trimmed script, to stand for a script that an earlier
    // run with the normal icon has changed.
    const QString withBlock =
        TrimEnd(character) + Gen::BuildCharacterControllerBlock(Gen::GetActiveRarities(Settings(196, std::nullopt), MinimapIconGame::Poe1));
    struct Case {
        const char* name;
        QString script;
        MinimapIconSettings settings;
        std::optional<QString> zoom;
        bool characterSet;
        std::int32_t count;
    };
    // The count includes the files of active rarities: in the forced case the character gives 1,
    // and the marker and tracker of the normal rarity give 2. Removing an old block counts as a
    // change, while a zoom already in the script is left alone when no zoom is asked for.
    const Case cases[] = {
        {"no rarity, no zoom: nothing to restore", character, Settings(std::nullopt, std::nullopt), std::nullopt, false, 0},
        {"no rarity, no zoom: an earlier block removed", withBlock, Settings(std::nullopt, std::nullopt), std::nullopt,
         true, 1},
        {"the same block again is forced", withBlock, Settings(196, std::nullopt), std::nullopt, true, 1 + 2},
        {"a zoom of blanks is no zoom", character, Settings(std::nullopt, std::nullopt), QStringLiteral("   "), false, 0},
        {"a zoom alone", character, Settings(std::nullopt, std::nullopt), QStringLiteral("2.0"), true, 1},
        {"an earlier zoom stays without a zoom now", Gen::ApplyPoe1CameraZoom(character, "1.4"),
         Settings(std::nullopt, std::nullopt), std::nullopt, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto archive = BuildMemoryArchive({{kCharacter, Utf8(c.script)}});
        ReplacementMap map;
        EXPECT_EQ(Gen::GenerateAsync(*archive.index, c.settings, map, MinimapIconGame::Poe1, c.zoom), c.count);
        EXPECT_EQ(map.Contains(kCharacter), c.characterSet);
        if (c.characterSet) {
            EXPECT_EQ(map.Find(kCharacter)->bytes[0], 0xFF);  // rewritten as UTF-16 with its mark
        }
    }
}

TEST(MinimapPipeline, WholeRunOverTheStandardFiles) {
    auto archive = BuildMemoryArchive(StandardFiles());
    const QString marker = QStringLiteral("metadata/chests/leaguedeepwater/clamtreasurechest.ot");
    // The three markers take different ways through the run: an enabled ordinary chest, a disabled
    // chest that must leave no marker object, and a Delve path without an extension, which expands
    // to five chests.
    const auto settings = Settings(196, 62,
                                   {{marker, 77, true},
                                    {QStringLiteral("metadata/chests/off.ot"), 5, false},
                                    {QStringLiteral("metadata/chests/delvechests/densefossil"), 323, true}});
    ReplacementMap map;
    const std::int32_t count =
        Gen::GenerateAsync(*archive.index, settings, map, MinimapIconGame::Poe1, QStringLiteral("2.0"));
    // Character, three camera scripts, two rarities (marker and tracker), one
    // marker object, and five virtual Delve chests with their marker objects.
    EXPECT_EQ(count, 1 + 3 + 4 + 1 + 10);
    // The map holds one entry per path, so a path set and counted twice would make the count
    // larger than the size; here both are 19.
    EXPECT_EQ(map.Size(), std::size_t(count));

    const QString character = TextOf(map, kCharacter);
    EXPECT_EQ(character.count(QStringLiteral("define_state = \"tw_rarity_controller_follow\"")), 1);
    EXPECT_EQ(character.count(QStringLiteral("CreateCameraZoomNode(5000.0, 5000.0, 2.0);")), 1);

    // The camera calls are gone while Keep() and both handlers remain, so the pass removes
    // statements and not whole handlers.
    EXPECT_EQ(TextOf(map, "metadata/effects/camera/zoomline.ot"),
              QStringLiteral("version 3\n\nclient\n{\n\tBaseEvents\n\t{\n\t\ton_wake = { Keep(); }\n\t\ton_sleep = {}\n\t}\n}\n"));
    EXPECT_FALSE(TextOf(map, "metadata/effects/camera/qualified.ao").contains(QStringLiteral("Camera")));
    EXPECT_TRUE(map.Contains("metadata/effects/camera/nomark.ot"));
    for (const char* untouched : {"metadata/effects/camera/wordonly.ot", "metadata/effects/camera/notascript.txt",
                                  "data/camera.ot", "metadata/monsters/plain/plain.ot"})
        EXPECT_FALSE(map.Contains(untouched)) << untouched;

    // Of the two trackers made here only the rare one attaches an object. In the second edition
    // the rare tracker does not either, as SecondEditionHasNoCameraPass checks.
    EXPECT_TRUE(TextOf(map, "metadata/miscellaneousobjects/twraremonstertracker.ot").contains(QStringLiteral("AddAttached")));
    EXPECT_FALSE(TextOf(map, "metadata/miscellaneousobjects/twnormalmonstertracker.ot").contains(QStringLiteral("AddAttached")));
    EXPECT_TRUE(map.Contains(Gen::BuildCustomMarkerPath(marker).toStdString()));
    EXPECT_FALSE(map.Contains(Gen::BuildCustomMarkerPath("metadata/chests/off.ot").toStdString()));
    EXPECT_TRUE(map.Contains(Gen::BuildCustomMarkerPath("metadata/chests/delvechests/densefossil").toStdString()));
    EXPECT_TRUE(map.Contains("metadata/chests/delvechests/densefossil.ot"));

    // One bundle per script: each camera candidate's bundle loads once.
    for (const auto& [bundle, loads] : *archive.loads) EXPECT_EQ(loads, 1) << bundle;
}

TEST(MinimapPipeline, SecondRunOverTheOutputSetsTheSameBytes) {
    auto archive = BuildMemoryArchive(StandardFiles());
    const auto settings = Settings(196, 62);
    ReplacementMap first;
    Gen::GenerateAsync(*archive.index, settings, first, MinimapIconGame::Poe1, QStringLiteral("2.0"));
    const SourceOverridesByPath overrides = AsOverrides(first);
    ReplacementMap second;
    Gen::GenerateAsync(*archive.index, settings, second, MinimapIconGame::Poe1, QStringLiteral("2.0"), &overrides);
    // The character is forced; the camera scripts read from the archive again.
    EXPECT_EQ(second.Find(kCharacter)->bytes, first.Find(kCharacter)->bytes);
    // The second run may set fewer files than the first, so the loop goes over its entries and
    // asks only that their bytes match.
    for (const auto& entry : second)
        EXPECT_EQ(entry.bytes, first.Find(entry.path)->bytes) << entry.path;
}

TEST(MinimapPipeline, OverridesReplaceTheArchive) {
    auto archive = BuildMemoryArchive({{kCharacter, Utf8(CharacterScript())}});
    const QString replaced = QStringLiteral("version 3\nPositioned\n{\n}\n");
    SourceOverridesByPath byPath{{QString::fromStdString(kCharacter), EncodeUtf16Bom(replaced)}};
    ReplacementMap map;
    Gen::GenerateAsync(*archive.index, Settings(std::nullopt, std::nullopt), map, MinimapIconGame::Poe1,
                       QStringLiteral("1.4"), &byPath);
    // The text starts with the override's own lines, followed by the inserted handler, so the
    // script came from the override. The empty load list confirms that the archive's copy was not
    // read.
    EXPECT_TRUE(TextOf(map, kCharacter).startsWith(QStringLiteral("version 3\nPositioned\n{\n\ton_initial_position_set")));
    EXPECT_TRUE(archive.loads->empty());

    const VuVereZaz::BundleFile* file = archive.index->TryGetFile(kCharacter);
    SourceOverridesByHash byHash{{file->PathHash, Utf8("by hash")}};
    // The hash override is used when no path overrides are passed. With both given, as in the next
    // check, the path override wins.
    EXPECT_EQ(Gen::ReadBundleFileBytesAsync(*archive.index, *file, nullptr, &byHash), Utf8("by hash"));
    EXPECT_EQ(Gen::ReadBundleFileBytesAsync(*archive.index, *file, &byPath, &byHash), EncodeUtf16Bom(replaced));
}

TEST(MinimapPipeline, MissingCharacterSkipsOnlyItsStep) {
    auto archive = BuildMemoryArchive({{"metadata/effects/camera/zoomline.ot", Utf8(CameraScriptWithLineCalls())}});
    ReplacementMap map;
    // One camera script plus the marker and tracker of the normal rarity: a missing character
    // script is passed over and is not an error.
    EXPECT_EQ(Gen::GenerateAsync(*archive.index, Settings(196, std::nullopt), map, MinimapIconGame::Poe1,
                                 QStringLiteral("2.0")),
              1 + 2);
    EXPECT_FALSE(map.Contains(kCharacter));
}

TEST(MinimapPipeline, ReadFailuresPropagate) {
    auto archive = BuildMemoryArchive(StandardFiles());
    // Every bundle is gone once the index is loaded.
    archive.index->SetBundleResolver([](const std::string& path, std::stop_token) -> std::vector<std::uint8_t> {
        VuVereZaz::Throw(VuVereZaz::ErrorKind::InvalidData, "Damaged bundle " + path + ".");
    });
    ReplacementMap map;
    // A read error has to leave GenerateAsync as a TwError. If it were swallowed, the caller would
    // go on with an incomplete set of replacements.
    EXPECT_THROW(Gen::GenerateAsync(*archive.index, Settings(196, std::nullopt), map, MinimapIconGame::Poe1,
                                    QStringLiteral("2.0")),
                 VuVereZaz::TwError);
}

TEST(MinimapPipeline, SecondEditionHasNoCameraPass) {
    auto archive = BuildMemoryArchive(StandardFiles());
    ReplacementMap map;
    Gen::GenerateAsync(*archive.index, Settings(std::nullopt, 5), map, MinimapIconGame::Poe2, QStringLiteral("2.0"));
    EXPECT_FALSE(map.Contains("metadata/effects/camera/zoomline.ot"));
    // Here Positioned sits one tab deep inside another block, while the first game's script in
    // OverridesReplaceTheArchive has it at the top level.
    EXPECT_TRUE(TextOf(map, kCharacter).contains(QStringLiteral("\n\tPositioned\n\t{\n\t\ton_initial_position_set")));
    EXPECT_FALSE(TextOf(map, "metadata/miscellaneousobjects/twraremonstertracker.ot").contains(QStringLiteral("AddAttached")));
}

TEST(MinimapPipeline, AddTextReplacement) {
    ReplacementMap map;
    // The arguments after the path are the old text, the new text and the force flag. Equal texts
    // add nothing unless forced, and the return value is the number of entries set, 0 or 1.
    EXPECT_EQ(Gen::AddTextReplacement(map, "a.ot", "x", "x", false), 0);
    EXPECT_TRUE(map.Empty());
    EXPECT_EQ(Gen::AddTextReplacement(map, "a.ot", "x", "x", true), 1);
    EXPECT_EQ(Gen::AddTextReplacement(map, "b.ot", "x", "y\r\n", false), 1);
    EXPECT_EQ(map.Find("b.ot")->bytes, EncodeUtf16Bom(QStringLiteral("y\r\n")));  // line ends kept
}

}  // namespace

namespace {

// The archive as an apply after these runs would leave it: later maps win.
SourceOverridesByPath Merged(std::initializer_list<const ReplacementMap*> maps) {
    SourceOverridesByPath overrides;
    // The order of the list matters: a path present in two maps keeps the bytes of the later one,
    // and a path that only an earlier run set is still there.
    for (const ReplacementMap* map : maps)
        for (const auto& entry : *map) overrides[QString::fromStdString(entry.path)] = entry.bytes.ToVector();
    return overrides;
}

// Gives the same six targets switched on or off, so the clean-up run meets exactly the scripts
// that the earlier runs changed.
std::vector<MinimapIconCustomMarker> StabilityMarkers(bool enabled) {
    const char* const paths[] = {"metadata/monsters/living/living.ot",
                                 "metadata/monsters/noclient/noclient.ot",
                                 "metadata/monsters/animated/animated.ot",
                                 "metadata/chests/leaguedeepwater/goldtreasurechest.ot",
                                 "metadata/chests/leaguedeepwater/clamtreasurechest.ot",
                                 "metadata/chests/leaguedeepwater/bottleditemchest.ot"};
    std::vector<MinimapIconCustomMarker> markers;
    for (const char* path : paths) markers.push_back({QString::fromLatin1(path), 40, enabled});
    return markers;
}

}  // namespace

TEST(MinimapPipeline, RunsOverTheirOwnOutputSettle) {
    auto archive = BuildMemoryArchive(MarkerTargetFiles());
    const auto on = Settings(std::nullopt, std::nullopt, StabilityMarkers(true));
    // Three runs are needed: the first writes into untouched scripts, the second may still rewrite
    // its own output, and the third must find nothing left to change in a target.
    ReplacementMap first, second, third;
    Gen::GenerateAsync(*archive.index, on, first, MinimapIconGame::Poe1, std::nullopt);
    const auto afterFirst = Merged({&first});
    Gen::GenerateAsync(*archive.index, on, second, MinimapIconGame::Poe1, std::nullopt, &afterFirst);
    // The second run may leave out a path whose text is unchanged, so the first map has to stay
    // underneath.
    const auto afterSecond = Merged({&first, &second});
    Gen::GenerateAsync(*archive.index, on, third, MinimapIconGame::Poe1, std::nullopt, &afterSecond);

    for (const MinimapIconCustomMarker& marker : StabilityMarkers(true)) {
        const std::string target = marker.Path->toStdString();
        SCOPED_TRACE(target);
        ASSERT_TRUE(first.Contains(target));
        EXPECT_FALSE(third.Contains(target));  // the last run sets no target script
        const QString c = Gen::BuildCustomConstructionStatements(*marker.Path, false);
        // Compares the counts after one run and after two: equal numbers show that the second run
        // did not add further copies of its statements.
        const QString once = DecodeText(first.Find(target)->bytes);
        const QString settled = DecodeText(afterSecond.at(*marker.Path));
        EXPECT_EQ(settled.count(c), once.count(c));
        EXPECT_EQ(settled.count(QStringLiteral("HideMinimapIcon();")), once.count(QStringLiteral("HideMinimapIcon();")));
        EXPECT_EQ(settled.count(QStringLiteral("define_state = \"") + Gen::BuildCustomMarkerFollowState(*marker.Path)),
                  once.count(QStringLiteral("define_state = \"") + Gen::BuildCustomMarkerFollowState(*marker.Path)));
    }
    EXPECT_EQ(DecodeText(afterSecond.at("metadata/chests/leaguedeepwater/bottleditemchest.ot"))
                  .count(QStringLiteral("//item_drop_delay")),
              1);

    // Switched off, the targets keep nothing that names the marker.
    const auto off = Settings(std::nullopt, std::nullopt, StabilityMarkers(false));
    ReplacementMap cleaned;
    Gen::GenerateAsync(*archive.index, off, cleaned, MinimapIconGame::Poe1, std::nullopt, &afterSecond);
    for (const MinimapIconCustomMarker& marker : StabilityMarkers(false)) {
        const std::string target = marker.Path->toStdString();
        SCOPED_TRACE(target);
        // No entry means that the run left the script as it was, so the text to check is then the
        // one it read.
        const ReplacementMap::Entry* entry = cleaned.Find(target);
        const QString text = entry ? DecodeText(entry->bytes) : DecodeText(afterSecond.at(*marker.Path));
        EXPECT_FALSE(text.contains(Gen::BuildCustomMarkerVariable(*marker.Path)));
        EXPECT_FALSE(cleaned.Contains(Gen::BuildCustomMarkerPath(*marker.Path).toStdString()));
    }
}

TEST(MinimapPipeline, DeepwaterBaseReadOnlyForEnabledDeepwaterMarkers) {
    const std::string basePath = "metadata/terrain/leagues/deepwater/objects/deepwaterinteractableobjectbase.ot";
    const QString gold = QStringLiteral("metadata/chests/leaguedeepwater/goldtreasurechest.ot");
    const auto withGold = Settings(std::nullopt, std::nullopt, {{gold, 5, true}});
    // This clean-up statement is placed in the base script beforehand, so that the enabled run has
    // something to remove.
    const QString old = Gen::BuildPoe1DeepwaterInheritedBaseCleanupStatement(withGold);

    auto archive = BuildMemoryArchive(MarkerTargetFiles(old));
    const std::string bundle = archive.index->TryGetFile(basePath)->Bundle->Path;
    ReplacementMap map;
    Gen::GenerateAsync(*archive.index, Settings(std::nullopt, std::nullopt, {{gold, 5, false}}), map,
                       MinimapIconGame::Poe1, std::nullopt);
    // A disabled marker must not cost a read of the base's bundle: the bundle has no load count at
    // all, and the base is not set.
    EXPECT_EQ(archive.loads->count(bundle), 0u);
    EXPECT_FALSE(map.Contains(basePath));

    // Uses the same archive and map again. The bundle had no loads before, so the count of 1
    // belongs to this run alone.
    Gen::GenerateAsync(*archive.index, withGold, map, MinimapIconGame::Poe1, std::nullopt);
    EXPECT_EQ(archive.loads->at(bundle), 1);
    EXPECT_FALSE(TextOf(map, basePath).contains(QStringLiteral("tw_custom_minimap_marker_")));
}

TEST(MinimapPipeline, SharedTargetEndsWithTheLaterMarker) {
    auto archive = BuildMemoryArchive(MarkerTargetFiles());
    const QString first = QStringLiteral("metadata/monsters/living/living.ot");
    const QString second = QStringLiteral("metadata/monsters/living/other.ot");  // its sibling is living.ot
    ReplacementMap map;
    Gen::GenerateAsync(*archive.index, Settings(std::nullopt, std::nullopt, {{first, 5, true}, {second, 6, true}}), map,
                       MinimapIconGame::Poe1, std::nullopt);
    // Both markers target living.ot, and the map holds one text per path, so the later marker
    // decides what remains: the text names the second marker's variable and no longer the first's.
    const QString text = TextOf(map, first.toStdString());
    EXPECT_TRUE(text.contains(Gen::BuildCustomMarkerVariable(second)));
    EXPECT_FALSE(text.contains(Gen::BuildCustomMarkerVariable(first)));
}
