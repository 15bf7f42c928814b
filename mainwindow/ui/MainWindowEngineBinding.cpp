/*
 * Joins the main window to its engine. Engine work from other threads reaches the UI thread
 * through a dispatcher that queues calls on the window's event loop, while a view adapter turns
 * the engine's reads and writes into calls on the window's controls and footer. The binding owns
 * both and the engine, and forwards the seam's calls. A click thus goes through the seam to the
 * engine, which comes back through the view for the choices. One mutex guards the closed flag and
 * the results of waiting calls; once closed, the dispatcher starts no further action.
 */
#include "mainwindow/ui/MainWindowEngineBinding.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFuture>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <chrono>
#include <exception>
#include <thread>

#include "app/ui/MessageBox.h"
#include "app/ui/ResourceBinding.h"
#include "mainwindow/SkillTable.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/MainWindowFooter.h"

namespace tw::ui {

namespace {

// Passes the length along, so the view needs no terminating zero.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

}  // namespace

// The state is shared because queued calls hold their own reference to it and can still read the
// closed flag after the dispatcher itself is gone.
QtUiDispatcher::QtUiDispatcher(QObject& target) : target_(&target), shared_(std::make_shared<Shared>()) {}

// Queues even when called on the UI thread, so the action runs after the current handler has
// returned. Does nothing once closed or without a target.
void QtUiDispatcher::Post(std::function<void()> action) {
    if (IsClosed() || !target_) return;
    QMetaObject::invokeMethod(
        target_.data(),
        [shared = shared_, action = std::move(action)] {
            {
                // Close may come between queuing and delivery, hence the second check. The lock
                // ends with this block, so the action can itself call the dispatcher, which takes
                // the same mutex.
                std::lock_guard lock(shared->mutex);
                if (shared->closed) return;
            }
            action();
        },
        Qt::QueuedConnection);
}

// Runs the action on the UI thread and waits for it. True means it ran to its end; false means the
// dispatcher was closed or had no target. An exception from the action reaches the caller on
// either path.
bool QtUiDispatcher::Invoke(std::function<void()> action) {
    if (IsClosed()) return false;
    // Queuing and then waiting here would block the very thread that has to deliver the call.
    if (IsUiThread()) {
        action();
        return true;
    }
    // Shared by the waiting thread and the queued call, since Close can end the wait while the
    // call is still in the queue.
    struct Call {
        bool done = false;
        bool ran = false;
        std::exception_ptr failure;
    };
    auto call = std::make_shared<Call>();
    if (!target_) return false;
    QMetaObject::invokeMethod(
        target_.data(),
        [shared = shared_, call, action = std::move(action)] {
            bool closed;
            {
                // Only the flag is read under the lock; holding it during the action would block
                // other callers, and any dispatcher call the action makes.
                std::lock_guard lock(shared->mutex);
                closed = shared->closed;
            }
            std::exception_ptr failure;
            if (!closed) {
                // Keeps the exception out of Qt's event loop and carries it to the waiting thread.
                try {
                    action();
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            // The results are written under the mutex the waiter tests them with, so it sees all
            // three together and cannot miss the wake-up.
            std::lock_guard lock(shared->mutex);
            call->done = true;
            call->ran = !closed;
            call->failure = failure;
            // All waiting calls share one condition; each wakes and looks at its own record.
            shared->changed.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(shared_->mutex);
    // Close ends the wait too, so a worker does not hang on a UI thread that no longer delivers
    // calls.
    shared_->changed.wait(lock, [&] { return call->done || shared_->closed; });
    // Two cases give false: Close came before the call was delivered (done is false), or the call
    // was delivered but found the flag set (done is true, ran is false).
    if (!call->done || !call->ran) return false;
    if (call->failure) std::rethrow_exception(call->failure);
    return true;
}

// The empty call returns only after the events queued before it were handled; the pause then
// leaves the UI thread time to paint. On the UI thread it returns at once, as sleeping there would
// hold up the painting.
void QtUiDispatcher::LetUiRender() {
    if (IsUiThread()) return;
    if (!Invoke([] {})) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Without a target no thread counts as the UI thread.
bool QtUiDispatcher::IsUiThread() const {
    return target_ && QThread::currentThread() == target_->thread();
}

bool QtUiDispatcher::IsClosed() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->closed;
}

// Wakes every waiting Invoke, which then returns false unless its call has already finished. A
// second Close changes nothing.
void QtUiDispatcher::Close() {
    std::lock_guard lock(shared_->mutex);
    shared_->closed = true;
    shared_->changed.notify_all();
}

namespace {

class EngineBinding;

// The window's controls and footer as the engine sees them; UI thread only
// but for ShowMessageBox.
class MainWindowViewAdapter final : public IMainWindowView {
public:
    explicit MainWindowViewAdapter(MainWindow& window) : window_(window), footer_(window.Footer()) {}
    // The view is built before the engine, so the pointer arrives later; until then the engine
    // counts as neither running nor loading.
    void SetEngine(const MainWindowEngine* engine) { engine_ = engine; }

    // The footer is the window's own; the engine writes it through here too.
    std::string StatusText() const override { return footer_.StatusText(); }
    void SetStatusText(const std::string& text) override { footer_.SetStatusText(text); }
    void SetStatusForeground(FooterBrush brush) override { footer_.SetStatusForeground(brush); }
    void SetLoadingTimerText(const std::string& text) override { footer_.SetLoadingTimerText(text); }
    void SetOperationTimerText(const std::string& text) override { footer_.SetOperationTimerText(text); }
    void SetProgressVisible(bool visible) override { footer_.SetProgressVisible(visible); }
    void SetProgressForeground(FooterBrush brush) override { footer_.SetProgressForeground(brush); }
    bool ProgressIndeterminate() const override { return footer_.ProgressIndeterminate(); }
    void SetProgressIndeterminate(bool indeterminate) override { footer_.SetProgressIndeterminate(indeterminate); }
    double ProgressValue() const override { return footer_.ProgressValue(); }
    void SetProgressValue(double value) override { footer_.SetProgressValue(value); }
    void SetProgressMaximum(double maximum) override { footer_.SetProgressMaximum(maximum); }
    bool IsRunning() const override { return engine_ && engine_->Running(); }
    bool IsArchiveLoading() const override { return engine_ && engine_->IsArchiveLoading(); }
    int LanguageStep() const override { return window_.Steps(); }
    std::unique_ptr<IFooterTimer> CreateTimer(std::chrono::milliseconds interval, std::function<void()> tick) override {
        return footer_.CreateTimer(interval, std::move(tick));
    }

    // Copies the window's present choices into one value, so the engine can work on them without
    // touching the controls again.
    ApplyChoices ReadApplyChoices() override {
        ApplyChoices choices;
        for (const auto& [id, box] : window_.OptionCheckBoxes())
            if (box->checkState() == Qt::Checked) choices.TickedOptionIds.emplace_back(id);
        // Without the option model the skill list stays empty.
        if (window_.Model()) {
            for (const SkillRow& row : SkillTable()) {
                SkillChoice skill;
                skill.Key = std::string(row.Key);
                for (std::string_view path : row.Paths) skill.EffectPaths.emplace_back(path);
                const auto buttons = window_.GetSkillButtons(row.Id);
                // When neither button is checked, Selected keeps the default it was created with.
                if (buttons.DisableButton->isChecked()) skill.Selected = SkillChoice::State::Disable;
                if (buttons.ProtectButton->isChecked()) skill.Selected = SkillChoice::State::Protect;
                choices.Skills.push_back(std::move(skill));
            }
        }
        choices.ZoomMinimum = window_.zoom->minimum();
        choices.ZoomMaximum = window_.zoom->maximum();
        choices.ZoomValue = window_.zoom->value();
        choices.RestoreBeforeApply = window_.check_restore_before_apply->isChecked();
        const QString tag = window_.Platform();
        // Before an archive was opened the platform is empty and the tag is left unassigned.
        if (!tag.isEmpty()) choices.ApplyButtonTag = tag.toStdString();
        choices.IgnoreEntries = window_.IgnoreList();
        return choices;
    }

    // Controls are found by their Qt object name; an unknown name is ignored.
    void SetControlEnabled(std::string_view name, bool enabled) override {
        if (auto* control = Find(name)) control->setEnabled(enabled);
    }
    void SetControlVisible(std::string_view name, bool visible) override {
        if (auto* control = Find(name)) control->setVisible(visible);
    }
    void SetLoadingTimerForeground(FooterBrush brush) override { PaintFooterText(window_.loadingTimerText, brush); }

    // Blocks until the dialog is closed; cancelling gives no value. The patterns become one Qt
    // filter: the name "Archives" with "*.a" and "*.b" gives "Archives (*.a *.b)".
    std::optional<std::string> PickArchiveFile(const ArchivePickerRequest& request) override {
        QStringList patterns;
        for (const auto& pattern : request.Patterns) patterns << QString::fromStdString(pattern);
        const QString filter = QString::fromStdString(request.FilterName) + QStringLiteral(" (") +
                               patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
        QString start = QString::fromStdString(request.SuggestedFileName);
        if (request.StartFolder)
            start = QString::fromStdString((*request.StartFolder / request.SuggestedFileName).string());
        const QString chosen = QFileDialog::getOpenFileName(&window_, QString::fromStdString(request.Title), start, filter);
        if (chosen.isEmpty()) return std::nullopt;
        return chosen.toStdString();
    }

    // The future completes when the box is closed, and also when showing it failed, so a waiter is
    // released either way. Waiting for it on the UI thread would keep the box from being closed.
    std::shared_future<void> ShowMessageBox(std::string text, std::string title) override {
        auto closed = std::make_shared<std::promise<void>>();
        std::shared_future<void> result = closed->get_future().share();
        MessageBox::ShowAsync(&window_, QString::fromStdString(text), QString::fromStdString(title), false)
            .then([closed](bool) { closed->set_value(); })
            .onFailed([closed] { closed->set_value(); });
        return result;
    }

private:
    QWidget* Find(std::string_view name) const { return window_.findChild<QWidget*>(Q(name)); }

    MainWindow& window_;
    IStatusFooter& footer_;
    const MainWindowEngine* engine_ = nullptr;
};

// Runs the work on the global thread pool. An exception counts as false, so the future ends with a
// result in either case.
template <class Work>
QFuture<bool> OnPool(Work work) {
    // QPromise can only be moved, while the pool's callable may need copying; the shared pointer
    // allows that.
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)] {
        bool result = false;
        try {
            result = work();
        } catch (...) {
            result = false;
        }
        // The result must come before finish, since a finished promise accepts no more.
        promise->addResult(result);
        promise->finish();
    });
    return future;
}

// Must be owned by a shared pointer, because pool work takes a reference to it through
// shared_from_this.
class EngineBinding final : public IEngineSeam, public std::enable_shared_from_this<EngineBinding> {
public:
    EngineBinding(MainWindow& window, MainWindowEngineParts parts)
        : dispatcher_(window), view_(window), status_(window.StatusDisplay()),
          engine_(MainWindowEngineDependencies{.Dispatcher = dispatcher_,
                                               .View = view_,
                                               .Status = status_,
                                               .GatewayPrewarm = &window.Prewarm(),
                                               .OpenSession = {},
                                               .MinimapIcons = std::move(parts.MinimapIcons),
                                               .Beasts = std::move(parts.Beasts),
                                               .Now = {},
                                               .Service = std::move(parts.Service)}) {
        view_.SetEngine(&engine_);
    }
    // Stops the engine while the view and dispatcher still exist. The seam's Shutdown may have run
    // already, so the engine has to bear a second call.
    ~EngineBinding() override { engine_.Shutdown(); }

    // Runs on the calling thread, and the returned future is already finished. An empty list is
    // passed on as no choice at all, not as a choice of zero files.
    QFuture<bool> OpenGGPK(int platform, std::vector<std::string> files, bool allowWhileRunning,
                           bool quietReload) override {
        std::optional<std::vector<std::string>> chosen;
        if (!files.empty()) chosen = std::move(files);
        return QtFuture::makeReadyFuture(engine_.OpenGGPK(platform, std::move(chosen), allowWhileRunning, quietReload));
    }
    QFuture<bool> EnsureTwCoreSessionAsync() override {
        // Holding self keeps the binding and its engine alive until the pool work ends.
        return OnPool([self = shared_from_this()] { return self->engine_.EnsureTwCoreSessionAsync(); });
    }
    // The editor has closed: its writes are picked up by a reopen in the background.
    QFuture<bool> ReloadTwCoreSessionForEditorAsync() override {
        engine_.EditorWindowClosed();
        // True says only that the engine was told, not that the reopen has finished.
        return QtFuture::makeReadyFuture(true);
    }
    bool HasSelectedArchivePath() const override { return engine_.HasSelectedArchivePath(); }
    bool IsRunning() const override { return engine_.Running(); }
    void SetRunning(bool running) override { engine_.SetRunning(running); }
    bool IsArchiveLoading() const override { return engine_.IsArchiveLoading(); }
    std::string GamePath() const override { return engine_.GamePath(); }
    std::string FilePath() const override { return engine_.FilePath(); }
    bool HasSession() const override { return engine_.Session() != nullptr; }
    std::shared_ptr<VuVereZaz::VuZuviRireZorariv> CurrentSession() const override { return engine_.Session(); }
    MainWindowEngine* Engine() override { return &engine_; }
    void ResetIdleProgressVisual() override { status_.ResetIdleProgressVisual(); }
    void DisposeSession() override { engine_.DisposeSession(); }
    void ApplyOrRestore_Click(QObject* sender) override {
        // A null sender gives an empty name, which matches neither button and stays Other.
        const QString name = sender ? sender->objectName() : QString();
        auto which = MainWindowEngine::Sender::Other;
        if (name == Q(control::ButtonApply)) which = MainWindowEngine::Sender::Apply;
        if (name == Q(control::ButtonRestore)) which = MainWindowEngine::Sender::Restore;
        engine_.ApplyOrRestore_Click(which);
    }
    void Shutdown() override { engine_.Shutdown(); }

private:
    QtUiDispatcher dispatcher_;
    MainWindowViewAdapter view_;
    OperationStatusDisplay& status_;  // the window's own
    // Declared last: it is built from the members above and destroyed before them.
    MainWindowEngine engine_;
};

}  // namespace

// Gives null for any widget that is not a MainWindow. The binding keeps references to the window,
// its footer and its status display, so it must be released before they are.
std::shared_ptr<IEngineSeam> MakeMainWindowEngine(QWidget& window, MainWindowEngineParts parts) {
    auto* main = qobject_cast<MainWindow*>(&window);
    if (!main) return nullptr;
    return std::make_shared<EngineBinding>(*main, std::move(parts));
}

}  // namespace tw::ui
