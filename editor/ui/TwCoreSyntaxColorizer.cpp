#include "editor/ui/TwCoreSyntaxColorizer.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "app/ui/ColorConvert.h"
#include "editor/SyntaxColorizer.h"
#include "themes/TwThemeManager.h"

namespace tw {

namespace {

TwColor SlotColor(const TwSyntaxPalette& palette, SyntaxSlot slot) {
    switch (slot) {
        case SyntaxSlot::Preprocessor: return palette.Preprocessor;
        case SyntaxSlot::String: return palette.String;
        case SyntaxSlot::Number: return palette.Number;
        case SyntaxSlot::Keyword: return palette.Keyword;
        case SyntaxSlot::Constant: return palette.Constant;
        case SyntaxSlot::Property: return palette.Property;
        case SyntaxSlot::Method: return palette.Method;
        case SyntaxSlot::Type: return palette.Type;
        case SyntaxSlot::Operator: return palette.Operator;
        case SyntaxSlot::Comment: return palette.Comment;
    }
    return palette.Foreground;
}

constexpr int kSlotCount = int(SyntaxSlot::Comment) + 1;
constexpr int kLongBlock = 32 * 1024;  // characters

}  // namespace

TwCoreSyntaxColorizer::TwCoreSyntaxColorizer(QPlainTextEdit* view)
    : QObject(view), view_(view), viewport_(view->viewport()) {
    viewport_->installEventFilter(this);
    connect(view_->document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { MarkChanged(position, added); });
}

void TwCoreSyntaxColorizer::rehighlight() {
    ++generation_;
    ColourVisibleBlocks();
    viewport_->update();
}

bool TwCoreSyntaxColorizer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport_ && event->type() == QEvent::Paint) ColourVisibleBlocks();
    return QObject::eventFilter(watched, event);
}

void TwCoreSyntaxColorizer::MarkChanged(int position, int added) {
    if (applying_) return;  // our own format change
    // Qt lays the changed blocks out right after this signal. A block coloured
    // before is coloured again now, so that one layout takes its new colours:
    // colouring it at the paint would lay it out a second time, which on a
    // line of a megabyte costs as much as the edit itself. Blocks not coloured
    // yet wait for the paint that shows them.
    QTextDocument* document = view_->document();
    const QTextBlock last = document->findBlock(position + std::max(added, 0));
    std::optional<TwSyntaxPalette> palette;
    for (QTextBlock block = document->findBlock(position); block.isValid(); block = block.next()) {
        if (block.userState() == generation_) {
            if (!palette) palette = TwThemeManager::CurrentSyntax();
            ColourBlock(block, *palette);
        } else {
            block.setUserState(-1);
        }
        if (block == last) break;
    }
}

void TwCoreSyntaxColorizer::ColourVisibleBlocks() {
    const TwSyntaxPalette palette = TwThemeManager::CurrentSyntax();
    // The view scrolls by lines: its first line is the scroll bar's value. The
    // blocks from there down to the viewport's height, one line more for a
    // line cut at the top. No hit test: on a very long line each one walks
    // the whole line. Each block is coloured before it is laid out.
    QTextDocument* document = view_->document();
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    const int topLine = view_->verticalScrollBar()->value();
    QTextBlock block = document->findBlockByLineNumber(topLine);
    qreal room = view_->viewport()->height() + view_->fontMetrics().lineSpacing();
    for (bool first = true; block.isValid() && room > 0; block = block.next()) {
        if (!block.isVisible()) continue;
        if (block.userState() != generation_) ColourBlock(block, palette);
        qreal height = layout->blockBoundingRect(block).height();
        if (first && block.lineCount() > 0) height -= height * (topLine - block.firstLineNumber()) / block.lineCount();
        first = false;
        room -= height;
    }
}

void TwCoreSyntaxColorizer::ColourBlock(QTextBlock& block, const TwSyntaxPalette& palette) {
    const QString text = block.text();
    const auto ranges = ColorizeLine(text);
    QList<QTextLayout::FormatRange> formats;
    const bool longBlock = text.size() >= kLongBlock;
    if (!ranges.empty()) {
        // Later ranges win where they overlap: one slot per character, then runs.
        std::vector<std::int8_t> slotOf(std::size_t(text.size()), -1);
        for (const auto& range : ranges) {
            const int start = std::clamp(range.Start, 0, int(text.size()));
            const int end = std::clamp(range.End, start, int(text.size()));
            std::fill(slotOf.begin() + start, slotOf.begin() + end, std::int8_t(range.Slot));
        }
        std::array<QTextCharFormat, kSlotCount> slotFormats;
        for (int slot = 0; slot < kSlotCount; ++slot) {
            slotFormats[std::size_t(slot)].setForeground(ToQColor(SlotColor(palette, SyntaxSlot(slot))));
        }
        for (std::size_t i = 0; i < slotOf.size();) {
            std::size_t end = i + 1;
            while (end < slotOf.size() && slotOf[end] == slotOf[i]) ++end;
            if (slotOf[i] >= 0) formats.push_back({int(i), int(end - i), slotFormats[std::size_t(slotOf[i])]});
            i = end;
        }
    }
    // Qt frees a block's glyphs after each layout and shapes the line again for
    // every caret move and paint; on a very long line that is the biggest cost.
    if (longBlock) block.layout()->setCacheEnabled(true);
    const bool unchanged = formats.isEmpty() && block.layout()->formats().isEmpty();
    block.setUserState(generation_);
    if (unchanged) return;
    applying_ = true;
    block.layout()->setFormats(formats);
    view_->document()->markContentsDirty(block.position(), block.length());
    applying_ = false;
}

}  // namespace tw
