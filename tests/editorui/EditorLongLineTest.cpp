#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "app/ui/ColorConvert.h"
#include "editor/EditorLineBreaks.h"
#include "editor/EditorTextCommands.h"
#include "editor/ui/EditorTextView.h"
#include "editor/ui/TwCoreSyntaxColorizer.h"
#include "tests/support/app/ShellTestApp.h"
#include "themes/TwThemeManager.h"

namespace {

// The foreground the colouriser gave the character at `at`; the last range
// wins, as it does when Qt draws them. Invalid when none covers it or the
// block is not coloured.
QColor ColourAt(const tw::TwCoreSyntaxColorizer& colorizer, const QTextBlock& block, int at) {
    QColor colour;
    for (const auto& range : colorizer.ColouredRanges(block).value_or(QList<QTextLayout::FormatRange>())) {
        if (range.start <= at && at < range.start + range.length && range.format.hasProperty(QTextFormat::ForegroundBrush))
            colour = range.format.foreground().color();
    }
    return colour;
}

struct ColouredView {
    ColouredView() {
        view.resize(500, 300);
        colorizer = new tw::TwCoreSyntaxColorizer(&view);
        view.show();
    }
    void Paint() { (void)view.viewport()->grab(); }
    QTextBlock Block(int number) const { return view.document()->findBlockByNumber(number); }
    QColor ColourAt(const QTextBlock& block, int at) const { return ::ColourAt(*colorizer, block, at); }

    const bool app = (tw::test::TestApp(), true);  // before the view
    tw::EditorTextView view;
    tw::TwCoreSyntaxColorizer* colorizer = nullptr;
};

// A line of 40,000 characters takes the path Qt's layout makes slow: typed
// text at its end keeps the line's text and colours, and one undo restores
// the saved form byte for byte.
TEST(EditorText, ALongLineKeepsItsTextColoursAndUndoAfterTyping) {
    ColouredView coloured;
    QString line;
    while (line.size() < 40000) line += QStringLiteral("while (x) { y = \"a b\"; } ");
    const QString original = line + QStringLiteral("\r\nshort\u00A0line\r\n");
    tw::SetDocumentText(*coloured.view.document(), original);
    coloured.Paint();
    const tw::TwSyntaxPalette palette = tw::TwThemeManager::CurrentSyntax();
    const QColor keyword = tw::ToQColor(palette.Keyword);
    const QColor string = tw::ToQColor(palette.String);
    EXPECT_EQ(coloured.ColourAt(coloured.Block(0), 0), keyword);
    EXPECT_EQ(coloured.ColourAt(coloured.Block(0), 17), string);

    QTextCursor end(coloured.Block(0));
    end.movePosition(QTextCursor::EndOfBlock);
    coloured.view.setTextCursor(end);
    QTest::keyClicks(&coloured.view, QStringLiteral("int"));
    coloured.Paint();
    const QTextBlock edited = coloured.Block(0);
    ASSERT_EQ(edited.text(), line + QStringLiteral("int"));
    EXPECT_EQ(coloured.ColourAt(edited, int(line.size())), keyword);      // the typed keyword
    EXPECT_EQ(coloured.ColourAt(edited, int(line.size()) - 8), string);   // the last string before it
    EXPECT_EQ(coloured.ColourAt(edited, 0), keyword);

    coloured.view.document()->undo();
    coloured.Paint();
    EXPECT_EQ(tw::DocumentTextWithBreaks(*coloured.view.document()), original);
    EXPECT_FALSE(coloured.ColourAt(coloured.Block(0), int(line.size()) - 1).isValid());
    EXPECT_EQ(coloured.ColourAt(coloured.Block(0), int(line.size()) - 8), string);
}

// One edit that changes many coloured lines at once (the comment toggle, in
// one undo step) colours each of them again, not only its first and last.
TEST(EditorText, ACommentToggleColoursEveryLineItChanges) {
    ColouredView coloured;
    tw::SetDocumentText(*coloured.view.document(), QStringLiteral("while\nwhile\nwhile\nwhile\n"));
    coloured.Paint();
    const QColor keyword = tw::ToQColor(tw::TwThemeManager::CurrentSyntax().Keyword);
    const QColor comment = tw::ToQColor(tw::TwThemeManager::CurrentSyntax().Comment);
    ASSERT_EQ(coloured.ColourAt(coloured.Block(1), 0), keyword);
    tw::ToggleLinesComment(*coloured.view.document(), {1, 4}, true);
    coloured.Paint();
    for (int line = 0; line < 4; ++line) {
        EXPECT_EQ(coloured.Block(line).text(), QStringLiteral("//while")) << line;
        EXPECT_EQ(coloured.ColourAt(coloured.Block(line), 6), comment) << line;
    }
    coloured.view.document()->undo();
    coloured.Paint();
    for (int line = 0; line < 4; ++line) EXPECT_EQ(coloured.ColourAt(coloured.Block(line), 4), keyword) << line;
}

// The blocks in view are found from the scroll position, wrapped or not:
// the first and the last one in view are coloured, one far below is not.
TEST(EditorText, TheBlocksInViewAreColouredWrappedOrNot) {
    for (const auto mode : {tw::EditorTextView::NoWrap, tw::EditorTextView::WidgetWidth}) {
        ColouredView coloured;
        coloured.view.setLineWrapMode(mode);
        QString text;
        for (int line = 0; line < 400; ++line) text += QStringLiteral("while ") + QString(120, u'x') + u'\n';
        tw::SetDocumentText(*coloured.view.document(), text);
        coloured.Paint();
        coloured.view.verticalScrollBar()->setValue(coloured.view.verticalScrollBar()->maximum() / 2 + 1);
        coloured.Paint();
        const QColor keyword = tw::ToQColor(tw::TwThemeManager::CurrentSyntax().Keyword);
        const QTextBlock top = coloured.view.cursorForPosition(QPoint(0, 0)).block();
        const QTextBlock bottom = coloured.view.cursorForPosition(QPoint(0, coloured.view.viewport()->height() - 1)).block();
        ASSERT_GT(bottom.blockNumber(), top.blockNumber() + 3) << mode;
        EXPECT_EQ(coloured.ColourAt(top, 0), keyword) << mode;
        EXPECT_EQ(coloured.ColourAt(bottom, 0), keyword) << mode;
        EXPECT_FALSE(coloured.ColourAt(coloured.Block(399), 0).isValid()) << mode;
    }
}

}  // namespace
