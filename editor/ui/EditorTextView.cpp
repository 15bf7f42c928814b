#include "editor/ui/EditorTextView.h"

#include <QFontDatabase>
#include <QPainter>
#include <QTextBlock>

namespace tw {

namespace {

class Gutter final : public QWidget {
public:
    explicit Gutter(EditorTextView* view) : QWidget(view), view_(view) {}
    QSize sizeHint() const override { return {view_->GutterWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent* event) override { view_->PaintGutter(event); }

private:
    EditorTextView* view_;
};

}  // namespace

EditorTextView::EditorTextView(QWidget* parent) : QPlainTextEdit(parent), gutter_(new Gutter(this)) {
    // The preferred faces, then whatever monospace face the system has.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setFamilies({QStringLiteral("Consolas"), QStringLiteral("Cascadia Mono"), QStringLiteral("Courier New"),
                      font.family()});
    font.setPointSizeF(14.5 * 0.75);
    font.setStyleHint(QFont::Monospace);
    setFont(font);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { setViewportMargins(GutterWidth(), 0, 0, 0); });
    connect(this, &QPlainTextEdit::updateRequest, this, &EditorTextView::UpdateGutter);
    setViewportMargins(GutterWidth(), 0, 0, 0);
}

void EditorTextView::SetLineNumbersForeground(QColor color) {
    lineNumbers_ = color;
    gutter_->update();
}

int EditorTextView::GutterWidth() const {
    int digits = 1;
    for (int count = std::max(1, blockCount()); count >= 10; count /= 10) ++digits;
    return 12 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(digits, 2);
}

void EditorTextView::UpdateGutter(const QRect& rect, int dy) {
    if (dy != 0) {
        gutter_->scroll(0, dy);
    } else {
        gutter_->update(0, rect.y(), gutter_->width(), rect.height());
    }
}

void EditorTextView::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    gutter_->setGeometry(QRect(area.left(), area.top(), GutterWidth(), area.height()));
}

void EditorTextView::PaintGutter(QPaintEvent* event) {
    QPainter painter(gutter_);
    painter.setFont(font());
    painter.setPen(lineNumbers_);
    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    const int width = gutter_->width() - 6;
    while (block.isValid() && top <= event->rect().bottom()) {
        const int height = qRound(blockBoundingRect(block).height());
        if (block.isVisible() && top + height >= event->rect().top()) {
            painter.drawText(0, top, width, fontMetrics().height(), Qt::AlignRight,
                             QString::number(block.blockNumber() + 1));
        }
        top += height;
        block = block.next();
    }
}

}  // namespace tw
