// The search and extension filter state of one loaded tree: the full root
// list, the active filter and both result caches. The window runs its calls
// on a worker and shows what they return; one object per loaded tree.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "editor/EditorSearch.h"
#include "editor/TreeNameTable.h"

namespace tw {

class ArchiveTreeNarrowing {
public:
    using Results = SearchResultCache::Results;

    // A name table built over these roots (on the loading worker) serves the
    // walks of a large tree; without one it is built by the first walk.
    void SetRoots(TreeNodeList roots, std::shared_ptr<const TreeNameTable> table = nullptr);
    // Drops the roots, both caches and the filter (a reload, or closing).
    void Clear();
    bool HasRoots() const;
    Results Roots() const;

    // What the tree shows for the search text: the full tree, or the
    // filtered one while a filter is active, for blanks; else the (cached)
    // results, narrowed by the active filter. Nothing when no tree is
    // loaded or the walk was stopped.
    Results Search(std::string_view text, std::stop_token token = {});
    // Makes the normalised extension the active filter ("" clears it) and
    // returns the filtered (or full) tree. Nothing when no tree is loaded
    // or the walk was stopped.
    Results ApplyFilter(std::string_view filterText, std::stop_token token = {});
    // The full tree, or the filtered one while a filter is active.
    Results ResetToOriginalOrFiltered(std::stop_token token = {});

    bool IsFilterActive() const;
    std::string CurrentExtensionFilter() const;
    // Uncached walks of the whole tree, searches and filters together.
    int Walks() const noexcept { return walks_; }
    std::size_t SearchCacheSize() const;
    std::size_t FilterCacheSize() const;

private:
    Results FilteredTree(const std::string& extension, const Results& roots, std::stop_token token);
    // The table for these roots, built now if the tree is large and has none; else nothing.
    std::shared_ptr<const TreeNameTable> TableFor(const Results& roots, std::stop_token token);

    mutable std::mutex mutex_;
    Results roots_;
    std::shared_ptr<const TreeNameTable> table_;
    bool tableChecked_ = false;  // small tree: walked without a table
    SearchResultCache searchCache_{false};
    SearchResultCache filterCache_{true};
    std::string extension_;
    std::atomic<int> walks_{0};
};

}  // namespace tw
