// The editor's text control: a plain-text view with a line-number gutter
// over a QTextDocument it owns. It lays out and paints only the lines in view
// (a long line only its segments in view; see EditorTextLines), so a key
// costs the same on a line of a megabyte as on a short one. The document
// stays the model: undo history, QTextCursor edits, modified flag.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QColor>
#include <QTextCursor>

#include <vector>

#include "editor/ui/EditorTextLines.h"

class QPainter;
class QTextDocument;

namespace tw {

class EditorTextView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum LineWrapMode { NoWrap, WidgetWidth };

    explicit EditorTextView(QWidget* parent = nullptr);
    ~EditorTextView() override;

    QTextDocument* document() const { return document_; }
    // Replaces the text; clears the undo history and the modified flag.
    void setPlainText(const QString& text);
    QString toPlainText() const;

    QTextCursor textCursor() const { return cursor_; }
    void setTextCursor(const QTextCursor& cursor);
    void moveCursor(QTextCursor::MoveOperation operation, QTextCursor::MoveMode mode = QTextCursor::MoveAnchor);
    // The position under a point of the viewport.
    QTextCursor cursorForPosition(const QPoint& position) const;
    // The caret's rectangle in the viewport.
    QRect cursorRect() const { return cursorRect(cursor_); }
    QRect cursorRect(const QTextCursor& cursor) const;
    void ensureCursorVisible();

    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly);
    LineWrapMode lineWrapMode() const { return wrapMode_; }
    void setLineWrapMode(LineWrapMode mode);

    // Where the colours come from; `owner` going away takes the source with it.
    void SetFormatSource(EditorTextFormatSource* source, QObject* owner);
    // The source's colours changed: lines are laid out again as they show.
    void RefreshFormats();
    // The blocks with a line in view, top to bottom.
    std::vector<QTextBlock> BlocksInView() const;

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    void SetLineNumbersForeground(QColor color);
    QColor LineNumbersForeground() const { return lineNumbers_; }
    int GutterWidth() const;
    void PaintGutter(QPaintEvent* event);

public slots:
    void undo();
    void redo();
    void copy();
    void cut();
    void paste();
    void selectAll();

signals:
    void textChanged();
    void cursorPositionChanged();
    void selectionChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Caret {
        QTextBlock Block;
        int Line = 0;  // visual line in the document
        qreal X = 0;   // from the text's left edge
    };
    friend class EditorTextDocumentLayout;
    void DocumentChanged(int from, int removed, int added);
    void ApplyStyle();
    void UpdateScrollBars();
    void Repaint();
    void ResetLineCounts();
    int LineHeight() const { return lineHeight_; }
    int VisibleLines() const;
    int TotalLines() const;
    Caret CaretAt(int position) const;
    int PositionAt(int visualLine, qreal x) const;
    void MoveTo(int position, QTextCursor::MoveMode mode, bool keepX = false);
    bool Move(QTextCursor::MoveOperation operation, QTextCursor::MoveMode mode);
    void MoveLines(int delta, QTextCursor::MoveMode mode);
    int NextCharacter(int position) const;
    int PreviousCharacter(int position) const;
    int NextWord(int position) const;
    int PreviousWord(int position) const;
    bool HandleEditKey(QKeyEvent* event);
    enum class EditKind { Typing, Deleting, Other };
    void BeginEdit(EditKind kind);
    void EndEdit(EditKind kind);
    void Insert(const QString& text);
    void Edited();
    void CursorChanged();
    void RestartBlink();
    void DragTo(const QPoint& position);
    std::vector<QTextBlock> LayOutView(QPainter* painter, const QRect& area);

    QTextDocument* document_;
    QWidget* gutter_;
    mutable EditorTextLines lines_;
    QTextCursor cursor_;
    QMetaObject::Connection sourceGone_;
    LineWrapMode wrapMode_ = NoWrap;
    bool readOnly_ = false;
    int lineHeight_ = 16;
    qreal ascent_ = 12;
    qreal desiredX_ = -1;  // kept over up/down moves
    int lastPosition_ = 0;
    int lastAnchor_ = 0;
    int lastBlockCount_ = 1;
    struct {
        EditKind Kind = EditKind::Other;
        int Position = -1;
        int Revision = -1;
        int UndoSteps = 0;
    } lastEdit_;
    bool caretShown_ = true;
    bool dragging_ = false;
    QPoint dragPoint_;
    QString preedit_;
    QBasicTimer blink_;
    QBasicTimer dragScroll_;
    QColor lineNumbers_{128, 128, 128};
};

}  // namespace tw
