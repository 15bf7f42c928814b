/*
 * Turns each line into cached runs of colour slots and gives them to the view as format ranges.
 * BlockFormats colours a block on a cache miss, while ColouredRanges only looks in the cache. An
 * entry holds as long as its generation and length match; TextChanged drops the edited blocks, and
 * rehighlight or a new palette outdates the rest.
 */
#include "editor/ui/TwCoreSyntaxColorizer.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

#include "app/ui/ColorConvert.h"
#include "editor/SyntaxColorizer.h"
#include "editor/ui/EditorTextView.h"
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
    // Reached only by a value outside the named slots.
    return palette.Foreground;
}

// formats_ is indexed by slot number, so Comment has to stay the last enumerator.
constexpr int kSlotCount = int(SyntaxSlot::Comment) + 1;
constexpr std::size_t kManyBlocks = 4096;
constexpr int kManyCharacters = 1 << 16;

}  // namespace

TwCoreSyntaxColorizer::TwCoreSyntaxColorizer(EditorTextView* view) : QObject(view), view_(view) {
    view_->SetFormatSource(this, this);
}

void TwCoreSyntaxColorizer::rehighlight() {
    // Outdates all entries without walking the map. It comes before the refresh so that blocks
    // asked for from then on are coloured anew.
    ++generation_;
    view_->RefreshFormats();
    ColourVisibleBlocks();
}

void TwCoreSyntaxColorizer::ColourVisibleBlocks() {
    for (const QTextBlock& block : view_->BlocksInView()) Colour(block);
}

void TwCoreSyntaxColorizer::TextChanged(int position, int, int added) {
    // Every block the change touched, the new ones included: a new block can
    // take the index a removed one had.
    if (added >= kManyCharacters) {
        coloured_.clear();  // cheaper than walking the blocks of a whole new text
        return;
    }
    const QTextDocument* document = view_->document();
    // Past the end of the text findBlock gives an invalid block, and the walk below then runs to
    // the document's last block.
    const QTextBlock last = document->findBlock(position + std::max(added, 0));
    for (QTextBlock block = document->findBlock(position); block.isValid(); block = block.next()) {
        coloured_.erase(block.fragmentIndex());
        if (block == last) break;
    }
}

const TwCoreSyntaxColorizer::Entry* TwCoreSyntaxColorizer::Find(const QTextBlock& block) const {
    // QTextBlock::length() counts the block separator: "abc" has length 4 and is stored as 3.
    const auto it = coloured_.find(block.fragmentIndex());
    if (it == coloured_.end() || it->second.Generation != generation_ || it->second.Length != block.length() - 1)
        return nullptr;
    return &it->second;
}

const TwCoreSyntaxColorizer::Entry& TwCoreSyntaxColorizer::Colour(const QTextBlock& block) {
    // A hit returns before the palette is read, so new colours reach cached blocks only through
    // rehighlight or another block's miss.
    if (const Entry* entry = Find(block)) return *entry;
    // The colours in force, read at each colouring.
    const TwSyntaxPalette palette = TwThemeManager::CurrentSyntax();
    if (!palette_ || !(*palette_ == palette)) {
        palette_ = palette;
        formats_.assign(kSlotCount, QTextCharFormat());
        for (int slot = 0; slot < kSlotCount; ++slot) {
            formats_[std::size_t(slot)].setForeground(ToQColor(SlotColor(palette, SyntaxSlot(slot))));
        }
        // generation_ starts at 1 and only rises, so 0 matches no lookup.
        for (auto& [index, entry] : coloured_) entry.Generation = 0;  // drawn in the old colours
    }
    // Has to come before the entry is taken, as clearing later would leave the reference dangling.
    if (coloured_.size() >= kManyBlocks) coloured_.clear();
    Entry& entry = coloured_[block.fragmentIndex()];
    const QString text = block.text();
    entry.Length = int(text.size());
    entry.Generation = generation_;
    entry.Runs.clear();
    const auto ranges = ColorizeLine(text);
    // The entry stays cached with no runs, so a plain line is not parsed again.
    if (ranges.empty()) return entry;
    // Later ranges win where they overlap: one slot per character, then runs.
    std::vector<std::int8_t> slotOf(std::size_t(text.size()), -1);
    for (const auto& range : ranges) {
        // The clamps keep the fill inside the line, and a range that ends before it starts becomes
        // empty.
        const int start = std::clamp(range.Start, 0, int(text.size()));
        const int end = std::clamp(range.End, start, int(text.size()));
        std::fill(slotOf.begin() + start, slotOf.begin() + end, std::int8_t(range.Slot));
    }
    // Equal neighbours join into one run and -1 is skipped: slots -1 -1 3 3 5 give runs 2 to 4 in
    // slot 3 and 4 to 5 in slot 5.
    for (std::size_t i = 0; i < slotOf.size();) {
        std::size_t end = i + 1;
        while (end < slotOf.size() && slotOf[end] == slotOf[i]) ++end;
        if (slotOf[i] >= 0) entry.Runs.push_back({int(i), int(end), slotOf[i]});
        i = end;
    }
    return entry;
}

// Positions in the result count from start. Runs 2 to 6 and 8 to 10, sliced at start 4 with length
// 5, give offset 0 length 2 and offset 4 length 1.
QList<QTextLayout::FormatRange> TwCoreSyntaxColorizer::Slice(const Entry& entry, int start, int length) const {
    QList<QTextLayout::FormatRange> formats;
    const int end = start + length;
    // Finds the first run ending after start; the search works because the runs are ascending and
    // apart.
    auto it = std::upper_bound(entry.Runs.begin(), entry.Runs.end(), start,
                               [](int position, const Run& run) { return position < run.End; });
    for (; it != entry.Runs.end() && it->Start < end; ++it) {
        const int from = std::max(it->Start, start);
        const int to = std::min(it->End, end);
        formats.push_back({from - start, to - from, formats_[std::size_t(it->Slot)]});
    }
    return formats;
}

QList<QTextLayout::FormatRange> TwCoreSyntaxColorizer::BlockFormats(const QTextBlock& block, int start, int length) {
    return Slice(Colour(block), start, length);
}

std::optional<QList<QTextLayout::FormatRange>> TwCoreSyntaxColorizer::ColouredRanges(const QTextBlock& block) const {
    const Entry* entry = Find(block);
    if (!entry) return std::nullopt;
    return Slice(*entry, 0, entry->Length);
}

}  // namespace tw
