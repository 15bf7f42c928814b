// The start window: texts and language cycle, loading label, closing rules,
// the hand-over, the failure message, the network text rule and the start
// log with its sanitizer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <thread>

#include "app/ui/App.h"
#include "app/ui/MessageBox.h"
#include "service/HttpClient.h"
#include "service/StartWindowStatics.h"
#include "service/ui/OpenUrl.h"
#include "service/SelfUpdateInstall.h"
#include "service/ui/StartWindow.h"
#include "tests/support/Files.h"
#include "tests/support/app/ShellTestApp.h"

namespace tw {
namespace {

using Window = ::tw::StartWindow;

using VuVereZaz::ErrorKind;
using VuVereZaz::TwError;

// Each test has its own data folder, so the start log is its own.
class StartWindow : public testing::Test {
protected:
    // Puts the shared state back before each test: the config folder in the environment, the
    // static flag and the main window factory would otherwise carry over from the test before.
    void SetUp() override {
        test::Shell();
        // Comes before any window is made, so that even the first log line goes to this test's
        // folder.
        setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1);
        Window::MainWindowShown = false;
        WindowFactories::SetMainWindowFactory([this](std::optional<int> language) {
            // Records each build with its language. An empty list therefore proves that no
            // hand-over took place.
            builtWith_.push_back(language);
            auto* w = new QWidget;
            w->setObjectName("MainWindow");
            return w;
        });
    }
    void TearDown() override {
        // The factory holds a pointer to this fixture, which is destroyed after the test, so it
        // may not stay registered.
        WindowFactories::SetMainWindowFactory({});
        test::TestApp().SetMainWindow(nullptr);
    }

    // Replaces the window's ways out with recorders: an exit only notes its code and a link only
    // its text, so the test process lives on. The last, empty member is the background check,
    // which the derived fixture fills in.
    Window::Dependencies Deps(std::function<void(Window&)> check = [](Window&) {}) {
        return {std::move(check), [this](int code) { exits_.push_back(code); }, [this](std::string_view link) {
                    opened_.emplace_back(link);
                    return true;
                },
                {}};
    }
    std::string StartLog() const {
        // A log that does not exist yet reads as an empty string, so callers need no check of
        // their own.
        std::ifstream in(config_.Path() / "Tarnwick1" / "twstart.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    twtest::TempDir config_;
    std::vector<std::optional<int>> builtWith_;
    std::vector<int> exits_;
    std::vector<std::string> opened_;
};

using StartWindows = StartWindow;

// Walks through all five languages and back to the first, comparing title, tooltip and loading
// text at each step, then checks the translation table itself at its edges.
TEST_F(StartWindow, LanguagePressesCycleBackToEnglish) {
    Window window(Deps());
    EXPECT_EQ(window.windowTitle(), "Tarnwick 1");
    EXPECT_EQ(window.runtime, "linux-x64");
    // Six entries for five languages: press 5 gives step 5 % 5 = 0, so the last entry repeats the
    // first.
    const char* const titles[] = {"1. Tarnwick is starting", "1. Tarnwick 正在启动", "1. Tarnwick 시작 중",
                                  "1. Tarnwick esta iniciando", "1. Tarnwick запускается", "1. Tarnwick is starting"};
    const char* const tips[] = {"change language", "更改语言", "언어 변경", "Alterar idioma", "Сменить язык",
                                "change language"};
    for (int press = 0; press <= 5; ++press) {
        SCOPED_TRACE(press);
        EXPECT_EQ(window.LanguageStep(), press % 5);
        EXPECT_EQ(window.TitleText->text(), QString::fromUtf8(titles[press]));
        EXPECT_EQ(window.LanguageButton->toolTip(), QString::fromUtf8(tips[press]));
        EXPECT_EQ(window.loadingLabel->text(),
                  "(1) " + QString::fromStdString(StartTranslations::ForLanguage(press % 5).LoadingText));
        // Clicked after the checks, so the first round sees the window as it was built.
        window.LanguageButton->click();
    }
    // Numbers out of range fall back to the first language and do not wrap: 7 % 5 would have given
    // the third.
    EXPECT_EQ(StartTranslations::ForLanguage(7), StartTranslations::ForLanguage(0));
    EXPECT_EQ(StartTranslations::ForLanguage(-1), StartTranslations::ForLanguage(0));
    EXPECT_EQ(StartTranslations::ForLanguage(2).Close, "닫기");
    EXPECT_TRUE(StartTranslations::ForLanguage(0).ToString().starts_with("StartTranslations { Title = Tarnwick is starting, "));
    for (int language = 0; language < 5; ++language) {
        const auto blocked = StartTranslations::ForLanguage(language).NetworkBlocked;
        // Four line breaks make five lines in each language, so a translation that lost or gained
        // a line is caught.
        EXPECT_EQ(std::count(blocked.begin(), blocked.end(), '\n'), 4) << language;
        EXPECT_NE(blocked.find("\"twstart.log\""), std::string::npos) << language;
    }
}

// Drives the label by calling the timer's step directly, so the text can be checked tick by tick
// without waiting.
TEST_F(StartWindow, LoadingDotsAndTheUpdateClock) {
    Window window(Deps());
    const QString base = "(1) Loading";
    EXPECT_EQ(window.loadingLabel->text(), base);
    // The dots grow to three, vanish, and start again, a cycle of four; the fifth entry proves the
    // restart.
    const char* const sequence[] = {" .", " . .", " . . .", "", " ."};
    for (const char* dots : sequence) {
        window.UpdateLoadingText();
        EXPECT_EQ(window.loadingLabel->text(), base + dots);
    }
    // Minutes are not turned into hours, so 61 minutes stays 61:00, and part of a second is
    // dropped, so 999 ms shows 0:00.
    EXPECT_EQ(Window::FormatUpdateLoadingText(std::chrono::seconds(75)), "Updating : 1:15");
    EXPECT_EQ(Window::FormatUpdateLoadingText(std::chrono::minutes(61)), "Updating : 61:00");
    EXPECT_EQ(Window::FormatUpdateLoadingText(std::chrono::milliseconds(999)), "Updating : 0:00");

    window.SetUpdateLoadingText();
    EXPECT_EQ(window.loadingLabel->text(), "Updating : 0:00");
    window.UpdateLoadingText();
    // During an update the same step refreshes the clock and adds no dots.
    EXPECT_EQ(window.loadingLabel->text(), "Updating : 0:00");
    // A language press during the update brings the base text back, with dots.
    window.LanguageButton->click();
    EXPECT_EQ(window.loadingLabel->text(), QString::fromUtf8("(1) 加载中"));
    window.UpdateLoadingText();
    EXPECT_EQ(window.loadingLabel->text(), QString::fromUtf8("(1) 加载中 ."));
    EXPECT_TRUE(window.LoadingTimer().isActive());
    EXPECT_EQ(window.LoadingTimer().interval(), 500);

    // Text that no longer starts with the base stops the animation.
    window.loadingLabel->setText("Something else");
    window.UpdateLoadingText();
    EXPECT_FALSE(window.LoadingTimer().isActive());
    EXPECT_EQ(window.loadingLabel->text(), "Something else");
}

// Separates the two ways to close: the window manager's request is ignored, while the window's own
// button closes it and reports exit code 0.
TEST_F(StartWindow, AWindowManagerCloseIsRefusedAndTheCloseButtonExitsWithZero) {
    Window window(Deps());
    window.show();
    window.close();  // before the start-up sequence has run
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(exits_.empty());
    window.CloseButton->click();
    // Runs what is already queued, so a hand-over left pending by show would have its chance to
    // appear and fail the checks below.
    QApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
    // Comparing the whole list also proves that the exit was requested once and not twice.
    EXPECT_EQ(exits_, std::vector<int>{0});
    EXPECT_TRUE(builtWith_.empty());  // no hand-over after the close
    for (auto* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<MessageBox*>(w), nullptr);
    EXPECT_NE(StartLog().find("Start window closed, MainWindowShown=False"), std::string::npos) << StartLog();
}

// Follows the normal start: the check returns, the main window is built and shown, and the start
// window closes without asking for an exit, because the application now goes on in the new window.
TEST_F(StartWindow, TheHandOverBuildsTheMainWindowInTheChosenLanguage) {
    int checks = 0;
    Window window(Deps([&](Window&) { ++checks; }));
    window.LanguageButton->click();
    // The second press brings the language to step 2, the value the factory has to receive below.
    window.LanguageButton->click();
    window.show();
    // Waits up to 100 times 5 ms, running the event loop, and stops as soon as the factory has
    // been called.
    for (int i = 0; i < 100 && builtWith_.empty(); ++i) QTest::qWait(5);
    EXPECT_EQ(checks, 1);
    ASSERT_EQ(builtWith_, (std::vector<std::optional<int>>{2}));
    QWidget* main = test::TestApp().MainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->objectName(), "MainWindow");
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(Window::ActiveMainWindow(), main);
    EXPECT_TRUE(Window::MainWindowShown);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(exits_.empty());
    const std::string log = StartLog();
    for (const char* line : {"Start window constructed.", "Start window opened.", "MainWindow shown",
                             "Start window closed, MainWindowShown=True"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    // Only the window that is currently held can release the reference; any other pointer, null
    // included, leaves it as it was.
    Window::ReleaseMainWindowReference(nullptr);
    EXPECT_EQ(Window::ActiveMainWindow(), main);
    Window::ReleaseMainWindowReference(main);
    EXPECT_EQ(Window::ActiveMainWindow(), nullptr);
    // The factory made the widget without a parent, so the test has to delete it.
    delete main;
}

// Throws from the check and follows the failure to the user: the right text in the right language,
// one button, and the exit only once the message is dismissed.
TEST_F(StartWindow, AFailedStartShowsItsMessageThenExitsWithZero) {
    struct Case {
        int NativeError;
        std::string Expected;
    };
    // The two cases differ only in the system error at the bottom of the chain; that alone selects
    // between the general text and the one about a blocked network.
    const Case cases[] = {{ECONNREFUSED, StartTranslations::ForLanguage(3).UnexpectedError},
                          {EACCES, StartTranslations::ForLanguage(3).NetworkBlocked}};
    for (const auto& c : cases) {
        // Both cases share one fixture, so the exit of the first must not count for the second.
        exits_.clear();
        Window window(Deps([&](Window&) {
            auto socket = std::make_shared<TwError>(ErrorKind::Socket, "connect failed");
            socket->SetNativeErrorCode(c.NativeError);
            throw TwError(ErrorKind::Http, "An error occurred while sending the request.", {}, socket);
        }));
        // Three presses select language 3, whose texts the table expects.
        for (int i = 0; i < 3; ++i) window.LanguageButton->click();
        window.show();
        MessageBox* box = nullptr;
        for (int i = 0; i < 200 && !box; ++i) {
            QTest::qWait(5);
            for (auto* w : QApplication::topLevelWidgets()) {
                // The box is found among the application's top-level widgets; it must also be
                // visible, as a hidden one has not been put to the user.
                if (auto* b = qobject_cast<MessageBox*>(w); b && b->isVisible()) box = b;
            }
        }
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->message->toPlainText().toStdString(), c.Expected);
        EXPECT_EQ(box->windowTitle(), "Erro");
        EXPECT_EQ(box->parentWidget(), &window);
        EXPECT_TRUE(box->cancel->isHidden());
        // Still empty while the box is open: the exit has to wait until the message has been read.
        EXPECT_TRUE(exits_.empty());
        box->OkButton()->click();
        for (int i = 0; i < 100 && exits_.empty(); ++i) QTest::qWait(5);
        EXPECT_EQ(exits_, std::vector<int>{0});
        EXPECT_TRUE(builtWith_.empty());
        // The log names the failure as HttpRequestException, although its kind in the code is
        // Http.
        EXPECT_NE(StartLog().find("Start-up failed: HttpRequestException: An error occurred"), std::string::npos) << StartLog();
    }
}

// Checks the rule that picks the network text on hand-built failures first, then on a real refused
// connection, to show that the HTTP client really supplies the inner error the rule depends on.
TEST_F(StartWindow, NetworkTextFollowsTheSocketFailureAlongTheChain) {
    // Builds the failure from the inside out: the given error first, then depth request errors
    // around it. With depth 0 it is returned bare, so the rule is also tried on the outermost
    // error.
    const auto chain = [](ErrorKind kind, int native, int depth) {
        auto inner = std::make_shared<TwError>(kind, "socket");
        inner->SetNativeErrorCode(native);
        std::shared_ptr<TwError> e = inner;
        for (int i = 0; i < depth; ++i) e = std::make_shared<TwError>(ErrorKind::Http, "outer", std::string(), e);
        return *e;
    };
    struct Case {
        TwError Failure;
        bool Blocked;
    };
    // Both the kind and the code must fit: a refused connection is a socket error with another
    // code, and EACCES under an IO error has the right code but the wrong kind. The timeout has no
    // cause to look at.
    const Case cases[] = {
        {chain(ErrorKind::Socket, EACCES, 1), true},   {chain(ErrorKind::Socket, EPERM, 2), true},
        {chain(ErrorKind::Socket, 10013, 1), true},    {chain(ErrorKind::Socket, EACCES, 0), true},
        {chain(ErrorKind::Socket, ECONNREFUSED, 1), false}, {chain(ErrorKind::IO, EACCES, 1), false},
        {TwError(ErrorKind::Timeout, "slow"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StartWindowStatics::IsSocketAccessDenied(c.Failure), c.Blocked) << c.Failure.FullText();
        EXPECT_EQ(StartWindowStatics::FormatPublicHttpError(c.Failure, 4),
                  c.Blocked ? StartTranslations::ForLanguage(4).NetworkBlocked
                            : StartTranslations::ForLanguage(4).CannotConnectToServer);
    }

    // The HTTP client keeps the system's reason of a refused connection.
    HttpClientOptions options;
    HttpClient client(options);
    HttpRequest request;
    // The test counts on nothing listening on port 1 of this machine, so the system refuses the
    // connection at once.
    request.Url = "https://127.0.0.1:1/";
    try {
        client.Send(request);
        // Without this line a Send that did not throw would let the test pass with nothing
        // checked.
        ADD_FAILURE() << "connected";
    } catch (const TwError& e) {
        // Ends the test here if there is no cause, since the next lines read through the pointer.
        ASSERT_NE(e.Inner(), nullptr) << e.FullText();
        EXPECT_EQ(e.Inner()->Kind(), ErrorKind::Socket);
        EXPECT_EQ(e.Inner()->NativeErrorCode(), ECONNREFUSED);
        EXPECT_FALSE(StartWindowStatics::IsSocketAccessDenied(e));
    }
}

TEST_F(StartWindow, TheSanitizerNamesRoutesAndHidesFolders) {
    ServiceSettings settings;
    settings.PrimaryApiBaseUrl = "https://api.service.test/";
    // The position in the list decides the name: the first address is shown as Frankfurt, the
    // third as Sao Paulo and the fifth as Hong Kong.
    settings.FastClientDownloadBaseUrls = {"https://m1.mirror.test/", "https://m2.mirror.test/",
                                           "https://m3.mirror.test/", "https://m4.mirror.test/",
                                           "https://m5.mirror.test/"};
    settings.SecondEditionApiBaseUrl = "https://api2.service.test/";
    settings.SecondEditionDownloadBaseUrls = {"https://p1.mirror.test/"};
    // Lies inside the folder set in SetUp, so the data folder rule is tried on a path that really
    // is this test's own.
    const std::string data = (config_.Path() / "Tarnwick1").string();
    const std::string home = std::getenv("HOME");
    // Known hosts become route names, unknown ones keep the host but lose path and query, and a
    // link that cannot be parsed becomes a bare marker. Markers already present stay, so cleaning
    // a text twice does no harm. 2500 letters are cut to 2000 plus three dots, while exactly 2000
    // stay whole.
    const std::pair<std::string, std::string> cases[] = {
        {"got https://elsewhere.example.org/a?b=1 ok", "got [url:elsewhere.example.org] ok"},
        {"from https://m1.mirror.test/build/tw.zip", "from [url:Frankfurt]"},
        {"https://p1.mirror.test/x|next", "[url:Frankfurt]|next"},
        {"bad https://[::1 link", "bad [url] link"},
        {"[url:Frankfurt] and [url] stay", "[url:Frankfurt] and [url] stay"},
        {"host API.SERVICE.TEST and m3.Mirror.test", "host Singapore and Sao Paulo"},
        {"read " + data + "/service.json", "read %APPDATA%\\Tarnwick1/service.json"},
        {"in " + home + "/games", "in %USERPROFILE%/games"},
        {std::string(2500, 'a'), std::string(2000, 'a') + "..."},
        {std::string(2000, 'b'), std::string(2000, 'b')},
    };
    for (const auto& [in, out] : cases) {
        // The failure note shows only the first 80 characters, so the two long cases do not flood
        // the output.
        EXPECT_EQ(StartWindowStatics::SanitizeStartLogMessage(in, settings), out) << in.substr(0, 80);
    }
    // Hosts are compared without regard to case, and an unknown one comes back exactly as it was
    // given.
    EXPECT_EQ(StartWindowStatics::GetRouteDisplayName("M5.MIRROR.TEST", settings), "Hong Kong");
    EXPECT_EQ(StartWindowStatics::GetRouteDisplayName("api2.service.test", settings), "Singapore");
    EXPECT_EQ(StartWindowStatics::GetRouteDisplayName("Other.Test", settings), "Other.Test");
}

// Lets four threads write to one log at the same time and then checks each line against a strict
// pattern. Two messages mixed together would break the pattern, and a lost one would break the
// count.
TEST_F(StartWindow, FourThreadsAppendWholeLines) {
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is copied into the lambda, as the loop changes its own while the
        // thread runs.
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                // One message per thread contains a line break. It has to be written as a
                // backslash and an n, or that message would take up two lines.
                StartWindowStatics::AppendStartLog("thread " + std::to_string(t) + " line " + std::to_string(i) +
                                                   (i == 7 ? " with\nbreak" : ""));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    std::istringstream log(StartLog());
    // A timestamp with milliseconds and zone offset, a bar, then the message. In the raw string
    // the doubled backslash matches one real backslash, so only an escaped break is accepted.
    const std::regex shape(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [+-]\d\d:\d\d \| thread [0-3] line \d+( with\\nbreak)?)");
    int count = 0;
    for (std::string line; std::getline(log, line);) {
        EXPECT_TRUE(std::regex_match(line, shape)) << line;
        ++count;
    }
    // 4 threads with 200 lines each give 800; blank or split lines would already have failed
    // above.
    EXPECT_EQ(count, 4 * kLines);
}

// Tries plain http, a file, a script and text that is no link at all. None may be opened, and the
// log notes a refused link by its host only.
TEST_F(StartWindow, LinksOpenOnlyOverHttps) {
    EXPECT_FALSE(OpenURL("http://example.org/"));
    EXPECT_FALSE(OpenURL("file:///etc/passwd"));
    EXPECT_FALSE(OpenURL("javascript:alert(1)"));
    EXPECT_FALSE(OpenURL("not a link"));
    EXPECT_NE(StartLog().find("OpenURL refused a link that is not an https link: [url:example.org]"), std::string::npos) << StartLog();

    Window window(Deps());
    window.discord->click();  // no community link is set
    // The click must end in a log line and not reach the opener with an empty link.
    EXPECT_TRUE(opened_.empty());
    EXPECT_NE(StartLog().find("No community link is set."), std::string::npos);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// The real check's place: a worker thread, reaching the window through its host.
class StartWindowUpdate : public StartWindow {
protected:
    using Check = std::function<SelfUpdateOutcome(ISelfUpdateHost&, std::stop_token)>;
    Window::Dependencies Background(Check check) {
        auto deps = Deps();
        // Adds the background check to the usual recorders, leaving the check on the window's
        // thread as one that does nothing.
        deps.BackgroundUpdateCheck = std::move(check);
        return deps;
    }
    // Looks before it waits, so a box already open is returned at once. Gives up with null after
    // 400 rounds of 5 ms, so callers have to test the result.
    static MessageBox* WaitForBox() {
        for (int i = 0; i < 400; ++i) {
            for (auto* w : QApplication::topLevelWidgets()) {
                if (auto* b = qobject_cast<MessageBox*>(w); b && b->isVisible()) return b;
            }
            QTest::qWait(5);
        }
        return nullptr;
    }
};

// Shows that the check runs on a thread of its own and that an outcome with nothing to report
// leads on to the main window.
TEST_F(StartWindowUpdate, TheCheckRunsOffTheWindowThreadAndACurrentBuildHandsOver) {
    // Starts as true, so the test also fails if the check never runs.
    std::atomic<bool> onWindowThread{true};
    Window window(Background([&](ISelfUpdateHost& host, std::stop_token) {
        onWindowThread = QThread::currentThread() == qApp->thread();
        host.AppendStartLog("check ran");
        return SelfUpdateOutcome{};
    }));
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(!builtWith_.empty(), 5000);
    EXPECT_FALSE(onWindowThread);
    EXPECT_TRUE(exits_.empty());
    EXPECT_NE(StartLog().find("check ran"), std::string::npos);
    delete test::TestApp().MainWindow();
}

// Follows a failed update from the worker's side: its message appears in the window's language,
// the worker stands still until the user answers, and only then does its exit request go through.
TEST_F(StartWindowUpdate, MessagesAreAwaitedInTheLanguageShownAndTheExitComesAfter) {
    std::atomic<bool> messageReturned{false};
    Window window(Background([&](ISelfUpdateHost& host, std::stop_token) {
        host.SetUpdateLoadingText();
        host.ShowMessage("Update failed!", host.Texts().ErrorTitle);
        messageReturned = true;
        host.Exit(-1);
        return SelfUpdateOutcome{SelfUpdateOutcome::Kind::Exited, -1, {}, {}};
    }));
    window.LanguageButton->click();  // Chinese
    window.show();
    MessageBox* box = WaitForBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle().toStdString(), StartTranslations::ForLanguage(1).ErrorTitle);
    EXPECT_EQ(box->message->toPlainText(), "Update failed!");
    EXPECT_EQ(window.loadingLabel->text(), "Updating : 0:00");
    // Gives the worker time to run on, so the flag below would be set if ShowMessage had returned
    // early.
    QTest::qWait(50);
    EXPECT_FALSE(messageReturned);  // the check waits for the user
    EXPECT_TRUE(exits_.empty());
    box->OkButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!exits_.empty(), 5000);
    EXPECT_TRUE(messageReturned);
    // The code given by the check arrives unchanged, and it is the only exit requested.
    EXPECT_EQ(exits_, std::vector<int>{-1});
    EXPECT_TRUE(builtWith_.empty());
}

// Destroys the window while its check is still running, then lets the check call its host. Each
// call must return without effect, since there is no window left to act on.
TEST_F(StartWindowUpdate, AfterTheWindowHasGoneTheCheckReachesNothingAndIsNotHeld) {
    std::atomic<bool> windowGone{false}, returned{false};
    auto window = std::make_unique<Window>(Background([&](ISelfUpdateHost& host, std::stop_token) {
        while (!windowGone) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        host.SetUpdateLoadingText();
        // Normally waits for the user's answer. With the window gone nobody can give one, so
        // waiting here would hold the worker for good.
        host.ShowMessage("Update failed!", host.Texts().ErrorTitle);
        host.Exit(-1);
        returned = true;
        return SelfUpdateOutcome{};
    }));
    window->show();
    QTest::qWait(20);
    // This must return without joining the worker, because the check loops until windowGone is
    // set, and that happens only on the next line.
    window.reset();
    windowGone = true;
    // Also keeps the test's local variables alive until the check, which holds references to them,
    // has set its last flag.
    QTRY_VERIFY_WITH_TIMEOUT(returned, 5000);
    // An exit wrongly queued for the window's thread would be delivered in this time and show up
    // in the list.
    QTest::qWait(20);
    EXPECT_TRUE(exits_.empty());
    EXPECT_TRUE(builtWith_.empty());
}

// The close button has two duties. During a download it exits straight away, but while an
// installation holds its lock it has to wait, so that the program does not end with its files half
// replaced.
TEST_F(StartWindowUpdate, TheCloseButtonExitsAtOnceButWaitsForTheSwapAndRestart) {
    // Shared, since the check's worker may still look at it after the test returns.
    auto release = std::make_shared<std::atomic<bool>>(false);
    Window window(Background([release](ISelfUpdateHost&, std::stop_token token) {
        while (!*release && !token.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return SelfUpdateOutcome{};
    }));
    window.show();
    QTest::qWait(20);
    window.close();  // the window manager's close stays refused
    EXPECT_TRUE(window.isVisible());
    window.CloseButton->click();  // during the download: at once
    // Read straight after the click with no event loop in between, so the exit must have been
    // requested within the click itself.
    EXPECT_EQ(exits_, std::vector<int>{0});

    Window second(Background([&](ISelfUpdateHost&, std::stop_token) { return SelfUpdateOutcome{}; }));
    // Forgets the first window's exit, so the list below belongs to the second one alone.
    exits_.clear();
    std::atomic<bool> holding{false};
    std::atomic<bool> released{false};
    std::thread installer([&] {
        std::lock_guard installing(SelfUpdateInstall::InstallLock());
        // Set only once the lock is held. The test spins on it before clicking, so the click
        // cannot get ahead of the installer.
        holding = true;
        // Keeps the lock long enough for the click to arrive while it is still held.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        released = true;  // still inside the lock: a close that waited sees it
    });
    while (!holding) std::this_thread::yield();
    second.CloseButton->click();
    // Judged by order, not by elapsed time, so a loaded machine cannot fail it.
    EXPECT_TRUE(released) << "the close went ahead while the install lock was held";
    EXPECT_EQ(exits_, std::vector<int>{0});
    // The checks above are EXPECTs, which carry on after a failure, so this join is reached either
    // way; destroying a thread that was not joined would end the whole program.
    installer.join();
    *release = true;
}

}  // namespace
}  // namespace tw
