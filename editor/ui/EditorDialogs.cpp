/*
 * Shows message boxes and file pickers without blocking the caller. Messages go straight to
 * MessageBox, while both pickers share ShowPicker and differ only in the file mode they pass. A
 * picker's answer travels through a promise held by the dialog's finished handler, so the future
 * completes when the dialog closes.
 */
#include "editor/ui/EditorDialogs.h"

#include <QFileDialog>
#include <QPromise>

#include <memory>

#include "app/ui/MessageBox.h"

namespace tw {

namespace {

QFuture<std::optional<QString>> ShowPicker(QWidget* owner, const QString& title, const QString& startFolder,
                                           QFileDialog::FileMode mode) {
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    QFuture<std::optional<QString>> future = promise->future();
    auto* dialog = new QFileDialog(owner, title, startFolder);
    // The deletion is deferred to the event loop, so the finished handler can still read the
    // selection.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(mode);
    if (mode == QFileDialog::Directory) {
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        // "*.*" would hide names without a dot here.
        dialog->setNameFilter(QStringLiteral("All Files (*)"));
    }
    // The captured copy keeps the promise alive after this function returns. A cancel also arrives
    // here and yields nothing. If the dialog is destroyed unfinished, the promise goes with it and
    // the future ends cancelled.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [promise, dialog](int result) {
        const QStringList chosen = dialog->selectedFiles();
        promise->addResult(result == QDialog::Accepted && !chosen.isEmpty() ? std::optional(chosen.first())
                                                                             : std::nullopt);
        promise->finish();
    });
    dialog->open();
    return future;
}

}  // namespace

QFuture<bool> ShellEditorDialogs::ShowMessage(QWidget* owner, const QString& text, const QString& title,
                                              bool showCancel) {
    return MessageBox::ShowAsync(owner, text, title, showCancel);
}

QFuture<std::optional<QString>> ShellEditorDialogs::PickFile(QWidget* owner, const QString& title,
                                                             const QString& startFolder) {
    return ShowPicker(owner, title, startFolder, QFileDialog::ExistingFile);
}

QFuture<std::optional<QString>> ShellEditorDialogs::PickFolder(QWidget* owner, const QString& title,
                                                               const QString& startFolder) {
    return ShowPicker(owner, title, startFolder, QFileDialog::Directory);
}

}  // namespace tw
