/*
 * Puts up the shell's dialogs and passes their answers back as futures, so no call here waits for
 * the user. Content dialogs are filled from a spec and kept alive by a watcher, while the two
 * profile windows delete themselves on closing. Message boxes and folders are handed straight on
 * to MessageBox and QDesktopServices.
 */
#include "colors/ui/ColorModsDialogs.h"

#include <QDesktopServices>
#include <QFutureWatcher>
#include <memory>

#include "app/ui/MessageBox.h"

namespace tw {

QFuture<ContentDialogResult> ShellColorModsDialogs::ShowContentDialog(QWidget* owner,
                                                                      const ColorModsContentDialogSpec& spec) {
    auto dialog = std::make_shared<ContentDialog>();
    dialog->Title = spec.Title;
    // The content is either plain text or a guarded widget pointer; with two alternatives, failing
    // the first test means std::get below cannot throw for a spec that holds a value.
    if (const auto* text = std::get_if<QString>(&spec.Content)) {
        dialog->Content = *text;
    } else {
        dialog->Content = std::get<QPointer<QWidget>>(spec.Content);
    }
    dialog->PrimaryButtonText = spec.PrimaryButtonText;
    dialog->SecondaryButtonText = spec.SecondaryButtonText;
    dialog->CloseButtonText = spec.CloseButtonText;
    dialog->DefaultButton = spec.DefaultButton;
    QFuture<ContentDialogResult> future = dialog->ShowAsync(owner);
    // The dialog object lives until its window has answered.
    auto* watcher = new QFutureWatcher<ContentDialogResult>(owner);
    // The captured shared pointer is what keeps the dialog alive: it is released when the watcher
    // is deleted, after the answer or together with the owner. The connection is made before
    // setFuture so that a finish cannot be missed.
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, dialog] { watcher->deleteLater(); });
    watcher->setFuture(future);
    return future;
}

QFuture<bool> ShellColorModsDialogs::ShowMessageBox(QWidget* owner, const QString& text, const QString& title,
                                                    bool showCancel) {
    return MessageBox::ShowAsync(owner, text, title, showCancel);
}

QFuture<std::optional<LoadProfileWindowResult>> ShellColorModsDialogs::ShowLoadProfileWindow(
    QWidget* owner, const QStringList& names, const QString& title, const QString& loadText,
    const QString& loadStandardText, const QString& cancelText, OpenProfileLocationFunction openProfileLocation,
    DeleteProfileFunction deleteProfile) {
    auto* window = new LoadProfileWindow(names, title, loadText, loadStandardText, cancelText,
                                         std::move(openProfileLocation), std::move(deleteProfile), owner);
    // Nobody here keeps the pointer, so the window frees itself on closing; the caller deals only
    // with the future.
    window->setAttribute(Qt::WA_DeleteOnClose);
    return window->ShowAsync();
}

QFuture<std::optional<QString>> ShellColorModsDialogs::ShowApplyProfileWindow(
    QWidget* owner, const QStringList& names, const QString& title, const QString& applyText,
    const QString& cancelText, OpenProfileLocationFunction openProfileLocation, DeleteProfileFunction deleteProfile) {
    auto* window = new ApplyProfileWindow(names, title, applyText, cancelText, std::move(openProfileLocation),
                                          std::move(deleteProfile), owner);
    // As with the load window, closing frees it and the choice travels through the future.
    window->setAttribute(Qt::WA_DeleteOnClose);
    return window->ShowAsync();
}

void ShellColorModsDialogs::OpenFolder(const QUrl& folder) { QDesktopServices::openUrl(folder); }

}  // namespace tw
