/*
 * Drives a status-line display through a fake footer and a hand-moved clock, so that text,
 * progress bar and timers can be checked without real waiting. The display writes through the
 * footer interface into plain fields; a test changes the clock or the fields, calls Tick or a
 * refresh, and reads the fields back. Clock and timers are independent, so elapsed time reaches
 * the line only at a tick or another re-render. Busy text, a running operation timer and a stored
 * result compete for one status line, and the tests fix which of them wins and what each start or
 * stop clears.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/OperationStatusDisplay.h"
#include "tests/support/engine/FakeFooterTimers.h"

using namespace std::chrono_literals;
using tw::FooterBrush;
using tw::OperationStatusKind;
using tw::WorkingStatusKind;

namespace {

// U+00A0 takes two bytes in UTF-8, so it is kept as a string and not as a char.
const std::string kNbsp = "\u00A0";

// n counts characters, not bytes. A busy step with k dots is followed by 2 * (3 - k) of these: one
// dot takes 4, two take 2, three take none and the blank step takes 6. Each step thus adds six
// characters after the text, and the line keeps its length while the dots move.
std::string Nbsp(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += kNbsp;
    return s;
}

// The footer controls as plain fields, with timers the test ticks by hand.
class FakeFooter final : public tw::IStatusFooter {
public:
    std::string status;
    FooterBrush statusBrush = FooterBrush::Transparent;
    // The dash is a marker: a test that expects "" can tell a deliberate clear from a field the
    // display did not touch.
    std::string loadingTimerText = "-", operationTimerText = "-";
    bool progressVisible = false;
    FooterBrush progressBrush = FooterBrush::Text;
    bool indeterminate = false;
    // -1 lies outside the values the tests expect, so a check for 0 passes only after the display
    // has written it.
    double value = -1, maximum = -1;
    // These two are inputs, set by the test and read by the display; ResetIdleProgressVisual does
    // nothing while either is true.
    bool running = false, archiveLoading = false;
    // The language index, 0 to 4, in the order of the Texts columns below: English, Chinese,
    // Korean, Portuguese, Russian.
    int steps = 0;
    twtest::FakeFooterTimers timers;

    std::string StatusText() const override { return status; }
    void SetStatusText(const std::string& text) override { status = text; }
    void SetStatusForeground(FooterBrush b) override { statusBrush = b; }
    void SetLoadingTimerText(const std::string& t) override { loadingTimerText = t; }
    void SetOperationTimerText(const std::string& t) override { operationTimerText = t; }
    void SetProgressVisible(bool v) override { progressVisible = v; }
    void SetProgressForeground(FooterBrush b) override { progressBrush = b; }
    bool ProgressIndeterminate() const override { return indeterminate; }
    void SetProgressIndeterminate(bool v) override { indeterminate = v; }
    double ProgressValue() const override { return value; }
    void SetProgressValue(double v) override { value = v; }
    void SetProgressMaximum(double m) override { maximum = m; }
    bool IsRunning() const override { return running; }
    bool IsArchiveLoading() const override { return archiveLoading; }
    int LanguageStep() const override { return steps; }

    std::unique_ptr<tw::IFooterTimer> CreateTimer(std::chrono::milliseconds interval, std::function<void()> tick) override {
        return timers.Create(interval, std::move(tick));
    }

    // Gives the interval of each running timer, so comparing with Ms{500ms} checks both that one
    // timer runs and that it is the right one.
    std::vector<std::chrono::milliseconds> RunningTimers() const { return timers.Running(); }
    // Fires without regard to the interval and leaves FakeClock where it is; a test that wants
    // time to pass must move both.
    void Tick() { timers.Tick(); }
};

struct FakeClock {
    tw::Stopwatch::Clock::time_point now{};
    // The stopwatch reads now through the captured this, so the clock must stay in place and
    // outlive each stopwatch made from it.
    std::shared_ptr<tw::Stopwatch> StartedStopwatch() {
        return std::make_shared<tw::Stopwatch>(tw::Stopwatch::StartNew([this] { return now; }));
    }
};

struct DisplayFixture : ::testing::Test {
    FakeFooter footer;
    FakeClock clock;
    // Declared after footer because it holds on to it: members are built in order and destroyed in
    // reverse, so the footer exists for the display's whole life.
    tw::OperationStatusDisplay display{footer};
};

using Ms = std::vector<std::chrono::milliseconds>;

}  // namespace

TEST_F(DisplayFixture, BusyTextMovesItsDotsEveryHalfSecond) {
    footer.status = "All done! (3 files replaced in 0:05)";
    display.StartBusyStatus("Validating", true);

    EXPECT_EQ(footer.status, "Validating ." + Nbsp(4)) << "the first step shows at once, over the old result";
    EXPECT_EQ(footer.RunningTimers(), Ms{500ms});
    EXPECT_TRUE(footer.progressVisible);
    EXPECT_EQ(footer.progressBrush, FooterBrush::ProgressValue);
    EXPECT_TRUE(footer.indeterminate);
    EXPECT_EQ(footer.value, 0);
    EXPECT_EQ(footer.maximum, 100);
    EXPECT_EQ(footer.statusBrush, FooterBrush::Text);

    // The cycle has four steps: after three dots comes a blank step of the same width, and the
    // fourth tick is back at the single dot shown at the start.
    const std::string steps[] = {"Validating . ." + Nbsp(2), "Validating . . .", "Validating" + Nbsp(6),
                                 "Validating ." + Nbsp(4)};
    for (const auto& expected : steps) {
        footer.Tick();
        EXPECT_EQ(footer.status, expected);
    }

    // The second start replaces the first without a stop in between; its dots begin again at one,
    // and false asks for a determinate bar.
    display.StartBusyStatus("Reloading editor index", false);
    EXPECT_EQ(footer.status, "Reloading editor index ." + Nbsp(4));
    EXPECT_EQ(footer.value, 1) << "a determinate busy bar shows 1 of 100";
    EXPECT_EQ(footer.RunningTimers(), Ms{500ms}) << "the earlier animation is gone";
}

TEST_F(DisplayFixture, BusyAnimationYieldsToAnotherWriter) {
    display.StartBusyStatus("Working", true);
    // Once the line holds text that is not the animation's own, the next tick must leave it alone
    // and end the timer. An operation timer behaves the other way and takes the line back.
    footer.status = "Loaded in: 0:03";
    footer.Tick();
    EXPECT_EQ(footer.status, "Loaded in: 0:03");
    EXPECT_TRUE(footer.RunningTimers().empty());
}

TEST_F(DisplayFixture, StopBusyStatusLeavesAnIdleBar) {
    display.StartBusyStatus("Working", true);
    display.StopBusyStatus();
    EXPECT_TRUE(footer.RunningTimers().empty());
    EXPECT_EQ(footer.progressBrush, FooterBrush::Transparent);
    EXPECT_FALSE(footer.indeterminate);
    EXPECT_EQ(footer.value, 0);
    // An idle bar is 0 of 1, while busy text uses a maximum of 100 and an operation timer 1000.
    EXPECT_EQ(footer.maximum, 1);
}

TEST_F(DisplayFixture, OperationTimerShowsNameAndRunningTimeInTheCurrentLanguage) {
    display.StartBusyStatus("Working", true);
    auto watch = clock.StartedStopwatch();
    display.StartOperationTimer(OperationStatusKind::Applying, watch, false, true);

    EXPECT_EQ(footer.status, "Applying: 0:00");
    EXPECT_EQ(footer.RunningTimers(), Ms{250ms}) << "the busy animation ends when timing starts";
    EXPECT_EQ(footer.operationTimerText, "");
    EXPECT_EQ(footer.progressBrush, FooterBrush::ProgressValue);
    EXPECT_EQ(footer.maximum, 1000);
    EXPECT_EQ(footer.value, 0);

    // 61.5 seconds show as 1:01, since the fraction is cut and not rounded up.
    clock.now += 61s + 500ms;
    footer.Tick();
    EXPECT_EQ(footer.status, "Applying: 1:01");
    // Hours are not folded into days: 25 hours on top of 1:01 give 25:01:01.
    clock.now += 25h;
    footer.Tick();
    EXPECT_EQ(footer.status, "Applying: 25:01:01");

    // The language change needs no tick; the refresh renders the kind and the elapsed time anew.
    footer.steps = 4;
    display.RefreshTranslatedWorkingText();
    EXPECT_EQ(footer.status, "Применение: 25:01:01");

    footer.status = "written by someone else";
    footer.Tick();
    EXPECT_EQ(footer.status, "Применение: 25:01:01") << "a running operation timer keeps the line";

    display.StopOperationTimer();
    EXPECT_TRUE(footer.RunningTimers().empty());
    EXPECT_FALSE(footer.indeterminate);
    // Time goes on after the stop, but neither the tick nor the refresh may bring it to the line.
    clock.now += 10s;
    footer.Tick();
    display.RefreshTranslatedWorkingText();
    EXPECT_EQ(footer.status, "Применение: 25:01:01") << "with nothing to re-render the line keeps its last text";
}

TEST_F(DisplayFixture, UncolouredIndeterminateOperation) {
    // The last two arguments ask for an indeterminate bar and for no colour, hence the transparent
    // brush below.
    display.StartOperationTimer(OperationStatusKind::Preparing, clock.StartedStopwatch(), true, false);
    EXPECT_EQ(footer.status, "Downloading: 0:00");
    EXPECT_EQ(footer.progressBrush, FooterBrush::Transparent);
    EXPECT_TRUE(footer.indeterminate);

    display.StartBusyStatus("Validating", true);
    EXPECT_EQ(footer.RunningTimers(), Ms{500ms}) << "busy text ends the operation timer";
    clock.now += 5s;
    footer.Tick();
    EXPECT_EQ(footer.status, "Validating . ." + Nbsp(2));
}

TEST_F(DisplayFixture, LoadingBarEasesForwardAndNeverBack) {
    display.StartOperationTimer(OperationStatusKind::Loading, clock.StartedStopwatch(), false, true);
    // The bar starts at 80 of 1000, not at zero.
    EXPECT_DOUBLE_EQ(footer.value, 80);
    // The expected values fit 930 - 850 * exp(-t / 4s): 4s gives 930 - 312.70 = 617.30 and 8s
    // gives 930 - 115.03 = 814.97. The bar levels off at 930, so it does not look finished while
    // loading still goes on.
    const struct {
        std::chrono::milliseconds at;
        double expected;
    } curve[] = {{4s, 617.30}, {8s, 814.97}, {60s, 930.00}, {600s, 930}};
    for (const auto& c : curve) {
        // The stopwatch was started at the clock's zero point, so going back there first makes
        // c.at the whole elapsed time and not an addition to the previous row.
        clock.now = {};
        clock.now += c.at;
        footer.Tick();
        EXPECT_NEAR(footer.value, c.expected, 0.01) << c.at.count();
    }

    display.StartOperationTimer(OperationStatusKind::Loading, clock.StartedStopwatch(), false, true);
    clock.now += 8s;
    // At 8 seconds the curve stands at 814.97, below 900, so the tick updates the text but must
    // not pull the bar back.
    footer.value = 900;  // another writer got ahead of the curve
    footer.Tick();
    EXPECT_EQ(footer.value, 900);
    EXPECT_EQ(footer.status, "Loading: 0:08");

    display.StartOperationTimer(OperationStatusKind::Loading, clock.StartedStopwatch(), true, true);
    clock.now += 8s;
    footer.Tick();
    EXPECT_EQ(footer.value, 0) << "an indeterminate bar has no curve";

    display.StartOperationTimer(OperationStatusKind::Applying, clock.StartedStopwatch(), false, true);
    clock.now += 8s;
    footer.Tick();
    EXPECT_EQ(footer.value, 0) << "only loading eases";
}

TEST_F(DisplayFixture, ResultsAreReRenderedInEveryLanguage) {
    using Texts = std::array<const char*, 5>;
    // Each row stores one result and lists its text per language. Counts get a comma at the
    // thousands, a skip count of 0 drops its clause, and hours appear only when there are some:
    // 42s is 0:42, while 1h 2min 3s is 1:02:03.
    const struct {
        const char* name;
        std::function<void(tw::OperationStatusDisplay&)> store;
        Texts expected;
    } cases[] = {
        {"loaded", [](auto& d) { d.SetLoadedStatus("0:05"); },
         {"Loaded in: 0:05", "加载完成: 0:05", "로드 완료: 0:05", "Carregado em: 0:05", "Загружено за: 0:05"}},
        {"loading failed", [](auto& d) { d.SetStaticWorkingStatus(WorkingStatusKind::LoadingFailed); },
         {"Loading failed!", "加载失败！", "로딩 실패!", "Falha ao carregar!", "Ошибка загрузки!"}},
        {"all done", [](auto& d) { d.SetAllDoneStatus(1234, 5, 1h + 2min + 3s); },
         {"All done! (1,234 files replaced, 5 skipped in 1:02:03)", "完成！(1,234 个文件已替换, 5 已跳过 in 1:02:03)",
          "완료! (1,234 개 파일 교체됨, 5 건너뜀 in 1:02:03)", "Tudo pronto! (1,234 arquivos substituídos, 5 ignorados in 1:02:03)",
          "Готово! (1,234 файлов заменено, 5 пропущено in 1:02:03)"}},
        {"all done without skips", [](auto& d) { d.SetAllDoneStatus(2, 0, 42s); },
         {"All done! (2 files replaced in 0:42)", "完成！(2 个文件已替换 in 0:42)", "완료! (2 개 파일 교체됨 in 0:42)",
          "Tudo pronto! (2 arquivos substituídos in 0:42)", "Готово! (2 файлов заменено in 0:42)"}},
        {"restored", [](auto& d) { d.SetRestoredStatus(25h + 7s); },
         {"Restored in: 25:00:07 !", "还原完成: 25:00:07 !", "복원 완료: 25:00:07 !", "Restaurado em: 25:00:07 !",
          "Восстановлено за: 25:00:07 !"}},
    };
    for (const auto& c : cases) {
        // Storing in each language and then refreshing in all five shows that the result is kept
        // as data: text frozen in the first language would fail as soon as steps differs from
        // first.
        for (int first = 0; first < 5; ++first) {
            footer.steps = first;
            c.store(display);
            EXPECT_EQ(footer.status, c.expected[first]) << c.name;
            for (int steps = 0; steps < 5; ++steps) {
                footer.steps = steps;
                display.RefreshTranslatedWorkingText();
                EXPECT_EQ(footer.status, c.expected[steps]) << c.name << " steps=" << steps;
            }
        }
    }
}

TEST_F(DisplayFixture, ResultStoredWhileTimingWaitsForTheTimerToGo) {
    footer.status = "before";
    display.SetLoadedStatus("0:01");
    display.StartOperationTimer(OperationStatusKind::Applying, clock.StartedStopwatch(), false, true);
    display.RefreshTranslatedWorkingText();
    EXPECT_EQ(footer.status, "Applying: 0:00") << "timing clears the earlier result";

    clock.now += 3s;
    // The result is stored, but the running timer keeps the line and is redrawn at once with its 3
    // seconds, without a tick.
    display.SetAllDoneStatus(10, 0, 3s);
    EXPECT_EQ(footer.status, "Applying: 0:03");
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(display.Snapshot(), (tw::WorkingStatusSnapshot{WorkingStatusKind::AllDone, "0:03", 10, 0}));

    display.StopOperationTimer();
    // Stopping alone does not bring the stored result up; this refresh does.
    display.RefreshTranslatedWorkingText();
    EXPECT_EQ(footer.status, "All done! (10 files replaced in 0:03)");
}

TEST_F(DisplayFixture, ResetIdleProgressVisual) {
    display.SetAllDoneStatus(1, 0, 1s);
    display.StartBusyStatus("Working", true);

    footer.running = true;
    display.ResetIdleProgressVisual();
    EXPECT_EQ(footer.RunningTimers(), Ms{500ms}) << "nothing changes while an operation runs";
    footer.running = false;
    footer.archiveLoading = true;
    display.ResetIdleProgressVisual();
    EXPECT_EQ(footer.RunningTimers(), Ms{500ms}) << "nor while an archive loads";
    EXPECT_TRUE(footer.indeterminate);

    footer.archiveLoading = false;
    footer.loadingTimerText = footer.operationTimerText = "0:07";
    display.ResetIdleProgressVisual();
    EXPECT_TRUE(footer.RunningTimers().empty());
    EXPECT_EQ(footer.loadingTimerText, "");
    EXPECT_EQ(footer.operationTimerText, "");
    EXPECT_TRUE(footer.progressVisible);
    EXPECT_FALSE(footer.indeterminate);
    EXPECT_EQ(footer.value, 0);
    EXPECT_EQ(footer.maximum, 1);
    EXPECT_EQ(footer.progressBrush, FooterBrush::Transparent);

    footer.status = "kept";
    // Another language is chosen so that a result still in store would be rendered as different
    // text and overwrite "kept".
    footer.steps = 1;
    display.RefreshTranslatedWorkingText();
    EXPECT_EQ(footer.status, "kept") << "the result was forgotten";
}
