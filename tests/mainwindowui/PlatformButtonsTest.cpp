/*
 * Drives the main window through its platform, apply and restore buttons, its first show and its
 * close, against a fake engine that records what it is asked to do. A Fixture creates the fake and
 * passes it to the window through the EngineFactory service. A test then sets the fake's answers,
 * acts on the window, lets pending events run with Settle and reads back Opens or Calls. The
 * footer test builds its window directly and records opened addresses through replaced link
 * services instead.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <memory>

#include "mainwindow/ui/MainWindow.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/app/ShellTestApp.h"
#include "tests/support/mainwindow/FakeEngineSeam.h"

namespace {

namespace fs = std::filesystem;
using tw::ui::MainWindow;
using tw::ui::MainWindowServices;
using twtest::FakeEngineSeam;

struct Fixture {
    std::shared_ptr<FakeEngineSeam> engine = std::make_shared<FakeEngineSeam>();
    std::vector<std::string> arguments{"tarnwick"};
    // Declared last so that it is destroyed first: its Arguments service reads the vector above
    // through this.
    std::unique_ptr<MainWindow> window;

    Fixture() {
        tw::test::Shell();
        auto services = MainWindowServices::StandIns();
        // The lambda copies the shared pointer, so the window and the test work with the same
        // fake.
        services.EngineFactory = [engine = engine](QWidget&) { return engine; };
        // Reads the member when called instead of copying it now, so a test can still replace
        // arguments after construction. Holding this also means a Fixture must stay where it was
        // built.
        services.Arguments = [this] { return arguments; };
        window = std::make_unique<MainWindow>(0, services);
    }
    void Settle() {
        // Repeated passes give events queued by an earlier pass a chance to run too.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
};

TEST(PlatformButtons, CancelledOpenChangesNothing) {
    Fixture f;
    // The request still reaches the engine, hence one entry in Opens, but a false result must
    // leave the caption, the platform and the buttons as they were.
    f.engine->OpenResult = false;
    const QString caption = f.window->button_apply->text();
    f.window->Hotcool->click();
    f.Settle();
    ASSERT_EQ(f.engine->Opens.size(), 1u);
    EXPECT_EQ(f.engine->Opens[0].Platform, 1);
    EXPECT_EQ(f.window->button_apply->text(), caption);
    EXPECT_EQ(f.window->Platform(), "");
    for (QPushButton* button : {f.window->Official, f.window->Hotcool, f.window->Tencent})
        EXPECT_TRUE(button->isEnabled());
}

TEST(PlatformButtons, EachButtonOpensItsPlatform) {
    struct Case {
        // A pointer to member, because the table exists before the window of each round is built.
        QPushButton* MainWindow::*button;
        int index;
        const char* caption;
        const char* tag;
    };
    // The first two rows both ask for platform 0, so only the caption and the tag tell them apart.
    for (const Case& c : {Case{&MainWindow::Official, 0, "Apply", "Official"},
                          Case{&MainWindow::TestPlatformBottom, 0, "Apply TEST", "Test"},
                          Case{&MainWindow::Hotcool, 1, "Apply", "Hotcool"},
                          Case{&MainWindow::Tencent, 2, "Apply", "Tencent"}}) {
        SCOPED_TRACE(c.tag);
        Fixture f;
        (f.window.get()->*c.button)->click();
        f.Settle();
        ASSERT_EQ(f.engine->Opens.size(), 1u);
        EXPECT_EQ(f.engine->Opens[0].Platform, c.index);
        EXPECT_TRUE(f.engine->Opens[0].Files.empty());
        EXPECT_FALSE(f.engine->Opens[0].AllowWhileRunning);
        EXPECT_FALSE(f.engine->Opens[0].QuietReload);
        EXPECT_EQ(f.window->button_apply->text(), c.caption);
        EXPECT_EQ(f.window->Platform(), c.tag);
        for (QPushButton* button : {f.window->Official, f.window->Hotcool, f.window->Tencent})
            EXPECT_FALSE(button->isEnabled());
        // The test button stays enabled after every row, even the one where it was clicked itself.
        EXPECT_TRUE(f.window->TestPlatformBottom->isEnabled());
    }
}

TEST(CommandLineArchive, OnlyAnExistingFileNamedFirstIsOpened) {
    const twtest::TempDir dir;
    const fs::path archive = dir.Path() / "Content.ggpk";
    std::ofstream(archive) << "x";
    twtest::ScopedEnv env;
    env.Set("TW_FIXTURE", dir.Path().string());
    struct Case {
        std::vector<std::string> arguments;
        bool opens;
    };
    // Quotes around the path are stripped and %TW_FIXTURE% is replaced by the folder, so the first
    // two rows both name the archive. A folder, with or without a trailing slash, a missing file
    // and an empty argument open nothing. In the row with two paths the existing archive comes
    // second and is ignored.
    for (const Case& c : {
             Case{{"tarnwick", "\"" + archive.string() + "\""}, true},
             Case{{"tarnwick", "%TW_FIXTURE%/Content.ggpk"}, true},
             Case{{"tarnwick", dir.Path().string()}, false},
             Case{{"tarnwick", (dir.Path() / "missing.ggpk").string()}, false},
             Case{{"tarnwick", ""}, false},
             Case{{"tarnwick", dir.Path().string() + "/"}, false},
             Case{{"tarnwick", "missing", archive.string()}, false},
             Case{{"tarnwick"}, false},
         }) {
        SCOPED_TRACE(c.arguments.size() > 1 ? c.arguments[1] : "(none)");
        Fixture f;
        // Has to happen before show, since the first show is what opens the archive.
        f.arguments = c.arguments;
        f.window->show();
        f.Settle();
        ASSERT_EQ(f.engine->Opens.size(), c.opens ? 1u : 0u);
        if (!c.opens) continue;
        EXPECT_EQ(f.engine->Opens[0].Platform, 0);
        EXPECT_EQ(f.engine->Opens[0].Files, std::vector<std::string>{archive.string()});
        EXPECT_EQ(f.window->button_apply->text(), "Apply");
        EXPECT_EQ(f.window->Platform(), "Official");
        EXPECT_TRUE(f.window->Official->isEnabled()) << "the command line leaves the platform buttons alone";
        f.window->hide();
        f.window->show();
        f.Settle();
        EXPECT_EQ(f.engine->Opens.size(), 1u) << "only after the first show";
    }
}

}  // namespace

namespace {

TEST(PlatformButtons, ApplyAndRestoreGoToTheEngine) {
    Fixture f;
    f.window->button_apply->click();
    // click() does nothing on a disabled button, so restore is enabled by hand. Both buttons end
    // in the same engine call, which is why the expected list holds one name twice.
    f.window->button_restore->setEnabled(true);
    f.window->button_restore->click();
    EXPECT_EQ(f.engine->Calls, (std::vector<std::string>{"ApplyOrRestore_Click", "ApplyOrRestore_Click"}));
}

TEST(MainWindowLifecycle, CloseShutsTheEngineDownThenDisposesUnlessARunIsGoing) {
    Fixture f;
    f.window->show();
    f.Settle();
    f.engine->Running = true;
    EXPECT_FALSE(f.window->close()) << "refused while an apply or restore runs";
    f.Settle();
    EXPECT_TRUE(f.engine->Calls.empty());
    EXPECT_TRUE(f.window->isVisible());
    int boxes = 0;
    // The message box is a separate top-level widget, found by its class name. It is closed here
    // so that it is gone before the second attempt to close the window.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != f.window.get() && top->isVisible() && top->inherits("tw::MessageBox")) {
            ++boxes;
            top->close();
        }
    EXPECT_EQ(boxes, 1) << "the busy message";
    f.Settle();
    f.engine->Running = false;
    EXPECT_TRUE(f.window->close());
    // The order counts: Shutdown comes before DisposeSession. Calls was empty after the refused
    // attempt, so both entries belong to this close.
    EXPECT_EQ(f.engine->Calls, (std::vector<std::string>{"Shutdown", "DisposeSession"}));
}

}  // namespace

namespace {

// Considers only buttons without an object name and returns the first whose tool tip matches
// exactly, or null, so callers check the result before clicking.
QPushButton* FooterButtonWithTip(MainWindow& window, const QString& tip) {
    for (auto* button : window.footer->findChildren<QPushButton*>())
        if (button->objectName().isEmpty() && button->toolTip() == tip) return button;
    return nullptr;
}

TEST(FooterLinks, EachOpensItsAddressOnceAndAnEmptyOneNothing) {
    struct Case {
        std::string community;
        std::string website;
        std::vector<std::string> opened;
    };
    // The third member lists the addresses in click order, community first; an empty address
    // leaves no entry.
    for (const Case& c : {Case{"https://chat.example/invite", "https://tool.example/", {"https://chat.example/invite",
                                                                                         "https://tool.example/"}},
                          Case{"", "https://tool.example/", {"https://tool.example/"}}, Case{"", "", {}}}) {
        tw::test::Shell();
        std::vector<std::string> opened;
        auto services = MainWindowServices::StandIns();
        // These lambdas refer to locals of the loop body, which are declared before the window and
        // so outlive it.
        services.LinkAddresses = [&] { return std::pair{c.community, c.website}; };
        services.OpenUrl = [&](std::string_view link) {
            opened.emplace_back(link);
            return true;
        };
        MainWindow window(0, services);
        QPushButton* community = FooterButtonWithTip(window, "Discord");
        QPushButton* web = FooterButtonWithTip(window, QString::fromStdString(c.website));
        ASSERT_NE(community, nullptr);
        ASSERT_NE(web, nullptr) << "the web button's tool tip is its address";
        community->click();
        web->click();
        EXPECT_EQ(opened, c.opened);
    }
}

}  // namespace
