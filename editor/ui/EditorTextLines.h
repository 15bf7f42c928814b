// The text view's layout of the lines it shows. A block (one line of the
// file) is laid out with QTextLayout; a long one is cut into segments of a
// few thousand characters, each laid out on its own and only when in view,
// so the cost of a key or a paint does not grow with the line's length. Each
// segment keeps its width (estimated until laid out): x positions along a
// line are sums of them. When wrapped, each segment wraps on its own and the
// block's visual line count is kept on the block (QTextBlock::setLineCount).
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextOption>

#include <memory>
#include <unordered_map>
#include <vector>

class QTextDocument;

namespace tw {

// Where the view gets a block's colours.
class EditorTextFormatSource {
public:
    // Formats of the block's characters [start, start + length), offsets
    // counted from start.
    virtual QList<QTextLayout::FormatRange> BlockFormats(const QTextBlock& block, int start, int length) = 0;
    // The document changed (QTextDocument::contentsChange's numbers), told
    // before the view lays anything out again.
    virtual void TextChanged(int from, int removed, int added) = 0;

protected:
    ~EditorTextFormatSource() = default;
};

class EditorTextLines {
public:
    static constexpr int kLongLine = 4096;  // characters; longer blocks are cut
    static constexpr int kSegment = 2048;   // the usual segment length

    struct Segment {
        int Start = 0;  // in the block
        int Length = 0;
        qreal Width = 0;  // laid out, or estimated
        int Lines = 1;    // visual lines when wrapped
        bool Measured = false;
        std::uint64_t Pass = 0;  // the pass that last used Layout
        qreal TabOrigin = 0;     // the line's x where Layout counted its tab stops from
        std::unique_ptr<QTextLayout> Layout;
        QList<QTextLayout::FormatRange> Formats;  // those Layout was made with
    };
    struct Line {
        int Length = 0;  // the block's text length when built
        std::vector<Segment> Segments;
        qreal Width = 0;  // the sum of the segments'
        int Lines = 1;    // the sum of the segments'
        std::uint64_t Used = 0;
    };
    // A place in a block: its x (from the line's start) and visual line.
    struct Place {
        qreal X = 0;
        int Line = 0;
    };

    void SetStyle(const QFont& font, const QTextOption& option, int lineHeight, qreal ascent);
    // 0 for no wrapping. Drops every layout.
    void SetWrapWidth(qreal width);
    bool Wrapping() const { return wrapWidth_ > 0; }
    void SetSource(EditorTextFormatSource* source) { source_ = source; }
    EditorTextFormatSource* Source() const { return source_; }

    // The block's record, made when missing (short blocks laid out at once).
    Line& Get(const QTextBlock& block);
    // Segment `index` laid out with the source's formats of now.
    const QTextLayout& Layout(const QTextBlock& block, Line& line, int index);
    // Follows a document change: an edit inside one long block re-lays out
    // only the segments it touched; other touched blocks are built anew.
    void Changed(const QTextDocument& document, int from, int removed, int added);
    void Clear();
    // Layouts go, widths stay: the next paint takes the source's formats.
    void DropLayouts();
    // Starts a pass over the lines in view (a paint).
    void BeginPass() { ++pass_; }
    // Keeps the records of these blocks and of long lines, drops the rest
    // when there are many; long lines keep only the layouts of this pass.
    void Trim(const std::vector<QTextBlock>& keep);

    // The widest line measured or estimated since the last Clear.
    qreal LongestWidth() const { return longest_; }
    // True once after a measurement changed a width or a line count.
    bool TakeGeometryChanged();

    // The segment holding `position`; at a boundary, the one it starts.
    static int SegmentAt(const Line& line, int position);
    static qreal SegmentX(const Line& line, int index);
    static int SegmentFirstLine(const Line& line, int index);

    Place PlaceOf(const QTextBlock& block, int position);
    // The position nearest to x on the block's visual line (both clamped).
    int PositionAt(const QTextBlock& block, int visualLine, qreal x);
    // Start and end of the visual line holding `position` (the block's when
    // not wrapping).
    std::pair<int, int> VisualLineRange(const QTextBlock& block, int position);

    // The sum of the characters' advances: what a layout gives, without
    // shaping (exact for the editor's monospace text and CJK fallbacks).
    qreal EstimatedWidth(QStringView text) const;

private:
    void Build(const QTextBlock& block, Line& line);
    void Split(const QString& text, int start, int end, std::vector<Segment>& out) const;
    void Estimate(QStringView text, Segment& segment) const;
    qreal Advance(char32_t codePoint) const;
    void Sum(const QTextBlock& block, Line& line);

    std::unordered_map<int, Line> lines_;  // by the block's fragment index
    EditorTextFormatSource* source_ = nullptr;
    QFont font_;
    QTextOption option_;
    int lineHeight_ = 16;
    qreal ascent_ = 12;
    QFontMetricsF metrics_{QFont()};
    mutable std::vector<float> advances_;  // by BMP code point, negative until asked
    mutable std::unordered_map<char32_t, qreal> otherAdvances_;
    qreal wrapWidth_ = 0;
    qreal longest_ = 0;
    bool geometryChanged_ = false;
    std::uint64_t clock_ = 0;
    std::uint64_t pass_ = 1;
};

}  // namespace tw
