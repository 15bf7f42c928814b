// Drives the main window's connection panel (a dot, the route and the
// latency) from the service client's last route diagnostics, and measures
// again after the machine's network changes. The texts stay English in
// every language. UI thread only.
#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include "common/tasks/BackgroundTask.h"
#include "service/ConnectionDiagnostics.h"
#include "service/ui/NetworkChangeSource.h"

class QLabel;

namespace tw {

class StatusDot;

class ConnectionPanel : public QObject {
    Q_OBJECT
public:
    inline static const QColor kMeasuringColor{0xFF, 0xB3, 0x00};
    inline static const QColor kReachableColor{0x4C, 0xAF, 0x50};
    inline static const QColor kUnreachableColor{0xE8, 0x11, 0x23};
    inline static const QString kMeasuringText = QStringLiteral("Measuring...");
    inline static const QString kUnavailableText = QStringLiteral("Unavailable");
    inline static const QString kNoLatencyText = QStringLiteral("\u2014");

    struct Dependencies {
        std::function<std::optional<RouteDiagnostic>()> Last;
        // Runs on a pool thread.
        std::function<RouteDiagnostic(std::stop_token)> Measure;
        std::function<std::unique_ptr<INetworkChangeSource>()> CreateChangeSource;
    };
    // The shared service client and the kernel's route socket.
    static Dependencies DefaultDependencies();

    // The panel belongs to the dot's window; it stops listening when that
    // window closes and goes with the dot.
    ConnectionPanel(StatusDot* dot, QLabel* routeText, QLabel* latencyText);
    ConnectionPanel(StatusDot* dot, QLabel* routeText, QLabel* latencyText, Dependencies dependencies);
    ~ConnectionPanel() override;

    void UpdateConnectionDiagnosticsPanel();
    void StartConnectionDiagnosticsNetworkRefresh();

    // What a change of the network does: a new measurement, or one queued
    // behind the running one (more changes meanwhile join that one).
    void OnNetworkChanged();
    int MeasurementsStarted() const { return measurementsStarted_; }
    bool IsMeasuring() const { return running_; }
    bool IsSubscribed() const { return source_ != nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StartMeasurement();
    void MeasurementFinished();
    void Unsubscribe();
    void WindowClosed();

    QPointer<StatusDot> dot_;
    QPointer<QLabel> routeText_;
    QPointer<QLabel> latencyText_;
    Dependencies dependencies_;
    std::unique_ptr<INetworkChangeSource> source_;
    BackgroundTask task_;
    bool running_ = false;
    bool queued_ = false;
    bool closed_ = false;
    int measurementsStarted_ = 0;
};

}  // namespace tw
