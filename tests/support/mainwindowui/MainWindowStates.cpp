/*
 * Puts a main window into a chosen state by setting its widgets, footer and status display
 * directly, without loading an archive. OpenArchive and FailLoading first pass through
 * StartLoading and then change what differs, so their steps depend on that order. Times are fixed
 * values, which keeps the displayed state independent of how fast the test runs. The remaining
 * methods change the options, the busy or finished status, or add a message box to the same
 * window.
 */
#include "tests/support/mainwindowui/MainWindowStates.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/ui/MessageBox.h"
#include "engine/StatusFooter.h"
#include "mainwindow/ui/MainWindowFooter.h"
#include "mainwindow/OptionModel.h"
#include "mainwindow/SavedOptions.h"
#include "mainwindow/ui/MainWindowLooks.h"

namespace tw::test {

namespace {

// A clock that has run `elapsed` by every reading after the start.
Stopwatch::Now FixedClock(std::chrono::seconds elapsed) {
    // With 3 seconds, the first reading returns start and the second, third and later ones return
    // start + 3 s, however much real time has passed.
    const auto start = Stopwatch::Clock::now();
    // The count sits behind a shared pointer because the lambda's call operator is const, and so
    // that copies of the clock share it; a copy with its own count could return the start again.
    auto readings = std::make_shared<int>(0);
    return [start, elapsed, readings] { return (*readings)++ == 0 ? start : start + elapsed; };
}

}  // namespace

MainWindowStage::MainWindowStage(int language)
    : window_(std::make_unique<ui::MainWindow>(language, ui::MainWindowServices::StandIns())) {}

MainWindowStage::~MainWindowStage() = default;

void MainWindowStage::StartLoading(const QString& caption, const QString& tag) {
    auto& w = *window_;
    w.button_apply->setText(caption);
    w.button_apply->setProperty("Tag", tag);
    for (QWidget* hidden : {w.loading_stack, w.connection_test_panel, w.safety_info_panel,
                            static_cast<QWidget*>(w.TestPlatformBottom)})
        hidden->setVisible(false);
    w.options_grid->setVisible(true);
    w.button_apply->setVisible(true);
    for (QWidget* off : {static_cast<QWidget*>(w.button_apply), static_cast<QWidget*>(w.check_restore_before_apply),
                         static_cast<QWidget*>(w.button_gamefix), static_cast<QWidget*>(w.button_active),
                         static_cast<QWidget*>(w.button_editor), static_cast<QWidget*>(w.Official),
                         static_cast<QWidget*>(w.Hotcool), static_cast<QWidget*>(w.Tencent)})
        off->setEnabled(false);
    // Restore and skills stay usable during a load, unlike the controls switched off above;
    // FailLoading has to switch them off itself.
    w.button_restore->setEnabled(true);
    w.button_skills->setEnabled(true);
    window_->Footer().SetStatusForeground(FooterBrush::Text);
    // Emptied before the timer starts, so no text from an earlier state remains under the loading
    // display.
    window_->Footer().SetStatusText({});
    window_->Footer().SetLoadingTimerText({});
    ui::PaintFooterText(w.loadingTimerText, FooterBrush::MutedText);
    window_->StatusDisplay().StartOperationTimer(OperationStatusKind::Loading,
                                 std::make_shared<Stopwatch>(Stopwatch::StartNew(FixedClock(std::chrono::seconds(3)))),
                                 false, true);
}

void MainWindowStage::OpenArchive(const QString& caption, const QString& tag) {
    // Brings along the hidden panels and the disabled platform choices; Official, Hotcool and
    // Tencent are not in the list below and so stay off.
    StartLoading(caption, tag);
    auto& w = *window_;
    // Stopped before the loaded status is written, so the loading timer is no longer active when
    // that text goes in.
    window_->StatusDisplay().StopOperationTimer();
    for (QWidget* on : {static_cast<QWidget*>(w.button_apply), static_cast<QWidget*>(w.check_restore_before_apply),
                        static_cast<QWidget*>(w.button_restore), static_cast<QWidget*>(w.button_gamefix),
                        static_cast<QWidget*>(w.button_active), static_cast<QWidget*>(w.button_skills),
                        static_cast<QWidget*>(w.button_editor)})
        on->setEnabled(true);
    window_->Footer().SetStatusForeground(FooterBrush::ProgressForeground);
    window_->StatusDisplay().SetLoadedStatus("0:02");
    window_->Footer().SetProgressForeground(FooterBrush::Transparent);
}

void MainWindowStage::FailLoading() {
    StartLoading();
    auto& w = *window_;
    // After a failure only the platform choices are turned back on, the reverse of the opened
    // state, where they stay off and the action buttons come on.
    for (QWidget* on : {w.Official, w.Hotcool, w.Tencent}) on->setEnabled(true);
    for (QWidget* off : {static_cast<QWidget*>(w.button_apply), static_cast<QWidget*>(w.check_restore_before_apply),
                         static_cast<QWidget*>(w.button_restore), static_cast<QWidget*>(w.button_gamefix),
                         static_cast<QWidget*>(w.button_active), static_cast<QWidget*>(w.button_skills),
                         static_cast<QWidget*>(w.button_editor)})
        off->setEnabled(false);
    window_->Footer().SetStatusForeground(FooterBrush::Danger);
    ui::PaintFooterText(w.loadingTimerText, FooterBrush::Danger);
    // The timer's place shows the failure text in the window's current language instead of an
    // elapsed time.
    window_->Footer().SetLoadingTimerText(std::string(MainWindowStatus::LoadingFailedStatusText(w.Steps())));
    window_->StatusDisplay().StopOperationTimer();
    window_->StatusDisplay().SetStaticWorkingStatus(WorkingStatusKind::LoadingFailed);
}

// Goes through a temporary file because ApplySavedOptions takes a path. The folder is deleted on
// return, after the options have been applied; without a model nothing is applied.
void MainWindowStage::ReadBackChoices(std::string_view savedOptions) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("options"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        // Written by length, so the view needs no terminating zero.
        file.write(savedOptions.data(), qint64(savedOptions.size()));
        // Closing flushes the buffered bytes, which must be in the file before it is read through
        // its path.
        file.close();
    }
    if (window_->Model()) ApplySavedOptions(*window_->Model(), path.toStdString());
}

void MainWindowStage::Tick(std::string_view boxName) {
    if (window_->Model()) window_->Model()->SetTicked(boxName, true);
}

void MainWindowStage::StartValidating() {
    window_->StatusDisplay().StartBusyStatus(std::string(MainWindowStatus::ValidatingStatusText(window_->Steps())), true);
}

void MainWindowStage::StartBusy() {
    window_->StatusDisplay().StartBusyStatus(std::string(MainWindowStatus::WorkingStatusText(window_->Steps())), true);
}

// Ends both the busy status and the operation timer before setting the result, so the finished
// text is written with neither still active.
void MainWindowStage::ShowAllDone(int applied, int skipped, std::chrono::seconds elapsed) {
    window_->StatusDisplay().StopBusyStatus();
    window_->StatusDisplay().StopOperationTimer();
    window_->StatusDisplay().SetAllDoneStatus(applied, skipped, elapsed);
    window_->Footer().SetProgressForeground(FooterBrush::Transparent);
    window_->Footer().SetStatusForeground(FooterBrush::ProgressForeground);
}

void MainWindowStage::ShowBox(const QString& text, const QString& title, bool cancel) {
    // No pointer is kept here; the window is passed as the parent, which under Qt's ownership
    // rules deletes the box with it.
    auto* box = new MessageBox(text, title, cancel, window_.get());
    // Drawn inside the window, so one render holds both.
    box->setWindowFlags(Qt::Widget);
    // Must come before the move, which centres by the final size: a window 800 wide and a box 300
    // wide give x = 250.
    box->FitToContent();
    box->move((window_->width() - box->width()) / 2, (window_->height() - box->height()) / 2);
    // Changing the window flags hides a widget, and a child added to a visible window starts
    // hidden, so it has to be shown explicitly; raise then puts it above its siblings.
    box->show();
    box->raise();
}

}  // namespace tw::test
