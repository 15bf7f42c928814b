// The main window's connection area is the connection panel over its three
// named controls; its figures come from the window's services (here fakes,
// so nothing reaches the network).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>

#include "mainwindow/ui/MainWindow.h"
#include "service/ui/ConnectionPanel.h"
#include "service/ui/StatusDot.h"
#include "tests/support/app/ShellTestApp.h"

namespace {

using tw::ConnectionPanel;
using tw::RouteDiagnostic;
using tw::ui::MainWindow;
using tw::ui::MainWindowServices;

// The cast gives null when the dot is missing or is not a StatusDot, so a test has to assert on
// the result before it reads Fill().
tw::StatusDot* Dot(const MainWindow& window) { return qobject_cast<tw::StatusDot*>(window.connection_status_dot); }

TEST(MainWindowConnectionArea, AKnownRouteIsShownAtOnceAndNothingIsMeasured) {
    tw::test::Shell();
    auto services = MainWindowServices::StandIns();
    auto measured = std::make_shared<std::atomic<int>>(0);
    // The service already holds a reachable figure for Singapore at 42 ms, and the three control
    // checks below follow from it.
    services.ConnectionDiagnostics.Last = [] {
        return std::optional<RouteDiagnostic>(RouteDiagnostic{"api.example", "Singapore", true, std::chrono::milliseconds(42)});
    };
    // The count is atomic because the callback may run off the test's thread, and the captured
    // shared_ptr keeps it alive for as long as the services hold the callback.
    services.ConnectionDiagnostics.Measure = [measured](std::stop_token) {
        ++*measured;
        return RouteDiagnostic::Unreachable();
    };
    MainWindow window(services);
    ASSERT_NE(Dot(window), nullptr) << "the dot is the panel's own control";
    ASSERT_NE(window.Connection(), nullptr);
    EXPECT_EQ(window.connection_route_text->text(), "Singapore");
    EXPECT_EQ(window.connection_latency_text->text(), "42 ms");
    EXPECT_EQ(Dot(window)->Fill(), ConnectionPanel::kReachableColor);
    // The panel's own count also catches a measurement that was started but has not reached the
    // fake yet; the fake's count alone could still be 0 then.
    EXPECT_EQ(window.Connection()->MeasurementsStarted(), 0);
    EXPECT_EQ(*measured, 0);
}

TEST(MainWindowConnectionArea, WithoutAFigureTheWindowMeasuresOnce) {
    tw::test::Shell();
    auto services = MainWindowServices::StandIns();
    // As the service client does: a measurement records what the panel reads.
    auto last = std::make_shared<std::optional<RouteDiagnostic>>();
    // The optional is empty until Measure fills it, so the window finds no figure while it is
    // being built.
    services.ConnectionDiagnostics.Last = [last] { return *last; };
    services.ConnectionDiagnostics.Measure = [last](std::stop_token) {
        *last = RouteDiagnostic::Unreachable();
        return **last;
    };
    MainWindow window(services);
    // No events have been pumped yet, so this is what the constructor itself left on screen.
    EXPECT_EQ(window.connection_route_text->text(), ConnectionPanel::kMeasuringText);
    EXPECT_EQ(window.Connection()->MeasurementsStarted(), 1);
    // The deadline turns a measurement that hangs into failed text checks below instead of a stuck
    // suite.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (window.Connection()->IsMeasuring() && std::chrono::steady_clock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    EXPECT_EQ(window.connection_route_text->text(), ConnectionPanel::kUnavailableText);
    EXPECT_EQ(window.connection_latency_text->text(), ConnectionPanel::kNoLatencyText);
    EXPECT_EQ(Dot(window)->Fill(), ConnectionPanel::kUnreachableColor);
}

}  // namespace
