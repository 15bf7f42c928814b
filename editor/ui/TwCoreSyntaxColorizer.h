// Colours the lines of the editor's text view with the ranges of
// ColorizeLine, in the syntax colours in force. The view asks for the colours
// of the blocks it lays out, which are those in view: colouring a whole 10 MB
// text up front would cost more than setting it. A block is coloured again
// after an edit of it or a change of colours.
#pragma once

#include <QObject>
#include <QTextCharFormat>

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "editor/ui/EditorTextLines.h"
#include "themes/TwThemePalette.h"

namespace tw {

class EditorTextView;

class TwCoreSyntaxColorizer final : public QObject, public EditorTextFormatSource {
    Q_OBJECT
public:
    explicit TwCoreSyntaxColorizer(EditorTextView* view);

    // Colours anew with the colours in force (a theme or syntax choice).
    void rehighlight();
    // Colours the blocks in view not coloured since their last change.
    void ColourVisibleBlocks();
    // The block's colours when it was coloured since its last change.
    std::optional<QList<QTextLayout::FormatRange>> ColouredRanges(const QTextBlock& block) const;

    QList<QTextLayout::FormatRange> BlockFormats(const QTextBlock& block, int start, int length) override;
    void TextChanged(int from, int removed, int added) override;

private:
    struct Run {
        int Start = 0;
        int End = 0;
        int Slot = 0;
    };
    struct Entry {
        int Length = -1;
        int Generation = 0;
        std::vector<Run> Runs;  // ascending, apart
    };
    const Entry* Find(const QTextBlock& block) const;
    const Entry& Colour(const QTextBlock& block);
    QList<QTextLayout::FormatRange> Slice(const Entry& entry, int start, int length) const;

    EditorTextView* view_;
    std::unordered_map<int, Entry> coloured_;  // by the block's fragment index
    std::optional<TwSyntaxPalette> palette_;
    std::vector<QTextCharFormat> formats_;  // one per slot, in palette_'s colours
    int generation_ = 1;
};

}  // namespace tw
