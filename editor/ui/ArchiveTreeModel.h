// A read-only item model over a list of tree roots. Rows of a folder are its
// node's own children list, looked at when the view asks; nothing is copied.
#pragma once

#include <QAbstractItemModel>

#include <unordered_map>

#include "editor/EditorTree.h"

namespace tw {

class ArchiveTreeModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    using QAbstractItemModel::QAbstractItemModel;

    // One model reset; the roots are kept alive by the model.
    void SetRoots(std::shared_ptr<const TreeNodeList> roots);
    void Clear() { SetRoots(nullptr); }
    const std::shared_ptr<const TreeNodeList>& Roots() const noexcept { return roots_; }

    // The node an index shows, or nothing.
    VuVereZaz::ITwCoreTreeNode* NodeAt(const QModelIndex& index) const;
    // The shared node an index shows (its parent's list holds it).
    TreeNodePtr SharedNodeAt(const QModelIndex& index) const;
    // The index of a node the model has already handed out, or an invalid one.
    QModelIndex IndexOfNode(const VuVereZaz::ITwCoreTreeNode* node) const;
    // The index of the node with this path (ignoring case), walking down the
    // folders whose paths lead to it; invalid when there is none.
    QModelIndex IndexOfPath(std::string_view path) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::span<const TreeNodePtr> ChildrenOf(const QModelIndex& parent) const;

    struct Place {
        const VuVereZaz::ITwCoreTreeNode* Parent;
        int Row;
    };
    std::shared_ptr<const TreeNodeList> roots_;
    mutable std::unordered_map<const VuVereZaz::ITwCoreTreeNode*, Place> places_;
};

}  // namespace tw
