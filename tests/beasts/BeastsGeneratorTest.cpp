/*
 * Runs the beasts generator and its marker safety step over a fixture index and checks the
 * ReplacementMap they fill. Open turns a builder into an index, the generator reads scripts from
 * it and puts its output into the map, and Text and CountUnder look into that map. For tests about
 * a later run, Applied folds the map back into a new builder, which is opened and generated from
 * again. The archive content comes from memory resolvers, so a damaged bundle can be imitated by
 * wrapping one.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "beasts/BeastScriptBlocks.h"
#include "beasts/BeastSettingsStore.h"
#include "beasts/BeastsLocalGenerator.h"
#include "common/gametext/GameTextEncoding.h"
#include "core/base/TwError.h"
#include "core/bundles/OodleCodec.h"
#include "core/index/BundleIndex.h"
#include "tests/beasts/BeastTestRecords.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/beasts/BeastsFixture.h"

namespace tw {
namespace {

using namespace twtest::beasts;
using namespace beasttest;
using twtest::SharedCodec;
using Generator = BeastsLocalGenerator;
using Store = BeastSettingsStore;
using VuVereZaz::BundleIndex;
using VuVereZaz::OodleCodec;
using Bytes = std::vector<std::uint8_t>;

// Callers pass a temporary builder and read from the index after it is gone, so the resolver must
// not depend on the builder staying alive. The index and its bundles have to use the same codec.
std::unique_ptr<BundleIndex> Open(const twtest::BundleIndexBuilder& builder) {
    return BundleIndex::Load(builder.IndexFile(*SharedCodec()), SharedCodec(), builder.MemoryResolver(*SharedCodec()));
}

// The archive after an apply wrote the map: every file of the index with the
// map's bytes where it has an entry, and the map's new files.
twtest::BundleIndexBuilder Applied(BundleIndex& index, const ReplacementMap& map) {
    twtest::BundleIndexBuilder builder;
    // Holds the paths the index already had. Without it the second loop would add each replaced
    // file a second time.
    PathSet written;
    for (const auto& path : index.FilePaths()) {
        const std::string p{std::string_view(path)};
        const ReplacementMap::Entry* entry = map.Find(p);
        // An untouched file is read out and copied, since the new builder starts empty and shares
        // nothing with the old index.
        builder.Add("Folders/all", p, entry ? entry->bytes.ToVector() : index.ReadFileBytesAsync(*index.TryGetFile(p)));
        written.Insert(p);
    }
    for (const ReplacementMap::Entry& entry : map)
        if (!written.Contains(entry.path)) builder.Add("Folders/tw", entry.path, entry.bytes.ToVector());
    return builder;
}

// An absent entry gives an empty string. A negative contains check therefore also passes when the
// file was never generated, and needs a positive check beside it to mean anything.
QString Text(const ReplacementMap& map, const std::string& path) {
    const ReplacementMap::Entry* entry = map.Find(path);
    return entry ? DecodeText(entry->bytes) : QString();
}

// Compares bytes as they stand, so the prefix must have the same letter case and slashes as the
// paths in the map.
std::size_t CountUnder(const ReplacementMap& map, std::string_view prefix) {
    std::size_t n = 0;
    for (const auto& entry : map) n += entry.path.starts_with(prefix) ? 1 : 0;
    return n;
}

// Scripts lie under neither prefix, so the two counts cover effect files and markers, and what
// remains of a case's total is scripts.
constexpr std::string_view kEffects = "metadata/effects/microtransactions/misc/flaskeffects/tw_beasts/";
constexpr std::string_view kMarkers = "metadata/miscellaneousobjects/tw_beast_marker_";

// Replaces only the set of enabled ids and leaves the default ranking alone, so a beast enabled by
// itself keeps the rank it has by default.
BeastSettings Enabled(std::initializer_list<const char16_t*> ids) {
    BeastSettings s = Store::Default();
    s.EnabledBeasts = Paths(ids);
    return s;
}

// Each row runs the generator once with its own settings and compares the return value, the two
// file counts and then the content of the map.
TEST(BeastsGenerator, EdgeCases) {
    struct Case {
        const char* name;
        BeastSettings settings;
        bool withFlask;
        // The expected return value, written as a sum of its parts. The default row is 1 cleaned
        // serpent script + 56 effect files + 6 scripts + 20 markers = 83. Where the serpent itself
        // is enabled its script counts once, as a written script, which gives 56 + 1 + 1 = 58.
        int count;
        std::size_t effectFiles;
        std::size_t markerFiles;
        std::function<void(const ReplacementMap&)> check;
    };
    const Case cases[] = {
        {"the default selection", Store::Default(), true, 1 + 56 + 6 + 20, 56, 20,
         [](const ReplacementMap& map) {
             EXPECT_TRUE(Text(map, kMorriganScript).contains(u"super_charge_red/avatar_minion.epk"_qs));
             EXPECT_TRUE(Text(map, kHoundScript).contains(u"tw_beast_marker_war_hound"_qs));
             EXPECT_EQ(Text(map, kSerpentScript), u"version 2\n\nLife\n{\n}"_qs) << "the retired target is cleaned";
         }},
        {"no beast enabled", Enabled({}), true, 1 + 56, 56, 0,
         [](const ReplacementMap& map) {
             // Effect packs and the cleaning of the retired script do not depend on a beast being
             // enabled, which leaves 1 + 56 = 57.
             EXPECT_FALSE(map.Contains(kHoundScript));
             EXPECT_TRUE(map.Contains(kSerpentScript));
         }},
        {"infested-serpent enabled", Enabled({u"infested-serpent"}), true, 56 + 1 + 1, 56, 1,
         [](const ReplacementMap& map) {
             // The old block has to go before the new one is added, or the script would carry
             // both. Yellow comes from the beast's place in the ranking: it is the only one
             // enabled here and still does not get the colour of a first place.
             const QString serpent = Text(map, kSerpentScript);
             EXPECT_FALSE(serpent.contains(u"avarius_casticus"_qs)) << "the legacy block is gone";
             EXPECT_TRUE(serpent.contains(u"super_charge_yellow/avatar_minion.epk"_qs)) << "position 22";
             EXPECT_TRUE(map.Contains("metadata/miscellaneousobjects/tw_beast_marker_infested_serpent.ot"));
         }},
        {"infested-serpent disabled", Enabled({u"war-hound"}), true, 1 + 56 + 1 + 1, 56, 1,
         [](const ReplacementMap& map) { EXPECT_EQ(Text(map, kSerpentScript), u"version 2\n\nLife\n{\n}"_qs); }},
        {"no flask source", Enabled({u"war-hound", u"black-morrigan"}), false, 1 + 2 + 2, 0, 2,
         [](const ReplacementMap& map) {
             // Without the flask source there is nothing to copy effect packs from, so a script
             // must not refer to one. The marker still works by itself: 1 cleaned + 2 scripts + 2
             // markers = 5.
             EXPECT_FALSE(Text(map, kHoundScript).contains(u"AddEffectPack"_qs));
             EXPECT_TRUE(Text(map, kHoundScript).contains(u"SpawnObject"_qs));
         }},
        {"two beasts sharing a script",
         [] {
             // Settings that need more than one statement are built in a lambda called on the
             // spot, so that they fit into the table's initializer.
             BeastSettings s = Enabled({u"war-hound", u"custom-shared"});
             s.CustomBeasts = {{Custom(u"custom-shared"_qs, u"Shared"_qs,
                                       Paths({u"metadata/monsters/leagueharvest/red/hound.ot",
                                              u"metadata/monsters/leagueharvest/red/houndmemoryline.ot"}))}};
             return s;
         }(),
         true, 1 + 56 + 1 + 1, 56, 1,
         [](const ReplacementMap& map) {
             // Both beasts want this script, but it gets one client block with one marker, here
             // the custom beast's. The built-in beast is left without a script and its marker is
             // dropped.
             const QString hound = Text(map, kHoundScript);
             EXPECT_EQ(hound.count(u"\nclient\n"_qs), 1);
             EXPECT_TRUE(hound.contains(u"tw_beast_marker_custom_"_qs));
             EXPECT_FALSE(map.Contains("metadata/miscellaneousobjects/tw_beast_marker_war_hound.ot"))
                 << "a beast whose every script went to another gets no marker";
         }},
        {"a custom beast's hashed marker id",
         [] {
             // The definition has neither id nor name, so the enabled id must equal the one
             // derived from the path: Metadata/Monsters/A.ot becomes
             // custom-metadata-monsters-a-ot.
             BeastSettings s = Enabled({u"custom-metadata-monsters-a-ot"});
             s.CustomBeasts = {{Custom(std::nullopt, std::nullopt, Paths({u"Metadata/Monsters/A.ot"}))}};
             return s;
         }(),
         true, 1 + 56 + 1, 56, 1,
         [](const ReplacementMap& map) {
             // The file name carries 12 hex digits in place of the readable id. The sum for this
             // row is 1 + 56 + 1, so the marker is written although no script is counted for the
             // beast.
             EXPECT_TRUE(map.Contains("metadata/miscellaneousobjects/tw_beast_marker_custom_eabe166111a1.ot"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new index and a new map for each row keep one case's output out of the next one's
        // counts.
        const auto index = Open(Builder(c.withFlask));
        ReplacementMap map;
        EXPECT_EQ(Generator::GenerateAsync(*index, c.settings, map), c.count);
        EXPECT_EQ(CountUnder(map, kEffects), c.effectFiles);
        EXPECT_EQ(CountUnder(map, kMarkers), c.markerFiles);
        c.check(map);
    }
}

TEST(BeastsGenerator, ScriptsKeepTheirEncodingWithLfOnly) {
    const auto index = Open(Builder());
    ReplacementMap map;
    Generator::GenerateAsync(*index, Store::Default(), map);
    // Dereferences the lookup directly, so it may be used only for paths the default run is known
    // to write.
    const auto bytes = [&](const std::string& path) { return map.Find(path)->bytes.ToVector(); };
    EXPECT_EQ(DetectTextEncoding(bytes(kMorriganScript)), GameTextEncoding::Utf16LeWithMark);
    EXPECT_EQ(DetectTextEncoding(bytes(kMatronScript)), GameTextEncoding::Utf16Le);
    const Bytes matron = bytes(kMatronScript);
    // UTF-16 without a mark starts with the letter v as the two bytes 76 and 00; a mark added by
    // the writer would push it back.
    EXPECT_EQ(Bytes(matron.begin(), matron.begin() + 2), (Bytes{'v', 0}));
    const Bytes memory = bytes(kMatronMemoryScript);
    // The source already has a UTF-8 mark. Decoding that keeps it, followed by encoding that adds
    // one, would give six mark bytes before the v.
    EXPECT_EQ(Bytes(memory.begin(), memory.begin() + 4), (Bytes{0xEF, 0xBB, 0xBF, 'v'})) << "exactly one mark";
    EXPECT_EQ(bytes(kHoundScript)[0], 'v');
    for (const std::string& path : {kMorriganScript, kMatronScript, kMatronMemoryScript, kArachnidScript, kCroakerScript, kHoundScript}) {
        EXPECT_FALSE(Text(map, path).contains(u'\r')) << path;
        // Nine characters is the length of "version 2", so the first line must survive. The second
        // half accepts a text whose decoded form still begins with the mark.
        EXPECT_TRUE(Text(map, path).startsWith(ScriptText(path).trimmed().left(9)) || Text(map, path).startsWith(QChar(0xFEFF)))
            << path;
    }
    // This script already has an icon, so its number is changed in place; spawning a marker object
    // as well would show two.
    EXPECT_TRUE(Text(map, kArachnidScript).contains(u"icon = 201"_qs)) << "its own icon shows the beast's";
    EXPECT_FALSE(Text(map, kArachnidScript).contains(u"SpawnObject"_qs));
    EXPECT_EQ(Text(map, kCroakerScript).count(u"client"_qs), 1) << "merged into its own client block";
    const Bytes marker = bytes("metadata/miscellaneousobjects/tw_beast_marker_black_morrigan.ot");
    EXPECT_EQ(marker, Generator::BuildTierMarkerContent(201));
    // Pins the template's length, so an accidental edit to the built-in text is noticed.
    EXPECT_EQ(Generator::MarkerObjectTemplate().size(), 188);
}

// The generator must recognise and remove its own earlier blocks before adding new ones, otherwise
// each apply would make the scripts longer.
TEST(BeastsGenerator, ASecondRunOverTheFirstRunsOutputWritesTheSameBytes) {
    const auto index = Open(Builder());
    ReplacementMap first;
    Generator::GenerateAsync(*index, Store::Default(), first);
    const auto applied = Open(Applied(*index, first));
    ReplacementMap second;
    Generator::GenerateAsync(*applied, Store::Default(), second);
    for (const ReplacementMap::Entry& entry : first) {
        if (entry.path == kSerpentScript) continue;  // clean now, so not set again
        const ReplacementMap::Entry* again = second.Find(entry.path);
        ASSERT_NE(again, nullptr) << entry.path;
        EXPECT_EQ(again->bytes, entry.bytes) << entry.path;
    }
    // The first run removed the retired block, so the second finds nothing to clean there. That is
    // the one entry by which the second map is smaller.
    EXPECT_FALSE(second.Contains(kSerpentScript));
    EXPECT_EQ(second.Size(), first.Size() - 1);
}

TEST(BeastsGenerator, ABeastUntickedLaterLosesItsBlock) {
    const auto index = Open(Builder());
    ReplacementMap first;
    Generator::GenerateAsync(*index, Store::Default(), first);
    // Makes sure the first run did add a block; without this the later check could pass with
    // nothing to remove.
    ASSERT_TRUE(Text(first, kHoundScript).contains(u"tw_beasts"_qs));

    const auto applied = Open(Applied(*index, first));
    BeastSettings without = Store::Default();
    std::erase(*without.EnabledBeasts, u"war-hound"_qs);
    ReplacementMap second;
    Generator::GenerateAsync(*applied, without, second);
    // The script is written although its beast is off, because the block from the earlier run has
    // to be taken out. What is left is the source text without its outer white space.
    EXPECT_EQ(Text(second, kHoundScript), ScriptText(kHoundScript).trimmed());
    EXPECT_FALSE(second.Contains("metadata/miscellaneousobjects/tw_beast_marker_war_hound.ot"));
}

TEST(BeastsGenerator, TheSafetyStepGivesEachMarkerItsIcon) {
    const auto index = Open(Builder());
    BeastSettings s = Store::Default();
    // Each source of an icon gets its own number, so the value in a marker shows which rule chose
    // it.
    s.RedIcon = 55;
    s.CyanIcon = 66;
    s.AppearanceOverrides = {{Override(u"black-morrigan"_qs, std::nullopt, 77)}};
    ReplacementMap map;
    // The return value counts rewrites and the map counts paths. The old red marker is rewritten
    // in both steps, so 12 rewrites end up in 11 entries.
    EXPECT_EQ(Generator::AddSafetyMarkerReplacements(*index, s, map), 8 + 4);
    EXPECT_EQ(map.Size(), 8u + 3u) << "the old red marker is the one the first step set";
    const auto icon = [&](const std::string& path) { return map.Find(path)->bytes; };
    EXPECT_EQ(icon(kOldTierMarker), Generator::BuildTierMarkerContent(55));
    EXPECT_EQ(icon("metadata/miscellaneousobjects/tw_beast_marker_cyan.ot"), Generator::BuildTierMarkerContent(66));
    // The beast's own override of 77 wins over the 55 set for red.
    EXPECT_EQ(icon(kOldBeastMarker), Generator::BuildTierMarkerContent(77));
    EXPECT_EQ(icon(kOldUnusedMarker), Generator::BuildTierMarkerContent(201)) << "a beast not enabled";
    EXPECT_EQ(icon(kLegacyMarker), Generator::BuildTierMarkerContent(201));
}

TEST(BeastsGenerator, OwnedMarkerPaths) {
    // Letter case, backslashes, outer white space and outer slashes do not matter. After that the
    // folder must be miscellaneousobjects, the extension .ot, and the name must start with
    // tw_beast_marker_ or start with twbeasts and end in minimapmarker. A near miss in one of
    // these parts is not owned.
    const std::pair<const char*, bool> cases[] = {
        {"metadata/miscellaneousobjects/tw_beast_marker_red.ot", true},
        {"Metadata\\MiscellaneousObjects\\TW_BEAST_MARKER_X.OT", true},
        {" /metadata/miscellaneousobjects/twbeasts_old_minimapmarker.ot/ ", true},
        {"metadata/miscellaneousobjects/twbeastsminimapmarker.ot", true},
        {"metadata/miscellaneousobjects/tw_beast_marker_red.txt", false},
        {"metadata/miscellaneousobjects/twbeasts_marker.ot", false},
        {"metadata/monsters/tw_beast_marker_red.ot", false},
        {"metadata/miscellaneousobjects/tw_minimap_marker.ot", false},
        {"\tmetadata/miscellaneousobjects/tw_beast_marker_\xC3\xA9.ot\n", true},  // not ASCII: the general rule
        {"m\xC3\xA9tadata/miscellaneousobjects/tw_beast_marker_x.ot", false},
    };
    for (const auto& [path, owned] : cases) EXPECT_EQ(Generator::IsTwOwnedBeastMarkerPath(path), owned) << path;
}

TEST(BeastsGenerator, ADamagedBundleEndsTheCallWithTheIndexFailure) {
    const twtest::BundleIndexBuilder builder = Builder();
    const VuVereZaz::BundleResolver good = builder.MemoryResolver(*SharedCodec());
    // Halves only the bundles under Folders/beasts and captures the good resolver by value. The
    // index file stays whole, so Load succeeds and the failure comes up when the generator reads a
    // file.
    VuVereZaz::BundleResolver damaged = [good](const std::string& path, std::stop_token token) {
        std::vector<std::uint8_t> bytes = good(path, token);
        if (path.starts_with("Folders/beasts")) bytes.resize(bytes.size() / 2);
        return bytes;
    };
    const auto index = BundleIndex::Load(builder.IndexFile(*SharedCodec()), SharedCodec(), damaged);
    ReplacementMap map;
    EXPECT_THROW(Generator::GenerateAsync(*index, Store::Default(), map), VuVereZaz::TwError);
}

}  // namespace
}  // namespace tw
