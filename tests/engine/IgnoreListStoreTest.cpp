// The ignore list's file: default text, translation of its instruction
// lines, active entries, legacy moves and the window's size file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/AtomicFile.h"
#include "core/base/TwError.h"
#include "engine/IgnoreListStore.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Files.h"

using tw::IgnoreListStore;
namespace fs = std::filesystem;

namespace {

using twtest::ReadText;

// First index is the group of one instruction line, second the language. A reference, so the tests
// follow the store's own table instead of a copy.
const auto& G = IgnoreListStore::DefaultCommentLineGroups;
// The order has to match the inner index of G, from En = 0 to Ru = 4. The values are also passed
// to the store as the language.
enum { En, Zh, Ko, Pt, Ru };

// Makes an owning string, since a string_view can't be joined with + to the std::string pieces
// used in the expected texts.
std::string S(std::string_view v) { return std::string(v); }

// Puts the separator between lines only, so the result has no line break at its end. A test that
// needs one writes the text out by hand.
std::string Lines(std::initializer_list<std::string> lines, const char* end = "\n") {
    std::string out;
    for (const auto& line : lines) {
        // The address comparison handles an empty first line: for {"", "a"} the output is still
        // empty at the second line, but the separator is due, giving "\na".
        if (!out.empty() || &line != lines.begin()) out += end;
        out += line;
    }
    return out;
}

// Exactly one line is active, the one for "some boss.ot"; the others are empty or start with # or
// a bullet. Tests below rely on that when they expect a single entry.
const std::vector<std::string> kDefaultLines = {
    "• PROTECT skills, monsters, world bosses, mtx effects and particles in this list.",
    "• ...by adding the metadata path from Bundles2.",
    "• to activate a line, just remove # from it.",
    "",
    "• examples:",
    "# metadata/effects/spells/monsters_effects/monster_mods/some_effect.ao",
    "metadata/monsters/someboss/some boss.ot",
    "# metadata/effects/microtransactions/spells/somes kill",
    "",
    "• keep rare monsters effects visible",
    "# metadata/effects/spells/monsters_effects/monster_mods",
    "",
    "• keep monsters skills visible",
    "# metadata/effects/spells/monsters_effects",
    "",
    "• keep Simulacrum object panel original",
    "# metadata/terrain/leagues/affliction/objects/afflictionator.ot",
    "",
    "• keep underwater sphere visible",
    "# metadata/effects/environment/league_deepwater/water/water.ao",
};

std::string Join(const std::vector<std::string>& lines, const std::string& end) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? end : "") + lines[i];
    return out;
}

// Gives each test a directory of its own and clears the process-wide overrides afterwards, so no
// test sees the list or the hooks of another.
class IgnoreListStoreTest : public ::testing::Test {
protected:
    // Has to run before the first store call, because the store's paths are expected to lie under
    // this directory.
    void SetUp() override { env_.Set("XDG_CONFIG_HOME", dir_.Path().string()); }
    // Runs even if an assertion ended the test early, so a hook that still throws or a replaced
    // resource can't leak into the next test.
    void TearDown() override {
        IgnoreListStore::SetDefaultResourceForTesting(std::nullopt);
        VuVereZaz::SetAtomicWriteHookForTesting(nullptr);
    }
    fs::path Data() const { return dir_.Path() / "Tarnwick1"; }

    // Declared before env_ and therefore destroyed after it: the directory object outlives the
    // environment object that refers to it.
    twtest::TempDir dir_;
    twtest::ScopedEnv env_;
};

}  // namespace

TEST_F(IgnoreListStoreTest, LocalizesInstructionLines) {
    struct Case {
        const char* name;
        std::string text;
        int language;
        std::string expected;
    };
    // Used both with its leading # and, in a row below, without it. Both forms have to disappear
    // from the text.
    const std::string retiredEntry = "# metadata/miscellaneousobjects/areatransition.ot";
    const Case cases[] = {
        {"Russian loaded in Portuguese", Lines({S(G[0][Ru]), S(G[3][Ru]), "metadata/a.ot", "", "# b", S(G[7][Ru])}), Pt,
         Lines({S(G[0][Pt]), S(G[3][Pt]), "metadata/a.ot", "", "# b", S(G[7][Pt])})},
        {"five consecutive translations collapse", Lines({"x", S(G[4][En]), S(G[4][Zh]), S(G[4][Ko]), S(G[4][Pt]), S(G[4][Ru]), "y"}),
         Ko, Lines({"x", S(G[4][Ko]), "y"})},
        {"separated translations stay", Lines({S(G[4][Ru]), "entry", S(G[4][Zh])}), Zh,
         Lines({S(G[4][Zh]), "entry", S(G[4][Zh])})},
        {"two groups in a row both stay", Lines({S(G[5][En]), S(G[6][En])}), Ru, Lines({S(G[5][Ru]), S(G[6][Ru])})},
        {"retired Vaal lines go, commented or not",
         Lines({"x", retiredEntry, "metadata/miscellaneousobjects/areatransition.ot",
                "• keep Vaal side area object panel original", "• оставить панель объекта побочной области Ваал оригинальной", "y"}),
         En, Lines({"x", "y"})},
        {"a retired line between translations changes nothing", Lines({S(G[4][En]), retiredEntry, S(G[4][Ko])}), En,
         S(G[4][En])},
        {"aliases count as their group", Lines({"• example:", "• remova # para ativar a linha."}), Ko,
         Lines({S(G[3][Ko]), S(G[2][Ko])})},
        {"lines compare as they stand", Lines({"  • examples:", "• Examples:"}), Ru, Lines({"  • examples:", "• Examples:"})},
        {"CRLF becomes LF, empty lines stay", "a\r\n\r\nb\r\n", En, "a\n\nb\n"},
        {"language above 4 clamps", S(G[1][En]), 9, S(G[1][Ru])},
        {"language below 0 clamps", S(G[1][Ru]), -3, S(G[1][En])},
        {"empty text", "", Ru, ""},
    };
    // Neighbouring lines of one group collapse into one, while an entry between them keeps both. A
    // retired line is no such barrier: English, retired, Korean becomes a single English line, so
    // removal has to take effect before neighbours are compared. Out-of-range languages clamp
    // here, 9 to Russian and -3 to English, unlike the error messages, which fall back to English
    // on both sides.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IgnoreListStore::LocalizeDefaultText(c.text, c.language), c.expected);
    }
}

TEST_F(IgnoreListStoreTest, ActiveEntries) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> expected;
    };
    // Trimming has to come before the marker check, or "  #b" and "\t• c" would count as entries.
    // Lower-casing has to cover letters beyond ASCII, as the Cyrillic row shows.
    const Case cases[] = {
        {"trimmed, lower case, forward slashes", "  Metadata\\Effects\\Foo  ", {"metadata/effects/foo"}},
        {"commented and instruction lines", "# metadata/a\n• note\n  #b\n\t• c", {}},
        {"empty text", "", {}},
        {"every line break kind", "a\rb\r\nc\nd", {"a", "b", "c", "d"}},
        {"non-ASCII letters lower-cased", "Metadata/МОНСТР.ot", {"metadata/монстр.ot"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IgnoreListStore::ActiveEntriesOf(c.text), c.expected);
    }
}

TEST_F(IgnoreListStoreTest, EmbeddedDefaultIsTheShippedText) {
    // The embedded text uses CRLF, while the file written from it uses LF, as the next test shows.
    const std::string expected = Join(kDefaultLines, "\r\n");
    // Guards the table above rather than the store: the size is in bytes, and each bullet takes
    // three in UTF-8. A mistyped line stops the test here.
    ASSERT_EQ(expected.size(), 759u);
    EXPECT_EQ(IgnoreListStore::LoadDefaultText(), expected);

    // A resource that can't be found gives an empty text, not an exception. The list is then
    // created as an empty file and has no entries.
    IgnoreListStore::SetDefaultResourceForTesting(":/no/such/resource");
    EXPECT_EQ(IgnoreListStore::LoadDefaultText(), "");
    IgnoreListStore::EnsureDefaultExists(0);
    EXPECT_EQ(ReadText(IgnoreListStore::FilePath()), "");
    EXPECT_TRUE(IgnoreListStore::LoadActiveEntries().empty());
}

TEST_F(IgnoreListStoreTest, MissingFileIsCreatedFromTheDefault) {
    // Reading the entries of a missing file creates it first, which is why the file can be checked
    // right after.
    EXPECT_EQ(IgnoreListStore::LoadActiveEntries(), std::vector<std::string>{"metadata/monsters/someboss/some boss.ot"});
    EXPECT_EQ(IgnoreListStore::FilePath(), Data() / "IgnoreList" / "ignoreList.txt");
    EXPECT_EQ(ReadText(IgnoreListStore::FilePath()), Join(kDefaultLines, "\n"));

    // The window in Korean rewrites the instructions, and only them.
    const std::string korean = IgnoreListStore::LoadText(Ko);
    // LoadText writes the translated text back, so the file and the returned string have to agree.
    EXPECT_EQ(ReadText(IgnoreListStore::FilePath()), korean);
    EXPECT_TRUE(korean.starts_with(S(G[0][Ko]) + "\n" + S(G[1][Ko]) + "\n"));
    // The line breaks on both sides show that the entry still stands alone on its line, unchanged
    // by the translation around it.
    EXPECT_NE(korean.find("\nmetadata/monsters/someboss/some boss.ot\n"), std::string::npos);

    // An empty file stays empty and has no entries.
    IgnoreListStore::SaveText("");
    // An existing empty file is not treated as missing; otherwise the default text and its one
    // active entry would come back.
    EXPECT_TRUE(IgnoreListStore::LoadActiveEntries().empty());
    EXPECT_EQ(ReadText(IgnoreListStore::FilePath()), "");
}

TEST_F(IgnoreListStoreTest, FileWithAByteOrderMarkAndUnreadableFile) {
    fs::create_directories(IgnoreListStore::DirectoryPath());
    // If the three mark bytes weren't dropped, they would become part of the first entry and it
    // would match no path.
    twtest::WriteFile(IgnoreListStore::FilePath(), twtest::Bytes("\xEF\xBB\xBFMetadata/X.ot"));
    EXPECT_EQ(IgnoreListStore::LoadActiveEntries(), std::vector<std::string>{"metadata/x.ot"});

    // The file has to go first, because a directory can't be created under a name that a file
    // already holds.
    fs::remove(IgnoreListStore::FilePath());
    fs::create_directories(IgnoreListStore::FilePath());  // a folder where the file should be
    // Written as try and catch because the kind is checked too. ADD_FAILURE covers the case where
    // nothing is thrown.
    try {
        IgnoreListStore::LoadActiveEntries();
        ADD_FAILURE() << "read a folder as the list";
    } catch (const VuVereZaz::TwError& e) {
        EXPECT_EQ(e.Kind(), VuVereZaz::ErrorKind::IO);
    }
}

TEST_F(IgnoreListStoreTest, LegacyFilesMoveOnceAndNeverOverwrite) {
    fs::create_directories(Data());
    twtest::WriteFile(IgnoreListStore::LegacyFilePath(), twtest::Bytes("legacy/entry"));
    const fs::path legacySize = Data() / "ignoreListWindowSize.txt";
    const fs::path size = IgnoreListStore::DirectoryPath() / "ignoreListWindowSize.txt";
    twtest::WriteFile(legacySize, twtest::Bytes("800;600"));

    // Loading has to move the legacy file before it would create the default; in the other order
    // the default would already be in the way and the user's entries would be ignored.
    EXPECT_EQ(IgnoreListStore::LoadActiveEntries(), std::vector<std::string>{"legacy/entry"});
    EXPECT_FALSE(fs::exists(IgnoreListStore::LegacyFilePath()));
    IgnoreListStore::MoveLegacyFile(legacySize, size);
    EXPECT_EQ(ReadText(size), "800;600");
    EXPECT_FALSE(fs::exists(legacySize));

    // A legacy file that turns up again stays where it is.
    twtest::WriteFile(IgnoreListStore::LegacyFilePath(), twtest::Bytes("old/entry"));
    twtest::WriteFile(legacySize, twtest::Bytes("1;1"));
    // Both targets exist now, so neither call may move anything. The older files keep their place
    // and the current contents win.
    IgnoreListStore::EnsureMigrated();
    IgnoreListStore::MoveLegacyFile(legacySize, size);
    EXPECT_EQ(ReadText(IgnoreListStore::FilePath()), "legacy/entry");
    EXPECT_EQ(ReadText(size), "800;600");
    EXPECT_TRUE(fs::exists(IgnoreListStore::LegacyFilePath()));
    EXPECT_TRUE(fs::exists(legacySize));
}

TEST_F(IgnoreListStoreTest, AFailedSaveKeepsTheWholeOldList) {
    IgnoreListStore::SaveText("metadata/old\nmetadata/kept");
    // Fails only at the step named "rename", leaving the earlier steps of the write to run. The
    // old list must therefore stay untouched until that last step.
    VuVereZaz::SetAtomicWriteHookForTesting([](std::string_view step, const fs::path&) {
        if (step == "rename") throw VuVereZaz::TwError(VuVereZaz::ErrorKind::IO, "disk full");
    });
    EXPECT_THROW(IgnoreListStore::SaveText("metadata/ne"), VuVereZaz::TwError);
    VuVereZaz::SetAtomicWriteHookForTesting(nullptr);
    // The old text has to be there in full, neither cut short nor mixed with "metadata/ne".
    EXPECT_EQ(ReadText(IgnoreListStore::FilePath()), "metadata/old\nmetadata/kept");
}

TEST(IgnoreListWindowSizeTest, ParsesAndFormats) {
    struct Case {
        const char* text;
        std::optional<std::pair<double, double>> expected;
    };
    const Case cases[] = {
        {"900;650", std::pair{900.0, 650.0}},
        {" 900.5 ; 650 ", std::pair{900.5, 650.0}},
        {"900;;650;", std::pair{900.0, 650.0}},
        {"900", std::nullopt},
        {"wide;650", std::nullopt},
        {"900;650;1", std::nullopt},
        {"100;650", std::nullopt},  // below the minimum width
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The minimum is 300 for both sides, so "100;650" gives no size. Empty parts are dropped
        // before counting: "900;;650;" leaves two and is accepted, while "900;650;1" leaves three
        // and is not.
        EXPECT_EQ(tw::IgnoreListWindowSize::Parse(c.text, 300, 300), c.expected);
    }
    EXPECT_EQ(tw::IgnoreListWindowSize::Format(900, 650), "900;650");
    // Numbers are written without needless digits, and Format applies no minimum: 0.1 is written
    // as it is, though Parse with a minimum of 300 would reject it.
    EXPECT_EQ(tw::IgnoreListWindowSize::Format(900.5, 0.1), "900.5;0.1");
}
