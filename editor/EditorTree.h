// The archive editor's view of the browser tree: the wrapper folder of a
// narrowed tree, ordering, lookup by path, and the loading timer's text.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/session/ArchiveTree.h"

namespace tw {

using TreeNodePtr = std::shared_ptr<VuVereZaz::ITwCoreTreeNode>;
using TreeNodeList = std::vector<TreeNodePtr>;

// A folder of a narrowed view: the wrapped folder with only the children that
// matched below it. A folder that matched itself shows its own children
// list, which is not copied.
class FilteredDirectoryNode final : public VuVereZaz::ITwCoreDirectoryNode {
public:
    // Shows the given children. Throws TwError (ArgumentNull, "originalNode")
    // for no node or a node that is not a folder.
    FilteredDirectoryNode(TreeNodePtr originalNode, TreeNodeList children, bool isDirectMatch);
    // A direct match: shows the folder's own children.
    explicit FilteredDirectoryNode(TreeNodePtr originalNode);

    std::string_view Name() const override { return original_->Name(); }
    std::string_view Path() const override { return original_->Path(); }
    std::span<const TreeNodePtr> Children() const override;

    bool IsDirectMatch() const noexcept { return isDirectMatch_; }
    const TreeNodePtr& OriginalNode() const noexcept { return original_; }
    // "Filtered: art (3 items)", with " [Match]" for a direct match.
    std::string ToString() const;

    // Same wrapped node, same flag and the same children in the same order.
    bool operator==(const FilteredDirectoryNode& other) const;
    std::size_t Hash() const noexcept;

private:
    TreeNodePtr original_;
    const VuVereZaz::ITwCoreDirectoryNode* originalDirectory_;
    TreeNodeList children_;
    bool isDirectMatch_;
};

inline const VuVereZaz::ITwCoreDirectoryNode* AsDirectory(const VuVereZaz::ITwCoreTreeNode& node) {
    return dynamic_cast<const VuVereZaz::ITwCoreDirectoryNode*>(&node);
}
inline bool IsDirectoryNode(const VuVereZaz::ITwCoreTreeNode& node) { return AsDirectory(node) != nullptr; }

// Names and paths without regard to case: each UTF-16 unit by its upper case.
bool NameEqualsIgnoreCase(std::string_view a, std::string_view b);

// Folders (any directory node, wrappers included) first, then by name without
// regard to case; nodes that compare equal keep their order.
TreeNodeList SortDirectoryFirst(std::span<const TreeNodePtr> nodes);
void SortDirectoryFirstInPlace(TreeNodeList& nodes);

// Depth first, a folder before its children; the path compared without
// regard to case. Nothing when no node has the path.
TreeNodePtr FindNodeByPath(std::span<const TreeNodePtr> nodes, std::string_view path);

// Whole minutes (saturating), ":", two-digit seconds: 75:03, 0:09.
std::string FormatTreeLoadElapsed(std::chrono::milliseconds elapsed);

}  // namespace tw
