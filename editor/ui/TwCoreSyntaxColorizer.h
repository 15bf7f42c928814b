// Colours the lines of the editor's text view with the ranges of
// ColorizeLine, in the syntax colours in force. Only the blocks in view are
// coloured, just before the view paints them: colouring a whole 10 MB text
// up front would cost more than setting it. A coloured block is coloured
// again after an edit of it or a change of colours.
#pragma once

#include <QObject>

class QPlainTextEdit;
class QTextBlock;
class QWidget;

namespace tw {

struct TwSyntaxPalette;

class TwCoreSyntaxColorizer final : public QObject {
    Q_OBJECT
public:
    explicit TwCoreSyntaxColorizer(QPlainTextEdit* view);

    // Colours anew with the colours in force (a theme or syntax choice).
    void rehighlight();
    // Colours the blocks in view not coloured since their last change.
    void ColourVisibleBlocks();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ColourBlock(QTextBlock& block, const TwSyntaxPalette& palette);
    void MarkChanged(int position, int added);

    QPlainTextEdit* view_;
    // Kept apart from the view: the filter still sees the viewport's events while
    // the view is being destroyed, when the view is no longer a scroll area.
    QWidget* viewport_;
    int generation_ = 1;  // a block's user state: the generation it was coloured in
    bool applying_ = false;
};

}  // namespace tw
