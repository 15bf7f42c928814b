/*
 * Carries the status display's calls to the footer's widgets. Texts and colours go straight
 * through, but progress passes through remembered fields: Qt shows a bar with the range 0 to 0 as
 * busy, so mode, value and maximum are kept here and replayed onto the bar when the mode or the
 * maximum changes. Running state is asked from the window's engine at the time of the call. Timers
 * are QTimers parented to the window and wrapped in objects the caller owns.
 */
#include "mainwindow/ui/MainWindowFooter.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>

#include "app/ui/ResourceBinding.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/MainWindowLooks.h"
#include "themes/ThemeResources.h"

namespace tw::ui {
namespace {

// Either the parent or this wrapper may end the QTimer. The QPointer turns null when the parent
// goes first, which is why the methods test it.
class QtFooterTimer final : public IFooterTimer {
public:
    QtFooterTimer(QObject* owner, std::chrono::milliseconds interval, std::function<void()> tick)
        : timer_(new QTimer(owner)) {
        timer_->setInterval(interval);
        // The timer is its own context object, so the connection and the tick stored in it go away
        // together with the timer.
        QObject::connect(timer_.data(), &QTimer::timeout, timer_.data(), std::move(tick));
    }
    ~QtFooterTimer() override {
        // The display may drop the timer inside its own tick.
        if (timer_) {
            timer_->stop();
            // Deferred deletion keeps the QTimer and the running tick alive until control is back
            // in the event loop; the stop above prevents a further tick before then.
            timer_->deleteLater();
        }
    }
    void Start() override {
        if (timer_) timer_->start();
    }
    void Stop() override {
        if (timer_) timer_->stop();
    }

private:
    QPointer<QTimer> timer_;
};

}  // namespace

void PaintFooterText(QWidget* widget, FooterBrush brush) {
    namespace K = ResourceKeys;
    const QString property = QStringLiteral("color");
    switch (brush) {
        case FooterBrush::Text: ResourceBinding::BindStyle(widget, property, K::Text); break;
        case FooterBrush::ProgressValue: ResourceBinding::BindStyle(widget, property, K::ProgressValue); break;
        case FooterBrush::MutedText: ResourceBinding::BindStyle(widget, property, K::MutedText); break;
        case FooterBrush::ProgressForeground: ResourceBinding::BindStyle(widget, property, K::ProgressForeground); break;
        case FooterBrush::Danger: ResourceBinding::BindStyle(widget, property, K::Danger); break;
        // Transparent has no theme key to follow, so a fixed value is set instead of a binding.
        case FooterBrush::Transparent: ResourceBinding::SetStyle(widget, property, QStringLiteral("transparent")); break;
    }
}

std::string MainWindowFooter::StatusText() const { return window_.workingText->text().toStdString(); }

void MainWindowFooter::SetStatusText(const std::string& text) {
    window_.workingText->setText(QString::fromStdString(text));
}

void MainWindowFooter::SetStatusForeground(FooterBrush brush) { PaintFooterText(window_.workingText, brush); }

void MainWindowFooter::SetLoadingTimerText(const std::string& text) {
    window_.loadingTimerText->setText(QString::fromStdString(text));
}

void MainWindowFooter::SetOperationTimerText(const std::string& text) {
    window_.operationTimerText->setText(QString::fromStdString(text));
}

void MainWindowFooter::SetProgressVisible(bool visible) { window_.progressBar->setVisible(visible); }

void MainWindowFooter::SetProgressForeground(FooterBrush brush) { PaintProgressFill(window_.progressBar, brush); }

void MainWindowFooter::SetProgressIndeterminate(bool indeterminate) {
    indeterminate_ = indeterminate;
    ApplyRange();
}

void MainWindowFooter::SetProgressValue(double value) {
    value_ = value;
    // While the bar is busy the value is just remembered, and ApplyRange shows it later. The cast
    // drops the fraction: 41.9 shows as 41.
    if (!indeterminate_) window_.progressBar->setValue(int(value));
}

void MainWindowFooter::SetProgressMaximum(double maximum) {
    maximum_ = maximum;
    ApplyRange();
}

void MainWindowFooter::ApplyRange() {
    if (indeterminate_) {
        window_.progressBar->setRange(0, 0);
    } else {
        // The range goes first because QProgressBar ignores a value outside it: 150 would be lost
        // while the maximum was still 100.
        window_.progressBar->setRange(0, int(maximum_));
        window_.progressBar->setValue(int(value_));
    }
}

bool MainWindowFooter::IsRunning() const { return window_.Engine() && window_.Engine()->IsRunning(); }

bool MainWindowFooter::IsArchiveLoading() const { return window_.Engine() && window_.Engine()->IsArchiveLoading(); }

int MainWindowFooter::LanguageStep() const { return window_.Steps(); }

std::unique_ptr<IFooterTimer> MainWindowFooter::CreateTimer(std::chrono::milliseconds interval,
                                                            std::function<void()> tick) {
    return std::make_unique<QtFooterTimer>(&window_, interval, std::move(tick));
}

}  // namespace tw::ui
