/*
 * Shows the small start-up window, runs the self-update check and then gives way to the main
 * window. The first show leads through OnOpened to RunStartupSequence, which uses a worker thread
 * if a background check is set and otherwise stays on the UI thread. A check that lets start-up
 * continue ends in HandOverToMainWindow, an error in FailStartup. The background check talks to
 * the window through UpdateHost, which the destructor detaches. closeEvent refuses to close until
 * allowClose_ is set, and closing without a main window calls the Exit dependency.
 */
#include "service/ui/StartWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include "app/ui/App.h"
#include "app/ui/ColorConvert.h"
#include "app/ui/DialogChrome.h"
#include "app/ui/MessageBox.h"
#include "app/ui/PageRegistry.h"
#include "app/ui/ResourceBinding.h"
#include "app/ui/ShellStyles.h"
#include "app/ui/TtwIcon.h"
#include "service/SelfUpdateInstall.h"
#include "service/StartWindowClient.h"
#include "service/ui/OpenUrl.h"

namespace tw {
namespace {

namespace K = ResourceKeys;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The language button's own looks, rebuilt whenever the resources change.
void StyleLanguageButton(QPushButton* button) {
    auto* shell = ShellStyles::Instance();
    // Without shared styles the button keeps the look it has; a single missing colour falls back
    // to fully transparent white.
    if (!shell) return;
    const auto color = [&](std::string_view key) {
        return ToStyleColor(shell->Color(key).value_or(TwColor::FromArgb(0, 255, 255, 255)));
    };
    // At rest only the top and right edges are drawn; on hover the border closes on all four
    // sides.
    button->setStyleSheet(
        QStringLiteral("QPushButton{background-color:rgba(255,255,255,0);border-style:solid;border-color:%1;"
                       "border-width:1px 1px 0px 0px;padding:0;border-radius:0;min-width:30px;max-width:30px;"
                       "min-height:30px;max-height:30px;}"
                       "QPushButton:hover{background-color:%2;border-color:%3;border-width:1px;}")
            .arg(color(K::Border), color(K::ButtonHoverBackground), color(K::FocusBorder)));
}

void StyleDiscordButton(QPushButton* button) {
    auto* shell = ShellStyles::Instance();
    if (!shell) return;
    const QString background =
        ToStyleColor(shell->Color(K::ControlBackground).value_or(TwColor::FromArgb(0, 255, 255, 255)));
    button->setStyleSheet(QStringLiteral("QPushButton{background-color:%1;border:none;padding:0;border-radius:0;"
                                         "min-width:34px;max-width:34px;min-height:30px;max-height:30px;}"
                                         "QPushButton:hover{border:1px solid #000000;}")
                              .arg(background));
}

}  // namespace

// The check's way to the window from its worker thread. Once the window has
// gone, messages return at once and nothing else reaches it.
class StartWindow::UpdateHost final : public ISelfUpdateHost {
public:
    explicit UpdateHost(StartWindow* window) : window_(window) {}

    // Takes the same lock as the calls below, so after it returns none of them can still be using
    // the window pointer.
    void Detach() {
        std::lock_guard guard(lock_);
        window_ = nullptr;
    }

    void AppendStartLog(const std::string& message) override { StartWindowStatics::AppendStartLog(message); }

    void SetUpdateLoadingText() override {
        std::lock_guard guard(lock_);
        // Queued to the UI thread with the window as context: Qt drops the call if the window is
        // destroyed before it is delivered.
        if (window_) QMetaObject::invokeMethod(window_, [w = window_] { w->SetUpdateLoadingText(); }, Qt::QueuedConnection);
    }

    // Blocks the worker until the box is answered, so the check pauses while the user reads.
    void ShowMessage(const std::string& text, const std::string& title) override {
        QFuture<bool> shown;
        {
            // The lock covers only the start of the box. Held during the wait, it would make
            // Detach, and with it the window's destructor, wait for the user's answer.
            std::lock_guard guard(lock_);
            if (!window_) return;
            shown = MessageBox::ShowAsync(window_, Q(text), Q(title), false);
        }
        try {
            shown.waitForFinished();
        } catch (...) {
            // The box could not be shown (its window went): nothing to wait for.
        }
    }

    SelfUpdateTexts Texts() const override {
        std::lock_guard guard(lock_);
        // Read from the worker thread, which is why languageStep_ is loaded atomically; a window
        // that has gone gives language 0.
        const auto texts = StartTranslations::ForLanguage(window_ ? window_->languageStep_.load() : 0);
        return {texts.ErrorTitle, texts.CannotConnectToServer, texts.NetworkBlocked};
    }

    void Exit(int code) override {
        std::lock_guard guard(lock_);
        if (!window_) return;
        // The function is copied while the lock protects the window, so the queued call does not
        // read the window's members later.
        auto exit = window_->dependencies_.Exit;
        QMetaObject::invokeMethod(window_, [exit, code] { if (exit) exit(code); }, Qt::QueuedConnection);
    }

private:
    mutable std::mutex lock_;
    StartWindow* window_;
};

bool StartWindow::MainWindowShown = false;
QPointer<QWidget> StartWindow::activeMainWindow;

// One shared set, built on first use. It is returned by reference, but each window takes a copy,
// so a change here reaches only windows constructed afterwards.
StartWindow::Dependencies& StartWindow::DefaultDependencies() {
    static Dependencies dependencies{
        {},
        // A running check may hold files and connections: end at once.
        [](int code) { SelfUpdateInstall::ExitProcess(code); },
        [](std::string_view link) { return OpenURL(link); },
        [](ISelfUpdateHost& host, std::stop_token token) {
            SelfUpdateEnvironment environment;
            // Skips the first argument, which is the program itself.
            for (const auto& argument : QCoreApplication::arguments().mid(1))
                environment.Arguments.push_back(argument.toStdString());
            SelfUpdate update(host, environment);
            auto outcome = update.RunUpdateCheck(token);
            // An install is carried out here, still on the worker thread. The result then becomes
            // Exited, so the completion handler does not open the main window on top of the
            // restart.
            if (outcome.Result == SelfUpdateOutcome::Kind::Install) {
                SelfUpdateInstall::InstallAndRestart(outcome, SelfUpdate::RunningExecutable(), host,
                                                     SelfUpdateInstall::DefaultEnvironment());
                outcome.Result = SelfUpdateOutcome::Kind::Exited;
            }
            return outcome;
        }};
    return dependencies;
}

void StartWindow::ReleaseMainWindowReference(QWidget* mainWindow) {
    // Clears the reference only if it still points to this window; a late call for an older one
    // leaves a newer one in place.
    if (activeMainWindow == mainWindow) activeMainWindow = nullptr;
}

StartWindow::StartWindow() : StartWindow(DefaultDependencies()) {}

StartWindow::StartWindow(Dependencies dependencies)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), dependencies_(std::move(dependencies)) {
    // The widgets must exist first, because ApplyStartTranslation writes to the labels and
    // buttons, and the prefix must be set before it builds the loading text.
    InitializeComponent();
    AppendStartLog("Start window constructed.");
    setWindowTitle(QStringLiteral("Tarnwick 1"));
    loadingPrefix_ = QStringLiteral("(1) ");
    ApplyStartTranslation();
    loadingTimer_.setInterval(500);
    connect(&loadingTimer_, &QTimer::timeout, this, &StartWindow::UpdateLoadingText);
    loadingTimer_.start();
}

StartWindow::~StartWindow() {
    // Detached before the cancel, so a check that is still running finds no window. The host
    // itself lives on through the shared pointer that the check holds.
    if (updateHost_) updateHost_->Detach();
    updateTask_.Cancel();
}

void StartWindow::InitializeComponent() {
    setObjectName(QStringLiteral("StartWindow"));
    setFixedSize(500, 130);
    ResourceBinding::BindStyle(this, QStringLiteral("background-color"), K::WindowBackground);
    ResourceBinding::BindStyle(this, QStringLiteral("color"), K::Text);

    QWidget* frame = AddDialogFrame(this, QStringLiteral("StartWindowBorder"), K::ControlBackground, K::Border);
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(1, 1, 1, 1);
    grid->setSpacing(0);

    titleBar_ = new QWidget(frame);
    titleBar_->setObjectName(QStringLiteral("TitleBar"));
    titleBar_->setFixedHeight(35);
    titleBar_->setAttribute(Qt::WA_StyledBackground);
    ResourceBinding::BindStyle(titleBar_, QStringLiteral("background-color"), K::ControlBackground);
    // Presses on the title bar go to eventFilter, which starts the window move.
    titleBar_->installEventFilter(this);
    auto* bar = new QHBoxLayout(titleBar_);
    bar->setContentsMargins(10, 0, 0, 0);
    bar->setSpacing(0);
    TitleText = new QLabel(titleBar_);
    TitleText->setObjectName(QStringLiteral("TitleText"));
    TitleText->setTextFormat(Qt::PlainText);
    // Lets a press on the title text fall through to the title bar; otherwise the window could not
    // be dragged by its title.
    TitleText->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont titleFont = TitleText->font();
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::DemiBold);
    TitleText->setFont(titleFont);
    bar->addWidget(TitleText, 1, Qt::AlignVCenter);
    CloseButton = DialogCloseButton(titleBar_);
    bar->addWidget(CloseButton, 0, Qt::AlignRight | Qt::AlignVCenter);
    connect(CloseButton, &QPushButton::clicked, this, &StartWindow::CloseButton_Click);
    grid->addWidget(titleBar_, 0, 0);

    auto* middle = new QWidget(frame);
    auto* middleLayout = new QHBoxLayout(middle);
    middleLayout->setContentsMargins(18, 4, 18, 0);
    middleLayout->setSpacing(10);
    loadingLabel = new QLabel(middle);
    loadingLabel->setObjectName(QStringLiteral("loadingLabel"));
    loadingLabel->setTextFormat(Qt::PlainText);
    QFont loadingFont = loadingLabel->font();
    loadingFont.setPixelSize(20);
    loadingLabel->setFont(loadingFont);
    middleLayout->addWidget(loadingLabel, 1, Qt::AlignVCenter);
    middleLayout->addSpacing(105);
    grid->addWidget(middle, 1, 0);
    // The title bar and the bottom row have fixed heights of 35 and 40, so the middle row takes
    // whatever the window's 130 leaves.
    grid->setRowStretch(1, 1);

    auto* bottom = new QWidget(frame);
    bottom->setFixedHeight(40);
    auto* bottomGrid = new QGridLayout(bottom);
    bottomGrid->setContentsMargins(0, 0, 0, 0);
    LanguageButton = new QPushButton(bottom);
    LanguageButton->setObjectName(QStringLiteral("LanguageButton"));
    LanguageButton->setAutoDefault(false);
    auto* languageIcon = new TtwIcon(QStringLiteral("Language"), LanguageButton);
    languageIcon->SetIconSize(18);
    ResourceBinding::Bind(languageIcon, K::Text, [languageIcon](const ResourceValue& value) {
        if (const auto* color = std::get_if<TwColor>(&value)) languageIcon->SetForeground(ToQColor(*color));
    });
    auto* languageLayout = new QHBoxLayout(LanguageButton);
    languageLayout->setContentsMargins(0, 0, 0, 0);
    languageLayout->addWidget(languageIcon, 0, Qt::AlignCenter);
    // The value passed in is ignored: it only signals a change, and the style function reads all
    // its colours anew.
    ResourceBinding::Bind(LanguageButton, K::ButtonHoverBackground,
                          [button = LanguageButton](const ResourceValue&) { StyleLanguageButton(button); });
    connect(LanguageButton, &QPushButton::clicked, this, &StartWindow::LanguageButton_Click);
    bottomGrid->addWidget(LanguageButton, 0, 0, Qt::AlignLeft | Qt::AlignBottom);

    discord = new QPushButton(bottom);
    discord->setObjectName(QStringLiteral("discord"));
    discord->setAutoDefault(false);
    discord->setToolTip(QStringLiteral("Discord"));
    auto* logo = new VectorPath(kCommunityLogoPath, QSize(22, 18), discord);
    logo->SetFill(QColor(0x72, 0x89, 0xDA));
    auto* discordLayout = new QHBoxLayout(discord);
    discordLayout->setContentsMargins(0, 0, 0, 0);
    discordLayout->addWidget(logo, 0, Qt::AlignCenter);
    ResourceBinding::Bind(discord, K::ControlBackground,
                          [button = discord](const ResourceValue&) { StyleDiscordButton(button); });
    connect(discord, &QPushButton::clicked, this, &StartWindow::Discord);
    auto* discordRow = new QHBoxLayout;
    discordRow->setContentsMargins(0, 0, 0, 10);
    discordRow->setSpacing(10);
    discordRow->addStretch();
    discordRow->addWidget(discord);
    discordRow->addStretch();
    // Shares cell 0,0 with the language button, so the stretches centre it over the full width and
    // not just over the space beside that button.
    bottomGrid->addLayout(discordRow, 0, 0, Qt::AlignBottom);
    grid->addWidget(bottom, 2, 0);
}

void StartWindow::ApplyStartTranslation() {
    const auto texts = StartTranslations::ForLanguage(languageStep_);
    TitleText->setText(QStringLiteral("1. ") + Q(texts.Title));
    SetLoadingBaseText(loadingPrefix_ + Q(texts.LoadingText));
    LanguageButton->setToolTip(Q(texts.ChangeLanguage));
    CloseButton->setToolTip(Q(texts.Close));
}

void StartWindow::LanguageButton_Click() {
    // Cycles through five languages, 0 to 4: step 3 goes to 4, and step 4 goes back to 0.
    languageStep_ = languageStep_ >= 4 ? 0 : languageStep_ + 1;
    ApplyStartTranslation();
}

void StartWindow::SetLoadingBaseText(const QString& text) {
    loadingBaseText_ = text;
    // No stopwatch means dot mode: UpdateLoadingText picks its display by whether one is present.
    updateLoadingStopwatch_.reset();
    loadingDots_ = 0;
    loadingLabel->setText(text);
    // Needed because UpdateLoadingText may have stopped the timer.
    loadingTimer_.start();
}

void StartWindow::SetUpdateLoadingText() {
    loadingBaseText_ = QStringLiteral("Updating");
    // From here on each timer tick shows the elapsed time instead of dots.
    updateLoadingStopwatch_.emplace();
    updateLoadingStopwatch_->start();
    loadingDots_ = 0;
    loadingLabel->setText(FormatUpdateLoadingText(std::chrono::milliseconds(0)));
    loadingTimer_.start();
}

QString StartWindow::FormatUpdateLoadingText(std::chrono::milliseconds elapsed) {
    // Whole seconds, with negative times raised to 0. For example, 125000 ms gives 125 seconds, so
    // 2 minutes and 5 seconds, shown as "Updating : 2:05". Minutes are not folded into hours.
    const long long totalSeconds = std::max<long long>(0, elapsed.count() / 1000);
    const long long minutes = std::min<long long>(totalSeconds / 60, std::numeric_limits<std::int32_t>::max());
    return QStringLiteral("Updating : %1:%2").arg(minutes).arg(totalSeconds % 60, 2, 10, QLatin1Char('0'));
}

void StartWindow::UpdateLoadingText() {
    if (!loadingLabel) return;
    if (updateLoadingStopwatch_) {
        loadingLabel->setText(FormatUpdateLoadingText(std::chrono::milliseconds(updateLoadingStopwatch_->elapsed())));
        return;
    }
    const QString current = loadingLabel->text();
    // If the label no longer starts with the base text, something else has written to it; the
    // animation stops rather than overwrite that text.
    if (current.isNull() || !current.startsWith(loadingBaseText_)) {
        loadingTimer_.stop();
        return;
    }
    static const char* const kDots[] = {"", " .", " . .", " . . ."};
    // Runs 0, 1, 2, 3 and back to 0. At 500 ms a tick, the dots repeat every two seconds.
    loadingDots_ = (loadingDots_ + 1) % 4;
    loadingLabel->setText(loadingBaseText_ + QLatin1String(kDots[loadingDots_]));
}

void StartWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Start-up runs once per window; hiding and showing it again neither moves it nor starts a
    // second check.
    if (opened_) return;
    opened_ = true;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centres on the area free of desktop panels. With 1920 by 1040 available from 0,0 the
        // centre is 959,519, and taking off half of 500 by 130 puts the corner at 709,454.
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    // Runs once the window is up, after the current event.
    QTimer::singleShot(0, this, &StartWindow::OnOpened);
}

void StartWindow::OnOpened() {
    // The window may have been closed between the show and this delayed call.
    if (closed_) return;
    AppendStartLog("Start window opened.");
    RunStartupSequence();
}

void StartWindow::RunStartupSequence() {
    MainWindowShown = false;
    if (EnableSelfUpdate && dependencies_.BackgroundUpdateCheck) {
        updateHost_ = std::make_shared<UpdateHost>(this);
        auto check = dependencies_.BackgroundUpdateCheck;
        // The worker holds its own reference to the host, so the host outlives the window if the
        // check is slow to stop.
        auto host = updateHost_;
        updateTask_ = RunInBackground<SelfUpdateOutcome>(
            this, [check, host](std::stop_token token, const auto&) { return check(*host, token); },
            TaskHandlers<SelfUpdateOutcome>{
                .OnProgress = {},
                .OnCompleted =
                    [this](SelfUpdateOutcome outcome) {
                        // Only Continue opens the main window. After an install or an exit, or
                        // once the user has closed this window, there is nothing to hand over.
                        if (outcome.Result != SelfUpdateOutcome::Kind::Continue || closed_) return;
                        // Caught here so that a main window that fails to open is reported in the
                        // same way as a failed check.
                        try {
                            HandOverToMainWindow();
                        } catch (...) {
                            FailStartup(VuVereZaz::CurrentError());
                        }
                    },
                .OnFailed = [this](const VuVereZaz::TwError& error) { FailStartup(error.Share()); },
                .OnCancelled = {},
            });
        return;
    }
    try {
        // This check runs on the UI thread and blocks the window until it returns.
        if (EnableSelfUpdate && dependencies_.UpdateCheck) dependencies_.UpdateCheck(*this);
        HandOverToMainWindow();
    } catch (...) {
        FailStartup(VuVereZaz::CurrentError());
    }
}

void StartWindow::FailStartup(std::shared_ptr<const VuVereZaz::TwError> failure) {
    // The log gets the full error, the user only a short translated text: the network-blocked one
    // when access to a socket was denied, otherwise the general one.
    AppendStartLog("Start-up failed: " + failure->FullText());
    {
        const auto texts = StartTranslations::ForLanguage(languageStep_);
        const std::string text = IsSocketAccessDenied(*failure) ? texts.NetworkBlocked : texts.UnexpectedError;
        auto future = MessageBox::ShowAsync(this, Q(text), Q(texts.ErrorTitle), false);
        auto exit = dependencies_.Exit;
        // Exits only after the box is answered. With the window as context, the continuation runs
        // on its thread and is dropped if the window is destroyed first.
        future.then(this, [exit](bool) {
            if (exit) exit(0);
        });
    }
}

void StartWindow::HandOverToMainWindow() {
    // Both flags must be set before close(): allowClose_ lets closeEvent accept, and
    // MainWindowShown keeps OnClosed from ending the program.
    MainWindowShown = true;
    allowClose_ = true;
    QWidget* main = WindowFactories::CreateMainWindow(languageStep_.load());
    activeMainWindow = main;
    if (auto* app = App::Current()) app->SetMainWindow(main);
    // Shown before this window closes, so there is no moment without a visible window, at which Qt
    // by default would quit.
    main->show();
    AppendStartLog("MainWindow shown");
    close();
}

void StartWindow::CloseButton_Click() {
    // The swap and the restart are never cut in half.
    std::lock_guard installing(SelfUpdateInstall::InstallLock());
    // Without this, closeEvent would ignore the close that follows.
    allowClose_ = true;
    close();
}

void StartWindow::Discord() {
    std::string link;
    try {
        // Settings that cannot be read leave the link empty, which is then logged like a link that
        // was not set.
        link = StartWindowClient::Client()->Settings().CommunityInviteUrl;
    } catch (...) {
    }
    if (link.empty()) {
        AppendStartLog("No community link is set.");
        return;
    }
    if (dependencies_.OpenUrl) dependencies_.OpenUrl(link);
}

void StartWindow::closeEvent(QCloseEvent* event) {
    // Closing by keyboard or through the window manager is ignored; only the close button and the
    // hand-over set the flag.
    if (!allowClose_) {
        event->ignore();
        return;
    }
    event->accept();
    OnClosed();
}

void StartWindow::OnClosed() {
    // Keeps Exit and the log line to one call, even if a second close event arrives.
    if (closed_) return;
    closed_ = true;
    loadingTimer_.stop();
    AppendStartLog(std::string("Start window closed, MainWindowShown=") + (MainWindowShown ? "True" : "False"));
    if (!MainWindowShown && dependencies_.Exit) dependencies_.Exit(0);
}

bool StartWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == titleBar_ && event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        // The native window handle exists only once the window has been created. The press is
        // consumed when the system move starts, as the window manager then follows the mouse.
        if (press->button() == Qt::LeftButton && windowHandle()) {
            windowHandle()->startSystemMove();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RegisterStartWindowPage() {
    // Registers only a factory; each call builds a new parentless window with the default
    // dependencies.
    PageRegistry::Register(StartWindow::kPage, [] { return static_cast<QObject*>(new StartWindow); });
}

}  // namespace tw
