// The frame of a resizable tool window that draws its own title bar: edge
// resizing, moving by the header, a double press on the header toggling
// maximised, and the maximise glyph. Presses that start inside a control the
// window names (a button, a line edit, a combo box) are left to the control.
// Where the platform offers no move or resize drag (offscreen, some X11
// window managers), the frame follows the pointer itself. UI thread only.
#pragma once

#include <QObject>
#include <QStringList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <functional>

class QPushButton;
class QWidget;
class QWindow;

namespace tw {

class VectorPath;

class ToolWindowFrame final : public QObject {
    Q_OBJECT
public:
    static constexpr int kResizeBorder = 5;
    static constexpr const char* kOneSquare = "M 1.5,1.5 L 8.5,1.5 L 8.5,8.5 L 1.5,8.5 Z";
    static constexpr const char* kTwoSquares = "M 3.5,1.5 L 8.5,1.5 L 8.5,6.5 M 1.5,3.5 L 6.5,3.5 L 6.5,8.5 L 1.5,8.5 Z";

    struct Seams {
        // True when the platform took the drag over.
        std::function<bool(QWindow*)> StartMove;
        std::function<bool(QWindow*, Qt::Edges)> StartResize;
    };
    // Is the press target one that keeps its own behaviour?
    using ControlTest = std::function<bool(const QWidget*)>;

    // Makes `window` frameless; `header` is the title-bar replacement inside it.
    ToolWindowFrame(QWidget* window, QWidget* header, ControlTest isControl = {}, Seams seams = {});

    // The edges within `border` of a point of a rectangle of `size`.
    static Qt::Edges EdgesAt(QSize size, QPoint position, int border = kResizeBorder);
    // Buttons, line edits and combo boxes, at `widget` or above it up to `stop`.
    static bool InsideControl(const QWidget* widget, const QWidget* stop);
    // The glyph of the maximise button for a window state.
    static const char* MaxRestoreGlyphData(bool maximized) { return maximized ? kTwoSquares : kOneSquare; }

    static void ToggleMaximized(QWidget* window);

    // The tool windows' title bar look: 35 high on the control background,
    // a 1-px bottom border in the border brush, both following the theme.
    static void StyleTitleBar(QWidget* bar);
    // A 46×35 title-bar button drawing `glyph` (10×10) in the text brush;
    // `classes` are the shell's style classes ("window-control", "close").
    static QPushButton* TitleBarButton(QWidget* parent, const QString& tip, const char* glyph,
                                       const QStringList& classes, double strokeThickness = 1.0,
                                       VectorPath** glyphPath = nullptr);

signals:
    // A double press on the header toggled the window state.
    void HeaderDoublePressed();
    // A press on the header that started a move.
    void HeaderMoveStarted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool OwnsTarget(QObject* watched) const;
    void Follow(QPoint globalPosition);

    QPointer<QWidget> window_;
    QPointer<QWidget> header_;
    ControlTest isControl_;
    Seams seams_;
    // Our own drag where the platform refused one.
    bool dragging_ = false;
    Qt::Edges dragEdges_;
    QPoint dragStart_;
    QRect startGeometry_;
};

}  // namespace tw
