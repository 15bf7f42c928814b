/*
 * Caches the geometry of text blocks so that positions and coordinates can be turned into each
 * other without laying out whole long lines. Get finds or builds a block's line: a short one is
 * measured at once, a long one is split into segments whose sizes are estimated from character
 * advances. Layout measures a segment when a query needs it, and Sum carries the result into the
 * line's totals, longest_ and the document's line counts. geometryChanged_ gathers these changes
 * until TakeGeometryChanged. Changed must hear of edits, because the cache keeps no text of its
 * own to compare.
 */
#include "editor/ui/EditorTextLines.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace tw {

namespace {

constexpr qreal kUnwrappedWidth = 1e7;  // wide enough for any segment, within QFixed's range
// Trim evicts whole lines only when the cache holds more than this.
constexpr std::size_t kManyLines = 512;
constexpr int kManyCharacters = 1 << 16;

EditorTextLines::Segment MakeSegment(int start, int length) {
    EditorTextLines::Segment segment;
    segment.Start = start;
    segment.Length = length;
    return segment;
}

// Whether a segment may end between these two characters. A low surrogate or a mark must stay with
// what precedes it. Beyond that, a cut is allowed after a space or between two ASCII characters:
// "ab" may be parted, "aé" may not.
bool SafeCut(QChar before, QChar after) {
    if (after.isLowSurrogate() || after.isMark()) return false;
    return before == u' ' || (before.unicode() < 0x80 && after.unicode() < 0x80);
}

}  // namespace

void EditorTextLines::SetStyle(const QFont& font, const QTextOption& option, int lineHeight, qreal ascent) {
    font_ = font;
    option_ = option;
    option_.setWrapMode(wrapWidth_ > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    lineHeight_ = lineHeight;
    ascent_ = ascent;
    metrics_ = QFontMetricsF(font);
    // One slot per UTF-16 unit, where -1 means not yet measured. EstimatedWidth indexes it without
    // a bounds check, so it must keep all 65536 slots.
    advances_.assign(0x10000, -1.0f);
    otherAdvances_.clear();
    Clear();
}

// Zero or less means no wrapping. The cached lines go because their line counts depend on the
// width; the character advances stay, since the font is the same.
void EditorTextLines::SetWrapWidth(qreal width) {
    width = std::max<qreal>(width, 0);
    if (width == wrapWidth_) return;
    wrapWidth_ = width;
    option_.setWrapMode(width > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    lines_.clear();
    geometryChanged_ = true;
}

void EditorTextLines::Clear() {
    lines_.clear();
    // Sum only ever raises this, so it has to start over when the text or the font is replaced.
    longest_ = 0;
    geometryChanged_ = true;
}

// Widths and line counts stay, so the geometry does not move; Layout builds the objects again on
// demand.
void EditorTextLines::DropLayouts() {
    for (auto& [index, line] : lines_) {
        for (auto& segment : line.Segments) segment.Layout.reset();
    }
}

// Reading the flag also clears it, so a second caller would miss the change.
bool EditorTextLines::TakeGeometryChanged() { return std::exchange(geometryChanged_, false); }

void EditorTextLines::Trim(const std::vector<QTextBlock>& keep) {
    // Long lines keep their widths (x positions along them); only the
    // layouts of segments out of view go.
    std::unordered_set<int> kept;
    for (const auto& block : keep) kept.insert(block.fragmentIndex());
    for (auto& [index, line] : lines_) {
        if (line.Segments.size() < 2) continue;
        const bool shown = kept.count(index) > 0;
        for (auto& segment : line.Segments) {
            // Layout stamps a segment with the current pass even when it reuses the cached object,
            // so a segment with an older stamp was not asked for in this pass.
            if (!shown || segment.Pass != pass_) segment.Layout.reset();
        }
    }
    // Short lines are evicted first because one layout restores them, while a long line would lose
    // the widths measured so far. Lines in keep survive both rounds, even if the cache then stays
    // above the limit.
    if (lines_.size() <= kManyLines) return;
    for (auto it = lines_.begin(); it != lines_.end();) {
        if (!kept.count(it->first) && it->second.Segments.size() < 2) {
            it = lines_.erase(it);
        } else {
            ++it;
        }
    }
    if (lines_.size() <= kManyLines) return;
    for (auto it = lines_.begin(); it != lines_.end();) it = kept.count(it->first) ? std::next(it) : lines_.erase(it);
}

EditorTextLines::Line& EditorTextLines::Get(const QTextBlock& block) {
    auto [it, made] = lines_.try_emplace(block.fragmentIndex());
    Line& line = it->second;
    // QTextBlock counts its separator in length(), hence the - 1. This check catches only edits
    // that alter the length; one that swaps a character for another is noticed only through
    // Changed.
    if (made || line.Length != block.length() - 1) Build(block, line);
    line.Used = ++clock_;
    return line;
}

// Leaves at least one segment even for an empty line, which the lookups below rely on when they
// index Segments.
void EditorTextLines::Build(const QTextBlock& block, Line& line) {
    line.Segments.clear();
    line.Length = std::max(0, block.length() - 1);
    if (line.Length <= kLongLine) {
        line.Segments.push_back(MakeSegment(0, line.Length));
        Layout(block, line, 0);  // short: measured at once
    } else {
        Split(block.text(), 0, line.Length, line.Segments);
        const QString text = block.text();
        for (auto& segment : line.Segments) Estimate(text, segment);
    }
    Sum(block, line);
}

// Appends adjoining segments that cover [start, end) without a gap. While more than kLongLine
// remains, a cut is sought from start + kSegment onwards: after a tab, then at a SafeCut, both
// within 512 characters, and last at a grapheme boundary. The remainder becomes the final segment,
// so out gains at least one.
void EditorTextLines::Split(const QString& text, int start, int end, std::vector<Segment>& out) const {
    while (end - start > kLongLine) {
        int cut = -1;
        const int target = start + kSegment;
        // After a tab first: the next segment then starts on a tab stop, so
        // its own tabs stop where the line's do.
        for (int i = target; i < target + 512 && i < end; ++i) {
            if (text[i - 1] == u'\t' && !text[i].isMark() && !text[i].isLowSurrogate()) {
                cut = i;
                break;
            }
        }
        for (int i = target; cut < 0 && i < target + 512 && i < end; ++i) {
            if (SafeCut(text[i - 1], text[i])) cut = i;
        }
        if (cut < 0) {
            // No space or ASCII pair near: the first grapheme boundary after the target.
            const int from = target - 64;
            // The window opens 64 characters early so that a cluster lying across the target is
            // seen from nearer its start. Offset 64 is the target itself, which also serves as the
            // cut if the finder yields no usable position.
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData() + from, 256);
            finder.setPosition(64);
            if (!finder.isAtBoundary()) finder.toNextBoundary();
            cut = finder.position() > 0 ? from + int(finder.position()) : target;
        }
        out.push_back(MakeSegment(start, cut - start));
        start = cut;
    }
    out.push_back(MakeSegment(start, end - start));
}

// Measures each character alone and only once per font. Kerning and ligatures are therefore not
// counted, which is why sums of these are estimates that Layout later replaces.
qreal EditorTextLines::Advance(char32_t codePoint) const {
    if (codePoint < 0x10000) {
        float& advance = advances_[codePoint];
        if (advance < 0) advance = float(metrics_.horizontalAdvance(QString(QChar(char16_t(codePoint)))));
        return advance;
    }
    auto [it, made] = otherAdvances_.try_emplace(codePoint, 0);
    if (made) {
        const char32_t units[] = {codePoint};
        it->second = metrics_.horizontalAdvance(QString::fromUcs4(units, 1));
    }
    return it->second;
}

qreal EditorTextLines::EstimatedWidth(QStringView text) const {
    qreal width = 0;
    const qreal tab = option_.tabStopDistance();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        if (unit.unicode() < 0x300 && unit != u'\t') {  // below the combining marks: the common case
            const float advance = advances_[unit.unicode()];
            width += advance >= 0 ? advance : Advance(unit.unicode());
        } else if (unit == u'\t') {
            // With stops every 80, a tab at 100 adds 80 - 20 and lands on 160, and a tab exactly
            // at 80 moves a full stop on to 160.
            width += tab - std::fmod(width, tab);  // to the next stop from the text's start
        } else if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            width += Advance(QChar::surrogateToUcs4(unit, text[i + 1]));
            ++i;
        } else if (!unit.isMark()) {
            width += Advance(unit.unicode());
        }
    }
    return width;
}

void EditorTextLines::Estimate(QStringView text, Segment& segment) const {
    segment.Measured = false;
    segment.Layout.reset();
    segment.Width = EstimatedWidth(text.sliced(segment.Start, segment.Length));
    // A width of 950 wrapped at 400 gives 3 lines. Breaking at words can need more, which Layout
    // corrects; an empty segment still takes one line.
    segment.Lines = wrapWidth_ > 0 ? std::max(1, int(std::ceil(segment.Width / wrapWidth_))) : 1;
}

void EditorTextLines::Sum(const QTextBlock& block, Line& line) {
    qreal width = 0;
    int lines = 0;
    for (const auto& segment : line.Segments) {
        width += segment.Width;
        lines += segment.Lines;
    }
    line.Width = width;
    line.Lines = wrapWidth_ > 0 ? std::max(1, lines) : 1;
    longest_ = std::max(longest_, width);
    if (wrapWidth_ > 0 && block.lineCount() != line.Lines) {
        // QTextBlock is a handle, so setting the count on a copy changes the document's own block
        // while the parameter stays const.
        QTextBlock(block).setLineCount(line.Lines);
        geometryChanged_ = true;
    }
}

// Returns the segment's layout, reusing the cached one if its formats and tab origin still match.
// The text is not compared, so an edit must have reset the layout first. A new layout may change
// the segment's width and line count, and with them the x or first line of the segments after it,
// so callers should not hold such values across this call.
const QTextLayout& EditorTextLines::Layout(const QTextBlock& block, Line& line, int index) {
    Segment& segment = line.Segments[std::size_t(index)];
    QList<QTextLayout::FormatRange> formats =
        source_ ? source_->BlockFormats(block, segment.Start, segment.Length) : QList<QTextLayout::FormatRange>();
    segment.Pass = pass_;
    const QString text = block.text();
    const QStringView own = QStringView(text).sliced(segment.Start, segment.Length);
    // Tab stops count from the line's start, not the segment's (unwrapped;
    // wrapped, each segment starts a visual line).
    QTextOption option = option_;
    qreal tabOrigin = 0;
    const qreal tab = option_.tabStopDistance();
    // With stops every 80, a segment starting at x 200 is 40 past a stop. Its own stops are then
    // listed at 40, 120 and so on, which are 240 and 320 along the line. Within half a unit of a
    // stop, the regular stops are used.
    const qreal offStop = wrapWidth_ <= 0 && index > 0 ? std::fmod(SegmentX(line, index), tab) : 0;
    if (offStop > 0.5 && tab - offStop > 0.5 && own.contains(u'\t')) {
        // Not on a stop (no tab near the cut): the stops listed, shifted.
        tabOrigin = SegmentX(line, index);
        QList<qreal> stops;
        const qreal span = EstimatedWidth(own) + 2 * tab;  // shifted stops move the text by less than one
        for (qreal x = tab - std::fmod(tabOrigin, tab); x <= span; x += tab) stops.push_back(x);
        option.setTabArray(stops);
    }
    // The tab origin is compared because measuring an earlier segment can shift this one and so
    // move its stops.
    if (segment.Layout && segment.Formats == formats && segment.TabOrigin == tabOrigin) return *segment.Layout;
    // A segment that spans the whole block shares the block's string instead of copying it.
    auto layout = std::make_unique<QTextLayout>(own.size() == text.size() ? text : own.toString(), font_);
    layout->setTextOption(option);
    segment.TabOrigin = tabOrigin;
    layout->setFormats(formats);
    layout->setCacheEnabled(true);  // the glyphs stay for the paints and caret moves that follow
    layout->beginLayout();
    qreal width = 0;
    int count = 0;
    for (QTextLine textLine = layout->createLine(); textLine.isValid(); textLine = layout->createLine()) {
        textLine.setLineWidth(wrapWidth_ > 0 ? wrapWidth_ : kUnwrappedWidth);
        // Every line the same height, with one baseline, whatever fonts fill in.
        textLine.setPosition(QPointF(0, count * lineHeight_ + ascent_ - textLine.ascent()));
        // Unwrapped, the next segment starts at this one's advance, trailing
        // white space included.
        width = wrapWidth_ > 0 ? width + textLine.naturalTextWidth() : std::max(width, textLine.horizontalAdvance());
        ++count;
    }
    layout->endLayout();
    segment.Layout = std::move(layout);
    segment.Formats = std::move(formats);
    const int lines = wrapWidth_ > 0 ? std::max(1, count) : 1;
    // Totals are summed again only when the measurement differs from what was stored, so laying
    // out unchanged text does not report new geometry.
    if (!segment.Measured || segment.Width != width || segment.Lines != lines) {
        segment.Measured = true;
        segment.Width = width;
        segment.Lines = lines;
        geometryChanged_ = true;
        Sum(block, line);
    }
    return *segment.Layout;
}

// Expects the document to hold the edit already, since blocks are looked up in the new text. Lines
// dropped here are rebuilt by Get when next asked for; only an edit within one cached long line is
// patched in place.
void EditorTextLines::Changed(const QTextDocument& document, int from, int removed, int added) {
    // characterCount() includes the final separator, hence the - 1.
    if (from == 0 && added >= document.characterCount() - 1) {
        Clear();  // the whole text replaced
        return;
    }
    const QTextBlock first = document.findBlock(from);
    const QTextBlock last = document.findBlock(from + added);
    if (!first.isValid()) return;
    auto it = lines_.find(first.fragmentIndex());
    // The length test proves the edit stayed inside the block: a cached 5000 with 10 removed and 3
    // added must now be 4993. If lines were joined or the entry was out of date, it fails and the
    // blocks are dropped instead.
    const bool oneBlock = first == last && removed >= 0 && it != lines_.end() && it->second.Segments.size() > 1 &&
                          it->second.Length - removed + added == first.length() - 1;
    if (!oneBlock && added >= kManyCharacters) {
        lines_.clear();  // cheaper than walking the blocks of a large insert
        geometryChanged_ = true;
        return;
    }
    if (!oneBlock) {
        for (QTextBlock block = first; block.isValid(); block = block.next()) {
            lines_.erase(block.fragmentIndex());
            if (block == last) break;
        }
        geometryChanged_ = true;
        return;
    }
    // An edit inside one long line: the segments it touched become one,
    // estimated until laid out again; the rest stay.
    Line& line = it->second;
    auto& segments = line.Segments;
    const int at = from - first.position();
    // A position on a border belongs to the later segment, and one past the end to the last.
    const auto holding = [&](int position) {
        int index = 0;
        while (index + 1 < int(segments.size()) && segments[std::size_t(index)].Start +
                                                         segments[std::size_t(index)].Length <= position)
            ++index;
        return index;
    };
    // Segment starts are still those from before the edit here. With segments of 2000, removing
    // 100 at 1950 and adding 10 touches segments 0 and 1. They merge into one of 4000 - 100 + 10 =
    // 3910, and the next start moves from 4000 to 3910.
    const int k = holding(at);
    const int m = removed > 0 ? holding(at + removed - 1) : k;
    Segment& merged = segments[std::size_t(k)];
    int length = 0;
    for (int i = k; i <= m; ++i) length += segments[std::size_t(i)].Length;
    merged.Length = length - removed + added;
    segments.erase(segments.begin() + k + 1, segments.begin() + m + 1);
    for (std::size_t i = std::size_t(k) + 1; i < segments.size(); ++i) segments[i].Start += added - removed;
    line.Length = first.length() - 1;
    const QString text = first.text();
    Estimate(text, merged);
    // Splitting again keeps repeated typing from growing one segment without limit. An emptied
    // segment is removed unless it is the line's only one. merged refers into segments, so it must
    // not be read after the erase below.
    if (merged.Length > 2 * kSegment || (merged.Length == 0 && segments.size() > 1)) {
        std::vector<Segment> pieces;
        if (merged.Length > 0) Split(text, merged.Start, merged.Start + merged.Length, pieces);
        for (auto& piece : pieces) Estimate(text, piece);
        segments.erase(segments.begin() + k);
        segments.insert(segments.begin() + k, std::make_move_iterator(pieces.begin()),
                        std::make_move_iterator(pieces.end()));
    }
    Sum(first, line);
    geometryChanged_ = true;
}

// With starts 0, 2000 and 4000, position 2000 gives segment 1, and the end of the line gives the
// last segment.
int EditorTextLines::SegmentAt(const Line& line, int position) {
    // Few segments unless the line is long; starts are ascending.
    const auto& segments = line.Segments;
    auto it = std::upper_bound(segments.begin(), segments.end(), position,
                               [](int p, const Segment& s) { return p < s.Start; });
    return std::max(0, int(it - segments.begin()) - 1);
}

// Segments not yet laid out count with their estimated widths, so this x can shift as they are
// measured.
qreal EditorTextLines::SegmentX(const Line& line, int index) {
    qreal x = 0;
    for (int i = 0; i < index; ++i) x += line.Segments[std::size_t(i)].Width;
    return x;
}

int EditorTextLines::SegmentFirstLine(const Line& line, int index) {
    int first = 0;
    for (int i = 0; i < index; ++i) first += line.Segments[std::size_t(i)].Lines;
    return first;
}

EditorTextLines::Place EditorTextLines::PlaceOf(const QTextBlock& block, int position) {
    Line& line = Get(block);
    position = std::clamp(position, 0, line.Length);
    const int index = SegmentAt(line, position);
    const QTextLayout& layout = Layout(block, line, index);
    const int relative = position - line.Segments[std::size_t(index)].Start;
    QTextLine textLine = layout.lineForTextPosition(relative);
    if (!textLine.isValid()) textLine = layout.lineAt(layout.lineCount() - 1);
    if (!textLine.isValid()) return {};
    const qreal x = textLine.cursorToX(relative);
    if (wrapWidth_ > 0) return {x, SegmentFirstLine(line, index) + textLine.lineNumber()};
    return {SegmentX(line, index) + x, 0};
}

// The inverse of PlaceOf: finds the segment from stored sizes, lays it out, then asks it for the
// nearest cursor position.
int EditorTextLines::PositionAt(const QTextBlock& block, int visualLine, qreal x) {
    Line& line = Get(block);
    const int last = int(line.Segments.size()) - 1;
    int index = 0;
    if (wrapWidth_ > 0) {
        visualLine = std::clamp(visualLine, 0, line.Lines - 1);
        for (int first = 0; index < last && visualLine >= first + line.Segments[std::size_t(index)].Lines; ++index)
            first += line.Segments[std::size_t(index)].Lines;
        const int first = SegmentFirstLine(line, index);
        const QTextLayout& layout = Layout(block, line, index);
        // The segment was chosen by a count that may have been an estimate, so the real layout can
        // have fewer lines than expected.
        const QTextLine textLine = layout.lineAt(std::clamp(visualLine - first, 0, layout.lineCount() - 1));
        if (!textLine.isValid()) return line.Segments[std::size_t(index)].Start;
        return line.Segments[std::size_t(index)].Start + textLine.xToCursor(std::max<qreal>(0, x));
    }
    for (qreal left = 0; index < last && x >= left + line.Segments[std::size_t(index)].Width; ++index)
        left += line.Segments[std::size_t(index)].Width;
    const QTextLayout& layout = Layout(block, line, index);
    const qreal left = SegmentX(line, index);  // after the layout: its own width may have changed
    const QTextLine textLine = layout.lineAt(0);
    if (!textLine.isValid()) return line.Segments[std::size_t(index)].Start;
    return line.Segments[std::size_t(index)].Start + textLine.xToCursor(std::max<qreal>(0, x - left));
}

// The first and last caret positions of the visual line holding position; unwrapped, that is the
// whole line.
std::pair<int, int> EditorTextLines::VisualLineRange(const QTextBlock& block, int position) {
    Line& line = Get(block);
    if (wrapWidth_ <= 0) return {0, line.Length};
    position = std::clamp(position, 0, line.Length);
    const int index = SegmentAt(line, position);
    const QTextLayout& layout = Layout(block, line, index);
    const Segment& segment = line.Segments[std::size_t(index)];
    QTextLine textLine = layout.lineForTextPosition(position - segment.Start);
    if (!textLine.isValid()) return {0, line.Length};
    const int start = segment.Start + textLine.textStart();
    int end = start + textLine.textLength();
    // A wrapped line's end is the next one's start: stop before it, so the
    // caret stays on this line.
    const bool lastOfBlock = index == int(line.Segments.size()) - 1 && textLine.lineNumber() == layout.lineCount() - 1;
    // A first wrapped line of 80 characters gives 0 to 79, but 0 to 80 if it is also the block's
    // last.
    if (!lastOfBlock && end > start) --end;
    return {start, end};
}

}  // namespace tw
