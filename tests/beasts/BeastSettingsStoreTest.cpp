/*
 * Runs the settings store against real files in a temporary folder that takes the place of the
 * user's configuration folder. Saving and loading are checked for the settings file and for named
 * profiles, with missing and broken files among the cases. A table covers Normalize, which
 * completes a raw record and which Load applies to what it reads: a case fills a raw record,
 * checks the result and has it normalised once more. Failed writes are provoked through a hook
 * that stays set until it is cleared.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "beasts/BeastSettingsStore.h"
#include "beasts/BeastsLocalGenerator.h"
#include "core/base/AtomicFile.h"
#include "core/base/TwError.h"
#include "tests/beasts/BeastTestRecords.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Files.h"

namespace tw {
namespace {

using twtest::ReadText;
using twtest::WriteText;

namespace fs = std::filesystem;
using namespace beasttest;
using Store = ::tw::BeastSettingsStore;

std::vector<QString> CatalogueIds() {
    std::vector<QString> ids;
    for (const BeastDefinition& d : BeastsLocalGenerator::DefaultDefinitions()) ids.push_back(d.Id);
    return ids;
}

// Each test gets its own data folder.
class BeastSettingsStore : public ::testing::Test {
protected:
    // Members are constructed before this body runs, so dir_ has its path by now. Without the
    // variable the tests would work on the user's own configuration folder.
    BeastSettingsStore() { env_.Set("XDG_CONFIG_HOME", dir_.Path().string()); }
    // Clears the hook even when a failed check or an exception ends a test early; a hook left
    // behind would hold references to locals that are gone.
    ~BeastSettingsStore() override { VuVereZaz::SetAtomicWriteHookForTesting(nullptr); }

    fs::path DataFolder() const { return dir_.Path() / "Tarnwick1"; }
    fs::path SettingsFile() const { return DataFolder() / "Beasts" / "settings.json"; }
    fs::path ProfilesFolder() const { return DataFolder() / "Beasts" / "profiles"; }

    twtest::TempDir dir_;
    twtest::ScopedEnv env_;
};

TEST_F(BeastSettingsStore, SavedDefaultsAreTheGoldenLine) {
    Store::Save(Store::Default());
    const std::string written = ReadText(SettingsFile());
    // A change to the catalogue, the default values or the member order needs this data file
    // updated as well.
    EXPECT_EQ(written, ReadText(fs::path(TW_BEASTS_TEST_DATA) / "default-settings.json"));
    EXPECT_TRUE(written.starts_with(R"({"RankedBeasts":[)"));
    EXPECT_NE(written.find(R"("RedIcon":201,"MagentaIcon":201,"YellowIcon":201,"LimeIcon":201,"BlackIcon":201,)"
                           R"("CrimsonIcon":201,"CyanIcon":201,"WhiteIcon":201)"),
              std::string::npos);
    EXPECT_TRUE(written.ends_with(R"("AppearanceOverrides":[]})"));
    EXPECT_EQ(Store::Load(), Store::Default());
    EXPECT_EQ(Store::Normalize(Store::Default()), Store::Default());
}

TEST_F(BeastSettingsStore, LoadFallsBackToTheDefaultsAndLeavesTheFile) {
    EXPECT_EQ(Store::Load(), Store::Default());
    EXPECT_FALSE(fs::exists(DataFolder())) << "reading created the data folder";

    const std::vector<std::pair<const char*, std::string>> files = {
        {"null", "null"},
        {"syntax error", R"({"RankedBeasts":["war-hound",]})"},
        {"wrong type", R"({"RedIcon":"5"})"},
        {"not an object", "[1]"},
    };
    // The text null parses without an error but gives no record, while the other three make the
    // reader throw; both ways end in the defaults, and the file keeps its text.
    for (const auto& [name, text] : files) {
        WriteText(SettingsFile(), text);
        EXPECT_EQ(Store::Load(), Store::Default()) << name;
        EXPECT_EQ(ReadText(SettingsFile()), text) << name;
    }
    // Reading makes no copy of a broken file; that is left to the next Save.
    EXPECT_FALSE(fs::exists(SettingsFile().string() + ".bad"));

    fs::remove(SettingsFile());
    fs::create_directory(SettingsFile());
    EXPECT_EQ(Store::Load(), Store::Default()) << "a folder in place of the file";
}

TEST_F(BeastSettingsStore, LoadNormalisesWhatItReads) {
    WriteText(SettingsFile(), R"({"EnabledBeasts":["war-hound","nope"],"RedIcon":7})");
    const BeastSettings loaded = Store::Load();
    EXPECT_EQ(loaded.EnabledBeasts, std::vector<QString>{u"war-hound"_qs});
    EXPECT_EQ(loaded.RedIcon, 7);
    EXPECT_EQ(loaded.MagentaIcon, 201);
    EXPECT_EQ(loaded.RankedBeasts, CatalogueIds());
}

TEST_F(BeastSettingsStore, NormalizationCases) {
    struct Case {
        const char* name;
        std::function<void(BeastSettings&)> input;
        std::function<void(const BeastSettings&)> check;
    };
    const std::vector<Case> cases = {
        {"war-hound twice and an unknown id",
         [](BeastSettings& s) {
             // Ids match without regard to case, so war-hound counts once, and the unknown id
             // goes. The rest of the catalogue follows in its own order and custom beasts come
             // last: 1 + 29 + 1 gives 31 ids.
             s.RankedBeasts = Paths({u"war-hound", u"WAR-HOUND", u"no-such-beast"});
             s.CustomBeasts = {{Custom(u"custom-x"_qs, u"X"_qs, Paths({u"x.ot"}))}};
         },
         [](const BeastSettings& s) {
             std::vector<QString> expected = {u"war-hound"_qs};
             for (const QString& id : CatalogueIds())
                 if (id != u"war-hound") expected.push_back(id);
             expected.push_back(u"custom-x"_qs);
             EXPECT_EQ(s.RankedBeasts, expected);
         }},
        {"EnabledBeasts empty stays empty",
         [](BeastSettings& s) {
             // An empty list means that no beast is enabled, so not even the enabled custom beast
             // is added. An absent list, as in the next case, is filled in.
             s.EnabledBeasts = std::vector<QString>{};
             s.CustomBeasts = {{Custom(u"custom-x"_qs, std::nullopt, Paths({u"x.ot"}))}};
         },
         [](const BeastSettings& s) { EXPECT_EQ(s.EnabledBeasts, std::vector<QString>{}); }},
        {"EnabledBeasts absent: the defaults, then enabled custom beasts",
         [](BeastSettings& s) {
             s.CustomBeasts = {{Custom(u"custom-on"_qs, std::nullopt, Paths({u"on.ot"})),
                                Custom(u"custom-off"_qs, std::nullopt, Paths({u"off.ot"}), false)}};
         },
         [](const BeastSettings& s) {
             std::vector<QString> expected = Store::DefaultEnabledBeastIds();
             expected.push_back(u"custom-on"_qs);
             EXPECT_EQ(s.EnabledBeasts, expected);
         }},
        {"EnabledBeasts filtered, first spelling kept",
         [](BeastSettings& s) { s.EnabledBeasts = Paths({u"War-Hound", u"war-hound", u"nope", u"craicic-squid"}); },
         [](const BeastSettings& s) { EXPECT_EQ(s.EnabledBeasts, Paths({u"War-Hound", u"craicic-squid"})); }},
        {"icons 0, 4097, 4096, -1 and absent",
         [](BeastSettings& s) {
             // Valid icons run from 1 to 4096. A value outside is replaced by the default 201, not
             // moved to the nearest bound, so 4097 gives 201 and not 4096.
             s.RedIcon = 0;
             s.MagentaIcon = 4097;
             s.YellowIcon = 4096;
             s.LimeIcon = -1;
             s.WhiteIcon = 1;
         },
         [](const BeastSettings& s) {
             EXPECT_EQ(s.RedIcon, 201);
             EXPECT_EQ(s.MagentaIcon, 201);
             EXPECT_EQ(s.YellowIcon, 4096);
             EXPECT_EQ(s.LimeIcon, 201);
             EXPECT_EQ(s.BlackIcon, 201);
             EXPECT_EQ(s.WhiteIcon, 1);
         }},
        {"colour components clamped, a missing colour from the defaults",
         [](BeastSettings& s) {
             BeastColorSettings colors;
             // Colours, unlike icons, are clamped, here -0.5 to 0 and 1.5 to 1. NaN becomes 0; if
             // it stayed, the second normalisation would compare unequal, as NaN doesn't equal
             // itself.
             colors.Red = BeastRgbColor{-0.5f, 1.5f, 0.25f};
             colors.Cyan = BeastRgbColor{std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.5f};
             s.Colors = colors;
         },
         [](const BeastSettings& s) {
             EXPECT_EQ(s.Colors->Red, (BeastRgbColor{0, 1, 0.25f}));
             EXPECT_EQ(s.Colors->Lime, Store::DefaultColors().Lime);
             EXPECT_EQ(s.Colors->Cyan, (BeastRgbColor{0, 0.5f, 0.5f}));
         }},
        {"one path entry with separators, cases and a non-script",
         [](BeastSettings& s) {
             // One text holds three entries, split at the semicolon and the comma. After trimming,
             // lower-casing and turning backslashes into slashes, the first two are the same path,
             // and x.txt is dropped because it doesn't end in .ot.
             s.CustomBeasts = {{Custom(std::nullopt, std::nullopt,
                                       Paths({u" Metadata\\Monsters\\A.ot; metadata/monsters/a.OT, x.txt\r\n"}))}};
         },
         [](const BeastSettings& s) {
             ASSERT_EQ(s.CustomBeasts->size(), 1u);
             const CustomBeastDefinition& c = s.CustomBeasts->front();
             EXPECT_EQ(c.TargetPaths, Paths({u"metadata/monsters/a.ot"}));
             // Without an id, one is made from the path: custom- plus the path with its slashes
             // and dot turned into hyphens. The name becomes the file name without its ending.
             EXPECT_EQ(c.Id, u"custom-metadata-monsters-a-ot"_qs);
             EXPECT_EQ(c.DisplayName, u"a"_qs);
             EXPECT_TRUE(c.Enabled);
         }},
        {"no script path, and a duplicate id",
         [](BeastSettings& s) {
             // custom-a has no script path left and is dropped. CUSTOM-B is the same id as
             // custom-b apart from case, so the first one wins.
             s.CustomBeasts = {{Custom(u"custom-a"_qs, u"A"_qs, Paths({u"a.txt"})),
                                Custom(u"custom-b"_qs, u"  B  "_qs, Paths({u"b.ot"})),
                                Custom(u"CUSTOM-B"_qs, u"B2"_qs, Paths({u"b2.ot"}))}};
         },
         [](const BeastSettings& s) {
             ASSERT_EQ(s.CustomBeasts->size(), 1u);
             EXPECT_EQ(s.CustomBeasts->front().Id, u"custom-b"_qs);
             EXPECT_EQ(s.CustomBeasts->front().DisplayName, u"B"_qs);
         }},
        {"Custom-Foo and bar",
         [](BeastSettings& s) {
             // A custom- prefix is recognised in any case and left as written, while bar is
             // trimmed and gets the prefix. Duplicates are judged by the finished id: the third
             // clashes with the custom-bar made from the second.
             s.CustomBeasts = {{Custom(u"Custom-Foo"_qs, std::nullopt, Paths({u"x.ot"})),
                                Custom(u" bar "_qs, std::nullopt, Paths({u"y.ot"})),
                                Custom(u"custom-BAR"_qs, std::nullopt, Paths({u"z.ot"}))}};
         },
         [](const BeastSettings& s) {
             ASSERT_EQ(s.CustomBeasts->size(), 2u);
             EXPECT_EQ((*s.CustomBeasts)[0].Id, u"Custom-Foo"_qs);
             EXPECT_EQ((*s.CustomBeasts)[1].Id, u"custom-bar"_qs);
             EXPECT_EQ(s.RankedBeasts->back(), u"custom-bar"_qs);
         }},
        {"the override cases",
         [](BeastSettings& s) {
             // Black isn't kept as an override tier, a tier beside NoColor is removed, and so is a
             // tier or icon out of range. An entry with nothing left is dropped, but its id stays
             // taken, which is why the later Lime entry for war-hound has no effect.
             s.AppearanceOverrides = {{
                 Override(u"war-hound"_qs, BeastTier::Black),                  // only Black: dropped
                 Override(u"farric-ape"_qs, BeastTier::Black, 50),             // icon 50, no tier
                 Override(u"craicic-squid"_qs, BeastTier::Red, std::nullopt, true),  // NoColor, no tier
                 Override(u"black-morrigan"_qs, std::nullopt, 10),             // first of two
                 Override(u"BLACK-MORRIGAN"_qs, BeastTier::Lime),
                 Override(u"war-hound"_qs, BeastTier::Lime),                   // claimed by the dropped one
                 Override(u"no-such-beast"_qs, BeastTier::Lime),
                 Override(u"  "_qs, BeastTier::Lime),
                 Override(u"vivid-vulture"_qs, static_cast<BeastTier>(9), 5000),  // nothing valid left
             }};
         },
         [](const BeastSettings& s) {
             EXPECT_EQ(s.AppearanceOverrides,
                       (std::vector<BeastAppearanceOverride>{Override(u"farric-ape"_qs, std::nullopt, 50),
                                                             Override(u"craicic-squid"_qs, std::nullopt, std::nullopt, true),
                                                             Override(u"black-morrigan"_qs, std::nullopt, 10)}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BeastSettings input;
        c.input(input);
        const BeastSettings once = Store::Normalize(input);
        // An ASSERT inside a check returns from that lambda alone, so the second normalisation
        // below still runs.
        c.check(once);
        EXPECT_EQ(Store::Normalize(once), once) << "normalising twice differs";
    }
}

TEST_F(BeastSettingsStore, ProfileNamesAndPaths) {
    struct Case {
        const char* given;
        const char* file;
    };
    // Slashes become hyphens, runs of hyphens shrink to one, and outer spaces and trailing dots
    // go, which turns the first name into My-Beasts. A name with nothing left, such as three
    // slashes or two dots, falls back to beasts-profile.
    const Case cases[] = {
        {"  My/Beasts.. ", "My-Beasts.json"}, {"///", "beasts-profile.json"}, {"..", "beasts-profile.json"},
        {"a--b", "a-b.json"},                 {"", "beasts-profile.json"},    {"Plain", "Plain.json"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Store::GetProfilePath(QString::fromUtf8(c.given)), ProfilesFolder() / c.file) << c.given;

    EXPECT_EQ(Store::GetProfileNames(), std::vector<QString>{}) << "no profiles folder";
    for (const char* name : {"b.json", "A.json", "notes.txt", "-x-.json", ".json"}) WriteText(ProfilesFolder() / name, "null");
    fs::create_directories(ProfilesFolder() / "c.json");
    EXPECT_EQ(Store::GetProfileNames(), Paths({u"A", u"b"}));

    for (const char* name : {"ab.json", "a_b.json"}) WriteText(ProfilesFolder() / name, "null");
    // The order shows how names are compared: an underscore sorts before a lower-case b but after
    // an upper-case B, so ab ahead of a_b fits a comparison in upper case.
    EXPECT_EQ(Store::GetProfileNames(), Paths({u"A", u"ab", u"a_b", u"b"}));
}

TEST_F(BeastSettingsStore, ProfilesSaveLoadAndReplace) {
    EXPECT_EQ(Store::LoadProfile(u"missing"_qs), std::nullopt);

    BeastSettings first;
    first.EnabledBeasts = Paths({u"war-hound"});
    Store::SaveProfile(u"Mine"_qs, first);
    BeastSettings second;
    second.EnabledBeasts = Paths({u"farric-ape"});
    second.RedIcon = 9;
    // The name cleans to Mine, so this save replaces the first profile instead of adding a second.
    Store::SaveProfile(u" Mine. "_qs, second);

    EXPECT_EQ(Store::GetProfileNames(), Paths({u"Mine"}));
    EXPECT_EQ(Store::LoadProfile(u"Mine"_qs), Store::Normalize(second));
    EXPECT_FALSE(fs::exists(SettingsFile())) << "a profile is not the settings file";

    WriteText(ProfilesFolder() / "broken.json", "{not json");
    try {
        // Unlike Load, LoadProfile doesn't fall back to the defaults when the text is broken, and
        // its error names the file.
        Store::LoadProfile(u"broken"_qs);
        FAIL() << "a broken profile loaded";
    } catch (const VuVereZaz::TwError& e) {
        EXPECT_EQ(e.Kind(), VuVereZaz::ErrorKind::Json);
        EXPECT_NE(e.Message().find((ProfilesFolder() / "broken.json").string()), std::string::npos) << e.Message();
    }
}

TEST_F(BeastSettingsStore, AFailedSaveLeavesTheOldFile) {
    BeastSettings old;
    old.RedIcon = 5;
    Store::Save(old);
    Store::SaveProfile(u"p"_qs, old);
    const std::string oldSettings = ReadText(SettingsFile());
    const std::string oldProfile = ReadText(ProfilesFolder() / "p.json");

    for (const char* failing : {"write", "sync", "rename"}) {
        // The hook gets the name of the current step and throws at the chosen one. The rename case
        // relies on the call coming before the rename itself, or the old text would be gone.
        VuVereZaz::SetAtomicWriteHookForTesting([&](std::string_view step, const fs::path&) {
            if (step == failing) VuVereZaz::Throw(VuVereZaz::ErrorKind::IO, "injected");
        });
        EXPECT_THROW(Store::Save(Store::Default()), VuVereZaz::TwError) << failing;
        EXPECT_THROW(Store::SaveProfile(u"p"_qs, Store::Default()), VuVereZaz::TwError) << failing;
        // The lambda refers to the loop variable, so it is taken out before the loop moves on.
        VuVereZaz::SetAtomicWriteHookForTesting(nullptr);
        EXPECT_EQ(ReadText(SettingsFile()), oldSettings) << failing;
        EXPECT_EQ(ReadText(ProfilesFolder() / "p.json"), oldProfile) << failing;
        EXPECT_FALSE(fs::exists(SettingsFile().string() + ".tmp")) << failing;
    }
}

TEST_F(BeastSettingsStore, ABrokenSettingsFileSurvivesASaveAsBad) {
    WriteText(SettingsFile(), R"({"RankedBeasts":["war-hound",]})");
    // Save looks at the file already there and, if it can't be parsed, keeps its text beside it
    // under .bad, so a hand edit with one stray comma isn't lost.
    Store::Save(Store::Default());
    EXPECT_EQ(ReadText(SettingsFile().string() + ".bad"), R"({"RankedBeasts":["war-hound",]})");
    EXPECT_EQ(Store::Load(), Store::Default());

    // A good file is replaced without a copy.
    fs::remove(SettingsFile().string() + ".bad");
    Store::Save(Store::Default());
    EXPECT_FALSE(fs::exists(SettingsFile().string() + ".bad"));
}

}  // namespace
}  // namespace tw
