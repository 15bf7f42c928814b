// Extraction from the editor into temporary folders: single files, folders
// with the overlay, folders already there, and names or links that would
// lead outside the chosen folder.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QTreeView>

#include <filesystem>
#include <regex>

#include "editor/EditorPaths.h"
#include "editor/Extraction.h"
#include "editor/ui/ArchiveTreeModel.h"
#include "editor/ui/EditorWindow.h"
#include "tests/support/app/ShellTestApp.h"
#include "tests/support/colors/FakeTreeNodes.h"
#include "tests/support/editor/FakeEditorDialogs.h"
#include "tests/support/editor/SessionEditorHost.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tw::EditorWindow;
using twtest::EditorArchiveForm;

// Four files below metadata and one outside it, so a count of 4 also shows that art stayed out.
// x.ot needs its explicit length because its last byte is a NUL, and c.dat is larger than 64 KiB.
twtest::BundleIndexBuilder Archive() {
    twtest::BundleIndexBuilder b;
    b.Add("Folders/a", "metadata/x.ot", twtest::Bytes(std::string("\xFF\xFEx\0", 4)));
    b.Add("Folders/a", "metadata/items/a.it", twtest::Bytes("item a"));
    b.Add("Folders/b", "metadata/items/deep/b.txt", twtest::Bytes("deep b"));
    b.Add("Folders/b", "metadata/c.dat", std::vector<std::uint8_t>(70000, 7));
    b.Add("Folders/c", "art/readme.txt", twtest::Bytes("art"));
    return b;
}

// Up to 500 waits of 10 ms, about five seconds, with the event loop running in each. The condition
// is asked once more at the end, so the result is the state at return.
bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i) QTest::qWait(10);
    return done();
}

// Relative paths of files and folders alike, so a test comparing this set also notices a stray
// empty folder. A folder that does not exist gives an empty set.
std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> names;
    if (!fs::exists(folder)) return names;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        names.insert(fs::relative(it->path(), folder).string());
    }
    return names;
}

// An editor window over the fixture archive, with its tree loaded by the time the constructor
// returns. Tests drive it through Extract, then read the last box from dialogs and the overlay
// texts from shown.
struct Extractor {
    explicit Extractor(EditorArchiveForm form = EditorArchiveForm::Package) : host(Archive(), form) {
        tw::test::TestApp();
        dialogs = std::make_shared<twtest::FakeEditorDialogs>();
        EditorWindow::Seams seams;
        seams.Dialogs = dialogs;
        window = std::make_unique<EditorWindow>(&host, seams);
        // The lambda keeps this, so an Extractor has to stay where it was built.
        QObject::connect(window.get(), &EditorWindow::ExtractionProgressShown,
                         [this](const QString& text) { shown.push_back(text); });
        // An EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(WaitFor([&] { return window->IsTreeLoaded() && !window->IsTreeLoading(); }));
    }
    // Asks three times with a short pause before each, since a single idle moment can fall between
    // two steps or before queued work has begun.
    void Settle() {
        for (int i = 0; i < 3; ++i) {
            QTest::qWait(5);
            EXPECT_TRUE(WaitFor([&] { return !window->IsFileActionRunning() && !window->IsTreeLoading(); }));
        }
    }
    // Selects path without opening it, as the node menu's press does.
    void Extract(std::string_view path, const fs::path& destination) {
        const QModelIndex index = window->TreeModel()->IndexOfPath(path);
        ASSERT_TRUE(index.isValid()) << path;
        // With signals blocked the current row changes, but nobody hears of it, so no file is
        // opened. They must be let through again afterwards, or later selections in the same test
        // would open nothing either.
        window->IndexTreeView->selectionModel()->blockSignals(true);
        window->IndexTreeView->setCurrentIndex(index);
        window->IndexTreeView->selectionModel()->blockSignals(false);
        dialogs->folders = {QString::fromStdString(destination.string())};
        window->Extract_Click();
        Settle();
    }
    QString LastText() const { return dialogs->LastText(); }

    // Declared before window, which holds a pointer to it: members are destroyed in reverse order,
    // so the window goes first.
    twtest::SessionEditorHost host;
    std::shared_ptr<twtest::FakeEditorDialogs> dialogs;
    std::unique_ptr<EditorWindow> window;
    std::vector<QString> shown;
};

// Looks only at the direct children of dest, where the renamed folder lies beside the new one.
// Deletion goes on in the background, so callers poll this instead of asking once.
bool NoStaleLeft(const fs::path& dest) {
    for (const auto& entry : fs::directory_iterator(dest)) {
        if (entry.path().filename().string().find(".delete-") != std::string::npos) return false;
    }
    return true;
}

TEST(EditorExtract, OneFileGoesIntoTheChosenFolder) {
    twtest::TempDir dest;
    Extractor e;
    // A single file leaves its archive folders behind: metadata/x.ot arrives as x.ot directly in
    // the destination.
    e.Extract("metadata/x.ot", dest.Path());
    EXPECT_EQ(e.LastText(), "Extracted x.ot successfully!");
    EXPECT_EQ(e.dialogs->LastTitle(), "Done");
    EXPECT_EQ(e.dialogs->pickerTitles.back(), "Select destination folder");
    EXPECT_EQ(twtest::ReadFile(dest / "x.ot"), twtest::Bytes(std::string("\xFF\xFEx\0", 4)));
    EXPECT_EQ(Listing(dest.Path()), (std::set<std::string>{"x.ot"}));
    EXPECT_TRUE(e.shown.empty());  // no overlay for one file
    // Remembered, and the next picker starts there.
    EXPECT_EQ(tw::RememberedEditorPaths().LastExtractionPath, dest.Path().string());
    e.Extract("metadata/items/a.it", dest.Path());
    EXPECT_EQ(e.dialogs->pickerStarts.back().toStdString(), dest.Path().string());

    // The node menu's Extract item runs the same command.
    fs::remove(dest / "x.ot");
    // Signals are not blocked this time, so the selection opens the file, and Settle lets that
    // finish before the command runs. The copy was removed above, so finding x.ot afterwards
    // proves that this run wrote it.
    e.window->IndexTreeView->setCurrentIndex(e.window->TreeModel()->IndexOfPath("metadata/x.ot"));
    e.Settle();
    e.dialogs->folders = {QString::fromStdString(dest.Path().string())};
    e.window->OnExtractButtonClick();
    e.Settle();
    EXPECT_EQ(e.LastText(), "Extracted x.ot successfully!");
    EXPECT_TRUE(fs::exists(dest / "x.ot"));

    // Nothing selected.
    e.window->IndexTreeView->setCurrentIndex({});
    e.window->Extract_Click();
    e.Settle();
    EXPECT_EQ(e.LastText(), "No item selected!");
}

TEST(EditorExtract, AFolderThereIsReplacedOnlyAfterOk) {
    twtest::TempDir dest;
    fs::create_directories(dest / "metadata/mine");
    twtest::WriteFile(dest / "metadata/mine/keep.txt", twtest::Bytes("mine"));
    Extractor e;
    // false stands for Cancel. The user's own file must then still be there, so nothing may be
    // moved before the answer.
    e.dialogs->answers = {false};
    e.Extract("metadata", dest.Path());
    EXPECT_TRUE(e.dialogs->messages.back().showCancel);
    EXPECT_EQ(e.dialogs->messages.back().text.toStdString(),
              "The folder " + (dest / "metadata").string() + " already exists.\nDo you want to delete it and extract again?");
    EXPECT_EQ(Listing(dest.Path()), (std::set<std::string>{"metadata", "metadata/mine", "metadata/mine/keep.txt"}));

    std::vector<std::string> seenDuringRun;
    // Takes the folder's content while the final box is up, the moment at which the old folder may
    // still be waiting for its deletion.
    e.dialogs->whileShown = [&](const twtest::ShownMessage& shown) {
        if (!shown.text.startsWith("Extracted ")) return;
        for (const auto& entry : fs::directory_iterator(dest.Path())) seenDuringRun.push_back(entry.path().filename());
    };
    e.Extract("metadata", dest.Path());
    EXPECT_EQ(e.LastText(), "Extracted 4 files successfully in 0:00!");
    EXPECT_EQ(twtest::ReadFile(dest / "metadata/items/deep/b.txt"), twtest::Bytes("deep b"));
    EXPECT_EQ(twtest::ReadFile(dest / "metadata/c.dat"), std::vector<std::uint8_t>(70000, 7));
    EXPECT_FALSE(fs::exists(dest / "metadata/mine"));
    // The background deletion may already be done by then, so the renamed folder is allowed but
    // not required. Its 17 digits are eight for the date, six for the time and three for
    // milliseconds.
    for (const auto& name : seenDuringRun) {
        if (name == "metadata") continue;
        EXPECT_TRUE(std::regex_match(name, std::regex(R"(\.metadata\.delete-\d{17})"))) << name;
    }
    EXPECT_TRUE(WaitFor([&] { return NoStaleLeft(dest.Path()); }));
    EXPECT_EQ(e.shown.front(), "Counting files...");
    // The cancelled run must have shown no progress, or this would not be the second text. Texts
    // between the first two and the last are not checked.
    EXPECT_EQ(e.shown[1], "Extracting files: 0 / 4");
    EXPECT_EQ(e.shown.back(), "Extracted files: 4 / 4");
    // isVisibleTo asks whether the overlay would show if the window did, so the check also works
    // while the window itself is hidden.
    EXPECT_FALSE(e.window->ExtractionProgressOverlay->isVisibleTo(e.window.get()));
}

TEST(EditorExtract, EmptyAndFilteredFolders) {
    twtest::TempDir dest;
    Extractor e;
    auto empty = std::make_shared<twtest::FakeDirectoryNode>("empty", "empty");
    e.dialogs->folders = {};
    // Called directly with a node and a folder, which skips the selection and the picker. An empty
    // folder still reports success, but not even the folder itself is created.
    e.window->ExtractContentAsync(empty, dest.Path());
    e.Settle();
    EXPECT_EQ(e.LastText(), "Extracted 0 files successfully in 0:00!");
    EXPECT_NE(std::find(e.shown.begin(), e.shown.end(), "Extracting files: 0 / 0"), e.shown.end());
    EXPECT_TRUE(Listing(dest.Path()).empty());

    // A filtered folder extracts what it lists, nothing else.
    const auto tree = e.host.GetOrBuildTwCoreTree();
    tw::TreeNodePtr metadata;
    for (const auto& child : tree->Children()) {
        if (child->Name() == "metadata") metadata = child;
    }
    ASSERT_TRUE(metadata);
    tw::TreeNodePtr items;
    for (const auto& child : tw::AsDirectory(*metadata)->Children()) {
        if (child->Name() == "items") items = child;
    }
    auto filteredItems = std::make_shared<tw::FilteredDirectoryNode>(items);  // matched itself: all of it
    // This form lists only the children it is given, so x.ot and c.dat are left out and two files
    // remain: a.it and deep/b.txt.
    auto filtered = std::make_shared<tw::FilteredDirectoryNode>(metadata, tw::TreeNodeList{filteredItems}, false);
    e.shown.clear();
    e.window->ExtractContentAsync(filtered, dest.Path());
    e.Settle();
    EXPECT_EQ(e.LastText(), "Extracted 2 files successfully in 0:00!");
    EXPECT_EQ(Listing(dest.Path()), (std::set<std::string>{"metadata", "metadata/items", "metadata/items/a.it",
                                                           "metadata/items/deep", "metadata/items/deep/b.txt"}));
}

// Minutes stand unpadded until an hour is reached, then take two digits behind it: 61 minutes give
// 1:01:00. Hours run on past a day, so 25 hours stay 25:00:00.
TEST(EditorExtract, FormatElapsedIsTheMainWindowsRule) {
    const struct {
        std::chrono::nanoseconds span;
        const char* text;
    } cases[] = {{7s, "0:07"}, {12min + 34s, "12:34"}, {1h + 2min + 3s, "1:02:03"}, {61min, "1:01:00"}, {25h, "25:00:00"}};
    for (const auto& c : cases) EXPECT_EQ(EditorWindow::FormatElapsed(c.span), c.text);
}

TEST(EditorExtract, HostileNamesAndLinksStayInside) {
    twtest::TempDir root;
    const fs::path dest = root / "dest";
    const fs::path outside = root / "outside";
    fs::create_directories(dest);
    fs::create_directories(outside);
    twtest::WriteFile(outside / "secret.txt", twtest::Bytes("secret"));

    Extractor e;
    auto metadata = std::make_shared<twtest::FakeDirectoryNode>("metadata", "metadata");
    // Five of these six names are refused, and only ok.txt can be written. The folder named ..
    // below adds its one file to the skipped ones, which makes the 6 in the message.
    for (const std::string& name : std::vector<std::string>{"..", ".", "a\\b", "a/b", std::string("n\0l", 3), "ok.txt"}) {
        metadata->Add(std::make_shared<twtest::FakeFileNode>(name, "metadata/" + name, twtest::Bytes("bad " + name)));
    }
    auto up = std::make_shared<twtest::FakeDirectoryNode>("..", "metadata/..");
    up->Add(std::make_shared<twtest::FakeFileNode>("escaped.txt", "metadata/../escaped.txt", twtest::Bytes("x")));
    metadata->Add(up);
    e.window->ExtractContentAsync(metadata, dest);
    e.Settle();
    EXPECT_EQ(e.LastText(), "Extracted 1 files successfully in 0:00!\n6 files were skipped: their archive names "
                            "cannot be used as file names.");
    // Lists root and not just dest, so a file that climbed out of the destination would show up
    // here.
    EXPECT_EQ(Listing(root.Path()), (std::set<std::string>{"dest", "dest/metadata", "dest/metadata/ok.txt", "outside",
                                                           "outside/secret.txt"}));

    // dest/metadata is a link to the outside folder: the link is moved aside
    // and removed, the folder it names stays as it was.
    fs::remove_all(dest / "metadata");
    // Writing through this link would put archive files into outside, and a deletion that followed
    // it would take secret.txt along. The checks below rule out both.
    fs::create_directory_symlink(outside, dest / "metadata");
    e.dialogs->answers = {true};
    e.Extract("metadata", dest);
    EXPECT_TRUE(e.LastText().startsWith("Extracted 4 files successfully")) << e.LastText().toStdString();
    EXPECT_FALSE(fs::is_symlink(dest / "metadata"));
    EXPECT_TRUE(fs::exists(dest / "metadata/items/a.it"));
    EXPECT_TRUE(WaitFor([&] { return NoStaleLeft(dest); }));
    EXPECT_EQ(Listing(outside), (std::set<std::string>{"secret.txt"}));
    EXPECT_EQ(twtest::ReadFile(outside / "secret.txt"), twtest::Bytes("secret"));

    // dest/x.ot is a link to an outside file: replaced by the file, the
    // outside file unchanged; Cancel first changes nothing.
    fs::create_symlink(outside / "secret.txt", dest / "x.ot");
    // Cancel must leave the link itself in place; only the second run, answered with OK, may put a
    // real file there. Opening the link for writing would have changed secret.txt instead.
    e.dialogs->answers = {false};
    e.Extract("metadata/x.ot", dest);
    EXPECT_TRUE(fs::is_symlink(dest / "x.ot"));
    e.dialogs->answers = {true};
    e.Extract("metadata/x.ot", dest);
    EXPECT_EQ(e.LastText(), "Extracted x.ot successfully!");
    EXPECT_FALSE(fs::is_symlink(dest / "x.ot"));
    EXPECT_EQ(twtest::ReadFile(dest / "x.ot"), twtest::Bytes(std::string("\xFF\xFEx\0", 4)));
    EXPECT_EQ(twtest::ReadFile(outside / "secret.txt"), twtest::Bytes("secret"));
}

TEST(EditorExtract, AFailureShowsTheMessage) {
    twtest::TempDir dest;
    // A plain file where the destination folder should be: nothing can be created below it, so
    // both the single file and the folder extraction have to fail.
    twtest::WriteFile(dest / "blocker", twtest::Bytes("file, not folder"));
    Extractor e;
    e.Extract("metadata/x.ot", dest / "blocker");
    EXPECT_EQ(e.LastText(), "Extraction failed, please try again!");
    EXPECT_EQ(e.dialogs->LastTitle(), "Error");
    e.Extract("metadata", dest / "blocker");
    EXPECT_EQ(e.LastText(), "Extraction failed, please try again!");
    // The overlay must be gone after a failed folder run too, not only after a successful one.
    EXPECT_FALSE(e.window->ExtractionProgressOverlay->isVisibleTo(e.window.get()));
}

// Extracting the top folder metadata recreates the archive paths below dest, so one path string
// serves both sides of the comparison. The trace names the archive form when a check fails.
TEST(EditorExtract, EveryFileEqualsTheArchiveInBothForms) {
    for (EditorArchiveForm form : {EditorArchiveForm::Package, EditorArchiveForm::Bundles2}) {
        SCOPED_TRACE(form == EditorArchiveForm::Package ? "package" : "Bundles2");
        twtest::TempDir dest;
        Extractor e(form);
        e.Extract("metadata", dest.Path());
        EXPECT_EQ(e.LastText(), "Extracted 4 files successfully in 0:00!");
        for (const char* path : {"metadata/x.ot", "metadata/items/a.it", "metadata/items/deep/b.txt", "metadata/c.dat"}) {
            EXPECT_EQ(twtest::ReadFile(dest / path), e.host.ReadFromDisk(path)) << path;
        }
    }
}

}  // namespace
