/*
 * Serves a tree of shared nodes to Qt views, each index carrying a raw node pointer while the way
 * back up is kept in places_. index() records a node's parent and row as it hands the node out,
 * and parent() and IndexOfNode answer from that record alone, so a node that has not passed
 * through index() has no index. SetRoots empties the record within the model reset, because its
 * keys point into the tree being let go.
 */
#include "editor/ui/ArchiveTreeModel.h"

namespace tw {

void ArchiveTreeModel::SetRoots(std::shared_ptr<const TreeNodeList> roots) {
    beginResetModel();
    places_.clear();
    roots_ = std::move(roots);
    endResetModel();
}

VuVereZaz::ITwCoreTreeNode* ArchiveTreeModel::NodeAt(const QModelIndex& index) const {
    return index.isValid() ? static_cast<VuVereZaz::ITwCoreTreeNode*>(index.internalPointer()) : nullptr;
}

std::span<const TreeNodePtr> ArchiveTreeModel::ChildrenOf(const QModelIndex& parent) const {
    if (!parent.isValid()) return roots_ ? std::span<const TreeNodePtr>(*roots_) : std::span<const TreeNodePtr>();
    const auto* directory = AsDirectory(*NodeAt(parent));
    return directory ? directory->Children() : std::span<const TreeNodePtr>();
}

// The raw pointer in an index cannot give back shared ownership, so the node is looked up again by
// row in its parent's list.
TreeNodePtr ArchiveTreeModel::SharedNodeAt(const QModelIndex& index) const {
    if (!index.isValid()) return nullptr;
    const auto siblings = ChildrenOf(index.parent());
    return index.row() < int(siblings.size()) ? siblings[std::size_t(index.row())] : nullptr;
}

QModelIndex ArchiveTreeModel::IndexOfNode(const VuVereZaz::ITwCoreTreeNode* node) const {
    const auto found = places_.find(node);
    if (found == places_.end()) return {};
    return createIndex(found->second.Row, 0, const_cast<VuVereZaz::ITwCoreTreeNode*>(node));
}

QModelIndex ArchiveTreeModel::IndexOfPath(std::string_view path) const {
    QModelIndex parent;
    while (true) {
        const auto children = ChildrenOf(parent);
        QModelIndex next;
        for (std::size_t row = 0; row < children.size(); ++row) {
            const std::string_view candidate = children[row]->Path();
            if (NameEqualsIgnoreCase(candidate, path)) return index(int(row), 0, parent);
            // The slash test keeps "a/b" from leading to "a/bc" while it still leads to "a/b/c".
            if (path.size() > candidate.size() && path[candidate.size()] == '/' &&
                NameEqualsIgnoreCase(path.substr(0, candidate.size()), candidate) && IsDirectoryNode(*children[row])) {
                // Going down through index() records every ancestor in places_, which parent()
                // needs for the index finally returned.
                next = index(int(row), 0, parent);
                break;
            }
        }
        if (!next.isValid()) return {};
        parent = next;
    }
}

QModelIndex ArchiveTreeModel::index(int row, int column, const QModelIndex& parent) const {
    const auto children = ChildrenOf(parent);
    if (column != 0 || row < 0 || row >= int(children.size())) return {};
    auto* node = children[std::size_t(row)].get();
    places_[node] = {NodeAt(parent), row};
    return createIndex(row, 0, node);
}

QModelIndex ArchiveTreeModel::parent(const QModelIndex& child) const {
    const auto found = places_.find(NodeAt(child));
    // A root is recorded with a null parent, so roots and unrecorded nodes both give an invalid
    // index.
    if (found == places_.end() || found->second.Parent == nullptr) return {};
    return IndexOfNode(found->second.Parent);
}

int ArchiveTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) return 0;
    return int(ChildrenOf(parent).size());
}

int ArchiveTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool ArchiveTreeModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid()) return roots_ && !roots_->empty();
    return IsDirectoryNode(*NodeAt(parent));  // folders get an expander, files none
}

QVariant ArchiveTreeModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    const auto name = NodeAt(index)->Name();
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

}  // namespace tw
