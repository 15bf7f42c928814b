/*
 * Covers the chest families that need more than the general marker injection. For Deepwater chests
 * it checks that cleanup statements left in the shared base object are stripped again and that the
 * bottled item chest's drop delay is commented out once. For Delve chests it checks the object
 * text built from a template and then a full generator run, where one marker must yield a whole
 * family of files and a path with dot segments must yield none.
 */
#include "minimapicons/MinimapIconsLocalGenerator.h"

#include "common/gametext/GameTextEncoding.h"
#include "tests/support/minimap/MinimapFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace tw;
using namespace twtest::minimap;
using Gen = MinimapIconsLocalGenerator;

const QString kDeepwater = QStringLiteral("metadata/chests/leaguedeepwater/");

MinimapIconSettings WithMarkers(std::vector<MinimapIconCustomMarker> markers) {
    return MinimapIconSettings{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::move(markers), true,
                               std::nullopt};
}

TEST(DeepwaterDelve, DeepwaterBaseStatement) {
    // A disabled marker must not switch the Deepwater handling on.
    EXPECT_FALSE(Gen::HasPoe1DeepwaterCustomMarkers(WithMarkers({{kDeepwater + "x.ot", 5, false}})));
    // Only the gold chest counts here. The base gets its statement although no marker names it,
    // and the monster contributes nothing.
    const auto settings = WithMarkers({{kDeepwater + "GoldTreasureChest.ot", 5, true}, {"metadata/monsters/a.ot", 5, true}});
    EXPECT_TRUE(Gen::HasPoe1DeepwaterCustomMarkers(settings));
    // The base's statement sorts before the gold chest's.
    EXPECT_EQ(Gen::BuildPoe1DeepwaterInheritedBaseCleanupStatement(settings),
              Gen::BuildCustomLifeDeleteStatement(kDeepwater + "deepwaterchestbase.ot") +
                  Gen::BuildCustomLifeDeleteStatement(kDeepwater + "GoldTreasureChest.ot"));

    const QString statement = Gen::BuildPoe1DeepwaterInheritedBaseCleanupStatement(settings);
    // The fixture puts the statement into the base object as if left from an earlier run.
    // Processing takes it out and keeps the neighbouring Keep() call, even though the markers are
    // still enabled.
    const QString base = DeepwaterInteractableBaseWithOldStatement(statement);
    EXPECT_EQ(Gen::ProcessPoe1DeepwaterInteractableObjectBaseContent(base, settings),
              // The pattern's trailing \s* takes the next line's indentation too.
              QStringLiteral("version 3\n\nclient\n{\n\tStateMachine\n\t{\non_state_located_1 = { Keep(); }\n\t}\n}"));
    // Nothing to remove: only the white space at the end goes.
    EXPECT_EQ(Gen::RemovePoe1DeepwaterInteractableObjectBaseCleanup(QStringLiteral("a\n\n"), statement), QStringLiteral("a"));
}

TEST(DeepwaterDelve, BottledChestCommentedOnce) {
    const QString bottle = kDeepwater + "bottleditemchest.ot";
    const QString once = Gen::CommentPoe1BottledItemDropDelay(BottledItemChest(), bottle);
    EXPECT_TRUE(once.contains(QStringLiteral("\n\t//item_drop_delay = 1.5\n")));
    // Patching may meet its own output, so a line already commented must not gain a second pair of
    // slashes.
    EXPECT_EQ(Gen::CommentPoe1BottledItemDropDelay(once, bottle), once);
    EXPECT_EQ(Gen::CommentPoe1BottledItemDropDelay(once, "\\METADATA\\Chests\\LeagueDeepwater\\BottledItemChest.ot"), once);
    // Another chest in the same folder keeps its text unchanged.
    EXPECT_EQ(Gen::CommentPoe1BottledItemDropDelay(BottledItemChest(), kDeepwater + "other.ot"), BottledItemChest());
}

TEST(DeepwaterDelve, VirtualDelveChests) {
    const QString chest = QStringLiteral("metadata/chests/delvechests/densefossilchest");
    const QString text = Gen::BuildPoe1VirtualDelveChestText(chest);
    EXPECT_TRUE(text.startsWith(QStringLiteral(
        "version 3\nextends \"Metadata/Chests/DelveChests/DelveChestBase\"\n\nclient\n{\tStateMachine\n")));
    EXPECT_TRUE(text.endsWith("\n" + Gen::BuildPoe1VirtualDelveOpenCleanupBlock(chest) + "\n"));
    EXPECT_TRUE(text.contains(QStringLiteral("IfState( delve_chest_open, 1, ()")));
    EXPECT_TRUE(text.contains("\t\ton_sleep = { " + Gen::BuildCustomTemporaryDeleteStatement(chest) + " }"));
    // A dollar sign left in the text would mean that a template placeholder was not filled.
    EXPECT_FALSE(text.contains(QLatin1Char('$')));
    EXPECT_EQ(DecodeText(Gen::BuildPoe1VirtualDelveChestContent(chest)), text);

    auto archive = BuildMemoryArchive(MarkerTargetFiles());
    ReplacementMap map;
    // The three markers cover an alias family, a path that climbs out of its folder and an
    // ordinary target. They share one run to show that the bad path does not stop the others.
    const auto settings = WithMarkers({{"metadata/chests/delvechests/densefossil", 323, true},
                                       {"metadata/chests/delvechests/../../../x/evil", 5, true},
                                       {"metadata/monsters/plain/plain.ot", 9, true}});
    Gen::GenerateAsync(*archive.index, settings, map, MinimapIconGame::Poe1, std::nullopt);
    const char* const family[] = {"densefossil", "densefossilchest", "densefossilchestdynamite", "hardmodedensefossil",
                                  "hardmodedensefossilexplore"};
    for (const char* name : family) {
        const QString target = QStringLiteral("metadata/chests/delvechests/") + name;
        // Each family member gets two entries: its own object under the name with .ot, and a
        // marker object whose id comes from the name without .ot. Both must use the same spelling,
        // or the chest would refer to a marker that does not exist.
        EXPECT_EQ(map.Find((target + ".ot").toStdString())->bytes, Gen::BuildPoe1VirtualDelveChestContent(target)) << name;
        EXPECT_EQ(map.Find(Gen::BuildCustomMarkerPath(target).toStdString())->bytes,
                  Gen::BuildCustomMarkerContent(323, MinimapIconGame::Poe1));
    }
    // A path that would leave its folder writes nothing; the others still run.
    for (const auto& entry : map) EXPECT_EQ(entry.path.find(".."), std::string::npos) << entry.path;
    // The loop above cannot catch this entry, because a marker file name holds an id and not the
    // original path with its dots.
    EXPECT_FALSE(map.Contains(Gen::BuildCustomMarkerPath("metadata/chests/delvechests/../../../x/evil").toStdString()));
    EXPECT_TRUE(map.Contains("metadata/monsters/plain/plain.ot"));

    // Empty segments, dot segments, control characters such as a tab and an empty path are
    // refused.
    const std::pair<const char*, bool> plain[] = {{"metadata/chests/delvechests/a", true}, {"a/../b", false}, {"a//b", false},
                                                  {"a/./b", false}, {"a/b\t", false}, {"", false}};
    for (const auto& [path, ok] : plain) EXPECT_EQ(Gen::IsPlainGamePath(path), ok) << path;
}

}  // namespace
