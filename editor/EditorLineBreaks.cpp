/*
 * Converts between a string with mixed line breaks and a QTextDocument that holds one block per
 * line. Loading turns each break into LF before the document gets the text, then keeps the first
 * break as a property of the document and the differing ones as user data on their blocks. Saving
 * walks the blocks and reads both places back, so breaks the user did not touch return as they
 * were.
 */
#include "editor/EditorLineBreaks.h"

#include <QTextBlock>
#include <QTextDocument>

#include <optional>
#include <vector>

namespace tw {

namespace {

enum class LineBreak : unsigned char { Lf, CrLf, Cr, ParagraphSeparator };

QString BreakText(LineBreak kind) {
    switch (kind) {
        case LineBreak::CrLf: return QStringLiteral("\r\n");
        case LineBreak::Cr: return QStringLiteral("\r");
        case LineBreak::ParagraphSeparator: return QString(QChar(QChar::ParagraphSeparator));
        case LineBreak::Lf: break;
    }
    return QStringLiteral("\n");
}

// A block whose break is not the document's first one.
class BreakData final : public QTextBlockUserData {
public:
    explicit BreakData(LineBreak kind) : Kind(kind) {}
    const LineBreak Kind;
};

// The first break of the document, kept on the document itself.
constexpr const char* kFirstBreakProperty = "twFirstLineBreak";

}  // namespace

void SetDocumentText(QTextDocument& document, const QString& text) {
    QString lines;
    lines.reserve(text.size());
    std::vector<std::pair<int, LineBreak>> marked;  // line number, break
    std::optional<LineBreak> first;
    int line = 0;
    const qsizetype size = text.size();
    const QChar* units = text.constData();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i].unicode();
        LineBreak kind;
        qsizetype length = 1;
        if (unit == u'\n') {
            kind = LineBreak::Lf;
        } else if (unit == u'\r') {
            kind = (i + 1 < size && units[i + 1] == u'\n') ? LineBreak::CrLf : LineBreak::Cr;
            if (kind == LineBreak::CrLf) length = 2;
        } else if (unit == QChar::ParagraphSeparator) {
            kind = LineBreak::ParagraphSeparator;
        } else {
            continue;
        }
        lines.append(QStringView(units + start, i - start));
        lines.append(u'\n');
        if (!first) first = kind;
        // Records the index of the line this break ends, which is also the number of its block
        // once the text is set.
        if (kind != *first) marked.emplace_back(line, kind);
        ++line;
        // Steps over the LF of a CR LF pair, which would otherwise count as a second break: for
        // "a\r\nb" i goes from 1 to 2 and start becomes 3.
        i += length - 1;
        start = i + 1;
    }
    lines.append(QStringView(units + start, size - start));

    document.setPlainText(lines);
    document.setProperty(kFirstBreakProperty, BreakText(first.value_or(LineBreak::Lf)));
    // Most files use one break throughout and mark nothing.
    QTextBlock block = document.begin();
    int at = 0;
    // The marks were collected in rising line order, so a single forward walk over the blocks is
    // enough.
    for (const auto& [number, kind] : marked) {
        for (; at < number && block.isValid(); ++at) block = block.next();
        if (!block.isValid()) break;
        // The block takes ownership of the data and deletes it.
        block.setUserData(new BreakData(kind));
    }
    document.clearUndoRedoStacks();
    document.setModified(false);
}

QString DocumentTextWithBreaks(const QTextDocument& document) {
    const QVariant stored = document.property(kFirstBreakProperty);
    const QString firstBreak = stored.isValid() ? stored.toString() : QStringLiteral("\n");
    QString text;
    text.reserve(document.characterCount());
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        text.append(block.text());
        // The last block has no break after it; a text that ends in a break has an empty last
        // block instead.
        if (block.next().isValid()) {
            const auto* data = dynamic_cast<const BreakData*>(block.userData());
            text.append(data ? BreakText(data->Kind) : firstBreak);
        }
    }
    return text;
}

}  // namespace tw
