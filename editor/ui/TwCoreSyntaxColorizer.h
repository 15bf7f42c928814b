// Paints each line of the editor's document with the colour ranges of
// ColorizeLine, in the syntax colours in force when the line is painted.
#pragma once

#include <QSyntaxHighlighter>

namespace tw {

class TwCoreSyntaxColorizer final : public QSyntaxHighlighter {
    Q_OBJECT
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString& text) override;
};

}  // namespace tw
