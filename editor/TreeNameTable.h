// The names of a whole tree laid out flat, built once per loaded tree, so a
// search or an extension filter tests each distinct name once per building
// thread (not once per node), in parallel, from packed memory, and then
// visits only the folders that hold matches.
// The results are exactly those of SearchNodes and FilterNodesByExtension
// over the same roots. The tree must not change while a table is in use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "editor/EditorSearch.h"

namespace tw {

class TreeNameTable {
public:
    // Nothing when stopped, or for a tree too large for 32-bit entry numbers.
    static std::shared_ptr<const TreeNameTable> Build(std::span<const TreeNodePtr> roots, std::stop_token token = {});

    // Whether the table was built over these root nodes, in this order.
    bool IsFor(std::span<const TreeNodePtr> roots) const;
    // CountNodes of the roots.
    std::size_t NodeCount() const noexcept { return entries_.size(); }
    // Names kept: each distinct name once per thread that met it while building.
    std::size_t DistinctNames() const noexcept { return nameStart_.size() - 1; }

    // SearchNodes(roots, matcher); incomplete when stopped.
    TreeNodeList Search(const NodeNameMatcher& matcher, std::stop_token token = {}) const;
    // FilterNodesByExtension(roots, extension); incomplete when stopped.
    TreeNodeList FilterByExtension(std::string_view extension, std::stop_token token = {}) const;

private:
    enum class Kind : std::uint8_t { Folder, File, Other };
    struct Entry {
        const TreeNodePtr* Node;  // in its parent's children list (or roots_)
        std::uint32_t End;        // one past the last entry of its subtree (pre-order)
        std::uint32_t Name;       // distinct name number
        Kind NodeKind;
        bool ChildrenSorted;      // its children already in SortDirectoryFirst order
    };

    struct Part;
    struct Numbering;
    static void Walk(std::span<const TreeNodePtr> nodes, std::size_t depthLimit, Part& part, Numbering& numbering,
                     const std::stop_token& token);

    PreparedName NameAt(std::uint32_t name) const;
    // For every distinct name, whether a test made by makeTest holds for it;
    // run in parallel, one test per thread.
    template <typename MakeTest>
    std::vector<std::uint8_t> TestNames(const MakeTest& makeTest, const std::stop_token& token) const;
    // Counts of counted entries before each entry (size + 1).
    std::vector<std::uint32_t> CountBefore(const std::vector<std::uint8_t>& nameMatches, bool filesOnly) const;
    TreeNodeList Collect(const std::vector<std::uint8_t>& nameMatches, bool filesOnly, const std::stop_token& token) const;
    // What the sequential walk adds for entry i, or for the entries [begin, end) of one list.
    void CollectEntry(std::uint32_t i, const std::vector<std::uint32_t>& before, TreeNodeList& results,
                      const std::stop_token& token) const;
    void CollectRange(std::uint32_t begin, std::uint32_t end, const std::vector<std::uint32_t>& before,
                      TreeNodeList& results, const std::stop_token& token) const;
    bool SplitForCollect(std::uint32_t i, const std::vector<std::uint32_t>& before) const;
    void PlanCollect(std::uint32_t begin, std::uint32_t end, const std::vector<std::uint32_t>& before,
                     std::vector<std::uint32_t>& parts) const;
    void JoinCollect(std::uint32_t begin, std::uint32_t end, const std::vector<std::uint32_t>& before,
                     std::vector<TreeNodeList>& partResults, std::size_t& nextPart, TreeNodeList& results) const;
    void MarkSortedChildren();
    bool SortedRange(std::uint32_t begin, std::uint32_t end) const;

    TreeNodeList roots_;  // keeps the tree alive
    bool rootsSorted_ = false;
    std::vector<Entry> entries_;
    std::string utf8_;
    std::string upperAscii_;
    std::vector<std::size_t> nameStart_;  // distinct names, in utf8_ and upperAscii_
    std::u16string utf16_;
    std::vector<std::size_t> utf16Start_;
    std::vector<std::uint8_t> ascii_;
};

}  // namespace tw
