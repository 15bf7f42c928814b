/*
 * Runs the stores for the entry list, profiles, recent colours and settings against real files in
 * a temporary folder. A test writes a file by hand and loads it through a store, or saves values
 * and compares the bytes on disk. The stores share one folder function and keep their files under
 * ColorMods, while older files lying in the data folder itself are moved there when a store is
 * used. The expected bytes and values pin down the file format, so a change in how a store reads
 * or writes shows up here.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "colors/ColorModsStores.h"
#include "tests/support/Files.h"
#include "tests/support/colors/QtPrinters.h"

namespace {

using twtest::ReadText;

namespace fs = std::filesystem;
using tw::ColorModEntry;
using tw::ColorValue;

// An empty literal gives an empty string that is not null, so tests write QString() where they
// need a null one.
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Makes the parent folders first, because a test may name a file under ColorMods before a store
// has created that folder.
void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    twtest::WriteFile(path, twtest::Bytes(text));
}

// GoogleTest builds a new fixture for each test, so files never carry over from one test to the
// next. The order of the members matters: temp comes first because the stores reach it through
// dataFolder, and members are destroyed in reverse, so the folder outlives the stores.
struct StoreFixture : ::testing::Test {
    twtest::TempDir temp;
    // Captures this and asks temp for its path at each call, so the function is valid for as long
    // as the fixture lives.
    tw::DataFolderFunction dataFolder = [this] { return temp.Path(); };
    tw::ColorModsStore mods{dataFolder};
    tw::ProfilesStore profiles{dataFolder};
    tw::RecentColorsStore recent{dataFolder};
    tw::ColorModsSettingsStore settings{dataFolder};
    fs::path ColorMods() const { return temp.Path() / "ColorMods"; }
};

// One entry with all eight fields set. Tests that only need to see a list arrive count one
// element.
const char* kOneEntry = R"([{"Line":"a","Red":1,"Green":2,"Blue":3,"FileName":"f.txt","IsDisabled":false,"StatId":"s","VariantKey":"k"}])";

using ColorModStores = StoreFixture;

TEST_F(ColorModStores, MigrationMovesOnlyALegacyFile) {
    WriteText(temp / "color_mods.json", kOneEntry);
    // Load itself does the move: it finds no current file, takes the one from the data folder into
    // ColorMods and then reads it there.
    ASSERT_EQ(mods.Load().size(), 1u);
    EXPECT_FALSE(fs::exists(temp / "color_mods.json"));
    EXPECT_TRUE(fs::exists(ColorMods() / "color_mods.json"));

    // Both present: the current one is used, the legacy one left as it is.
    WriteText(temp / "color_mods.json", "[]");
    EXPECT_EQ(mods.Load().size(), 1u);
    EXPECT_EQ(ReadText(temp / "color_mods.json"), "[]");

    // Listing the names is enough to move the profiles. The folder goes as a whole, so p2, which
    // holds an empty list, must arrive as well and the old folder must be gone.
    WriteText(temp / "profiles" / "p1.json", kOneEntry);
    WriteText(temp / "profiles" / "p2.json", "[]");
    EXPECT_EQ(profiles.GetProfileNames(), (QStringList{"p1", "p2"}));
    EXPECT_FALSE(fs::exists(temp / "profiles"));
    EXPECT_TRUE(fs::exists(ColorMods() / "profiles" / "p2.json"));

    WriteText(temp / "recent_colors.json", R"(["Red"])");
    WriteText(temp / "color_mods_settings.json", R"({"LanguageStep":2})");
    EXPECT_EQ(recent.Load().size(), 1u);
    // The arguments are the default, the lowest step and the end of the range, which is itself not
    // allowed. The stored 2 lies in 0 to 4 and comes back unchanged, which proves that the moved
    // file was read and not the default 0.
    EXPECT_EQ(settings.LoadLanguageStep(0, 0, 5), 2);
    EXPECT_FALSE(fs::exists(temp / "recent_colors.json"));
    EXPECT_FALSE(fs::exists(temp / "color_mods_settings.json"));
}

// A move that fails must leave the old file where it is, or the user's list would be lost. The
// failure must not be remembered either: the same store object has to try again at its next Load.
TEST_F(ColorModStores, FailedMigrationIsTriedAgain) {
    WriteText(temp / "color_mods.json", kOneEntry);
    // A plain file named ColorMods keeps the folder of that name from being created, so the move
    // cannot succeed until it is removed.
    WriteText(ColorMods(), "a file where the folder should be");
    EXPECT_TRUE(mods.Load().empty());
    EXPECT_TRUE(fs::exists(temp / "color_mods.json"));
    fs::remove(ColorMods());
    EXPECT_EQ(mods.Load().size(), 1u);
    EXPECT_FALSE(fs::exists(temp / "color_mods.json"));
}

// Reading is strict about values and syntax but lenient about the case of member names. One bad
// element makes the whole list come back empty; no partial list is returned.
TEST_F(ColorModStores, LoadCases) {
    struct Case {
        const char* name;
        std::string file;
        std::size_t count;
    };
    // The last two rows are the ones that do read, in spite of the variable's name. The number
    // 4294967296 is 2 to the power of 32, one more than 32 bits can hold.
    const std::vector<Case> unreadable = {
        {"zero bytes", "", 0},
        {"bad JSON", "[{", 0},
        {"a null element", R"([null])", 0},
        {"a quoted number", R"([{"Red":"255"}])", 0},
        {"a fraction", R"([{"Red":1.5}])", 0},
        {"beyond 32 bits", R"([{"Red":4294967296}])", 0},
        {"a null number", R"([{"Red":null}])", 0},
        {"a null boolean", R"([{"IsDisabled":null}])", 0},
        {"a trailing comma", R"([{"Red":1},])", 0},
        {"a comment", "[/* x */]", 0},
        {"an object root", "{}", 0},
        {"null", "null", 0},
        {"lower-case names", R"([{"line":"a","red":7}])", 1},
        {"upper-case names", R"([{"LINE":"a","RED":7}])", 1},
    };
    for (const Case& c : unreadable) {
        SCOPED_TRACE(c.name);
        WriteText(ColorMods() / "color_mods.json", c.file);
        const std::vector<ColorModEntry> list = mods.Load();
        ASSERT_EQ(list.size(), c.count);
        // The element may be looked at only when the row expects one; list[0] on an empty vector
        // is undefined.
        if (c.count) {
            EXPECT_EQ(list[0].Line, Q("a"));
            EXPECT_EQ(list[0].Red, 7);
        }
        // Load must not repair or replace a file it cannot read, because the next Save still has
        // to find the old text there to keep a copy of it.
        EXPECT_EQ(ReadText(ColorMods() / "color_mods.json"), c.file) << "the file is left untouched";
    }
}

// Missing or null texts become empty and a blank or null file name becomes "unknown", but a null
// VariantKey stays null since it means something other than an empty one. The unknown member Extra
// is skipped and does not make the file unreadable.
TEST_F(ColorModStores, NormalizeFillsTextsButKeepsANullKey) {
    WriteText(ColorMods() / "color_mods.json",
              R"([{"FileName":"   ","VariantKey":null},{"Line":null,"StatId":null,"FileName":null,"Extra":[1]}])");
    std::vector<ColorModEntry> list = mods.Load();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].FileName, Q("unknown"));
    EXPECT_EQ(list[0].Line, Q(""));
    EXPECT_TRUE(list[0].VariantKey.isNull());
    EXPECT_EQ(list[1].Line, Q(""));
    // QString treats a null and an empty string as equal, so the comparison above would pass for
    // both. This check is the one that tells them apart.
    EXPECT_FALSE(list[1].Line.isNull());
    EXPECT_EQ(list[1].StatId, Q(""));
    EXPECT_EQ(list[1].FileName, Q("unknown"));

    ASSERT_TRUE(mods.Save(list));
    // The null key is written as JSON null and not as "", so it is still null after the next Load.
    EXPECT_NE(ReadText(ColorMods() / "color_mods.json").find(R"("VariantKey": null)"), std::string::npos);
    EXPECT_TRUE(mods.Load()[0].VariantKey.isNull());
}

// A file may start with a byte order mark, and the text after it is decoded accordingly.
TEST_F(ColorModStores, ReadsAUtf16FileWithAMark) {
    const QString json = QString::fromUtf8(R"([{"Line":"é"}])");
    // FF FE marks UTF-16 with the low byte first, so the loop writes the low byte of each unit
    // before the high one: é is U+00E9 and goes out as E9 00.
    std::vector<std::uint8_t> bytes = {0xFF, 0xFE};
    for (const QChar c : json) {
        bytes.push_back(std::uint8_t(c.unicode() & 0xFF));
        bytes.push_back(std::uint8_t(c.unicode() >> 8));
    }
    fs::create_directories(ColorMods());
    twtest::WriteFile(ColorMods() / "color_mods.json", bytes);
    const std::vector<ColorModEntry> list = mods.Load();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Line, Q("é"));

    // EF BB BF is the UTF-8 mark, which has to be skipped before the JSON is parsed.
    WriteText(ColorMods() / "color_mods.json", "\xEF\xBB\xBF[]");
    EXPECT_TRUE(mods.Load().empty());
}

// Compares whole files byte for byte: two spaces of indentation, bare line feeds, members in a
// fixed order and no line end after the last bracket.
TEST_F(ColorModStores, WriterBytes) {
    // The text holds characters that are written as escapes with upper-case hex digits: plus,
    // angle brackets and all that is not ASCII. The emoji U+1F600 lies beyond 16 bits and so
    // becomes the surrogate pair D83D DE00.
    ColorModEntry entry(Q("+1 to <Strength> é 😀"), 255, 0, 64, Q("stat_descriptions.txt"), true, Q("s"), QString());
    ASSERT_TRUE(mods.Save({entry}));
    EXPECT_EQ(ReadText(ColorMods() / "color_mods.json"),
              "[\n"
              "  {\n"
              "    \"Line\": \"\\u002B1 to \\u003CStrength\\u003E \\u00E9 \\uD83D\\uDE00\",\n"
              "    \"Red\": 255,\n"
              "    \"Green\": 0,\n"
              "    \"Blue\": 64,\n"
              "    \"FileName\": \"stat_descriptions.txt\",\n"
              "    \"IsDisabled\": true,\n"
              "    \"StatId\": \"s\",\n"
              "    \"VariantKey\": null\n"
              "  }\n"
              "]");
    ASSERT_TRUE(mods.Save({}));
    EXPECT_EQ(ReadText(ColorMods() / "color_mods.json"), "[]");
    // Saving applies no range: 7 is written as given, and limits come into play when the step is
    // loaded. Unlike the lists, this file is written on one line.
    ASSERT_TRUE(settings.SaveLanguageStep(7));
    EXPECT_EQ(ReadText(ColorMods() / "color_mods_settings.json"), R"({"LanguageStep":7})");
}

TEST_F(ColorModStores, Profiles) {
    // Alpha and alpha must end up as two files, so this test needs a file system that tells upper
    // and lower case apart.
    for (const char* name : {"beta", "Alpha", "alpha"}) ASSERT_TRUE(profiles.SaveProfile(Q(name), {}));
    WriteText(ColorMods() / "profiles" / "x.JSON", "[]");
    WriteText(ColorMods() / "profiles" / ".json", "[]");
    fs::create_directories(ColorMods() / "profiles" / "folder.json");
    // A profile is a regular file with a lower-case .json ending and a name before it. That leaves
    // out x.JSON, the bare .json and the folder called folder.json.
    EXPECT_EQ(profiles.GetProfileNames(), (QStringList{"Alpha", "alpha", "beta"}));

    // No value means that the profile is missing or unreadable, while a value holding an empty
    // list means that it was read and has no entries. JSON null counts as the latter.
    EXPECT_FALSE(profiles.LoadProfile(Q("missing")).has_value());
    WriteText(ColorMods() / "profiles" / "nulled.json", "null");
    ASSERT_TRUE(profiles.LoadProfile(Q("nulled")).has_value());
    EXPECT_TRUE(profiles.LoadProfile(Q("nulled"))->empty());
    WriteText(ColorMods() / "profiles" / "broken.json", "[{]");
    EXPECT_FALSE(profiles.LoadProfile(Q("broken")).has_value());

    EXPECT_TRUE(profiles.DeleteProfile(Q("beta")));
    // The result says whether a file was removed, so deleting the same profile again reports
    // false.
    EXPECT_FALSE(profiles.DeleteProfile(Q("beta")));

    // The longest name allowed has 246 characters, which makes 251 with .json; 247 is one too
    // many.
    const std::string longName(247, 'n');
    // These names would leave the profiles folder, point into a subfolder or make no proper file
    // name. All four methods have to refuse them, since each takes a name from its caller and
    // turns it into a path.
    for (const QString& name : {Q("../evil"), Q("a/b"), Q(""), Q("."), Q(".."), Q("a\\b"), Q("a\nb"),
                                QString::fromStdString(longName)}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(profiles.GetProfilePath(name).has_value());
        EXPECT_FALSE(profiles.SaveProfile(name, {}));
        EXPECT_FALSE(profiles.LoadProfile(name).has_value());
        EXPECT_FALSE(profiles.DeleteProfile(name));
    }
    EXPECT_TRUE(profiles.SaveProfile(QString::fromStdString(std::string(246, 'n')), {}));
    // Had the names been joined to the folder unchecked, "../evil" would have landed here, one
    // level up, and "a/b" would have needed a folder named a.
    EXPECT_FALSE(fs::exists(ColorMods() / "evil.json"));
    EXPECT_FALSE(fs::exists(ColorMods() / "profiles" / "a"));
}

TEST_F(ColorModStores, RecentColors) {
    // A text that is no colour and a null are skipped one by one, and the rest of the list is
    // kept. Eight hex digits start with the opacity: ff, then 10 20 30, which is 16, 32, 48.
    WriteText(ColorMods() / "recent_colors.json", R"(["#ff102030", "no colour", null, "red"])");
    EXPECT_EQ(recent.Load(), (std::vector<ColorValue>{ColorValue::Opaque(16, 32, 48), ColorValue::Opaque(255, 0, 0)}));
    WriteText(ColorMods() / "recent_colors.json", R"(["#abc", "#8abc", "#123456", "AliceBlue", 5])");
    EXPECT_TRUE(recent.Load().empty()) << "a number is no string: the file does not read";
    // Short forms double each digit, so #abc is AA BB CC with full opacity, and the first digit of
    // #8abc is the opacity 88. Colour names are matched without regard to case.
    WriteText(ColorMods() / "recent_colors.json", R"(["#abc", "#8abc", "#123456", "ALICEBLUE"])");
    EXPECT_EQ(recent.Load(), (std::vector<ColorValue>{{255, 0xAA, 0xBB, 0xCC}, {0x88, 0xAA, 0xBB, 0xCC},
                                                      ColorValue::Opaque(0x12, 0x34, 0x56),
                                                      ColorValue::Opaque(0xF0, 0xF8, 0xFF)}));

    ASSERT_TRUE(recent.Save({ColorValue::Opaque(255, 0, 0), ColorValue::Opaque(16, 32, 48),
                             ColorValue::Opaque(0, 255, 255)}));
    // An opaque colour that has a name is saved by that name, the others with eight hex digits.
    // For 0, 255, 255 the name chosen is Aqua, although Cyan is the same colour.
    EXPECT_EQ(ReadText(ColorMods() / "recent_colors.json"), "[\n  \"Red\",\n  \"#ff102030\",\n  \"Aqua\"\n]");

    // The controller starts from the three colours just saved, in file order: Red, 16 32 48, Aqua.
    tw::RecentColorsController controller(recent);
    controller.Load();
    EXPECT_EQ(controller.GetColors().front(), ColorValue::Opaque(255, 0, 0));
    EXPECT_FALSE(controller.TryAdd(16, 32, 48)) << "a duplicate keeps its place";
    EXPECT_EQ(controller.GetColors()[1], ColorValue::Opaque(16, 32, 48));
    // New colours go to the front, so three more give 3, 2, 1, Red, 16 32 48, Aqua. Six is the
    // limit that adding keeps to, so the next one pushes out the last.
    for (std::uint8_t i = 1; i <= 3; ++i) EXPECT_TRUE(controller.TryAdd(i, i, i));
    EXPECT_EQ(controller.GetColors().size(), 6u);
    EXPECT_TRUE(controller.TryAdd(9, 9, 9));
    const std::vector<ColorValue> six = controller.GetColors();
    ASSERT_EQ(six.size(), 6u);
    EXPECT_EQ(six.front(), ColorValue::Opaque(9, 9, 9));
    EXPECT_EQ(six.back(), ColorValue::Opaque(16, 32, 48)) << "the oldest (Aqua) was dropped";
    controller.Save();
    EXPECT_EQ(recent.Load(), six);

    std::string ten = "[";
    // The counter runs from 10 to 19 so that each colour has eight hex digits, from #ff000010 to
    // #ff000019, and no two are equal.
    for (int i = 0; i < 10; ++i) ten += (i ? ",\"#ff0000" : "\"#ff0000") + std::to_string(10 + i) + "\"";
    WriteText(ColorMods() / "recent_colors.json", ten + "]");
    tw::RecentColorsController whole(recent);
    whole.Load();
    // Loading does not cut the list to six, so a longer file made by hand is shown in full.
    EXPECT_EQ(whole.GetColors().size(), 10u);
}

TEST_F(ColorModStores, LanguageStep) {
    struct Case {
        const char* file;
        std::int32_t step;
    };
    // A number outside the range moves to the nearest allowed step: 9 becomes 4, as the end 5 is
    // not part of the range, and -3 becomes 0. A missing, quoted or unreadable value gives the
    // default, here also 0.
    for (const Case& c : std::vector<Case>{{R"({"LanguageStep":9})", 4},
                                           {R"({"LanguageStep":-3})", 0},
                                           {R"({"languagestep":2})", 2},
                                           {R"({})", 0},
                                           {"null", 0},
                                           {R"({"LanguageStep":"2"})", 0},
                                           {"", 0}}) {
        SCOPED_TRACE(c.file);
        WriteText(ColorMods() / "color_mods_settings.json", c.file);
        EXPECT_EQ(settings.LoadLanguageStep(0, 0, 5), c.step);
    }
    fs::remove(ColorMods() / "color_mods_settings.json");
    EXPECT_EQ(settings.LoadLanguageStep(0, 0, 5), 0);
    WriteText(ColorMods() / "color_mods_settings.json", R"({"LanguageStep":3})");
    // The range from 5 up to 2 holds no step, so there is nothing to clamp the stored 3 to.
    EXPECT_EQ(settings.LoadLanguageStep(1, 5, 2), 1) << "an empty range gives the default";
    EXPECT_EQ(tw::ColorModsSettings(7).ToString(), Q("ColorModsSettings { LanguageStep = 7 }"));
}

// Save replaces the whole list, so text that could not be read would be gone for good. It is
// therefore first kept beside the list with .bad added to the name.
TEST_F(ColorModStores, AnUnreadableListIsKeptAsBadOnTheNextSave) {
    WriteText(ColorMods() / "color_mods.json", "[{\"Line\":\"typo\",}]");
    EXPECT_TRUE(mods.Load().empty());
    ASSERT_TRUE(mods.Save({ColorModEntry()}));
    EXPECT_EQ(ReadText(ColorMods() / "color_mods.json.bad"), "[{\"Line\":\"typo\",}]");
    EXPECT_EQ(mods.Load().size(), 1u);
    // A readable list is replaced without a copy.
    ASSERT_TRUE(mods.Save({}));
    // The copy still holds the first broken text: the list replaced this time was readable and so
    // must not overwrite it.
    EXPECT_EQ(ReadText(ColorMods() / "color_mods.json.bad"), "[{\"Line\":\"typo\",}]");
}

}  // namespace
