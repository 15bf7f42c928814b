/*
 * Checks how one marker path chosen by the user grows into the list of game paths it affects, and
 * which rules the path then falls under. Cleaning the marker list comes first: it unifies
 * spellings, drops unusable entries and settles duplicates. Expansion then adds the path without
 * its extension, known aliases and the file named after the folder. Path classes decide which
 * special handling a chest gets, and a short id derived from the normalized path names the marker
 * object that is written for it. Spelling differences in case, slashes and outer blanks run
 * through the tests because they must not create a second marker.
 */
#include "minimapicons/MinimapIconsLocalGenerator.h"

#include "common/gametext/GameTextEncoding.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

using namespace tw;
using Gen = MinimapIconsLocalGenerator;

QStringList ToList(const std::vector<QString>& paths) { return QStringList(paths.begin(), paths.end()); }

QStringList Prefixed(const QString& prefix, const QStringList& names) {
    QStringList out;
    for (const QString& name : names) out << prefix + name;
    return out;
}

const QString kDeepwater = QStringLiteral("metadata/chests/leaguedeepwater/");
const QString kDelve = QStringLiteral("metadata/chests/delvechests/");

TEST(CustomMarkerTargets, TargetSequences) {
    const QStringList sunkenLoot = Prefixed(
        kDeepwater, {"currencytreasurechestlow", "currencytreasurechestmedium", "currencytreasurechesthardmode",
                     "currencytreasurechestlowhardmode", "currencytreasurechestmediumhardmode",
                     "currencytreasurechestopulent", "currencygemcutterschest1", "currencygemcutterschest2"});
    const QStringList lostWealth = Prefixed(
        kDelve, {"delvechestcurrency1", "delvechestcurrency2", "delvechestcurrency3", "delvechestcurrencydivination",
                 "delvechestcurrencyhigh", "delvechestcurrencymaps", "delvechestcurrencysockets",
                 "delvechestcurrencysockets2", "delvechestcurrencyvaal", "delvechestcurrencywisdomscrolls",
                 "delvechestgenericcurrency", "dynamitecurrency", "dynamitecurrency2", "dynamitecurrency3",
                 "hardmodecurrency1", "hardmodecurrency2", "hardmodecurrency3", "hardmodedynamitecurrency",
                 "hardmodeoffpathcurrency", "offpathcurrency", "pathcurrency"});
    struct Case {
        QString marker;
        QStringList targets;
    };
    // Targets are compared as ordered lists: the path itself, the path without .ot, the aliases,
    // then the .ot file named after the folder. The last one is added when the marker ends in .ot,
    // in any case, and has a folder; so x.ot yields two targets. Slashes and outer blanks are
    // normalized but letter case is kept. For b/b.ot the folder's file equals the first target and
    // is dropped, which leaves two.
    const Case cases[] = {
        {kDeepwater + "currencytreasurechest.ot",
         QStringList{kDeepwater + "currencytreasurechest.ot", kDeepwater + "currencytreasurechest"} + sunkenLoot +
             QStringList{kDeepwater + "leaguedeepwater.ot"}},
        {"METADATA/Chests/DelveChests/LostWealth", QStringList{"METADATA/Chests/DelveChests/LostWealth"} + lostWealth},
        {kDelve + "delvechestbase.ot", {kDelve + "delvechestbase.ot", kDelve + "delvechestbase", kDelve + "delvechests.ot"}},
        {kDelve + "dynamitecurrency2", {kDelve + "dynamitecurrency2"}},
        {"\\metadata\\monsters\\b\\b.ot ", {"metadata/monsters/b/b.ot", "metadata/monsters/b/b"}},
        {"x.ot", {"x.ot", "x"}},
        {"metadata/monsters/a/b/c.OT", {"metadata/monsters/a/b/c.OT", "metadata/monsters/a/b/c", "metadata/monsters/a/b/b.ot"}},
        {kDeepwater + "deepwaterchestbase",
         QStringList{kDeepwater + "deepwaterchestbase"} + ToList(Gen::DeepwaterRewardAliases())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marker.toStdString());
        EXPECT_EQ(ToList(Gen::EnumerateCustomTargetPaths(c.marker)), c.targets);
    }
    // The sum is the path, the path without extension, 8 aliases and the folder's file: 1 + 1 + 8
    // + 1 = 11. The next marker has no extension, so it gets just itself and 21 aliases.
    EXPECT_EQ(Gen::EnumerateCustomTargetPaths(kDeepwater + "currencytreasurechest.ot").size(), 11u);
    EXPECT_EQ(Gen::EnumerateCustomTargetPaths("metadata/chests/delvechests/LOSTWEALTH").size(), 22u);
    // The candidates keep the repeat that the targets drop.
    EXPECT_EQ(ToList(Gen::EnumerateCustomTargetPathCandidates("metadata/monsters/b/b.ot")),
              (QStringList{"metadata/monsters/b/b.ot", "metadata/monsters/b/b", "metadata/monsters/b/b.ot"}));
}

TEST(CustomMarkerTargets, AliasTableSizes) {
    EXPECT_EQ(Gen::SunkenLootAliases().size(), 8u);
    EXPECT_EQ(Gen::DeepwaterRewardAliases().size(), 18u);
    EXPECT_EQ(Gen::Poe1DelveAliasTable().size(), 17u);
    // The row count alone would not notice an alias lost from within a row, so the aliases are
    // summed as well.
    std::size_t aliases = 0;
    for (const auto& row : Gen::Poe1DelveAliasTable()) aliases += row.second.size();
    EXPECT_EQ(aliases, 54u);
}

TEST(CustomMarkerTargets, CleanedMarkerList) {
    // The first and last entries are the same path after cleaning, and the later one wins with its
    // icon 7 and its disabled state. Icons of zero or less and blank or null paths are dropped. A
    // disabled marker stays in the list, so code that uses the result must still look at the flag.
    const MinimapIconSettings settings{
        std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        std::vector<MinimapIconCustomMarker>{
            {QStringLiteral("Metadata\\Chests\\X.ot"), 5, true},
            {QStringLiteral("metadata/zero.ot"), 0, true},
            {QStringLiteral("metadata/negative.ot"), -2, true},
            {QStringLiteral("   "), 4, true},
            {std::nullopt, 4, true},
            {QStringLiteral("metadata/off.ot"), 9, false},
            {QStringLiteral("/metadata/chests/x.ot/"), 7, false},
        },
        true, std::nullopt};
    EXPECT_EQ(Gen::GetCustomMarkers(settings),
              (std::vector<MinimapIconCustomMarker>{{QStringLiteral("metadata/chests/x.ot"), 7, false},
                                                    {QStringLiteral("metadata/off.ot"), 9, false}}));
    // Settings with no marker list at all behave like an empty list.
    EXPECT_TRUE(Gen::GetCustomMarkers(settings.WithCustomMarkers(std::nullopt)).empty());
}

TEST(CustomMarkerTargets, PathClasses) {
    struct Case {
        QString path;
        bool chest, deepwaterChest, deepwaterBase, rewardDat, virtualDelve, pollActivated;
    };
    // The classes overlap: the base chest is a chest, a Deepwater chest and a reward path at once.
    // Polling for the activated state also needs the .ot ending, which is why the two base
    // spellings differ in the last column. The virtual Delve class takes the bare name densefossil
    // in any case, but not the real file delvechestbase.ot.
    const Case cases[] = {
        {"Metadata\\Chests\\Breach\\x.ot", true, false, false, false, false, false},
        {kDeepwater + "deepwaterchestbase.ot", true, true, true, true, false, true},
        {kDeepwater + "DeepwaterChestBase", true, true, true, true, false, false},
        {kDeepwater + "clamtreasurechest.ot", true, true, false, false, false, true},
        {"METADATA/CHESTS/DELVECHESTS/DENSEFOSSIL", true, false, false, false, true, false},
        {kDelve + "delvechestbase.ot", true, false, false, false, false, false},
        {"metadata/monsters/a.ot", false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(Gen::IsChestMarkerPath(c.path), c.chest);
        EXPECT_EQ(Gen::IsPoe1DeepwaterChestMarkerPath(c.path), c.deepwaterChest);
        EXPECT_EQ(Gen::IsPoe1DeepwaterBaseMarkerPath(c.path), c.deepwaterBase);
        EXPECT_EQ(Gen::IsPoe1DeepwaterRandomRewardDatPath(c.path), c.rewardDat);
        EXPECT_EQ(Gen::IsPoe1VirtualDelveChestCustomMarker(c.path), c.virtualDelve);
        // Polling for an opened Delve chest follows the virtual class exactly, so both checks
        // share a column.
        EXPECT_EQ(Gen::ShouldPollPoe1DelveOpenForCustomMarker(c.path), c.virtualDelve);
        EXPECT_EQ(Gen::ShouldPollDeepwaterActivatedForCustomMarker(c.path), c.pollActivated);
    }
}

TEST(CustomMarkerTargets, MarkerIdsAndNames) {
    // The id is computed after normalization, so four spellings give one id and one file. A change
    // to the normalization or the hash would give existing markers new file names. The file path
    // is lower case with .ot, while the object path keeps capitals and has no extension.
    for (const QString& spelling : {QStringLiteral("metadata/chests/leaguedeepwater/clamtreasurechest.ot"),
                                   QStringLiteral("metadata\\chests\\leaguedeepwater\\clamtreasurechest.ot"),
                                   QStringLiteral("METADATA/Chests/LeagueDeepwater/ClamTreasureChest.ot"),
                                   QStringLiteral("  /metadata/chests/leaguedeepwater/clamtreasurechest.ot/ ")}) {
        SCOPED_TRACE(spelling.toStdString());
        EXPECT_EQ(Gen::BuildCustomMarkerId(spelling), QStringLiteral("ef7138ce9611"));
        EXPECT_EQ(Gen::BuildCustomMarkerPath(spelling),
                  QStringLiteral("metadata/miscellaneousobjects/twcustomminimapmarker_ef7138ce9611.ot"));
        EXPECT_EQ(Gen::BuildCustomMarkerObjectPath(spelling),
                  QStringLiteral("Metadata/MiscellaneousObjects/TWCustomMinimapMarker_ef7138ce9611"));
    }

    // Ownership rests on the prefix up to and including the underscore. What follows it is not
    // checked, so even an empty id counts, while the same name without the underscore does not.
    const std::pair<QString, bool> owned[] = {
        {"metadata/miscellaneousobjects/twcustomminimapmarker_ef7138ce9611.ot", true},
        {"METADATA\\MiscellaneousObjects\\TWCustomMinimapMarker_anything", true},
        {"/metadata/miscellaneousobjects/twcustomminimapmarker_", true},
        {"metadata/miscellaneousobjects/twnormalmonstermarker.ot", false},
        {"metadata/miscellaneousobjects/twraremonstertracker.ot", false},
        {"metadata/miscellaneousobjects/twcustomminimapmarker.ot", false},
    };
    for (const auto& [path, isOwned] : owned) EXPECT_EQ(Gen::IsTwOwnedCustomMarkerPath(path), isOwned) << path.toStdString();
}

TEST(CustomMarkerTargets, MarkerObjects) {
    // The fixed lengths catch an accidental edit to a template that adds or drops characters.
    EXPECT_EQ(Gen::Poe1CustomMarkerTemplate().size(), 318);
    EXPECT_EQ(Gen::Poe2CustomMarkerTemplate().size(), 233);
    for (const MinimapIconGame game : {MinimapIconGame::Poe1, MinimapIconGame::Poe2}) {
        const std::vector<std::uint8_t> bytes = Gen::BuildCustomMarkerContent(7, game);
        ASSERT_GE(bytes.size(), 2u);
        // FF FE is the byte order mark of little-endian UTF-16.
        EXPECT_EQ(bytes[0], 0xFF);
        EXPECT_EQ(bytes[1], 0xFE);
        const QString text = DecodeText(bytes);
        // The number must replace the placeholder on a line of its own, between plain line feeds.
        EXPECT_TRUE(text.contains(QStringLiteral("\n\ticon = 7\n")));
        EXPECT_FALSE(text.contains(QStringLiteral("__ICON__")));
        EXPECT_FALSE(text.endsWith(QLatin1Char('\n')));
        EXPECT_TRUE(text.contains(game == MinimapIconGame::Poe2 ? QStringLiteral("extends \"nothing\"")
                                                                 : QStringLiteral("missionmarker")));
    }
    // The value 5 is not a named game here and falls back to the Poe1 object. A negative icon is
    // written as given: the builder does no range check, since the cleaned marker list has already
    // dropped such icons.
    EXPECT_EQ(Gen::BuildPoe1CustomMarkerContent(-3), Gen::BuildCustomMarkerContent(-3, MinimapIconGame(5)));
    EXPECT_TRUE(DecodeText(Gen::BuildPoe1CustomMarkerContent(-3)).contains(QStringLiteral("icon = -3")));
}

}  // namespace
