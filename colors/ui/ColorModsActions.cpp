// The colour-mods window's actions: add, delete, Apply Color, Apply Profile,
// restore, new list with its backup, the profile buttons and the list file.
// Handlers run on the UI thread; the controllers' work runs on the pool and
// reaches the window back through the UI bridge. A colour operation (Apply
// Color, a predefined colour, a restore) is one at a time: the others are
// ignored while `_isApplyingColor` is set.
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "app/ui/App.h"
#include "app/ui/ColorConvert.h"
#include "colors/ColorModsSearchHelpers.h"
#include "colors/ui/ColorModsApplyUiHelpers.h"
#include "colors/ui/ColorModsUiBridge.h"
#include "colors/ui/ColorModsWindow.h"
#include "common/gametext/GameTextHelpers.h"
#include "common/strings/OrdinalIgnoreCase.h"
#include "common/tasks/BackgroundTask.h"
#include "common/log/MainLog.h"
#include "themes/TwThemeManager.h"

namespace tw {

namespace {

constexpr int kApplyErrorMilliseconds = 800;
// The restore's work starts this long after its spinner, so the spinner gets going first; without
// a label to spin on there is no wait.
constexpr int kRestoreSpinnerLeadMilliseconds = 50;
constexpr int kRestoredMilliseconds = 900;

// Entries whose file is given as "unknown" name no file to patch, so Apply Color leaves them out.
// Surrounding blanks and letter case don't matter.
bool IsUnknownFileName(const QString& name) { return EqualsOrdinalIgnoreCase(name.trimmed(), QStringLiteral("unknown")); }

// One action's end, shared by its continuations.
struct ActionEnd {
    QPromise<void> promise;
    // Started on construction, so the future a handler returns counts as running until Finish is
    // called or the last holder of this object lets go.
    ActionEnd() { promise.start(); }
    void Finish() {
        // A second call does nothing, so paths that meet may each end the action.
        if (!promise.future().isFinished()) promise.finish();
    }
};
using ActionEndPtr = std::shared_ptr<ActionEnd>;
ActionEndPtr NewEnd() { return std::make_shared<ActionEnd>(); }

// Runs `then` on the context's thread once the future has finished.
template <typename T, typename F>
void Await(const QFuture<T>& future, QObject* context, F then) {
    // then() is a non-const member and the parameter is const, hence the copy; both refer to the
    // same shared state.
    auto held = future;
    // Taking the QFuture rather than its value lets the continuation run after a failed future
    // too. A failure, or a finish without a result, then reaches the caller as an empty optional,
    // which callers treat like a refusal.
    held.then(context, [then = std::move(then)](QFuture<T> finished) mutable {
        std::optional<T> value;
        try {
            if (finished.resultCount() > 0) value = finished.result();
        } catch (...) {
        }
        ColorMods::RunGuarded([&] { then(std::move(value)); });
    });
}

void AwaitVoid(const QFuture<void>& future, QObject* context, std::function<void()> then) {
    auto held = future;
    // The finished future isn't looked at, so `then` also runs when the awaited work failed. The
    // profile buttons rely on this to be enabled again.
    held.then(context, [then = std::move(then)](QFuture<void>) { ColorMods::RunGuarded(then); });
}

// The delete and restore questions: the line's first 80 characters after the
// prefix, Close as the default button.
ColorModsContentDialogSpec LineQuestion(const QString& title, const QString& prefix, const QString& line,
                                        const QString& ending, const QString& primary, const QString& close) {
    ColorModsContentDialogSpec spec;
    spec.Title = title;
    spec.Content = prefix + QStringLiteral("\n\n") + line.left(80) + ending;
    spec.PrimaryButtonText = primary;
    spec.CloseButtonText = close;
    spec.DefaultButton = ContentDialogButton::Close;
    return spec;
}

// The first label under container that shows the line, or null.
QLabel* LineLabel(QWidget* container, const QString& line) {
    for (QLabel* label : container->findChildren<QLabel*>()) {
        if (label->text() == line) return label;
    }
    return nullptr;
}

bool SameLineAndFile(const ColorModEntry& a, const ColorModEntry& b) {
    // The identity of an entry in this window: line and file together, ignoring case. The same
    // line in two files is two entries, so lookups by line alone would hit the wrong one.
    return EqualsOrdinalIgnoreCase(a.Line, b.Line) && EqualsOrdinalIgnoreCase(a.FileName, b.FileName);
}

// The window's parts an action changes, reached from the controller's worker.
class WindowApplyView final : public IColorModsApplyView {
public:
    WindowApplyView(std::shared_ptr<ColorModsUiBridge> bridge, ColorMods* window,
                    std::function<void(ColorMods&)> reloadRows, std::function<void(ColorMods&)> switchToList)
        : bridge_(std::move(bridge)),
          window_(window),
          reloadRows_(std::move(reloadRows)),
          switchToList_(std::move(switchToList)) {}

    void SetStatusText(const QString& text, int fontSize) override {
        // The text is captured by value, because the change runs through the bridge and must not
        // refer to the worker's string. The widget is tested inside the change, where it is used.
        On([=](ColorMods& w) {
            if (!w.ProgressStatusText) return;
            w.ProgressStatusText->setText(text);
            // A size of 0 keeps the font the label already has.
            if (fontSize > 0) {
                QFont font = w.ProgressStatusText->font();
                font.setPixelSize(fontSize);
                w.ProgressStatusText->setFont(font);
            }
        });
    }
    void SetOverlayVisible(bool visible) override {
        On([visible](ColorMods& w) {
            if (!w.ProgressOverlay) return;
            w.ProgressOverlay->setVisible(visible);
            // Raised on each showing, since a widget added later would otherwise be stacked above
            // the overlay.
            if (visible) w.ProgressOverlay->raise();
        });
    }
    void SetSearchViewVisible(bool visible) override {
        On([visible](ColorMods& w) {
            if (w.ModsScrollViewer) w.ModsScrollViewer->setVisible(visible);
        });
    }
    void SwitchToListView() override { On(switchToList_); }
    void ReloadModsRows() override { On(reloadRows_); }

private:
    void On(std::function<void(ColorMods&)> change) {
        // The change captures the window pointer and its own function, not this view, so it
        // doesn't depend on the view's lifetime.
        ColorMods* window = window_;
        bridge_->Run([window, change = std::move(change)] { change(*window); });
    }

    std::shared_ptr<ColorModsUiBridge> bridge_;
    ColorMods* window_;  // alive while the bridge is open
    // Passed in because the refresh differs by action: Apply Color only reloads the rows, while
    // Apply Profile also applies the translation afterwards.
    std::function<void(ColorMods&)> reloadRows_;
    std::function<void(ColorMods&)> switchToList_;
};

// Runs operation(token) on the pool, holding the window's parts, and hands
// its result (or its failure) to then on the window's thread.
template <typename T, typename Operation>
void OnWorker(ColorMods* window, const std::shared_ptr<ColorModsUiBridge>& bridge, std::vector<BackgroundTask>& tasks,
              Operation operation,
              std::function<void(std::optional<T>, std::shared_ptr<const VuVereZaz::TwError>)> then) {
    // Counted before the pool starts it, so a closing window waits for it.
    auto work = std::make_shared<ColorModsUiBridge::Work>(bridge);
    // Ended tasks are dropped at each new start, so the vector doesn't grow with every action of a
    // long session.
    std::erase_if(tasks, [](const BackgroundTask& task) { return !task.IsRunning(); });
    tasks.push_back(RunInBackground<T>(
        window,
        [operation = std::move(operation), work](std::stop_token token, const auto&) mutable {
            // Moved from the closure into a local, so the count is given back as soon as the
            // operation returns or throws and not whenever the closure happens to be destroyed.
            // This is why the lambda is mutable.
            const std::shared_ptr<ColorModsUiBridge::Work> held = std::move(work);
            return operation(token);
        },
        TaskHandlers<T>{.OnProgress = {},
                        .OnCompleted =
                            [then](T value) { ColorMods::RunGuarded([&] { then(std::move(value), nullptr); }); },
                        .OnFailed =
                            [then](const VuVereZaz::TwError& error) {
                                // `then` gets either a value with a null error or no value with
                                // the error, so testing the error pointer is enough to tell the
                                // two apart.
                                auto failure = std::make_shared<const VuVereZaz::TwError>(error);
                                ColorMods::RunGuarded([&] { then(std::nullopt, failure); });
                            },
                        .OnCancelled = {}}));
}

}  // namespace

// Writes the failure to the log and hands it to the application's handler. The exception is
// rethrown to get at its text; one that doesn't derive from std::exception is logged as "unknown
// failure" but passed on all the same.
void ColorMods::ReportFailure(std::exception_ptr failure) {
    std::string what = "unknown failure";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    MainWindowLog::AppendTwCoreLog("Colour mods: " + what);
    if (App* app = App::Current()) app->HandleFailure(failure);
}

// The outer frame of the window's slots and continuations. An exception must not escape into Qt's
// event loop, which can't carry it, so it ends here in ReportFailure.
void ColorMods::RunGuarded(const std::function<void()>& action) {
    try {
        action();
    } catch (...) {
        ReportFailure(std::current_exception());
    }
}

void ColorMods::ConnectActions() {
    // Made before a button is connected, because the actions hand this bridge to their worker and
    // view.
    uiBridge_ = std::make_shared<ColorModsUiBridge>(this);
    // Wraps an action in a lambda without parameters, so the checked flag of clicked() is dropped,
    // and the future the handler returns is ignored. An exception thrown before the handler
    // returns goes to ReportFailure.
    const auto guarded = [](auto&& action) {
        return [action]() { RunGuarded(action); };
    };
    if (ApplyColorButton)
        connect(ApplyColorButton, &QPushButton::clicked, this, guarded([this] { ApplyColor_Click(); }));
    if (ApplyFullProfileButton) {
        connect(ApplyFullProfileButton, &QPushButton::clicked, this,
                guarded([this] { ApplyFullProfile_Click(ApplyFullProfileButton); }));
    }
    if (NewListButton) connect(NewListButton, &QPushButton::clicked, this, guarded([this] { NewListButton_Click(); }));
    if (SaveProfileButton) {
        connect(SaveProfileButton, &QPushButton::clicked, this, guarded([this] { SaveProfileButton_Click(); }));
    }
    if (LoadProfileButton) {
        connect(LoadProfileButton, &QPushButton::clicked, this,
                guarded([this] { LoadProfileButton_Click(LoadProfileButton); }));
    }
    if (DeleteProfileButton) {
        connect(DeleteProfileButton, &QPushButton::clicked, this,
                guarded([this] { DeleteProfileButton_Click(DeleteProfileButton); }));
    }
    if (OpenJsonButton) connect(OpenJsonButton, &QPushButton::clicked, this, guarded([this] { OpenColorModsJson_Click(); }));
}

// The UI thread's own counterpart of WindowApplyView::SetStatusText, with the same rule: a size of
// 0 or less leaves the font as it is.
void ColorMods::SetProgressStatus(const QString& text, int fontSize) {
    if (!ProgressStatusText) return;
    ProgressStatusText->setText(text);
    if (fontSize > 0) {
        QFont font = ProgressStatusText->font();
        font.setPixelSize(fontSize);
        ProgressStatusText->setFont(font);
    }
}

// Changes which view is shown and clears its filter, but doesn't rebuild the rows. The add and
// new-list actions therefore call ReloadModsRows after it.
void ColorMods::SwitchToListView() {
    _isViewingList = true;
    _listViewFilterText.clear();
    if (ModsListBox) ModsListBox->setVisible(true);
    if (ModsScrollViewer) ModsScrollViewer->setVisible(false);
}

void ColorMods::SelectEntryRow(const ColorModEntry& entry) {
    if (!ModsListBox) return;
    // A row's index in _modsRows is also its index in the list widget; the two must be filled in
    // step. AsItem gives null for rows that hold no entry. To find a newly added entry,
    // ReloadModsRows has to run first.
    for (std::size_t i = 0; i < _modsRows.size(); ++i) {
        const ModsRow::Item* item = _modsRows[i].AsItem();
        if (!item || !SameLineAndFile(item->Entry, entry)) continue;
        ModsListBox->clearSelection();
        if (QListWidgetItem* row = ModsListBox->item(int(i))) {
            row->setSelected(true);
            ModsListBox->scrollToItem(row);
        }
        return;
    }
}

void ColorMods::StopInlineSpinner() {
    if (!_inlineSpinnerCts) return;
    // The stop has to be requested before the reset: destroying a stop source doesn't signal its
    // tokens, and the spinner would go on writing to the label.
    _inlineSpinnerCts->request_stop();
    _inlineSpinnerCts.reset();
}

// ---- add

void ColorMods::AddModLine_Click(const QString& modLine, const QString& fileName) {
    if (IsBlank(modLine) || IsBlank(fileName)) return;
    const QString clean = ColorModsSearchHelpers::ExtractCleanModText(modLine);
    // Tested again because cleaning can leave nothing of a line that wasn't blank.
    if (IsBlank(clean)) return;
    // The mapping is keyed by the cleaned text and the file together. A pair it doesn't hold gives
    // a null string, which the entry stores as an empty one.
    const QString statId = _searchState.SearchResultsStatIdMapping().value({clean, fileName}, QString());
    const ColorModEntry entry(clean, 255, 255, 255, fileName, false, statId.isNull() ? QStringLiteral("") : statId,
                              QStringLiteral(""));

    std::vector<ColorModEntry> list = _colorModsStore.Load();
    const auto held = std::find_if(list.begin(), list.end(), [&](const ColorModEntry& e) { return SameLineAndFile(e, entry); });
    // Only a pair of line and file that isn't in the list yet is stored. Otherwise the list stays
    // unsaved and the held entry is selected and marked instead.
    if (held == list.end()) {
        list.push_back(entry);
        _colorModsStore.Save(list);
        SwitchToListView();
        ApplyColorModsTranslation();
        if (SearchBox) {
            // Keeps clear() from emitting textChanged, so no handler of it reacts as if the user
            // had emptied the box.
            const QSignalBlocker quiet(SearchBox);
            SearchBox->clear();
        }
        ReloadModsRows();
        SelectEntryRow(entry);
        return;
    }
    // The notice goes on the row as it shows the held entry, whatever the case of the new line.
    const ColorModEntry existing = *held;
    SwitchToListView();
    ReloadModsRows();
    SelectEntryRow(existing);
    // Put off to the next pass of the event loop, so the notice goes on after the rebuilt rows are
    // in place. It looks the row up afresh instead of keeping a widget pointer across that gap.
    QTimer::singleShot(0, this, [this, existing] { ShowAlreadyAddedNotice(existing); });
}

void ColorMods::ShowAlreadyAddedNotice(const ColorModEntry& entry) {
    if (!ModsListBox) return;
    for (std::size_t i = 0; i < _modsRows.size(); ++i) {
        const ModsRow::Item* item = _modsRows[i].AsItem();
        if (!item || !SameLineAndFile(item->Entry, entry)) continue;
        QWidget* container = ModsListBox->itemWidget(ModsListBox->item(int(i)));
        if (!container) return;
        // The label is matched by its exact text. One that already carries the suffix no longer
        // matches, so the suffix isn't added twice.
        QLabel* label = LineLabel(container, entry.Line);
        if (!label) return;
        const QString text = label->text();
        const QString sheet = label->styleSheet();
        const QString notice = text + QString::fromLatin1(kAlreadyAddedSuffix);
        label->setText(notice);
        label->setStyleSheet(QStringLiteral("color:%1;background:transparent;")
                                 .arg(ToStyleColor(TwThemeManager::Current().Accent)));
        QPointer<QLabel> guard = label;
        // The label is the timer's context, so the restore is dropped if a reload destroys the
        // label first.
        QTimer::singleShot(kAlreadyAddedMilliseconds, label, [guard, text, sheet, notice] {
            // Text that changed in the meantime belongs to someone else and is left alone; the old
            // text and style return only while the notice still stands.
            if (!guard || guard->text() != notice) return;
            guard->setText(text);
            guard->setStyleSheet(sheet);
        });
        return;
    }
}

// ---- delete

QFuture<void> ColorMods::DeleteModLine_Click(const ColorModEntry& entry) {
    if (IsBlank(entry.Line)) return QtFuture::makeReadyFuture();
    const ColorModsContentDialogSpec spec =
        LineQuestion(_t.DialogConfirmDeleteTitle, _t.DialogConfirmDeleteContentPrefix, entry.Line,
                     QStringLiteral("..."), _t.DialogConfirmDeletePrimary, _t.DialogConfirmDeleteCancel);
    auto end = NewEnd();
    Await(dialogs_->ShowContentDialog(this, spec), this, [this, entry, end](std::optional<ContentDialogResult> result) {
        // An empty result, from a dialog that failed, compares unequal to Primary and so deletes
        // nothing.
        if (result == ContentDialogResult::Primary) {
            // Loaded after the answer, not before the question, so changes made to the list while
            // the dialog was open aren't overwritten by the save.
            std::vector<ColorModEntry> list = _colorModsStore.Load();
            // The pressed row's own entry, not the first of that text in any file.
            const auto found =
                std::find_if(list.begin(), list.end(), [&](const ColorModEntry& e) { return SameLineAndFile(e, entry); });
            // An entry that has gone in the meantime is no error: nothing is saved and the action
            // simply ends.
            if (found != list.end()) {
                list.erase(found);
                _colorModsStore.Save(list);
                ReloadModsRows();
            }
        }
        end->Finish();
    });
    return end->promise.future();
}

// ---- Apply Color

QFuture<void> ColorMods::ApplyColor_Click() {
    // One colour operation at a time: the stores and the session's queue expect one caller.
    if (_isApplyingColor || !ModsListBox || ModsListBox->selectedItems().isEmpty()) return QtFuture::makeReadyFuture();
    std::vector<ColorModEntry> chosen;
    for (QListWidgetItem* selected : ModsListBox->selectedItems()) {
        const int row = ModsListBox->row(selected);
        // Guards the index into _modsRows in case the widget and the rows don't match.
        if (row < 0 || row >= int(_modsRows.size())) continue;
        const ModsRow::Item* item = _modsRows[std::size_t(row)].AsItem();
        if (!item) continue;
        const ColorModEntry& e = item->Entry;
        if (e.IsDisabled || IsBlank(e.Line) || IsBlank(e.FileName) || IsUnknownFileName(e.FileName)) continue;
        // Copied, since the worker outlives this call and ReloadModsRows may replace the rows
        // while it runs.
        chosen.push_back(e);
    }
    if (chosen.empty()) return QtFuture::makeReadyFuture();

    if (_recentColorsController->TryAdd(red, green, blue)) UpdateRecentColorsUI();
    StopInlineSpinner();
    // Set after the last early return, because from here on only `finish` clears it. A return
    // added below this line without calling `finish` would block further colour operations.
    _isApplyingColor = true;

    QPointer<QLabel> rowText;
    QString rowTextBefore;
    QLabel* block = nullptr;
    QString blockText;
    // A single chosen entry shows its progress in its own row. With several, or when the row's
    // label can't be found, the overlay shows the count instead.
    if (chosen.size() == 1 && ColorModsApplyUiHelpers::TryGetSingleSelectedItemTextBlock(ModsListBox, block, blockText)) {
        rowText = block;
        rowTextBefore = blockText;
        // A new stop source for each spinner; the previous one was stopped above and its tokens
        // stay stopped.
        _inlineSpinnerCts.emplace();
        block->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(CurrentColor().name()));
        // The spinner builds its frames from the saved text, not from the label, which already
        // shows an earlier frame. The QPointer in the writer covers a row that is rebuilt
        // meanwhile.
        ColorModsApplyUiHelpers::StartInlineSpinnerAsync(
            block, [blockText] { return blockText; },
            [rowText](const QString& text) {
                if (rowText) rowText->setText(text);
            },
            _inlineSpinnerCts->get_token());
    } else {
        ColorModsApplyUiHelpers::ShowApplyOverlayAsync(ProgressOverlay, ProgressStatusText, int(chosen.size()));
    }

    // The colour is fixed at the press, so changing the picker during the run doesn't alter what
    // is applied.
    const std::uint8_t r = red, g = green, b = blue;
    auto view = std::make_shared<WindowApplyView>(
        uiBridge_, this, [](ColorMods& w) { w.ReloadModsRows(); }, [](ColorMods& w) { w.SwitchToListView(); });
    ColorModsSelectedTexts texts;
    texts.ColorApplied = [this] { return _t.TextColorApplied; };
    texts.GgpkIndexNotLoaded = [this] { return _t.TextGgpkIndexNotLoaded; };
    auto end = NewEnd();
    const auto finish = [this, rowText, rowTextBefore, end](bool wrote) {
        // The spinner is stopped before the text goes back, or its next frame could overwrite the
        // restored line. If the row was rebuilt, rowText is null and there is nothing to put back.
        StopInlineSpinner();
        if (rowText && !rowTextBefore.isEmpty()) rowText->setText(rowTextBefore);
        _isApplyingColor = false;
        // Only a written flush switches the standard colour mods off.
        if (wrote) emit CustomColorModsApplied();
        end->Finish();
    };
    // The worker gets the plain controller pointer; the Work counted in OnWorker makes a closing
    // window wait, which keeps the controller alive during the run.
    ColorModsApplyController* controller = _applyController.get();
    OnWorker<bool>(
        this, uiBridge_, actionTasks_,
        [controller, chosen, r, g, b, view, texts](std::stop_token token) {
            return controller->ApplyColorToSelectedAsync(chosen, r, g, b, QString::fromLatin1(StatDescriptionsPath),
                                                         *view, texts, token);
        },
        [this, finish](std::optional<bool> wrote, std::shared_ptr<const VuVereZaz::TwError> error) {
            if (!error) return finish(wrote.value_or(false));
            // Shown for one row too: the spinner alone would say nothing.
            SetProgressStatus(_t.TextErrorPrefix + QString::fromStdString(error->Message()), 0);
            if (ProgressOverlay) {
                ProgressOverlay->setVisible(true);
                ProgressOverlay->raise();
            }
            // `finish` waits until the message has been shown for 800 ms, so the flag stays set
            // and no other colour operation can take over the overlay in that time.
            QTimer::singleShot(kApplyErrorMilliseconds, this, [this, finish] {
                if (ProgressOverlay) ProgressOverlay->setVisible(false);
                finish(false);
            });
        });
    return end->promise.future();
}

// ---- Apply Profile

QFuture<void> ColorMods::ApplyFullProfile_Click(QObject* sender) {
    // A QPointer, because dialogs and workers lie between disabling the button and enabling it,
    // and the button may be gone by then.
    QPointer<QPushButton> button = qobject_cast<QPushButton*>(sender);
    if (button) button->setEnabled(false);
    auto end = NewEnd();
    const auto finish = [button, end] {
        if (button) button->setEnabled(true);
        end->Finish();
    };
    const ProfilesStore* profiles = &_profilesStore;
    OnWorker<QStringList>(
        this, uiBridge_, actionTasks_, [profiles](std::stop_token) { return profiles->GetProfileNames(); },
        [this, finish](std::optional<QStringList> names, std::shared_ptr<const VuVereZaz::TwError>) {
            // A failure to read the names and an empty folder end alike: the button comes back and
            // no dialog opens.
            if (!names || names->isEmpty()) return finish();
            // The dialog keeps these callbacks, so they test the window before each use instead of
            // capturing `this`.
            QPointer<ColorMods> self = this;
            auto picked = dialogs_->ShowApplyProfileWindow(
                this, *names, _t.DialogApplyFullProfileTitle, _t.DialogApplyPrimary, _t.DialogCancel,
                [self](const QString& name) {
                    if (self) self->_profilesUi->OpenProfileLocation(name);
                },
                [self](const QString& name) -> QFuture<bool> {
                    if (!self) return QtFuture::makeReadyFuture(false);
                    return self->_profilesUi->TryDeleteProfileWithConfirmationAsync(self, self->_t, name);
                });
            Await(picked, this, [this, finish](std::optional<std::optional<QString>> choice) {
                // Two layers: the outer optional is empty when the dialog's future failed, the
                // inner one when no profile was chosen. The outer must be tested first, before it
                // is dereferenced.
                if (!choice || !*choice || IsBlank(**choice)) return finish();
                const QString name = **choice;
                auto view = std::make_shared<WindowApplyView>(
                    uiBridge_, this,
                    [](ColorMods& w) {
                        w.ReloadModsRows();
                        w.ApplyColorModsTranslation();
                    },
                    [](ColorMods& w) { w.SwitchToListView(); });
                ColorModsProfileTexts texts;
                texts.ApplyingProfile = [this] { return _t.TextApplyingProfile; };
                texts.ProfileApplied = [this] { return _t.TextProfileApplied; };
                texts.ErrorPrefix = [this] { return _t.TextErrorPrefix; };
                texts.GgpkIndexNotLoaded = [this] { return _t.TextGgpkIndexNotLoaded; };
                ColorModsApplyController* controller = _applyController.get();
                const ProfilesStore* store = &_profilesStore;
                OnWorker<bool>(
                    this, uiBridge_, actionTasks_,
                    [controller, name, store, view, texts](std::stop_token token) {
                        return controller->ApplyFullProfileAsync(name, *store, QString::fromLatin1(StatDescriptionsPath),
                                                                 *view, texts, token);
                    },
                    [this, finish](std::optional<bool> wrote, std::shared_ptr<const VuVereZaz::TwError> error) {
                        if (error) {
                            // Ended before reporting, so the button is usable again whatever the
                            // failure handler does.
                            finish();
                            ReportFailure(std::make_exception_ptr(*error));
                            return;
                        }
                        // The controller has made the normalised profile the list; only show it.
                        ReloadModsRows();
                        ApplyColorModsTranslation();
                        // The rows are reloaded whatever the result, but the signal goes out only
                        // when the controller reports a write.
                        if (wrote.value_or(false)) emit CustomColorModsApplied();
                        finish();
                    });
            });
        });
    return end->promise.future();
}

// ---- restore

QFuture<void> ColorMods::RestoreModLine_Click(const ColorModEntry& entry) {
    if (IsBlank(entry.Line)) return QtFuture::makeReadyFuture();
    const ColorModsContentDialogSpec spec =
        LineQuestion(_t.DialogConfirmRestoreTitle, _t.DialogConfirmRestoreContentPrefix, entry.Line,
                     QStringLiteral("...\n\n"), _t.DialogConfirmRestorePrimary, _t.DialogCancel);
    auto end = NewEnd();
    Await(dialogs_->ShowContentDialog(this, spec), this, [this, entry, end](std::optional<ContentDialogResult> result) {
        if (result != ContentDialogResult::Primary) return end->Finish();
        // The spinner's target: the line's text in the search results, if shown there.
        QPointer<QLabel> target;
        if (Mods) target = LineLabel(Mods, entry.Line);
        // Another colour operation owns the flag and the overlay.
        if (_isApplyingColor) return end->Finish();
        _isApplyingColor = true;
        SetProgressStatus(_t.TextRestoringColorMod, 14);
        if (ProgressOverlay) {
            ProgressOverlay->setVisible(true);
            ProgressOverlay->raise();
        }
        const QString saved = target && !target->text().isEmpty() ? target->text() : entry.Line;
        // Shared, because the spinner and the worker's completion both use it after this
        // continuation has returned. Setting it to false is what lets the spinner end.
        auto keepSpinning = std::make_shared<bool>(true);
        // Already finished when there is no label, so the later wait on it passes straight
        // through.
        QFuture<void> spinner = QtFuture::makeReadyFuture();
        if (target) {
            spinner = ColorModsApplyUiHelpers::StartRestoreSpinnerAsync(saved, target, [keepSpinning] { return *keepSpinning; });
        }
        const auto restore = [this, entry, end, target, saved, keepSpinning, spinner] {
            ColorModsRestoreController* controller = _restoreController.get();
            OnWorker<bool>(
                this, uiBridge_, actionTasks_,
                [controller, entry](std::stop_token token) {
                    return controller->RestoreFormattingAsync(entry, QString::fromLatin1(StatDescriptionsPath),
                                                              [](const QString&) {}, token);
                },
                [this, end, target, saved, keepSpinning, spinner](std::optional<bool> changed,
                                                                  std::shared_ptr<const VuVereZaz::TwError>) {
                    *keepSpinning = false;
                    // The text goes back only after the spinner's future has finished. Clearing
                    // keepSpinning alone would leave room for one last frame over the restored
                    // line.
                    AwaitVoid(spinner, this, [this, end, target, saved, changed] {
                        if (target) target->setText(saved);
                        // The common end of the restore: it frees the flag, hides the overlay and
                        // finishes the action. Both the unchanged and the restored case go through
                        // it.
                        const auto close = [this, end] {
                            _isApplyingColor = false;
                            if (ProgressOverlay) ProgressOverlay->setVisible(false);
                            end->Finish();
                        };
                        // No change and a failure are treated alike: the overlay closes at once
                        // without a success message or a reload.
                        if (!changed.value_or(false)) return close();
                        ReloadModsRows();
                        // The size 0 keeps the 14 pixels set when the restore began.
                        SetProgressStatus(_t.TextColorModRestored, 0);
                        // The flag stays set during these 900 ms, so a new colour operation can't
                        // start while this message still uses the overlay.
                        QTimer::singleShot(kRestoredMilliseconds, this, close);
                    });
                });
        };
        if (target) {
            QTimer::singleShot(kRestoreSpinnerLeadMilliseconds, this, restore);
        } else {
            restore();
        }
    });
    return end->promise.future();
}

// ---- new list

QFuture<bool> ColorMods::SaveCurrentListAsBackup() {
    const std::vector<ColorModEntry> list = _colorModsStore.Load();
    // True for an empty list: there is nothing to lose, so the caller may go on as if it had been
    // saved.
    if (list.empty()) return QtFuture::makeReadyFuture(true);
    const QString name = QStringLiteral("backup_") + now_().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    const ProfilesStore* profiles = &_profilesStore;
    OnWorker<bool>(
        this, uiBridge_, actionTasks_, [profiles, name, list](std::stop_token) { return profiles->SaveProfile(name, list); },
        [promise](std::optional<bool> saved, std::shared_ptr<const VuVereZaz::TwError>) {
            // A failed save comes out as false, not as an exception, so the caller has one test
            // for both.
            promise->addResult(saved.value_or(false));
            promise->finish();
        });
    return promise->future();
}

QFuture<void> ColorMods::NewListButton_Click() {
    auto end = NewEnd();
    // The shared last step of three paths: an empty list, a discarded one and one whose backup was
    // written. It empties the store first, so the reload that follows works on the cleared list.
    const auto startAfresh = [this, end] {
        _colorModsStore.Clear();
        // The list view in full: a flag alone would leave the search view up with the list's texts.
        SwitchToListView();
        _searchResultsWithFiles.clear();
        _searchState.LastSearchResults().clear();
        if (ModsListBox) ModsListBox->clearSelection();
        if (SearchBox) {
            const QSignalBlocker quiet(SearchBox);
            SearchBox->clear();
        }
        ReloadModsRows();
        ApplyColorModsTranslation();
        end->Finish();
    };
    const std::vector<ColorModEntry> list = _colorModsStore.Load();
    // Nothing would be lost, so the question is skipped.
    if (list.empty()) {
        startAfresh();
        return end->promise.future();
    }
    ColorModsContentDialogSpec spec;
    spec.Title = _t.DialogCurrentListNotEmptyTitle;
    spec.Content = _t.DialogCurrentListNotEmptyContentPrefix + QStringLiteral(" ") + QString::number(list.size()) +
                   QStringLiteral(" mod(s) in your current list.\n\nWhat would you like to do?");
    spec.PrimaryButtonText = _t.DialogSaveAndStartNew;
    spec.SecondaryButtonText = _t.DialogDiscardAndStartNew;
    spec.CloseButtonText = _t.DialogCancel;
    // Save is the default here, so pressing Enter takes the choice that keeps the old list.
    spec.DefaultButton = ContentDialogButton::Primary;
    Await(dialogs_->ShowContentDialog(this, spec), this,
          [this, end, startAfresh](std::optional<ContentDialogResult> result) {
              if (result == ContentDialogResult::Secondary) return startAfresh();
              // Cancel and a dialog that failed both end here with the list untouched. Only
              // Secondary discards without a backup.
              if (result != ContentDialogResult::Primary) return end->Finish();
              // Used for the error message only. SaveCurrentListAsBackup builds its own name from
              // the clock, so a change of the pattern has to be made in both places.
              const QString name = QStringLiteral("backup_") + now_().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
              Await(SaveCurrentListAsBackup(), this, [this, end, startAfresh, name](std::optional<bool> saved) {
                  if (saved.value_or(false)) return startAfresh();
                  // Without its backup the list stays.
                  Await(dialogs_->ShowMessageBox(this,
                                                 _t.TextErrorPrefix + QStringLiteral("Profile could not be saved: ") + name,
                                                 _t.DialogCurrentListNotEmptyTitle, false),
                        this, [end](std::optional<bool>) { end->Finish(); });
              });
          });
    return end->promise.future();
}

// ---- profile buttons

QFuture<void> ColorMods::SaveProfileButton_Click() {
    // The lines are passed as a function, which leaves it to SaveProfileAsync when to collect
    // them.
    return _profilesUi->SaveProfileAsync(this, _t, [this] { return GetAddedModLines(); });
}

QFuture<void> ColorMods::LoadProfileButton_Click(QObject* sender) {
    QPointer<QPushButton> button = qobject_cast<QPushButton*>(sender);
    // Disabled while the profile dialog runs, so a second press can't open another. AwaitVoid
    // enables it again after a failed load as well.
    if (button) button->setEnabled(false);
    auto end = NewEnd();
    QPointer<ColorMods> self = this;
    AwaitVoid(_profilesUi->LoadProfileAsync(this, _t,
                                            [self](const QString& name) {
                                                if (self) self->LoadProfile(name);
                                            }),
              this, [button, end] {
                  if (button) button->setEnabled(true);
                  end->Finish();
              });
    return end->promise.future();
}

QFuture<void> ColorMods::DeleteProfileButton_Click(QObject* sender) {
    QPointer<QPushButton> button = qobject_cast<QPushButton*>(sender);
    if (button) button->setEnabled(false);
    auto end = NewEnd();
    // The callback has nothing to do here: this action leaves the current list alone when a
    // profile is deleted.
    AwaitVoid(_profilesUi->DeleteProfileAsync(this, _t, [] { return QtFuture::makeReadyFuture(); }), this, [button, end] {
        if (button) button->setEnabled(true);
        end->Finish();
    });
    return end->promise.future();
}

void ColorMods::LoadProfile(const QString& name) {
    try {
        if (IsBlank(name)) return;
        const std::optional<std::vector<ColorModEntry>> profile = _profilesStore.LoadProfile(name);
        // A missing profile and an empty one both leave the current list in place, so loading
        // never empties it.
        if (!profile || profile->empty()) return;
        // Saved before the rows are reloaded, and the profile replaces the whole list instead of
        // being merged into it.
        _colorModsStore.Save(*profile);
        if (ModsListBox) ModsListBox->clearSelection();
        ReloadModsRows();
    } catch (...) {
        // A profile that cannot be read leaves the list as it is.
    }
}

void ColorMods::OpenColorModsJson_Click() {
    try {
        const std::filesystem::path path = _colorModsStore.GetFilePath();
        std::error_code ec;
        // The error_code overload gives false for a missing file or a failed query instead of
        // throwing, so in both cases nothing is opened.
        if (!std::filesystem::is_regular_file(path, ec)) return;
        dialogs_->OpenFolder(QUrl::fromLocalFile(QString::fromStdString(path.string())));
    } catch (...) {
        // Opening the file is a convenience; a failure changes nothing.
    }
}

}  // namespace tw
