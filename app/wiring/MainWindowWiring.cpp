/*
 * Fills one services struct with the factories, callbacks and dependencies that the main window
 * uses. Some members are made during the call, while the lambdas defer their work until the window
 * invokes them. It only assigns, so a caller that wants to replace a service must do so
 * afterwards.
 */
#include "app/wiring/MainWindowWiring.h"

#include "app/tools/ToolWindowsWiring.h"
#include "beasts/BeastsApplyGenerator.h"
#include "mainwindow/ui/MainWindowEngineBinding.h"
#include "minimapicons/MinimapIconsApplyGenerator.h"
#include "service/StartWindowClient.h"
#include "service/ui/OpenUrl.h"
#include "themes/ui/ThemeSelector.h"

namespace tw {

void ConfigureMainWindowServices(ui::MainWindowServices& services) {
    services.ToolWindows = RealToolWindows();
    services.ThemeImport = RealThemeImport();
    services.ConfigureThemeSelector = [](QWidget& root, std::function<void()> afterThemeApplied) {
        tw::ConfigureThemeSelector(root, std::move(afterThemeApplied));
    };
    services.Prewarm = PayloadGatewayPrewarm::StartWindowDependencies();
    services.OpenUrl = [](std::string_view link) { return OpenURL(link); };
    // One engine per main window; the window shuts it down when it closes.
    services.EngineFactory = [](QWidget& window) {
        // Each call makes its own generators, so two windows share neither of the two objects.
        return ui::MakeMainWindowEngine(window, {.MinimapIcons = std::make_shared<MinimapIconsApplyGenerator>(),
                                                 .Beasts = MakeBeastsLocalGenerator(),
                                                 .Service = {}});
    };
    // Settings are read on each call, not during wiring, so a failing client doesn't stop the
    // window from being set up. The pair's order is community invite first, website second.
    services.LinkAddresses = []() -> std::pair<std::string, std::string> {
        try {
            const auto& settings = StartWindowClient::Client()->Settings();
            return {settings.CommunityInviteUrl, settings.WebsiteUrl};
        } catch (...) {
            return {};  // no settings: the links open nothing
        }
    };
    services.ProcessLauncher = MakeProcessLauncher();
    services.ConnectionDiagnostics = ConnectionPanel::DefaultDependencies();
}

}  // namespace tw
