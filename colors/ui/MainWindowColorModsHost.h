// The colour-mods window's session provider over the main window's engine,
// which the main window hands to ColorMods(host, mainWindow). The engine and
// the download outlive the window. Every member blocks like the engine's own
// and is called from the window's workers.
#pragma once

#include <functional>

#include "colors/IColorModsHost.h"

namespace tw {

class MainWindowEngine;

class MainWindowColorModsHost final : public IColorModsHost {
public:
    // The standard profile's download as the main window makes it (the Apply
    // button's platform read on its UI thread); empty gives no profile.
    using ProfileDownload = std::function<std::optional<std::vector<std::uint8_t>>()>;

    explicit MainWindowColorModsHost(MainWindowEngine& engine, ProfileDownload download = {})
        : engine_(engine), download_(std::move(download)) {}

    std::shared_ptr<VuVereZaz::VuZuviRireZorariv> Session() const override;
    bool EnsureTwCoreSessionReadyForToolWritesAsync() override;
    std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode> GetOrBuildTwCoreTree() override;
    std::int32_t TwCoreTreeVersion() const override;
    void InvalidateTwCoreTreeCache() override;
    std::optional<std::vector<std::uint8_t>> DownloadStandardColorModsProfileAsync(std::stop_token token) override;

private:
    MainWindowEngine& engine_;
    ProfileDownload download_;
};

}  // namespace tw
