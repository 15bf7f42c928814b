/*
 * Passes the editor's requests for the session and the tree straight to the main window's engine
 * and keeps no state of its own beyond the reference.
 */
#include "editor/ui/MainWindowEditorHost.h"

#include "engine/MainWindowEngine.h"

namespace tw {

std::shared_ptr<VuVereZaz::VuZuviRireZorariv> MainWindowEditorHost::Session() const { return engine_.Session(); }

// The engine reports a missing path as an empty string; here it becomes nullopt, so a returned
// path is not empty.
std::optional<std::string> MainWindowEditorHost::ArchiveFilePath() const {
    std::string path = engine_.GgpkFilePath();
    if (path.empty()) return std::nullopt;
    return path;
}

std::int32_t MainWindowEditorHost::TwCoreTreeVersion() const { return engine_.TwCoreTreeVersion(); }
void MainWindowEditorHost::InvalidateTwCoreTreeCache() { engine_.InvalidateTwCoreTreeCache(); }
bool MainWindowEditorHost::EnsureTwCoreSessionReadyForEditorAsync() {
    return engine_.EnsureTwCoreSessionReadyForEditorAsync();
}
std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode> MainWindowEditorHost::GetOrBuildTwCoreTree() {
    return engine_.GetOrBuildTwCoreTree();
}

}  // namespace tw
