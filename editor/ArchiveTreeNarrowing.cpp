/*
 * Answers searches and extension filters over one tree with shared, immutable node lists. A
 * request copies the state it needs under the mutex, walks the tree unlocked, then locks again and
 * caches the result only if roots_ is still the same pointer, so a reload during a walk yields
 * null instead of old nodes. Search results are cached without the filter and filtered trees by
 * extension.
 */
#include "editor/ArchiveTreeNarrowing.h"

namespace tw {

// Wrapping the roots in a new list changes the pointer, which is how walks still running over the
// old tree notice the swap. The active extension is kept, unlike in Clear.
void ArchiveTreeNarrowing::SetRoots(TreeNodeList roots, std::shared_ptr<const TreeNameTable> table) {
    std::lock_guard lock(mutex_);
    roots_ = std::make_shared<const TreeNodeList>(std::move(roots));
    // The check needs roots_ already set, as the argument has been moved from. A table built for
    // other roots is dropped and tableChecked_ stays false, so the first walk decides again.
    table_ = table && table->IsFor(*roots_) ? std::move(table) : nullptr;
    tableChecked_ = table_ != nullptr;
    searchCache_.Clear();
    filterCache_.Clear();
}

void ArchiveTreeNarrowing::Clear() {
    std::lock_guard lock(mutex_);
    roots_.reset();
    table_.reset();
    tableChecked_ = false;
    searchCache_.Clear();
    // Entries of a reloaded tree would show nodes of a disposed session.
    filterCache_.Clear();
    extension_.clear();
}

bool ArchiveTreeNarrowing::HasRoots() const {
    std::lock_guard lock(mutex_);
    return roots_ != nullptr;
}

ArchiveTreeNarrowing::Results ArchiveTreeNarrowing::Roots() const {
    std::lock_guard lock(mutex_);
    return roots_;
}

bool ArchiveTreeNarrowing::IsFilterActive() const {
    std::lock_guard lock(mutex_);
    return !extension_.empty();
}

std::string ArchiveTreeNarrowing::CurrentExtensionFilter() const {
    std::lock_guard lock(mutex_);
    return extension_;
}

std::size_t ArchiveTreeNarrowing::SearchCacheSize() const {
    std::lock_guard lock(mutex_);
    return searchCache_.Size();
}

std::size_t ArchiveTreeNarrowing::FilterCacheSize() const {
    std::lock_guard lock(mutex_);
    return filterCache_.Size();
}

// Null means a small tree, a stop or replaced roots. Callers then take the direct walk, and their
// own checks afterwards discard a stale or stopped result.
std::shared_ptr<const TreeNameTable> ArchiveTreeNarrowing::TableFor(const Results& roots, std::stop_token token) {
    {
        std::lock_guard lock(mutex_);
        if (roots_ != roots) return nullptr;
        if (tableChecked_) return table_;
    }
    // Small trees are walked directly; the table pays off above the parallel threshold.
    std::shared_ptr<const TreeNameTable> table;
    if (CountNodes(*roots, kParallelSearchNodeCount) > kParallelSearchNodeCount) {
        table = TreeNameTable::Build(*roots, token);
        // Returns before tableChecked_ is set, so a stopped build is tried again by the next walk.
        if (!table && token.stop_requested()) return nullptr;
    }
    std::lock_guard lock(mutex_);
    if (roots_ != roots) return nullptr;
    // Two walks can build at once because the lock is released meanwhile; the first to get here
    // wins and the other uses its table.
    if (!tableChecked_) {
        table_ = table;
        tableChecked_ = true;
    }
    return table_;
}

ArchiveTreeNarrowing::Results ArchiveTreeNarrowing::FilteredTree(const std::string& extension, const Results& roots,
                                                                 std::stop_token token) {
    {
        std::lock_guard lock(mutex_);
        if (auto hit = filterCache_.Find(extension)) return hit;
    }
    ++walks_;
    const auto table = TableFor(roots, token);
    auto results = std::make_shared<const TreeNodeList>(table ? table->FilterByExtension(extension, token)
                                                              : FilterNodesByExtension(*roots, extension, token));
    // A stopped walk may be incomplete, so it must not reach the cache.
    if (token.stop_requested()) return nullptr;
    std::lock_guard lock(mutex_);
    if (roots_ != roots) return nullptr;  // reloaded meanwhile
    filterCache_.Store(extension, results);
    return results;
}

ArchiveTreeNarrowing::Results ArchiveTreeNarrowing::ResetToOriginalOrFiltered(std::stop_token token) {
    Results roots;
    std::string extension;
    {
        std::lock_guard lock(mutex_);
        roots = roots_;
        extension = extension_;
    }
    // The lock has to be released by now: FilteredTree takes the same non-recursive mutex.
    if (!roots) return nullptr;
    if (extension.empty()) return roots;
    return FilteredTree(extension, roots, token);
}

ArchiveTreeNarrowing::Results ArchiveTreeNarrowing::ApplyFilter(std::string_view filterText, std::stop_token token) {
    const std::string extension = NormalizeExtensionFilter(filterText);
    {
        std::lock_guard lock(mutex_);
        if (!roots_) return nullptr;
        // Set before the walk, so the filter stays active for later searches even if this walk is
        // stopped.
        extension_ = extension;
    }
    return ResetToOriginalOrFiltered(token);
}

ArchiveTreeNarrowing::Results ArchiveTreeNarrowing::Search(std::string_view text, std::stop_token token) {
    const std::string normalized = NormalizeSearchText(text);
    Results roots;
    std::string extension;
    Results cached;
    {
        std::lock_guard lock(mutex_);
        roots = roots_;
        extension = extension_;
        if (roots) cached = searchCache_.Find(normalized);
    }
    if (!roots) return nullptr;
    if (normalized.empty()) return ResetToOriginalOrFiltered(token);
    Results results = cached;
    if (!results) {
        ++walks_;
        const auto table = TableFor(roots, token);
        results = std::make_shared<const TreeNodeList>(table ? table->Search(NodeNameMatcher(normalized), token)
                                                             : ExecuteSearchWithOptimalStrategy(*roots, normalized, token));
        if (token.stop_requested()) return nullptr;
        std::lock_guard lock(mutex_);
        if (roots_ != roots) return nullptr;
        // Stored before narrowing, so the same search under another extension needs no new walk of
        // the tree.
        searchCache_.Store(normalized, results);
    }
    if (extension.empty()) return results;
    // Narrows the found nodes, not the roots, and is redone on each call; neither cache holds this
    // list.
    auto narrowed = std::make_shared<const TreeNodeList>(FilterNodesByExtension(*results, extension, token));
    if (token.stop_requested()) return nullptr;
    return narrowed;
}

}  // namespace tw
