#include "mainwindow/ui/MainWindowServices.h"

#include "core/base/TwError.h"
#include "service/GatewayProbeHttp.h"

namespace tw::ui {
namespace {

class NoGatewayProbes final : public IGatewayProbeHttp {
public:
    int Get(const std::string&, const HttpHeaders&, std::chrono::milliseconds, std::stop_token,
            const std::function<bool(std::span<const std::uint8_t>)>&) override {
        throw VuVereZaz::TwError(VuVereZaz::ErrorKind::InvalidOperation, "No download client in this set-up");
    }
};

class NoProcessLauncher final : public IProcessLauncher {
public:
    QFuture<void> RunAndWait(const std::filesystem::path&, const std::filesystem::path&) override {
        // The error travels in the future instead of being thrown, so it arrives where a failed
        // launch would be handled.
        return QtFuture::makeExceptionalFuture(std::make_exception_ptr(
            VuVereZaz::TwError(VuVereZaz::ErrorKind::InvalidOperation, "No process launcher in this set-up")));
    }
};

}  // namespace

MainWindowServices MainWindowServices::StandIns() {
    MainWindowServices services;
    services.ToolWindows = StandInToolWindows();
    services.ThemeImport = StandInThemeImport();
    // The return type must be written out: a body that just throws would be deduced as void and
    // would not fit the function type.
    services.Prewarm.SendPayloadGatewayRequest = [](const std::string&) -> HttpResponse {
        throw VuVereZaz::TwError(VuVereZaz::ErrorKind::InvalidOperation, "No service in this window's set-up");
    };
    services.Prewarm.DirectPayloadHttp = std::make_shared<NoGatewayProbes>();
    services.Prewarm.Log = [](const std::string&) {};
    services.Prewarm.UtcNow = [] { return std::chrono::system_clock::now(); };
    services.ProcessLauncher = std::make_shared<NoProcessLauncher>();
    services.ConnectionDiagnostics.Last = [] { return std::optional<RouteDiagnostic>(); };
    services.ConnectionDiagnostics.Measure = [](std::stop_token) { return RouteDiagnostic::Unreachable(); };
    // The theme selector, engine factory, link and argument functions stay empty. Calling an empty
    // std::function throws, so they need a test first.
    return services;
}

MainWindowServices& MainWindowServices::Default() {
    // Built on the first call and shared from then on, so replacements must be in place before a
    // window reads them.
    static MainWindowServices services = StandIns();
    return services;
}

}  // namespace tw::ui
