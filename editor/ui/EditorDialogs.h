// The boxes and pickers the editor shows, as one seam: the shell's message
// box and Qt's file dialogs in the product, scripted answers in tests.
// UI thread only; each call returns at once and its future completes when
// the user has answered.
#pragma once

#include <QFuture>
#include <QString>

#include <optional>

class QWidget;

namespace tw {

class IEditorDialogs {
public:
    virtual ~IEditorDialogs() = default;
    // True for OK only.
    virtual QFuture<bool> ShowMessage(QWidget* owner, const QString& text, const QString& title, bool showCancel) = 0;
    // One existing file of any type, starting in startFolder when it is not
    // empty; nothing when the user cancels.
    virtual QFuture<std::optional<QString>> PickFile(QWidget* owner, const QString& title,
                                                     const QString& startFolder) = 0;
    // One folder, starting in startFolder when it is not empty.
    virtual QFuture<std::optional<QString>> PickFolder(QWidget* owner, const QString& title,
                                                       const QString& startFolder) = 0;
};

class ShellEditorDialogs final : public IEditorDialogs {
public:
    QFuture<bool> ShowMessage(QWidget* owner, const QString& text, const QString& title, bool showCancel) override;
    QFuture<std::optional<QString>> PickFile(QWidget* owner, const QString& title, const QString& startFolder) override;
    QFuture<std::optional<QString>> PickFolder(QWidget* owner, const QString& title,
                                               const QString& startFolder) override;
};

}  // namespace tw
