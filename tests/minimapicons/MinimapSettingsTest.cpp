/*
 * Takes settings of the minimap icons from disk to memory and back: a JSON text is put in
 * settings.json under a temporary config folder, Load or TryLoad turns it into a
 * MinimapIconSettings, and Save writes one out for a byte comparison. The fixture points
 * XDG_CONFIG_HOME at that folder before the test body runs, so store calls that take no path end
 * up there. On a malformed file TryLoad throws where Load falls back to the defaults. The
 * atomic-write hook is state shared between tests, so the fixture clears it on the way out.
 */
#include "minimapicons/MinimapIconSettingsStore.h"

#include "core/base/AtomicFile.h"
#include "core/base/TwError.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace {

using twtest::ReadText;
using twtest::WriteText;

using namespace tw;
using twtest::ScopedEnv;
using Store = MinimapIconSettingsStore;
using Markers = std::vector<MinimapIconCustomMarker>;

const std::filesystem::path kDataDir = TW_MINIMAP_TEST_DATA;

// Each test gets its own data folder.
class MinimapSettings : public ::testing::Test {
protected:
    MinimapSettings() { env_.Set("XDG_CONFIG_HOME", dir_.Path().string()); }
    // Runs even when an ASSERT ended the test early, so a throwing hook cannot leak into the next
    // test.
    ~MinimapSettings() override { VuVereZaz::SetAtomicWriteHookForTesting(nullptr); }

    // Spelled out by hand instead of asking the store, so that a change to the store's folder
    // layout makes the tests fail.
    std::filesystem::path SettingsFile() const { return dir_.Path() / "Tarnwick1" / "MinimapIcons" / "settings.json"; }
    void WriteSettings(const std::string& text) const { WriteText(SettingsFile(), text); }

    // Declared before env_, so it is built first and destroyed last: the folder still exists when
    // the environment guard is torn down.
    twtest::TempDir dir_;
    twtest::ScopedEnv env_;
};

// Returns the first marker whose path matches without regard to case, or nullptr. The list and
// each path are dereferenced unchecked, so both must be set. The pointer leads into s and is valid
// no longer than its list.
const MinimapIconCustomMarker* FindMarker(const MinimapIconSettings& s, const QString& path) {
    for (const auto& m : *s.CustomMarkers)
        if (EqualsOrdinalIgnoreCase(*m.Path, path)) return &m;
    return nullptr;
}

TEST_F(MinimapSettings, SettingsPathFollowsTheDataFolder) {
    EXPECT_EQ(Store::SettingsPath(), SettingsFile());
    twtest::TempDir other;
    twtest::ScopedEnv moved;
    // The path was already asked for once above, so this second answer shows that the store does
    // not hold on to the first one.
    moved.Set("XDG_CONFIG_HOME", other.Path().string());
    EXPECT_EQ(Store::GetSettingsPath(), other.Path() / "Tarnwick1" / "MinimapIcons" / "settings.json");
}

TEST_F(MinimapSettings, SavedDefaultsMatchTheCheckedInFileAndReloadEqual) {
    Store::Save(MinimapIconSettings::Default());
    const std::string written = ReadText(SettingsFile());
    // Pins the saved form byte for byte; a change of field order, spacing or marker order needs a
    // new checked-in file.
    EXPECT_EQ(written, ReadText(kDataDir / "default-settings.json"));
    EXPECT_TRUE(written.starts_with(
        R"({"NormalIcon":196,"MagicIcon":48,"RareIcon":62,"UniqueIcon":201,"CustomMarkers":[{"Path":"metadata/chests/breach/brequelchestbase.ot","Icon":68,"Enabled":true},)"));
    EXPECT_EQ(written.find('\n'), std::string::npos);

    const MinimapIconSettings loaded = Store::Load();
    // Compared with the normalised defaults because loading sorts the markers, while Default()
    // keeps them in table order.
    EXPECT_EQ(loaded, Store::Normalize(MinimapIconSettings::Default(), MinimapIconGame::Poe1));
    EXPECT_EQ(loaded.CustomMarkers->size(), 33u);
    // Saving what was loaded writes the same bytes again.
    Store::Save(loaded);
    EXPECT_EQ(ReadText(SettingsFile()), written);
}

TEST_F(MinimapSettings, DefaultsAndBuiltInTables) {
    const MinimapIconSettings& d = MinimapIconSettings::Default();
    // Compares addresses: both calls must hand out the same object, not equal copies.
    EXPECT_EQ(&d, &MinimapIconSettings::Default());
    EXPECT_EQ(MinimapIconSettings::DefaultFor(MinimapIconGame::Poe1), d);
    // A value that is neither Poe1 nor Poe2 gets the Poe1 defaults.
    EXPECT_EQ(MinimapIconSettings::DefaultFor(MinimapIconGame(7)), d);
    EXPECT_EQ(*d.CustomMarkers, Store::Poe1DefaultCustomMarkers());
    EXPECT_EQ(d.CustomMarkers->front().Path, QStringLiteral("metadata/chests/breach/brequelchestbase.ot"));
    EXPECT_EQ(d.CustomMarkers->back(),
              (MinimapIconCustomMarker{QStringLiteral("metadata/chests/leaguedeepwater/randomducatchest.ot"), 541, true}));
    EXPECT_EQ(Store::BuiltInCustomMarkerNames().size(), 33u);
    // The fields are the normal, magic, rare and unique icon, the markers, the seeded flag and the
    // groups. This edition differs in its rare icon, 802 instead of 62, and has no marker list.
    EXPECT_EQ(MinimapIconSettings::DefaultFor(MinimapIconGame::Poe2),
              (MinimapIconSettings{196, 48, 802, 201, std::nullopt, true, std::nullopt}));

    struct NameCase {
        QString path;
        QString name;
        bool builtIn;
    };
    // The lookup ignores case, the kind of slash, and outer slashes and spaces. An unknown path is
    // named after its last segment without the final ".ot", so "some.thing.ot" gives "some.thing".
    // A parent folder of a built-in path, such as delvechests, does not count as built in.
    const NameCase names[] = {
        {QStringLiteral("metadata/chests/delvechests/densefossil"), QStringLiteral("Dense Fossil"), true},
        {QStringLiteral("\\METADATA\\Chests\\LeagueDeepwater\\RandomDucatChest.ot "), QStringLiteral("Pirate's Locker"), true},
        {QStringLiteral("/metadata/chests/breach/brequelchestbase.ot/"), QStringLiteral("Hive Chests"), true},
        {QStringLiteral("metadata/monsters/some.thing.ot"), QStringLiteral("some.thing"), false},
        {QStringLiteral("metadata/chests/delvechests"), QStringLiteral("delvechests"), false},
        {QStringLiteral("noslash"), QStringLiteral("noslash"), false},
    };
    for (const NameCase& c : names) {
        EXPECT_EQ(Store::GetBuiltInCustomMarkerName(c.path), c.name) << c.path.toStdString();
        EXPECT_EQ(Store::IsBuiltInDefaultCustomMarker(c.path), c.builtIn) << c.path.toStdString();
    }

    // Backslashes turn into slashes, then outer spaces and slashes go, while case and inner double
    // slashes stay: " //a//b/ " gives "a//b". Qt treats a null and an empty string as equal, so
    // the last case accepts either.
    const std::pair<QString, QString> paths[] = {
        {QStringLiteral("\\Metadata\\Chests\\X.ot "), QStringLiteral("Metadata/Chests/X.ot")},
        {QStringLiteral(" //a//b/ "), QStringLiteral("a//b")},
        {QStringLiteral("a"), QStringLiteral("a")},
        {QStringLiteral(" / "), QString()},
    };
    for (const auto& [in, out] : paths) EXPECT_EQ(Store::NormalizePath(in), out) << in.toStdString();
}

struct LoadCase {
    const char* name;
    std::optional<std::string> file;  // nothing: no settings file at all
    MinimapIconGame game;
    // Gets the result of Load; a function per case lets one loop serve both whole-object and
    // single-field expectations.
    std::function<void(const MinimapIconSettings&)> check;
};

TEST_F(MinimapSettings, EdgeCases) {
    const auto poe1 = MinimapIconGame::Poe1;
    // First-edition cases that expect plain Default() are those where the file is absent or
    // refused. A comment or a trailing comma is enough for that, and the NormalIcon of 5 is then
    // lost with the rest.
    const LoadCase cases[] = {
        {"no file: the defaults as they are", std::nullopt, poe1,
         [](const MinimapIconSettings& s) { EXPECT_EQ(s, MinimapIconSettings::Default()); }},
        {"null: the normalised defaults", "null", poe1,
         [](const MinimapIconSettings& s) {
             // A file holding null still counts as read, so its result is normalised, unlike that
             // of an absent file.
             EXPECT_EQ(s, Store::Normalize(MinimapIconSettings::Default(), MinimapIconGame::Poe1));
             EXPECT_NE(*s.CustomMarkers, Store::Poe1DefaultCustomMarkers());  // sorted, not table order
         }},
        {"unseeded built-in path in capitals and backslashes",
         R"({"DefaultCustomMarkersSeeded":false,"CustomMarkers":[{"Path":"METADATA\\Chests\\DelveChests\\DelveChestBase.ot","Icon":5,"Enabled":false}]})",
         poe1,
         [](const MinimapIconSettings& s) {
             // The user's entry takes the place of the built-in one with the same path instead of
             // becoming a 34th marker.
             ASSERT_EQ(s.CustomMarkers->size(), 33u);
             const auto* m = FindMarker(s, QStringLiteral("metadata/chests/delvechests/delvechestbase.ot"));
             ASSERT_NE(m, nullptr);
             // The user's capitals, icon and disabled state survive; just the separators are
             // changed.
             EXPECT_EQ(*m, (MinimapIconCustomMarker{QStringLiteral("METADATA/Chests/DelveChests/DelveChestBase.ot"), 5,
                                                    false}));
             EXPECT_EQ(s.DefaultCustomMarkersSeeded, true);
         }},
        {"seeded without a built-in: it comes back",
         R"({"DefaultCustomMarkersSeeded":true,"CustomMarkers":[{"Path":"metadata/chests/delvechests/densefossil","Icon":9,"Enabled":false}]})",
         poe1,
         [](const MinimapIconSettings& s) {
             // One marker in the file plus the 32 built-in ones it lacks. The seeded flag does not
             // stop the merge.
             EXPECT_EQ(s.CustomMarkers->size(), 33u);
             EXPECT_EQ(*FindMarker(s, QStringLiteral("metadata/chests/breach/brequelchestbase.ot")),
                       (MinimapIconCustomMarker{QStringLiteral("metadata/chests/breach/brequelchestbase.ot"), 68, true}));
             EXPECT_EQ(FindMarker(s, QStringLiteral("metadata/chests/delvechests/densefossil"))->Icon, 9);
         }},
        {"rarity icons out of range", R"({"NormalIcon":0,"MagicIcon":-3,"RareIcon":4097})", poe1,
         [](const MinimapIconSettings& s) {
             // The valid range is 1 to 4096. Values outside it become empty and are not clamped to
             // the nearest bound.
             EXPECT_EQ(s.NormalIcon, std::nullopt);
             EXPECT_EQ(s.MagicIcon, std::nullopt);
             EXPECT_EQ(s.RareIcon, std::nullopt);
             // A field absent from the file stays empty as well; the default of 201 is not filled
             // in.
             EXPECT_EQ(s.UniqueIcon, std::nullopt);
         }},
        {"rarity icons at the bounds", R"({"NormalIcon":1,"UniqueIcon":4096})", poe1,
         [](const MinimapIconSettings& s) {
             EXPECT_EQ(s.NormalIcon, 1);
             EXPECT_EQ(s.UniqueIcon, 4096);
         }},
        {"icon 0, blank path, and paths equal but for case and a trailing slash",
         R"({"DefaultCustomMarkersSeeded":true,"CustomMarkers":[{"Path":"metadata/x/zero.ot","Icon":0,"Enabled":true},)"
         R"({"Path":"  ","Icon":3,"Enabled":true},{"Path":"metadata/x/dup.ot","Icon":3,"Enabled":true},)"
         R"({"Path":"Metadata/X/Dup.ot/","Icon":4,"Enabled":false},{"Path":"metadata/x/neg.ot","Icon":-1}]})",
         MinimapIconGame::Poe2,
         [](const MinimapIconSettings& s) {
             // Icons 0 and -1 and the blank path are dropped. The two dup.ot entries collapse into
             // one, where the later spelling, icon and state win. Poe2 merges no built-in markers,
             // so the whole list can be compared.
             EXPECT_EQ(*s.CustomMarkers, (Markers{{QStringLiteral("Metadata/X/Dup.ot"), 4, false}}));
         }},
        {"marker without Enabled, Icon or Path",
         R"({"CustomMarkers":[{"Path":"metadata/x/a.ot","Icon":2},{"Path":"metadata/x/b.ot"},{"Icon":5}]})",
         MinimapIconGame::Poe2,
         [](const MinimapIconSettings& s) {
             // An absent Enabled means true, but a marker without an icon or a path is dropped.
             EXPECT_EQ(*s.CustomMarkers, (Markers{{QStringLiteral("metadata/x/a.ot"), 2, true}}));
         }},
        {"group names trimmed, empty dropped",
         R"({"CustomMarkerGroupExpanded":{"  Breach  ":true,"":false,"   ":true}})", poe1,
         [](const MinimapIconSettings& s) {
             EXPECT_EQ(s.CustomMarkerGroupExpanded, (MinimapIconGroupExpanded{{QStringLiteral("Breach"), true}}));
         }},
        {"comment", "{\"NormalIcon\":5 // five\n}", poe1,
         [](const MinimapIconSettings& s) { EXPECT_EQ(s, MinimapIconSettings::Default()); }},
        {"trailing comma", R"({"NormalIcon":5,})", poe1,
         [](const MinimapIconSettings& s) { EXPECT_EQ(s, MinimapIconSettings::Default()); }},
        {"second edition: no built-ins merged", std::nullopt, MinimapIconGame::Poe2,
         [](const MinimapIconSettings& s) {
             EXPECT_EQ(s, (MinimapIconSettings{196, 48, 802, 201, std::nullopt, true, std::nullopt}));
         }},
        {"second edition file", R"({"DefaultCustomMarkersSeeded":false,"CustomMarkers":[{"Path":"a/b.ot","Icon":3}]})",
         MinimapIconGame::Poe2,
         [](const MinimapIconSettings& s) {
             EXPECT_EQ(*s.CustomMarkers, (Markers{{QStringLiteral("a/b.ot"), 3, true}}));
             EXPECT_EQ(s.DefaultCustomMarkersSeeded, true);
         }},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder, so the previous file must go or a "no file" case would read
        // it. Removing a file that is not there is no error.
        std::filesystem::remove(SettingsFile());
        if (c.file) WriteSettings(*c.file);
        c.check(Store::Load(c.game));
        EXPECT_EQ(std::filesystem::exists(SettingsFile()), c.file.has_value());  // Load never writes
    }
}

TEST_F(MinimapSettings, StrictReadingRefusesTheWholeFile) {
    // One bad value anywhere discards the file. Numbers must be written as plain integers within
    // 32 bits: 5.0 and 1e2 fail although their values are whole, and 2147483648 is one too many. A
    // null is refused for a marker's Icon or Enabled, though leaving Enabled out is fine. Invalid
    // UTF-8 and text after the first value fail too.
    const std::string refused[] = {
        "",
        "/* c */ {}",
        R"({"CustomMarkers":[{"Path":"a.ot","Icon":1,}]})",
        R"({"NormalIcon":"5"})",
        R"({"NormalIcon":5.0})",
        R"({"NormalIcon":1e2})",
        R"({"NormalIcon":2147483648})",
        R"({"NormalIcon":-2147483649})",
        R"({"NormalIcon":true})",
        R"({"CustomMarkers":[{"Path":"a.ot","Icon":null}]})",
        R"({"CustomMarkers":[{"Path":"a.ot","Icon":1,"Enabled":null}]})",
        R"({"CustomMarkers":[{"Path":"a.ot","Icon":1,"Enabled":"true"}]})",
        R"({"CustomMarkers":[{"Path":5,"Icon":1}]})",
        R"({"CustomMarkers":[7]})",
        R"({"CustomMarkers":{}})",
        R"({"DefaultCustomMarkersSeeded":1})",
        R"({"CustomMarkerGroupExpanded":{"a":null}})",
        R"({"CustomMarkerGroupExpanded":[]})",
        "[]",
        "{\"CustomMarkers\":[{\"Path\":\"a\xFF.ot\",\"Icon\":1}]}",
        "{} {}",
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(text);
        WriteSettings(text);
        MinimapIconSettings s;
        // TryLoad reports the refusal, while Load on the same file, one line below, hides it
        // behind the defaults.
        EXPECT_THROW(Store::TryLoad(SettingsFile(), MinimapIconGame::Poe1, s), VuVereZaz::TwError);
        EXPECT_EQ(Store::Load(), MinimapIconSettings::Default());
    }

    struct Accepted {
        std::string text;
        std::optional<std::int32_t> normalIcon;
    };
    // A byte order mark, unknown members with nested values, a null marker in the list and null
    // top-level fields are tolerated. The -0 parses as 0, which lies below the icon range and so
    // ends up empty.
    const Accepted accepted[] = {
        {R"({"normalicon":5})", std::nullopt},  // names match exactly; others are skipped
        {"\xEF\xBB\xBF{\"NormalIcon\":7}", 7},
        {R"({"Unknown":{"deep":[1,2.5,{"x":null}]},"NormalIcon":9,"CustomMarkers":[null]})", 9},
        {R"({"NormalIcon":null,"CustomMarkers":null,"DefaultCustomMarkersSeeded":null})", std::nullopt},
        {" {\"NormalIcon\":-0}\r\n", std::nullopt},
    };
    for (const Accepted& c : accepted) {
        SCOPED_TRACE(c.text);
        WriteSettings(c.text);
        MinimapIconSettings s;
        ASSERT_TRUE(Store::TryLoad(SettingsFile(), MinimapIconGame::Poe1, s));
        EXPECT_EQ(s.NormalIcon, c.normalIcon);
        // The built-in markers are merged even where the file's list is null or absent.
        EXPECT_EQ(s.CustomMarkers->size(), 33u);
    }
}

TEST_F(MinimapSettings, OversizedOrNonRegularFilesGiveTheDefaults) {
    // Valid JSON that comes to 30 bytes more than 1 MiB, so its size is the sole reason for a
    // refusal.
    WriteSettings("{\"NormalIcon\":5," + std::string(1024 * 1024, ' ') + "\"MagicIcon\":6}");
    EXPECT_EQ(Store::Load(), MinimapIconSettings::Default());
    // The file has to go first, since a folder cannot be created under a name that is taken.
    std::filesystem::remove(SettingsFile());
    std::filesystem::create_directories(SettingsFile());
    EXPECT_EQ(Store::Load(), MinimapIconSettings::Default());
    // A folder in the file's place cannot be replaced: the caller hears of it.
    EXPECT_THROW(Store::Save(MinimapIconSettings::Default()), VuVereZaz::TwError);
}

TEST_F(MinimapSettings, SortsUnderscoreAfterLettersAndEscapesGroupNames) {
    const QString group = QString::fromUtf16(u"<&'+`\"\\\u00e9>");
    // In ASCII "_" lies between the capitals and the small letters. Expecting ab.ot before a_b.ot
    // therefore fits a comparison of upper-cased text, where "B" (0x42) precedes "_" (0x5F);
    // lower-cased, "b" (0x62) would follow it.
    const MinimapIconSettings settings{
        std::nullopt, 5, std::nullopt, std::nullopt,
        Markers{{QStringLiteral("metadata/a_b.ot"), 2, true}, {QStringLiteral("metadata/ab.ot"), 3, false}},
        false, MinimapIconGroupExpanded{{group, true}}};
    Store::Save(settings, MinimapIconGame::Poe2);
    EXPECT_EQ(ReadText(SettingsFile()),
              R"({"NormalIcon":null,"MagicIcon":5,"RareIcon":null,"UniqueIcon":null,"CustomMarkers":[)"
              R"({"Path":"metadata/ab.ot","Icon":3,"Enabled":false},{"Path":"metadata/a_b.ot","Icon":2,"Enabled":true}],)"
              R"("DefaultCustomMarkersSeeded":true,)"
              R"("CustomMarkerGroupExpanded":{"\u003C\u0026\u0027\u002B\u0060\u0022\u005C\u00E9\u003E":true}})");
    const MinimapIconSettings loaded = Store::Load(MinimapIconGame::Poe2);
    EXPECT_EQ(loaded, Store::Normalize(settings, MinimapIconGame::Poe2));
    // The escapes must decode to the very name that was saved, or the group's expanded state would
    // be lost on reload.
    EXPECT_EQ(loaded.CustomMarkerGroupExpanded->front().first, group);
}

TEST_F(MinimapSettings, FailedWriteAtAnyStepLeavesTheOldFile) {
    Store::Save(MinimapIconSettings::Default());
    const auto before = twtest::ReadFile(SettingsFile());
    const MinimapIconSettings changed = MinimapIconSettings::Default().WithNormalIcon(7);
    // These are the step names the atomic write passes to its hook; failing at each in turn covers
    // the write from start to replacement.
    for (const std::string step : {"write", "sync", "rename"}) {
        SCOPED_TRACE(step);
        // The step is captured by copy, because the hook stays installed after the loop variable
        // of this pass is gone.
        VuVereZaz::SetAtomicWriteHookForTesting([step](std::string_view at, const std::filesystem::path&) {
            if (at == step) VuVereZaz::Throw(VuVereZaz::ErrorKind::IO, "disk full");
        });
        EXPECT_THROW(Store::Save(changed), VuVereZaz::TwError);
        EXPECT_EQ(twtest::ReadFile(SettingsFile()), before);
    }
    // With the hook removed the same save must succeed, which shows that the failed attempts left
    // nothing behind that blocks a later one.
    VuVereZaz::SetAtomicWriteHookForTesting(nullptr);
    Store::Save(changed);
    EXPECT_EQ(Store::Load().NormalIcon, 7);
}

TEST_F(MinimapSettings, BrokenFileIsKeptAsBadBeforeSaving) {
    // The suffix is added to the string, giving settings.json.bad beside the file; joining with
    // "/" would name an entry below it.
    const std::filesystem::path bad = SettingsFile().string() + ".bad";
    // The comma after the last marker makes the file unreadable, yet the user's own marker in it
    // is worth keeping.
    const std::string broken = R"({"NormalIcon":5,"CustomMarkers":[{"Path":"metadata/mine.ot","Icon":9},]})";
    WriteSettings(broken);
    EXPECT_EQ(Store::Load(), MinimapIconSettings::Default());
    Store::Save(MinimapIconSettings::Default());
    EXPECT_EQ(ReadText(bad), broken);
    EXPECT_EQ(ReadText(SettingsFile()), ReadText(kDataDir / "default-settings.json"));

    // A file that loads is not kept; the one kept copy stays that of the broken file.
    Store::Save(MinimapIconSettings::Default().WithRareIcon(8));
    EXPECT_EQ(ReadText(bad), broken);
    // A later broken file replaces it.
    WriteSettings("{");
    // No Load comes before this call, so Save itself has to check the file it is about to replace.
    Store::Save(MinimapIconSettings::Default());
    EXPECT_EQ(ReadText(bad), "{");
}

TEST_F(MinimapSettings, DuplicateGroupKeysMergeWithTheLastValue) {
    // Trimmed and compared without case, " breach " is the same key as "Breach". The later entry
    // supplies both spelling and value, leaving breach = false.
    WriteSettings(R"({"CustomMarkerGroupExpanded":{"Breach":true,"Delve":true," breach ":false}})");
    const MinimapIconSettings loaded = Store::Load();
    EXPECT_EQ(loaded.CustomMarkers->size(), 33u);  // the file was used, not the defaults
    EXPECT_EQ(loaded.CustomMarkerGroupExpanded,
              (MinimapIconGroupExpanded{{QStringLiteral("breach"), false}, {QStringLiteral("Delve"), true}}));
    EXPECT_NO_THROW(Store::Save(loaded));
}

// Needs no files or environment and so no fixture. The suite has its own name because GoogleTest
// does not allow TEST and TEST_F in one suite.
TEST(MinimapSettingsRecords, CopiesAndTextForm) {
    const MinimapIconCustomMarker marker{QStringLiteral("metadata/a.ot"), 68, true};
    EXPECT_EQ(marker.ToString(), QStringLiteral("MinimapIconCustomMarker { Path = metadata/a.ot, Icon = 68, Enabled = True }"));
    // The With methods return changed copies, so they can be chained while marker keeps its icon
    // 68.
    const MinimapIconCustomMarker off = marker.WithEnabled(false).WithIcon(3);
    EXPECT_EQ(marker.Icon, 68);
    EXPECT_EQ(off, (MinimapIconCustomMarker{QStringLiteral("metadata/a.ot"), 3, false}));
    EXPECT_NE(off, marker);

    const MinimapIconSettings s{1, std::nullopt, 3, 4, Markers{marker}, true, MinimapIconGroupExpanded{{QStringLiteral("G"), false}}};
    // An empty icon prints as nothing after the equals sign, and booleans are capitalised.
    EXPECT_EQ(s.ToString(),
              QStringLiteral("MinimapIconSettings { NormalIcon = 1, MagicIcon = , RareIcon = 3, UniqueIcon = 4, "
                             "CustomMarkers = [ MinimapIconCustomMarker { Path = metadata/a.ot, Icon = 68, Enabled = True } ], "
                             "DefaultCustomMarkersSeeded = True, CustomMarkerGroupExpanded = [ [G, False] ] }"));
    EXPECT_EQ(s.WithMagicIcon(2).MagicIcon, 2);
    EXPECT_EQ(s.MagicIcon, std::nullopt);
    // Clearing the list and putting it back must leave the other fields as they were.
    EXPECT_EQ(s.WithCustomMarkers(std::nullopt).WithCustomMarkers(Markers{marker}), s);
}

}  // namespace
