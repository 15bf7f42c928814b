// The main window's footer as the status display sees it: `workingText`,
// `progressBar`, the two timer texts and timers on the window's event loop.
// The window owns it and the one OperationStatusDisplay over it; the engine
// drives that same display. UI thread only.
#pragma once

#include "engine/StatusFooter.h"

class QWidget;

namespace tw::ui {

class MainWindow;

// Colours a footer text with a theme brush; a theme change recolours it.
void PaintFooterText(QWidget* widget, FooterBrush brush);

class MainWindowFooter final : public IStatusFooter {
public:
    explicit MainWindowFooter(MainWindow& window) : window_(window) {}

    std::string StatusText() const override;
    void SetStatusText(const std::string& text) override;
    void SetStatusForeground(FooterBrush brush) override;
    void SetLoadingTimerText(const std::string& text) override;
    void SetOperationTimerText(const std::string& text) override;

    void SetProgressVisible(bool visible) override;
    void SetProgressForeground(FooterBrush brush) override;
    bool ProgressIndeterminate() const override { return indeterminate_; }
    void SetProgressIndeterminate(bool indeterminate) override;
    double ProgressValue() const override { return value_; }
    void SetProgressValue(double value) override;
    void SetProgressMaximum(double maximum) override;

    // From the window's engine; none means idle.
    bool IsRunning() const override;
    bool IsArchiveLoading() const override;
    int LanguageStep() const override;

    std::unique_ptr<IFooterTimer> CreateTimer(std::chrono::milliseconds interval, std::function<void()> tick) override;

private:
    void ApplyRange();

    MainWindow& window_;
    bool indeterminate_ = false;
    double value_ = 0;
    double maximum_ = 100;
};

}  // namespace tw::ui
