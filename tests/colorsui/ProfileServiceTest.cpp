/*
 * Runs the save, load, delete, context-menu and open-folder flows of the profiles service against
 * real files in a temporary folder, with scripted answers in place of dialogs. ServiceWorld ties
 * the parts together: a test writes the starting files, queues the answers, calls Save, Load or
 * Delete, and then compares the dialog log, the callbacks and the files left on disk. The answers
 * have to be queued first, because those wrappers wait for the flow to end before they return. The
 * last test checks the shape rules for the standard profile, first on generated text and then on
 * the bundled resource if there is one.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPromise>
#include <QPushButton>
#include <QTest>
#include <deque>
#include <filesystem>
#include <memory>

#include "colors/StandardColorModsProfile.h"
#include "colors/ui/ColorModsProfilesUiService.h"
#include "tests/support/Files.h"
#include "tests/support/app/ShellTestApp.h"
#include "tests/support/colors/QtPrinters.h"
#include "tests/support/colorsui/ScriptedColorModsDialogs.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

using twtest::Ready;
using twtest::ScriptedDialogs;

// Plays a user who types a name and presses the primary button. The content must hold a line edit
// named ProfileNameInput, since the lookup is used without a null check. The lambda keeps only the
// pointer, so pass a string literal.
std::function<ContentDialogResult(QWidget*)> TypeName(const char* name) {
    return [name](QWidget* content) {
        content->findChild<QLineEdit*>(QStringLiteral("ProfileNameInput"))->setText(Q(name));
        return ContentDialogResult::Primary;
    };
}

// Plays a user who picks a row and then closes the dialog with the given result. A negative row
// leaves the selection as it is. The cast is unchecked, so this fits only dialogs whose content is
// itself the QListWidget.
std::function<ContentDialogResult(QWidget*)> SelectRow(int row, ContentDialogResult result) {
    return [row, result](QWidget* content) {
        if (row >= 0) static_cast<QListWidget*>(content)->setCurrentRow(row);
        return result;
    };
}

// The two lists differ only in their Line text, so the content of the written file tells whether
// the download or the asset was used.
const char* kValidList = R"([{"Line":"from the service","Red":1,"Green":2,"Blue":3,"FileName":"f.txt"}])";
const char* kAssetList = R"([{"Line":"from the asset","Red":1,"Green":2,"Blue":3,"FileName":"f.txt"}])";

// The service is handed the store and the dialogs, which are declared before it and so are
// destroyed after it. Several lambdas capture this, so a ServiceWorld must not be copied or moved.
struct ServiceWorld {
    std::unique_ptr<QWidget> owner = (test::Shell(), std::make_unique<QWidget>());
    twtest::TempDir data;
    // The store gets its folder through a callback, which keeps these tests inside the temporary
    // directory.
    ProfilesStore profiles{[this] { return data.Path(); }};
    ScriptedDialogs dialogs;
    // Left empty, this acts as a download that yields nothing. It is looked up at each call, so a
    // test can set it after the service was built.
    std::function<std::optional<std::vector<std::uint8_t>>()> download;
    std::optional<QByteArray> asset;
    std::vector<QString> loaded;
    int refreshed = 0;
    std::unique_ptr<ColorModsProfilesUiService> service;
    const ColorModsTranslations& t = ColorModsTranslations::Default();

    ServiceWorld() { Rebuild(); }
    void Rebuild() {
        service = std::make_unique<ColorModsProfilesUiService>(
            profiles, dialogs,
            [this]() -> std::optional<std::vector<std::uint8_t>> {
                return download ? download() : std::optional<std::vector<std::uint8_t>>();
            },
            [this](const QString& uri) -> std::optional<QByteArray> {
                // The asset is handed out only for an address that resolves to this one resource
                // path. A request for another address gets nothing, so asking for the wrong one
                // shows up as a missing profile.
                return ResolveAssetAddress(uri) == Q(":/Assets/ColorMods/POE1_standard_color_mods.json") ? asset
                                                                                                        : std::nullopt;
            });
    }
    // The expected location is spelled out here and not asked of the store, so a change of folder
    // in the store makes the tests fail.
    fs::path Folder() const { return data.Path() / "ColorMods" / "profiles"; }
    std::string Read(const std::string& name) const {
        const auto bytes = twtest::ReadFile(Folder() / (name + ".json"));
        return std::string(bytes.begin(), bytes.end());
    }
    // Creates the folder first, because tests place files before the service has had a reason to
    // make it.
    void Write(const std::string& name, const std::string& text) {
        fs::create_directories(Folder());
        twtest::WriteFile(Folder() / (name + ".json"), twtest::Bytes(text));
    }
    template <typename T>
    void Wait(const QFuture<T>& future) {
        // Runs the event loop for up to about 2 seconds (400 times 5 ms) and stops as soon as the
        // future is finished. A blocking wait would hang if the flow needs this thread's event
        // loop.
        for (int i = 0; i < 400 && !future.isFinished(); ++i) QTest::qWait(5);
        // A failed ASSERT leaves only this function, so the calling test goes on to its own
        // checks.
        ASSERT_TRUE(future.isFinished());
    }
    void Save(std::vector<ColorModEntry> list) {
        // The list is captured by value, so the supplier stays usable whenever the service calls
        // it.
        Wait(service->SaveProfileAsync(owner.get(), t, [list] { return list; }));
    }
    void Load() {
        Wait(service->LoadProfileAsync(owner.get(), t, [this](const QString& name) { loaded.push_back(name); }));
    }
    void Delete() {
        Wait(service->DeleteProfileAsync(owner.get(), t, [this] {
            // Counts how often the service asks for a refresh, then returns a finished future so
            // that the flow can go on at once.
            ++refreshed;
            QPromise<void> p;
            p.start();
            p.finish();
            return p.future();
        }));
    }
};

// The save test looks for this entry's Line, "a", in the written file as proof that the list was
// stored.
const std::vector<ColorModEntry> kList = {ColorModEntry(Q("a"), 1, 2, 3, Q("f.txt"), false, Q(""), Q(""))};

// Each case gives the list, the scripted answers and the exact dialog log in order. An extra,
// missing or reordered dialog therefore fails the case, even when the file on disk is right.
TEST(ProfileService, SaveCases) {
    struct Case {
        const char* name;
        std::vector<ColorModEntry> list;
        std::vector<std::function<ContentDialogResult(QWidget*)>> content;
        std::deque<bool> messages;
        bool existing;  // "mine" exists before
        std::vector<std::string> shown;
        bool mineWritten;
    };
    const std::string saved = "message: Done: Current list saved!";
    const std::string overwrite =
        "message: Profile Already Exists: The profile 'mine' already exists.\n\nOverwrite?";
    // For "existing name, OK replaces it", the name dialog returns "mine", the first true accepts
    // the overwrite and the second closes the "saved" message, giving three log entries. With a
    // single false the flow stops after the overwrite question and the file stays "[]".
    const std::vector<Case> cases = {
        {"empty list shows no dialog", {}, {TypeName("mine")}, {}, false, {}, false},
        {"surrounding spaces trimmed", kList, {TypeName("  mine  ")}, {true}, false,
         {"content: Save Profile", saved}, true},
        {"a name of spaces saves nothing", kList, {TypeName("   ")}, {}, false, {"content: Save Profile"}, false},
        {"cancelled dialog", kList, {[](QWidget*) { return ContentDialogResult::None; }}, {}, false,
         {"content: Save Profile"}, false},
        {"existing name, Cancel keeps the file", kList, {TypeName("mine")}, {false}, true,
         {"content: Save Profile", overwrite}, false},
        {"existing name, OK replaces it", kList, {TypeName("mine")}, {true, true}, true,
         {"content: Save Profile", overwrite, saved}, true},
        {"a/b is refused with the error", kList, {TypeName("a/b")}, {true}, false,
         {"content: Save Profile", "message: Save Profile: Error: Profile could not be saved: a/b"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceWorld w;
        // An empty JSON list cannot be mistaken for the saved entry, so a kept file and a replaced
        // one are easy to tell apart.
        if (c.existing) w.Write("mine", "[]");
        w.dialogs.contentAnswers.assign(c.content.begin(), c.content.end());
        w.dialogs.messageAnswers = c.messages;
        w.Save(c.list);
        EXPECT_EQ(w.dialogs.shown, c.shown);
        // Three outcomes are possible: the new entry is in the file, the earlier file is
        // untouched, or no file was made at all.
        if (c.mineWritten) {
            EXPECT_NE(w.Read("mine").find("\"Line\": \"a\""), std::string::npos);
        } else if (c.existing) {
            EXPECT_EQ(w.Read("mine"), "[]");
        } else {
            EXPECT_FALSE(fs::exists(w.Folder() / "mine.json"));
        }
        EXPECT_FALSE(fs::exists(w.data.Path() / "ColorMods" / "a")) << "nothing outside the folder";
    }
}

TEST(ProfileService, SaveDialogNamesFillTheBoxAndHighlightOne) {
    test::Shell();
    // The builder returns a widget without a parent here, so the test takes ownership of it.
    std::unique_ptr<QWidget> content(
        ColorModsProfilesUiService::BuildSaveProfileContent(ColorModsTranslations::Default(), {Q("a"), Q("b"), Q("c")}));
    auto* list = content->findChild<QWidget*>(Q("ExistingProfilesList"));
    ASSERT_NE(list, nullptr);
    const auto buttons = list->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 3);
    // The style before the first click is the baseline for a name that is not highlighted.
    const QString plain = buttons[0]->styleSheet();
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    EXPECT_EQ(content->findChild<QLineEdit*>(Q("ProfileNameInput"))->text(), Q("b"));
    EXPECT_NE(buttons[1]->styleSheet(), plain);
    EXPECT_EQ(buttons[0]->styleSheet(), plain);
    QTest::mouseClick(buttons[2], Qt::LeftButton);
    // The second click has to give the earlier button its plain style back, not just highlight the
    // new one.
    EXPECT_EQ(buttons[1]->styleSheet(), plain) << "only the clicked name is highlighted";
    EXPECT_EQ(buttons[1]->property("tag").toString(), Q("b"));

    // With no names the list part is left out altogether, so code that looks it up must expect
    // null.
    std::unique_ptr<QWidget> empty(ColorModsProfilesUiService::BuildSaveProfileContent(ColorModsTranslations::Default(), {}));
    EXPECT_EQ(empty->findChild<QWidget*>(Q("ExistingProfilesList")), nullptr);
}

// Covers both ways into loading. Without profiles a message comes first, and OK tries the standard
// profile while Cancel opens the folder. With profiles the picker's result decides. The standard
// profile comes from the download if that gives a valid list, and otherwise from the asset, unless
// the download throws.
TEST(ProfileService, LoadCases) {
    struct Case {
        const char* name;
        bool profiles;  // "p" exists
        std::deque<bool> messages;
        std::optional<LoadProfileWindowResult> picked;
        int downloadKind;  // 0 none, 1 valid bytes, 2 nothing, 3 throws, 4 "{not json"
        bool asset;
        std::vector<QString> loaded;
        bool folderOpened;
        const char* standardFile;  // nullptr: not written
    };
    const LoadProfileWindowResult standard{LoadProfileWindowAction::LoadStandard, std::nullopt};
    const LoadProfileWindowResult pickP{LoadProfileWindowAction::LoadProfile, Q("p")};
    // Three download outcomes are easily confused. Yielding nothing and yielding malformed text
    // both fall back to the asset and load it. A throwing download ends the flow: the asset is not
    // used although it is there, nothing is loaded and the file still reads "old".
    const std::vector<Case> cases = {
        {"no profiles, Cancel opens the folder", false, {false}, std::nullopt, 0, true, {}, true, nullptr},
        {"no profiles, OK without download or asset opens the folder", false, {true}, std::nullopt, 0, false, {}, true,
         nullptr},
        {"no profiles, OK with the asset", false, {true}, std::nullopt, 0, true,
         {Q("POE1_standard_color_mods")}, false, kAssetList},
        {"a picked profile", true, {}, pickP, 0, true, {Q("p")}, false, nullptr},
        {"closed picker", true, {}, std::nullopt, 0, true, {}, false, nullptr},
        {"Load Standard, downloaded bytes replace the file", true, {}, standard, 1, true,
         {Q("POE1_standard_color_mods")}, false, kValidList},
        {"download yields nothing: the asset", true, {}, standard, 2, true, {Q("POE1_standard_color_mods")}, false,
         kAssetList},
        {"failing download writes nothing", true, {}, standard, 3, true, {}, false, "old"},
        {"malformed download keeps the old file and takes the asset", true, {}, standard, 4, true,
         {Q("POE1_standard_color_mods")}, false, kAssetList},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceWorld w;
        if (c.profiles) {
            w.Write("p", "[]");
            // "old" is not valid JSON and matches neither list, so any rewrite of the file shows.
            // The file also gives the picker a second name.
            w.Write("POE1_standard_color_mods", "old");
        }
        w.dialogs.messageAnswers = c.messages;
        // Queued in the cases without profiles too, though there the message decides and the
        // picker's names are not checked.
        w.dialogs.pickerAnswers = {c.picked};
        if (c.asset) w.asset = QByteArray(kAssetList);
        switch (c.downloadKind) {
        case 1: w.download = [] { return std::optional(twtest::Bytes(kValidList)); }; break;
        case 2: w.download = [] { return std::optional<std::vector<std::uint8_t>>(); }; break;
        case 3: w.download = []() -> std::optional<std::vector<std::uint8_t>> { throw std::runtime_error("time-out"); }; break;
        case 4: w.download = [] { return std::optional(twtest::Bytes("{not json")); }; break;
        default: break;
        }
        w.Load();
        EXPECT_EQ(w.loaded, c.loaded);
        EXPECT_EQ(!w.dialogs.opened.empty(), c.folderOpened);
        if (c.folderOpened) {
            // The folder itself is opened, even though no profile exists in it.
            EXPECT_EQ(w.dialogs.opened[0], QString::fromStdString(w.Folder().string()));
        }
        const fs::path standardPath = w.Folder() / "POE1_standard_color_mods.json";
        // Cases that have profiles but expect no text, such as the closed picker, do not check the
        // "old" file written above.
        if (c.standardFile) {
            EXPECT_EQ(w.Read("POE1_standard_color_mods"), c.standardFile);
        } else if (!c.profiles) {
            EXPECT_FALSE(fs::exists(standardPath));
        }
        if (c.profiles) {
            // The capital P puts the standard profile first. Sorting without regard to case would
            // put "p" first, as it is a prefix of the longer name.
            EXPECT_EQ(w.dialogs.pickerNames, (QStringList{Q("POE1_standard_color_mods"), Q("p")}));
        }
    }
}

// The first scripted answer is for the list of profiles and the second for the confirmation. Once
// the confirmation has been shown a refresh follows whatever the answer, but stopping at the list
// causes none.
TEST(ProfileService, DeleteCases) {
    struct Case {
        const char* name;
        std::vector<std::function<ContentDialogResult(QWidget*)>> answers;
        bool deleted;
        int refreshed;
    };
    const std::vector<Case> cases = {
        {"nothing selected does nothing", {SelectRow(-1, ContentDialogResult::Primary)}, false, 0},
        {"cancelled list", {SelectRow(0, ContentDialogResult::None)}, false, 0},
        {"confirmed: deleted, then refreshed",
         {SelectRow(0, ContentDialogResult::Primary), [](QWidget*) { return ContentDialogResult::Primary; }}, true, 1},
        {"declined: refreshed anyway",
         {SelectRow(0, ContentDialogResult::Primary), [](QWidget*) { return ContentDialogResult::None; }}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceWorld w;
        w.Write("gone", "[]");
        w.dialogs.contentAnswers.assign(c.answers.begin(), c.answers.end());
        w.Delete();
        EXPECT_EQ(fs::exists(w.Folder() / "gone.json"), !c.deleted);
        EXPECT_EQ(w.refreshed, c.refreshed);
        EXPECT_EQ(w.dialogs.shown.front(), "content: Delete Profile");
        // Only the two-answer cases reach the question, which must name the selected profile.
        if (c.answers.size() > 1) {
            EXPECT_EQ(w.dialogs.shown[1], "content: Delete Profile: Delete profile 'gone'?");
        }
    }
    // With no files on disk the flow must end before the first dialog, so no answer is queued.
    ServiceWorld none;
    none.Delete();
    EXPECT_TRUE(none.dialogs.shown.empty()) << "no profiles: no dialog";
}

TEST(ProfileService, ContextMenuRefreshesFromDiskEvenWhenDeclined) {
    ServiceWorld w;
    w.Write("one", "[]");
    w.Write("two", "[]");
    QListWidget list;
    // "stale" is not on disk, so its absence later shows that the rows were read anew from the
    // store and not just edited.
    list.addItems({Q("stale")});
    // Goes up when the menu starts listening and down when it stops. A return to exactly 0 shows
    // that the stop callback ran once: skipping it leaves 1, running it twice gives -1.
    int listening = 0;
    std::vector<QString> opened;
    // QPointer turns null when the widget is destroyed, so the test can follow a menu it does not
    // own.
    QPointer<QWidget> slot = w.service->ShowProfileContextMenu(
        &list, Q("one"), [](const QString&) { return Ready(false); }, [&](const QString& n) { opened.push_back(n); },
        QPoint(3, 3), Q("Delete"), Q("Open Location"), [&] { ++listening; }, [&] { --listening; },
        [&] { return w.profiles.GetProfileNames(); });
    ASSERT_TRUE(slot);
    EXPECT_EQ(listening, 1);
    QTest::mouseClick(slot->findChild<QPushButton*>(Q("DeleteButton")), Qt::LeftButton);
    // The click starts work the test has no future for, so the event loop is given about 100 ms to
    // finish it.
    for (int i = 0; i < 20; ++i) QTest::qWait(5);
    // The delete was declined, yet the single stale row has become the two names on disk.
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.item(0)->text(), Q("one"));
    EXPECT_EQ(listening, 0);

    QPointer<QWidget> second = w.service->ShowProfileContextMenu(
        &list, Q("two"), [](const QString&) { return Ready(true); }, [&](const QString& n) { opened.push_back(n); },
        QPoint(3, 3), Q("Delete"), Q("Open Location"), [&] { ++listening; }, [&] { --listening; },
        [&] { return w.profiles.GetProfileNames(); });
    // Closing destroys the menu before the call returns, as the pointer is already null on the
    // next line.
    ColorModsProfilesUiService::CloseProfileContextMenu(second, [&] { --listening; });
    EXPECT_FALSE(second);
    EXPECT_EQ(listening, 0);
    QPointer<QWidget> empty;
    // Closing a menu that is already gone must not run the stop callback, or the count would drop
    // to -1.
    ColorModsProfilesUiService::CloseProfileContextMenu(empty, [&] { --listening; });
    EXPECT_EQ(listening, 0);
}

// The profile "any" has no file, yet its folder is created and opened. The name "../evil" leads
// out of the folder and must add no second entry, hence the count of 1.
TEST(ProfileService, OpenLocationCreatesAndOpensTheFolder) {
    ServiceWorld w;
    w.service->OpenProfileLocation(Q("any"));
    w.service->OpenProfileLocation(Q("../evil"));
    ASSERT_EQ(w.dialogs.opened.size(), 1u);
    EXPECT_EQ(w.dialogs.opened[0], QString::fromStdString(w.Folder().string()));
    EXPECT_TRUE(fs::is_directory(w.Folder()));
}

// Builds a list in the expected layout, with CRLF line ends, two-space indents and no line break
// after the last bracket. The counts add up to 142 (70 + 32 + 25 + 7 + 7 + 1), and a lower number
// of entries cuts from the end.
std::string ShapedAsset(int entries) {
    const std::pair<const char*, int> files[] = {{"stat_descriptions.txt", 70},
                                                 {"expedition_relic_stat_descriptions.txt", 32},
                                                 {"primordial_altar_stat_descriptions.txt", 25},
                                                 {"atlas_stat_descriptions.txt", 7},
                                                 {"chest_stat_descriptions.txt", 7},
                                                 {"map_stat_descriptions.txt", 1}};
    std::string text = "[\r\n";
    int written = 0;
    for (const auto& [file, count] : files) {
        // The counter runs on across the files. With 141 entries the first five files use up the
        // limit, so the loop for map_stat_descriptions.txt, which should add one, does not run.
        for (int i = 0; i < count && written < entries; ++i, ++written) {
            // The separator goes before each entry but the first, so no comma is left at the end.
            if (written) text += ",\r\n";
            text += "  {\r\n    \"Line\": \"{0}% more line " + std::to_string(written) +
                    "\",\r\n    \"Red\": 255,\r\n    \"Green\": 215,\r\n    \"Blue\": 0,\r\n    \"FileName\": \"" +
                    file + "\",\r\n    \"IsDisabled\": false,\r\n    \"StatId\": \"\"\r\n  }";
        }
    }
    return text + "\r\n]";
}

TEST(ProfileService, StandardAssetHasTheDescribedShape) {
    // The check returns nothing when the bytes are accepted and a value when they are not.
    const auto check = [](const std::string& text) { return CheckStandardProfileAsset(twtest::Bytes(text)); };
    EXPECT_EQ(check(ShapedAsset(142)), std::nullopt);
    EXPECT_NE(check(ShapedAsset(141)), std::nullopt);
    std::string lf = ShapedAsset(142);
    // Removing one carriage return leaves a single bare line feed near the start, and that alone
    // must be refused.
    lf.erase(lf.find('\r'), 1);
    EXPECT_NE(check(lf), std::nullopt);

    QFile asset(Q(":/Assets/ColorMods/POE1_standard_color_mods.json"));
    // The generated cases above have already run by now, so a build without the resource still
    // tests the rules before it skips.
    if (!asset.exists()) GTEST_SKIP() << "no standard profile asset committed yet";
    ASSERT_TRUE(asset.open(QIODevice::ReadOnly));
    const QByteArray bytes = asset.readAll();
    // The span only views the array's memory, so the byte array must stay alive and unchanged
    // during the check.
    EXPECT_EQ(CheckStandardProfileAsset(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                  std::size_t(bytes.size()))),
              std::nullopt);
}

}  // namespace
}  // namespace tw
