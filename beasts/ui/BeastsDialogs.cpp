#include "beasts/ui/BeastsDialogs.h"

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

void BeastsDialogs::PickIcon(QWidget* owner, std::span<const std::uint8_t> atlasBytes,
                             std::function<void(std::optional<int>)> done) {
    auto* picker = new IconAtlasPickerWindow(atlasBytes, MinimapIconGame::Poe1, owner);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setWindowModality(Qt::WindowModal);
    QObject::connect(picker, &QDialog::finished, picker,
                     [picker, done = std::move(done)](int) { done(picker->Result()); });
    picker->open();
}

void BeastsDialogs::PickTier(QWidget*, BeastTierPickerWindow* picker,
                             std::function<void(std::optional<BeastTierPickResult>)> done) {
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setWindowModality(Qt::WindowModal);
    QObject::connect(picker, &QDialog::finished, picker,
                     [picker, done = std::move(done)](int) { done(picker->Result()); });
    picker->open();
}

}  // namespace tw
