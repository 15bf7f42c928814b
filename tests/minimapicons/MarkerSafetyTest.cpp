/*
 * Checks the pass that replaces marker object files with valid content even when no icon is
 * configured. Both tests build a small archive in memory, run AddSafetyMarkerReplacements over its
 * index into an empty ReplacementMap, and compare the returned count and the stored bytes with
 * what the content builders give. The first test covers the four rarity markers and their default
 * icons; the second covers files that belong to custom markers, both configured and left over.
 */
#include "minimapicons/MinimapIconsLocalGenerator.h"

#include "common/gametext/GameTextEncoding.h"
#include "tests/support/minimap/MinimapFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace tw;
using Gen = MinimapIconsLocalGenerator;
using twtest::minimap::BuildMemoryArchive;
using twtest::minimap::FixtureFile;
using twtest::minimap::Utf8;

const std::string kNormal = "metadata/miscellaneousobjects/twnormalmonstermarker.ot";
const std::string kMagic = "metadata/miscellaneousobjects/twmagicmonstermarker.ot";
const std::string kRare = "metadata/miscellaneousobjects/twraremonstermarker.ot";
const std::string kUnique = "metadata/miscellaneousobjects/twuniquemonstermarker.ot";

// The initializer is positional, so the four empty icons must stay ahead of the marker list. Empty
// icons are what makes the pass fall back to its defaults.
MinimapIconSettings NoIcons(std::vector<MinimapIconCustomMarker> markers = {}) {
    return MinimapIconSettings{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::move(markers), true,
                               std::nullopt};
}

// An absent path gives an empty vector, so a missing entry fails the byte comparison instead of
// dereferencing null.
std::vector<std::uint8_t> Bytes(const ReplacementMap& map, const std::string& path) {
    const ReplacementMap::Entry* entry = map.Find(path);
    return entry ? entry->bytes.ToVector() : std::vector<std::uint8_t>{};
}

TEST(MarkerSafety, RarityMarkersFallBackToTheDefaults) {
    auto archive = BuildMemoryArchive({{"metadata/monsters/a/a.ot", Utf8("version 3")}});
    struct Case {
        const char* name;
        MinimapIconSettings settings;
        MinimapIconGame game;
        std::vector<std::pair<std::string, std::int32_t>> icons;
    };
    // The expected icons show how a setting and the game combine: a rare icon of 7 replaces 62 and
    // leaves the other three alone, while the second edition changes only the rare default, from
    // 62 to 802.
    const Case cases[] = {
        {"no icons", NoIcons(), MinimapIconGame::Poe1, {{kNormal, 196}, {kMagic, 48}, {kRare, 62}, {kUnique, 201}}},
        {"only rare", NoIcons().WithRareIcon(7), MinimapIconGame::Poe1,
         {{kNormal, 196}, {kMagic, 48}, {kRare, 7}, {kUnique, 201}}},
        {"second edition", NoIcons(), MinimapIconGame::Poe2, {{kNormal, 196}, {kMagic, 48}, {kRare, 802}, {kUnique, 201}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReplacementMap map;
        EXPECT_EQ(Gen::AddSafetyMarkerReplacements(*archive.index, c.settings, map, c.game), 4);
        ASSERT_EQ(map.Size(), 4u);
        for (const auto& [path, icon] : c.icons) EXPECT_EQ(Bytes(map, path), Gen::BuildMarkerContent(icon, c.game)) << path;
        // Only marker objects, never trackers.
        EXPECT_FALSE(map.Contains("metadata/miscellaneousobjects/twraremonstertracker.ot"));
    }
    EXPECT_TRUE(DecodeText(Gen::BuildMarkerContent(802, MinimapIconGame::Poe2)).contains(QStringLiteral("extends \"nothing\"")));
    EXPECT_TRUE(archive.loads->empty());  // no file is read
}

TEST(MarkerSafety, OwnedMarkerFiles) {
    const QString configured = QStringLiteral("metadata/chests/leaguedeepwater/clamtreasurechest.ot");
    const QString removed = QStringLiteral("metadata/chests/gone.ot");
    const QString fresh = QStringLiteral("metadata/chests/fresh.ot");
    auto archive = BuildMemoryArchive({
        {Gen::BuildCustomMarkerPath(configured).toStdString(), Utf8("old")},
        {Gen::BuildCustomMarkerPath(removed).toStdString(), Utf8("old")},
        {"metadata/miscellaneousobjects/twnormalmonstermarker.ot", Utf8("old")},
        {"metadata/monsters/twcustomminimapmarker_like.ot", Utf8("not ours")},
    });
    ReplacementMap map;
    const auto settings = NoIcons({{configured, 77, true}, {fresh, 9, false}});
    // Four rarity markers, two configured markers and one leftover make 7. The disabled marker
    // counts too, and the files already in the index for the normal rarity and the configured
    // marker are not counted twice.
    EXPECT_EQ(Gen::AddSafetyMarkerReplacements(*archive.index, settings, map, MinimapIconGame::Poe1), 4 + 2 + 1);
    // A configured marker keeps its own icon, also when its file is in the index already.
    EXPECT_EQ(Bytes(map, Gen::BuildCustomMarkerPath(configured).toStdString()),
              Gen::BuildCustomMarkerContent(77, MinimapIconGame::Poe1));
    EXPECT_EQ(Bytes(map, Gen::BuildCustomMarkerPath(fresh).toStdString()),
              Gen::BuildCustomMarkerContent(9, MinimapIconGame::Poe1));
    // A marker the user removed keeps a valid object, with the default normal icon.
    EXPECT_EQ(Bytes(map, Gen::BuildCustomMarkerPath(removed).toStdString()),
              Gen::BuildCustomMarkerContent(196, MinimapIconGame::Poe1));
    EXPECT_FALSE(map.Contains("metadata/monsters/twcustomminimapmarker_like.ot"));
}

}  // namespace
