// The theme list over a temporary data folder: built-ins, templates, theme
// files, editor colour themes and imports.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/base/TwError.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Files.h"
#include "themes/TwThemeFile.h"
#include "themes/TwThemeManager.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using twtest::ScopedEnv;
using M = TwThemeManager;
using twtest::ScopedEnv;

// A data folder of its own for each test; the list is dropped before and after.
class ThemeCatalogue : public testing::Test {
protected:
    // The variable has to point at the temporary folder before the reload. A list built earlier
    // from another folder is then dropped, and the next query builds from this one.
    void SetUp() override {
        env_.Set("XDG_CONFIG_HOME", config_.Path().string());
        M::ReloadThemes();
    }
    // This runs while config_ and env_ still exist. The list is dropped so that the next test does
    // not see options read from this folder.
    void TearDown() override { M::ReloadThemes(); }

    fs::path Themes() const { return config_.Path() / "Tarnwick1" / "Themes"; }
    // Writes the file but leaves the list alone. Tests put their files before the first query, or
    // call ReloadThemes afterwards, because a list that is already built is kept between queries.
    fs::path Put(const std::string& name, const std::string& text) const {
        fs::create_directories(Themes());
        twtest::WriteFile(Themes() / name, twtest::Bytes(text));
        return Themes() / name;
    }
    std::string Read(const std::string& name) const {
        const auto bytes = twtest::ReadFile(Themes() / name);
        return {bytes.begin(), bytes.end()};
    }
    std::vector<std::string> Ids() const {
        std::vector<std::string> ids;
        for (const auto& option : *M::GetThemeOptions()) ids.push_back(option.Id);
        return ids;
    }
    // Directory iteration has no defined order, hence the sort. The iterator throws when the
    // folder does not exist, so a Put or a list build has to come first.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Themes())) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Declared before env_, so it is destroyed after it: the folder outlives the variable that
    // points at it.
    twtest::TempDir config_;
    twtest::ScopedEnv env_;
};

const TwThemePalette& Nord() { return M::GetPalette(TwThemeKind::Nord); }

// A theme file as a user might leave it: lower-case colours, a comment, and
// the optional members missing (so it is not in normalised form).
std::string HandWritten(const std::string& id, const std::string& name, TwColor window = Nord().WindowBackground) {
    TwThemeFile file = TwThemeFile::FromPalette(id, Nord().WithDisplayName(name));
    // Eight characters hold '#', six digits and the terminator. Alpha is not written, so the
    // window colour has to be opaque: 0x12, 0x34, 0x56 gives "#123456".
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", window.R, window.G, window.B);
    file.WindowBackground = hex;
    file.ButtonPressedBorder.reset();
    file.CheckMarkStrokeThickness.reset();
    // ToJsonText writes no comments, so this first line makes the text differ from its normalised
    // form. A rewrite of the file therefore shows in a comparison of the texts.
    return "// mine\n" + file.ToJsonText();
}

// Goes through the palette and back, which fills the missing optional members with their
// fallbacks, writes the colours in upper case and drops the comment. The id is passed on as
// written, so "CUSTOM:TWIN" keeps its capitals. The text must hold a theme that converts.
std::string Normalised(const std::string& text) {
    const TwThemeFile file = TwThemeFile::FromJsonBytes(twtest::Bytes(text));
    return TwThemeFile::FromPalette(file.Id, file.ToPalette()).ToJsonText();
}

// Has no id of its own. The catalogue derives one from the name, "Hand Copied" giving
// "custom:hand-copied", and takes the light flag from "type".
const char* const kEditorTheme = R"({"name": "Hand Copied", "type": "light",
    "colors": {"editor.background": "#fafafa"}, "tokenColors": []})";

// The order counts, since the fresh list is compared element by element with these ids followed by
// the template ids.
const std::vector<std::string> kBuiltInIds = {"Nord", "AtomOneLight", "TarnwickDark", "OneDarkPro", "VisualStudioLight"};
const std::vector<std::string> kTemplateIds = {"editable:atom-one-light", "editable:night-owl-light", "editable:nord",
                                               "editable:one-dark-pro", "editable:tarnwick-dark"};

// Takes the first list by value, so appending to it leaves the constant passed in unchanged.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(ThemeCatalogue, FreshFolderListsBuiltInsThenTemplatesInFileOrder) {
    // Has to run before Files(): building the list is what creates the folder and writes the
    // templates into it.
    EXPECT_EQ(Ids(), Concat(kBuiltInIds, kTemplateIds));
    EXPECT_EQ(Files(), (std::vector<std::string>{"editable-atom-one-light.json", "editable-night-owl-light.json",
                                                 "editable-nord.json", "editable-one-dark-pro.json",
                                                 "editable-tarnwick-dark.json"}));
    // Lookup by id ignores letter case. The leading dot in the display name keeps a template apart
    // from its built-in theme: ".Nord Dark" is the file, "Nord Dark" the built-in that the next
    // lookup finds.
    const auto nord = M::FindThemeOption("EDITABLE:NORD");
    ASSERT_TRUE(nord);
    EXPECT_EQ(nord->Palette.DisplayName, ".Nord Dark");
    EXPECT_EQ(M::FindThemeOption("nord dark")->Id, "Nord");
    EXPECT_FALSE(M::FindThemeOption("nothing"));
    // Starts as a kind that none of the checks below expect, so every comparison proves that the
    // call wrote to it.
    TwThemeKind kind = TwThemeKind::TarnwickDark;
    EXPECT_TRUE(M::TryParseDisplayName(".nord dark", kind));
    EXPECT_EQ(kind, TwThemeKind::Custom);
    EXPECT_TRUE(M::TryParseDisplayName("one dark pro", kind));
    EXPECT_EQ(kind, TwThemeKind::OneDarkPro);
    // A name that is not found still writes to the output: kind was OneDarkPro from the call
    // before and becomes Nord.
    EXPECT_FALSE(M::TryParseDisplayName("x", kind));
    EXPECT_EQ(kind, TwThemeKind::Nord);
}

TEST_F(ThemeCatalogue, ListedFilesFollowTheRules) {
    // The prefixes a to e fix the order in which the files are taken. This id equals the built-in
    // "Nord" except for letter case, so the built-in wins.
    Put("a-nord.json", HandWritten("nord", "Not Nord"));
    Put("b-first.json", HandWritten("custom:twin", "Twin A"));
    Put("c-second.json", HandWritten("CUSTOM:TWIN", "Twin B"));
    // Kept in a variable because the file must stay byte for byte as it is. Unlike the two
    // clashing files above, one with this id is neither listed nor normalised.
    const std::string legacy = HandWritten("Custom:One-Dark-Pro", "Old One Dark");
    Put("d-legacy.json", legacy);
    Put("e-editor.json", kEditorTheme);

    // Builds the list and so triggers the rewriting of files; the Read calls below depend on it.
    const auto ids = Ids();
    // std::count compares exactly, so the built-in "Nord" is not counted and 0 means that the
    // file's own "nord" is absent.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "nord"), 0);
    EXPECT_EQ(M::FindThemeOption("nord")->Palette, Nord());
    EXPECT_EQ(Read("a-nord.json"), Normalised(HandWritten("nord", "Not Nord")));  // rewritten, not listed
    EXPECT_EQ(M::FindThemeOption("custom:twin")->Palette.DisplayName, "Twin A");
    // "CUSTOM:TWIN" and "custom:twin" count as one id. The file that comes first keeps it, and the
    // later one is left out of the list but still normalised on disk.
    EXPECT_FALSE(M::FindThemeOption("Twin B"));
    EXPECT_EQ(Read("c-second.json"), Normalised(HandWritten("CUSTOM:TWIN", "Twin B")));
    EXPECT_EQ(Read("d-legacy.json"), legacy);
    EXPECT_FALSE(M::FindThemeOption("Old One Dark"));
    const auto editor = M::FindThemeOption("custom:hand-copied");
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->Palette.IsLight);
    // An editor theme lying in the folder is listed through the mapping, while the file keeps its
    // editor format.
    EXPECT_EQ(Read("e-editor.json"), kEditorTheme);
}

TEST_F(ThemeCatalogue, GarbageBetweenGoodFilesIsLeftOutAndUntouched) {
    Put("a.json", HandWritten("custom:a", "A"));
    Put("b.json", "{ not json");
    Put("c.json", HandWritten("custom:c", "C"));
    Put(".hidden.json", HandWritten("custom:hidden", "Hidden"));
    // The extension is matched with its letter case, so ".JSON" is passed over, while a leading
    // dot in the name does not hide a file.
    Put("d.JSON", HandWritten("custom:upper", "Upper"));
    // A folder with a matching extension must not end the scan or keep the files around it from
    // being listed.
    fs::create_directories(Themes() / "sub.json");
    EXPECT_TRUE(M::FindThemeOption("custom:a"));
    EXPECT_TRUE(M::FindThemeOption("custom:c"));
    EXPECT_TRUE(M::FindThemeOption("custom:hidden"));
    EXPECT_FALSE(M::FindThemeOption("custom:upper"));
    EXPECT_EQ(Read("b.json"), "{ not json");
}

TEST_F(ThemeCatalogue, TemplatesWrittenKeptOrReset) {
    // The first build writes the templates, which gives the test files to remove and overwrite.
    M::GetThemeOptions();
    fs::remove(Themes() / "editable-nord.json");
    std::string nord = Read("editable-tarnwick-dark.json");  // any template to edit
    const TwColor mine = TwColor::FromRgb(0x12, 0x34, 0x56);
    // Differs from the template in both name and window colour, so an edit that is kept can be
    // told from a reset one.
    Put("editable-tarnwick-dark.json", HandWritten("editable:tarnwick-dark", "My Dark", mine));
    Put("editable-night-owl-light.json", HandWritten("editable:night-owl-light", "Mine Too", mine));
    // Without the reload the list from the first build would still answer, and the changed files
    // would not be looked at.
    M::ReloadThemes();
    M::GetThemeOptions();

    const TwThemeFile rewritten = TwThemeFile::Load(Themes() / "editable-nord.json");
    EXPECT_EQ(*rewritten.Id, "editable:nord");
    EXPECT_EQ(*rewritten.DisplayName, ".Nord Dark");
    EXPECT_EQ(M::FindThemeOption("editable:tarnwick-dark")->Palette.WindowBackground, mine);
    EXPECT_EQ(M::FindThemeOption("editable:tarnwick-dark")->Palette.DisplayName, "My Dark");
    // The user's edit survives, but the file is brought to normalised form, so the leading comment
    // is gone.
    EXPECT_EQ(Read("editable-tarnwick-dark.json"),
              Normalised(HandWritten("editable:tarnwick-dark", "My Dark", mine)));
    const auto owl = M::FindThemeOption("editable:night-owl-light");
    // This template is treated differently from the Tarnwick one: the edited colour and name give
    // way to the Visual Studio Light palette and ".VisualStudio Light".
    EXPECT_EQ(owl->Palette.WindowBackground, M::GetPalette(TwThemeKind::VisualStudioLight).WindowBackground);
    EXPECT_EQ(owl->Palette.DisplayName, ".VisualStudio Light");
}

TEST_F(ThemeCatalogue, ImportsGetUniqueIdsAndFilesOfTheirOwn) {
    // Lies outside the themes folder, so the imports have to store copies.
    twtest::TempDir outside;
    twtest::WriteFile(outside / "mine.json", twtest::Bytes(HandWritten("custom:mine", "Mine")));
    const auto first = M::ImportThemeFile(outside / "mine.json");
    const auto second = M::ImportThemeFile(outside / "mine.json");
    EXPECT_EQ(first.Id, "custom:mine");
    // The same file a second time finds its id taken and gets "-2"; the first copy is not
    // replaced.
    EXPECT_EQ(second.Id, "custom:mine-2");
    EXPECT_EQ(Read("custom-mine.json"), Normalised(HandWritten("custom:mine", "Mine")));
    EXPECT_EQ(*TwThemeFile::Load(Themes() / "custom-mine-2.json").Id, "custom:mine-2");
    EXPECT_EQ(M::FindThemeOption("Mine")->Id, "custom:mine");

    // An id whose file name another theme holds gets a file name of its own.
    twtest::WriteFile(outside / "other.json", twtest::Bytes(HandWritten("custom-mine", "Other")));
    // The id "custom-mine" is free, but it leads to the same file name as "custom:mine".
    // custom-mine.json and custom-mine-2.json are both held by other themes, so the file becomes
    // custom-mine-3.json while the id stays as it was.
    const auto other = M::ImportThemeFile(outside / "other.json");
    EXPECT_EQ(other.Id, "custom-mine");
    EXPECT_EQ(*TwThemeFile::Load(Themes() / "custom-mine.json").Id, "custom:mine");
    EXPECT_EQ(*TwThemeFile::Load(Themes() / "custom-mine-3.json").Id, "custom-mine");
    EXPECT_TRUE(fs::exists(Themes() / "custom-mine-2.json"));

    // An editor colour theme is imported through the mapping.
    twtest::WriteFile(outside / "editor.json", twtest::Bytes(kEditorTheme));
    EXPECT_EQ(M::ImportThemeFile(outside / "editor.json").Id, "custom:hand-copied");
    // Both entry points reach the same mapping, so the second import derives the same id from the
    // name and needs the suffix.
    EXPECT_EQ(M::ImportVsCodeTheme(outside / "editor.json").Id, "custom:hand-copied-2");
    EXPECT_EQ(*TwThemeFile::Load(Themes() / "custom-hand-copied-2.json").Id, "custom:hand-copied-2");

    twtest::WriteFile(outside / "bad.json", twtest::Bytes("[]"));
    EXPECT_THROW(M::ImportThemeFile(outside / "bad.json"), VuVereZaz::TwError);
}

TEST_F(ThemeCatalogue, ImportOfAFileInTheFolderCopiesNothing) {
    const fs::path path = Put("placed.json", HandWritten("custom:placed", "Placed"));
    M::GetThemeOptions();
    // Taken after the first build, because that build adds the template files and they would
    // otherwise look like the work of the import.
    const auto before = Files();
    const auto option = M::ImportThemeFile(path);
    EXPECT_EQ(option.Id, "custom:placed");
    EXPECT_EQ(Files(), before);
}

TEST_F(ThemeCatalogue, FolderTestIsExact) {
    M::GetThemeOptions();
    // x.json is not created here, so the answer depends on the path and not on a file being there.
    EXPECT_TRUE(M::IsInCustomThemesFolder(Themes() / "x.json"));
    EXPECT_TRUE(M::IsInCustomThemesFolder(Themes() / "." / "x.json"));
    EXPECT_FALSE(M::IsInCustomThemesFolder(Themes().parent_path() / "themes" / "x.json"));
    // Only direct children count; a file in a subfolder is outside.
    EXPECT_FALSE(M::IsInCustomThemesFolder(Themes() / "sub" / "x.json"));
    EXPECT_FALSE(M::IsInCustomThemesFolder(Themes().parent_path() / "x.json"));

    // A folder that differs only in letter case is another folder: the theme is copied in.
    fs::create_directories(Themes().parent_path() / "themes");
    twtest::WriteFile(Themes().parent_path() / "themes" / "lower.json",
                      twtest::Bytes(HandWritten("custom:lower", "Lower")));
    M::ImportThemeFile(Themes().parent_path() / "themes" / "lower.json");
    EXPECT_TRUE(fs::exists(Themes() / "custom-lower.json"));
}

TEST_F(ThemeCatalogue, EnsureUniqueIdAndFileNames) {
    Put("x.json", HandWritten("custom:X", "X"));
    // The clash is found although the file spells its id "custom:X". The suffix goes on the
    // spelling that was asked for, as "NORD-2" shows below.
    EXPECT_EQ(M::EnsureUniqueId("custom:x"), "custom:x-2");
    EXPECT_EQ(M::EnsureUniqueId("NORD"), "NORD-2");
    EXPECT_EQ(M::EnsureUniqueId("custom:new"), "custom:new");
    // Colons and spaces become dashes and neighbouring ones are not merged, so "a::b" gives
    // "a--b". An id of nothing but colons leaves an empty stem, and letters outside ASCII are
    // kept.
    for (auto [id, stem] : std::vector<std::pair<std::string, std::string>>{
             {":::", ""}, {"custom:One Dark", "custom-One-Dark"}, {"editable:nord", "editable-nord"},
             {"a::b", "a--b"}, {"custom:café", "custom-café"}})
        EXPECT_EQ(M::MakeFileName(id), stem) << id;
}

// A replacement by rename brings a new inode and a write in place a new time, so the pair also
// shows a rewrite with identical bytes.
struct FileStamp {
    ino_t inode;
    std::int64_t mtime;
    bool operator==(const FileStamp&) const = default;
};

std::map<std::string, FileStamp> Stamps(const fs::path& folder) {
    std::map<std::string, FileStamp> stamps;
    for (const auto& entry : fs::directory_iterator(folder)) {
        struct stat st {};
        ::stat(entry.path().c_str(), &st);
        // Joins both parts into nanoseconds: 2 s and 5 ns give 2000000005. Whole seconds would
        // miss a rewrite within the same second.
        stamps[entry.path().filename()] = {st.st_ino, std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    }
    return stamps;
}

TEST_F(ThemeCatalogue, SecondBuildOverAnUnchangedFolderWritesNothing) {
    Put("hand.json", HandWritten("custom:hand", "Hand"));
    Put("editor.json", kEditorTheme);
    // This build may write: it adds the templates and normalises hand.json. The stamps are taken
    // after it, so a change seen later comes from the second build.
    M::GetThemeOptions();
    const auto before = Stamps(Themes());
    M::ReloadThemes();
    const auto ids = Ids();
    EXPECT_EQ(Stamps(Themes()), before);
    // Five built-ins, five templates and the two files put here.
    EXPECT_EQ(ids.size(), 12u);
}

TEST_F(ThemeCatalogue, ConcurrentImportsAndRebuilds) {
    twtest::TempDir outside;
    constexpr int kImports = 8;
    // Eight files share two ids. Even numbers ask for custom:t0 and odd ones for custom:t1, so
    // each id is wanted four times and the suffixes have to keep the results apart.
    for (int i = 0; i < kImports; ++i)
        twtest::WriteFile(outside / ("t" + std::to_string(i) + ".json"),
                          twtest::Bytes(HandWritten("custom:t" + std::to_string(i % 2), "T" + std::to_string(i))));
    // One list for each importer, so the threads append without a lock; they are read after the
    // joins.
    std::vector<std::string> imported[2];
    std::atomic<bool> done{false};
    std::thread rebuilder([&] {
        while (!done) {
            M::ReloadThemes();
            M::GetThemeOptions();
        }
    });
    std::thread importers[2];
    for (int t = 0; t < 2; ++t)
        importers[t] = std::thread([&, t] {
            // Importer 0 takes files 0, 2, 4, 6 and importer 1 takes 1, 3, 5, 7.
            for (int i = t; i < kImports; i += 2)
                imported[t].push_back(M::ImportThemeFile(outside / ("t" + std::to_string(i) + ".json")).Id);
        });
    // The importers are joined before done is set, so rebuilding goes on for as long as imports
    // are running.
    for (auto& importer : importers) importer.join();
    done = true;
    rebuilder.join();

    // Forces a build from the files on disk, so the counts below show what was stored and not what
    // a kept list remembers.
    M::ReloadThemes();
    const auto ids = Ids();
    for (const auto& list : imported)
        for (const auto& id : list) EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 1) << id;
    std::set<std::string> unique(imported[0].begin(), imported[0].end());
    unique.insert(imported[1].begin(), imported[1].end());
    EXPECT_EQ(unique.size(), std::size_t(kImports));
    // Loads and converts what is on disk, so a file left half-written by the overlapping work
    // would show up here.
    for (const auto& name : Files()) EXPECT_NO_THROW(TwThemeFile::Load(Themes() / name).ToPalette()) << name;
}

}  // namespace
}  // namespace tw
