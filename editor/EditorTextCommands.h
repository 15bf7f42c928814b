// The editor's line commands over its document: the lines a selection
// touches and the "//" toggle at their indentation.
#pragma once

#include <QStringView>

class QTextDocument;

namespace tw {

struct LineRange {
    int First = 1;  // line numbers from 1
    int Last = 1;
    bool operator==(const LineRange&) const = default;
};

// White space (any Unicode white space) at the start of the text.
int GetIndentLength(QStringView text);

// The lines a selection touches; a selection that ends at the very start of
// a line leaves that line out. Without a selection, the caret's line.
LineRange GetSelectedLineRange(const QTextDocument& document, int selectionStart, int selectionLength);

// Inserts "//" after each line's indentation, or removes one found there,
// bottom-up in one edit block (one undo step). An empty document is left.
void ToggleLinesComment(QTextDocument& document, LineRange lines, bool comment);

}  // namespace tw
