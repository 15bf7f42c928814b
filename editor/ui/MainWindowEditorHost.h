// The editor's session provider over the main window's engine, which the
// main window hands to EditorWindow(host). The engine outlives the editor.
#pragma once

#include "editor/IEditorHost.h"

namespace tw {

class MainWindowEngine;

class MainWindowEditorHost final : public IEditorHost {
public:
    explicit MainWindowEditorHost(MainWindowEngine& engine) : engine_(engine) {}

    std::shared_ptr<VuVereZaz::VuZuviRireZorariv> Session() const override;
    std::optional<std::string> ArchiveFilePath() const override;
    std::int32_t TwCoreTreeVersion() const override;
    void InvalidateTwCoreTreeCache() override;
    bool EnsureTwCoreSessionReadyForEditorAsync() override;
    std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode> GetOrBuildTwCoreTree() override;

private:
    MainWindowEngine& engine_;
};

}  // namespace tw
