// Theme imports from files, extension packages and links, against ZIP
// archives written here and the loopback HTTPS service.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/base/TwError.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Files.h"
#include "tests/support/service/LoopbackService.h"
#include "tests/support/themes/ZipBuilder.h"
#include "themes/ThemePackage.h"
#include "themes/TwThemeFile.h"
#include "themes/TwThemeImportService.h"

namespace tw {
namespace {

using twtest::ScopedEnv;

namespace fs = std::filesystem;
using S = TwThemeImportService;
using VuVereZaz::ErrorKind;
using VuVereZaz::TwError;

std::string EditorTheme(const std::string& name, const std::string& background = "#202020") {
    // The smallest text that passes as an editor theme; without "colors" it would be refused. The
    // arguments are pasted in unescaped, so they must not hold quotes or backslashes.
    return R"({"name": ")" + name + R"(", "colors": {"editor.background": ")" + background + R"("}})";
}

// Takes the inside of the themes array as raw JSON, so a test can pass several entries separated
// by commas or something that is no entry at all, such as "1".
std::string Manifest(const std::string& themes) { return R"({"name": "x", "contributes": {"themes": [)" + themes + "]}}"; }

// A data folder and a temporary folder of its own for each test.
class ThemeImport : public testing::Test {
protected:
    void SetUp() override {
        // Set before the reload, so that the first list is built in this test's own folder.
        env_.Set("XDG_CONFIG_HOME", (work_.Path() / "config").string());
        env_.Set("TMPDIR", (work_.Path() / "tmp").string());
        // TempThemeFiles iterates this folder and would throw if it were missing, even in a test
        // that downloads nothing.
        fs::create_directories(work_.Path() / "tmp");
        TwThemeManager::ReloadThemes();
    }
    void TearDown() override {
        // Checked after each test of the fixture, so a leftover from a successful import is caught
        // as well as one from a failure.
        EXPECT_EQ(TempThemeFiles(), 0) << "a temporary theme file was left behind";
        // The downloader and the client options are shared by the whole process. The stub also
        // refers to local variables of its test, so it must not stay installed once the test is
        // over.
        S::SetDownloaderForTesting(nullptr);
        S::SetHttpClientOptionsForTesting(std::nullopt);
        TwThemeManager::ReloadThemes();
    }

    // Adds one for each name with the prefix. Reading TMPDIR's own folder keeps files of other
    // processes out of the count.
    int TempThemeFiles() const {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(work_.Path() / "tmp"))
            count += entry.path().filename().string().starts_with("tw-theme-");
        return count;
    }
    // The entries are written in the order given, and the extension in the name decides how
    // ImportFileAsync treats the file.
    fs::path Package(const std::string& name, const std::vector<twtest::ZipEntry>& entries) const {
        const fs::path path = work_.Path() / name;
        twtest::WriteZip(path, entries);
        return path;
    }
    std::string Bytes(const fs::path& path) const {
        const auto bytes = twtest::ReadFile(path);
        return {bytes.begin(), bytes.end()};
    }
    fs::path Themes() const { return work_.Path() / "config" / "Tarnwick1" / "Themes"; }
    // Gives display names in the order of the import, which the tests use to tell which themes
    // came in and in what sequence.
    std::vector<std::string> Names(const std::vector<S::ThemeOption>& options) const {
        std::vector<std::string> names;
        for (const auto& option : options) names.push_back(option.Palette.DisplayName);
        return names;
    }

    // Declared before env_ and so destroyed after it, when the variables no longer point into the
    // folder.
    twtest::TempDir work_;
    twtest::ScopedEnv env_;
};

template <typename F>
std::pair<ErrorKind, std::string> Failure(F&& f) {
    try {
        f();
    } catch (const TwError& e) {
        return {e.Kind(), e.Message()};
    }
    return {ErrorKind::Generic, "no failure"};
}

const std::pair<ErrorKind, std::string> kWrongFile{ErrorKind::InvalidData,
                                                   "Please choose a VS Code theme .json, .vsix, or .zip file."};
const std::pair<ErrorKind, std::string> kWrongLink{
    ErrorKind::InvalidData, "Paste a VS Code for web theme link, direct .json link, or direct .vsix link."};

TEST_F(ThemeImport, FileExtensions) {
    // The extension is compared without regard to letter case, and the package further down does
    // the same with ".ZIP".
    twtest::WriteFile(work_ / "THEME.JSON", twtest::Bytes(EditorTheme("Upper")));
    EXPECT_EQ(Names(S::ImportFileAsync(work_ / "THEME.JSON")), std::vector<std::string>{"Upper"});
    // The content is a good theme in each round, so the name alone causes the refusal. The last
    // extension decides, which is why "theme.json.bak" is turned down.
    for (const std::string name : {"theme.txt", "theme", "theme.json.bak"}) {
        twtest::WriteFile(work_ / name, twtest::Bytes(EditorTheme("X")));
        EXPECT_EQ(Failure([&] { S::ImportFileAsync(work_ / name); }), kWrongFile) << name;
    }
    const fs::path zip = Package("pack.ZIP", {{"extension/package.json", Manifest(R"({"path": "./a.json"})")},
                                              {"extension/a.json", EditorTheme("Zipped")}});
    EXPECT_EQ(Names(S::ImportFileAsync(zip)), std::vector<std::string>{"Zipped"});
}

TEST_F(ThemeImport, ParseThemeLink) {
    const std::string vsix = "/latest/assetbyname/Microsoft.VisualStudio.Services.VSIXPackage";
    // Builds the expected package address. The publisher appears twice, as the first label of the
    // host and in the path, which is why the characters allowed in it matter.
    const auto package = [&](const std::string& publisher, const std::string& extension) {
        return "https://" + publisher + ".gallery.vsassets.io/_apis/public/gallery/publisher/" + publisher +
               "/extension/" + extension + vsix;
    };
    using R = S::ThemeDownloadRequest;
    // Host and path match in any letter case and blanks around the link are dropped. The id is
    // decoded and split at its first period: "pub.ext.with.dots" gives "pub" and "ext.with.dots",
    // and "%2E" works as that period. Segments after the theme name are ignored. An id holding a
    // slash, colon or at sign, or starting with a dash, gives no request. A .zip link is handled
    // as .vsix.
    const std::vector<std::pair<std::string, std::optional<R>>> cases = {
        {"https://vscode.dev/editor/theme/zhuangtongfa.material-theme/One%20Dark%20Pro%20Flat",
         R{package("zhuangtongfa", "material-theme"), ".vsix", "One Dark Pro Flat"}},
        {"  https://VSCODE.DEV/Editor/THEME/dracula-theme.theme-dracula  ",
         R{package("dracula-theme", "theme-dracula"), ".vsix", std::nullopt}},
        {"https://vscode.dev/editor/theme/pub.ext.with.dots/Name/more", R{package("pub", "ext.with.dots"), ".vsix", "Name"}},
        {"https://vscode.dev/editor/theme/pub%2Eext", R{package("pub", "ext"), ".vsix", std::nullopt}},
        {"https://marketplace.visualstudio.com/items?itemName=GitHub.github-vscode-theme",
         R{package("GitHub", "github-vscode-theme"), ".vsix", std::nullopt}},
        {"https://marketplace.visualstudio.com/items?ssr=false&ITEMNAME=arcticicestudio.nord-visual-studio-code&x=1",
         R{package("arcticicestudio", "nord-visual-studio-code"), ".vsix", std::nullopt}},
        {"https://example.com/themes/Dark.JSON", R{"https://example.com/themes/Dark.JSON", ".json", std::nullopt}},
        {"https://example.com/a.vsix", R{"https://example.com/a.vsix", ".vsix", std::nullopt}},
        {"https://example.com/a.zip", R{"https://example.com/a.zip", ".vsix", std::nullopt}},
        {"https://vscode.dev/other/theme.json", R{"https://vscode.dev/other/theme.json", ".json", std::nullopt}},
        {"https://vscode.dev/editor/settings", std::nullopt},
        {"https://vscode.dev/editor/theme/noperiod", std::nullopt},
        {"https://marketplace.visualstudio.com/items?other=1", std::nullopt},
        {"/themes/Dark.json", std::nullopt},
        {"themes/Dark.json", std::nullopt},
        {"just some words", std::nullopt},
        {"http://example.com/a.json", std::nullopt},
        {"ftp://example.com/a.json", std::nullopt},
        {"file:///tmp/a.json", std::nullopt},
        {"https://vscode.dev/editor/theme/evil.com%2Fx.y", std::nullopt},
        {"https://vscode.dev/editor/theme/evil.com:8080.x", std::nullopt},
        {"https://vscode.dev/editor/theme/-bad.ext", std::nullopt},
        {"https://marketplace.visualstudio.com/items?itemName=evil.com/x%3Fa.b", std::nullopt},
        {"https://marketplace.visualstudio.com/items?itemName=a@b.c", std::nullopt},
    };
    for (const auto& [link, expected] : cases) EXPECT_EQ(S::ParseThemeLink(link), expected) << link;
    // A link that yields no request ends here, before a download is tried.
    EXPECT_EQ(Failure([] { S::ImportLinkAsync("not a link"); }), kWrongLink);
}

TEST_F(ThemeImport, ZipPathsAndNames) {
    // Folder, path and expected entry. Backslashes become slashes, and "." and ".." segments and a
    // leading slash are dropped rather than resolved, so the result stays below the folder:
    // "../../x.json" gives "extension/x.json".
    const std::vector<std::tuple<std::string, std::string, std::string>> paths = {
        {"extension", "./themes/Dark.json", "extension/themes/Dark.json"},
        {"extension", ".\\themes\\Dark.json", "extension/themes/Dark.json"},
        {"extension", "../../x.json", "extension/x.json"},
        {"extension", "/abs.json", "extension/abs.json"},
        {"", "./a.json", "a.json"},
        {"a/b", "c/d.json", "a/b/c/d.json"},
    };
    for (const auto& [folder, path, entry] : paths) EXPECT_EQ(S::NormalizeZipPath(folder, path), entry) << path;
    // What stands before the last slash, and an empty text when there is nothing before it, as
    // with "/x".
    for (auto [entry, folder] : std::vector<std::pair<std::string, std::string>>{
             {"extension/package.json", "extension"}, {"a/b/package.json", "a/b"}, {"package.json", ""}, {"/x", ""}})
        EXPECT_EQ(S::GetDirectory(entry), folder) << entry;
    // Separators become single spaces and the ends are trimmed. A percent sign counts as a
    // separator and is not decoded, so "One%20Dark" gives "One 20Dark".
    for (auto [name, normal] : std::vector<std::pair<std::string, std::string>>{
             {"One-Dark_Pro", "One Dark Pro"}, {"  a  b  ", "a b"}, {"One%20Dark", "One 20Dark"}, {"---", ""}})
        EXPECT_EQ(S::NormalizeName(name), normal) << name;
}

TEST_F(ThemeImport, FindBestThemeMatchPrecedence) {
    using P = S::PackageTheme;
    // Label, id and path. "Night Owl Light" is placed ahead of "Night Owl" on purpose: a search
    // that took the first partial match would pick the wrong one for "night-owl".
    const std::vector<P> themes = {
        {"Night Owl Light", "night-owl-light", "a"}, {"Night Owl", std::nullopt, "b"},
        {"Dark+", "dark", "c"},                      {"Dark High Contrast", "hc", "d"},
    };
    EXPECT_EQ(S::FindBestThemeMatch(themes, "night-owl").Path, "b");   // exact label beats partial
    EXPECT_EQ(S::FindBestThemeMatch(themes, "NIGHT_OWL_LIGHT").Path, "a");
    EXPECT_EQ(S::FindBestThemeMatch(themes, "hc").Path, "d");          // id when no label matches
    EXPECT_EQ(S::FindBestThemeMatch(themes, "high").Path, "d");        // label contains the target
    EXPECT_EQ(S::FindBestThemeMatch(themes, "Dark+ Italic").Path, "c");  // target contains the label
    // The message repeats the name as it was given, with its dash, and not the normalised form
    // used for matching.
    EXPECT_EQ(Failure([&] { S::FindBestThemeMatch(themes, "Solar-ized"); }),
              std::make_pair(ErrorKind::InvalidData, std::string("Could not find theme \"Solar-ized\" in the downloaded package.")));
}

TEST_F(ThemeImport, PackagesImportEveryThemeInManifestOrder) {
    // The archive holds c.json ahead of the manifest and the other themes, so the order of the
    // result can only come from the manifest. Entries with a missing or blank path are skipped
    // without failing the import.
    const fs::path path = Package("three.vsix", {
        {"extension/themes/c.json", EditorTheme("Third")},
        {"extension/package.json", Manifest(R"({"label": "A", "path": "./themes/a.json"},
                                               {"path": ".\\themes\\b.json"},
                                               {"label": "C", "path": "themes/c.json", "id": "c"},
                                               {"label": "No path"}, {"path": "  "})")},
        {"extension/themes/a.json", EditorTheme("First")},
        {"extension/themes/b.json", EditorTheme("Second")},
    });
    // The names come from the theme files and not from the manifest labels, which are A and C.
    EXPECT_EQ(Names(S::ImportPackage(path, std::nullopt)), (std::vector<std::string>{"First", "Second", "Third"}));
    // A blank theme name counts as none, so the whole package is imported.
    EXPECT_EQ(Names(S::ImportPackage(path, std::string("  "))).size(), 3u);
    EXPECT_EQ(Names(S::ImportPackage(path, std::string("c"))), std::vector<std::string>{"Third"});

    const ThemePackage package(path);
    const auto themes = S::ReadPackageThemes(package);
    ASSERT_EQ(themes.size(), 3u);
    // Without a label the file name stem stands in. The path is already resolved against the
    // manifest's folder, with its backslashes turned.
    EXPECT_EQ(themes[1], (S::PackageTheme{"b", std::nullopt, "extension/themes/b.json"}));
    EXPECT_EQ(themes[2], (S::PackageTheme{"C", "c", "extension/themes/c.json"}));
}

TEST_F(ThemeImport, ManifestLookup) {
    // When there is no extension/package.json, a manifest deeper in the archive is accepted, and
    // theme paths are taken relative to its folder.
    const fs::path nested = Package("nested.vsix", {{"pkg/root/package.json", Manifest(R"({"path": "t.json"})")},
                                                    {"pkg/root/t.json", EditorTheme("Nested")}});
    EXPECT_EQ(Names(S::ImportPackage(nested, std::nullopt)), std::vector<std::string>{"Nested"});
    // A manifest at the top level does not count, though the theme lies right beside it.
    const fs::path top = Package("top.vsix", {{"package.json", Manifest(R"({"path": "t.json"})")}, {"t.json", EditorTheme("Top")}});
    EXPECT_EQ(Failure([&] { S::ImportPackage(top, std::nullopt); }),
              std::make_pair(ErrorKind::InvalidData, std::string("The package does not contain extension/package.json.")));
}

TEST_F(ThemeImport, PackageFailures) {
    using Case = std::pair<std::vector<twtest::ZipEntry>, std::pair<ErrorKind, std::string>>;
    // An empty message means that just the kind is compared. A "themes" member that is not an
    // array reads as no themes, while a "contributes" that is an array or a theme entry that is
    // not an object is a JSON failure.
    const std::vector<Case> cases = {
        {{{"extension/package.json", Manifest(R"({"path": "missing.json"})")}},
         {ErrorKind::InvalidData, "Theme file not found in package: extension/missing.json"}},
        {{{"extension/package.json", R"({"contributes": {}})"}},
         {ErrorKind::InvalidData, "No VS Code themes were found in this package."}},
        {{{"extension/package.json", R"({"contributes": {"themes": "x"}})"}},
         {ErrorKind::InvalidData, "No VS Code themes were found in this package."}},
        {{{"extension/package.json", Manifest(R"({"label": "x"})")}},
         {ErrorKind::InvalidData, "No VS Code themes were found in this package."}},
        {{{"extension/package.json", R"({"contributes": []})"}}, {ErrorKind::Json, ""}},
        {{{"extension/package.json", Manifest("1")}}, {ErrorKind::Json, ""}},
        {{{"extension/package.json", "{ nope"}}, {ErrorKind::Json, ""}},
    };
    int n = 0;
    for (const auto& [entries, expected] : cases) {
        // The running number gives each case an archive of its own.
        const fs::path path = Package("case" + std::to_string(n++) + ".vsix", entries);
        auto failure = Failure([&] { S::ImportPackage(path, std::nullopt); });
        // Clears the actual text too, so that comparing the pairs comes down to the kind.
        if (expected.second.empty()) failure.second.clear();
        EXPECT_EQ(failure, expected) << entries[0].Content;
    }
    const fs::path named = Package("named.vsix", {{"extension/package.json", Manifest(R"({"label": "Only", "path": "a.json"})")},
                                                  {"extension/a.json", EditorTheme("Only")}});
    // A named theme has to match even when the package holds a single one; there is no falling
    // back to it.
    EXPECT_EQ(Failure([&] { S::ImportPackage(named, std::string("Other")); }),
              std::make_pair(ErrorKind::InvalidData, std::string("Could not find theme \"Other\" in the downloaded package.")));
    twtest::WriteFile(work_ / "not.vsix", twtest::Bytes("not a zip"));
    EXPECT_EQ(Failure([&] { S::ImportPackage(work_ / "not.vsix", std::nullopt); }).first, ErrorKind::InvalidData);
}

TEST_F(ThemeImport, FailingSecondThemeKeepsTheFirstStored) {
    // The first theme is sound and the second has no colours, so the import fails after one theme
    // has been stored.
    const fs::path path = Package("half.vsix", {
        {"extension/package.json", Manifest(R"({"path": "a.json"}, {"path": "b.json"})")},
        {"extension/a.json", EditorTheme("Kept")},
        {"extension/b.json", R"({"name": "no colors"})"},
    });
    EXPECT_EQ(Failure([&] { S::ImportPackage(path, std::nullopt); }),
              std::make_pair(ErrorKind::InvalidData, std::string("This does not look like a VS Code theme JSON file.")));
    // An import is not undone as a whole: the call throws, yet the theme stored before the failure
    // stays in the list.
    EXPECT_TRUE(TwThemeManager::FindThemeOption("Kept"));
}

TEST_F(ThemeImport, EntryNamesNeverBecomePaths) {
    // Each manifest path has two candidates, an entry with that literal name and one below the
    // manifest's folder. The theme names tell which was read.
    const fs::path path = Package("evil.vsix", {
        {"extension/package.json", Manifest(R"({"path": "../../x.json"}, {"path": "/abs.json"})")},
        {"../../x.json", EditorTheme("Outside")},
        {"/abs.json", EditorTheme("Absolute")},
        {"extension/x.json", EditorTheme("Inside X")},
        {"extension/abs.json", EditorTheme("Inside Abs")},
    });
    // The paths are resolved inside the package, so "../../x.json" reads extension/x.json and
    // "/abs.json" reads extension/abs.json.
    EXPECT_EQ(Names(S::ImportPackage(path, std::nullopt)), (std::vector<std::string>{"Inside X", "Inside Abs"}));
    EXPECT_FALSE(fs::exists(work_.Path().parent_path() / "x.json"));
    EXPECT_FALSE(fs::exists("/abs.json"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(work_.Path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    // config comes from the theme list, evil.vsix from this test and tmp from SetUp. Another name
    // would mean that an entry had been unpacked here.
    EXPECT_EQ(names, (std::vector<std::string>{"config", "evil.vsix", "tmp"}));
}

TEST_F(ThemeImport, EntryInflatingPastTheCapStops) {
    // One byte more than may be read. Repeated spaces compress to very little, which keeps the
    // archive small.
    std::string huge(ThemePackage::kEntryReadCap + 1, ' ');
    // Followed by blanks this is still valid JSON, so the failure cannot come from the parser.
    huge.replace(0, 2, "{}");
    const fs::path path = Package("bomb.vsix", {{"extension/package.json", Manifest(R"({"path": "bomb.json"})")},
                                                {"extension/bomb.json", huge}});
    // Makes sure that the archive itself is small, so the refusal has to come from the size after
    // inflating.
    EXPECT_LT(fs::file_size(path), 100u * 1024u);
    const auto failure = Failure([&] { S::ImportPackage(path, std::nullopt); });
    EXPECT_EQ(failure.first, ErrorKind::InvalidData);
    EXPECT_NE(failure.second.find("larger than 8 MiB"), std::string::npos) << failure.second;
}

class ThemeImportOverHttps : public ThemeImport {
protected:
    void SetUp() override {
        // The base class sets up folders and variables first. Its TearDown also takes the client
        // options away again.
        ThemeImport::SetUp();
        // Starts from the defaults, so the settings not named here are the ones used outside the
        // tests.
        HttpClientOptions options = S::DefaultHttpClientOptions();
        // The loopback service's certificate is checked against this authority, so the tests go
        // through real certificate verification.
        options.TrustedCaFile = twtest::LoopbackService::CaFile().string();
        // Well below the 3000 ms that the slow reply waits, so that request ends in a timeout
        // without a long test.
        options.HeadersTimeout = std::chrono::milliseconds(800);
        // 65536 bytes, less than the 71680 of the reply for /big.json.
        options.MaxReplyBytes = 64 * 1024;
        S::SetHttpClientOptionsForTesting(options);
    }
    // One host is given, and the 0 passed to Script and Url is its index.
    twtest::LoopbackService service_{{"127.0.0.1"}};
};

TEST_F(ThemeImportOverHttps, DirectLinksImported) {
    // The archive is built once and its bytes are served under two addresses, so the two imports
    // differ in the link's extension alone.
    const std::string vsix = [&] {
        const fs::path p = Package("remote.vsix", {{"extension/package.json", Manifest(R"({"path": "a.json"})")},
                                                   {"extension/a.json", EditorTheme("Remote Package")}});
        return Bytes(p);
    }();
    service_.Script(0, "GET", "/t/theme.json", {twtest::ScriptedReply::Json(EditorTheme("Remote Json"))});
    service_.Script(0, "GET", "/t/pack.vsix", {twtest::ScriptedReply::Binary(vsix)});
    service_.Script(0, "GET", "/t/pack.zip", {twtest::ScriptedReply::Binary(vsix)});
    EXPECT_EQ(Names(S::ImportLinkAsync(service_.Url(0, "/t/theme.json"))), std::vector<std::string>{"Remote Json"});
    // The blanks around the address are part of the test: they are trimmed before the link is
    // parsed.
    EXPECT_EQ(Names(S::ImportLinkAsync(" " + service_.Url(0, "/t/pack.vsix") + " ")),
              std::vector<std::string>{"Remote Package"});
    // The package under .zip holds the same theme as the one just imported, so its id needs the
    // suffix. That also shows that the second import stored a theme of its own.
    EXPECT_EQ(S::ImportLinkAsync(service_.Url(0, "/t/pack.zip"))[0].Id, "custom:remote-package-2");

    // A downloaded .json is always read as an editor theme, never as a theme file.
    const std::string own = TwThemeFile::FromPalette("custom:own", TwThemeManager::GetPalette(TwThemeKind::Nord)).ToJsonText();
    service_.Script(0, "GET", "/t/own.json", {twtest::ScriptedReply::Json(own)});
    // The same text stored as a file would be a proper theme file; it fails here because it lacks
    // the editor format's colours.
    EXPECT_EQ(Failure([&] { S::ImportLinkAsync(service_.Url(0, "/t/own.json")); }),
              std::make_pair(ErrorKind::InvalidData, std::string("This does not look like a VS Code theme JSON file.")));
}

TEST_F(ThemeImportOverHttps, FailuresLeaveNothingBehind) {
    service_.Script(0, "GET", "/big.json", {twtest::ScriptedReply::Json(std::string(70 * 1024, ' '))});
    // Leads from HTTPS to plain HTTP. The import refuses that with UriFormat, so nothing has to
    // listen at the target.
    service_.Script(0, "GET", "/moved.json", {twtest::ScriptedReply::Redirect("http://127.0.0.1:1/plain.json")});
    service_.Script(0, "GET", "/slow.json",
                    {twtest::ScriptedReply::Json(EditorTheme("Slow")).Delayed(std::chrono::milliseconds(3000))});

    // No reply is scripted for this path, and the service answers 404.
    const auto notFound = Failure([&] { S::ImportLinkAsync(service_.Url(0, "/none.json")); });
    EXPECT_EQ(notFound.first, ErrorKind::Http);
    // Failure keeps just kind and message, so a second request is made to read the status from the
    // exception itself.
    try {
        S::ImportLinkAsync(service_.Url(0, "/none.json"));
    } catch (const TwError& e) {
        EXPECT_EQ(e.HttpStatus(), 404);
    }
    // Repeated after each kind of failure, so a leftover can be traced to the one that caused it.
    // TearDown would show it only at the end.
    EXPECT_EQ(TempThemeFiles(), 0);
    EXPECT_EQ(Failure([&] { S::ImportLinkAsync(service_.Url(0, "/big.json")); }).first, ErrorKind::InvalidData);
    EXPECT_EQ(TempThemeFiles(), 0);
    EXPECT_EQ(Failure([&] { S::ImportLinkAsync(service_.Url(0, "/moved.json")); }).first, ErrorKind::UriFormat);
    EXPECT_EQ(TempThemeFiles(), 0);
    EXPECT_EQ(Failure([&] { S::ImportLinkAsync(service_.Url(0, "/slow.json")); }).first, ErrorKind::Timeout);
    EXPECT_EQ(TempThemeFiles(), 0);

    std::stop_source stop;
    std::thread canceller([&] {
        // Long enough for the request to be under way, and well short of the 800 ms timeout, so
        // that the result is Cancelled and not Timeout.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Failure([&] { S::ImportLinkAsync(service_.Url(0, "/slow.json"), stop.get_token()); }).first,
              ErrorKind::Cancelled);
    // Joined before stop goes out of scope, since the thread refers to it.
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500));  // well before the reply
    // "Slow" would be stored under the id custom:slow and so in this file.
    EXPECT_FALSE(fs::exists(Themes() / "custom-slow.json"));
}

TEST_F(ThemeImport, WebEditorAndMarketplaceFlowsDownloadThePackage) {
    // Two themes, so a link with a theme name and one without give different results.
    const std::string vsix = Bytes(Package("flow.vsix", {
        {"extension/package.json", Manifest(R"({"label": "Flow Dark", "path": "d.json"}, {"label": "Flow Light", "path": "l.json"})")},
        {"extension/d.json", EditorTheme("Flow Dark")},
        {"extension/l.json", EditorTheme("Flow Light")},
    }));
    std::vector<std::string> addresses;
    // Stands in for the network: it notes the address and answers with the same package whatever
    // was asked for.
    S::SetDownloaderForTesting([&](const std::string& uri, std::stop_token) {
        addresses.push_back(uri);
        return std::vector<std::uint8_t>(vsix.begin(), vsix.end());
    });
    // The last segment is decoded to "Flow Light" and picks that one theme. The link without it
    // brings in both, in manifest order.
    EXPECT_EQ(Names(S::ImportLinkAsync("https://vscode.dev/editor/theme/flow-pub.flow-themes/Flow%20Light")),
              std::vector<std::string>{"Flow Light"});
    EXPECT_EQ(Names(S::ImportLinkAsync("https://vscode.dev/editor/theme/flow-pub.flow-themes")),
              (std::vector<std::string>{"Flow Dark", "Flow Light"}));
    EXPECT_EQ(Names(S::ImportLinkAsync("https://marketplace.visualstudio.com/items?itemName=flow-pub.flow-themes")).size(),
              2u);
    const std::string expected =
        "https://flow-pub.gallery.vsassets.io/_apis/public/gallery/publisher/flow-pub/extension/flow-themes"
        "/latest/assetbyname/Microsoft.VisualStudio.Services.VSIXPackage";
    // Three links of two forms lead to one address, asked for once by each import. The theme name
    // is not part of it, because the choice is made after the download.
    EXPECT_EQ(addresses, (std::vector<std::string>{expected, expected, expected}));
}

}  // namespace
}  // namespace tw
