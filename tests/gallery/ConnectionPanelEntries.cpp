// "connection-panel-measuring", "-reachable" and "-unreachable": the panel as
// the main window lays it out, in each of its states.
#include <QHBoxLayout>
#include <QLabel>

#include "app/ui/ResourceBinding.h"
#include "service/ui/ConnectionPanel.h"
#include "service/ui/StatusDot.h"
#include "tests/gallery/Gallery.h"

namespace tw::gallery {
namespace {

// Lays out a status dot and a row of labels by hand and gives them to a real ConnectionPanel,
// which shows one fixed measurement. Build takes that measurement as an optional, and the three
// entries differ only in it: none, a reachable route and an unreachable one. Nothing is measured
// over the network. Text makes the labels and binds their colour to a theme resource, while size
// and weight are fixed.
QLabel* Text(QWidget* parent, const QString& text, std::string_view brush, bool bold) {
    auto* label = new QLabel(text, parent);
    ResourceBinding::BindStyle(label, QStringLiteral("color"), brush);
    ResourceBinding::SetStyle(label, QStringLiteral("font-size"), QStringLiteral("12px"));
    ResourceBinding::SetStyle(label, QStringLiteral("font-weight"), bold ? QStringLiteral("700") : QStringLiteral("400"));
    return label;
}

// An empty optional stands for a route that has not been measured yet.
std::unique_ptr<QWidget> Build(std::optional<RouteDiagnostic> last) {
    auto window = std::make_unique<QWidget>();
    window->setObjectName("connection_test_panel");
    window->setAttribute(Qt::WA_StyledBackground);
    ResourceBinding::BindStyle(window.get(), QStringLiteral("background-color"), ResourceKeys::WindowBackground);
    auto* row = new QHBoxLayout(window.get());
    row->setContentsMargins(18, 12, 18, 12);
    row->setSpacing(8);
    auto* dot = new StatusDot(window.get());
    dot->setObjectName("connection_status_dot");
    auto* route = Text(window.get(), "Measuring...", ResourceKeys::Text, true);
    route->setObjectName("connection_route_text");
    auto* latency = Text(window.get(), QString::fromUtf8("\u2014"), ResourceKeys::Accent, true);
    latency->setObjectName("connection_latency_text");
    row->addWidget(dot, 0, Qt::AlignVCenter);
    row->addWidget(Text(window.get(), "Connected to:", ResourceKeys::MutedText, false));
    row->addWidget(route);
    row->addWidget(Text(window.get(), ":", ResourceKeys::MutedText, false));
    row->addWidget(latency);
    row->addStretch();
    // The callback returns its own copy of the measurement, so it stays valid after Build returns.
    // The other two callbacks are left empty.
    auto* panel = new ConnectionPanel(dot, route, latency, {[last] { return last; }, {}, {}});
    // Brings the dot and the two labels into line with the measurement before the picture is
    // taken.
    panel->UpdateConnectionDiagnosticsPanel();
    window->resize(360, 44);
    return window;
}

// The panel stays English in every language.
TW_GALLERY_ENTRY("connection-panel-measuring", [](int) { return Build(std::nullopt); });
// Reachable, with a latency of 48 ms.
TW_GALLERY_ENTRY("connection-panel-reachable", [](int) {
    return Build(RouteDiagnostic{"m1.test", "Singapore", true, std::chrono::milliseconds(48)});
});
// The same route as above, so that only the reachable flag and the latency differ between the two
// pictures.
TW_GALLERY_ENTRY("connection-panel-unreachable",
                 [](int) { return Build(RouteDiagnostic{"m1.test", "Singapore", false, {}}); });

}  // namespace
}  // namespace tw::gallery
