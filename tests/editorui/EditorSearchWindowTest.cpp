/*
 * Drives a real editor window under GoogleTest: searching and filtering its file tree, syntax
 * colouring in its text view, and the toolbar's edit commands. The tree tests build a fake host,
 * load the tree through LoadedWindow and then count NarrowingFinished signals, since results
 * arrive through the event loop and must be waited for with WaitFor. The text tests need no host
 * and act on TextEditor directly, reading colours back through ColouredRanges or from grabbed
 * pixels. Widgets need an application object, so TestApp runs before a window is built.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTreeView>

#include "app/ui/ColorConvert.h"
#include "editor/ui/ArchiveTreeModel.h"
#include "editor/ui/EditorTextView.h"
#include "editor/ui/EditorWindow.h"
#include "editor/ui/TwCoreSyntaxColorizer.h"
#include "tests/support/app/ShellTestApp.h"
#include "tests/support/colors/FakeTreeNodes.h"
#include "tests/support/editor/FakeEditorHost.h"
#include "themes/TwThemeManager.h"

namespace {

using tw::EditorWindow;

// Polls up to 1000 times with 10 ms waits, so it gives up after roughly ten seconds. qWait keeps
// the event loop running, which lets timers and queued signals fire meanwhile. The condition is
// called many times and once more for the result, so it must have no side effects.
bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 1000 && !done(); ++i) QTest::qWait(10);
    return done();
}

// The window keeps working with the host by pointer, so the caller's host must outlive it: declare
// the host first. A load that times out is recorded as a failure, but the window is still
// returned.
std::unique_ptr<EditorWindow> LoadedWindow(twtest::FakeEditorHost& host) {
    tw::test::TestApp();
    auto window = std::make_unique<EditorWindow>(&host);
    window->EnsureTreeLoadedAsync(false);
    EXPECT_TRUE(WaitFor([&] { return window->IsTreeLoaded() && !window->IsTreeLoading(); }));
    return window;
}

std::vector<std::string> TopNames(const EditorWindow& window) {
    std::vector<std::string> names;
    for (int row = 0; row < window.TreeModel()->rowCount(); ++row)
        names.emplace_back(window.TreeModel()->NodeAt(window.TreeModel()->index(row, 0))->Name());
    return names;
}

TEST(EditorSearch, WindowExpandsWrappersButNotTheChildrenOfADirectMatch) {
    twtest::FakeEditorHost host(twtest::FakeTree(
        {{"art/textures/stone.dds", {}}, {"art/Art.dds", {}}, {"metadata/deep/deeper/art_note.txt", {}}}));
    auto window = LoadedWindow(host);
    // Created after the load, so it counts just the narrowings started below; the count is
    // cumulative, and each later step waits for the next number.
    QSignalSpy done(window.get(), &EditorWindow::NarrowingFinished);
    window->SearchBox->setText("art");  // debounced
    ASSERT_TRUE(WaitFor([&] { return done.count() == 1; }));
    const auto* model = window->TreeModel();
    const QModelIndex art = model->index(0, 0);
    const QModelIndex metadata = model->index(1, 0);
    EXPECT_TRUE(window->IndexTreeView->isExpanded(art));  // a direct match shows its first level
    EXPECT_FALSE(window->IndexTreeView->isExpanded(model->index(0, 0, art)));  // textures stays shut
    EXPECT_TRUE(window->IndexTreeView->isExpanded(metadata));
    // The inner index is "deep" and the outer one "deeper", the directory that holds art_note.txt,
    // so the whole path down to the match is open.
    EXPECT_TRUE(window->IndexTreeView->isExpanded(model->index(0, 0, model->index(0, 0, metadata))));

    // Escape in the search box clears it, and the debounced empty search shows the full tree.
    QTest::keyClick(window->SearchBox, Qt::Key_Escape);
    EXPECT_TRUE(window->SearchBox->text().isEmpty());
    ASSERT_TRUE(WaitFor([&] { return done.count() == 2; }));
    EXPECT_EQ(model->Roots(), window->Narrowing().Roots());

    // The filter box: Enter filters, Escape shows the full tree again.
    window->FilterBox->setText("TXT");
    QTest::keyClick(window->FilterBox, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return done.count() == 3; }));
    // Upper-case "TXT" finds art_note.txt, so case is ignored; "art" holds .dds files alone and
    // drops out.
    EXPECT_EQ(TopNames(*window), (std::vector<std::string>{"metadata"}));
    QTest::keyClick(window->FilterBox, Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return done.count() == 4; }));
    EXPECT_EQ(TopNames(*window), (std::vector<std::string>{"art", "metadata"}));
}

TEST(EditorSearch, ANewerSearchWinsOverAnOlderOneStillRunning) {
    std::vector<twtest::FakeFile> files;
    // Spreads the files over 50 directories, f0 to f49: i = 123 gives "f23/n123.txt".
    for (int i = 0; i < 30000; ++i) files.push_back({"f" + std::to_string(i % 50) + "/n" + std::to_string(i) + ".txt", {}});
    files.push_back({"zeta/only.dds", {}});
    twtest::FakeEditorHost host(twtest::FakeTree(files));
    auto window = LoadedWindow(host);
    QSignalSpy done(window.get(), &EditorWindow::NarrowingFinished);
    window->PerformSearch("/n[0-9]+1\\.txt/");  // slow: every name through the expression
    window->PerformSearch("only");
    ASSERT_TRUE(WaitFor([&] { return !window->IsNarrowingRunning() && done.count() >= 1; }));
    // Leaves time for a late result of the first search to arrive; without this wait the count
    // could be checked before a second signal shows up.
    QTest::qWait(50);
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(TopNames(*window), (std::vector<std::string>{"zeta"}));
}

// The colours the window's colouriser gave a block; none when not coloured
// since its last change.
QList<QTextLayout::FormatRange> ColouredRanges(const EditorWindow& window, const QTextBlock& block) {
    // A missing colouriser and an uncoloured block both come back as an empty list, so callers
    // can't tell them apart.
    const auto* colorizer = window.TextEditor->findChild<tw::TwCoreSyntaxColorizer*>();
    return colorizer ? colorizer->ColouredRanges(block).value_or(QList<QTextLayout::FormatRange>())
                     : QList<QTextLayout::FormatRange>();
}

TEST(EditorText, KeywordIsDrawnInTheKeywordColourOfEachTheme) {
    tw::test::TestApp();
    tw::TwThemeManager::ApplySyntaxTheme("Theme syntax");
    EditorWindow window(nullptr);
    window.TextEditor->setPlainText(QStringLiteral("while"));
    window.show();
    for (tw::TwThemeKind kind : {tw::TwThemeKind::TarnwickDark, tw::TwThemeKind::AtomOneLight}) {
        tw::TwThemeManager::ApplyTheme(tw::test::Shell(), kind, false);
        const QColor keyword = tw::ToQColor(tw::TwThemeManager::GetPalette(kind).Syntax.Keyword);
        const auto formats = ColouredRanges(window, window.TextEditor->document()->firstBlock());
        // Must stop here on a mismatch, because front() on an empty list is undefined.
        ASSERT_EQ(formats.size(), 1);
        EXPECT_EQ(formats.front().format.foreground().color(), keyword);
        const QImage image = window.TextEditor->viewport()->grab().toImage();
        int near = 0;
        for (int y = 0; y < std::min(image.height(), 40); ++y) {
            for (int x = 0; x < std::min(image.width(), 120); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Sums the three channel differences, since antialiasing blends glyph edges with
                // the background: 8 + 8 + 7 = 23 counts as near, 8 + 8 + 8 = 24 doesn't.
                if (std::abs(c.red() - keyword.red()) + std::abs(c.green() - keyword.green()) +
                        std::abs(c.blue() - keyword.blue()) <
                    24)
                    ++near;
            }
        }
        EXPECT_GT(near, 5) << tw::ToString(kind);
    }
    // The theme is set through static calls and outlives this window, so later tests get the dark
    // one back.
    tw::TwThemeManager::ApplyTheme(tw::test::Shell(), tw::TwThemeKind::TarnwickDark, false);
}

// Colours come with the paint of the blocks in view, and again after an edit
// of a block: typed lines, split lines and undone ones alike.
TEST(EditorText, EditedAndNewLinesAreColouredWhenPainted) {
    tw::test::TestApp();
    EditorWindow window(nullptr);
    window.TextEditor->setPlainText(QStringLiteral("x\ny\nz"));
    window.show();
    // grab() renders at once, so no wait for a paint event is needed.
    const auto paint = [&] { (void)window.TextEditor->viewport()->grab(); };
    const auto keywordRuns = [&](int blockNumber) {
        const auto block = window.TextEditor->document()->findBlockByNumber(blockNumber);
        int runs = 0;
        // Recognises keywords by run length alone: 5 for "while" and "break", 3 for "int". Test
        // text must avoid other coloured runs of those lengths.
        for (const auto& range : ColouredRanges(window, block)) runs += range.length == 5 || range.length == 3;
        return runs;
    };
    paint();
    EXPECT_EQ(keywordRuns(0), 0);
    QTextCursor cursor(window.TextEditor->document());
    cursor.setPosition(1);  // after "x": x|while / int / break|
    cursor.insertText(QStringLiteral(" while\nint\nbreak "));
    paint();
    for (int line = 0; line < 3; ++line) EXPECT_EQ(keywordRuns(line), 1) << line;  // "while", "int", "break"
    // The insertion was a single insertText call, so one undo removes all of it and the two extra
    // lines.
    window.TextEditor->document()->undo();
    paint();
    EXPECT_EQ(window.TextEditor->toPlainText(), "x\ny\nz");
    EXPECT_EQ(keywordRuns(0), 0);
}

TEST(EditorText, ToolbarCommandsActOnTheEditor) {
    tw::test::TestApp();
    EditorWindow window(nullptr);
    window.TextEditor->setPlainText(QStringLiteral("abc\n  x"));
    window.SelectAll_Click();
    EXPECT_EQ(window.TextEditor->textCursor().selectionStart(), 0);
    // 3 characters, 1 for the line break and 3 more make 7.
    EXPECT_EQ(window.TextEditor->textCursor().selectionEnd(), 7);
    QTextCursor caret = window.TextEditor->textCursor();
    caret.setPosition(0);
    // textCursor() returns a copy, so moving it has no effect on the editor until it is set back.
    window.TextEditor->setTextCursor(caret);
    window.Delete_Click();  // no selection: the next character goes
    EXPECT_EQ(window.TextEditor->toPlainText(), "bc\n  x");
    // In "bc\n  x" position 5 is just before the x, after the indent.
    caret.setPosition(5);
    window.TextEditor->setTextCursor(caret);
    window.CommentSelection_Click();
    EXPECT_EQ(window.TextEditor->toPlainText(), "bc\n  //x");
    window.Undo_Click();
    EXPECT_EQ(window.TextEditor->toPlainText(), "bc\n  x");
    // Brings the "//" back so that uncommenting has something to remove.
    window.Redo_Click();
    window.UncommentSelection_Click();
    EXPECT_EQ(window.TextEditor->toPlainText(), "bc\n  x");
}

}  // namespace
