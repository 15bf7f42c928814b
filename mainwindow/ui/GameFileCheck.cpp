/*
 * Runs an external checker on the game folder as a chain of continuations: Start asks for
 * confirmation, Confirmed tests the paths, RunChecker raises the busy flag and releases the
 * session, then CheckerEnded or Failed leads to Reopen and Finish. The flag active_ blocks a
 * second start for the length of the chain, while holdsBusyFlag_ records that the engine's flag
 * must be given back. Continuations hold a QPointer and do nothing once this object is gone.
 */
#include "mainwindow/ui/GameFileCheck.h"

#include <QFuture>
#include <QPointer>
#include <QPushButton>
#include <filesystem>

#include "app/ui/MessageBox.h"
#include "engine/OperationStatusDisplay.h"
#include "mainwindow/MainWindowTexts.h"
#include "mainwindow/ui/MainWindow.h"

namespace tw::ui {
namespace {

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

bool IsBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n\v\f") == std::string::npos;
}

}  // namespace

GameFileCheck::GameFileCheck(MainWindow& window, std::shared_ptr<IProcessLauncher> launcher)
    : window_(window), launcher_(std::move(launcher)) {}

int GameFileCheck::PlatformIndexForTag(const QString& tag) {
    if (tag == QLatin1String("Hotcool")) return 1;
    if (tag == QLatin1String("Tencent")) return 2;
    return 0;
}

void GameFileCheck::Start() {
    IEngineSeam* engine = window_.Engine();
    // Later boxes use this copy of the language instead of asking the window again.
    steps_ = window_.Steps();
    if (active_ || (engine && engine->IsRunning())) {
        MessageBox::ShowAsync(&window_, Q(MainWindow::TaskAlreadyRunningMessage(steps_)),
                              Q(MainWindow::ErrorTitle(steps_)), false);
        return;
    }
    const QString notLoaded = Q(MainWindowTexts::GameFileNotLoadedMessage(steps_));
    const QString errorTitle = Q(MainWindowTexts::GameFileCheckErrorTitle(steps_));
    if (!engine || IsBlank(engine->GamePath())) {
        MessageBox::ShowAsync(&window_, notLoaded, errorTitle, false);
        return;
    }
    // Set before the box opens, because the user can click the button again while it waits.
    active_ = true;
    QPointer<GameFileCheck> self(this);
    MessageBox::ShowAsync(&window_, Q(MainWindowTexts::GameFileCheckConfirmation(steps_)),
                          Q(MainWindowTexts::GameFileCheckConfirmationTitle(steps_)), true)
        .then(this, [self](bool confirmed) {
            if (!self) return;
            if (confirmed) {
                self->Confirmed();
            } else {
                self->active_ = false;
            }
        })
        .onFailed(this, [self] {
            // A box that fails counts as a refusal; otherwise active_ would stay set and block
            // later checks.
            if (self) self->active_ = false;
        });
}

void GameFileCheck::Confirmed() {
    IEngineSeam* engine = window_.Engine();
    const QString errorTitle = Q(MainWindowTexts::GameFileCheckErrorTitle(steps_));
    // The archive may have gone meanwhile (the box waited for the user).
    const std::string gamePath = engine ? engine->GamePath() : std::string();
    const std::string filePath = engine ? engine->FilePath() : std::string();
    if (IsBlank(gamePath) || IsBlank(filePath)) {
        active_ = false;
        MessageBox::ShowAsync(&window_, Q(MainWindowTexts::GameFileNotLoadedMessage(steps_)), errorTitle, false);
        return;
    }
    const std::filesystem::path checker = std::filesystem::path(gamePath) / kCheckerName;
    std::error_code ec;
    // With the error code, a path that cannot be examined counts as missing instead of throwing.
    if (!std::filesystem::is_regular_file(checker, ec)) {
        active_ = false;
        MessageBox::ShowAsync(&window_, Q(MainWindowTexts::GameFileCheckerMissingMessage(steps_)), errorTitle, false);
        return;
    }
    // Another task may have started while the box was open. The engine is not null here: without
    // one, gamePath is blank and the method has already returned.
    if (engine->IsRunning()) {
        active_ = false;
        MessageBox::ShowAsync(&window_, Q(MainWindow::TaskAlreadyRunningMessage(steps_)),
                              Q(MainWindow::ErrorTitle(steps_)), false);
        return;
    }
    RunChecker(checker.string(), gamePath, filePath);
}

void GameFileCheck::RunChecker(const std::string& checker, const std::string& gamePath, const std::string& filePath) {
    IEngineSeam& engine = *window_.Engine();
    // Stored before the session is disposed, because Reopen needs path and platform afterwards.
    rememberedPath_ = filePath;
    platform_ = PlatformIndexForTag(window_.Platform());
    QFuture<void> run;
    try {
        // The busy flag goes up before the session is released, so no task that respects it can
        // open the archive in between. holdsBusyFlag_ follows only when SetRunning has not thrown.
        engine.SetRunning(true);
        holdsBusyFlag_ = true;
        engine.DisposeSession();
        window_.StatusDisplay().StartBusyStatus(std::string(MainWindow::ValidatingStatusText(steps_)), true);
        run = launcher_->RunAndWait(checker, gamePath);
    } catch (const VuVereZaz::TwError& error) {
        Failed(error, false);
        return;
    } catch (const std::exception& error) {
        Failed(VuVereZaz::TwError(VuVereZaz::ErrorKind::Generic, error.what()), false);
        return;
    }
    QPointer<GameFileCheck> self(this);
    // A failed run skips the first step. The typed handler is tried first; the one without a
    // parameter takes whatever is left.
    run.then(this, [self] {
           if (self) self->CheckerEnded();
       })
        .onFailed(this, [self](const VuVereZaz::TwError& error) {
            // A checker that never ran changed nothing: the archive comes back.
            if (self) self->Failed(error, true);
        })
        .onFailed(this, [self] {
            if (self) self->Failed(VuVereZaz::TwError(VuVereZaz::ErrorKind::Generic, "The checker failed."), true);
        });
}

void GameFileCheck::CheckerEnded() {
    window_.StatusDisplay().StopBusyStatus();
    Reopen();
}

void GameFileCheck::Failed(const VuVereZaz::TwError& error, bool reopenAfter) {
    window_.StatusDisplay().StopBusyStatus();
    MainWindow::AppendTwCoreLog("ERROR | " + error.FullText());
    QPointer<GameFileCheck> self(this);
    // Used both when the box closes and when the box itself fails, so the chain goes on either
    // way.
    const auto after = [self, reopenAfter] {
        if (!self) return;
        if (reopenAfter) {
            self->Reopen();
        } else {
            self->Finish();
        }
    };
    MessageBox::ShowAsync(&window_, Q(MainWindow::FormatOperationError(error, steps_)),
                          Q(MainWindow::ErrorTitle(steps_)), false)
        .then(this, [after](bool) { after(); })
        .onFailed(this, [after] { after(); });
}

void GameFileCheck::Reopen() {
    IEngineSeam* engine = window_.Engine();
    if (!engine) {
        Finish();
        return;
    }
    QPointer<GameFileCheck> self(this);
    // The flag is ours until the engine has taken the reopen.
    QFuture<bool> reopened;
    try {
        // The check's own busy flag is still up, so the open has to be allowed despite it.
        reopened = engine->OpenGGPK(platform_, {rememberedPath_}, /*allowWhileRunning=*/true, false);
    } catch (const VuVereZaz::TwError& error) {
        // No second reopen from here, since the same error could repeat without end.
        Failed(error, false);
        return;
    }
    reopened.then(this, [self](bool) {
                if (self) self->Finish();
            })
        .onFailed(this, [self] {
            if (self) self->Finish();
        });
}

void GameFileCheck::Finish() {
    // Clears the engine's flag only if this check raised it, so another task's flag is left alone.
    if (holdsBusyFlag_) {
        holdsBusyFlag_ = false;
        if (IEngineSeam* engine = window_.Engine()) engine->SetRunning(false);
    }
    active_ = false;
}

}  // namespace tw::ui
