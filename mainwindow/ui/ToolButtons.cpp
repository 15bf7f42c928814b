/*
 * Wires seven buttons of the main window to the tool windows and modal dialogs that the two
 * injected interfaces create. Non-modal windows go through Hold, which ties a QPointer field to
 * the window until its Closed signal, so a second press finds the field set and brings that window
 * forward. Modal work runs as a chain of Await steps that return to the UI thread between pool
 * reads and dialogs. A Completion made at the start of such a handler supplies the future it
 * returns, and the end of each branch calls the matching done callback.
 */
#include "mainwindow/ui/ToolButtons.h"

#include <QCheckBox>
#include <QPromise>
#include <QPushButton>
#include <type_traits>

#include "app/ui/MessageBox.h"
#include "core/base/TwError.h"
#include "mainwindow/MainWindowTexts.h"
#include "mainwindow/PoolFuture.h"
#include "mainwindow/ToolWindowInputs.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/ThemeImport.h"
#include "mainwindow/ui/ToolWindows.h"

namespace tw::ui {
namespace {

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Meant for a catch block, as it asks for the error being handled at that moment.
std::string CurrentFailureText() { return VuVereZaz::CurrentError()->FullText(); }

// Runs next with the future's value on the context's thread; a failure of the
// future or of next goes to failed with its text form.
template <class T, class Next, class Failed>
void Await(QObject* context, QFuture<T> future, Next next, Failed failed) {
    // The continuation takes the future itself rather than its value, so it also runs when the
    // work threw, and the exception can be caught here instead of skipping next.
    future.then(context, [next = std::move(next), failed = std::move(failed)](QFuture<T> result) mutable {
        try {
            result.waitForFinished();  // re-throws the work's failure
            if constexpr (std::is_void_v<T>) {
                next();
            } else {
                // A future can finish without a result, and result() would then have nothing to
                // return, so this case is turned into a failure too.
                if (result.resultCount() == 0)
                    throw VuVereZaz::TwError(VuVereZaz::ErrorKind::Cancelled, "The operation was cancelled");
                next(result.result());
            }
        } catch (...) {
            // Also reached when next throws, for instance while it starts the following step.
            // Failures of a nested Await arrive in that Await's own continuation, not here.
            failed(CurrentFailureText());
        }
    });
}

void Activate(QWidget* window) {
    // Clears just the minimised bit, so a window that was maximised before comes back maximised.
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

// A promise that several callbacks can share. QPromise can be moved but not copied, while
// std::function needs a copyable callable, hence the shared_ptr. The copies of Done keep the
// promise alive after the handler has returned, and every path of a handler has to end in one call
// of it or its future does not finish normally.
struct Completion {
    std::shared_ptr<QPromise<void>> promise = std::make_shared<QPromise<void>>();
    Completion() { promise->start(); }
    std::function<void()> Done() const {
        return [promise = promise] { promise->finish(); };
    }
    QFuture<void> Future() const { return promise->future(); }
};

std::string_view Busy(int steps) { return MainWindow::TaskAlreadyRunningMessage(steps); }
std::string_view ErrorTitle(int steps) { return MainWindow::ErrorTitle(steps); }

}  // namespace

// The buttons must already exist, since connect reads the pointers here, and the window is held by
// reference, so it has to outlive this object. Handlers that return a future are wrapped in
// lambdas that drop it; the future serves callers that invoke the handler directly.
ToolButtons::ToolButtons(MainWindow& window, std::shared_ptr<IToolWindows> tools, std::shared_ptr<IThemeImport> themes)
    : window_(window), tools_(std::move(tools)), themes_(std::move(themes)) {
    connect(window_.button_skills, &QPushButton::clicked, this, &ToolButtons::Open_Skills);
    connect(window_.button_editor, &QPushButton::clicked, this, [this] { Editor_Click(); });
    connect(window_.button_active, &QPushButton::clicked, this, [this] { IgnoreList_Click(); });
    connect(window_.button_colormods_editor, &QPushButton::clicked, this, &ToolButtons::ColorModsEditor_Click);
    connect(window_.button_minimap_icons_config, &QPushButton::clicked, this, [this] { MinimapIconsConfig_Click(); });
    connect(window_.button_beasts_config, &QPushButton::clicked, this, [this] { BeastsConfig_Click(); });
    connect(window_.ImportThemeButton, &QPushButton::clicked, this, [this] { ImportThemeButton_Click(); });
}

// The fields of windows already closed are null, and deleting null does nothing.
ToolButtons::~ToolButtons() {
    // A main window destroyed without closing leaves no tool window behind.
    for (QPointer<QWidget>* field : {&skillsWindow_, &editorWindow_, &colorModsWindow_}) delete field->data();
}

// The continuation takes the future and ignores it, so both the answer and a failure of the box
// end here and the caller's next step still runs. The texts are converted before the call returns,
// so the views need not live longer.
QFuture<void> ToolButtons::ShowMessage(std::string_view text, std::string_view title) {
    return MessageBox::ShowAsync(&window_, Q(text), Q(title), false).then(this, [](QFuture<bool>) {});
}

// The address of field is captured, so it must be a member of this object. The connection has this
// object as its context and ends with it.
void ToolButtons::Hold(QPointer<QWidget>& field, const ToolWindow& window, std::function<void()> closed) {
    field = window.Window;
    QPointer<QWidget>* slot = &field;
    connect(window.Events, &ToolWindowEvents::Closed, this, [slot, held = window.Window, closed = std::move(closed)] {
        // Cleared only if the field still refers to the closing window, so a newer window stored
        // there in the meantime is kept.
        if (*slot == held) *slot = nullptr;
        // Closed may be emitted from inside the window's own closeEvent, where an immediate delete
        // would destroy an object still in use. The field is already empty when the closed
        // callback runs.
        held->deleteLater();
        if (closed) closed();
    });
}

// The running check comes before the look at an open window, so during a run a press shows the
// busy message even if the skills window exists. Without an engine the window still opens.
void ToolButtons::Open_Skills() {
    const int steps = window_.Steps();
    if (IEngineSeam* engine = window_.Engine(); engine && engine->IsRunning()) {
        ShowMessage(Busy(steps), ErrorTitle(steps));
        return;
    }
    if (skillsWindow_) {
        Activate(skillsWindow_);
        return;
    }
    const ToolWindow skills = tools_->CreateSkillsWindow(window_.skills_poe1, window_.ContentGrid);
    // The panel is attached while the window is still hidden, so it first appears with its
    // content.
    tools_->AttachSkillsControl(skills);
    Hold(skillsWindow_, skills);
    skills.Window->show();
}

// The returned future covers the message boxes but not the life of the editor: it is complete as
// soon as the window is shown or brought forward.
QFuture<void> ToolButtons::Editor_Click() {
    const int steps = window_.Steps();
    IEngineSeam* engine = window_.Engine();
    if (!engine || !engine->HasSelectedArchivePath())
        return ShowMessage(MainWindow::GgpkNotLoadedMessage(steps), ErrorTitle(steps));
    if (engine->IsRunning()) return ShowMessage(Busy(steps), ErrorTitle(steps));
    if (editorWindow_) {
        Activate(editorWindow_);
        return QtFuture::makeReadyFuture();
    }
    const ToolWindow editor = tools_->CreateEditorWindow(window_);
    // The engine is asked for again when the editor closes, not captured now, because the editor
    // can stay open for a long time.
    Hold(editorWindow_, editor, [this] {
        // Not while the main window closes: the engine is about to shut down.
        if (IEngineSeam* seam = window_.Engine(); seam && !closingAll_) seam->ReloadTwCoreSessionForEditorAsync();
    });
    editor.Window->show();
    return QtFuture::makeReadyFuture();
}

QFuture<void> ToolButtons::IgnoreList_Click() {
    Completion completion;
    tools_->RunIgnoreListDialog(window_, window_.Steps())
        .then(this, [this, done = completion.Done()](std::optional<std::vector<std::string>> entries) {
            // No value leaves the window's list as it was, whereas a present but empty vector
            // replaces it with an empty list.
            if (entries) window_.SetIgnoreList(std::move(*entries));
            done();
        });
    return completion.Future();
}

void ToolButtons::ColorModsEditor_Click() {
    // Happens on every press, even if the editor is already open, so the standard option is
    // unticked before the user edits custom mods.
    window_.color_mods->setChecked(false);
    if (colorModsWindow_) {
        Activate(colorModsWindow_);
        return;
    }
    const ToolWindow colorMods = tools_->CreateColorModsWindow(window_);
    // Connected before the window is shown, so the first apply cannot be missed.
    connect(colorMods.Events, &ToolWindowEvents::CustomColorModsApplied, this,
            &ToolButtons::DisableStandardColorModsForCurrentSession);
    Hold(colorModsWindow_, colorMods);
    colorMods.Window->show();
}

void ToolButtons::DisableStandardColorModsForCurrentSession() {
    // Through the model too, whose presets then leave the box alone.
    if (OptionModel* model = window_.Model()) {
        model->SetTicked("color_mods", false);
        model->SetEnabled("color_mods", false);
    }
    // Set directly as well, because the model may be null.
    window_.color_mods->setChecked(false);
    window_.color_mods->setEnabled(false);
    window_.UpdateColorModsEditorButtonState();
}

// Needs an open session and gets one in up to two steps: EnsureTwCoreSessionAsync first, and if
// that reports false, OpenGGPK. A session that is already there skips both. Each branch ends in
// done, either directly or after its message box has closed.
QFuture<void> ToolButtons::MinimapIconsConfig_Click() {
    Completion completion;
    Done done = completion.Done();
    const int steps = window_.Steps();
    IEngineSeam* engine = window_.Engine();
    if (engine && engine->IsRunning()) {
        ShowMessage(Busy(steps), ErrorTitle(steps)).then(this, done);
        return completion.Future();
    }
    // Shared by the stages of the chain. The detail goes to the log and the box shows a general
    // text. The language step is read again, as it may have changed since the click.
    const auto failed = [this, done](const std::string& failure) {
        MainWindow::AppendTwCoreLog("Minimap icons config failed: " + failure);
        const int now = window_.Steps();
        ShowMessage(MainWindowTexts::MinimapFailedMessage(now), ErrorTitle(now)).then(this, done);
    };
    if (!engine) {
        done();  // no archive can be opened from here
        return completion.Future();
    }
    if (engine->HasSession()) {
        MinimapWithSession(failed, done);
        return completion.Future();
    }
    Await(
        this, engine->EnsureTwCoreSessionAsync(),
        [this, engine, failed, done](bool ready) {
            if (ready) {
                MinimapWithSession(failed, done);
                return;
            }
            Await(
                this, engine->OpenGGPK(0, {}, false, false),
                [this, failed, done](bool opened) {
                    if (!opened) {
                        done();  // the picker was cancelled: nothing to say
                        return;
                    }
                    MinimapWithSession(failed, done);
                },
                failed);
        },
        failed);
    return completion.Future();
}

// Engine and session are looked up afresh, because asynchronous steps may lie between the click
// and this call. A missing session gets its own message instead of going through failed.
void ToolButtons::MinimapWithSession(std::function<void(const std::string&)> failed, Done done) {
    IEngineSeam* engine = window_.Engine();
    auto session = engine ? engine->CurrentSession() : nullptr;
    if (!session) {
        const int steps = window_.Steps();
        ShowMessage(MainWindowTexts::MinimapNoSessionMessage(steps), MainWindowTexts::MinimapTitle(steps))
            .then(this, done);
        return;
    }
    // The inputs are read on the pool to keep the UI thread free; the dialog opens back on the UI
    // thread.
    Await(
        this, RunOnPool<ToolWindowInputs>([session] { return ReadToolWindowInputs(*session); }),
        [this, failed, done](ToolWindowInputs inputs) {
            Await(
                this,
                tools_->EditMinimapIconSettings(window_, std::move(inputs.Scripts), std::move(inputs.Atlas),
                                                window_.Steps()),
                [this, done](bool saved) {
                    // A cancelled dialog yields false and leaves the tick box untouched.
                    if (saved) {
                        window_.minimap_icons->setChecked(true);
                        window_.UpdateMinimapIconsConfigButtonState();
                    }
                    done();
                },
                failed);
        },
        failed);
}

// Unlike the minimap dialog, this one checks for no running engine and opens no archive: without a
// session it is shown with default-constructed inputs.
QFuture<void> ToolButtons::BeastsConfig_Click() {
    Completion completion;
    Done done = completion.Done();
    const auto failed = [this, done](const std::string& failure) {
        MainWindow::AppendTwCoreLog("Beasts config failed: " + failure);
        ShowMessage("Beasts config failed.", ErrorTitle(window_.Steps())).then(this, done);
    };
    IEngineSeam* engine = window_.Engine();
    auto session = engine ? engine->CurrentSession() : nullptr;
    // Both cases yield the same future type, so a single Await chain serves them.
    QFuture<ToolWindowInputs> inputs =
        session ? RunOnPool<ToolWindowInputs>([session] { return ReadToolWindowInputs(*session); })
                : QtFuture::makeReadyFuture(ToolWindowInputs{});
    Await(
        this, inputs,
        [this, failed, done](ToolWindowInputs read) {
            Await(
                this,
                tools_->EditBeastSettings(window_, window_.Steps(), std::move(read.Scripts), std::move(read.Atlas)),
                [this, done](bool saved) {
                    if (saved) {
                        window_.beasts->setChecked(true);
                        window_.UpdateBeastsConfigButtonState();
                    }
                    done();
                },
                failed);
        },
        failed);
    return completion.Future();
}

QFuture<void> ToolButtons::ImportThemeButton_Click() {
    Completion completion;
    Done done = completion.Done();
    if (!themes_) {
        done();
        return completion.Future();
    }
    // Nothing is logged: the message says all there is to say.
    const auto failed = [this, done](const std::string&) {
        const int steps = window_.Steps();
        ShowMessage(MainWindowTexts::ThemeImportFailedMessage(steps), ErrorTitle(steps)).then(this, done);
    };
    // Several themes can arrive from one import. The first is applied and named in the message,
    // and the full count, the first included, goes to the formatter. An empty list ends quietly
    // without a message.
    const auto imported = [this, done](std::vector<IThemeImport::ThemeOption> themes) {
        if (themes.empty()) {
            done();
            return;
        }
        const IThemeImport::ThemeOption& first = themes.front();
        // By id: a display name can belong to another theme as well.
        if (themes_->ApplyTheme(first.Id, true)) {
            if (IEngineSeam* engine = window_.Engine()) engine->ResetIdleProgressVisual();
        }
        const int steps = window_.Steps();
        const std::string text = FormatThemeImportedMessage(MainWindowTexts::ThemeImportedMessageFormat(steps),
                                                            first.Palette.DisplayName, themes.size());
        ShowMessage(text, MainWindowTexts::ThemeImportedTitle(steps)).then(this, done);
    };
    Await(
        this, themes_->RunThemeImportDialog(window_, window_.Steps()),
        [this, imported, failed, done](std::optional<ThemeImportRequest> request) {
            if (!request) {
                done();
                return;
            }
            const std::string link = request->Link.value_or("");
            // A link of nothing but whitespace counts as absent: for " \t" the search finds no
            // other character and the file path is used, while " abc" finds one at index 1 and
            // goes to the link import untrimmed. If both are filled in, the link wins.
            const bool blank = link.find_first_not_of(" \t\r\n\v\f") == std::string::npos;
            Await(this,
                  blank ? themes_->ImportFileAsync(request->FilePath.value_or(""))
                        : themes_->ImportLinkAsync(link),
                  imported, failed);
        },
        failed);
    return completion.Future();
}

void ToolButtons::CloseToolWindows() {
    // The flag must be up while close() runs, because the editor's closed callback reads it to
    // skip the session reload. It is lowered afterwards, so an editor opened later reloads again
    // on closing.
    closingAll_ = true;
    for (QPointer<QWidget>* field : {&skillsWindow_, &editorWindow_, &colorModsWindow_})
        if (QWidget* window = *field) window->close();
    closingAll_ = false;
}

}  // namespace tw::ui
