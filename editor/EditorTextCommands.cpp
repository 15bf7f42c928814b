/*
 * Turns a selection into a range of line numbers and adds or removes "//" on those lines through a
 * QTextCursor. Qt counts blocks from 0, so the range adds one to each block number and the toggle
 * takes it off again to look the block up.
 */
#include "editor/EditorTextCommands.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace tw {

int GetIndentLength(QStringView text) {
    int count = 0;
    while (count < text.size() && text[count].isSpace()) ++count;
    return count;
}

LineRange GetSelectedLineRange(const QTextDocument& document, int selectionStart, int selectionLength) {
    // Qt counts a final paragraph separator as a character, so the last caret position is one
    // less.
    const int length = std::max(0, document.characterCount() - 1);
    const int start = std::clamp(selectionStart, 0, length);
    const int end = std::clamp(start + std::max(0, selectionLength), 0, length);
    const QTextBlock endBlock = document.findBlock(end);
    LineRange range{document.findBlock(start).blockNumber() + 1, endBlock.blockNumber() + 1};
    // In "ab\ncd" a selection from 0 of length 3 ends at position 3, the start of the second line,
    // so Last drops from 2 to 1.
    if (selectionLength > 0 && start < end && end == endBlock.position() && range.Last > range.First) --range.Last;
    range.Last = std::max(range.First, range.Last);
    return range;
}

void ToggleLinesComment(QTextDocument& document, LineRange lines, bool comment) {
    if (document.isEmpty()) return;
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (int number = lines.Last; number >= lines.First; --number) {
        const QTextBlock block = document.findBlockByNumber(number - 1);
        if (!block.isValid()) continue;
        const QString text = block.text();
        const int indent = GetIndentLength(text);
        // On a line of only white space this is the end of the line.
        const int position = block.position() + indent;
        if (comment) {
            cursor.setPosition(position);
            cursor.insertText(QStringLiteral("//"));
        } else if (QStringView(text).sliced(indent).startsWith(u"//")) {
            cursor.setPosition(position);
            // Only one pair is selected, so "////x" becomes "//x".
            cursor.setPosition(position + 2, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
    }
    cursor.endEditBlock();
}

}  // namespace tw
