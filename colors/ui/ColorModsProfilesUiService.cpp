/*
 * Runs saving, loading and deleting of colour-mod profiles as chains of futures. Save, load and
 * the list-based delete first read the profile names on a worker, then show one dialog after
 * another from inside Await handlers; the handlers share one promise and finish it on each way
 * out, so a new branch has to finish it too. DeleteProfileAsync goes through
 * DeleteProfileWithConfirmationAsync to TryDeleteProfileWithConfirmationAsync, which the load
 * window also calls. The store and the dialogs are held by reference and must outlive the service,
 * which is the context of these handlers.
 */
#include "colors/ui/ColorModsProfilesUiService.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <filesystem>
#include <memory>

#include "app/ui/ColorConvert.h"
#include "colors/StandardColorModsProfile.h"
#include "common/gametext/GameTextHelpers.h"
#include "common/tasks/BackgroundTask.h"
#include "core/base/AtomicFile.h"
#include "themes/TwThemeManager.h"

namespace tw {
namespace {

QString Css(TwColor color) { return ToStyleColor(color); }

// Calls then(result) on the context's thread once the future has finished;
// a failed future gives then nothing (std::nullopt).
template <typename T, typename F>
void Await(QFuture<T> future, QObject* context, F then) {
    // The context is both the watcher's parent and the receiver of the connection, so once the
    // context is destroyed the handler is dropped and then is not called. Whatever then captured
    // is released at that point.
    auto* watcher = new QFutureWatcher<T>(context);
    // Connected before setFuture, because a future that has already finished reports it soon after
    // being set and the signal must find its handler. The lambda is mutable so that then may
    // change its own captures.
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, then]() mutable {
        watcher->deleteLater();
        std::optional<T> value;
        try {
            // A cancelled or failed future can finish without a result, and asking it for one is
            // not allowed or rethrows. The count is checked first and exceptions are swallowed, so
            // value simply stays empty in those cases.
            if (watcher->future().resultCount() > 0) value = watcher->future().result();
        } catch (...) {
        }
        then(std::move(value));
    });
    watcher->setFuture(future);
}

// The counterpart of Await for futures without a value. then gets no hint of the outcome: it runs
// whether the future completed, failed or was cancelled, so use it only where the next step is the
// same in each case.
void AwaitVoid(QFuture<void> future, QObject* context, std::function<void()> then) {
    auto* watcher = new QFutureWatcher<void>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, then] {
        watcher->deleteLater();
        then();
    });
    watcher->setFuture(future);
}

// Turns the callbacks of RunInBackground into a QFuture that Await can take. A failing operation
// is not passed on as an error: the future completes normally with onFailure, so callers choose a
// value that reads as failure, such as false or an empty list.
template <typename T, typename Operation>
QFuture<T> OnWorker(QObject* context, Operation operation, T onFailure) {
    // QPromise can be moved but not copied, while both handlers need it, hence the shared pointer.
    // If the last copy goes away before finish was called, Qt cancels the future, and Await then
    // hands on nothing.
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    RunInBackground<T>(context, [operation](std::stop_token, const auto&) { return operation(); },
                       TaskHandlers<T>{.OnProgress = {},
                                       .OnCompleted = [promise](T value) {
                                           promise->addResult(std::move(value));
                                           promise->finish();
                                       },
                                       .OnFailed = [promise, onFailure](const VuVereZaz::TwError&) {
                                           promise->addResult(onFailure);
                                           promise->finish();
                                       },
                                       .OnCancelled = {}});
    return future;
}

// Gives nothing when the address does not resolve or the file cannot be opened. A file that opens
// but is empty still gives a value, an empty array, so callers that test the optional treat it as
// found.
std::optional<QByteArray> ReadEmbeddedAsset(const QString& uri) {
    const QString path = ResolveAssetAddress(uri);
    if (path.isEmpty()) return std::nullopt;
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

// Replaces the button's whole style sheet, so a call with false fully undoes an earlier highlight
// and no previous state has to be remembered.
void StyleNameButton(QPushButton* button, bool highlighted) {
    const TwThemePalette& palette = TwThemeManager::Current();
    button->setStyleSheet(QStringLiteral("QPushButton{color:%1; background-color:%2; border:1px solid %3;"
                                         " padding:8px 10px 8px 10px; text-align:left;}")
                              .arg(Css(palette.Text), Css(highlighted ? palette.ControlHoverBackground : palette.ControlBackground),
                                   Css(highlighted ? palette.FocusBorder : palette.Border)));
}

}  // namespace

// An empty readAsset is replaced by ReadEmbeddedAsset here, so the later code can call readAsset_
// without a test. download_ may stay empty and is tested before use.
ColorModsProfilesUiService::ColorModsProfilesUiService(const ProfilesStore& profilesStore, IColorModsDialogs& dialogs,
                                                       StandardProfileDownload download, AssetReader readAsset)
    : profilesStore_(profilesStore),
      dialogs_(dialogs),
      download_(std::move(download)),
      readAsset_(readAsset ? std::move(readAsset) : AssetReader(&ReadEmbeddedAsset)) {}

// The worker gets a pointer to the store instead of this service, so the store has to stay alive
// until the read ends. A failed read yields an empty list, which callers cannot tell from having
// no profiles.
QFuture<QStringList> ColorModsProfilesUiService::ProfileNamesAsync() {
    const ProfilesStore* store = &profilesStore_;
    return OnWorker<QStringList>(this, [store] { return store->GetProfileNames(); }, QStringList());
}

// Returns a widget without a parent, so the caller has to own it or hand it on. SaveProfileAsync
// later looks up the name box by its object name, which therefore must stay the same in both
// places.
QWidget* ColorModsProfilesUiService::BuildSaveProfileContent(const ColorModsTranslations& texts,
                                                             const QStringList& names) {
    const TwThemePalette& palette = TwThemeManager::Current();
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setSpacing(10);
    stack->setContentsMargins(0, 10, 0, 0);
    const auto label = [&](const QString& text, TwColor color, int bottom) {
        auto* l = new QLabel(text);
        // Plain text keeps Qt from guessing a format, so a translated text with angle brackets
        // appears as written instead of as markup.
        l->setTextFormat(Qt::PlainText);
        QFont font = l->font();
        font.setPixelSize(11);
        l->setFont(font);
        l->setStyleSheet(QStringLiteral("color:%1; margin-bottom:%2px;").arg(Css(color)).arg(bottom));
        return l;
    };
    stack->addWidget(label(texts.DialogProfileNameLabel, palette.Text, 3));
    auto* input = new QLineEdit;
    input->setObjectName(QStringLiteral("ProfileNameInput"));
    QFont inputFont = input->font();
    inputFont.setPixelSize(12);
    input->setFont(inputFont);
    input->setMinimumHeight(35);
    input->setPlaceholderText(texts.WatermarkEnterProfileName);
    input->setStyleSheet(QStringLiteral("QLineEdit{color:%1; background-color:%2; border:1px solid %3; padding:10px;}")
                             .arg(Css(palette.Text), Css(palette.PanelBackground), Css(palette.Border)));
    stack->addWidget(input);
    // Without names the content ends after the input box: no separator, no heading and no scroll
    // area. A failed read of the names looks the same, and saving under a typed name still works.
    if (!names.isEmpty()) {
        auto* separator = new QFrame;
        separator->setFixedHeight(1);
        separator->setStyleSheet(QStringLiteral("background-color:%1; margin:5px 0px 5px 0px;").arg(Css(palette.Border)));
        stack->addWidget(separator);
        stack->addWidget(label(texts.DialogExistingProfilesLabel, palette.MutedText, 5));
        auto* scroll = new QScrollArea;
        scroll->setMaximumHeight(150);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* list = new QWidget;
        list->setObjectName(QStringLiteral("ExistingProfilesList"));
        list->setAttribute(Qt::WA_StyledBackground);
        // The id selector limits the background to the list widget itself. A bare rule would also
        // reach the buttons inside it.
        list->setStyleSheet(QStringLiteral("#ExistingProfilesList{background-color:%1;}").arg(Css(palette.PanelBackground)));
        auto* buttons = new QVBoxLayout(list);
        buttons->setSpacing(2);
        buttons->setContentsMargins(0, 0, 0, 0);
        for (const QString& name : names) {
            auto* button = new QPushButton(name);
            button->setProperty("tag", name);
            // Push buttons inside a dialog are auto-default unless told otherwise, so Enter in the
            // name box could click a profile button and overwrite the typed name.
            button->setAutoDefault(false);
            StyleNameButton(button, false);
            // Raw pointers are enough here: the input, the list and the button all end up under
            // the same content widget, and the connection ends with the button.
            QObject::connect(button, &QPushButton::clicked, button, [input, list, button, name] {
                input->setText(name);
                // Restyles each button in the list, which clears the former highlight without
                // storing which one it was. With A, B and C and a click on B, A and C get the
                // normal look and B the highlighted one.
                for (auto* other : list->findChildren<QPushButton*>()) StyleNameButton(other, other == button);
            });
            buttons->addWidget(button);
        }
        // The stretch takes up spare height, so a short list keeps its buttons together at the
        // top.
        buttons->addStretch(1);
        scroll->setWidget(list);
        stack->addWidget(scroll);
    }
    return content;
}

// Returns a list without a parent, for the caller to own. QListWidget allows a single selection by
// default, so the caller finds at most one selected item, and the item's text is the profile name.
QListWidget* ColorModsProfilesUiService::BuildDeleteProfileList(const QStringList& names) {
    const TwThemePalette& palette = TwThemeManager::Current();
    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("DeleteProfileListBox"));
    QFont font = list->font();
    font.setPixelSize(12);
    list->setFont(font);
    list->setMinimumHeight(150);
    list->setStyleSheet(QStringLiteral("QListWidget{background-color:%1; border:1px solid %2; color:%3;}")
                            .arg(Css(palette.PanelBackground), Css(palette.Border), Css(palette.Text)));
    for (const QString& name : names) list->addItem(name);
    return list;
}

// Asks for a name, asks again if that profile exists, saves, and then reports the outcome in a
// message box. The future finishes after that last box is closed, or at the first step the user
// backs out of, and carries no word on whether anything was saved.
QFuture<void> ColorModsProfilesUiService::SaveProfileAsync(QWidget* owner, const ColorModsTranslations& texts,
                                                           std::function<std::vector<ColorModEntry>()> getCurrentList) {
    // The list is copied before the first dialog opens. Edits made while the dialogs are up do not
    // reach the saved profile, and getCurrentList is not called again. An empty list ends the
    // operation at once, without a dialog.
    const std::vector<ColorModEntry> list = getCurrentList();
    if (list.empty()) return QtFuture::makeReadyFuture();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    const auto done = [promise] { promise->finish(); };
    // The owner may be destroyed while a future is pending. The guarded pointer then turns null,
    // where a raw one would dangle in the later handlers.
    QPointer<QWidget> guardedOwner(owner);
    Await(ProfileNamesAsync(), this, [this, guardedOwner, texts, list, done](std::optional<QStringList> names) {
        // The result handler holds a copy of this pointer, which keeps the input box readable
        // after the dialog has closed. The deleter uses deleteLater because the last copy may go
        // while an event of the widget is still being handled.
        auto content = std::shared_ptr<QWidget>(BuildSaveProfileContent(texts, names.value_or(QStringList())),
                                                [](QWidget* widget) { widget->deleteLater(); });
        QPointer<QLineEdit> input = content->findChild<QLineEdit*>(QStringLiteral("ProfileNameInput"));
        const ColorModsContentDialogSpec spec{texts.DialogSaveProfileTitle, QPointer<QWidget>(content.get()),
                                              texts.DialogSavePrimary, texts.DialogCancel,
                                              ContentDialogButton::Primary, {}};
        Await(dialogs_.ShowContentDialog(guardedOwner, spec), this,
              [this, guardedOwner, texts, list, done, content, input](std::optional<ContentDialogResult> result) {
                  // An empty result, from a failed dialog future, also compares unequal to Primary
                  // and so counts as cancel. The input is checked because it can vanish together
                  // with the content.
                  if (result != ContentDialogResult::Primary || !input) return done();
                  // Trimmed before the blank check and before use: "  Maps " is looked up and
                  // saved as "Maps", and a name of spaces alone ends the operation without a
                  // message.
                  const QString name = input->text().trimmed();
                  if (IsBlank(name)) return done();
                  // Shared by the direct path and the confirmed overwrite. It captures everything
                  // by value because the overwrite answer arrives after this handler has returned.
                  const auto save = [this, guardedOwner, texts, list, done, name] {
                      const bool saved = profilesStore_.SaveProfile(name, list);
                      const QFuture<bool> shown =
                          saved ? dialogs_.ShowMessageBox(guardedOwner, texts.TextCurrentListSaved,
                                                          QStringLiteral("Done"), false)
                                : dialogs_.ShowMessageBox(
                                      guardedOwner,
                                      texts.TextErrorPrefix + QStringLiteral("Profile could not be saved: ") + name,
                                      texts.DialogSaveProfileTitle, false);
                      Await(shown, this, [done](std::optional<bool>) { done(); });
                  };
                  const std::optional<std::filesystem::path> path = profilesStore_.GetProfilePath(name);
                  std::error_code ec;
                  // The question is needed only for an existing file. When the store gives no path
                  // for the name, save is still called, so that SaveProfile decides and the user
                  // gets its outcome in a message.
                  if (!path || !std::filesystem::exists(*path, ec)) return save();
                  // For the name Maps the text is the translated prefix, then 'Maps' already
                  // exists., a blank line, and the overwrite text with a question mark.
                  const QString question = texts.DialogProfileAlreadyExistsContentPrefix + QStringLiteral(" '") + name +
                                           QStringLiteral("' already exists.\n\n") + texts.DialogOverwrite +
                                           QLatin1Char('?');
                  // Only an explicit yes overwrites. A no and a failed dialog both finish the
                  // promise and leave the existing profile as it was.
                  Await(dialogs_.ShowMessageBox(guardedOwner, question, texts.DialogProfileAlreadyExistsTitle, true),
                        this, [save, done](std::optional<bool> ok) {
                            if (ok.value_or(false)) return save();
                            done();
                        });
              });
    });
    return promise->future();
}

// Writes the standard profile on a worker and returns whether that worked. It does not look for an
// existing file first: each successful call replaces the content. The callbacks are copied into
// the operation, so the worker does not reach into this object.
QFuture<bool> ColorModsProfilesUiService::EnsureStandardProfileExistsAsync() {
    const ProfilesStore* store = &profilesStore_;
    const StandardProfileDownload download = download_;
    const AssetReader readAsset = readAsset_;
    return OnWorker<bool>(
        this,
        [store, download, readAsset]() -> bool {
            try {
                const std::optional<std::filesystem::path> path = store->GetProfilePath(StandardProfileName);
                if (!path) return false;
                std::filesystem::create_directories(path->parent_path());
                std::vector<std::uint8_t> bytes;
                // A result that is missing or fails IsUsableStandardProfile leaves bytes empty,
                // and that emptiness is what sends the code on to the built-in asset below.
                if (download) {
                    // A failing download (not one that yields nothing) ends here: false.
                    std::optional<std::vector<std::uint8_t>> downloaded = download();
                    if (downloaded && IsUsableStandardProfile(*downloaded)) bytes = std::move(*downloaded);
                }
                if (bytes.empty()) {
                    std::optional<QByteArray> asset;
                    // Tries the addresses in the order given and stops at the first one that can
                    // be read, so the order of StandardProfileAssetUris sets the preference.
                    for (const QString& uri : StandardProfileAssetUris()) {
                        if ((asset = readAsset(uri))) break;
                    }
                    if (!asset) return false;
                    bytes.assign(asset->begin(), asset->end());
                }
                VuVereZaz::WriteFileAtomically(*path, bytes);
                return true;
            } catch (...) {
                return false;
            }
        },
        false);
}

// Lets the user pick a profile and passes its name to loadProfile, which does the actual loading.
// The future finishes after loadProfile has returned, or when the user cancels.
QFuture<void> ColorModsProfilesUiService::LoadProfileAsync(QWidget* owner, const ColorModsTranslations& texts,
                                                           std::function<void(const QString&)> loadProfile) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    const auto done = [promise] { promise->finish(); };
    QPointer<QWidget> guardedOwner(owner);
    Await(ProfileNamesAsync(), this, [this, guardedOwner, texts, loadProfile, done](std::optional<QStringList> names) {
        // The flag says what to do if the standard profile cannot be written. It is true when
        // there were no profiles to offer, so the user at least gets the folder, and false when
        // the choice came from the load window.
        const auto loadStandard = [this, loadProfile, done](bool openFolderOnFailure) {
            Await(EnsureStandardProfileExistsAsync(), this,
                  [this, loadProfile, done, openFolderOnFailure](std::optional<bool> written) {
                      if (written.value_or(false)) {
                          loadProfile(StandardProfileName);
                      } else if (openFolderOnFailure) {
                          OpenProfilesFolder();
                      }
                      done();
                  });
        };
        // A failed read of the names is treated like an empty folder. Yes writes and loads the
        // standard profile; any other answer opens the profiles folder instead.
        if (!names || names->isEmpty()) {
            Await(dialogs_.ShowMessageBox(guardedOwner, texts.DialogNoProfilesContent, texts.DialogNoProfilesTitle, true),
                  this, [this, loadStandard, done](std::optional<bool> ok) {
                      if (ok.value_or(false)) return loadStandard(true);
                      OpenProfilesFolder();
                      done();
                  });
            return;
        }
        auto* self = this;
        // The two callbacks work while the window is open. Deletion returns a future of bool, so
        // the window can learn whether the profile is really gone.
        Await(dialogs_.ShowLoadProfileWindow(
                  guardedOwner, *names, texts.DialogLoadProfileTitle, texts.DialogLoadPrimary,
                  texts.TextLoadStandardProfile, texts.DialogCancel,
                  [self](const QString& name) { self->OpenProfileLocation(name); },
                  [self, guardedOwner, texts](const QString& name) {
                      return self->TryDeleteProfileWithConfirmationAsync(guardedOwner, texts, name);
                  }),
              this, [loadProfile, loadStandard, done](std::optional<std::optional<LoadProfileWindowResult>> result) {
                  // There are two levels of nothing: the outer one means the future gave no
                  // result, the inner one that the window returned no choice. Both have to be
                  // ruled out before the action is read.
                  if (!result || !*result) return done();
                  if ((*result)->Action == LoadProfileWindowAction::LoadStandard) return loadStandard(false);
                  loadProfile((*result)->ProfileName.value_or(QString()));
                  done();
              });
    });
    return promise->future();
}

// The result is true only when the user confirmed and the store reported the deletion. A profile
// without a path or file gives false at once, with no question asked.
QFuture<bool> ColorModsProfilesUiService::TryDeleteProfileWithConfirmationAsync(QWidget* owner,
                                                                                const ColorModsTranslations& texts,
                                                                                const QString& name) {
    const std::optional<std::filesystem::path> path = profilesStore_.GetProfilePath(name);
    std::error_code ec;
    if (!path || !std::filesystem::exists(*path, ec)) return QtFuture::makeReadyFuture(false);
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    const ColorModsContentDialogSpec spec{
        texts.DialogDeleteProfileTitle, texts.DialogDeleteProfileContentPrefix + QStringLiteral(" '") + name +
                                            QStringLiteral("'?"),
        texts.DialogDeletePrimary, texts.DialogCancel, ContentDialogButton::Close, {}};
    Await(dialogs_.ShowContentDialog(owner, spec), this, [this, promise, name](std::optional<ContentDialogResult> result) {
        // The order matters: && keeps DeleteProfile from running unless the primary button was the
        // answer.
        promise->addResult(result == ContentDialogResult::Primary && profilesStore_.DeleteProfile(name));
        promise->finish();
    });
    return promise->future();
}

// Drops the bool of the inner call. Callers learn that the attempt has ended, not whether the
// profile was deleted.
QFuture<void> ColorModsProfilesUiService::DeleteProfileWithConfirmationAsync(QWidget* owner,
                                                                             const ColorModsTranslations& texts,
                                                                             const QString& name) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    Await(TryDeleteProfileWithConfirmationAsync(owner, texts, name), this,
          [promise](std::optional<bool>) { promise->finish(); });
    return promise->future();
}

// Asks twice, first for the profile and then for confirmation, and then refreshes. With no names,
// no selection or a cancelled first dialog it finishes without calling refresh.
QFuture<void> ColorModsProfilesUiService::DeleteProfileAsync(QWidget* owner, const ColorModsTranslations& texts,
                                                             std::function<QFuture<void>()> refresh) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    const auto done = [promise] { promise->finish(); };
    QPointer<QWidget> guardedOwner(owner);
    Await(ProfileNamesAsync(), this, [this, guardedOwner, texts, refresh, done](std::optional<QStringList> names) {
        if (!names || names->isEmpty()) return done();
        auto list = std::shared_ptr<QListWidget>(BuildDeleteProfileList(*names),
                                                 [](QListWidget* widget) { widget->deleteLater(); });
        const ColorModsContentDialogSpec spec{texts.DialogDeleteProfileTitle, QPointer<QWidget>(list.get()),
                                              texts.DialogDeletePrimary, texts.DialogCancel,
                                              ContentDialogButton::Close, {}};
        Await(dialogs_.ShowContentDialog(guardedOwner, spec), this,
              [this, guardedOwner, texts, refresh, done, list](std::optional<ContentDialogResult> result) {
                  // The selection is read after the dialog has closed, which works because the
                  // handler's shared pointer keeps the list alive.
                  const QList<QListWidgetItem*> selected = list->selectedItems();
                  if (result != ContentDialogResult::Primary || selected.isEmpty()) return done();
                  // Chained so that refresh starts after the deletion has ended and the promise
                  // finishes after refresh has. refresh also runs when the second question was
                  // declined.
                  AwaitVoid(DeleteProfileWithConfirmationAsync(guardedOwner, texts, selected.front()->text()), this,
                            [this, refresh, done] { AwaitVoid(refresh(), this, done); });
              });
    });
    return promise->future();
}

// Opens the folder that holds the profile, not the file, and creates it if needed. Exceptions end
// here, because this is called straight from click handlers and window callbacks.
void ColorModsProfilesUiService::OpenProfileLocation(const QString& name) {
    try {
        const std::optional<std::filesystem::path> path = profilesStore_.GetProfilePath(name);
        if (!path || !path->has_parent_path()) return;
        std::error_code ec;
        std::filesystem::create_directories(path->parent_path(), ec);
        dialogs_.OpenFolder(QUrl::fromLocalFile(QString::fromStdString(path->parent_path().string())));
    } catch (...) {
    }
}

void ColorModsProfilesUiService::OpenProfilesFolder() {
    try {
        const std::filesystem::path folder = profilesStore_.GetProfilesDirectoryPath();
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        dialogs_.OpenFolder(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
    } catch (...) {
    }
}

// Both buttons end by closing the pop-up and calling stopListening, which pairs with the
// startListening call made before it is shown.
QWidget* ColorModsProfilesUiService::ShowProfileContextMenu(
    QListWidget* listBox, const QString& profileName, std::function<QFuture<bool>(const QString&)> deleteProfile,
    std::function<void(const QString&)> openLocation, QPoint position, const QString& deleteText,
    const QString& openLocationText, std::function<void()> startListening, std::function<void()> stopListening,
    std::function<QStringList()> getProfileNames) {
    const TwThemePalette& palette = TwThemeManager::Current();
    auto* popup = new QFrame(listBox, Qt::Popup);
    popup->setObjectName(QStringLiteral("ProfileContextMenu"));
    // Closing also deletes the pop-up, so the returned pointer is valid only while it is open.
    // Keep it in a QPointer, as CloseProfileContextMenu expects.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setMinimumWidth(100);
    popup->setStyleSheet(QStringLiteral("#ProfileContextMenu{background-color:%1;}").arg(Css(palette.PanelBackground)));
    auto* stack = new QVBoxLayout(popup);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // A width of 0 leaves the button at its natural width, which the location text uses; the
    // delete button is fixed at 120.
    const auto button = [&](const QString& text, TwColor color, int width) {
        auto* b = new QPushButton(text, popup);
        QFont font = b->font();
        font.setPixelSize(14);
        b->setFont(font);
        b->setFixedHeight(30);
        if (width > 0) b->setFixedWidth(width);
        b->setStyleSheet(QStringLiteral("QPushButton{color:%1; background-color:%2; border:1px solid %3; padding:0px;}")
                             .arg(Css(color), Css(palette.ControlBackground), Css(palette.Border)));
        stack->addWidget(b, 0, Qt::AlignHCenter);
        return b;
    };
    QPushButton* open = button(openLocationText, palette.AccentSecondary, 0);
    open->setObjectName(QStringLiteral("OpenLocationButton"));
    QPushButton* remove = button(deleteText, palette.Danger, 120);
    remove->setObjectName(QStringLiteral("DeleteButton"));
    QPointer<QFrame> guarded(popup);
    QObject::connect(open, &QPushButton::clicked, popup, [guarded, openLocation, stopListening, profileName] {
        openLocation(profileName);
        if (guarded) guarded->close();
        stopListening();
    });
    QPointer<QListWidget> guardedList(listBox);
    QObject::connect(remove, &QPushButton::clicked, popup,
                     [this, guarded, guardedList, deleteProfile, getProfileNames, stopListening, profileName] {
                         // The service is the context here, not the pop-up. A confirmation dialog
                         // may close the pop-up before the answer comes, and the list still has to
                         // be refilled then.
                         Await(deleteProfile(profileName), this,
                               [guarded, guardedList, getProfileNames, stopListening](std::optional<bool>) {
                                   // The names are read again whatever the answer was, so the list
                                   // shows what exists now. Each pointer is checked because either
                                   // widget may be gone by this time.
                                   if (guardedList) {
                                       guardedList->clear();
                                       guardedList->addItems(getProfileNames());
                                   }
                                   if (guarded) guarded->close();
                                   stopListening();
                               });
                     });
    // The position is relative to the list's viewport, while a pop-up is a window of its own and
    // is placed in screen coordinates.
    popup->move(listBox->viewport()->mapToGlobal(position));
    startListening();
    popup->show();
    return popup;
}

// Does nothing, and leaves stopListening uncalled, when the pop-up is already deleted or hidden.
// Otherwise the slot is emptied even if closing or stopListening throws, so a later call does not
// act on the same pop-up again.
void ColorModsProfilesUiService::CloseProfileContextMenu(QPointer<QWidget>& slot,
                                                         const std::function<void()>& stopListening) {
    if (!slot || !slot->isVisible()) return;
    try {
        slot->close();
        stopListening();
    } catch (...) {
    }
    slot.clear();
}

}  // namespace tw
