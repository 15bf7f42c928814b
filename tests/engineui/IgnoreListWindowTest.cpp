// The ignore-list window: its result, what every close saves, the size file,
// titles, saving while typing, and its controls.
#include <gtest/gtest.h>

#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "app/ui/PageRegistry.h"
#include "app/ui/TtwIcon.h"
#include "engine/IgnoreListStore.h"
#include "engine/ui/IgnoreListWindow.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Files.h"
#include "tests/support/app/ShellTestApp.h"

namespace tw {
namespace {

using twtest::ReadText;

namespace fs = std::filesystem;

// Points the configuration folder at a fresh temporary directory for each test, so the list and
// size files start out absent and the user's own are not touched. The environment is set before a
// test builds its window, because the constructor already reads and writes these files.
struct IgnoreListWindowTest : ::testing::Test {
    void SetUp() override {
        test::Shell();
        env.Set("XDG_CONFIG_HOME", dir.Path().string());
    }
    // Declared before env and so destroyed after it: the directory outlives the variable that
    // points at it.
    twtest::TempDir dir;
    twtest::ScopedEnv env;
};

// Closes the window in three ways and compares what the caller gets with what lands on disk. Only
// OK hands back entries, but the text and the size are saved whichever way is taken.
TEST_F(IgnoreListWindowTest, OkReturnsTheEntriesAndOtherClosesReturnNone) {
    enum class Close { Ok, CloseButton, Escape };
    for (const Close way : {Close::Ok, Close::CloseButton, Close::Escape}) {
        SCOPED_TRACE(int(way));
        IgnoreListWindow window(0);
        window.show();
        window.resize(810, 620);
        // Covers a comment line, a path with capitals and backslashes, a path with spaces around
        // it, and a line starting with a bullet.
        window.content->setPlainText("# off\nMetadata\\Effects\\Boss\n  art/x.dds  \n• note");
        switch (way) {
            case Close::Ok: window.button->click(); break;
            case Close::CloseButton: window.CloseButton->click(); break;
            case Close::Escape: QTest::keyClick(&window, Qt::Key_Escape); break;
        }
        EXPECT_FALSE(window.isVisible());
        if (way == Close::Ok) {
            EXPECT_EQ(window.result(), QDialog::Accepted);
            // Entries come back in lower case, with forward slashes and without outer spaces. The
            // lines starting with # or a bullet count as comments and are left out.
            EXPECT_EQ(window.Result(), (std::vector<std::string>{"metadata/effects/boss", "art/x.dds"}));
        } else {
            EXPECT_EQ(window.Result(), std::nullopt);
        }
        // The file holds the text exactly as typed, comments and spaces included. The cleaning
        // applies to the returned entries only.
        EXPECT_EQ(ReadText(IgnoreListStore::FilePath()), "# off\nMetadata\\Effects\\Boss\n  art/x.dds  \n• note");
        // Width comes first, then height, with a semicolon between.
        EXPECT_EQ(ReadText(IgnoreListWindow::WindowSizeFilePath()), "810;620");
    }
}

TEST_F(IgnoreListWindowTest, SizeFileRestoresOnlyAValidSize) {
    // The size is taken whole or not at all. A missing height, a width that is no number and a
    // width as small as 100 all lead to 700 by 700, even where the height 650 would do by itself.
    const std::pair<const char*, QSize> cases[] = {
        {"900;650", {900, 650}}, {"900", {700, 700}}, {"wide;650", {700, 700}}, {"100;650", {700, 700}}};
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        fs::create_directories(IgnoreListStore::DirectoryPath());
        twtest::WriteFile(IgnoreListWindow::WindowSizeFilePath(), twtest::Bytes(text));
        IgnoreListWindow window(0);
        EXPECT_EQ(window.size(), expected);
    }
    // A legacy size file moves next to the list on first use.
    fs::remove(IgnoreListWindow::WindowSizeFilePath());
    // The current size file was just removed and the default is 700 by 700, so 950 by 640 can only
    // come from this file.
    twtest::WriteFile(IgnoreListWindow::LegacyWindowSizeFilePath(), twtest::Bytes("950;640"));
    IgnoreListWindow window(0);
    EXPECT_EQ(window.size(), QSize(950, 640));
    EXPECT_FALSE(fs::exists(IgnoreListWindow::LegacyWindowSizeFilePath()));
}

TEST_F(IgnoreListWindowTest, TitlesByLanguageAndLocalizedInstructions) {
    // Out-of-range languages go to the nearest end: 7 gives the last title and -1 the first. The
    // status texts differ here, since they use English for both.
    const std::pair<int, const char*> titles[] = {{0, "Ignore List"}, {1, "忽略列表"}, {2, "무시 목록"},
                                                  {3, "Lista de ignorados"}, {4, "Список игнорирования"},
                                                  {7, "Список игнорирования"}, {-1, "Ignore List"}};
    for (const auto& [language, title] : titles) EXPECT_EQ(IgnoreListWindow::GetTitle(language), QString::fromUtf8(title));

    IgnoreListWindow window(3);
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("Lista de ignorados"));
    const QString text = window.content->toPlainText();
    // The first index picks the group of comment lines and the second the language, 3 being
    // Portuguese.
    EXPECT_TRUE(text.startsWith(QString::fromUtf8(std::string(IgnoreListStore::DefaultCommentLineGroups[0][3]).c_str())));
    EXPECT_EQ(ReadText(IgnoreListStore::FilePath()), text.toStdString()) << "loading saved nothing else";
}

// Nothing closes the window in this test, so the text can only reach the file through the typing
// itself.
TEST_F(IgnoreListWindowTest, TypingSavesTheFile) {
    IgnoreListWindow window(0);
    window.show();
    // Removes the instructions that a new list starts with. Otherwise the file would hold them as
    // well as the typed path.
    window.content->clear();
    window.content->setFocus();
    QTest::keyClicks(window.content, "metadata/new");
    EXPECT_EQ(ReadText(IgnoreListStore::FilePath()), "metadata/new");
    EXPECT_EQ(IgnoreListStore::LoadActiveEntries(), std::vector<std::string>{"metadata/new"});
}

TEST_F(IgnoreListWindowTest, ControlsCarryTheirNamesAndThePageIsRegistered) {
    IgnoreListWindow window(0);
    for (const char* name : {"TopBar", "MinimizeButton", "MaxRestoreButton", "CloseButton", "MaxRestoreGlyph",
                             "content", "button", "DefaultTextBoxContextFlyout"})
        EXPECT_NE(window.findChild<QObject*>(name), nullptr) << name;
    EXPECT_EQ(window.MinimizeButton->toolTip(), "Minimize");
    EXPECT_EQ(window.MaxRestoreButton->toolTip(), "Maximize / Restore");
    EXPECT_EQ(window.CloseButton->toolTip(), "Close");
    // The test's directory has no size file yet, so this is the default size.
    EXPECT_EQ(window.size(), QSize(700, 700));
    // The glyph follows the window state.
    window.show();
    // A closed square takes a starting point and four lines, five elements in all.
    EXPECT_EQ(window.MaxRestoreGlyph->Geometry().elementCount(), 5);  // the one square
    window.MaxRestoreButton->click();
    EXPECT_TRUE(window.isMaximized());
    // The glyph is redrawn in place: the name still leads to the same object that the member
    // points to.
    EXPECT_EQ(window.findChild<QObject*>("MaxRestoreGlyph"), window.MaxRestoreGlyph);
    EXPECT_GT(window.MaxRestoreGlyph->Geometry().elementCount(), 5);  // two squares
    window.MaxRestoreButton->click();
    EXPECT_FALSE(window.isMaximized());
    QStringList entries;
    for (auto* action : window.DefaultTextBoxContextFlyout->actions()) {
        entries << action->text();
        EXPECT_FALSE(action->icon().isNull()) << action->text().toStdString();
    }
    // Compares the full list in order, so an added separator or entry would fail as well.
    EXPECT_EQ(entries, (QStringList{"Cut", "Copy", "Paste", "Undo", "Redo", "Select All", "Delete"}));

    RegisterIgnoreListWindowPage();
    // The registry can build the page only after the registration above. The caller owns the
    // returned object, hence the unique_ptr.
    std::unique_ptr<QObject> page(PageRegistry::Load("avares://Tarnwick1/IgnoreListWindow.axaml"));
    auto* loaded = qobject_cast<IgnoreListWindow*>(page.get());
    // The cast gives null for a page of another type, and the next line would then dereference it.
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->windowTitle(), "Ignore List");
}

}  // namespace
}  // namespace tw
