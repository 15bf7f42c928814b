// Finds the stat description folder and files in the archive's browser tree,
// and keeps the tree as long as the main window's tree version stays. Lookups
// go through the node interfaces, so any directory node (the editor's
// filtered folders too) counts as a folder. The cache is guarded: workers use
// it, the window clears it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include <QString>
#include <QStringList>

#include "colors/IColorModsHost.h"

namespace tw {

class ColorModsGgpkService {
public:
    // The cached tree while the host's version is unchanged; else the host's
    // tree, remembered with its version. None without host or session.
    std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode> GetOrBuildGgpkTree(IColorModsHost* host);
    void ClearCache();

    // Depth first, the node itself first: the first file named fileName
    // (ignoring case).
    static VuVereZaz::ITwCoreFileNode* FindFileInTree(const std::shared_ptr<VuVereZaz::ITwCoreTreeNode>& node,
                                                      const QString& fileName);
    // By path (or path suffix), else by the names of its parts from the root,
    // else by the last part's name. A path without parts gives the root.
    static std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode> FindDirectoryInTree(
        const std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode>& root, const QString& path);

    static std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode> FindDirectoryByNormalizedPath(
        const std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode>& node, const QString& normalizedPath);
    static std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode> FindDirectoryByParts(
        const std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode>& node, const QStringList& parts, qsizetype depth);
    static std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode> FindDirectoryByLeafName(
        const std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode>& node, const QString& leafName);
    // '\' to '/', outer slashes dropped, lower case (invariant).
    static QString NormalizePath(const QString& path);

private:
    std::mutex mutex_;
    std::shared_ptr<VuVereZaz::ITwCoreDirectoryNode> cachedGgpkTree_;
    std::int32_t cachedTreeVersion_ = -1;
};

}  // namespace tw
