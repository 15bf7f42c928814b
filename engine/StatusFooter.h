// What the status display needs of the main window's footer: the status line,
// the two timer texts, the progress bar, a few window states and timers that
// tick on the UI thread. The main window implements it over its controls.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace tw {

// Colours of the theme in force, looked up by the window at the moment of use.
enum class FooterBrush { Text, ProgressValue, Transparent, MutedText, ProgressForeground, Danger };

class IFooterTimer {
public:
    virtual ~IFooterTimer() = default;
    virtual void Start() = 0;
    // No tick follows a Stop. The display may destroy a stopped timer right
    // after stopping it, also from inside its own tick.
    virtual void Stop() = 0;
};

class IStatusFooter {
public:
    virtual ~IStatusFooter() = default;

    virtual std::string StatusText() const = 0;
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void SetStatusForeground(FooterBrush brush) = 0;
    virtual void SetLoadingTimerText(const std::string& text) = 0;
    virtual void SetOperationTimerText(const std::string& text) = 0;

    virtual void SetProgressVisible(bool visible) = 0;
    virtual void SetProgressForeground(FooterBrush brush) = 0;
    virtual bool ProgressIndeterminate() const = 0;
    virtual void SetProgressIndeterminate(bool indeterminate) = 0;
    virtual double ProgressValue() const = 0;
    virtual void SetProgressValue(double value) = 0;
    virtual void SetProgressMaximum(double maximum) = 0;

    // The window's busy flag, an archive load in progress, the language index.
    virtual bool IsRunning() const = 0;
    virtual bool IsArchiveLoading() const = 0;
    virtual int LanguageStep() const = 0;

    // A stopped timer that calls tick on the UI thread every interval once started.
    virtual std::unique_ptr<IFooterTimer> CreateTimer(std::chrono::milliseconds interval, std::function<void()> tick) = 0;
};

}  // namespace tw
