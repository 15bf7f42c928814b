// Line breaks that survive the text control. The control keeps one line per
// block and forgets how each line ended (CR LF, CR, LF or U+2029), and its
// plain-text form also turns no-break spaces into spaces. So the editor puts
// the lines in itself, remembers each line's break on its block, and builds
// the text to save from the blocks' own text. A line the user adds takes the
// file's first break. U+2028 stays inside its line as the character it is.
#pragma once

#include <QString>

class QTextDocument;

namespace tw {

// Puts text into the document as lines, one block each, and marks each block
// whose break differs from the first one. Clears the undo history and the
// modified flag.
void SetDocumentText(QTextDocument& document, const QString& text);

// The document's text with each line's own break; lines added since take the
// file's first break (LF when it had none).
QString DocumentTextWithBreaks(const QTextDocument& document);

}  // namespace tw
