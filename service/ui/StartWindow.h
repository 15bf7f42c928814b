// The first window of every start: a borderless splash with the heading, an
// animated loading text, the language, close and community buttons. Once
// open it runs the update check, then builds the main window in the chosen
// language, makes it the lifetime's main window and closes itself. Closing
// it before that ends the process. UI thread only.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>
#include <atomic>
#include <memory>
#include <string>

#include "common/tasks/BackgroundTask.h"
#include "service/SelfUpdate.h"
#include "service/StartWindowStatics.h"

class QLabel;
class QPushButton;

namespace tw {

// Our own community logo (a speech bubble with two eyes, 22 by 18), shown by
// the start window's and the main window's community buttons.
inline constexpr const char* kCommunityLogoPath =
    "M4,1 H18 A3,3 0 0 1 21,4 V11 A3,3 0 0 1 18,14 H10 L5,17.5 V14 H4 A3,3 0 0 1 1,11 V4 A3,3 0 0 1 4,1 Z "
    "M8,5.5 A1.6,1.6 0 1 0 8,8.7 A1.6,1.6 0 1 0 8,5.5 Z M14,5.5 A1.6,1.6 0 1 0 14,8.7 A1.6,1.6 0 1 0 14,5.5 Z";

class StartWindow : public QWidget, public StartWindowStatics {
    Q_OBJECT
public:
    inline static const QString kPage = QStringLiteral("avares://Tarnwick1/StartWindow.axaml");

    struct Dependencies {
        // The self-update check; returns when the running build is current.
        std::function<void(StartWindow&)> UpdateCheck;
        // Ends the process (the event loop) with a code.
        std::function<void(int)> Exit;
        std::function<bool(std::string_view)> OpenUrl;
        // The check on a worker thread, installing and restarting when an
        // update is due; used instead of UpdateCheck when set. It reaches
        // the window only through the host.
        std::function<SelfUpdateOutcome(ISelfUpdateHost& host, std::stop_token token)> BackgroundUpdateCheck;
    };
    // What new windows use; tests replace it.
    static Dependencies& DefaultDependencies();

    static constexpr bool EnableSelfUpdate = true;
    static bool MainWindowShown;
    static QWidget* ActiveMainWindow() { return activeMainWindow; }
    // The main window calls this when it closes.
    static void ReleaseMainWindowReference(QWidget* mainWindow);

    StartWindow();
    explicit StartWindow(Dependencies dependencies);
    ~StartWindow() override;

    const std::string runtime = "linux-x64";
    int LanguageStep() const { return languageStep_; }

    void ApplyStartTranslation();
    void SetLoadingBaseText(const QString& text);
    void SetUpdateLoadingText();
    static QString FormatUpdateLoadingText(std::chrono::milliseconds elapsed);
    void UpdateLoadingText();
    void HandOverToMainWindow();

    // The named controls.
    QLabel* TitleText = nullptr;
    QPushButton* CloseButton = nullptr;
    QLabel* loadingLabel = nullptr;
    QPushButton* LanguageButton = nullptr;
    QPushButton* discord = nullptr;
    QTimer& LoadingTimer() { return loadingTimer_; }

    // Shows the layout only: opening runs no start-up sequence (the gallery).
    void SetPreviewOnly() { opened_ = true; }

    void CloseButton_Click();
    void LanguageButton_Click();
    void Discord();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void InitializeComponent();
    void OnOpened();
    void RunStartupSequence();
    void OnClosed();
    void FailStartup(std::shared_ptr<const VuVereZaz::TwError> failure);
    class UpdateHost;

    Dependencies dependencies_;
    std::atomic<int> languageStep_ = 0;
    std::shared_ptr<UpdateHost> updateHost_;
    BackgroundTask updateTask_;
    QString loadingPrefix_;
    QString loadingBaseText_;
    int loadingDots_ = 0;
    std::optional<QElapsedTimer> updateLoadingStopwatch_;
    QTimer loadingTimer_;
    bool allowClose_ = false;
    bool opened_ = false;
    bool closed_ = false;
    QWidget* titleBar_ = nullptr;
    static QPointer<QWidget> activeMainWindow;
};

void RegisterStartWindowPage();

}  // namespace tw
