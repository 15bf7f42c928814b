// The two small modal windows that pick a saved colour-mod profile by name:
// ApplyProfileWindow (apply a whole profile) and LoadProfileWindow (load one
// into the list, or take the standard profile). They know nothing of files:
// names, texts and the open-location and delete actions are handed in.
// 520 × 330, frameless, window-modal over the owner and not in the task bar;
// the result comes as a future, with no nested event loop. The top bar drags
// the window and its close button is Cancel. A right click on a name offers
// "Open Location" and "Delete". UI thread only.
#pragma once

#include <QDialog>
#include <QFuture>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "app/ui/BarDrag.h"

class QLabel;
class QListWidget;

class QPushButton;

namespace tw {

using OpenProfileLocationFunction = std::function<void(const QString& name)>;
// Completes with true when the profile was deleted (it asks the user itself).
using DeleteProfileFunction = std::function<QFuture<bool>(const QString& name)>;

enum class LoadProfileWindowAction { LoadProfile = 0, LoadStandard = 1 };

struct LoadProfileWindowResult {
    LoadProfileWindowAction Action = LoadProfileWindowAction::LoadProfile;
    std::optional<QString> ProfileName;  // none for LoadStandard

    // "LoadProfileWindowResult { Action = LoadProfile, ProfileName = Alpha }"
    QString ToString() const;
    friend bool operator==(const LoadProfileWindowResult&, const LoadProfileWindowResult&) = default;
};

// The layout and behaviour both windows share.
class ProfilePickerWindow : public QDialog {
    Q_OBJECT
public:
    // The named parts.
    QWidget* TopBar = nullptr;
    QLabel* TitleText = nullptr;
    QPushButton* CloseButton = nullptr;
    QListWidget* ProfileListBox = nullptr;
    QPushButton* CancelButton = nullptr;

    // The right-click menu: at the pointer position relative to the list
    // (none for a keyboard request). The menu stays open until chosen or closed.
    void ProfileListBox_ContextRequested(std::optional<QPoint> position);
    QMenu* ContextMenu() const { return contextMenu_; }

protected:
    ProfilePickerWindow(const QStringList& profileNames, const QString& title, const QString& cancelText,
                        OpenProfileLocationFunction openProfileLocation, DeleteProfileFunction deleteProfile,
                        QWidget* owner);

    QPushButton* AddMainButton(const QString& name, const QString& text);
    void PlaceOverOwner();
    std::optional<QString> SelectedName() const;
    virtual void SelectionChanged() = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(class QKeyEvent* event) override;

    QWidget* bottomRow_ = nullptr;

private:
    void DeleteFromMenu(const QString& name);

    OpenProfileLocationFunction openProfileLocation_;
    DeleteProfileFunction deleteProfile_;
    QPointer<QMenu> contextMenu_;
    BarDrag barDrag_;
};

class ApplyProfileWindow final : public ProfilePickerWindow {
    Q_OBJECT
public:
    ApplyProfileWindow(const QStringList& profileNames, const QString& title, const QString& applyText,
                       const QString& cancelText, OpenProfileLocationFunction openProfileLocation,
                       DeleteProfileFunction deleteProfile, QWidget* owner = nullptr);

    QPushButton* ApplyButton = nullptr;

    // Shows the window modally over its owner; completes with the chosen
    // name, or none when it was cancelled or closed.
    QFuture<std::optional<QString>> ShowAsync();

    void ApplyButton_Click();
    void CancelButton_Click();

private:
    void SelectionChanged() override;
    std::optional<QString> result_;
};

class LoadProfileWindow final : public ProfilePickerWindow {
    Q_OBJECT
public:
    LoadProfileWindow(const QStringList& profileNames, const QString& title, const QString& loadText,
                      const QString& loadStandardText, const QString& cancelText,
                      OpenProfileLocationFunction openProfileLocation, DeleteProfileFunction deleteProfile,
                      QWidget* owner = nullptr);

    QPushButton* LoadButton = nullptr;
    QPushButton* LoadStandardButton = nullptr;

    QFuture<std::optional<LoadProfileWindowResult>> ShowAsync();

    void LoadButton_Click();
    void LoadStandardButton_Click();
    void CancelButton_Click();

private:
    void SelectionChanged() override;
    std::optional<LoadProfileWindowResult> result_;
};

}  // namespace tw
