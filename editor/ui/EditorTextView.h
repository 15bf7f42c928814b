// The editor's text control: a plain-text editor with a line-number gutter.
#pragma once

#include <QColor>
#include <QPlainTextEdit>

namespace tw {

class EditorTextView final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit EditorTextView(QWidget* parent = nullptr);

    void SetLineNumbersForeground(QColor color);
    QColor LineNumbersForeground() const { return lineNumbers_; }
    int GutterWidth() const;
    void PaintGutter(QPaintEvent* event);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateGutter(const QRect& rect, int dy);

    QWidget* gutter_;
    QColor lineNumbers_{128, 128, 128};
};

}  // namespace tw
