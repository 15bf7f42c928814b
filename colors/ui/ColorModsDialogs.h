// The dialogs and the folder opener the colour-mods profile service uses, as
// one seam: the shell's ContentDialog, MessageBox and the load picker in the
// product, a scripted fake in tests. UI thread only.
#pragma once

#include <QFuture>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <variant>

#include "app/ui/ContentDialog.h"
#include "colors/ui/ProfilePickerWindows.h"

namespace tw {

struct ColorModsContentDialogSpec {
    QString Title;
    std::variant<QString, QPointer<QWidget>> Content;
    QString PrimaryButtonText;
    QString CloseButtonText;
    ContentDialogButton DefaultButton = ContentDialogButton::None;
    QString SecondaryButtonText;  // none when empty
};

class IColorModsDialogs {
public:
    virtual ~IColorModsDialogs() = default;
    virtual QFuture<ContentDialogResult> ShowContentDialog(QWidget* owner, const ColorModsContentDialogSpec& spec) = 0;
    // True for OK only.
    virtual QFuture<bool> ShowMessageBox(QWidget* owner, const QString& text, const QString& title,
                                         bool showCancel) = 0;
    virtual QFuture<std::optional<LoadProfileWindowResult>> ShowLoadProfileWindow(
        QWidget* owner, const QStringList& names, const QString& title, const QString& loadText,
        const QString& loadStandardText, const QString& cancelText, OpenProfileLocationFunction openProfileLocation,
        DeleteProfileFunction deleteProfile) = 0;
    // The name chosen in ApplyProfileWindow, or none.
    virtual QFuture<std::optional<QString>> ShowApplyProfileWindow(QWidget* owner, const QStringList& names,
                                                                   const QString& title, const QString& applyText,
                                                                   const QString& cancelText,
                                                                   OpenProfileLocationFunction openProfileLocation,
                                                                   DeleteProfileFunction deleteProfile) = 0;
    // The desktop's default handler for the folder or file; never a command line.
    virtual void OpenFolder(const QUrl& folder) = 0;
};

class ShellColorModsDialogs final : public IColorModsDialogs {
public:
    QFuture<ContentDialogResult> ShowContentDialog(QWidget* owner, const ColorModsContentDialogSpec& spec) override;
    QFuture<bool> ShowMessageBox(QWidget* owner, const QString& text, const QString& title, bool showCancel) override;
    QFuture<std::optional<LoadProfileWindowResult>> ShowLoadProfileWindow(
        QWidget* owner, const QStringList& names, const QString& title, const QString& loadText,
        const QString& loadStandardText, const QString& cancelText, OpenProfileLocationFunction openProfileLocation,
        DeleteProfileFunction deleteProfile) override;
    QFuture<std::optional<QString>> ShowApplyProfileWindow(QWidget* owner, const QStringList& names,
                                                           const QString& title, const QString& applyText,
                                                           const QString& cancelText,
                                                           OpenProfileLocationFunction openProfileLocation,
                                                           DeleteProfileFunction deleteProfile) override;
    void OpenFolder(const QUrl& folder) override;
};

}  // namespace tw
