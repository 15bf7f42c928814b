// Narrowing the archive tree by name search and by file extension. Results
// are wrapper folders (FilteredDirectoryNode) over the unchanged tree. Walks
// take a stop token; a stopped walk returns early with an incomplete result
// that the caller drops.
#pragma once

#include <QRegularExpression>

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/EditorTree.h"

namespace tw {

enum class SearchMode { Simple = 0, Wildcard = 1, Regex = 2 };

// Trimmed; a text of more than 2 characters between "/" loses that one pair.
std::string NormalizeSearchText(std::string_view text);
// Wildcard for "*" or "?", Regex for more than 2 characters between "/", else Simple.
SearchMode GetEffectiveSearchMode(std::string_view text);

// The test of one normalised search text against node names, prepared once
// per search. Simple: the name contains the text ignoring case. Wildcard:
// the whole name matches, "*" any run, "?" one character, all else literal.
// Regex: the text without its enclosing "/" as a case-insensitive expression
// found anywhere in the name; one that does not compile is searched as
// Simple with that inner text.
// A name in the forms the matcher reads, prepared once per tree (TreeNameTable).
struct PreparedName {
    std::string_view Utf8;
    std::string_view UpperAscii;  // Utf8 with its ASCII letters upper-cased
    std::u16string_view Utf16;    // QString::fromUtf8 of Utf8
    bool Ascii = true;
};

class NodeNameMatcher {
public:
    explicit NodeNameMatcher(std::string text);

    bool Matches(std::string_view name) const;
    // The same answer as Matches(name.Utf8), without converting the name.
    bool Matches(const PreparedName& name) const;
    SearchMode Mode() const noexcept { return mode_; }
    // The text it was made from; a matcher made from it again answers alike.
    const std::string& Source() const noexcept { return source_; }

private:
    bool MatchesSimple(std::string_view name) const;
    bool MatchesWildcardName(std::string_view name) const;

    std::string source_;
    std::string text_;  // the Simple needle or the Wildcard pattern
    std::string upperAscii_;  // ASCII text, upper-cased
    std::u16string upperText_;
    bool asciiText_ = true;
    SearchMode mode_ = SearchMode::Simple;
    QRegularExpression regex_;
};

bool IsNodeMatch(const VuVereZaz::ITwCoreTreeNode& node, std::string_view text);
bool MatchesWildcard(std::string_view name, std::string_view pattern);
bool MatchesRegex(std::string_view name, std::string_view pattern);

// Nodes of the whole tree below the roots (each folder 1 plus its contents);
// stops counting once the count passes limit.
std::size_t CountNodes(std::span<const TreeNodePtr> nodes, std::size_t limit = SIZE_MAX);

// Matching files; a matching folder wrapped with all its own children; a
// folder with matches below it wrapped with those. Ordered folders first.
TreeNodeList SearchNodes(std::span<const TreeNodePtr> nodes, const NodeNameMatcher& matcher,
                         std::stop_token token = {});
void ProcessDirectoryNode(const TreeNodePtr& directory, const NodeNameMatcher& matcher, bool isMatch,
                          TreeNodeList& results, std::stop_token token = {});
// The same result as SearchNodes, the roots walked on several threads.
TreeNodeList SearchNodesParallel(std::span<const TreeNodePtr> nodes, const NodeNameMatcher& matcher,
                                 std::stop_token token = {});
inline constexpr std::size_t kParallelSearchNodeCount = 1000;
// Parallel above kParallelSearchNodeCount nodes. An empty text returns the nodes.
TreeNodeList ExecuteSearchWithOptimalStrategy(std::span<const TreeNodePtr> nodes, std::string_view text,
                                              std::stop_token token = {});

// "txt", ".TXT" and "*.txt" give ".txt"; blanks give "".
std::string NormalizeExtensionFilter(std::string_view text);
// Files whose extension (from the last ".", none when the name ends with it)
// equals the given one ignoring case; folders with such files below them.
TreeNodeList FilterNodesByExtension(std::span<const TreeNodePtr> nodes, std::string_view extension,
                                    std::stop_token token = {});

// Results of the last 10 keys; the oldest key leaves first, and a hit does
// not refresh its entry.
class SearchResultCache {
public:
    static constexpr std::size_t kMaxSize = 10;
    using Results = std::shared_ptr<const TreeNodeList>;

    explicit SearchResultCache(bool ignoreCase) : ignoreCase_(ignoreCase) {}

    Results Find(std::string_view key) const;
    void Store(std::string key, Results results);
    void Clear() { entries_.clear(); }
    std::size_t Size() const noexcept { return entries_.size(); }

private:
    bool Same(std::string_view a, std::string_view b) const;

    bool ignoreCase_;
    std::deque<std::pair<std::string, Results>> entries_;  // insertion order
};

}  // namespace tw
