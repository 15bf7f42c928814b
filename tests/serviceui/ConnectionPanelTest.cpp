// The connection panel: its three states, the refresh after network changes
// with bursts coalesced, and nothing touched once its window has gone.
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "service/ServiceClient.h"
#include "service/ui/ConnectionPanel.h"
#include "service/ui/StatusDot.h"
#include "tests/support/app/ShellTestApp.h"

namespace tw {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Stands in for the system's network notices. Start stores the panel's callback where the test can
// reach it, and the test calls it to play a network change.
class FakeChangeSource final : public INetworkChangeSource {
public:
    // Held by both the test and the source, so the test can still read it after the panel has
    // destroyed its source.
    struct Shared {
        std::function<void()> changed;
        int stops = 0;
    };
    explicit FakeChangeSource(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    bool Start(std::function<void()> changed) override {
        shared_->changed = std::move(changed);
        return true;
    }
    void Stop() override {
        // Dropping the callback lets a test see that the panel is no longer reachable from here.
        shared_->changed = nullptr;
        ++shared_->stops;
    }

private:
    std::shared_ptr<Shared> shared_;
};

// What the panel's window would hold: the dot and the two texts.
struct PanelWindow {
    // Must stay the first member: the widgets below are built with it as parent, and it deletes
    // them when it goes.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    StatusDot* dot = new StatusDot(window.get());
    QLabel* route = new QLabel(window.get());
    QLabel* latency = new QLabel(window.get());
    PanelWindow() {
        auto* row = new QHBoxLayout(window.get());
        row->addWidget(dot);
        row->addWidget(route);
        row->addWidget(latency);
    }
};

// A measurement that takes a while and records when it started.
struct FakeService {
    // Guards last and starts, which the measuring thread writes while the test's thread reads
    // them.
    std::mutex lock;
    std::optional<RouteDiagnostic> last;
    std::vector<Clock::time_point> starts;
    std::chrono::milliseconds duration = 50ms;

    // Returns, in order, the reader of the last figure, the measurement and the factory for the
    // change source. The first two hold a pointer to this object, so it has to outlive any
    // measurement still running.
    ConnectionPanel::Dependencies Dependencies(std::shared_ptr<FakeChangeSource::Shared> source) {
        return {[this] {
                    std::lock_guard guard(lock);
                    return last;
                },
                [this](std::stop_token) {
                    {
                        std::lock_guard guard(lock);
                        // The start is noted before the pause, and the lock is released during it,
                        // so Starts already counts a measurement that is still running.
                        starts.push_back(Clock::now());
                    }
                    std::this_thread::sleep_for(duration);
                    RouteDiagnostic reached{"m1.test", "Frankfurt", true, 48ms};
                    std::lock_guard guard(lock);
                    // Stored before returning, so a reader that looks once the measurement is over
                    // finds the new figure.
                    last = reached;
                    return reached;
                },
                [source] { return std::make_unique<FakeChangeSource>(source); }};
    }
    std::size_t Starts() {
        std::lock_guard guard(lock);
        return starts.size();
    }
};

void WaitUntilIdle(const ConnectionPanel& panel) {
    // Polls while running the event loop. A plain sleep would block it, and results queued for the
    // window's thread would not arrive.
    QTRY_VERIFY_WITH_TIMEOUT(!panel.IsMeasuring(), 5000);
}

// Three inputs, three looks: no figure yet, a reachable route with its latency, and a route that
// failed. The last shows a dash and not its 0 ms.
TEST(ConnectionDiagnostics, PanelShowsMeasuringReachableOrUnavailable) {
    test::Shell();
    struct Case {
        const char* name;
        std::optional<RouteDiagnostic> last;
        QColor dot;
        QString route;
        QString latency;
    };
    const Case cases[] = {
        {"none", std::nullopt, QColor(0xFF, 0xB3, 0x00), "Measuring...", QString::fromUtf8("\u2014")},
        {"reachable", RouteDiagnostic{"m1.test", "Frankfurt", true, 48ms}, QColor(0x4C, 0xAF, 0x50), "Frankfurt",
         "48 ms"},
        {"unreachable", RouteDiagnostic{"m1.test", "Frankfurt", false, 0ms}, QColor(0xE8, 0x11, 0x23), "Unavailable",
         QString::fromUtf8("\u2014")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PanelWindow w;
        w.route->setText("old");
        // Only the reader is supplied, so an update has to manage without a measurement or a
        // change source.
        ConnectionPanel panel(w.dot, w.route, w.latency, {[&] { return c.last; }, {}, {}});
        panel.UpdateConnectionDiagnosticsPanel();
        EXPECT_EQ(w.dot->Fill(), c.dot);
        EXPECT_EQ(w.route->text(), c.route);
        EXPECT_EQ(w.latency->text(), c.latency);
    }
}

// A throwing reader must not escape from either call, since a status display should not bring down
// its window.
TEST(ConnectionDiagnostics, PanelNeverThrowsWhenTheDiagnosticsFail) {
    test::Shell();
    PanelWindow w;
    ConnectionPanel panel(
        w.dot, w.route, w.latency,
        {[]() -> std::optional<RouteDiagnostic> { throw std::runtime_error("no"); }, {}, {}});
    EXPECT_NO_THROW(panel.UpdateConnectionDiagnosticsPanel());
    EXPECT_NO_THROW(panel.StartConnectionDiagnosticsNetworkRefresh());
}

TEST(ConnectionDiagnostics, AFigureAlreadyThereNeedsNoMeasurementUntilTheNetworkChanges) {
    test::Shell();
    FakeService service;
    // Differs from what the fake measurement returns, so the label tells which of the two is on
    // show.
    service.last = RouteDiagnostic{"api.test", "Singapore", true, 30ms};
    auto source = std::make_shared<FakeChangeSource::Shared>();
    PanelWindow w;
    ConnectionPanel panel(w.dot, w.route, w.latency, service.Dependencies(source));
    panel.UpdateConnectionDiagnosticsPanel();
    panel.StartConnectionDiagnosticsNetworkRefresh();
    EXPECT_TRUE(panel.IsSubscribed());
    // Subscribing alone does not measure when a figure exists; the change fired below is what
    // replaces it.
    EXPECT_EQ(panel.MeasurementsStarted(), 0);
    EXPECT_EQ(w.route->text(), "Singapore");

    source->changed();
    WaitUntilIdle(panel);
    EXPECT_EQ(w.route->text(), "Frankfurt");
    EXPECT_EQ(w.latency->text(), "48 ms");
}

TEST(ConnectionDiagnostics, FiveChangesInABurstMakeOneOrTwoMeasurementsTheLastAfterTheFinalChange) {
    test::Shell();
    FakeService service;
    auto source = std::make_shared<FakeChangeSource::Shared>();
    PanelWindow w;
    ConnectionPanel panel(w.dot, w.route, w.latency, service.Dependencies(source));
    panel.UpdateConnectionDiagnosticsPanel();
    panel.StartConnectionDiagnosticsNetworkRefresh();  // no figure yet: one at once
    WaitUntilIdle(panel);
    ASSERT_EQ(service.Starts(), 1u);
    EXPECT_EQ(w.route->text(), "Frankfurt");

    Clock::time_point lastChange;
    for (int i = 0; i < 5; ++i) {
        source->changed();
        lastChange = Clock::now();
        // Five changes about 2 ms apart normally fit inside one 50 ms measurement, so the later
        // ones have to merge into a follow-up.
        std::this_thread::sleep_for(2ms);
    }
    WaitUntilIdle(panel);
    QTest::qWait(100);  // nothing more is queued
    // Leaves out the measurement made at the start. One is right if the burst is gathered first,
    // two if the first change starts at once and the rest share a second.
    const auto made = service.Starts() - 1;
    EXPECT_GE(made, 1u);
    EXPECT_LE(made, 2u);
    // A last measurement begun before the final change would leave a figure on show that describes
    // the old network.
    EXPECT_GE(service.starts.back(), lastChange);
    EXPECT_EQ(panel.MeasurementsStarted(), static_cast<int>(service.Starts()));
}

TEST(ConnectionDiagnostics, AMeasurementEndingAfterItsWindowClosedTouchesNothing) {
    test::Shell();
    FakeService service;
    // Long enough that the window is closed and destroyed while the measurement is still running.
    service.duration = 300ms;
    auto source = std::make_shared<FakeChangeSource::Shared>();
    auto w = std::make_unique<PanelWindow>();
    w->window->show();
    auto* panel = new ConnectionPanel(w->dot, w->route, w->latency, service.Dependencies(source));
    // Turns null when the panel is destroyed. The test does not delete the panel: it goes with the
    // window.
    QPointer<ConnectionPanel> alive(panel);
    panel->StartConnectionDiagnosticsNetworkRefresh();
    ASSERT_TRUE(panel->IsMeasuring());

    w->window->close();
    // Closing alone ends the subscription, before anything is destroyed, so no further change can
    // start a measurement.
    QTRY_VERIFY_WITH_TIMEOUT(!panel->IsSubscribed(), 2000);
    EXPECT_EQ(source->stops, 1);
    EXPECT_FALSE(source->changed);
    w.reset();  // the window and its panel go while the measurement runs
    EXPECT_TRUE(alive.isNull());

    // Outlasts the 300 ms measurement, so a late result that touched the dead panel would do so
    // within this test.
    QTest::qWait(500);  // the measurement ends; its result has nowhere to go
    EXPECT_EQ(service.Starts(), 1u);
}

// Uses the real client and measurement with the primary address cleared, to show that having
// nowhere to go is reported as a failed route and not left as measuring.
TEST(ConnectionDiagnostics, WithNoBasesThePanelTurnsUnavailableAtOnce) {
    test::Shell();
    ServiceSettings settings;
    settings.PrimaryApiBaseUrl.clear();
    auto client = std::make_shared<ServiceClient>(settings);
    PanelWindow w;
    ConnectionPanel panel(w.dot, w.route, w.latency,
                          {[client] { return client->Diagnostics().Last(); },
                           [client](std::stop_token stop) {
                               return ConnectionDiagnostics::Measure(*client, "linux-x64", stop);
                           },
                           {}});
    EXPECT_NO_THROW(panel.UpdateConnectionDiagnosticsPanel());
    // Nothing has been measured yet, so the missing figure still reads as pending.
    EXPECT_EQ(w.route->text(), "Measuring...");
    const auto started = Clock::now();
    EXPECT_NO_THROW(panel.StartConnectionDiagnosticsNetworkRefresh());
    WaitUntilIdle(panel);
    // The limit shows that no retry delay or connection timeout was waited for.
    EXPECT_LT(Clock::now() - started, 1s);
    EXPECT_EQ(w.route->text(), "Unavailable");
    EXPECT_EQ(w.latency->text(), QString::fromUtf8("\u2014"));
    EXPECT_EQ(w.dot->Fill(), QColor(0xE8, 0x11, 0x23));
}

}  // namespace
}  // namespace tw
