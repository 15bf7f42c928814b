/*
 * Exercises the editor window's tree loading, layout, title-bar presses, saved size and theming
 * without a real archive. Each test builds a Window, which starts the test application, replaces
 * the clock and the move and resize calls with its own, and then creates the widget. The tree
 * tests pass a FakeEditorHost and pump Qt events through WaitFor until a load settles; the others
 * pass a null host. The size file and the current theme outlive a single test, so the tests that
 * depend on them set them first.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTreeView>

#include <fstream>

#include "app/ui/TtwIcon.h"
#include "editor/EditorWindowSize.h"
#include "editor/ui/ArchiveTreeModel.h"
#include "editor/ui/EditorTextView.h"
#include "editor/ui/EditorWindow.h"
#include "tests/support/app/ShellTestApp.h"
#include "tests/support/colors/FakeTreeNodes.h"
#include "tests/support/editor/FakeEditorHost.h"
#include "themes/TwThemeManager.h"

namespace {

using namespace std::chrono_literals;
using tw::EditorWindow;

// The four paths have three distinct first segments, art, metadata and readme.txt, which is where
// the row count of 3 in the load tests comes from.
std::shared_ptr<twtest::FakeDirectoryNode> SmallTree() {
    return twtest::FakeTree({{"art/a.dds", {}}, {"art/b.txt", {}}, {"metadata/items/x.ot", {}}, {"readme.txt", {}}});
}

// Polls at most 500 times with a 10 ms wait, so it gives up after roughly five seconds.
// QTest::qWait runs the event loop, which lets posted work finish on this thread; a plain sleep
// would block it. The condition is evaluated repeatedly and once more at the end, so it must have
// no side effects.
bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i) QTest::qWait(10);
    return done();
}

// The seam lambdas capture this, so an instance must stay where it was built. The window is
// declared last and is therefore destroyed first, while the clock and counters its seams refer to
// still exist.
struct Window {
    explicit Window(tw::IEditorHost* host) {
        // Qt needs an application object before any widget is constructed, so this has to precede
        // make_unique.
        tw::test::TestApp();
        // Time stands still unless a test adds to now, which makes the elapsed-time texts exact.
        seams.Now = [this] { return now; };
        seams.StartMove = [this](QWindow*) { ++moves; };
        seams.StartResize = [this](QWindow*, Qt::Edges) { ++resizes; };
        window = std::make_unique<EditorWindow>(host, seams);
    }
    std::chrono::steady_clock::time_point now{};
    int moves = 0;
    int resizes = 0;
    EditorWindow::Seams seams;
    std::unique_ptr<EditorWindow> window;
};

class EditorWindowTest : public ::testing::Test {
protected:
    // Drops a size file left by an earlier test. Removing a file that does not exist is not an
    // error for this call.
    void SetUp() override { std::filesystem::remove(tw::EditorWindowSizePath()); }
};

TEST(EditorWindow, TwoUnforcedLoadsLoadOnceAndOneDuringALoadReturnsAtOnce) {
    twtest::FakeEditorHost host(SmallTree());
    // Held builds keep the first load in progress, so the checks on the loading state cannot race
    // with its end.
    host.HoldBuilds(true);
    Window w(&host);
    w.window->EnsureTreeLoadedAsync(false);
    ASSERT_TRUE(w.window->IsTreeLoading());
    w.window->EnsureTreeLoadedAsync(true);  // returns at once while one runs
    EXPECT_EQ(w.window->TreeLoadingText->text(), "Loading tree: 0:00");
    EXPECT_TRUE(w.window->TreeLoadingText->isVisibleTo(w.window.get()));
    // 65 seconds give one minute and five seconds, shown as 1:05 with padded seconds only. The
    // tick is called by hand, so the test need not wait for a timer.
    w.now += 65s;
    w.window->TickLoadingTimer();
    EXPECT_EQ(w.window->TreeLoadingText->text(), "Loading tree: 1:05");
    host.HoldBuilds(false);
    ASSERT_TRUE(WaitFor([&] { return !w.window->IsTreeLoading(); }));
    QTest::qWait(20);  // the posted open load finds the tree loaded
    w.window->EnsureTreeLoadedAsync(false);
    EXPECT_FALSE(w.window->IsTreeLoading());
    // One host call and version 1 show that the forced request made during the load was dropped,
    // not queued for later.
    EXPECT_EQ(host.TreeCalls(), 1);
    EXPECT_EQ(w.window->TreeLoadingText->text(), "Loading tree...");
    EXPECT_FALSE(w.window->TreeLoadingText->isVisibleTo(w.window.get()));
    EXPECT_EQ(w.window->TreeModel()->rowCount(), 3);
    EXPECT_EQ(w.window->LoadedTreeVersion(), 1);
}

TEST(EditorWindow, AFailedLoadShowsItsReasonAndTheNextOpenLoads) {
    twtest::FakeEditorHost host(SmallTree());
    host.FailNextBuild("The index is damaged.");
    Window w(&host);
    // No load is requested here; the window starts one itself once events run. Waiting for the
    // call count as well matters, because IsTreeLoading is also false before that load begins.
    ASSERT_TRUE(WaitFor([&] { return host.TreeCalls() == 1 && !w.window->IsTreeLoading(); }));
    EXPECT_FALSE(w.window->IsTreeLoaded());
    EXPECT_EQ(w.window->LoadedTreeVersion(), -1);
    EXPECT_TRUE(w.window->TreeLoadingText->isVisibleTo(w.window.get()));
    EXPECT_TRUE(w.window->TreeLoadingText->text().contains("The index is damaged.")) << w.window->TreeLoadingText->text().toStdString();
    EXPECT_EQ(w.window->TreeModel()->rowCount(), 0);

    // A failed load does not count as loaded, so an unforced call is enough to try again. The host
    // was told to fail one build only.
    w.window->EnsureTreeLoadedAsync(false);
    ASSERT_TRUE(WaitFor([&] { return !w.window->IsTreeLoading(); }));
    EXPECT_TRUE(w.window->IsTreeLoaded());
    EXPECT_EQ(w.window->TreeModel()->rowCount(), 3);

    // No session: the text says so, and the tree stays empty.
    twtest::FakeEditorHost closed(SmallTree());
    closed.SetReady(false);
    Window c(&closed);
    ASSERT_TRUE(WaitFor([&] { return closed.EnsureCalls() == 1 && !c.window->IsTreeLoading(); }));
    EXPECT_TRUE(c.window->TreeLoadingText->isVisibleTo(c.window.get()));
    EXPECT_TRUE(c.window->TreeLoadingText->text().contains("No archive is open"));
    // The host was asked once to be ready and said no, so its tree was never requested.
    EXPECT_EQ(closed.TreeCalls(), 0);
}

TEST(EditorWindow, ReloadAndSelectFindsTheFileInTheNewTree) {
    twtest::FakeEditorHost host(SmallTree());
    Window w(&host);
    ASSERT_TRUE(WaitFor([&] { return w.window->IsTreeLoaded() && !w.window->IsTreeLoading(); }));
    host.SetTree(SmallTree());
    // The requested path differs in case from the stored one. The lookup must ignore case, while
    // the node found keeps its own spelling.
    w.window->ReloadTreeAndSelectPathAsync("METADATA/items/X.OT");
    ASSERT_TRUE(WaitFor([&] { return !w.window->IsTreeLoading(); }));
    EXPECT_EQ(host.Invalidations(), 1);
    // The window's first load gave version 1; the reload invalidates the host's tree once and
    // gives version 2.
    EXPECT_EQ(w.window->LoadedTreeVersion(), 2);
    auto* node = w.window->TreeModel()->NodeAt(w.window->IndexTreeView->currentIndex());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Path(), "metadata/items/x.ot");
}

TEST(EditorWindow, LayoutNamesSizesAndSplitter) {
    Window w(nullptr);
    EditorWindow& window = *w.window;
    const char* names[] = {"TopBar",          "FilterBox",         "FilterButton",   "SearchBox",
                           "EditorArea",      "WordWrapToggle",    "SyntaxThemeSelector", "button_opengame",
                           "MaxRestoreButton", "MaxRestoreGlyph",  "CloseButton",    "IndexTreeView",
                           "TextEditor",      "TreeLoadingText",   "ExtractionProgressOverlay",
                           "ExtractionProgressBar", "ExtractionProgressText", "ExtractionTimerText"};
    EXPECT_EQ(std::size(names), 18u);
    // Widgets are looked up by object name, so renaming one in the window fails here with the
    // missing name printed.
    for (const char* name : names) EXPECT_NE(window.findChild<QWidget*>(name), nullptr) << name;
    EXPECT_EQ(window.size(), QSize(1280, 820));
    EXPECT_EQ(window.minimumSize(), QSize(1180, 740));
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window.windowTitle(), "GGPK Editor");
    // Children of a hidden window report isVisible as false, so the window must be shown for the
    // two visibility checks below to mean anything.
    window.show();
    // Asks for a 10 pixel tree pane; the splitter has to refuse and keep at least 300.
    window.ContentSplitter->setSizes({10, 2000});
    EXPECT_GE(window.ContentSplitter->sizes().front(), 300);
    EXPECT_FALSE(window.TreeLoadingText->isVisible());
    EXPECT_FALSE(window.ExtractionProgressOverlay->isVisible());
    EXPECT_FALSE(window.WordWrapToggle->isChecked());
    window.WordWrapToggle->click();
    EXPECT_EQ(window.TextEditor->lineWrapMode(), tw::EditorTextView::WidgetWidth);
}

TEST(EditorWindow, TitleBarPressTable) {
    Window w(nullptr);
    EditorWindow& window = *w.window;
    // The rows share one window and run in order: the first double press maximises it and the
    // second restores it, so moving either row breaks the expected states.
    const struct {
        QWidget* source;
        Qt::MouseButton button;
        bool doublePress;
        int moves;
        bool maximised;
    } cases[] = {
        {window.CloseButton, Qt::LeftButton, false, 0, false},
        {window.SearchBox, Qt::LeftButton, false, 0, false},
        {window.SyntaxThemeSelector, Qt::LeftButton, false, 0, false},
        {window.WordWrapToggle, Qt::LeftButton, false, 0, false},
        {window.TopBar, Qt::RightButton, false, 0, false},
        {window.TopBar, Qt::LeftButton, false, 1, false},
        {window.EditorArea, Qt::LeftButton, false, 1, false},
        {window.TopBar, Qt::LeftButton, true, 0, true},
        {window.TopBar, Qt::LeftButton, true, 0, false},
    };
    for (const auto& c : cases) {
        // Cleared for each row, so the expected count is for that press alone.
        w.moves = 0;
        window.TopBar_PointerPressed(c.source, c.button, c.doublePress);
        EXPECT_EQ(w.moves, c.moves) << c.source->objectName().toStdString();
        EXPECT_EQ(bool(window.windowState() & Qt::WindowMaximized), c.maximised) << c.source->objectName().toStdString();
    }
    // The last row left the window in its normal state, so this toggle maximises it and the glyph
    // becomes two overlapping outlines; the next returns to the single square.
    window.ToggleMaxRestore();
    EXPECT_EQ(window.MaxRestoreGlyphData(), "M 3.5,1.5 L 8.5,1.5 L 8.5,6.5 M 1.5,3.5 L 6.5,3.5 L 6.5,8.5 L 1.5,8.5 Z");
    window.ToggleMaxRestore();
    EXPECT_EQ(window.MaxRestoreGlyphData(), "M 1.5,1.5 L 8.5,1.5 L 8.5,8.5 L 1.5,8.5 Z");
}

TEST_F(EditorWindowTest, SizeFileIsAppliedAndWrittenOnlyFromTheNormalState) {
    // The text is width;height, optionally followed by x;y. A size of 100;100 is below the 1180 by
    // 740 minimum and gives the default size, yet its position still applies. Where position is
    // empty, only the size is checked.
    const struct {
        const char* text;
        QSize size;
        std::optional<QPoint> position;
    } cases[] = {
        {"2000;1000", {2000, 1000}, {}},
        {"2000;1000;-50;40", {2000, 1000}, QPoint(-50, 40)},
        {"2000;1000;40000;0", {2000, 1000}, {}},
        {"100;100;0;0", {1280, 820}, QPoint(0, 0)},
        {"a;b;c", {1280, 820}, {}},
    };
    for (const auto& c : cases) {
        tw::WriteEditorWindowSizeFile(c.text);
        // The file is read while the window is built, so it must be written before this line.
        Window w(nullptr);
        EXPECT_EQ(w.window->size(), c.size) << c.text;
        if (c.position) {
            EXPECT_EQ(w.window->pos(), *c.position) << c.text;
        }
    }
    for (Qt::WindowState state : {Qt::WindowMaximized, Qt::WindowMinimized}) {
        tw::WriteEditorWindowSizeFile("1300;900;1;2");
        Window w(nullptr);
        // Closing while maximised or minimised must leave the earlier text in place, or the next
        // start would lose the normal size.
        w.window->setWindowState(state);
        w.window->close();
        EXPECT_EQ(tw::ReadEditorWindowSizeFile(), "1300;900;1;2");
    }
    // With the old file gone, the text read at the end can only come from this window's close.
    std::filesystem::remove(tw::EditorWindowSizePath());
    Window w(nullptr);
    w.window->resize(1400, 800);
    w.window->move(12, 34);
    QSignalSpy closed(w.window.get(), &EditorWindow::Closed);
    w.window->close();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(tw::ReadEditorWindowSizeFile(), "1400;800;12;34");
}

TEST(EditorWindow, ThemeAndSyntaxSelector) {
    tw::test::TestApp();
    // Theme and syntax are static state, so both are set before the window fills its selector.
    tw::TwThemeManager::ApplyTheme(tw::test::Shell(), tw::TwThemeKind::TarnwickDark, false);
    tw::TwThemeManager::ApplySyntaxTheme("Theme syntax");
    Window w(nullptr);
    EditorWindow& window = *w.window;
    ASSERT_GT(window.SyntaxThemeSelector->count(), 1);
    EXPECT_EQ(window.SyntaxThemeSelector->itemText(0), "Theme syntax");
    EXPECT_EQ(window.SyntaxThemeSelector->currentText(), "Theme syntax");

    QSignalSpy changed(&tw::TwThemeManager::Events(), &tw::TwThemeEvents::ThemeChanged);
    const QString nord = QString::fromStdString(tw::TwThemeManager::ToDisplayName(tw::TwThemeKind::Nord));
    window.SyntaxThemeSelector->setCurrentText(nord);
    EXPECT_EQ(tw::TwThemeManager::CurrentSyntax(), tw::TwThemeManager::GetPalette(tw::TwThemeKind::Nord).Syntax);
    // Choosing a syntax theme swaps the syntax colours only; the application theme must not report
    // a change.
    EXPECT_EQ(changed.count(), 0);
    tw::TwThemeManager::ApplySyntaxTheme("Theme syntax");

    // Applied while the window is open, so the colour checks below cover restyling and not just
    // construction.
    tw::TwThemeManager::ApplyTheme(tw::test::Shell(), tw::TwThemeKind::AtomOneLight, false);
    const auto light = tw::TwThemeManager::GetPalette(tw::TwThemeKind::AtomOneLight);
    EXPECT_EQ(window.TextEditor->LineNumbersForeground(), QColor(light.EditorLineNumbers.R, light.EditorLineNumbers.G,
                                                                 light.EditorLineNumbers.B, light.EditorLineNumbers.A));
    // The pattern stops after the third comma, leaving the alpha value unchecked.
    EXPECT_TRUE(window.TextEditor->styleSheet().contains(QStringLiteral("rgba(%1,%2,%3,")
                                                             .arg(light.EditorBackground.R)
                                                             .arg(light.EditorBackground.G)
                                                             .arg(light.EditorBackground.B)));
    auto* icon = window.button_opengame->findChild<tw::TtwIcon*>();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->PaintColor(), QColor(0x2E, 0xA0, 0x43));
    // Puts the dark theme back for whichever test runs next in this process.
    tw::TwThemeManager::ApplyTheme(tw::test::Shell(), tw::TwThemeKind::TarnwickDark, false);
}

}  // namespace
