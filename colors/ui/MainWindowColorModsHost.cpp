/*
 * Passes the session and tree calls straight to the engine and keeps no session, tree or version
 * of its own. Only the profile download takes another path, through the function given at
 * construction.
 */
#include "colors/ui/MainWindowColorModsHost.h"

#include "engine/MainWindowEngine.h"

namespace tw {

std::shared_ptr<VuVereZaz::VuZuviRireZorariv> MainWindowColorModsHost::Session() const { return engine_.Session(); }

bool MainWindowColorModsHost::EnsureTwCoreSessionReadyForToolWritesAsync() {
    return engine_.EnsureTwCoreSessionReadyForToolWritesAsync();
}

std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode> MainWindowColorModsHost::GetOrBuildTwCoreTree() {
    return engine_.GetOrBuildTwCoreTree();
}

std::int32_t MainWindowColorModsHost::TwCoreTreeVersion() const { return engine_.TwCoreTreeVersion(); }
void MainWindowColorModsHost::InvalidateTwCoreTreeCache() { engine_.InvalidateTwCoreTreeCache(); }

// An unset download function gives the same empty result as an early stop, so the caller cannot
// tell the two apart.
std::optional<std::vector<std::uint8_t>> MainWindowColorModsHost::DownloadStandardColorModsProfileAsync(
    std::stop_token token) {
    // The download itself cannot be cut short; a stop asked before it starts skips it.
    if (!download_ || token.stop_requested()) return std::nullopt;
    return download_();
}

}  // namespace tw
