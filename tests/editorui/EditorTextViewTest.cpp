#include <gtest/gtest.h>

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <functional>

#include "app/ui/ColorConvert.h"
#include "editor/ui/EditorTextView.h"
#include "editor/ui/TwCoreSyntaxColorizer.h"
#include "tests/support/app/ShellTestApp.h"
#include "themes/TwThemeManager.h"

namespace {

using tw::EditorTextView;

struct View {
    explicit View(const QString& text, EditorTextView::LineWrapMode mode = EditorTextView::NoWrap) {
        view.resize(600, 300);
        view.setLineWrapMode(mode);
        view.setPlainText(text);
        view.show();
        Paint();
    }
    void Paint() { (void)view.viewport()->grab(); }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&view, Qt::Key(key), modifiers);
        Paint();
    }
    void At(int position, int anchor = -1) {
        QTextCursor cursor(view.document());
        cursor.setPosition(anchor < 0 ? position : anchor);
        if (anchor >= 0) cursor.setPosition(position, QTextCursor::KeepAnchor);
        view.setTextCursor(cursor);
        Paint();
    }
    int Position() const { return view.textCursor().position(); }
    QString Text() const { return view.toPlainText(); }
    // The caret's place as the view draws it, for a position.
    QRect RectOf(int position) const {
        QTextCursor cursor(view.document());
        cursor.setPosition(position);
        return view.cursorRect(cursor);
    }

    const bool app = (tw::test::TestApp(), true);  // before the view
    EditorTextView view;
};

// Mixed widths (CJK, Cyrillic, ASCII) so that estimated and laid-out widths differ.
QString LongLine(int length) {
    QString line;
    while (line.size() < length) line += QStringLiteral("word 中文 текст x=1; ");
    return line.left(length);
}

// Keys typed and deleted at the start, middle and end of a long line, across
// the places where the view cuts it, keep the text exact; one undo restores
// the line; the caret lands where the view then draws it.
TEST(EditorTextView, EditsAcrossALongLineKeepTheTextAndOneUndoRestoresIt) {
    const QString original = LongLine(20000) + QStringLiteral("\nnext line");
    const struct {
        const char* name;
        int position;
        int anchor;  // -1: no selection
        std::function<void(View&)> edit;
        std::function<QString(QString)> expected;
    } cases[] = {
        {"type at the start", 0, -1, [](View& v) { QTest::keyClicks(&v.view, QStringLiteral("ab")); },
         [](QString t) { return t.insert(0, QStringLiteral("ab")); }},
        {"type at a cut", 2048, -1, [](View& v) { QTest::keyClicks(&v.view, QStringLiteral("xyz")); },
         [](QString t) { return t.insert(2048, QStringLiteral("xyz")); }},
        {"type at the end", 20000, -1, [](View& v) { QTest::keyClicks(&v.view, QStringLiteral("end")); },
         [](QString t) { return t.insert(20000, QStringLiteral("end")); }},
        {"backspace over a cut", 2050, -1,
         [](View& v) {
             for (int i = 0; i < 5; ++i) v.Key(Qt::Key_Backspace);
         },
         [](QString t) { return t.remove(2045, 5); }},
        {"delete over a cut", 4094, -1,
         [](View& v) {
             for (int i = 0; i < 4; ++i) v.Key(Qt::Key_Delete);
         },
         [](QString t) { return t.remove(4094, 4); }},
        {"delete at the line's end joins the next", 20000, -1, [](View& v) { v.Key(Qt::Key_Delete); },
         [](QString t) { return t.remove(20000, 1); }},
        {"a selection over two cuts replaced", 6000, 1000, [](View& v) { QTest::keyClicks(&v.view, QStringLiteral("Q")); },
         [](QString t) { return t.replace(1000, 5000, QStringLiteral("Q")); }},
        {"tab at a cut", 4096, -1, [](View& v) { v.Key(Qt::Key_Tab); },
         [](QString t) { return t.insert(4096, u'\t'); }},
        {"return in the middle", 9000, -1, [](View& v) { v.Key(Qt::Key_Return); },
         [](QString t) { return t.insert(9000, u'\n'); }},
        {"a large paste grows one segment past twice its size", 3000, -1,
         [](View& v) {
             QGuiApplication::clipboard()->setText(QString(9000, u'p'));
             v.Key(Qt::Key_V, Qt::ControlModifier);
         },
         [](QString t) { return t.insert(3000, QString(9000, u'p')); }},
    };
    for (const auto& c : cases) {
        View v(original);
        v.At(c.position, c.anchor);
        c.edit(v);
        v.Paint();
        const QString expected = c.expected(original);
        EXPECT_EQ(v.Text(), expected) << c.name;
        // Geometry and hit tests agree after the edit: the point where the
        // caret is drawn is the caret's position.
        const QRect caret = v.view.cursorRect();
        EXPECT_TRUE(v.view.viewport()->rect().contains(caret.center())) << c.name;
        EXPECT_EQ(v.view.cursorForPosition(caret.center()).position(), v.Position()) << c.name;
        v.view.undo();
        v.Paint();
        EXPECT_EQ(v.Text(), original) << c.name;
        v.view.redo();
        EXPECT_EQ(v.Text(), expected) << c.name;
    }
}

// A seeded run of mixed edits and moves along a long line, wrapped or not:
// the text always matches a plain model of it, and the caret is where the
// view draws it.
TEST(EditorTextView, ARunOfRandomEditsOnALongLineKeepsTextAndGeometry) {
    for (const auto mode : {EditorTextView::NoWrap, EditorTextView::WidgetWidth}) {
        QString model = LongLine(12000);
        View v(model, mode);
        std::uint32_t seed = 12345;
        const auto next = [&](int bound) {
            seed = seed * 1664525u + 1013904223u;
            return int((seed >> 8) % std::uint32_t(bound));
        };
        for (int step = 0; step < 300; ++step) {
            const int position = v.Position();
            switch (next(6)) {
                case 0: {
                    QTest::keyClicks(&v.view, QStringLiteral("ab "));
                    QKeyEvent han(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("中"));
                    QApplication::sendEvent(&v.view, &han);
                    model.insert(position, QStringLiteral("ab 中"));
                    break;
                }
                case 1:
                    if (position > 0) {
                        v.Key(Qt::Key_Backspace);
                        model.remove(position - 1, 1);  // the text has no surrogate pairs
                    }
                    break;
                case 2:
                    if (position < model.size()) {
                        v.Key(Qt::Key_Delete);
                        model.remove(position, 1);
                    }
                    break;
                case 3: {
                    const int anchor = std::clamp(position - 3000 + next(6000), 0, int(model.size()));
                    v.At(position, anchor);
                    QTest::keyClicks(&v.view, QStringLiteral("Z"));
                    model.replace(std::min(anchor, position), std::abs(anchor - position), QStringLiteral("Z"));
                    break;
                }
                case 4: v.At(next(int(model.size()) + 1)); break;
                default: v.Key(next(2) ? Qt::Key_Right : Qt::Key_Left, next(2) ? Qt::ControlModifier : Qt::NoModifier);
            }
            v.Paint();
            ASSERT_EQ(v.Text(), model) << mode << " step " << step;
            const QRect caret = v.view.cursorRect();
            ASSERT_TRUE(v.view.viewport()->rect().contains(caret.center())) << mode << " step " << step;
            ASSERT_EQ(v.view.cursorForPosition(caret.center()).position(), v.Position()) << mode << " step " << step;
        }
    }
}

// Caret moves by grapheme, word, line and page, on a short line and at the
// far end of a long one (the same text after a 10,000-character prefix).
TEST(EditorTextView, CaretMovesOnShortAndLongLines) {
    const QString combining = QStringLiteral("ae\u0301b");     // e + acute accent: one character on screen
    const QString surrogate = QStringLiteral("a\U0001F600b");  // an emoji: two UTF-16 units
    const struct {
        const char* name;
        QString text;
        int start;
        int key;
        Qt::KeyboardModifiers modifiers;
        int expected;
        int anchor;  // -1: no selection expected
    } cases[] = {
        {"right over a combining mark", combining, 1, Qt::Key_Right, Qt::NoModifier, 3, -1},
        {"left over a combining mark", combining, 3, Qt::Key_Left, Qt::NoModifier, 1, -1},
        {"right over a surrogate pair", surrogate, 1, Qt::Key_Right, Qt::NoModifier, 3, -1},
        {"left over a surrogate pair", surrogate, 3, Qt::Key_Left, Qt::NoModifier, 1, -1},
        {"shift-right selects the pair", surrogate, 1, Qt::Key_Right, Qt::ShiftModifier, 3, 1},
        {"next word", QStringLiteral("alpha beta gamma"), 1, Qt::Key_Right, Qt::ControlModifier, 6, -1},
        {"previous word", QStringLiteral("alpha beta gamma"), 8, Qt::Key_Left, Qt::ControlModifier, 6, -1},
        {"previous word from a word's start", QStringLiteral("alpha beta gamma"), 6, Qt::Key_Left,
         Qt::ControlModifier, 0, -1},
        {"next word from the last", QStringLiteral("alpha beta"), 7, Qt::Key_Right, Qt::ControlModifier, 10, -1},
        {"home", QStringLiteral("alpha beta\nsecond"), 7, Qt::Key_Home, Qt::NoModifier, 0, -1},
        {"end", QStringLiteral("alpha beta\nsecond"), 2, Qt::Key_End, Qt::NoModifier, 10, -1},
        {"shift-end selects to the end", QStringLiteral("alpha beta\nsecond"), 2, Qt::Key_End, Qt::ShiftModifier, 10, 2},
        {"right at a line's end goes to the next", QStringLiteral("ab\ncd"), 2, Qt::Key_Right, Qt::NoModifier, 3, -1},
        {"left at a line's start goes to the one before", QStringLiteral("ab\ncd"), 3, Qt::Key_Left, Qt::NoModifier, 2,
         -1},
        {"document end", QStringLiteral("ab\ncd\nef"), 1, Qt::Key_End, Qt::ControlModifier, 8, -1},
    };
    for (const bool longLine : {false, true}) {
        const QString prefix = longLine ? LongLine(10000) : QString();
        for (const auto& c : cases) {
            const int offset = int(prefix.size());
            View v(prefix + c.text);
            v.At(offset + c.start);
            v.Key(c.key, c.modifiers);
            // Home on the long line goes to the line's start, before the prefix.
            const int expected = c.key == Qt::Key_Home ? 0 : offset + c.expected;
            EXPECT_EQ(v.Position(), expected) << c.name << (longLine ? " (long line)" : "");
            EXPECT_EQ(v.view.textCursor().anchor(), c.anchor < 0 ? expected : offset + c.anchor)
                << c.name << (longLine ? " (long line)" : "");
        }
    }
}

// Up and down keep the caret's x over a shorter line, on short lines and
// far along long ones; page down moves a page and keeps x too.
TEST(EditorTextView, UpDownAndPageMovesKeepTheCaretsX) {
    for (const int prefix : {0, 12000}) {
        const QString lead = LongLine(prefix);
        QString text = lead + QStringLiteral("abcdefgh\n") + lead.left(prefix / 2) + QStringLiteral("ab\n") + lead +
                       QStringLiteral("abcdefgh\n");
        for (int line = 0; line < 200; ++line) text += lead + QStringLiteral("abcdefgh\n");
        View v(text);
        const int column = prefix + 6;
        v.At(column);
        const int x = v.view.cursorRect().x();
        v.Key(Qt::Key_Down);
        EXPECT_EQ(v.view.textCursor().block().blockNumber(), 1) << prefix;
        EXPECT_EQ(v.Position() - v.view.textCursor().block().position(), prefix / 2 + 2) << prefix;  // its end
        v.Key(Qt::Key_Down);
        EXPECT_EQ(v.view.textCursor().block().blockNumber(), 2) << prefix;
        EXPECT_EQ(v.Position() - v.view.textCursor().block().position(), column) << prefix;
        EXPECT_EQ(v.view.cursorRect().x(), x) << prefix;
        v.Key(Qt::Key_Up);
        v.Key(Qt::Key_Up);
        EXPECT_EQ(v.Position(), column) << prefix;
        v.Key(Qt::Key_Up);  // on the first line: to the start
        EXPECT_EQ(v.Position(), 0) << prefix;

        v.At(column);
        const int lines = v.view.verticalScrollBar()->pageStep();  // lines in view
        v.Key(Qt::Key_PageDown);
        EXPECT_EQ(v.view.textCursor().block().blockNumber(), lines - 1) << prefix;
        EXPECT_EQ(v.Position() - v.view.textCursor().block().position(), column) << prefix;
        EXPECT_TRUE(v.view.viewport()->rect().contains(v.view.cursorRect().center())) << prefix;
        v.Key(Qt::Key_PageUp);
        EXPECT_EQ(v.Position(), column) << prefix;
    }
}

// Where a long line is cut, the next piece follows on at the advance of
// the one before, trailing spaces included: monospace text keeps its pitch.
TEST(EditorTextView, ALongLineKeepsItsPitchWhereItIsCut) {
    QString line;
    while (line.size() < 9000) line += QStringLiteral("abc def ");  // a space before each cut
    View v(line);
    const int pitch = v.RectOf(1).x() - v.RectOf(0).x();
    ASSERT_GT(pitch, 0);
    for (const int around : {2048, 4096, 6144}) {
        v.At(around + 40);
        for (int at = around - 30; at < around + 30; ++at) {
            EXPECT_EQ(v.RectOf(at + 1).x() - v.RectOf(at).x(), pitch) << at;
        }
    }
}

// Tabs far along a long line stop where they would in a short one: at
// multiples of the tab distance from the line's start.
TEST(EditorTextView, TabsAlongALongLineStopAtTheLinesTabStops) {
    QString line = QString(5001, u'a');
    for (int i = 0; i < 20; ++i) line += QStringLiteral("\tx") + QString(i % 5, u'y');
    line += QString(3000, u'a');
    View v(line + QStringLiteral("\n\tshort"));
    const int start = v.RectOf(int(line.size()) + 1).x();        // the short line's start
    const int stop = v.RectOf(int(line.size()) + 2).x() - start;  // after its tab: one stop
    ASSERT_GT(stop, 0);
    int tabs = 0;
    for (int at = 0; at < line.size(); ++at) {
        if (line[at] != u'\t') continue;
        v.At(at + 1);
        const int x = v.view.cursorRect().x() + v.view.horizontalScrollBar()->value() - start;
        EXPECT_LE(std::min(x % stop, stop - x % stop), 1) << at;
        ++tabs;
    }
    EXPECT_EQ(tabs, 20);
}

// Wrapped, a long line is many visual lines: down moves one of them and
// keeps x, end stays on the visual line, home goes to its start.
TEST(EditorTextView, WrappedMovesGoByVisualLines) {
    for (const int length : {300, 20000}) {
        View v(LongLine(length) + QStringLiteral("\nlast"), EditorTextView::WidgetWidth);
        v.At(5);
        const QRect first = v.view.cursorRect();
        v.Key(Qt::Key_Down);
        const QRect second = v.view.cursorRect();
        EXPECT_EQ(v.view.textCursor().blockNumber(), 0) << length;
        EXPECT_EQ(second.y(), first.y() + first.height()) << length;
        EXPECT_NEAR(second.x(), first.x(), 20) << length;
        const int inSecond = v.Position();
        v.Key(Qt::Key_End);
        EXPECT_EQ(v.view.cursorRect().y(), second.y()) << length;
        EXPECT_GT(v.Position(), inSecond) << length;
        EXPECT_LT(v.Position(), length) << length;
        v.Key(Qt::Key_Home);
        EXPECT_EQ(v.view.cursorRect().y(), second.y()) << length;
        EXPECT_EQ(v.view.cursorRect().x(), v.RectOf(0).x()) << length;
        EXPECT_LT(v.Position(), inSecond) << length;
        EXPECT_GT(v.Position(), 0) << length;
        v.Key(Qt::Key_Up);
        EXPECT_EQ(v.view.cursorRect().y(), first.y()) << length;
    }
}

// Clicks and drags on a long line scrolled far to the right land on the
// character under the pointer; shift-click extends; a double click takes a word.
TEST(EditorTextView, ClicksAndDragsHitTheCharacterUnderThePointer) {
    for (const auto mode : {EditorTextView::NoWrap, EditorTextView::WidgetWidth}) {
        const QString line = LongLine(30000);
        View v(line + QStringLiteral("\nshort"), mode);
        v.At(25000);
        if (mode == EditorTextView::NoWrap) {
            EXPECT_GT(v.view.horizontalScrollBar()->value(), 10000);
        }
        const auto pointAt = [&](int position) { return v.RectOf(position).center() + QPoint(1, 0); };
        for (const int target : {25003, 24990, 25011}) {
            QTest::mouseClick(v.view.viewport(), Qt::LeftButton, Qt::NoModifier, pointAt(target));
            EXPECT_EQ(v.Position(), target) << mode;
            EXPECT_FALSE(v.view.textCursor().hasSelection()) << mode;
        }
        QTest::mouseClick(v.view.viewport(), Qt::LeftButton, Qt::ShiftModifier, pointAt(25006));
        EXPECT_EQ(v.view.textCursor().anchor(), 25011) << mode;
        EXPECT_EQ(v.Position(), 25006) << mode;

        QTest::mousePress(v.view.viewport(), Qt::LeftButton, Qt::NoModifier, pointAt(24995));
        QMouseEvent move(QEvent::MouseMove, pointAt(25008), v.view.viewport()->mapToGlobal(pointAt(25008)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(v.view.viewport(), &move);
        QTest::mouseRelease(v.view.viewport(), Qt::LeftButton, Qt::NoModifier, pointAt(25008));
        EXPECT_EQ(v.view.textCursor().anchor(), 24995) << mode;
        EXPECT_EQ(v.Position(), 25008) << mode;
        EXPECT_EQ(v.view.textCursor().selectedText(), line.mid(24995, 13)) << mode;

        const int word = int(line.indexOf(QStringLiteral("word"), 24990));
        QTest::mouseDClick(v.view.viewport(), Qt::LeftButton, Qt::NoModifier, pointAt(word + 1));
        EXPECT_EQ(v.view.textCursor().selectedText(), QStringLiteral("word")) << mode;
    }
}

// A drag below the viewport scrolls the view and extends the selection.
TEST(EditorTextView, ADragOutsideTheViewScrollsIt) {
    QString text;
    for (int line = 0; line < 300; ++line) text += QStringLiteral("line %1\n").arg(line);
    View v(text);
    QTest::mousePress(v.view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(1, 5));
    const QPoint below(10, v.view.viewport()->height() + 20);
    QMouseEvent move(QEvent::MouseMove, below, v.view.viewport()->mapToGlobal(below), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(v.view.viewport(), &move);
    const int before = v.view.verticalScrollBar()->value();
    QTest::qWait(300);
    EXPECT_GT(v.view.verticalScrollBar()->value(), before);
    QTest::mouseRelease(v.view.viewport(), Qt::LeftButton, Qt::NoModifier, below);
    EXPECT_EQ(v.view.textCursor().anchor(), 0);
    EXPECT_GT(v.view.textCursor().block().blockNumber(), v.view.verticalScrollBar()->value());
}

// Copy, cut and paste through the clipboard, with line breaks; the keys and
// the slots do the same.
TEST(EditorTextView, SelectionCopyCutAndPasteRoundTrip) {
    View v(QStringLiteral("one\ntwo three\nfour"));
    v.At(11, 4);  // "two thr"
    v.Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("two thr"));
    v.At(13, 1);  // over a line break
    v.view.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ne\ntwo three"));
    v.Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(v.Text(), QStringLiteral("o\nfour"));
    v.Key(Qt::Key_End, Qt::ControlModifier);
    v.Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(v.Text(), QStringLiteral("o\nfourne\ntwo three"));
    EXPECT_EQ(v.view.document()->blockCount(), 3);
    v.view.undo();
    EXPECT_EQ(v.Text(), QStringLiteral("o\nfour"));
    // A CR LF from another program is one line break.
    QGuiApplication::clipboard()->setText(QStringLiteral("a\r\nb\rc"));
    v.view.paste();
    EXPECT_EQ(v.Text(), QStringLiteral("o\nfoura\nb\nc"));
    v.Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(v.view.textCursor().selectedText().size(), v.Text().size());
    v.view.cut();
    EXPECT_EQ(v.Text(), QString());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("o\nfoura\nb\nc"));
}

// Read-only: every edit is refused, moves, selection and copy work.
TEST(EditorTextView, ReadOnlyRefusesEditsButMovesAndCopies) {
    const QString text = QStringLiteral("alpha beta\ngamma");
    View v(text);
    v.view.setReadOnly(true);
    v.At(6);
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    const std::function<void()> edits[] = {
        [&] { QTest::keyClicks(&v.view, QStringLiteral("xyz")); },
        [&] { v.Key(Qt::Key_Backspace); },
        [&] { v.Key(Qt::Key_Delete); },
        [&] { v.Key(Qt::Key_Return); },
        [&] { v.Key(Qt::Key_Tab); },
        [&] { v.Key(Qt::Key_V, Qt::ControlModifier); },
        [&] { v.view.paste(); },
        [&] {
            v.At(10, 6);
            v.view.cut();
        },
        [&] {
            QInputMethodEvent commit;
            commit.setCommitString(QStringLiteral("中"));
            QApplication::sendEvent(&v.view, &commit);
        },
    };
    for (const auto& edit : edits) edit();
    EXPECT_EQ(v.Text(), text);
    EXPECT_FALSE(v.view.document()->isUndoAvailable());
    v.At(6);
    v.Key(Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
    v.Key(Qt::Key_Down);
    EXPECT_EQ(v.view.textCursor().blockNumber(), 1);
    v.At(6);
    v.Key(Qt::Key_End, Qt::ShiftModifier);
    v.Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("beta"));
}

// Typing runs are one undo step each, an edit elsewhere starts another.
TEST(EditorTextView, ATypedRunIsOneUndoStep) {
    View v(QStringLiteral("line"));
    v.At(4);
    QTest::keyClicks(&v.view, QStringLiteral(" one"));
    v.At(0);
    QTest::keyClicks(&v.view, QStringLiteral("two "));
    v.Key(Qt::Key_Backspace);
    v.Key(Qt::Key_Backspace);
    EXPECT_EQ(v.Text(), QStringLiteral("twline one"));
    v.view.undo();
    EXPECT_EQ(v.Text(), QStringLiteral("two line one"));
    v.view.undo();
    EXPECT_EQ(v.Text(), QStringLiteral("line one"));
    v.view.undo();
    EXPECT_EQ(v.Text(), QStringLiteral("line"));
}

// The wrap toggle keeps the caret where it was and in view.
TEST(EditorTextView, TheWrapToggleKeepsTheCaretAndShowsIt) {
    QString text;
    for (int line = 0; line < 400; ++line) text += LongLine(line % 7 == 0 ? 6000 : 150) + u'\n';
    View v(text);
    const QTextBlock block = v.view.document()->findBlockByNumber(301);
    v.At(block.position() + 140);
    const int position = v.Position();
    for (const auto mode : {EditorTextView::WidgetWidth, EditorTextView::NoWrap, EditorTextView::WidgetWidth}) {
        v.view.setLineWrapMode(mode);
        v.Paint();
        EXPECT_EQ(v.view.lineWrapMode(), mode);
        EXPECT_EQ(v.Position(), position) << mode;
        EXPECT_TRUE(v.view.viewport()->rect().contains(v.view.cursorRect().center())) << mode;
        EXPECT_EQ(v.view.cursorForPosition(v.view.cursorRect().center()).position(), position) << mode;
    }
    EXPECT_EQ(v.view.horizontalScrollBar()->maximum(), 0);  // wrapped: nothing to scroll sideways
}

// An input method's commit text goes in at the caret, replacing what it says,
// as one undo step; the caret rectangle it asks for is the view's.
TEST(EditorTextView, InputMethodCommitInsertsText) {
    View v(QStringLiteral("pinyin: ni"));
    v.At(10);
    QInputMethodEvent preedit(QStringLiteral("hao"), {});
    QApplication::sendEvent(&v.view, &preedit);
    EXPECT_EQ(v.Text(), QStringLiteral("pinyin: ni"));
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("你好"), -2, 2);  // replaces "ni"
    QApplication::sendEvent(&v.view, &commit);
    EXPECT_EQ(v.Text(), QStringLiteral("pinyin: 你好"));
    EXPECT_EQ(v.Position(), 10);
    const QRectF asked = v.view.inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    EXPECT_EQ(asked.toRect(), v.view.cursorRect().translated(v.view.viewport()->pos()));
    EXPECT_EQ(v.view.inputMethodQuery(Qt::ImSurroundingText).toString(), v.Text());
    EXPECT_EQ(v.view.inputMethodQuery(Qt::ImCursorPosition).toInt(), 10);
    v.view.undo();
    EXPECT_EQ(v.Text(), QStringLiteral("pinyin: ni"));
}

// The style sheet's background and text colours, the line numbers' colour
// and the palette's selection colours are what the view paints.
TEST(EditorTextView, PaintsTheStyleSheetColoursSelectionAndGutter) {
    View v(QStringLiteral("mmmmmmmm\nmmmmmmmm\n\n\n"));
    v.view.setStyleSheet(QStringLiteral("background-color: rgb(10, 20, 30); color: rgb(240, 200, 40);"
                                        "selection-background-color: rgb(0, 160, 0);"));
    v.view.SetLineNumbersForeground(QColor(255, 0, 255));
    v.At(9 + 8, 9);  // the second line selected
    const QImage image = v.view.viewport()->grab().toImage();
    const int line = v.view.cursorRect().height();
    const auto count = [](const QImage& image, QRect area, QColor colour) {
        int near = 0;
        for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y) {
            for (int x = area.left(); x <= area.right() && x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                near += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                            std::abs(c.blue() - colour.blue()) <
                        40;
            }
        }
        return near;
    };
    EXPECT_EQ(image.pixelColor(image.width() - 5, image.height() - 5), QColor(10, 20, 30));
    EXPECT_GT(count(image, QRect(0, 0, 100, line), QColor(240, 200, 40)), 10);       // the first line's text
    EXPECT_GT(count(image, QRect(0, line + 2, 100, line), QColor(0, 160, 0)), 100);  // the selected one
    const QImage whole = v.view.grab().toImage();
    EXPECT_GT(count(whole, QRect(0, 0, v.view.GutterWidth(), 3 * line), QColor(255, 0, 255)), 5);
}

// A keyword far along a long line, scrolled into view, is drawn in the
// Keyword colour of each theme.
TEST(EditorTextView, AKeywordFarAlongALongLineIsDrawnInTheKeywordColour) {
    View v{QString()};
    auto* colorizer = new tw::TwCoreSyntaxColorizer(&v.view);
    QString line;
    while (line.size() < 40000) line += QStringLiteral("aaaa ");
    v.view.setPlainText(line + QStringLiteral("while ") + line);
    for (const auto kind : {tw::TwThemeKind::TarnwickDark, tw::TwThemeKind::AtomOneLight}) {
        tw::TwThemeManager::ApplyTheme(tw::test::Shell(), kind, false);
        colorizer->rehighlight();
        v.At(int(line.size()) + 2);
        const QColor keyword = tw::ToQColor(tw::TwThemeManager::CurrentSyntax().Keyword);
        const QImage image = v.view.viewport()->grab().toImage();
        const QRect caret = v.view.cursorRect();
        const auto near = [&](int from, int to) {
            int count = 0;
            for (int y = caret.top(); y <= caret.bottom(); ++y) {
                for (int x = std::max(0, from); x < std::min(image.width(), to); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    count += std::abs(c.red() - keyword.red()) + std::abs(c.green() - keyword.green()) +
                                 std::abs(c.blue() - keyword.blue()) <
                             24;
                }
            }
            return count;
        };
        EXPECT_GT(near(caret.x() - 60, caret.x() + 60), 5) << tw::ToString(kind);
        EXPECT_EQ(near(0, caret.x() - 60), 0) << tw::ToString(kind);  // the plain words before it
    }
    tw::TwThemeManager::ApplyTheme(tw::test::Shell(), tw::TwThemeKind::TarnwickDark, false);
}

// The custom context menu's request carries the viewport position.
TEST(EditorTextView, ContextMenuRequestCarriesTheViewportPosition) {
    View v(QStringLiteral("text"));
    v.view.setContextMenuPolicy(Qt::CustomContextMenu);
    QSignalSpy requested(&v.view, &QWidget::customContextMenuRequested);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(30, 12), v.view.viewport()->mapToGlobal(QPoint(30, 12)));
    QApplication::sendEvent(v.view.viewport(), &event);
    ASSERT_EQ(requested.count(), 1);
    EXPECT_EQ(requested.front().front().toPoint(), QPoint(30, 12));
}

}  // namespace
