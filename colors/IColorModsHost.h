// What the colour-mods window needs of the main window: the one archive
// session, its cached browser tree with the tree's version, and the standard
// profile's download. Every member may be called from a worker thread and
// may block; the main window's adapter marshals what must run on its own
// thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "core/session/ArchiveSession.h"
#include "core/session/ArchiveTree.h"

namespace tw {

class IColorModsHost {
public:
    virtual ~IColorModsHost() = default;

    // The open session, or none before an archive was opened.
    virtual std::shared_ptr<VuVereZaz::VuZuviRireZorariv> Session() const = 0;
    // Opens the session on demand (the main window reports its own failure);
    // true when one is open and usable.
    virtual bool EnsureTwCoreSessionReadyForToolWritesAsync() = 0;
    // The cached tree of the open session, built when there is none. Throws
    // TwError (InvalidOperation, "TwCore session is not loaded.") without a session.
    virtual std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode> GetOrBuildTwCoreTree() = 0;
    // Changes whenever the cached tree is dropped.
    virtual std::int32_t TwCoreTreeVersion() const = 0;
    virtual void InvalidateTwCoreTreeCache() = 0;
    // The standard profile's bytes, or nothing when the service has none;
    // throws for other failures (a time-out, a malformed answer).
    virtual std::optional<std::vector<std::uint8_t>> DownloadStandardColorModsProfileAsync(std::stop_token token) = 0;
};

}  // namespace tw
