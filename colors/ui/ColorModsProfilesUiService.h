// The user-facing side of colour-mod profiles: save the current list under a
// name (asking before replacing), load one through the picker (or the
// standard profile), delete with a confirmation, open the profiles folder,
// and the small pop-up menu of a profile list. Dialogs go through
// IColorModsDialogs. Every operation starts on the UI thread and returns a
// future that completes when it has ended; the profile names and the
// standard profile's download are read on a worker.
//
// The standard profile comes from the host's download when that yields a
// usable list (at most 4 MiB, readable), else from the built-in asset; it is
// written atomically.
#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "colors/ColorModEntry.h"
#include "colors/ColorModsStores.h"
#include "colors/ColorModsTexts.h"
#include "colors/ui/ColorModsDialogs.h"

class QListWidget;
class QWidget;

namespace tw {

using StandardProfileDownload = std::function<std::optional<std::vector<std::uint8_t>>()>;  // blocks
// The built-in asset's bytes at an address, or nothing when there is none.
using AssetReader = std::function<std::optional<QByteArray>(const QString& uri)>;

class ColorModsProfilesUiService : public QObject {
    Q_OBJECT
public:
    inline static const QString StandardProfileName = QStringLiteral("POE1_standard_color_mods");

    // download may be empty (no main window). The asset reader defaults to
    // the embedded resources.
    ColorModsProfilesUiService(const ProfilesStore& profilesStore, IColorModsDialogs& dialogs,
                               StandardProfileDownload download, AssetReader readAsset = {});

    QFuture<void> SaveProfileAsync(QWidget* owner, const ColorModsTranslations& texts,
                                   std::function<std::vector<ColorModEntry>()> getCurrentList);
    QFuture<void> LoadProfileAsync(QWidget* owner, const ColorModsTranslations& texts,
                                   std::function<void(const QString&)> loadProfile);
    QFuture<bool> EnsureStandardProfileExistsAsync();
    QFuture<void> DeleteProfileAsync(QWidget* owner, const ColorModsTranslations& texts,
                                     std::function<QFuture<void>()> refresh);
    QFuture<void> DeleteProfileWithConfirmationAsync(QWidget* owner, const ColorModsTranslations& texts,
                                                     const QString& name);
    QFuture<bool> TryDeleteProfileWithConfirmationAsync(QWidget* owner, const ColorModsTranslations& texts,
                                                        const QString& name);
    void OpenProfileLocation(const QString& name);
    void OpenProfilesFolder();

    // A pop-up with "open location" and "delete" buttons at the position on
    // the list; returns it open.
    QWidget* ShowProfileContextMenu(QListWidget* listBox, const QString& profileName,
                                    std::function<QFuture<bool>(const QString&)> deleteProfile,
                                    std::function<void(const QString&)> openLocation, QPoint position,
                                    const QString& deleteText, const QString& openLocationText,
                                    std::function<void()> startListening, std::function<void()> stopListening,
                                    std::function<QStringList()> getProfileNames);
    static void CloseProfileContextMenu(QPointer<QWidget>& slot, const std::function<void()>& stopListening);

    // The save dialog's content: the name box "ProfileNameInput" and, with
    // names, the buttons of "ExistingProfilesList"; a click fills the box and
    // highlights that button only.
    static QWidget* BuildSaveProfileContent(const ColorModsTranslations& texts, const QStringList& names);
    static QListWidget* BuildDeleteProfileList(const QStringList& names);

private:
    QFuture<QStringList> ProfileNamesAsync();

    const ProfilesStore& profilesStore_;
    IColorModsDialogs& dialogs_;
    StandardProfileDownload download_;
    AssetReader readAsset_;
};

}  // namespace tw
