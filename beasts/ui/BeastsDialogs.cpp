/*
 * Shows each question of the beasts window without blocking and hands the answer to the done
 * callback later. The message and content dialogs continue on the owner and call done only while a
 * QPointer to it is still set, so a callback that uses the window can't run once the window is
 * destroyed. The two pickers report through QDialog::finished instead and delete themselves on
 * close, so a caller must not keep a picker pointer beyond done.
 */
#include "beasts/ui/BeastsDialogs.h"

#include "app/ui/ContentDialog.h"
#include "app/ui/MessageBox.h"
#include "minimapicons/ui/IconAtlasPickerWindow.h"

#include <QPointer>

namespace tw {

void BeastsDialogs::Confirm(QWidget* owner, const QString& message, const QString& title,
                            std::function<void(bool)> done) {
    QPointer<QWidget> guard(owner);
    MessageBox::ShowAsync(owner, message, title, true).then(owner, [guard, done = std::move(done)](bool ok) {
        if (guard) done(ok);
    });
}

void BeastsDialogs::Notice(QWidget* owner, const QString& message, const QString& title, std::function<void()> done) {
    QPointer<QWidget> guard(owner);
    MessageBox::ShowAsync(owner, message, title, false).then(owner, [guard, done = std::move(done)](bool) {
        if (guard) done();
    });
}

void BeastsDialogs::ShowContent(QWidget* owner, const QString& title, QWidget* content, const QString& primaryText,
                                const QString& closeText, std::function<void(bool)> done) {
    // The dialog owns the content and lives until done has read it.
    auto dialog = std::make_shared<ContentDialog>();
    dialog->Title = title;
    dialog->Content = QPointer<QWidget>(content);
    dialog->PrimaryButtonText = primaryText;
    dialog->CloseButtonText = closeText;
    dialog->DefaultButton = ContentDialogButton::Primary;
    QPointer<QWidget> guard(owner);
    dialog->ShowAsync(owner).then(owner, [guard, dialog, done = std::move(done)](ContentDialogResult result) {
        // Any result other than the primary button counts as false.
        if (guard) done(result == ContentDialogResult::Primary);
    });
}

void BeastsDialogs::PickIcon(QWidget* owner, std::span<const std::uint8_t> atlasBytes,
                             std::function<void(std::optional<int>)> done) {
    auto* picker = new IconAtlasPickerWindow(atlasBytes, MinimapIconGame::Poe1, owner);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setWindowModality(Qt::WindowModal);
    // Deletion on close is deferred to the event loop, so the picker still exists when finished
    // fires and Result() can be read.
    QObject::connect(picker, &QDialog::finished, picker,
                     [picker, done = std::move(done)](int) { done(picker->Result()); });
    picker->open();
}

void BeastsDialogs::PickTier(QWidget*, BeastTierPickerWindow* picker,
                             std::function<void(std::optional<BeastTierPickResult>)> done) {
    // Window modality follows the picker's own parent, so the owner passed in plays no part here.
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setWindowModality(Qt::WindowModal);
    QObject::connect(picker, &QDialog::finished, picker,
                     [picker, done = std::move(done)](int) { done(picker->Result()); });
    picker->open();
}

}  // namespace tw
