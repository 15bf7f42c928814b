// The one message and confirmation box: a frameless box with its own top bar
// (title and close button), the message as plain selectable text, OK and
// optionally Cancel. ShowAsync may be called from any thread; the box is
// always built and shown on the UI thread, window-modal over its owner.
#pragma once

#include <QDialog>
#include <QFuture>
#include <QPointer>
#include <QString>

#include "app/ui/BarDrag.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace tw {

class MessageBox : public QDialog {
    Q_OBJECT
public:
    inline static const QString kPage = QStringLiteral("avares://Tarnwick1/MessageBox.axaml");

    // The page's sample: "(Sample Message)", title "Tarnwick1", Cancel shown.
    MessageBox();
    MessageBox(const QString& content, const QString& title, bool showCancel, QWidget* parent = nullptr);

    // True only for OK; false for Cancel, the close button or any other close.
    // A null owner completes the future with an ArgumentNull failure.
    static QFuture<bool> ShowAsync(QWidget* owner, const QString& content, const QString& title,
                                   bool showCancel);

    // The fields of the layout.
    QWidget* TopBar = nullptr;
    QPushButton* CloseButton = nullptr;
    QPlainTextEdit* message = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* OkButton() const { return ok_; }

    // Fits the box to its text within 230 … 800 by … 600, then centres it.
    void FitToContent();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Button_Click();
    void Cancel_Click();
    void CloseButton_Click();

    QLabel* title_ = nullptr;
    QPushButton* ok_ = nullptr;
    BarDrag barDrag_;
};

void RegisterMessageBoxPage();

}  // namespace tw
