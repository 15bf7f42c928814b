// Application start-up: the legacy data-folder migration, the start-up order
// of a self-test, and the generic failure box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "app/FailureBox.h"
#include "app/ui/App.h"
#include "app/ui/MessageBox.h"
#include "core/base/TwError.h"
#include "tests/support/Files.h"
#include "tests/support/app/ShellTestApp.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;  // relative path -> content; "dir/" is a folder

// Builds a folder from a Tree. Parent folders are created before a file because ofstream does not
// create them, so "Themes/t.json" needs no entry for "Themes/".
void Write(const fs::path& root, const Tree& tree) {
    for (const auto& [path, content] : tree) {
        if (path.ends_with('/')) {
            fs::create_directories(root / path);
        } else {
            fs::create_directories((root / path).parent_path());
            std::ofstream(root / path) << content;
        }
    }
}

// The reverse of Write, for comparing whole folders at once. A missing root gives nullopt, which
// differs from the empty Tree of a folder that exists but holds nothing.
std::optional<Tree> Read(const fs::path& root) {
    if (!fs::exists(root)) return std::nullopt;
    Tree tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), root).string();
        // Must come before is_directory, which follows links and would report a link to a folder
        // as a folder. The iterator does not descend into linked folders by default, so a loop
        // cannot trap it.
        if (it->is_symlink()) {
            tree[rel] = "->link";
        } else if (it->is_directory()) {
            // Only empty folders get an entry, since the others show in the paths of their
            // contents: "sub/b" is listed without "sub/".
            if (fs::is_empty(it->path())) tree[rel + "/"] = "";
        } else {
            std::ifstream in(it->path());
            tree[rel] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return tree;
}

App& TheApp() { return test::TestApp(); }

TEST(AppStartup, LegacyDataFoldersAreMovedOrMerged) {
    struct Case {
        const char* Name;
        std::optional<Tree> First, Second, Data;
        std::optional<Tree> ExpectedData;
        // Whether TESTTarnwick1 is still there afterwards. In the table it stays where a data
        // folder already existed and is gone where it could become the data folder itself. Cases
        // without a first folder do not check this.
        bool FirstRemains;
    };
    // An empty pair of braces means the folder is absent. Where both legacy folders exist, "same"
    // is in each with different content; the expected "first" shows that TESTTarnwick1 takes
    // precedence over TESTTarnwick, while "b" still arrives from the latter.
    const Case cases[] = {
        {"no legacy folder", {}, {}, {}, {}, false},
        {"no legacy folder, data kept", {}, {}, Tree{{"a", "data"}}, Tree{{"a", "data"}}, false},
        {"only the first", Tree{{"a", "1"}, {"Themes/t.json", "t"}}, {}, {},
         Tree{{"a", "1"}, {"Themes/t.json", "t"}}, false},
        {"only the second", {}, Tree{{"b", "2"}}, {}, Tree{{"b", "2"}}, false},
        {"both, no data folder", Tree{{"a", "1"}, {"same", "first"}}, Tree{{"b", "2"}, {"same", "second"}}, {},
         Tree{{"a", "1"}, {"b", "2"}, {"same", "first"}}, false},
        {"the data folder's file wins", Tree{{"a", "legacy"}, {"sub/b", "b"}}, {}, Tree{{"a", "data"}},
         Tree{{"a", "data"}, {"sub/b", "b"}}, true},
        {"an empty subfolder", Tree{{"empty/", ""}}, {}, Tree{{"x", "x"}}, Tree{{"empty/", ""}, {"x", "x"}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        twtest::TempDir root;
        if (c.First) Write(root / "TESTTarnwick1", *c.First);
        if (c.Second) Write(root / "TESTTarnwick", *c.Second);
        if (c.Data) Write(root / "Tarnwick1", *c.Data);
        App::MigrateLegacyDataPath(root.Path());
        // Two nullopts compare equal, so the first case also checks that no data folder appears
        // out of nothing.
        EXPECT_EQ(Read(root / "Tarnwick1"), c.ExpectedData);
        if (c.First) {
            EXPECT_EQ(fs::exists(root / "TESTTarnwick1"), c.FirstRemains);
        }
    }
}

TEST(AppStartup, MergeBringsDeletedFilesBackAndFollowsNoLink) {
    twtest::TempDir root, outside;
    Write(outside.Path(), {{"secret", "s"}});
    Write(root / "TESTTarnwick1", {{"a", "1"}, {"deep/b", "2"}});
    Write(root / "Tarnwick1", {{"own", "o"}});
    // Three traps inside the legacy folder: a link to a folder outside, a link back to its own
    // ancestor, and a link to a file. Following the second would never end.
    fs::create_directory_symlink(outside.Path(), root / "TESTTarnwick1" / "linked");
    fs::create_directory_symlink(root / "TESTTarnwick1", root / "TESTTarnwick1" / "deep" / "loop");
    fs::create_symlink(outside / "secret", root / "TESTTarnwick1" / "file-link");
    // A legacy name that is itself a link is not a legacy folder.
    fs::create_directory_symlink(outside.Path(), root / "TESTTarnwick");

    App::MigrateLegacyDataPath(root.Path());
    // Read would list a copied link as "->link" and followed ones by their contents, so this exact
    // tree shows that links were neither copied nor followed.
    const Tree expected{{"a", "1"}, {"deep/b", "2"}, {"own", "o"}};
    EXPECT_EQ(Read(root / "Tarnwick1"), expected);

    // The legacy folder survives a merge, so at the next start the deleted file counts as missing
    // and is copied again.
    fs::remove(root / "Tarnwick1" / "deep" / "b");
    App::MigrateLegacyDataPath(root.Path());
    EXPECT_EQ(Read(root / "Tarnwick1"), expected);
    EXPECT_TRUE(fs::exists(outside / "secret"));
}

TEST(AppStartup, SelfTestStartRunsEveryStepAndShowsNoWindow) {
    App& app = TheApp();
    std::vector<std::string> order;
    App::StartupSteps steps;
    steps.EnsureDefaultIgnoreList = [&] { order.push_back("ignore list"); };
    steps.ApplySavedTheme = [&](IThemeApplication& themes) {
        // When the saved theme is applied, the application is already the current one and its
        // resources are filled; a step that ran earlier would find neither.
        EXPECT_EQ(&themes, IThemeApplication::Current());
        EXPECT_EQ(themes.Resources().Size(), 50u);
        order.push_back("theme");
    };
    app.Initialize(steps);
    app.OnFrameworkInitializationCompleted(true);
    EXPECT_EQ(order, (std::vector<std::string>{"ignore list", "theme"}));
    EXPECT_NE(app.Styles(), nullptr);
    // Handles posted events first, so that a window queued to show later would be caught too.
    QApplication::processEvents();
    for (auto* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    EXPECT_EQ(App::DataPath(), App::AppDataRoot() / "Tarnwick1");
}

TEST(AppStartup, FailureTextsFollowTheSystemLanguage) {
    // A language without a text of its own, such as "de", and an empty code both fall back to
    // English.
    const std::pair<const char*, const char*> texts[] = {
        {"zh", "出现问题，请重启 Tarnwick 后重试！"},
        {"ko", "문제가 발생했습니다. Tarnwick를 다시 시작한 후 다시 시도해 주세요!"},
        {"pt", "Algo deu errado. Reinicie o Tarnwick e tente novamente!"},
        {"ru", "Что-то пошло не так. Перезапустите Tarnwick и попробуйте снова!"},
        {"en", "Something went wrong, please restart Tarnwick and try again!"},
        {"de", "Something went wrong, please restart Tarnwick and try again!"},
        {"", "Something went wrong, please restart Tarnwick and try again!"},
    };
    for (const auto& [code, text] : texts) EXPECT_EQ(FailureBox::PublicErrorMessage(code), QString::fromUtf8(text)) << code;
}

// A copy of what the failure box looked like, because the box has been closed by the time the test
// makes its checks.
struct SeenBox {
    QWidget* Parent = nullptr;
    bool Topmost = false;
    QString Title, Text;
    bool Modal = false;
};

// Closes the failure box once it shows, by OK or by its close button.
void CloseBoxWhenShown(SeenBox& seen, bool byCloseButton) {
    // ShowException does not return until the box is closed, so this has to be queued before that
    // call and fires while the box is up. The timer writes through the reference, so seen must
    // outlive it.
    QTimer::singleShot(20, [&seen, byCloseButton] {
        for (auto* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<MessageBox*>(w);
            if (!box || !box->isVisible()) continue;
            // Everything is copied before the click, which closes the box.
            seen = SeenBox{box->parentWidget(), bool(box->windowFlags() & Qt::WindowStaysOnTopHint), box->windowTitle(),
                    box->message->toPlainText(), box->windowModality() != Qt::NonModal};
            (byCloseButton ? box->CloseButton : box->OkButton())->click();
            return;
        }
        ADD_FAILURE() << "no failure box";
    });
}

TEST(AppStartup, FailureBoxIsModalOverAVisibleMainWindowElseTopmostAndExitsWithOne) {
    App& app = TheApp();
    app.Initialize({});
    // The text "disk details" must not reach the user; the check on seen.Text below expects the
    // general message instead.
    const auto failure = std::make_exception_ptr(VuVereZaz::TwError(VuVereZaz::ErrorKind::IO, "disk details"));
    for (bool withMainWindow : {false, true}) {
        for (bool byCloseButton : {false, true}) {
            SCOPED_TRACE(testing::Message() << "main window " << withMainWindow << " close button " << byCloseButton);
            std::unique_ptr<QWidget> main;
            if (withMainWindow) {
                main = std::make_unique<QWidget>();
                main->show();
                app.SetMainWindow(main.get());
            } else {
                app.SetMainWindow(nullptr);
            }
            std::vector<int> exits;
            SeenBox seen;
            CloseBoxWhenShown(seen, byCloseButton);
            // Exit is replaced so that the code is recorded and the test process goes on. The
            // language is fixed so that the result does not depend on the machine.
            const bool shown = FailureBox::ShowException(
                failure, {.Exit = [&](int code) { exits.push_back(code); }, .LanguageCode = [] { return QString("pt"); }});
            EXPECT_TRUE(shown);
            EXPECT_EQ(exits, std::vector<int>{1});
            EXPECT_EQ(seen.Title, "Error");
            EXPECT_EQ(seen.Text, "Algo deu errado. Reinicie o Tarnwick e tente novamente!");
            // Without a main window main.get() is null, so this one check covers both cases.
            EXPECT_EQ(seen.Parent, main.get());
            EXPECT_EQ(seen.Modal, withMainWindow);
            EXPECT_EQ(seen.Topmost, !withMainWindow);
        }
    }
    // The last window was destroyed with its round of the loop, so the shared application must not
    // go on pointing at it for later tests.
    app.SetMainWindow(nullptr);
}

TEST(AppStartup, AFailingStepReachesTheBoxAndLaterFailuresGoToStandardError) {
    App& app = TheApp();
    App::StartupSteps steps;
    steps.ApplySavedTheme = [](IThemeApplication&) {
        VuVereZaz::Throw(VuVereZaz::ErrorKind::InvalidData, "broken theme");
    };
    std::vector<int> exits;
    SeenBox seen;
    std::string secondShown;
    // Queued before CloseBoxWhenShown with the same delay, so it comes due first and finds the box
    // still open. In the other order the box could be gone before the second failure arrives.
    QTimer::singleShot(20, [&] {
        // While the box is up, another failure is not shown a second time.
        testing::internal::CaptureStderr();
        // No Exit is passed, as this call should return false without a box and without ending the
        // process.
        const bool second = FailureBox::ShowException(
            std::make_exception_ptr(VuVereZaz::TwError(VuVereZaz::ErrorKind::IO, "second failure")));
        secondShown = (second ? "shown " : "not shown ") + testing::internal::GetCapturedStderr();
    });
    CloseBoxWhenShown(seen, false);
    // Initialize lets the step's exception through to its caller, and the catch block hands it to
    // the box.
    try {
        app.Initialize(steps);
        ADD_FAILURE() << "the step did not fail";
    } catch (...) {
        FailureBox::ShowException(std::current_exception(),
                                  {.Exit = [&](int code) { exits.push_back(code); }, .LanguageCode = [] { return QString("en"); }});
    }
    EXPECT_EQ(exits, std::vector<int>{1});
    EXPECT_EQ(seen.Text, "Something went wrong, please restart Tarnwick and try again!");
    // Standard error gets the kind and the detailed message that the box withholds.
    EXPECT_EQ(secondShown, "not shown Unhandled failure: IOException: second failure\n");
}

TEST(AppStartup, FailuresOffTheUiThreadGoToStandardError) {
    // Creates the application on this thread if needed, which makes the worker below a thread
    // other than the UI one.
    TheApp();
    std::string captured;
    // Starts as true so that the check for false proves the worker has set it.
    bool shown = true;
    std::thread worker([&] {
        testing::internal::CaptureStderr();
        shown = FailureBox::ShowException(
            std::make_exception_ptr(VuVereZaz::TwError(VuVereZaz::ErrorKind::Timeout, "worker failure")));
        captured = testing::internal::GetCapturedStderr();
    });
    // Both variables are written by the worker without a lock, so they may be read only after the
    // join.
    worker.join();
    EXPECT_FALSE(shown);
    EXPECT_NE(captured.find("worker failure"), std::string::npos) << captured;
}

}  // namespace
}  // namespace tw
