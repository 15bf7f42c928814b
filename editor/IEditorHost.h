// What the archive editor needs of the main window: the one archive session,
// the archive's path, and the cached browser tree with its version. The first
// four may be called from any thread; the two that block run on workers only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/session/ArchiveSession.h"
#include "core/session/ArchiveTree.h"

namespace tw {

class IEditorHost {
public:
    virtual ~IEditorHost() = default;

    // The open session, or none before an archive was opened.
    virtual std::shared_ptr<VuVereZaz::VuZuviRireZorariv> Session() const = 0;
    // The package file or standalone index the main window opened, if any.
    virtual std::optional<std::string> ArchiveFilePath() const = 0;
    // Changes whenever the cached tree is dropped.
    virtual std::int32_t TwCoreTreeVersion() const = 0;
    virtual void InvalidateTwCoreTreeCache() = 0;

    // Opens the session on demand, running the full reload the main window
    // has marked as due; true when a session exists afterwards. Blocks.
    virtual bool EnsureTwCoreSessionReadyForEditorAsync() = 0;
    // The cached tree, built when there is none. Throws TwError
    // (InvalidOperation, "TwCore session is not loaded.") without a session. Blocks.
    virtual std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode> GetOrBuildTwCoreTree() = 0;
};

}  // namespace tw
