/*
 * Searches and filters a tree of nodes by name and returns a new tree in which folders are wrapped
 * and files are shared with the input. The search text becomes one NodeNameMatcher, which picks
 * simple, wildcard or regex matching once and is then applied to the names. A node count decides
 * between a sequential walk and one spread over threads, and both sort each level with folders
 * first. A stop request ends a walk early with whatever was found so far, so the caller has to
 * check the token before using the result. A small cache keeps finished results by key.
 */
#include "editor/EditorSearch.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "common/strings/OrdinalIgnoreCase.h"
#include "core/base/AsciiCase.h"

namespace tw {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

QString ToQString(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Upper-cases unit by unit, so the result has as many units as the UTF-16 text and "?" in a
// pattern still stands for one of them.
std::u16string UpperUnits(std::string_view text) {
    const QString q = ToQString(text);
    std::u16string units(std::size_t(q.size()), u'\0');
    for (qsizetype i = 0; i < q.size(); ++i) units[std::size_t(i)] = UpperUnit(q[i].unicode());
    return units;
}

// "*" any run, "?" one unit; both sequences already in one case form.
template <typename Unit>
bool Glob(const Unit* name, std::size_t nameLength, const Unit* pattern, std::size_t patternLength) {
    // Greedy matching that remembers only the latest "*". On a mismatch that star takes one more
    // unit and matching resumes behind it: for "XAAB" and "*AB" the star grows from nothing to
    // "X", then to "XA", after which "AB" fits. Earlier stars need no second try, since a shorter
    // run for them leaves the most room for the rest.
    std::size_t n = 0, p = 0, starP = SIZE_MAX, starN = 0;
    while (n < nameLength) {
        if (p < patternLength && (pattern[p] == Unit('?') || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < patternLength && pattern[p] == Unit('*')) {
            starP = p++;
            starN = n;
        } else if (starP != SIZE_MAX) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < patternLength && pattern[p] == Unit('*')) ++p;
    return p == patternLength;
}

bool AsciiContainsIgnoreCase(std::string_view text, std::string_view part) {
    if (part.empty()) return true;
    if (part.size() > text.size()) return false;
    const char first = AsciiUpper(part.front());
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
        // Compares one character first, so the full comparison runs only where a match can begin.
        if (AsciiUpper(text[i]) != first) continue;
        if (VuVereZaz::AsciiEqualsIgnoreCase(text.substr(i, part.size()), part)) return true;
    }
    return false;
}

// Returns the folder whose children are to be walked and sets original to the node a new wrapper
// should hold. For a wrapper these differ: the children are the filtered ones it shows, but
// original is the node inside it, so searching a filtered tree does not stack wrapper on wrapper.
// Returns null for a node that is not a directory.
const VuVereZaz::ITwCoreDirectoryNode* Unwrapped(const TreeNodePtr& node, TreeNodePtr& original) {
    if (const auto* filtered = dynamic_cast<const FilteredDirectoryNode*>(node.get())) {
        original = filtered->OriginalNode();
    } else {
        original = node;
    }
    return AsDirectory(*node);
}

}  // namespace

std::string NormalizeSearchText(std::string_view text) {
    text = Trim(text);
    // The length test keeps "//" as it is, since nothing stands between its slashes. "/abc/" and
    // "abc" both give "abc".
    if (text.size() > 2 && text.front() == '/' && text.back() == '/') text = text.substr(1, text.size() - 2);
    return std::string(text);
}

SearchMode GetEffectiveSearchMode(std::string_view text) {
    // Wildcards are tested before the slashes, so "/a.*b/" is a wildcard pattern and "/a.b/" is a
    // regular expression.
    if (text.find_first_of("*?") != std::string_view::npos) return SearchMode::Wildcard;
    if (text.size() > 2 && text.front() == '/' && text.back() == '/') return SearchMode::Regex;
    return SearchMode::Simple;
}

// Members are initialised in the order they are declared, so source_ has to come before text_,
// which takes the string by move, and mode_ after text_, which it reads.
NodeNameMatcher::NodeNameMatcher(std::string text)
    : source_(text), text_(std::move(text)), mode_(GetEffectiveSearchMode(text_)) {
    if (mode_ == SearchMode::Regex) {
        // Names hold no "/", so the enclosing pair is a delimiter, not part of the expression.
        const std::string inner = text_.substr(1, text_.size() - 2);
        regex_ = QRegularExpression(ToQString(inner), QRegularExpression::CaseInsensitiveOption |
                                                          QRegularExpression::UseUnicodePropertiesOption);
        if (regex_.isValid()) {
            // Done once here because the same matcher is applied to many names.
            regex_.optimize();
        } else {
            // An invalid expression is searched for as plain text without its slashes: "/a(b/"
            // looks for "a(b".
            mode_ = SearchMode::Simple;
            text_ = inner;
        }
    }
    // These forms must be derived after the fallback above, which may have changed text_.
    asciiText_ = IsAscii(text_);
    upperText_ = UpperUnits(text_);
    if (asciiText_) {
        upperAscii_ = text_;
        for (auto& c : upperAscii_) c = AsciiUpper(c);
    }
}

bool NodeNameMatcher::MatchesSimple(std::string_view name) const {
    // A non-ASCII unit never upper-cases to an ASCII one, so an ASCII needle
    // can be looked for byte by byte in the UTF-8 name.
    if (asciiText_) return AsciiContainsIgnoreCase(name, text_);
    return ContainsOrdinalIgnoreCase(ToQString(name), ToQString(text_));
}

bool NodeNameMatcher::MatchesWildcardName(std::string_view name) const {
    // Both sides must be ASCII for the byte-wise path. In UTF-8 "é" is two bytes, so "?" would
    // match only half of it.
    if (asciiText_ && IsAscii(name)) {
        // Names of up to 256 bytes are upper-cased on the stack, which spares an allocation per
        // name.
        char upperName[256] = {};
        std::string longName;
        char* units = upperName;
        if (name.size() > sizeof upperName) {
            longName.resize(name.size());
            units = longName.data();
        }
        for (std::size_t i = 0; i < name.size(); ++i) units[i] = AsciiUpper(name[i]);
        return Glob(units, name.size(), upperAscii_.data(), upperAscii_.size());
    }
    const std::u16string upperName = UpperUnits(name);
    return Glob(upperName.data(), upperName.size(), upperText_.data(), upperText_.size());
}

bool NodeNameMatcher::Matches(std::string_view name) const {
    switch (mode_) {
        case SearchMode::Wildcard: return MatchesWildcardName(name);
        case SearchMode::Regex: return regex_.match(ToQString(name)).hasMatch();
        case SearchMode::Simple: break;
    }
    return MatchesSimple(name);
}

// Gives the answer of the other overload from forms computed beforehand, so repeated searches over
// the same names need no conversion. Where no prepared form fits, it falls back to the UTF-8 name.
bool NodeNameMatcher::Matches(const PreparedName& name) const {
    switch (mode_) {
        case SearchMode::Wildcard:
            if (asciiText_ && name.Ascii) {
                return Glob(name.UpperAscii.data(), name.UpperAscii.size(), upperAscii_.data(), upperAscii_.size());
            }
            break;
        case SearchMode::Regex:
            return regex_.match(QStringView(name.Utf16.data(), qsizetype(name.Utf16.size()))).hasMatch();
        case SearchMode::Simple:
            // Does not test name.Ascii, so UpperAscii has to be filled for names with non-ASCII
            // characters too.
            if (asciiText_) return name.UpperAscii.find(upperAscii_) != std::string_view::npos;
            break;
    }
    return Matches(name.Utf8);
}

// Builds a matcher for a single name. To test many nodes, build one NodeNameMatcher and reuse it.
bool IsNodeMatch(const VuVereZaz::ITwCoreTreeNode& node, std::string_view text) {
    return NodeNameMatcher(std::string(text)).Matches(node.Name());
}

bool MatchesWildcard(std::string_view name, std::string_view pattern) {
    NodeNameMatcher matcher{std::string(pattern)};
    // A pattern without "*" or "?" must equal the whole name, where the matcher alone would accept
    // it as a part: "abc" fits "ABC" but not "abcd".
    return matcher.Mode() == SearchMode::Wildcard ? matcher.Matches(name)
                                                   : NameEqualsIgnoreCase(name, pattern);
}

// The pattern is an expression only when it stands between slashes and holds no "*" or "?";
// otherwise the matcher's usual choice of mode applies.
bool MatchesRegex(std::string_view name, std::string_view pattern) {
    return NodeNameMatcher(std::string(pattern)).Matches(name);
}

std::size_t CountNodes(std::span<const TreeNodePtr> nodes, std::size_t limit) {
    std::size_t count = 0;
    std::vector<std::span<const TreeNodePtr>> pending{nodes};
    // Stops as soon as the limit is passed, so a huge tree costs little to classify. Whole levels
    // are added at a time, so the result can exceed the limit by more than one: with limit 10, a
    // level of 4 and then one of 20 give 24. It is exact only when it is not above the limit.
    while (!pending.empty() && count <= limit) {
        const auto level = pending.back();
        pending.pop_back();
        count += level.size();
        for (const auto& node : level) {
            if (const auto* directory = AsDirectory(*node)) pending.push_back(directory->Children());
        }
    }
    return count;
}

namespace {

// Recurses through ProcessDirectoryNode and SearchNodes, which call back into it for the children.
// It leaves results unsorted; the callers sort.
void SearchInto(std::span<const TreeNodePtr> nodes, const NodeNameMatcher& matcher, TreeNodeList& results,
                const std::stop_token& token) {
    for (const auto& node : nodes) {
        if (token.stop_requested()) return;
        const bool isMatch = matcher.Matches(node->Name());
        if (IsDirectoryNode(*node)) {
            ProcessDirectoryNode(node, matcher, isMatch, results, token);
        } else if (isMatch) {
            results.push_back(node);
        }
    }
}

}  // namespace

void ProcessDirectoryNode(const TreeNodePtr& directory, const NodeNameMatcher& matcher, bool isMatch,
                          TreeNodeList& results, std::stop_token token) {
    TreeNodePtr original;
    const auto* folder = Unwrapped(directory, original);
    if (folder == nullptr) return;
    // A folder whose own name matches is kept as a whole and its content is not searched.
    if (isMatch) {
        // A wrapper that matched keeps the children it shows.
        if (original == directory) {
            results.push_back(std::make_shared<FilteredDirectoryNode>(original));
        } else {
            const auto shown = folder->Children();
            results.push_back(std::make_shared<FilteredDirectoryNode>(original, TreeNodeList(shown.begin(), shown.end()), true));
        }
        return;
    }
    // A folder that does not match survives only through matches below it, and its wrapper then
    // shows just those.
    auto children = SearchNodes(folder->Children(), matcher, token);
    if (!children.empty()) results.push_back(std::make_shared<FilteredDirectoryNode>(original, std::move(children), false));
}

TreeNodeList SearchNodes(std::span<const TreeNodePtr> nodes, const NodeNameMatcher& matcher, std::stop_token token) {
    TreeNodeList results;
    SearchInto(nodes, matcher, results, token);
    // The recursion passes through here for each folder, so every level of the result is sorted.
    SortDirectoryFirstInPlace(results);
    return results;
}

namespace {

// hardware_concurrency may return 0 when the count is unknown; the clamp turns that into one
// thread and caps large machines at 8.
std::size_t WalkThreads() { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8); }

// Runs walkOne over the nodes on several threads, one result list per node,
// joined in node order. A few wide folders are split into their children
// (split says which, wrap makes their wrapper), so a tree under one root
// still spreads; each part gives what the sequential walk gives for it.
TreeNodeList ParallelWalk(std::span<const TreeNodePtr> nodes,
                          const std::function<void(const TreeNodePtr&, TreeNodeList&)>& walkOne,
                          const std::function<bool(const TreeNodePtr&)>& split,
                          const std::function<void(const TreeNodePtr&, TreeNodeList, TreeNodeList&)>& wrap,
                          const std::stop_token& token, int depth = 0) {
    const std::size_t threads = WalkThreads();
    // Sized up front so that each worker writes only to the slot of its own index, which needs no
    // lock and keeps the node order.
    std::vector<TreeNodeList> perNode(nodes.size());
    // With 8 threads a level of fewer than 32 nodes is too narrow to share out, so its folders are
    // opened instead. A root with 100 children is split at depth 0, and the 100 are spread at
    // depth 1. The depth limit stops the splitting in narrow, deep trees.
    if (nodes.size() < threads * 4 && depth < 4) {
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            if (token.stop_requested()) break;
            const auto& node = nodes[i];
            const auto* folder = AsDirectory(*node);
            if (folder && split(node)) {
                auto children = ParallelWalk(folder->Children(), walkOne, split, wrap, token, depth + 1);
                wrap(node, std::move(children), perNode[i]);
            } else {
                walkOne(node, perNode[i]);
            }
        }
    } else {
        // Workers draw the next index from a shared counter, so one that meets a large folder does
        // not hold up the others. walkOne runs on several threads at once and must not change
        // shared state.
        std::atomic<std::size_t> next{0};
        const auto work = [&] {
            for (std::size_t i = next++; i < nodes.size(); i = next++) {
                if (token.stop_requested()) return;
                walkOne(nodes[i], perNode[i]);
            }
        };
        std::vector<std::jthread> workers;
        // Starts at 1 because the calling thread does a share of the work itself.
        for (std::size_t t = 1; t < std::min(threads, nodes.size()); ++t) workers.emplace_back(work);
        // The workers join when this block ends, before perNode is read below.
        work();
    }
    TreeNodeList results;
    for (auto& part : perNode) results.insert(results.end(), part.begin(), part.end());
    SortDirectoryFirstInPlace(results);
    return results;
}

}  // namespace

TreeNodeList SearchNodesParallel(std::span<const TreeNodePtr> nodes, const NodeNameMatcher& matcher,
                                 std::stop_token token) {
    return ParallelWalk(
        nodes, [&](const TreeNodePtr& node, TreeNodeList& out) { SearchInto(std::span(&node, 1), matcher, out, token); },
        [&](const TreeNodePtr& node) { return !matcher.Matches(node->Name()); },
        [](const TreeNodePtr& node, TreeNodeList children, TreeNodeList& out) {
            if (children.empty()) return;
            TreeNodePtr original;
            Unwrapped(node, original);
            out.push_back(std::make_shared<FilteredDirectoryNode>(original, std::move(children), false));
        },
        token);
}

TreeNodeList ExecuteSearchWithOptimalStrategy(std::span<const TreeNodePtr> nodes, std::string_view text,
                                              std::stop_token token) {
    // An empty text means no search: the nodes come back as given, neither wrapped nor sorted.
    if (text.empty()) return TreeNodeList(nodes.begin(), nodes.end());
    const NodeNameMatcher matcher{std::string(text)};
    if (CountNodes(nodes, kParallelSearchNodeCount) > kParallelSearchNodeCount) {
        return SearchNodesParallel(nodes, matcher, token);
    }
    return SearchNodes(nodes, matcher, token);
}

// Gives the form FilterNodesByExtension compares with, a leading dot and lower case: " *.TXT" and
// "txt" both become ".txt". Blank input gives an empty string.
std::string NormalizeExtensionFilter(std::string_view text) {
    text = Trim(text);
    if (text.empty()) return {};
    if (text.size() >= 2 && text[0] == '*' && text[1] == '.') text.remove_prefix(1);
    std::string result = text.front() == '.' ? std::string(text) : "." + std::string(text);
    // Invariant lower case.
    return ToQString(result).toLower().toStdString();
}

namespace {

// Folder names play no part here; a folder stays only if a file with the extension lies somewhere
// below it. The extension must include its dot, since it is compared with the name from its last
// dot on.
void FilterInto(std::span<const TreeNodePtr> nodes, std::string_view extension, TreeNodeList& results,
                const std::stop_token& token) {
    for (const auto& node : nodes) {
        if (token.stop_requested()) return;
        TreeNodePtr original;
        if (const auto* folder = Unwrapped(node, original)) {
            TreeNodeList children;
            FilterInto(folder->Children(), extension, children, token);
            if (!children.empty()) {
                SortDirectoryFirstInPlace(children);
                results.push_back(std::make_shared<FilteredDirectoryNode>(original, std::move(children), false));
            }
            continue;
        }
        if (dynamic_cast<const VuVereZaz::ITwCoreFileNode*>(node.get()) == nullptr) continue;
        const std::string_view name = node->Name();
        const auto dot = name.rfind('.');
        // A name without a dot, or with nothing after its last one, has no extension. "a.tar.gz"
        // counts as ".gz".
        if (dot == std::string_view::npos || dot + 1 == name.size()) continue;
        if (NameEqualsIgnoreCase(name.substr(dot), extension)) results.push_back(node);
    }
}

}  // namespace

TreeNodeList FilterNodesByExtension(std::span<const TreeNodePtr> nodes, std::string_view extension,
                                    std::stop_token token) {
    if (CountNodes(nodes, kParallelSearchNodeCount) <= kParallelSearchNodeCount) {
        TreeNodeList results;
        FilterInto(nodes, extension, results, token);
        SortDirectoryFirstInPlace(results);
        return results;
    }
    return ParallelWalk(
        nodes, [&](const TreeNodePtr& node, TreeNodeList& out) { FilterInto(std::span(&node, 1), extension, out, token); },
        [](const TreeNodePtr&) { return true; },
        [](const TreeNodePtr& node, TreeNodeList children, TreeNodeList& out) {
            if (children.empty()) return;
            TreeNodePtr original;
            Unwrapped(node, original);
            out.push_back(std::make_shared<FilteredDirectoryNode>(original, std::move(children), false));
        },
        token);
}

bool SearchResultCache::Same(std::string_view a, std::string_view b) const {
    return ignoreCase_ ? NameEqualsIgnoreCase(a, b) : a == b;
}

// A linear scan that returns null when the key is not stored. A hit does not move the entry, so
// use does not protect it from being dropped.
SearchResultCache::Results SearchResultCache::Find(std::string_view key) const {
    for (const auto& [storedKey, results] : entries_) {
        if (Same(storedKey, key)) return results;
    }
    return nullptr;
}

void SearchResultCache::Store(std::string key, Results results) {
    for (auto& entry : entries_) {
        if (Same(entry.first, key)) {
            // Replacing the results keeps the entry's key and its place in the order of removal.
            entry.second = std::move(results);
            return;
        }
    }
    // Makes room by dropping the entry that was added first.
    if (entries_.size() >= kMaxSize) entries_.pop_front();
    entries_.emplace_back(std::move(key), std::move(results));
}

}  // namespace tw
