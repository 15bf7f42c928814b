#include "tests/support/mainwindowui/MainWindowStates.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/ui/MessageBox.h"
#include "app/ui/ResourceBinding.h"
#include "engine/StatusFooter.h"
#include "mainwindow/OptionModel.h"
#include "mainwindow/SavedOptions.h"
#include "mainwindow/ui/MainWindowLooks.h"
#include "themes/ThemeResources.h"

namespace tw::test {

namespace {

class StillTimer final : public IFooterTimer {
public:
    void Start() override {}
    void Stop() override {}
};

// A clock that has run `elapsed` by the first reading after the start.
Stopwatch::Now FixedClock(std::chrono::seconds elapsed) {
    const auto start = Stopwatch::Clock::now();
    auto readings = std::make_shared<int>(0);
    return [start, elapsed, readings] { return (*readings)++ == 0 ? start : start + elapsed; };
}

}  // namespace

// The footer as the engine's view paints it: texts and theme brushes on the
// window's own controls.
class MainWindowStage::Footer final : public IStatusFooter {
public:
    explicit Footer(ui::MainWindow& window) : window_(window) {}

    std::string StatusText() const override { return window_.workingText->text().toStdString(); }
    void SetStatusText(const std::string& text) override { window_.workingText->setText(QString::fromStdString(text)); }
    void SetStatusForeground(FooterBrush brush) override { Paint(window_.workingText, brush); }
    void SetLoadingTimerText(const std::string& text) override {
        window_.loadingTimerText->setText(QString::fromStdString(text));
    }
    void SetOperationTimerText(const std::string& text) override {
        window_.operationTimerText->setText(QString::fromStdString(text));
    }
    void SetProgressVisible(bool visible) override { window_.progressBar->setVisible(visible); }
    void SetProgressForeground(FooterBrush brush) override { ui::PaintProgressFill(window_.progressBar, brush); }
    bool ProgressIndeterminate() const override { return indeterminate_; }
    void SetProgressIndeterminate(bool indeterminate) override {
        indeterminate_ = indeterminate;
        ApplyRange();
    }
    double ProgressValue() const override { return value_; }
    void SetProgressValue(double value) override {
        value_ = value;
        ApplyRange();
    }
    void SetProgressMaximum(double maximum) override {
        maximum_ = maximum;
        ApplyRange();
    }
    bool IsRunning() const override { return false; }
    bool IsArchiveLoading() const override { return false; }
    int LanguageStep() const override { return window_.Steps(); }
    std::unique_ptr<IFooterTimer> CreateTimer(std::chrono::milliseconds, std::function<void()>) override {
        return std::make_unique<StillTimer>();
    }

    static void Paint(QWidget* widget, FooterBrush brush) {
        namespace K = ResourceKeys;
        const QString property = QStringLiteral("color");
        switch (brush) {
            case FooterBrush::Text: ResourceBinding::BindStyle(widget, property, K::Text); break;
            case FooterBrush::ProgressValue: ResourceBinding::BindStyle(widget, property, K::ProgressValue); break;
            case FooterBrush::MutedText: ResourceBinding::BindStyle(widget, property, K::MutedText); break;
            case FooterBrush::ProgressForeground:
                ResourceBinding::BindStyle(widget, property, K::ProgressForeground);
                break;
            case FooterBrush::Danger: ResourceBinding::BindStyle(widget, property, K::Danger); break;
            case FooterBrush::Transparent:
                ResourceBinding::SetStyle(widget, property, QStringLiteral("transparent"));
                break;
        }
    }

private:
    void ApplyRange() {
        if (indeterminate_) {
            window_.progressBar->setRange(0, 0);
        } else {
            window_.progressBar->setRange(0, int(maximum_));
            window_.progressBar->setValue(int(value_));
        }
    }

    ui::MainWindow& window_;
    bool indeterminate_ = false;
    double value_ = 0;
    double maximum_ = 100;
};

MainWindowStage::MainWindowStage(int language)
    : window_(std::make_unique<ui::MainWindow>(language, ui::MainWindowServices::StandIns())),
      footer_(std::make_unique<Footer>(*window_)),
      status_(std::make_unique<OperationStatusDisplay>(*footer_)) {}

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
    w.button_restore->setEnabled(true);
    w.button_skills->setEnabled(true);
    footer_->SetStatusForeground(FooterBrush::Text);
    footer_->SetStatusText({});
    footer_->SetLoadingTimerText({});
    Footer::Paint(w.loadingTimerText, FooterBrush::MutedText);
    status_->StartOperationTimer(OperationStatusKind::Loading,
                                 std::make_shared<Stopwatch>(Stopwatch::StartNew(FixedClock(std::chrono::seconds(3)))),
                                 false, true);
}

void MainWindowStage::OpenArchive(const QString& caption, const QString& tag) {
    StartLoading(caption, tag);
    auto& w = *window_;
    status_->StopOperationTimer();
    for (QWidget* on : {static_cast<QWidget*>(w.button_apply), static_cast<QWidget*>(w.check_restore_before_apply),
                        static_cast<QWidget*>(w.button_restore), static_cast<QWidget*>(w.button_gamefix),
                        static_cast<QWidget*>(w.button_active), static_cast<QWidget*>(w.button_skills),
                        static_cast<QWidget*>(w.button_editor)})
        on->setEnabled(true);
    footer_->SetStatusForeground(FooterBrush::ProgressForeground);
    status_->SetLoadedStatus("0:02");
    footer_->SetProgressForeground(FooterBrush::Transparent);
}

void MainWindowStage::FailLoading() {
    StartLoading();
    auto& w = *window_;
    for (QWidget* on : {w.Official, w.Hotcool, w.Tencent}) on->setEnabled(true);
    for (QWidget* off : {static_cast<QWidget*>(w.button_apply), static_cast<QWidget*>(w.check_restore_before_apply),
                         static_cast<QWidget*>(w.button_restore), static_cast<QWidget*>(w.button_gamefix),
                         static_cast<QWidget*>(w.button_active), static_cast<QWidget*>(w.button_skills),
                         static_cast<QWidget*>(w.button_editor)})
        off->setEnabled(false);
    footer_->SetStatusForeground(FooterBrush::Danger);
    Footer::Paint(w.loadingTimerText, FooterBrush::Danger);
    footer_->SetLoadingTimerText(std::string(MainWindowStatus::LoadingFailedStatusText(w.Steps())));
    status_->StopOperationTimer();
    status_->SetStaticWorkingStatus(WorkingStatusKind::LoadingFailed);
}

void MainWindowStage::ReadBackChoices(std::string_view savedOptions) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("options"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(savedOptions.data(), qint64(savedOptions.size()));
        file.close();
    }
    if (window_->Model()) ApplySavedOptions(*window_->Model(), path.toStdString());
}

void MainWindowStage::Tick(std::string_view boxName) {
    if (window_->Model()) window_->Model()->SetTicked(boxName, true);
}

void MainWindowStage::StartValidating() {
    status_->StartBusyStatus(std::string(MainWindowStatus::ValidatingStatusText(window_->Steps())), true);
}

void MainWindowStage::StartBusy() {
    status_->StartBusyStatus(std::string(MainWindowStatus::WorkingStatusText(window_->Steps())), true);
}

void MainWindowStage::ShowAllDone(int applied, int skipped, std::chrono::seconds elapsed) {
    status_->StopBusyStatus();
    status_->StopOperationTimer();
    status_->SetAllDoneStatus(applied, skipped, elapsed);
    footer_->SetProgressForeground(FooterBrush::Transparent);
    footer_->SetStatusForeground(FooterBrush::ProgressForeground);
}

void MainWindowStage::ShowBox(const QString& text, const QString& title, bool cancel) {
    auto* box = new MessageBox(text, title, cancel, window_.get());
    // Drawn inside the window, so one render holds both.
    box->setWindowFlags(Qt::Widget);
    box->FitToContent();
    box->move((window_->width() - box->width()) / 2, (window_->height() - box->height()) / 2);
    box->show();
    box->raise();
}

}  // namespace tw::test
