// "Skills and Effects": a frameless, resizable window with its own 35-px
// title bar that borrows the PoE1 skills panel from its home container in
// the main window and gives it back, hidden, when it closes (during the
// close, so a window deleted right after cannot take the panel with it).
// The panel's radio states move with it. UI thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QMouseEvent;
class QPushButton;
class QWindow;

namespace tw {

// A stroked vector path of 10 by 10 in the text brush, read at paint time.
class VectorGlyph final : public QWidget {
    Q_OBJECT
public:
    explicit VectorGlyph(QString geometry, QWidget* parent = nullptr);
    void SetGeometryData(QString geometry);
    const QString& GeometryData() const { return geometry_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString geometry_;
};

class SkillsWindow : public QWidget {
    Q_OBJECT
public:
    inline static const QString kPage = QStringLiteral("avares://Tarnwick1/SkillsWindow.axaml");
    inline static const QString kMaximizeGlyph = QStringLiteral("M 1.5,1.5 L 8.5,1.5 L 8.5,8.5 L 1.5,8.5 Z");
    inline static const QString kRestoreGlyph =
        QStringLiteral("M 3.5,1.5 L 8.5,1.5 L 8.5,6.5 M 1.5,3.5 L 6.5,3.5 L 6.5,8.5 L 1.5,8.5 Z");

    using WindowMove = std::function<void(QWindow* window)>;

    explicit SkillsWindow(QWidget* parent = nullptr);
    SkillsWindow(QWidget* skillsControl, QWidget* returnParent);
    ~SkillsWindow() override;

    void AttachSkillsControl();
    void ReturnSkillsControl();
    void UpdateMaxRestoreGlyph();
    // Tests replace the platform's move-drag.
    void SetWindowMove(WindowMove move) { move_ = std::move(move); }

    QPointer<QWidget> skillsControl;
    QPointer<QWidget> returnParent;

    QWidget* TopBar = nullptr;
    QLabel* TitleText = nullptr;
    QPushButton* MinimizeButton = nullptr;
    QPushButton* MaxRestoreButton = nullptr;
    VectorGlyph* MaxRestoreGlyph = nullptr;
    QPushButton* CloseButton = nullptr;
    QWidget* SkillsHost = nullptr;

signals:
    // After a close, once the panel is home.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool TopBar_PointerPressed(QWidget* source, QMouseEvent* event);
    bool StartEdgeResize(QWidget* source, QMouseEvent* event);
    bool IsWithinTopBar(const QWidget* widget) const;

    WindowMove move_;
    bool placed_ = false;
    // Where the panel sat in a grid home, to put it back there.
    int homeRow_ = -1, homeColumn_ = -1, homeRowSpan_ = 1, homeColumnSpan_ = 1;
};

void RegisterSkillsWindowPage();

}  // namespace tw
