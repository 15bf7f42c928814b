/*
 * Checks the editor's line colouring and its comment toggling. For colouring, Painted flattens the
 * overlapping ranges of one line into readable runs that a table can compare. For toggling, a
 * character selection is first turned into a range of lines numbered from one, and that range is
 * then commented or uncommented in a QTextDocument. The later tests cover undo and selections that
 * reach outside the text.
 */
#include <gtest/gtest.h>

#include <QTextDocument>

#include <string>
#include <vector>

#include "editor/EditorTextCommands.h"
#include "editor/SyntaxColorizer.h"

namespace {

using tw::SyntaxSlot;

const char* SlotName(SyntaxSlot slot) {
    switch (slot) {
        case SyntaxSlot::Preprocessor: return "pre";
        case SyntaxSlot::String: return "str";
        case SyntaxSlot::Number: return "num";
        case SyntaxSlot::Keyword: return "kw";
        case SyntaxSlot::Constant: return "const";
        case SyntaxSlot::Property: return "prop";
        case SyntaxSlot::Method: return "method";
        case SyntaxSlot::Type: return "type";
        case SyntaxSlot::Operator: return "op";
        case SyntaxSlot::Comment: return "comment";
    }
    return "?";
}

// The slot each character ends up with (later ranges win), as
// "text:slot" runs; uncoloured characters are left out.
std::string Painted(const QString& line) {
    // Minus one means uncoloured. Ranges are applied in the order they arrive, so a comment range
    // can cover the string and number colours under it.
    std::vector<int> paint(std::size_t(line.size()), -1);
    for (const auto& range : tw::ColorizeLine(line)) {
        EXPECT_LE(0, range.Start);
        EXPECT_LE(range.End, line.size());  // never past its line
        for (int i = range.Start; i < range.End; ++i) paint[std::size_t(i)] = int(range.Slot);
    }
    std::string text;
    // Each pass takes the longest run of one colour. The character at i always equals itself, so j
    // moves at least one step and the loop ends.
    for (qsizetype i = 0; i < line.size();) {
        qsizetype j = i;
        while (j < line.size() && paint[std::size_t(j)] == paint[std::size_t(i)]) ++j;
        if (paint[std::size_t(i)] >= 0) {
            if (!text.empty()) text += ' ';
            text += line.mid(i, j - i).toStdString() + ":" + SlotName(SyntaxSlot(paint[std::size_t(i)]));
        }
        i = j;
    }
    return text;
}

TEST(EditorText, ColorizeLineTable) {
    // Some rows differ by one detail: "True" is a type while "true" is a constant, and "#" counts
    // only as the first non-blank character, so "a # b" stays uncoloured. A "//" inside quotes
    // starts no comment, as the url row shows.
    const struct {
        const char* line;
        const char* painted;
    } cases[] = {
        {"int x = 42; // say \"hi\"", "int:kw =:op 42:num ;:op // say \"hi\":comment"},
        {"url = \"http://x.y\"", "=:op \":str http:prop ://:op x:str .:op y\":str"},
        {"s = 'a\\'b' + c", "=:op 'a\\'b':str +:op"},
        {"\"a\"\"b\"", "\"a\"\"b\":str"},
        {"#define Max 10", "#define :pre Max:type  :pre 10:num"},
        {"Run(1) Value", "Run:method (:op 1:num ):op Value:type"},
        {"  width  : 3", "width:prop ::op 3:num"},
        {"\"key\": 1", "\"key\":str ::op 1:num"},
        {"True true null", "True:type true:const null:const"},
        {"   # region", "# region:pre"},
        {"a # b", ""},
        {"0x1F 1.5e3 10px", "0x1F:num 1:num .:op 5e3:num 10px:num"},
        {"Ωmega(", "Ωmega:method (:op"},
        {"x = \"unterminated // still string", "=:op \"unterminated :str //:op  still :str string:kw"},
        {"/", "/:op"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Painted(QString::fromUtf8(c.line)), c.painted) << c.line;
}

struct Toggle {
    const char* before;
    int selectionStart;
    int selectionLength;
    bool comment;
    const char* after;
};

TEST(EditorText, CommentToggleTable) {
    const std::string six = "l1\nl2\nl3\nl4\nl5\nl6\n";
    const int line3 = 6, line6 = 15;
    // Slashes go in after the indent, which may be a tab or a wide space. Uncommenting removes
    // exactly two slashes at that place: " kept" keeps its blank, and a single slash or a trailing
    // note is left alone. A blank line within a selection gets slashes, but an empty document
    // stays empty.
    const Toggle cases[] = {
        {"    return x;", 6, 0, true, "    //return x;"},
        {"    //return x;", 3, 0, false, "    return x;"},
        {six.c_str(), line3 + 1, line6 - line3 - 1, true, "l1\nl2\n//l3\n//l4\n//l5\nl6\n"},
        {six.c_str(), line3 + 1, line6 - line3, true, "l1\nl2\n//l3\n//l4\n//l5\n//l6\n"},
        {"  /x", 0, 0, false, "  /x"},
        {"// kept", 0, 0, false, " kept"},
        {"x = 1; // note", 0, 0, false, "x = 1; // note"},
        {"a\n\nb", 0, 4, true, "//a\n//\n//b"},
        {"\tx", 0, 0, true, "\t//x"},
        {"\u3000x", 0, 0, true, "\u3000//x"},
        {"", 0, 0, true, ""},
    };
    for (const auto& c : cases) {
        QTextDocument document(QString::fromUtf8(c.before));
        tw::ToggleLinesComment(document, tw::GetSelectedLineRange(document, c.selectionStart, c.selectionLength),
                               c.comment);
        EXPECT_EQ(document.toPlainText().toStdString(), c.after) << c.before << " @" << c.selectionStart;
    }
}

TEST(EditorText, CommentToggleIsOneUndoStep) {
    QTextDocument document(QStringLiteral("a\nb\nc"));
    // Empties the history first, so the toggle is the one thing undo can take back.
    document.clearUndoRedoStacks();
    tw::ToggleLinesComment(document, {1, 3}, true);
    EXPECT_EQ(document.toPlainText(), "//a\n//b\n//c");
    document.undo();
    EXPECT_EQ(document.toPlainText(), "a\nb\nc");
    // Three changed lines came back with one undo and nothing is left to undo, so the edits were
    // grouped.
    EXPECT_FALSE(document.isUndoAvailable());
}

TEST(EditorText, SelectedLineRangeClampsIntoTheDocument) {
    QTextDocument document(QStringLiteral("one\ntwo\nthree"));
    // Line two starts at 4 and line three at 8. Length 4 from 0 stops at the start of line two and
    // excludes it, yet an empty selection at 4 belongs to line two. Positions outside the text go
    // to the nearest line.
    const struct {
        int start, length;
        tw::LineRange lines;
    } cases[] = {{-5, 0, {1, 1}}, {100, 10, {3, 3}}, {0, 4, {1, 1}}, {0, 5, {1, 2}}, {4, 0, {2, 2}}, {2, 100, {1, 3}}};
    for (const auto& c : cases) {
        EXPECT_EQ(tw::GetSelectedLineRange(document, c.start, c.length), c.lines) << c.start << "+" << c.length;
    }
    // The no-break space counts as indent; the blank after x does not.
    EXPECT_EQ(tw::GetIndentLength(u" \t\u00A0x "), 3);
}

}  // namespace
