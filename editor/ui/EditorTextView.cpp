/*
 * Draws and edits the text of a QTextDocument in a scroll area, doing all layout through lines_
 * while the document's own layout object just passes on change reports. An edit goes through
 * cursor_ into the document, which calls back DocumentChanged; that tells the colour source, then
 * lines_, then refreshes the scroll bars and repaints. The vertical scroll bar counts visual lines
 * and the horizontal one pixels, and hit testing, caret placing and painting all convert from
 * those two values. Laying out a block can change its width or line count, so code that lays out
 * reads lines_.TakeGeometryChanged afterwards and updates the scroll bars. A caret change ends in
 * CursorChanged, which compares with the last known position and anchor before emitting signals,
 * and in most commands then in ensureCursorVisible.
 */
#include "editor/ui/EditorTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace tw {

namespace {

constexpr int kLeftPad = 4;  // text from the viewport's left edge
constexpr int kTopPad = 4;
// Bounds the cost of a character or word move on a very long line. A word longer than this is
// crossed in several moves, each stopping at the window's edge.
constexpr int kBoundaryWindow = 256;  // characters around the caret that a move looks at
// Half of it lies on each side of the caret; the cursor and anchor positions given to the input
// method count from the same window start.
constexpr int kSurroundingText = 512;

// Sits in the view's left viewport margin as a child of the view, not of the viewport, so it has
// to be placed and repainted separately. Painting goes back to the view, which knows the scroll
// position and the line counts.
class Gutter final : public QWidget {
public:
    explicit Gutter(EditorTextView* view) : QWidget(view), view_(view) {}
    QSize sizeHint() const override { return {view_->GutterWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent* event) override { view_->PaintGutter(event); }

private:
    EditorTextView* view_;
};

// Rounds toward minus infinity, for a positive divisor. With a line height of 16, -1 gives -((1 +
// 15) / 16) = -1, where plain division gives 0 and would take a point above the first line for one
// on it.
int FloorDiv(int value, int by) { return value >= 0 ? value / by : -((-value + by - 1) / by); }

// A block's text around a position: [Start, Start + Text.size()).
struct TextWindow {
    QString Text;
    int Start = 0;
};

// Position and Start are both offsets in the block, and the window is cut at the block's ends. In
// a block of 300 characters, position 100 with 256 before and 256 after gives [0, 300), so callers
// add Start to get back to block offsets.
TextWindow WindowAround(const QTextBlock& block, int position, int before, int after) {
    const QString text = block.text();
    const int start = std::max(0, position - before);
    const int end = std::min(int(text.size()), position + after);
    return {text.mid(start, end - start), start};
}

}  // namespace

// The document's layout: Qt never lays the text out itself; the view does,
// for what it shows.
class EditorTextDocumentLayout final : public QAbstractTextDocumentLayout {
public:
    EditorTextDocumentLayout(QTextDocument* document, EditorTextView* view)
        : QAbstractTextDocumentLayout(document), view_(view) {}
    // After this, changes to the document no longer reach the view; the document outlives the
    // view's members during destruction.
    void Detach() { view_ = nullptr; }

    // Placeholder answers from here on: the base class demands these methods, but the view takes
    // its sizes and hit tests from lines_.
    void draw(QPainter*, const PaintContext&) override {}
    int hitTest(const QPointF&, Qt::HitTestAccuracy) const override { return -1; }
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override { return {}; }
    QRectF frameBoundingRect(QTextFrame*) const override { return {}; }
    QRectF blockBoundingRect(const QTextBlock&) const override { return {}; }

protected:
    // The document calls this once its text has changed, so the view may read the new blocks here.
    void documentChanged(int from, int removed, int added) override {
        if (view_) view_->DocumentChanged(from, removed, added);
    }

private:
    EditorTextView* view_;
};

EditorTextView::EditorTextView(QWidget* parent)
    : QAbstractScrollArea(parent), document_(new QTextDocument(this)), gutter_(new Gutter(this)) {
    document_->setDocumentLayout(new EditorTextDocumentLayout(document_, this));
    cursor_ = QTextCursor(document_);
    // The preferred faces, then whatever monospace face the system has.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Tried in this order. The system's fixed face is read before the list replaces it, and so
    // stays as the last choice.
    font.setFamilies({QStringLiteral("Consolas"), QStringLiteral("Cascadia Mono"), QStringLiteral("Courier New"),
                      font.family()});
    font.setPointSizeF(14.5 * 0.75);
    font.setStyleHint(QFont::Monospace);
    setFont(font);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    // Qt no longer clears the viewport before a paint, so paintEvent has to fill the whole exposed
    // rectangle itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    connect(document_, &QTextDocument::contentsChanged, this, &EditorTextView::textChanged);
    // Line height, margins and gutter all follow from the font, so they are set once it is known.
    // Later font changes arrive through changeEvent.
    ApplyStyle();
}

EditorTextView::~EditorTextView() {
    // Children (the document, a colouriser) go after the members: nothing of
    // theirs may call back into the view then.
    disconnect(sourceGone_);
    // Needs the document still alive, which holds here because child objects are deleted after
    // this body has run.
    if (auto* layout = dynamic_cast<EditorTextDocumentLayout*>(document_->documentLayout())) layout->Detach();
    lines_.SetSource(nullptr);
}

// ---- model ----------------------------------------------------------------

void EditorTextView::setPlainText(const QString& text) {
    document_->setPlainText(text);
    document_->setModified(false);
    // A fresh cursor stands at 0 with no selection, whatever the old one held.
    cursor_ = QTextCursor(document_);
    // The longest width counts from the last Clear. Without this, one wide line of the old text
    // would keep the horizontal range wide for the new one.
    lines_.Clear();
    // Negative means no x is remembered; the next vertical move then takes the caret's own.
    desiredX_ = -1;
    UpdateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    CursorChanged();
}

QString EditorTextView::toPlainText() const { return document_->toPlainText(); }

void EditorTextView::DocumentChanged(int from, int removed, int added) {
    // The source comes first because lines_ may ask it for formats while following the change, and
    // its offsets must fit the new text by then.
    if (lines_.Source()) lines_.Source()->TextChanged(from, removed, added);
    lines_.Changed(*document_, from, removed, added);
    if (document_->blockCount() != lastBlockCount_) {
        // The gutter's width depends on the number of digits, so going from 99 to 100 lines
        // resizes it while going from 100 to 101 leaves the margins alone.
        const bool wider = QString::number(document_->blockCount()).size() != QString::number(lastBlockCount_).size();
        lastBlockCount_ = document_->blockCount();
        if (wider) {
            setViewportMargins(GutterWidth(), 0, 0, 0);
            // The margin just makes room at the left; the gutter is not moved by it and must be
            // fitted to that room by hand.
            const QRect area = contentsRect();
            gutter_->setGeometry(QRect(area.left(), area.top(), GutterWidth(), area.height()));
        }
    }
    // A new text: the lines in view laid out now, so the scroll bars are
    // right when it first shows.
    if (from == 0 && added >= document_->characterCount() - 1 && isVisible()) (void)LayOutView(nullptr, viewport()->rect());
    UpdateScrollBars();
    Repaint();
}

void EditorTextView::SetFormatSource(EditorTextFormatSource* source, QObject* owner) {
    lines_.SetSource(source);
    // The old owner's connection has to go, or its later destruction would clear the source set
    // here.
    disconnect(sourceGone_);
    if (owner) {
        // The view does not own the source. A direct connection clears the pointer while the owner
        // is being destroyed, before a later paint could use it.
        sourceGone_ =
            connect(owner, &QObject::destroyed, this, [this] { lines_.SetSource(nullptr); }, Qt::DirectConnection);
    }
    RefreshFormats();
}

void EditorTextView::RefreshFormats() {
    lines_.DropLayouts();
    Repaint();
}

// ---- style and geometry -----------------------------------------------------

void EditorTextView::ApplyStyle() {
    const QFontMetricsF metrics(font());
    // Whole pixels keep the rows of text and gutter aligned, and at least 1 because the height is
    // used as a divisor.
    lineHeight_ = std::max(1, int(std::ceil(metrics.height())));
    ascent_ = metrics.ascent();
    document_->setDefaultFont(font());
    lines_.SetStyle(font(), document_->defaultTextOption(), lineHeight_, ascent_);
    // A viewport of 800 pixels wraps at 800 - 2 * 4 - 1 = 791. The floor of 1 matters for a tiny
    // viewport, since 0 would turn wrapping off.
    if (wrapMode_ == WidgetWidth) lines_.SetWrapWidth(std::max(1, viewport()->width() - 2 * kLeftPad - 1));
    ResetLineCounts();
    // If the gutter's width changed, this resizes the viewport, and resizeEvent then sets the wrap
    // width again from the new size.
    setViewportMargins(GutterWidth(), 0, 0, 0);
    const QRect area = contentsRect();
    gutter_->setGeometry(QRect(area.left(), area.top(), GutterWidth(), area.height()));
    UpdateScrollBars();
    Repaint();
}

void EditorTextView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // A new font invalidates every measurement; palette and style changes need just a repaint, as
    // the colours are read while painting.
    if (event->type() == QEvent::FontChange) ApplyStyle();
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) Repaint();
}

void EditorTextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    const QRect area = contentsRect();
    gutter_->setGeometry(QRect(area.left(), area.top(), GutterWidth(), area.height()));
    if (wrapMode_ == WidgetWidth) {
        const bool wasWrapping = lines_.Wrapping();
        lines_.SetWrapWidth(std::max(1, viewport()->width() - 2 * kLeftPad - 1));
        // The counts on the blocks belong to the old width, so they start over and are found again
        // as blocks come into view. The flag is read first so that it is cleared even when
        // wrapping starts here.
        if (lines_.TakeGeometryChanged() || !wasWrapping) ResetLineCounts();
    }
    UpdateScrollBars();
}

// The document's block and line lookups sum these counts, so stale ones would make scrolling and
// caret lines disagree with what is drawn. It walks the whole document, which is why it runs on a
// font, width or wrap mode change and not on each edit.
void EditorTextView::ResetLineCounts() {
    // Blocks count one line until laid out (every block, when not wrapping).
    for (QTextBlock block = document_->begin(); block.isValid(); block = block.next()) {
        if (block.lineCount() != 1) block.setLineCount(1);
    }
}

// Whole lines that fit: a height of 500 with lines of 16 gives (500 - 4) / 16 = 31. At least 1,
// even for a viewport lower than a line.
int EditorTextView::VisibleLines() const { return std::max(1, (viewport()->height() - kTopPad) / lineHeight_); }

int EditorTextView::TotalLines() const {
    // When wrapping, blocks not yet laid out count one line each, so the total can grow as the
    // user scrolls.
    return wrapMode_ == WidgetWidth ? std::max(1, document_->lineCount()) : document_->blockCount();
}

void EditorTextView::UpdateScrollBars() {
    QScrollBar* vertical = verticalScrollBar();
    const int visible = VisibleLines();
    // The value is the top visual line: 100 lines with 31 visible give a maximum of 69. Setting a
    // range may clamp the value and so call scrollContentsBy, which merely repaints and does not
    // come back here.
    vertical->setRange(0, std::max(0, TotalLines() - visible));
    vertical->setPageStep(visible);
    vertical->setSingleStep(1);
    QScrollBar* horizontal = horizontalScrollBar();
    if (wrapMode_ == WidgetWidth) {
        horizontal->setRange(0, 0);
    } else {
        // The longest width covers lines met so far, so the range can widen while scrolling. A
        // width of 1000 gives 1000 + 8 + 2 = 1010, and a viewport of 800 then scrolls up to 210.
        const int content = int(std::ceil(lines_.LongestWidth())) + 2 * kLeftPad + 2;
        horizontal->setRange(0, std::max(0, content - viewport()->width()));
        horizontal->setPageStep(std::max(1, viewport()->width()));
        horizontal->setSingleStep(std::max(1, 2 * fontMetrics().horizontalAdvance(QLatin1Char('x'))));
    }
}

void EditorTextView::Repaint() {
    viewport()->update();
    gutter_->update();
}

// The gutter lies outside the viewport but scrolls with it, so both are repainted.
void EditorTextView::scrollContentsBy(int, int) { Repaint(); }

void EditorTextView::setLineWrapMode(LineWrapMode mode) {
    if (mode == wrapMode_) return;
    wrapMode_ = mode;
    // 0 stands for no wrapping, hence the floor of 1 when wrapping is on.
    lines_.SetWrapWidth(mode == WidgetWidth ? std::max(1, viewport()->width() - 2 * kLeftPad - 1) : 0);
    (void)lines_.TakeGeometryChanged();
    // This and the update below cover any geometry change, so the pending flag was dropped above.
    ResetLineCounts();
    if (mode == WidgetWidth) horizontalScrollBar()->setValue(0);
    UpdateScrollBars();
    // Visual line numbers mean something else after the switch, so the old scroll value may no
    // longer show the caret.
    ensureCursorVisible();
    Repaint();
}

void EditorTextView::setReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    Repaint();
}

std::vector<QTextBlock> EditorTextView::BlocksInView() const {
    std::vector<QTextBlock> blocks;
    const int top = verticalScrollBar()->value();
    QTextBlock block = document_->findBlockByLineNumber(top);
    int y = kTopPad - (top - block.firstLineNumber()) * lineHeight_;
    for (; block.isValid() && y < viewport()->height(); block = block.next()) {
        blocks.push_back(block);
        y += (wrapMode_ == WidgetWidth ? lines_.Get(block).Lines : 1) * lineHeight_;
    }
    return blocks;
}

// ---- positions --------------------------------------------------------------

EditorTextView::Caret EditorTextView::CaretAt(int position) const {
    // characterCount includes the final paragraph separator, so the last caret position is one
    // less: "abc" counts 4 and its last position is 3.
    position = std::clamp(position, 0, std::max(0, document_->characterCount() - 1));
    const QTextBlock block = document_->findBlock(position);
    const EditorTextLines::Place place = lines_.PlaceOf(block, position - block.position());
    // The line counts from the document's start. X counts from the start of the text line, without
    // the left padding or the horizontal scroll.
    return {block, block.firstLineNumber() + place.Line, place.X};
}

int EditorTextView::PositionAt(int visualLine, qreal x) const {
    // Lines above the text give its start and lines below it give its end, whatever x is.
    if (visualLine < 0) return 0;
    if (visualLine >= TotalLines()) return std::max(0, document_->characterCount() - 1);
    QTextBlock block = document_->findBlockByLineNumber(visualLine);
    // Falls back to the last block when the lookup finds none; lines_.PositionAt clamps the line
    // offset to that block.
    if (!block.isValid()) block = document_->lastBlock();
    return block.position() + lines_.PositionAt(block, visualLine - block.firstLineNumber(), x);
}

QTextCursor EditorTextView::cursorForPosition(const QPoint& position) const {
    const int line = verticalScrollBar()->value() + FloorDiv(position.y() - kTopPad, lineHeight_);
    const qreal x = position.x() - kLeftPad + (wrapMode_ == WidgetWidth ? 0 : horizontalScrollBar()->value());
    QTextCursor cursor(document_);
    cursor.setPosition(PositionAt(line, x));
    return cursor;
}

QRect EditorTextView::cursorRect(const QTextCursor& cursor) const {
    // The reverse of cursorForPosition, in viewport coordinates. The rectangle may lie outside the
    // viewport when the caret is scrolled out of view.
    const Caret caret = CaretAt(cursor.position());
    const int x = int(std::lround(kLeftPad + caret.X)) - (wrapMode_ == WidgetWidth ? 0 : horizontalScrollBar()->value());
    const int y = kTopPad + (caret.Line - verticalScrollBar()->value()) * lineHeight_;
    return {x, y, 1, lineHeight_};
}

void EditorTextView::ensureCursorVisible() {
    // Laying out the lines at a new scroll position can change their counts and move the caret's
    // line again, so this repeats until a round neither scrolls vertically nor changes geometry.
    // The limit ends it should it not settle.
    for (int pass = 0; pass < 8; ++pass) {
        const Caret caret = CaretAt(cursor_.position());
        (void)lines_.TakeGeometryChanged();
        // The range has to include the wanted line before setValue, which clamps to it. The flag
        // was cleared just above so that the test at the end reports the view's layout alone.
        UpdateScrollBars();
        QScrollBar* vertical = verticalScrollBar();
        const int top = vertical->value();
        const int visible = VisibleLines();
        int wanted = top;
        if (caret.Line < top) {
            wanted = caret.Line;
        } else if (caret.Line >= top + visible) {
            wanted = caret.Line - visible + 1;
        }
        vertical->setValue(wanted);
        if (wrapMode_ == NoWrap) {
            QScrollBar* horizontal = horizontalScrollBar();
            const int margin = 2 * fontMetrics().horizontalAdvance(QLatin1Char('x'));
            const int room = viewport()->width() - 2 * kLeftPad;
            if (caret.X < horizontal->value()) {
                horizontal->setValue(std::max(0, int(caret.X) - margin));
            } else if (caret.X + margin > horizontal->value() + room) {
                // Leaves two characters' width beyond the caret. A caret at 1000 with a margin of
                // 16 and room for 792 gives 1000 + 16 - 792 = 224.
                horizontal->setValue(int(std::ceil(caret.X)) + margin - room);
            }
        }
        // Laid out as the paint will: new line counts above the caret can move it.
        (void)LayOutView(nullptr, viewport()->rect());
        // The flag is read first so that it is cleared in either case. After a vertical scroll one
        // more round checks the result.
        if (!lines_.TakeGeometryChanged() && wanted == top) break;
    }
}

// ---- cursor moves -----------------------------------------------------------

void EditorTextView::setTextCursor(const QTextCursor& cursor) {
    // A cursor of another document is ignored, as its positions mean nothing here.
    if (cursor.document() != document_) return;
    cursor_ = cursor;
    desiredX_ = -1;
    CursorChanged();
    ensureCursorVisible();
}

void EditorTextView::moveCursor(QTextCursor::MoveOperation operation, QTextCursor::MoveMode mode) {
    Move(operation, mode);
}

void EditorTextView::MoveTo(int position, QTextCursor::MoveMode mode, bool keepX) {
    // Clamped here because QTextCursor refuses a position out of range instead of going to the
    // nearest one.
    cursor_.setPosition(std::clamp(position, 0, std::max(0, document_->characterCount() - 1)), mode);
    // Vertical moves pass keepX so that the remembered x outlives them; other moves forget it.
    if (!keepX) desiredX_ = -1;
    CursorChanged();
    ensureCursorVisible();
}

int EditorTextView::NextCharacter(int position) const {
    const QTextBlock block = document_->findBlock(position);
    const int at = position - block.position();
    // block.length() counts the separator, so this is the line's end: one step on is the next
    // line's start, and at the document's end the position stays.
    if (at >= block.length() - 1) return std::min(position + 1, document_->characterCount() - 1);
    // The window starts at the caret, so the first boundary found is the next character's.
    // Grapheme boundaries take a letter and its combining marks as one.
    const TextWindow window = WindowAround(block, at, 0, kBoundaryWindow);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window.Text);
    const qsizetype next = finder.toNextBoundary();
    return block.position() + window.Start + int(next > 0 ? next : window.Text.size());
}

int EditorTextView::PreviousCharacter(int position) const {
    const QTextBlock block = document_->findBlock(position);
    const int at = position - block.position();
    if (at <= 0) return std::max(0, position - 1);
    // The window ends at the caret, so searching back from its end finds the start of the
    // character before.
    const TextWindow window = WindowAround(block, at, kBoundaryWindow, 0);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window.Text);
    finder.toEnd();
    const qsizetype previous = finder.toPreviousBoundary();
    return block.position() + window.Start + int(previous >= 0 ? previous : 0);
}

int EditorTextView::NextWord(int position) const {
    // To the start of the next word; from the last one to the line's end.
    const QTextBlock block = document_->findBlock(position);
    const int at = position - block.position();
    if (at >= block.length() - 1) return std::min(position + 1, document_->characterCount() - 1);
    const TextWindow window = WindowAround(block, at, 0, kBoundaryWindow);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, window.Text);
    qsizetype next;
    // Ends of words and runs of spaces are boundaries too and are passed over. In "foo bar" from
    // 0, boundary 3 just ends a word, and 4 starts one, so the result is 4.
    while ((next = finder.toNextBoundary()) >= 0 && next < window.Text.size()) {
        if (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem) break;
    }
    return block.position() + window.Start + int(next >= 0 ? next : window.Text.size());
}

int EditorTextView::PreviousWord(int position) const {
    // To the start of this word, or of the one before.
    const QTextBlock block = document_->findBlock(position);
    const int at = position - block.position();
    if (at <= 0) return std::max(0, position - 1);
    const TextWindow window = WindowAround(block, at, kBoundaryWindow, 0);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, window.Text);
    finder.toEnd();
    qsizetype previous;
    // In "foo bar" from 7 the first boundary back, 4, starts a word and is taken. From 4, boundary
    // 3 ends a word and is passed, and the loop stops at 0.
    while ((previous = finder.toPreviousBoundary()) > 0) {
        if (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem) break;
    }
    return block.position() + window.Start + int(std::max<qsizetype>(previous, 0));
}

void EditorTextView::MoveLines(int delta, QTextCursor::MoveMode mode) {
    const Caret caret = CaretAt(cursor_.position());
    if (desiredX_ < 0) desiredX_ = caret.X;
    const int target = caret.Line + delta;
    // Past either end the caret goes to the document's start or end, still keeping the remembered
    // x for the way back.
    if (target < 0) {
        MoveTo(0, mode, true);
    } else if (target >= TotalLines()) {
        MoveTo(document_->characterCount() - 1, mode, true);
    } else {
        MoveTo(PositionAt(target, desiredX_), mode, true);
    }
}

bool EditorTextView::Move(QTextCursor::MoveOperation operation, QTextCursor::MoveMode mode) {
    using C = QTextCursor;
    const int position = cursor_.position();
    // A plain move by one character with text selected goes to the selection's edge and no
    // further: with 5 to 9 selected, Right gives 9 and Left gives 5. Word and line moves start
    // from the caret instead.
    const bool collapse = mode == C::MoveAnchor && cursor_.hasSelection();
    switch (operation) {
        case C::Right:
        case C::NextCharacter:
            MoveTo(collapse ? cursor_.selectionEnd() : NextCharacter(position), mode);
            return true;
        case C::Left:
        case C::PreviousCharacter:
            MoveTo(collapse ? cursor_.selectionStart() : PreviousCharacter(position), mode);
            return true;
        case C::WordRight:
        case C::NextWord: MoveTo(NextWord(position), mode); return true;
        case C::WordLeft:
        case C::PreviousWord: MoveTo(PreviousWord(position), mode); return true;
        case C::StartOfLine:
        case C::EndOfLine: {
            const QTextBlock block = document_->findBlock(position);
            // The range is in block offsets. When wrapping it covers one visual line, so Home and
            // End stay within that row.
            const auto [start, end] = lines_.VisualLineRange(block, position - block.position());
            MoveTo(block.position() + (operation == C::StartOfLine ? start : end), mode);
            return true;
        }
        case C::Up: MoveLines(-1, mode); return true;
        case C::Down: MoveLines(1, mode); return true;
        default: {
            // Moves by blocks and the document's ends need no layout.
            const bool moved = cursor_.movePosition(operation, mode);
            desiredX_ = -1;
            CursorChanged();
            ensureCursorVisible();
            return moved;
        }
    }
}

void EditorTextView::CursorChanged() {
    RestartBlink();
    const int position = cursor_.position();
    const int anchor = cursor_.anchor();
    const bool moved = position != lastPosition_;
    // Reports a change when a selection exists now or existed before. Moving a bare caret from 5
    // to 6 does not count; collapsing 5 to 9 into 9 does, because the last anchor and position
    // differ.
    const bool selection = (anchor != lastAnchor_ || moved) && (anchor != position || lastAnchor_ != lastPosition_);
    // Stored before the signals, so a slot that moves the cursor is compared with the present
    // state and not the previous one.
    lastPosition_ = position;
    lastAnchor_ = anchor;
    Repaint();
    if (moved) emit cursorPositionChanged();
    if (selection) emit selectionChanged();
}

void EditorTextView::RestartBlink() {
    // A caret that just moved is shown at once, whatever phase the blinking was in.
    caretShown_ = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (flash > 0 && hasFocus()) {
        // The flash time is a full on and off cycle, so each phase lasts half: 1000 ms gives a
        // tick every 500. A time of 0 or less, or no focus, means no blinking.
        blink_.start(flash / 2, this);
    } else {
        blink_.stop();
    }
}

// ---- commands ---------------------------------------------------------------

// Each edit is an edit block of its own: outside one, QTextCursor places its
// x after the edit, which itemizes the whole line. Typing (or deleting) on
// at the caret joins the block before, so that a run of it is one undo step.
void EditorTextView::BeginEdit(EditKind kind) {
    // Joins when nothing happened since the last edit of this kind: caret, revision and undo count
    // must all be as EndEdit left them. Typing "ab" from 0 joins the b, as the caret is still at
    // 1; a click elsewhere in between starts a new step. EditKind::Other does not join.
    const bool join = kind != EditKind::Other && kind == lastEdit_.Kind && !cursor_.hasSelection() &&
                      cursor_.position() == lastEdit_.Position && document_->revision() == lastEdit_.Revision &&
                      document_->availableUndoSteps() == lastEdit_.UndoSteps && lastEdit_.UndoSteps > 0;
    if (join) {
        cursor_.joinPreviousEditBlock();
    } else {
        cursor_.beginEditBlock();
    }
}

void EditorTextView::EndEdit(EditKind kind) {
    // Closing the block lets the document report the change, so lines_ is up to date before Edited
    // asks where the caret is.
    cursor_.endEditBlock();
    // Read after the block is closed, when the revision and undo count already include this edit.
    lastEdit_ = {kind, cursor_.position(), document_->revision(), document_->availableUndoSteps()};
    Edited();
}

void EditorTextView::Insert(const QString& text) {
    BeginEdit(EditKind::Typing);
    // Replaces the selection if there is one; BeginEdit then opens a block of its own for it.
    cursor_.insertText(text);
    EndEdit(EditKind::Typing);
}

void EditorTextView::Edited() {
    desiredX_ = -1;
    CursorChanged();
    ensureCursorVisible();
}

void EditorTextView::undo() {
    // Passing the cursor lets the document place it where the undone edit was.
    document_->undo(&cursor_);
    desiredX_ = -1;
    CursorChanged();
    ensureCursorVisible();
}

void EditorTextView::redo() {
    document_->redo(&cursor_);
    desiredX_ = -1;
    CursorChanged();
    ensureCursorVisible();
}

void EditorTextView::copy() {
    if (!cursor_.hasSelection()) return;
    QString text = cursor_.selectedText();
    // QTextCursor separates blocks in selected text with U+2029, which other programs would not
    // read as a line break.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    QGuiApplication::clipboard()->setText(text);
}

void EditorTextView::cut() {
    // Checked before copying, so a cut in a read-only view leaves the clipboard as it was.
    if (readOnly_ || !cursor_.hasSelection()) return;
    copy();
    BeginEdit(EditKind::Other);
    cursor_.removeSelectedText();
    EndEdit(EditKind::Other);
}

void EditorTextView::paste() {
    if (readOnly_) return;
    QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty()) return;
    // One break per line, whatever the source used: a CR LF is one line break.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Handles lone CRs and has to come second: done first, it would turn each CR LF into two
    // breaks.
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    BeginEdit(EditKind::Other);
    cursor_.insertText(text);
    EndEdit(EditKind::Other);
}

void EditorTextView::selectAll() {
    cursor_.setPosition(0);
    // Puts the caret at the end but does not call ensureCursorVisible, so the view stays where it
    // is.
    cursor_.setPosition(std::max(0, document_->characterCount() - 1), QTextCursor::KeepAnchor);
    CursorChanged();
}

// ---- keys -------------------------------------------------------------------

namespace {

struct KeyMove {
    QKeySequence::StandardKey Key;
    QTextCursor::MoveOperation Operation;
    QTextCursor::MoveMode Mode;
};

constexpr QTextCursor::MoveMode kMove = QTextCursor::MoveAnchor;
constexpr QTextCursor::MoveMode kSelect = QTextCursor::KeepAnchor;

// Read by both IsOwnKey and keyPressEvent, so an entry added here is claimed from shortcuts and
// carried out. Page moves are left out because they also scroll the view.
const KeyMove kKeyMoves[] = {
    {QKeySequence::MoveToNextChar, QTextCursor::Right, kMove},
    {QKeySequence::SelectNextChar, QTextCursor::Right, kSelect},
    {QKeySequence::MoveToPreviousChar, QTextCursor::Left, kMove},
    {QKeySequence::SelectPreviousChar, QTextCursor::Left, kSelect},
    {QKeySequence::MoveToNextWord, QTextCursor::NextWord, kMove},
    {QKeySequence::SelectNextWord, QTextCursor::NextWord, kSelect},
    {QKeySequence::MoveToPreviousWord, QTextCursor::PreviousWord, kMove},
    {QKeySequence::SelectPreviousWord, QTextCursor::PreviousWord, kSelect},
    {QKeySequence::MoveToStartOfLine, QTextCursor::StartOfLine, kMove},
    {QKeySequence::SelectStartOfLine, QTextCursor::StartOfLine, kSelect},
    {QKeySequence::MoveToEndOfLine, QTextCursor::EndOfLine, kMove},
    {QKeySequence::SelectEndOfLine, QTextCursor::EndOfLine, kSelect},
    {QKeySequence::MoveToNextLine, QTextCursor::Down, kMove},
    {QKeySequence::SelectNextLine, QTextCursor::Down, kSelect},
    {QKeySequence::MoveToPreviousLine, QTextCursor::Up, kMove},
    {QKeySequence::SelectPreviousLine, QTextCursor::Up, kSelect},
    {QKeySequence::MoveToStartOfBlock, QTextCursor::StartOfBlock, kMove},
    {QKeySequence::SelectStartOfBlock, QTextCursor::StartOfBlock, kSelect},
    {QKeySequence::MoveToEndOfBlock, QTextCursor::EndOfBlock, kMove},
    {QKeySequence::SelectEndOfBlock, QTextCursor::EndOfBlock, kSelect},
    {QKeySequence::MoveToStartOfDocument, QTextCursor::Start, kMove},
    {QKeySequence::SelectStartOfDocument, QTextCursor::Start, kSelect},
    {QKeySequence::MoveToEndOfDocument, QTextCursor::End, kMove},
    {QKeySequence::SelectEndOfDocument, QTextCursor::End, kSelect},
};

// Keys handled outside the table above. One that is handled in keyPressEvent but absent here could
// be taken by a shortcut of the window first.
const QKeySequence::StandardKey kOwnKeys[] = {
    QKeySequence::SelectAll, QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste,
    QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Delete, QKeySequence::DeleteStartOfWord,
    QKeySequence::DeleteEndOfWord, QKeySequence::InsertParagraphSeparator, QKeySequence::InsertLineSeparator,
    QKeySequence::MoveToNextPage, QKeySequence::MoveToPreviousPage, QKeySequence::SelectNextPage,
    QKeySequence::SelectPreviousPage,
};

// Text a key types: something printable, not a shortcut.
bool TypesText(const QKeyEvent* event) {
    const QString text = event->text();
    // A tab is not a printable character, so it is let in by name. Other control characters, such
    // as those some Ctrl combinations produce, are refused.
    if (text.isEmpty() || !(text.front().isPrint() || text.front() == u'\t')) return false;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Ctrl with Alt is AltGr on some keyboards.
    return !(modifiers & Qt::ControlModifier) || (modifiers & Qt::AltModifier);
}

bool IsOwnKey(QKeyEvent* event) {
    for (const auto& move : kKeyMoves) {
        if (event->matches(move.Key)) return true;
    }
    for (const auto key : kOwnKeys) {
        if (event->matches(key)) return true;
    }
    // A plain Backspace is in neither list, so it is tested by its key code.
    return event->key() == Qt::Key_Backspace || TypesText(event);
}

}  // namespace

bool EditorTextView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // The view's own keys are not shortcuts of the window around it.
        auto* key = static_cast<QKeyEvent*>(event);
        if (IsOwnKey(key)) {
            // Accepting the override makes Qt deliver the key as an ordinary press, which then
            // reaches keyPressEvent.
            key->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void EditorTextView::keyPressEvent(QKeyEvent* event) {
    // Moves come first, then page moves, select all and copy, all of which work in a read-only
    // view; HandleEditKey gets what is left.
    for (const auto& move : kKeyMoves) {
        if (event->matches(move.Key)) {
            Move(move.Operation, move.Mode);
            event->accept();
            return;
        }
    }
    const bool nextPage = event->matches(QKeySequence::MoveToNextPage) || event->matches(QKeySequence::SelectNextPage);
    if (nextPage || event->matches(QKeySequence::MoveToPreviousPage) ||
        event->matches(QKeySequence::SelectPreviousPage)) {
        const bool select = event->matches(QKeySequence::SelectNextPage) || event->matches(QKeySequence::SelectPreviousPage);
        // One line fewer than fits, so a line of the previous page stays in view: 31 visible lines
        // move by 30.
        const int page = std::max(1, VisibleLines() - 1) * (nextPage ? 1 : -1);
        // The view scrolls by the same amount as the caret moves, so away from the document's ends
        // the caret keeps its row on screen.
        verticalScrollBar()->setValue(verticalScrollBar()->value() + page);
        MoveLines(page, select ? kSelect : kMove);
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (!HandleEditKey(event)) {
        // Lets the parent widget have a key that the view does not use.
        event->ignore();
        return;
    }
    event->accept();
}

bool EditorTextView::HandleEditKey(QKeyEvent* event) {
    // False sends the key on to the parent, so a read-only view does not swallow typing.
    if (readOnly_) return false;
    if (event->matches(QKeySequence::Cut)) {
        cut();
    } else if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (event->matches(QKeySequence::Undo)) {
        undo();
    } else if (event->matches(QKeySequence::Redo)) {
        redo();
    } else if (event->matches(QKeySequence::Delete) || event->matches(QKeySequence::DeleteEndOfWord) ||
               event->matches(QKeySequence::DeleteStartOfWord)) {
        // Deleting a selection is a step of its own; deleting character by character may join the
        // run before it.
        const EditKind kind = cursor_.hasSelection() ? EditKind::Other : EditKind::Deleting;
        // Has to come before the selection is made below, since BeginEdit does not join while text
        // is selected.
        BeginEdit(kind);
        if (!cursor_.hasSelection()) {
            const int position = cursor_.position();
            const int other = event->matches(QKeySequence::Delete)          ? NextCharacter(position)
                              : event->matches(QKeySequence::DeleteEndOfWord) ? NextWord(position)
                                                                              : PreviousWord(position);
            // Deletes by selecting up to the target, so the same steps serve characters and words
            // in both directions.
            cursor_.setPosition(other, QTextCursor::KeepAnchor);
        }
        cursor_.removeSelectedText();
        // Takes the kind worked out above, not one derived from the selection, which is gone by
        // now.
        EndEdit(kind);
    } else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier)) {
        // Shift is allowed along with it; with other modifiers this branch is skipped. Joining
        // follows the same rule as for the Delete key.
        const EditKind kind = cursor_.hasSelection() ? EditKind::Other : EditKind::Deleting;
        BeginEdit(kind);
        cursor_.deletePreviousChar();  // one character (a surrogate pair whole)
        EndEdit(kind);
    } else if (event->matches(QKeySequence::InsertParagraphSeparator) ||
               event->matches(QKeySequence::InsertLineSeparator)) {
        BeginEdit(EditKind::Other);
        // Both keys start a new block, so a block remains one line of the file. Being
        // EditKind::Other, it also ends a run of typing for undo.
        cursor_.insertBlock();
        EndEdit(EditKind::Other);
    } else if (TypesText(event)) {
        Insert(event->text());
    } else {
        return false;
    }
    return true;
}

// ---- input method -----------------------------------------------------------

void EditorTextView::inputMethodEvent(QInputMethodEvent* event) {
    if (readOnly_) {
        event->ignore();
        return;
    }
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        BeginEdit(EditKind::Other);
        if (event->replacementLength() > 0) {
            // The replacement's start is relative to the caret: with the caret at 10, a start of
            // -3 and a length of 3 select 7 to 10, which the committed text then replaces.
            const int start = cursor_.position() + event->replacementStart();
            cursor_.setPosition(std::max(0, start));
            cursor_.setPosition(std::min(document_->characterCount() - 1, start + event->replacementLength()),
                                QTextCursor::KeepAnchor);
        }
        cursor_.insertText(event->commitString());
        EndEdit(EditKind::Other);
    }
    // Text being composed stays out of the document, so neither undo nor layout sees it;
    // paintEvent draws it over the line.
    preedit_ = event->preeditString();
    Edited();
    event->accept();
}

QVariant EditorTextView::inputMethodQuery(Qt::InputMethodQuery query) const {
    const QTextBlock block = cursor_.block();
    const int at = cursor_.position() - block.position();
    switch (query) {
        case Qt::ImEnabled: return !readOnly_;
        // cursorRect counts from the viewport, while the query expects the widget's coordinates,
        // which include the gutter.
        case Qt::ImCursorRectangle: return QRectF(cursorRect().translated(viewport()->pos()));
        case Qt::ImFont: return font();
        // Counts from the start of the surrounding text: at offset 1000 the window starts at 744
        // and the answer is 256; at offset 100 it starts at 0 and the answer is 100. The start has
        // to match the one WindowAround computes below.
        case Qt::ImCursorPosition: return at - std::max(0, at - kSurroundingText / 2);
        case Qt::ImAnchorPosition: {
            const int start = std::max(0, at - kSurroundingText / 2);
            // The anchor may lie far off or in another block, so it is held within the window's
            // span.
            const int anchor = std::clamp(cursor_.anchor() - block.position(), start, start + kSurroundingText);
            return anchor - start;
        }
        case Qt::ImSurroundingText:
            // A window around the caret: the whole line could be a megabyte.
            return WindowAround(block, at, kSurroundingText / 2, kSurroundingText / 2).Text;
        case Qt::ImCurrentSelection: return cursor_.selectedText();
        default: return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// ---- mouse ------------------------------------------------------------------

void EditorTextView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const int position = cursorForPosition(event->position().toPoint()).position();
    // With Shift the anchor stays and the selection reaches to the click; otherwise both ends go
    // there and a drag extends from that point.
    MoveTo(position, (event->modifiers() & Qt::ShiftModifier) ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    dragging_ = true;
    dragPoint_ = event->position().toPoint();
    event->accept();
}

void EditorTextView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
    dragPoint_ = event->position().toPoint();
    DragTo(dragPoint_);
    // Inside the viewport the mouse moves alone drive the selection. Outside, a timer repeats the
    // last point every 50 ms, so scrolling goes on while the pointer rests.
    if (viewport()->rect().contains(dragPoint_)) {
        dragScroll_.stop();
    } else if (!dragScroll_.isActive()) {
        dragScroll_.start(50, this);
    }
}

void EditorTextView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragging_ = false;
        dragScroll_.stop();
    }
}

void EditorTextView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int position = cursorForPosition(event->position().toPoint()).position();
    const QTextBlock block = document_->findBlock(position);
    const int at = position - block.position();
    const TextWindow window = WindowAround(block, at, kBoundaryWindow, kBoundaryWindow);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, window.Text);
    finder.setPosition(at - window.Start);
    qsizetype start = finder.position();
    // Inside a word, goes back to its start; on a boundary, keeps it and takes what follows; at
    // the window's end, takes what precedes. In "foo bar", offset 5 gives 4 to 7, 3 gives the
    // space, and 7 gives "bar" again.
    if (!finder.isAtBoundary() || start == window.Text.size()) start = std::max<qsizetype>(0, finder.toPreviousBoundary());
    finder.setPosition(start);
    const qsizetype end = finder.toNextBoundary();
    cursor_.setPosition(block.position() + window.Start + int(start));
    // No further boundary, as on an empty line, leaves the end at the window's end and the
    // selection empty there.
    cursor_.setPosition(block.position() + window.Start + int(end >= 0 ? end : window.Text.size()),
                        QTextCursor::KeepAnchor);
    // Moving the mouse with the button still down then leaves the selected word as it is.
    dragging_ = false;
    desiredX_ = -1;
    CursorChanged();
    event->accept();
}

void EditorTextView::DragTo(const QPoint& point) {
    // Outside the viewport the view scrolls toward the pointer.
    if (point.y() < 0) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    if (point.y() >= viewport()->height()) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    if (point.x() < 0) horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    if (point.x() >= viewport()->width()) horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // Brought back inside after the scroll, so the selection reaches the row or column at the
    // edge.
    const QPoint inside(std::clamp(point.x(), 0, std::max(0, viewport()->width() - 1)),
                        std::clamp(point.y(), 0, std::max(0, viewport()->height() - 1)));
    MoveTo(cursorForPosition(inside).position(), QTextCursor::KeepAnchor);
}

void EditorTextView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == blink_.timerId()) {
        caretShown_ = !caretShown_;
        // Repaints the caret's strip alone, two pixels wider on each side, instead of the whole
        // viewport.
        viewport()->update(cursorRect().adjusted(-2, 0, 2, 0));
    } else if (event->timerId() == dragScroll_.timerId()) {
        if (dragging_) {
            // Uses the last known pointer position, since no mouse event arrives while the pointer
            // is still.
            DragTo(dragPoint_);
        } else {
            dragScroll_.stop();
        }
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

// Returning false makes Qt pass the Tab on as a key press.
bool EditorTextView::focusNextPrevChild(bool next) {
    // Tab types a tab while the text is editable.
    if (!readOnly_) return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void EditorTextView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The timer runs just while the view has focus, and the caret is drawn under the same
    // condition.
    RestartBlink();
    Repaint();
}

void EditorTextView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    blink_.stop();
    Repaint();
}

// ---- paint ------------------------------------------------------------------

std::vector<QTextBlock> EditorTextView::LayOutView(QPainter* painter, const QRect& area) {
    // What the viewport shows laid out, and drawn when there is a painter.
    const QPalette& colours = palette();
    const bool wrap = wrapMode_ == WidgetWidth;
    const int width = viewport()->width();
    const int height = viewport()->height();
    const qreal left = kLeftPad - (wrap ? 0 : horizontalScrollBar()->value());
    const int selectionStart = cursor_.selectionStart();
    const int selectionEnd = cursor_.selectionEnd();
    QTextCharFormat selected;
    selected.setBackground(colours.brush(QPalette::Highlight));
    selected.setForeground(colours.brush(QPalette::HighlightedText));
    const QRectF clip(area);

    std::vector<QTextBlock> shown;
    const int top = verticalScrollBar()->value();
    QTextBlock block = document_->findBlockByLineNumber(top);
    int y = kTopPad - (top - block.firstLineNumber()) * lineHeight_;
    for (; block.isValid() && y < height; block = block.next()) {
        shown.push_back(block);
        EditorTextLines::Line& line = lines_.Get(block);
        const int start = block.position();
        qreal x = 0;
        int lineIndex = 0;
        const int last = int(line.Segments.size()) - 1;
        for (int index = 0; index <= last; ++index) {
            const EditorTextLines::Segment& segment = line.Segments[std::size_t(index)];
            const int segmentTop = y + lineIndex * lineHeight_;
            // Wrapped segments lie below one another, unwrapped ones side by side. Scrolled by
            // 20000 with segments 16384 wide, the first ends at 4 - 20000 + 16384 = -3612 and is
            // skipped, while the second spans -3612 to 12772 and is laid out.
            const bool inView = wrap ? segmentTop < height && segmentTop + segment.Lines * lineHeight_ > 0
                                     : left + x < width && left + x + segment.Width > 0;
            // The last segment counts even when its text ends left of the viewport, because a
            // selected line break is drawn after it.
            if (inView || (!wrap && index == last && left + x < width)) {
                const QTextLayout& layout = lines_.Layout(block, line, index);
                // Without a painter the same walk just measures, which is how ensureCursorVisible
                // and DocumentChanged use it.
                if (painter) {
                    QList<QTextLayout::FormatRange> selection;
                    const int from = std::max(selectionStart - start, segment.Start);
                    const int to = std::min(selectionEnd - start, segment.Start + segment.Length);
                    // The selection is cut to the segment and counted from its start: 3000 to 5000
                    // in a segment covering 2048 to 4096 gives start 952 and length 1096.
                    if (from < to) selection.push_back({from - segment.Start, to - from, selected});
                    const QPointF origin = wrap ? QPointF(left, segmentTop) : QPointF(left + x, y);
                    layout.draw(painter, origin, selection, clip);
                    // The break lies at offset Length, so it is selected when the selection starts
                    // at or before it and ends after it, that is, reaches into the next line.
                    if (index == last && selectionStart <= start + line.Length && selectionEnd > start + line.Length) {
                        // The selected line break, as a space's width.
                        const QTextLine end = layout.lineAt(layout.lineCount() - 1);
                        painter->fillRect(QRectF(origin.x() + end.naturalTextWidth(),
                                                 origin.y() + end.lineNumber() * lineHeight_,
                                                 fontMetrics().horizontalAdvance(QLatin1Char(' ')), lineHeight_),
                                          colours.brush(QPalette::Highlight));
                    }
                }
            }
            // Laying out may have replaced estimated values; segment refers into the line, so the
            // measured ones are used here.
            x += segment.Width;
            lineIndex += segment.Lines;
            // Stops at the first segment past the edge, which keeps the cost of a long line down
            // to the part in view.
            if (wrap ? y + lineIndex * lineHeight_ >= height : left + x >= width) break;
        }
        // Takes the line's own count, since the loop may have stopped before its last segment.
        y += (wrap ? line.Lines : 1) * lineHeight_;
    }
    return shown;
}

void EditorTextView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QPalette& colours = palette();
    painter.fillRect(event->rect(), colours.brush(QPalette::Base));
    painter.setPen(colours.color(QPalette::Text));
    const int width = viewport()->width();
    // Has to come before the layout and Trim after it: for long lines, Trim drops the layouts that
    // this pass did not use.
    lines_.BeginPass();
    const std::vector<QTextBlock> shown = LayOutView(&painter, event->rect());
    if (hasFocus()) {
        const QRect caret = cursorRect();
        if (caretShown_ && caret.intersects(viewport()->rect())) painter.fillRect(caret, colours.brush(QPalette::Text));
        if (!preedit_.isEmpty()) {
            // Text being composed, underlined at the caret until committed.
            QFont underlined = font();
            underlined.setUnderline(true);
            painter.setFont(underlined);
            const QRect room(caret.x() + 1, caret.y(), width, lineHeight_);
            // Clears the text under the composed string, which would otherwise show through it.
            painter.fillRect(QRect(room.topLeft(), QSize(QFontMetrics(underlined).horizontalAdvance(preedit_), lineHeight_)),
                             colours.brush(QPalette::Base));
            painter.drawText(room, Qt::AlignLeft | Qt::AlignTop, preedit_);
        }
    }
    lines_.Trim(shown);
    // Measured widths or counts have replaced estimates, so the ranges are corrected here.
    if (lines_.TakeGeometryChanged()) UpdateScrollBars();
}

void EditorTextView::SetLineNumbersForeground(QColor color) {
    lineNumbers_ = color;
    gutter_->update();
}

int EditorTextView::GutterWidth() const {
    int digits = 1;
    for (int count = std::max(1, document_->blockCount()); count >= 10; count /= 10) ++digits;
    // Room for at least two digits, so the width does not change at the tenth line. With digits 8
    // wide, 5 lines give 12 + 16 = 28 and 1234 lines give 12 + 32 = 44.
    return 12 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(digits, 2);
}

void EditorTextView::PaintGutter(QPaintEvent* event) {
    QPainter painter(gutter_);
    painter.setFont(font());
    painter.setPen(lineNumbers_);
    const int width = gutter_->width() - 6;
    // The viewport may start lower than the gutter; the difference brings the numbers level with
    // the text.
    const int offset = viewport()->y() - gutter_->y();
    const int top = verticalScrollBar()->value();
    QTextBlock block = document_->findBlockByLineNumber(top);
    int y = offset + kTopPad - (top - block.firstLineNumber()) * lineHeight_;
    for (; block.isValid() && y <= event->rect().bottom(); block = block.next()) {
        // Has to be the same height LayOutView gives the block, or the numbers would drift away
        // from their lines.
        const int lines = wrapMode_ == WidgetWidth ? lines_.Get(block).Lines : 1;
        if (y + lineHeight_ >= event->rect().top()) {
            // Drawn once, beside the block's first visual line; the rows it wraps onto get no
            // number. Block numbers start at 0.
            painter.drawText(0, y, width, lineHeight_, Qt::AlignRight, QString::number(block.blockNumber() + 1));
        }
        y += lines * lineHeight_;
    }
}

}  // namespace tw
