// The question dialog with a heading, a text or small panel, and up to three
// buttons, answering which one closed it. A plain object: each show builds a
// fresh frameless window coloured from the palette in force at that moment
// (later theme changes do not reach an open dialog). UI thread only.
#pragma once

#include <QDialog>
#include <QFuture>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>
#include <variant>

class QPushButton;

namespace tw {

enum class ContentDialogButton { None = 0, Primary = 1, Secondary = 2, Close = 3 };
enum class ContentDialogResult { None = 0, Primary = 1, Secondary = 2 };

class ContentDialog {
public:
    ContentDialog() = default;
    ~ContentDialog();
    ContentDialog(const ContentDialog&) = delete;
    ContentDialog& operator=(const ContentDialog&) = delete;

    std::optional<QString> Title;
    // A widget (kept by the dialog between shows), or a text shown as plain text.
    std::variant<std::monostate, QString, QPointer<QWidget>> Content;
    QString PrimaryButtonText;
    QString SecondaryButtonText;
    QString CloseButtonText;
    ContentDialogButton DefaultButton = ContentDialogButton::None;

    // Window-modal over the owner; completes when the window closes. Without
    // an owner the window shows modeless and the future completes at once
    // with None; its buttons still close it.
    QFuture<ContentDialogResult> ShowAsync(QWidget* owner);
    // Over the lifetime's main window, which may be none.
    QFuture<ContentDialogResult> ShowAsync();
    // Closes the latest window; its pending future completes with the result
    // recorded so far.
    void Hide();

    // The window of the latest show, if it is still open.
    QDialog* Window() const { return window_; }
    // A new window as a show builds it, not shown (the gallery renders it).
    QDialog* BuildWindow(QWidget* owner);

    // The buttons of a built window by role, or none.
    static QPushButton* Button(QDialog* window, ContentDialogResult result, bool closeButton = false);

private:
    QPointer<QDialog> window_;
    std::shared_ptr<ContentDialogResult> recorded_;
};

}  // namespace tw
