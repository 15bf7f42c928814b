#include "editor/ui/TwCoreSyntaxColorizer.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <array>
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
    // Blocks an edit creates start uncoloured; only the first and the last
    // block of the changed range can be older ones.
    QTextDocument* document = view_->document();
    for (QTextBlock block : {document->findBlock(position), document->findBlock(position + std::max(added, 0))}) {
        if (block.isValid()) block.setUserState(-1);
    }
}

void TwCoreSyntaxColorizer::ColourVisibleBlocks() {
    const TwSyntaxPalette palette = TwThemeManager::CurrentSyntax();
    // The blocks at the top and the bottom of the viewport and those between.
    const int bottom = std::max(0, view_->viewport()->height() - 1);
    QTextBlock block = view_->cursorForPosition(QPoint(0, 0)).block();
    const QTextBlock last = view_->cursorForPosition(QPoint(0, bottom)).block();
    for (; block.isValid(); block = block.next()) {
        if (block.userState() != generation_) ColourBlock(block, palette);
        if (block == last) break;
    }
}

void TwCoreSyntaxColorizer::ColourBlock(QTextBlock& block, const TwSyntaxPalette& palette) {
    const QString text = block.text();
    const auto ranges = ColorizeLine(text);
    QList<QTextLayout::FormatRange> formats;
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
    const bool unchanged = formats.isEmpty() && block.layout()->formats().isEmpty();
    block.setUserState(generation_);
    if (unchanged) return;
    applying_ = true;
    block.layout()->setFormats(formats);
    view_->document()->markContentsDirty(block.position(), block.length());
    applying_ = false;
}

}  // namespace tw
