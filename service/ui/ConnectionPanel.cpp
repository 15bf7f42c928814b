/*
 * Keeps a dot and two labels in step with the last route diagnostic and measures again when the
 * network changes. A change leads to OnNetworkChanged, which starts a background measurement or
 * queues one; when a measurement ends, the panel is repainted from the stored diagnostic and the
 * queued one starts. Once the window has closed, closed_ stays true and no further measurement
 * starts.
 */
#include "service/ui/ConnectionPanel.h"

#include <QEvent>
#include <QLabel>
#include <QMetaObject>

#include "service/ui/StatusDot.h"

namespace tw {

ConnectionPanel::Dependencies ConnectionPanel::DefaultDependencies() {
    Dependencies dependencies;
    dependencies.Last = &ConnectionDiagnostics::SharedLast;
    dependencies.Measure = [](std::stop_token stop) { return ConnectionDiagnostics::MeasureShared(stop); };
    dependencies.CreateChangeSource = &CreateNetlinkChangeSource;
    return dependencies;
}

ConnectionPanel::ConnectionPanel(StatusDot* dot, QLabel* routeText, QLabel* latencyText)
    : ConnectionPanel(dot, routeText, latencyText, DefaultDependencies()) {}

ConnectionPanel::ConnectionPanel(StatusDot* dot, QLabel* routeText, QLabel* latencyText, Dependencies dependencies)
    : QObject(dot), dot_(dot), routeText_(routeText), latencyText_(latencyText),
      dependencies_(std::move(dependencies)) {
    // The window is looked up once here, so the dot must already sit in its final window for the
    // close to be noticed.
    if (dot != nullptr && dot->window() != nullptr) dot->window()->installEventFilter(this);
}

ConnectionPanel::~ConnectionPanel() {
    task_.Cancel();
    Unsubscribe();
}

void ConnectionPanel::UpdateConnectionDiagnosticsPanel() {
    try {
        std::optional<RouteDiagnostic> last;
        if (dependencies_.Last) last = dependencies_.Last();
        QColor color = kMeasuringColor;
        QString route = kMeasuringText;
        QString latency = kNoLatencyText;
        // No diagnostic yet keeps the measuring look, a reachable route shows its label (or host)
        // and latency, and an unreachable one keeps the dash as its latency.
        if (last && last->Reachable) {
            color = kReachableColor;
            route = QString::fromStdString(last->Label.empty() ? last->Host : last->Label);
            latency = QStringLiteral("%1 ms").arg(last->Latency.count());
        } else if (last) {
            color = kUnreachableColor;
            route = kUnavailableText;
        }
        if (dot_) dot_->SetFill(color);
        if (routeText_) routeText_->setText(route);
        if (latencyText_) latencyText_->setText(latency);
    } catch (...) {
        // The panel is a diagnostic: a failure here must never reach the window.
    }
}

void ConnectionPanel::StartConnectionDiagnosticsNetworkRefresh() {
    if (closed_ || source_) return;
    if (dependencies_.CreateChangeSource) {
        source_ = dependencies_.CreateChangeSource();
        // A source that cannot start is dropped, so source_ is set only while subscribed and a
        // later call may try again.
        if (source_ && !source_->Start([this] { OnNetworkChanged(); })) source_.reset();
    }
    bool known = false;
    try {
        known = dependencies_.Last && dependencies_.Last().has_value();
    } catch (...) {
    }
    // A known result spares the first measurement; a failed read counts as unknown.
    if (!known) OnNetworkChanged();
}

void ConnectionPanel::OnNetworkChanged() {
    if (closed_) return;
    if (running_) {
        // A flag, not a counter: three changes during one measurement lead to one more
        // measurement, not three.
        queued_ = true;
        return;
    }
    StartMeasurement();
}

void ConnectionPanel::StartMeasurement() {
    running_ = true;
    ++measurementsStarted_;
    // The worker gets its own copy of the function, so it does not touch the panel's members.
    auto measure = dependencies_.Measure;
    task_ = RunInBackground<RouteDiagnostic>(
        this,
        [measure](std::stop_token stop, const auto&) {
            return measure ? measure(stop) : RouteDiagnostic::Unreachable();
        },
        TaskHandlers<RouteDiagnostic>{
            .OnProgress = {},
            .OnCompleted = [this](RouteDiagnostic) { MeasurementFinished(); },
            .OnFailed = [this](const VuVereZaz::TwError&) { MeasurementFinished(); },
            .OnCancelled = [this] { MeasurementFinished(); },
        });
}

void ConnectionPanel::MeasurementFinished() {
    // Completion, failure and cancellation all come through here; the flag must be cleared before
    // a queued run sets it again.
    running_ = false;
    if (closed_) return;
    UpdateConnectionDiagnosticsPanel();
    if (queued_) {
        queued_ = false;
        StartMeasurement();
    }
}

bool ConnectionPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && dot_ && watched == dot_->window()) {
        // The window's own handler may still refuse the close: look once it has run.
        QMetaObject::invokeMethod(this, &ConnectionPanel::WindowClosed, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void ConnectionPanel::WindowClosed() {
    if (closed_ || !dot_ || dot_->window()->isVisible()) return;
    closed_ = true;
    queued_ = false;
    task_.Cancel();
    Unsubscribe();
}

void ConnectionPanel::Unsubscribe() {
    if (!source_) return;
    source_->Stop();
    source_.reset();
}

}  // namespace tw
