/*
 * Checks how a beast's place in the rank order becomes a tier, and how tiers, overrides and the
 * enabled list decide what a script path shows. BuildRankedBeasts gives a row for each beast,
 * enabled or not, and BuildTargetAppearances gives a map from script path to appearance for the
 * enabled ones. The single lookups for tier and icon have to agree with both. Positions count from
 * 0, while the Rank of a row counts from 1. Raw records are passed in without a call to Normalize,
 * as the store must accept them too.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "beasts/BeastSettingsStore.h"
#include "beasts/BeastsLocalGenerator.h"
#include "tests/beasts/BeastTestRecords.h"

namespace tw {
namespace {

using namespace beasttest;
using Store = BeastSettingsStore;

// The caller below indexes the catalogue with the result, so the id must be in it; an unknown one
// gives -1.
int PositionOf(const QString& id) {
    const auto& d = BeastsLocalGenerator::DefaultDefinitions();
    for (std::size_t i = 0; i < d.size(); ++i)
        if (d[i].Id == id) return static_cast<int>(i);
    return -1;
}

TEST(BeastTiers, PositionsGiveTiersByThrees) {
    // Three positions share a tier up to 17, and from 18 on the tier is Yellow. The cases sit at
    // both ends of a group, where an error by one shows. Negative positions count as Red, and no
    // position here gives Black.
    const std::pair<int, BeastTier> cases[] = {
        {-1, BeastTier::Red},     {0, BeastTier::Red},      {2, BeastTier::Red},     {3, BeastTier::Magenta},
        {5, BeastTier::Magenta},  {6, BeastTier::Lime},     {8, BeastTier::Lime},    {9, BeastTier::Crimson},
        {11, BeastTier::Crimson}, {12, BeastTier::Cyan},    {14, BeastTier::Cyan},   {15, BeastTier::White},
        {17, BeastTier::White},   {18, BeastTier::Yellow},  {29, BeastTier::Yellow}, {1000000, BeastTier::Yellow},
        {INT32_MIN, BeastTier::Red},
    };
    for (const auto& [position, tier] : cases) EXPECT_EQ(Store::GetTierForRank(position), tier) << position;
}

TEST(BeastTiers, DefaultBeastsFallIntoTheirTiers) {
    // Holds the twenty beasts enabled by default; a beast missing here must come out as not
    // enabled.
    const std::map<QString, BeastTier> expected = {
        {u"black-morrigan"_qs, BeastTier::Red},          {u"wild-bristle-matron"_qs, BeastTier::Red},
        {u"fenumal-plagued-arachnid"_qs, BeastTier::Red}, {u"craicic-croaker"_qs, BeastTier::Magenta},
        {u"wild-hellion-alpha"_qs, BeastTier::Magenta},   {u"vivid-vulture"_qs, BeastTier::Magenta},
        {u"primal-crushclaw"_qs, BeastTier::Lime},        {u"primal-cystcaller"_qs, BeastTier::Lime},
        {u"wild-brambleback"_qs, BeastTier::Lime},        {u"farric-tiger-alpha"_qs, BeastTier::Crimson},
        {u"saqawine-rhex"_qs, BeastTier::Crimson},        {u"fenumal-hybrid-arachnid"_qs, BeastTier::Crimson},
        {u"craicic-spider-crab"_qs, BeastTier::Cyan},     {u"vivid-watcher"_qs, BeastTier::Cyan},
        {u"farric-ape"_qs, BeastTier::Cyan},              {u"vivid-abberarach"_qs, BeastTier::White},
        {u"primal-rhex-matriarch"_qs, BeastTier::White},  {u"infested-ursa"_qs, BeastTier::White},
        {u"war-hound"_qs, BeastTier::Yellow},             {u"wild-chimeral"_qs, BeastTier::Yellow},
    };
    const std::vector<BeastRank> rows = Store::BuildRankedBeasts(Store::Default());
    ASSERT_EQ(rows.size(), 30u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Row 3 has Rank 4, but its tier comes from position 3, which is Magenta.
        EXPECT_EQ(rows[i].Rank, static_cast<int>(i) + 1);
        const auto found = expected.find(rows[i].Definition.Id);
        EXPECT_EQ(rows[i].Enabled, found != expected.end()) << rows[i].Definition.Id.toStdString();
        if (found != expected.end()) {
            EXPECT_LT(i, 20u);
            EXPECT_EQ(rows[i].Tier, found->second) << rows[i].Definition.Id.toStdString();
        }
    }
    const BeastTargetAppearanceMap map = Store::BuildTargetAppearances(Store::Default());
    const BeastTargetAppearance* hound = map.Find(u"METADATA/monsters/leagueharvest/red/hound.ot");
    ASSERT_NE(hound, nullptr) << "keys ignore case";
    EXPECT_EQ(*hound, (BeastTargetAppearance{u"war-hound"_qs, BeastTier::Yellow, 201, false}));
    EXPECT_EQ(map.Find(u"metadata/monsters/leaguebestiary/cephalopod/squidbestiary.ot"), nullptr) << "not enabled";
}

TEST(BeastTiers, ADisabledBeastKeepsItsPosition) {
    BeastSettings s = Store::Default();
    std::vector<QString> enabled = *s.EnabledBeasts;
    enabled.erase(enabled.begin() + 2);  // fenumal-plagued-arachnid, position 2
    s.EnabledBeasts = enabled;

    // Positions count disabled beasts too. If they were skipped, the beast at position 3 would
    // move up and turn from Magenta to Red.
    const std::vector<BeastRank> rows = Store::BuildRankedBeasts(s);
    EXPECT_FALSE(rows[2].Enabled);
    EXPECT_EQ(rows[2].Tier, BeastTier::Red);
    EXPECT_EQ(rows[3].Tier, BeastTier::Magenta);

    std::set<QString> redBeasts;
    for (const auto& [path, appearance] : Store::BuildTargetAppearances(s))
        if (appearance.Tier == BeastTier::Red) redBeasts.insert(appearance.BeastId);
    EXPECT_EQ(redBeasts, (std::set<QString>{u"black-morrigan"_qs, u"wild-bristle-matron"_qs}));
}

TEST(BeastTiers, OverridesOfTierIconAndColour) {
    struct Case {
        const char* name;
        BeastAppearanceOverride override;
        // NoColor empties the tier in the appearance map but not in the rank row, so the two
        // expectations are kept apart.
        std::optional<BeastTier> appearanceTier;
        int icon;
        BeastTier rankTier;
    };
    const Case cases[] = {
        {"NoColor with an icon", Override(u"black-morrigan"_qs, std::nullopt, 77, true), std::nullopt, 77, BeastTier::Red},
        {"NoColor without an icon", Override(u"black-morrigan"_qs, BeastTier::Cyan, std::nullopt, true), std::nullopt,
         11, BeastTier::Red},
        {"Yellow", Override(u"black-morrigan"_qs, BeastTier::Yellow), BeastTier::Yellow, 18, BeastTier::Yellow},
        {"Yellow with an icon", Override(u"black-morrigan"_qs, BeastTier::Yellow, 99), BeastTier::Yellow, 99,
         BeastTier::Yellow},
        {"an invalid icon", Override(u"BLACK-MORRIGAN"_qs, BeastTier::Lime, 4097), BeastTier::Lime, 13,
         BeastTier::Lime},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BeastSettings s = Store::Default();
        // Different icons show which tier supplied the result: 11 in the case with NoColor and
        // Cyan means that Cyan was ignored and Red, the tier of position 0, was used. In the last
        // case 4097 is over the limit, so Lime's 13 takes its place.
        s.RedIcon = 11;
        s.YellowIcon = 18;
        s.LimeIcon = 13;
        s.AppearanceOverrides = {{c.override}};
        const BeastTargetAppearanceMap map = Store::BuildTargetAppearances(s);
        const BeastTargetAppearance* a = map.Find(u"metadata/monsters/leagueazmeri/gullgoliath/gullgoliathbeast.ot");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->Tier, c.appearanceTier);
        EXPECT_EQ(a->Icon, c.icon);
        EXPECT_EQ(Store::BuildRankedBeasts(s)[0].Tier, c.rankTier);
        // Definition 0 is black-morrigan, the beast behind the path above, so the single lookup
        // has to give the same icon as the map.
        EXPECT_EQ(Store::GetBeastIcon(s, BeastsLocalGenerator::DefaultDefinitions()[0], 0), c.icon);
    }
}

TEST(BeastTiers, OutOfRangeTierValuesStayInsideTheTables) {
    BeastSettings s;
    s.RedIcon = 5000;
    // A tier outside the enum is treated as Red. Red's icon 5000 is out of range too, so the
    // default 201 comes out.
    EXPECT_EQ(Store::GetTierIcon(s, static_cast<BeastTier>(9)), 201);
    EXPECT_EQ(Store::GetTierIcon(s, static_cast<BeastTier>(-1)), 201);
    EXPECT_EQ(Store::GetTierIcon(s, BeastTier::Red), 201);
    EXPECT_EQ(Store::GetTierColor(s, static_cast<BeastTier>(9)), Store::DefaultColors().Red);
    EXPECT_EQ(Store::GetTierColor(s, BeastTier::Black), Store::DefaultColors().Black);
    BeastColorSettings colors;
    colors.Cyan = BeastRgbColor{2, -1, 0.5f};
    s.Colors = colors;
    // The lookup clamps by itself, 2 to 1 and -1 to 0, though the record was not normalised.
    EXPECT_EQ(Store::GetTierColor(s, BeastTier::Cyan), (BeastRgbColor{1, 0, 0.5f}));
    s.MagentaIcon = 42;
    EXPECT_EQ(Store::GetTierIcon(s, BeastTier::Magenta), 42);
}

TEST(BeastTiers, ASharedScriptKeepsItsFirstPlaceAndTakesTheLaterBeast) {
    BeastSettings s;
    s.RankedBeasts = Paths({u"black-morrigan", u"craicic-squid"});
    s.EnabledBeasts = Paths({u"black-morrigan", u"custom-shared"});
    // black-morrigan ranks first and puts its script in the map. The custom beast then names the
    // same path in other letter case: the key keeps its place while the value becomes the custom
    // beast's. Removing and adding the key again would put new.ot first.
    s.CustomBeasts = {{Custom(u"custom-shared"_qs, u"Shared"_qs,
                              Paths({u"new.ot", u"Metadata/Monsters/LeagueAzmeri/GullGoliath/GullGoliathBeast.ot"}))}};
    const BeastTargetAppearanceMap map = Store::BuildTargetAppearances(s);
    std::vector<QString> keys;
    for (const auto& [path, appearance] : map) keys.push_back(path);
    EXPECT_EQ(keys, Paths({u"metadata/monsters/leagueazmeri/gullgoliath/gullgoliathbeast.ot", u"new.ot"}));
    const BeastTargetAppearance& shared = map.begin()->second;
    EXPECT_EQ(shared.BeastId, u"custom-shared"_qs);
    EXPECT_TRUE(shared.IsCustom);
    EXPECT_EQ(shared.Tier, BeastTier::Yellow);  // custom beasts rank after the 30 of the catalogue
}

TEST(BeastTiers, CustomPathsAndAnEmptySelection) {
    BeastSettings s;
    s.EnabledBeasts = Paths({u"custom-x"});
    // One text gives two keys, metadata/x.ot and y.ot: it is split at the semicolon, and the
    // leading backslash goes.
    s.CustomBeasts = {{Custom(u"custom-x"_qs, std::nullopt, Paths({u"\\Metadata\\X.OT ; y.ot"}))}};
    const BeastTargetAppearanceMap map = Store::BuildTargetAppearances(s);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.begin()->first, u"metadata/x.ot"_qs);
    EXPECT_TRUE(map.begin()->second.IsCustom);

    // An absent list would bring in the default beasts; an empty one selects none.
    s.EnabledBeasts = std::vector<QString>{};
    EXPECT_TRUE(Store::BuildTargetAppearances(s).empty());
}

TEST(BeastTiers, RawSettingsGiveTheSameResultsAsNormalised) {
    BeastSettings raw;
    raw.RankedBeasts = Paths({u"nope", u"war-hound", u"WAR-HOUND", u"farric-ape", u"custom-c"});
    raw.EnabledBeasts = Paths({u"farric-ape", u"War-Hound", u"ghost", u"custom-c"});
    // The id c becomes custom-c, the form used in the two lists above, so they match only once the
    // prefix has been added.
    raw.CustomBeasts = {{Custom(u"c"_qs, std::nullopt, Paths({u"c.ot"}))}};
    // Little of this survives: ghost is no beast, farric-ape's icon 0 is invalid, and war-hound
    // loses Black but keeps icon 33.
    raw.AppearanceOverrides = {{Override(u"ghost"_qs, BeastTier::Cyan), Override(u"farric-ape"_qs, std::nullopt, 0),
                                Override(u"war-hound"_qs, BeastTier::Black, 33)}};
    raw.CyanIcon = 9999;
    BeastColorSettings colors;
    colors.Lime = BeastRgbColor{1.5f, -3, 0.25f};
    raw.Colors = colors;
    const BeastSettings normalised = Store::Normalize(raw);

    EXPECT_EQ(Store::BuildRankedBeasts(raw), Store::BuildRankedBeasts(normalised));
    const BeastTargetAppearanceMap a = Store::BuildTargetAppearances(raw);
    const BeastTargetAppearanceMap b = Store::BuildTargetAppearances(normalised);
    // Passing both ends makes maps of different length unequal; the order of the paths counts as
    // well.
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end()));
    EXPECT_EQ(a.size(), 4u);  // war-hound 2, farric-ape 1, custom-c 1
    for (int tier = 0; tier < kBeastTierCount; ++tier) {
        EXPECT_EQ(Store::GetTierIcon(raw, static_cast<BeastTier>(tier)), Store::GetTierIcon(normalised, static_cast<BeastTier>(tier)));
        EXPECT_EQ(Store::GetTierColor(raw, static_cast<BeastTier>(tier)), Store::GetTierColor(normalised, static_cast<BeastTier>(tier)));
    }
    // Black isn't accepted as an override tier, so position 0 decides and gives Red.
    EXPECT_EQ(Store::GetBeastTier(raw, u"war-hound"_qs, 0), BeastTier::Red);
    EXPECT_EQ(Store::GetBeastIcon(raw, BeastsLocalGenerator::DefaultDefinitions()[PositionOf(u"war-hound"_qs)], 0), 33);
    // Position 4 lies in the second group of three, hence Magenta; the Cyan override would win if
    // ghost were a beast.
    EXPECT_EQ(Store::GetBeastTier(raw, u"ghost"_qs, 4), BeastTier::Magenta) << "an override of no beast is ignored";
}

}  // namespace
}  // namespace tw
