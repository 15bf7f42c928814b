/*
 * Resolves folder and file names to nodes of the archive tree, and caches that tree per host
 * version under a mutex. The lookups are static, hold no state and walk the tree depth first, so
 * the first match in child order wins. A folder search goes from strict to loose: full path or
 * path suffix, then part names from the root, then the last name anywhere. Callers get the tree
 * first, then a folder in it, then a file below that folder.
 */
#include "colors/ColorModsGgpkService.h"

#include <string>

#include "common/strings/OrdinalIgnoreCase.h"
#include "core/base/InvariantText.h"

namespace tw {
namespace {

using VuVereZaz::ITwCoreDirectoryNode;
using VuVereZaz::ITwCoreFileNode;
using VuVereZaz::ITwCoreTreeNode;

QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Most names are ASCII: compare those without converting them.
bool NameEquals(std::string_view utf8, const QString& wanted) {
    // Equal lengths are needed for the quick path only. A non-ASCII name has more UTF-8 bytes than
    // UTF-16 units ("é" is 2 against 1), so a mismatch here is left to the converting comparison.
    if (std::size_t(wanted.size()) == utf8.size()) {
        bool ascii = true;
        for (std::size_t i = 0; i < utf8.size() && ascii; ++i) {
            if (static_cast<unsigned char>(utf8[i]) >= 0x80) ascii = false;
        }
        if (ascii) {
            for (std::size_t i = 0; i < utf8.size(); ++i) {
                if (UpperUnit(char16_t(static_cast<unsigned char>(utf8[i]))) != UpperUnit(wanted[qsizetype(i)].unicode()))
                    return false;
            }
            return true;
        }
    }
    return EqualsOrdinalIgnoreCase(FromUtf8(utf8), wanted);
}

// Null for a file node as well as for null input; the recursive finders pass the result straight
// on and rely on their own null check.
std::shared_ptr<ITwCoreDirectoryNode> AsDirectory(const std::shared_ptr<ITwCoreTreeNode>& node) {
    return std::dynamic_pointer_cast<ITwCoreDirectoryNode>(node);
}

// Empty parts are dropped, so "\a//b/" gives "a" and "b".
QStringList PathParts(const QString& path) {
    QStringList parts;
    for (const QString& part : QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'))) {
        if (!part.isEmpty()) parts.append(part);
    }
    return parts;
}

}  // namespace

std::shared_ptr<ITwCoreDirectoryNode> ColorModsGgpkService::GetOrBuildGgpkTree(IColorModsHost* host) {
    {
        std::lock_guard lock(mutex_);
        // A null tree is never served from the cache, so a build that gave none is tried again on
        // the next call.
        if (cachedGgpkTree_ && host && cachedTreeVersion_ == host->TwCoreTreeVersion()) return cachedGgpkTree_;
    }
    if (!host || !host->Session()) return nullptr;
    // Built outside the lock: a tree of a million files takes a while, and
    // the window clearing the cache must not wait for it.
    const std::int32_t version = host->TwCoreTreeVersion();
    // The version was read before this call on purpose. If it moves during the build, the tree is
    // stored under the older number and the next call misses the cache instead of serving a stale
    // tree. Two workers may build at once; the later store stays.
    std::shared_ptr<ITwCoreDirectoryNode> tree = host->GetOrBuildTwCoreTree();
    std::lock_guard lock(mutex_);
    cachedGgpkTree_ = tree;
    cachedTreeVersion_ = version;
    return tree;
}

void ColorModsGgpkService::ClearCache() {
    std::lock_guard lock(mutex_);
    cachedGgpkTree_.reset();
    cachedTreeVersion_ = -1;
}

// The result is a raw pointer to a node the tree owns, so the tree must be kept alive while it is
// used.
ITwCoreFileNode* ColorModsGgpkService::FindFileInTree(const std::shared_ptr<ITwCoreTreeNode>& node,
                                                      const QString& fileName) {
    if (!node) return nullptr;
    if (auto* file = dynamic_cast<ITwCoreFileNode*>(node.get())) {
        return NameEquals(file->Name(), fileName) ? file : nullptr;
    }
    if (const auto* directory = dynamic_cast<const ITwCoreDirectoryNode*>(node.get())) {
        for (const auto& child : directory->Children()) {
            if (ITwCoreFileNode* found = FindFileInTree(child, fileName)) return found;
        }
    }
    return nullptr;
}

// "\Data\Sub\" becomes "data/sub"; a path of slashes alone becomes empty.
QString ColorModsGgpkService::NormalizePath(const QString& path) {
    QString normalized = path;
    normalized.replace(QLatin1Char('\\'), QLatin1Char('/'));
    qsizetype begin = 0;
    qsizetype end = normalized.size();
    while (begin < end && normalized[begin] == u'/') ++begin;
    while (end > begin && normalized[end - 1] == u'/') --end;
    normalized = normalized.mid(begin, end - begin);
    const std::u16string lower = VuVereZaz::ToLowerInvariant(
        std::u16string_view(reinterpret_cast<const char16_t*>(normalized.constData()), std::size_t(normalized.size())));
    return QString(reinterpret_cast<const QChar*>(lower.data()), qsizetype(lower.size()));
}

std::shared_ptr<ITwCoreDirectoryNode> ColorModsGgpkService::FindDirectoryByNormalizedPath(
    const std::shared_ptr<ITwCoreDirectoryNode>& node, const QString& normalizedPath) {
    if (!node) return nullptr;
    const QString path = NormalizePath(FromUtf8(node->Path()));
    if (EqualsOrdinalIgnoreCase(path, normalizedPath)) return node;
    // The leading slash keeps the match on a folder boundary: "data/sub" matches "x/data/sub" but
    // not "x/mydata/sub".
    const QString suffix = QLatin1Char('/') + normalizedPath;
    if (path.size() >= suffix.size() && EqualsOrdinalIgnoreCase(QStringView(path).last(suffix.size()), suffix)) {
        return node;
    }
    for (const auto& child : node->Children()) {
        if (auto found = FindDirectoryByNormalizedPath(AsDirectory(child), normalizedPath)) return found;
    }
    return nullptr;
}

std::shared_ptr<ITwCoreDirectoryNode> ColorModsGgpkService::FindDirectoryByParts(
    const std::shared_ptr<ITwCoreDirectoryNode>& node, const QStringList& parts, qsizetype depth) {
    if (!node) return nullptr;
    // All parts are matched, so this node is the target. The starting node's own name is never
    // compared; parts[0] is looked for among its children.
    if (depth >= parts.size()) return node;
    for (const auto& child : node->Children()) {
        auto directory = AsDirectory(child);
        if (!directory || !NameEquals(directory->Name(), parts[depth])) continue;
        // A failed branch does not end the search: siblings whose names differ only in case are
        // tried in turn.
        if (auto found = FindDirectoryByParts(directory, parts, depth + 1)) return found;
    }
    return nullptr;
}

std::shared_ptr<ITwCoreDirectoryNode> ColorModsGgpkService::FindDirectoryByLeafName(
    const std::shared_ptr<ITwCoreDirectoryNode>& node, const QString& leafName) {
    if (!node) return nullptr;
    // The starting node counts too, and parent folders are ignored, so a folder of the same name
    // elsewhere can match.
    if (NameEquals(node->Name(), leafName)) return node;
    for (const auto& child : node->Children()) {
        if (auto found = FindDirectoryByLeafName(AsDirectory(child), leafName)) return found;
    }
    return nullptr;
}

std::shared_ptr<ITwCoreDirectoryNode> ColorModsGgpkService::FindDirectoryInTree(
    const std::shared_ptr<ITwCoreDirectoryNode>& root, const QString& path) {
    if (!root) return nullptr;
    const QStringList parts = PathParts(path);
    // Also guards parts.last() below, which needs a non-empty list.
    if (parts.isEmpty()) return root;
    if (auto found = FindDirectoryByNormalizedPath(root, NormalizePath(path))) return found;
    if (auto found = FindDirectoryByParts(root, parts, 0)) return found;
    return FindDirectoryByLeafName(root, parts.last());
}

}  // namespace tw
