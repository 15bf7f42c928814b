/*
 * Checks the archive tree search from the typed text to the narrowed tree. Text is normalised, a
 * mode is picked from the result, a matcher tests the node names, and the walk wraps the folders
 * that lead to a match. Small fake trees pin down exact results through Shape, and generated trees
 * compare the parallel walk with the sequential one. ArchiveTreeNarrowing adds state on top: its
 * roots must be set first, an active filter limits later searches, and walk counts show when a
 * cache answered.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/base/TwError.h"
#include "editor/ArchiveTreeNarrowing.h"
#include "editor/EditorSearch.h"
#include "tests/support/colors/FakeTreeNodes.h"

namespace {

using tw::TreeNodeList;

// "name" for a file, "name/" for a folder, children indented below it.
std::string Shape(const TreeNodeList& nodes, int depth = 0) {
    // Order and nesting both show in the text, so comparing two shapes also compares how siblings
    // are sorted.
    std::string text;
    for (const auto& node : nodes) {
        text += std::string(std::size_t(depth) * 2, ' ') + std::string(node->Name());
        if (const auto* folder = tw::AsDirectory(*node)) {
            // The star marks a wrapper whose own name matched. A wrapper kept only for its
            // descendants, and a plain folder, get the bare slash.
            const auto* filtered = dynamic_cast<const tw::FilteredDirectoryNode*>(node.get());
            text += filtered && filtered->IsDirectMatch() ? "/*\n" : "/\n";
            text += Shape(TreeNodeList(folder->Children().begin(), folder->Children().end()), depth + 1);
        } else {
            text += "\n";
        }
    }
    return text;
}

// The names hold near misses on purpose: abcd beside abc, notes.txt.bak beside readme.TXT, a name
// ending in a dot and one with brackets. Sibling order here is not sorted, which lets the tests
// see where results are.
std::shared_ptr<twtest::FakeDirectoryNode> SampleTree() {
    return twtest::FakeTree({
        {"art/Art.dds", {}},
        {"art/particles.txt", {}},
        {"art/textures/stone.dds", {}},
        {"metadata/manual.txt", {}},
        {"metadata/items/abc", {}},
        {"metadata/items/abcd", {}},
        {"metadata/items/x.ot", {}},
        {"docs/readme.TXT", {}},
        {"docs/notes.txt.bak", {}},
        {"docs/trailing.", {}},
        {"docs/[bracket].txt", {}},
        {"top.dds", {}},
    });
}

// Leaves the root itself out, so searches do not match it and counts do not include it.
TreeNodeList Roots(const std::shared_ptr<twtest::FakeDirectoryNode>& root) {
    return TreeNodeList(root->Children().begin(), root->Children().end());
}

TEST(EditorSearch, NormalisingAndChoosingTheMode) {
    // Blanks are trimmed, then one slash is taken from each end, so a regex has to be typed with
    // two: "//ma[a-z]+l//" becomes "/ma[a-z]+l/". A * or ? makes the text a wildcard even between
    // slashes, as "/a?/" shows. "//" stays whole and is plain text.
    const struct {
        const char* typed;
        const char* normalized;
        tw::SearchMode mode;
    } cases[] = {
        {"   ", "", tw::SearchMode::Simple},
        {"  Art ", "Art", tw::SearchMode::Simple},
        {"/art/", "art", tw::SearchMode::Simple},
        {"//ma[a-z]+l//", "/ma[a-z]+l/", tw::SearchMode::Regex},
        {"*.dds", "*.dds", tw::SearchMode::Wildcard},
        {"/a*/", "a*", tw::SearchMode::Wildcard},
        {"//a?//", "/a?/", tw::SearchMode::Wildcard},
        {"//", "//", tw::SearchMode::Simple},
    };
    for (const auto& c : cases) {
        const auto normalized = tw::NormalizeSearchText(c.typed);
        EXPECT_EQ(normalized, c.normalized) << c.typed;
        // The mode is read from the normalised text; the typed "/art/" would otherwise look like
        // an expression.
        EXPECT_EQ(tw::GetEffectiveSearchMode(normalized), c.mode) << c.typed;
    }
}

TEST(EditorSearch, NameMatchesByMode) {
    // Plain text matches anywhere in the name, while a wildcard has to cover the whole name:
    // "*.dds" refuses stone.dds.bak and "a?c" refuses abcd. Each mode ignores letter case, and the
    // plain and wildcard rows with "ü" show this beyond ASCII.
    const struct {
        const char* text;  // normalised
        const char* name;
        bool matches;
    } cases[] = {
        {"ART", "Art.dds", true},
        {"ART", "particles.txt", true},
        {"ART", "stone.dds", false},
        {"*.dds", "stone.dds", true},
        {"*.dds", "stone.dds.bak", false},
        {"*.DDS", "Stone.dds", true},
        {"a?c", "abc", true},
        {"a?c", "abcd", false},
        {"a.c*", "abc", false},  // "." is literal
        {"[b*", "[bracket].txt", true},
        {"/ma[a-z]+l/", "manual.txt", true},
        {"/ma[a-z]+l/", "ma1l", false},
        {"/MA[A-Z]+L/", "manual.txt", true},
        {"/[/", "[bracket].txt", true},  // no expression: searched as the inner text
        {"/[/", "manual.txt", false},
        {"ü", "MÜLL.txt", true},
        {"*ü*", "MÜLL.txt", true},
    };
    for (const auto& c : cases) {
        const tw::NodeNameMatcher matcher{std::string(c.text)};
        EXPECT_EQ(matcher.Matches(c.name), c.matches) << c.text << " in " << c.name;
    }
}

TEST(EditorSearch, ResultsShapeFoldersAsWrappers) {
    auto root = SampleTree();
    const auto roots = Roots(root);
    // A folder whose name matches keeps all its children in their own order. One kept for its
    // descendants shows just the matching branches, folders first: for "*.dds", textures comes
    // before Art.dds although the tree lists it later.
    const struct {
        const char* text;
        const char* shape;
    } cases[] = {
        {"ART", "art/*\n  Art.dds\n  particles.txt\n  textures/\n    stone.dds\n"},  // its own children, as they are
        {"stone", "art/\n  textures/\n    stone.dds\n"},
        {"*.dds", "art/\n  textures/\n    stone.dds\n  Art.dds\ntop.dds\n"},
        {"a?c", "metadata/\n  items/\n    abc\n"},
        {"nothing-here", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Shape(tw::ExecuteSearchWithOptimalStrategy(roots, c.text)), c.shape) << c.text;
    }
    // A matching folder shows its own children list, not a copy.
    const auto art = tw::ExecuteSearchWithOptimalStrategy(roots, "art");
    const auto* wrapper = dynamic_cast<const tw::FilteredDirectoryNode*>(art.front().get());
    ASSERT_NE(wrapper, nullptr);
    // Equal data pointers prove shared storage; equal contents alone would also pass for a copy.
    EXPECT_EQ(wrapper->Children().data(), tw::AsDirectory(*roots.front())->Children().data());
    // Three counts direct children: Art.dds, particles.txt and textures, but not stone.dds inside
    // textures.
    EXPECT_EQ(wrapper->ToString(), "Filtered: art (3 items) [Match]");
}

TEST(EditorSearch, FilteredDirectoryNodeTextEqualityAndNull) {
    auto root = SampleTree();
    const auto roots = Roots(root);
    // Two separate runs build separate wrappers, so the equality and hash checks below compare
    // contents and not addresses.
    const auto first = tw::FilterNodesByExtension(roots, ".dds");
    const auto second = tw::FilterNodesByExtension(roots, ".dds");
    const auto* a = dynamic_cast<const tw::FilteredDirectoryNode*>(first.front().get());
    const auto* b = dynamic_cast<const tw::FilteredDirectoryNode*>(second.front().get());
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(*a == *b);
    EXPECT_EQ(a->Hash(), b->Hash());
    // Two items remain, textures and Art.dds. There is no [Match] suffix because the extension
    // filter does not match folders by name.
    EXPECT_EQ(a->ToString(), "Filtered: art (2 items)");
    const auto other = tw::FilterNodesByExtension(roots, ".txt");
    EXPECT_FALSE(*a == *dynamic_cast<const tw::FilteredDirectoryNode*>(other.front().get()));
    EXPECT_THROW(tw::FilteredDirectoryNode(nullptr), VuVereZaz::TwError);
}

TEST(EditorSearch, ExtensionFilterNormalisesAndNarrows) {
    // Trims, lowers the case and makes sure of a leading dot. A star is dropped only before a dot,
    // so "*txt" keeps it and becomes ".*txt".
    const struct {
        const char* typed;
        const char* normalized;
    } names[] = {{"txt", ".txt"}, {" .TXT ", ".txt"}, {"*.txt", ".txt"}, {"  ", ""}, {"*txt", ".*txt"}};
    for (const auto& c : names) EXPECT_EQ(tw::NormalizeExtensionFilter(c.typed), c.normalized) << c.typed;

    auto root = SampleTree();
    // Results are sorted by upper-cased name: R comes before "[", so readme.TXT precedes
    // [bracket].txt, whereas lower-case r would follow it. The roots are sorted too, which puts
    // docs before metadata.
    EXPECT_EQ(Shape(tw::FilterNodesByExtension(Roots(root), ".txt")),
              "art/\n  particles.txt\ndocs/\n  readme.TXT\n  [bracket].txt\nmetadata/\n  manual.txt\n");
    // A lone dot matches nothing, not even "trailing.", which ends in one.
    EXPECT_EQ(Shape(tw::FilterNodesByExtension(Roots(root), ".")), "");
}

TEST(EditorSearch, SearchAndFilterTogetherWithCaches) {
    auto root = SampleTree();
    tw::ArchiveTreeNarrowing narrowing;
    EXPECT_EQ(narrowing.Search("art"), nullptr);  // no tree yet
    narrowing.SetRoots(Roots(root));
    const auto full = Shape(*narrowing.Roots());

    // Blanks show the full tree; with a filter, the filtered tree.
    EXPECT_EQ(Shape(*narrowing.Search("   ")), full);
    const auto txt = Shape(*narrowing.ApplyFilter("*.txt"));
    EXPECT_EQ(Shape(*narrowing.ApplyFilter("TXT")), txt);
    EXPECT_EQ(Shape(*narrowing.ApplyFilter(".txt")), txt);
    // The three spellings normalise to ".txt" and share one cache entry. The blank search before
    // them needed no walk either.
    EXPECT_EQ(narrowing.Walks(), 1);  // the filter's cache took the other two
    // The search runs inside the filtered tree: "trailing." also contains an l but is missing here
    // because the filter removed it.
    EXPECT_EQ(Shape(*narrowing.Search("l")), "art/\n  particles.txt\nmetadata/\n  manual.txt\n");
    EXPECT_EQ(Shape(*narrowing.Search("")), txt);
    // An empty filter box with Enter shows the full tree again.
    EXPECT_EQ(Shape(*narrowing.ApplyFilter("")), full);
    EXPECT_FALSE(narrowing.IsFilterActive());

    // Ten texts fit; the eleventh evicts the first, which then walks again.
    tw::ArchiveTreeNarrowing cached;
    // A fresh object starts its walk count at zero, so the totals below come from these searches
    // alone.
    cached.SetRoots(Roots(root));
    for (int i = 0; i < 11; ++i) cached.Search("t" + std::to_string(i));
    EXPECT_EQ(cached.Walks(), 11);
    cached.Search("t10");
    // No name contains "t1" or "t10", so these hits also show that empty results are cached.
    cached.Search("t1");
    EXPECT_EQ(cached.Walks(), 11);
    cached.Search("t0");
    EXPECT_EQ(cached.Walks(), 12);
    EXPECT_EQ(cached.SearchCacheSize(), 10u);

    // A reload empties both caches.
    cached.ApplyFilter(".dds");
    cached.SetRoots(Roots(root));
    EXPECT_EQ(cached.SearchCacheSize(), 0u);
    EXPECT_EQ(cached.FilterCacheSize(), 0u);
}

// A tree of exactly `nodes` nodes: folders of ten files with mixed names.
std::shared_ptr<twtest::FakeDirectoryNode> TreeOf(int nodes) {
    std::vector<twtest::FakeFile> files;
    int count = 0;
    for (int folder = 0; count < nodes; ++folder) {
        // A folder exists here only through a file's path, so a single leftover node has to be a
        // file at the top. For 1001, a hundred folders of nine files use 1000 nodes and last.txt
        // is the final one.
        if (count + 1 == nodes) {  // no room for a folder with a file
            files.push_back({"last.txt", {}});
            break;
        }
        ++count;  // the folder
        for (int file = 0; file < 9 && count < nodes; ++file, ++count) {
            const char* names[] = {"Beta.txt", "alpha.dds", "ALPHA.txt", "gamma", "delta.ot"};
            // The file number keeps names unique within a folder, since nine files share five
            // names: 0Beta.txt and 5Beta.txt.
            files.push_back({"g" + std::to_string(folder) + "/" + std::to_string(file) + names[file % 5], {}});
        }
    }
    auto root = twtest::FakeTree(files);
    return root;
}

// The same tree below one root folder, which the parallel walk splits.
std::shared_ptr<twtest::FakeDirectoryNode> UnderOneRoot(int nodes) {
    // One node fewer, because the folder "one" is counted itself. The outer root is not, as Roots
    // drops it.
    auto inner = TreeOf(nodes - 1);
    auto root = std::make_shared<twtest::FakeDirectoryNode>("", "");
    auto one = std::make_shared<twtest::FakeDirectoryNode>("one", "one");
    for (const auto& child : inner->Children()) one->Add(child);
    root->Add(one);
    return root;
}

TEST(EditorSearch, ParallelWalkGivesTheSequentialResult) {
    for (auto root : {TreeOf(1000), TreeOf(1001), TreeOf(5000), UnderOneRoot(1001), UnderOneRoot(5000)}) {
        const auto roots = Roots(root);
        // No folder name ends in .txt, so the filter and the wildcard agree.
        EXPECT_EQ(Shape(tw::FilterNodesByExtension(roots, ".txt")),
                  Shape(tw::SearchNodes(roots, tw::NodeNameMatcher("*.txt"))));
        const int size = int(tw::CountNodes(roots));
        // The texts cover each mode. "g1" matches folders such as g1 and g10, so whole matching
        // folders are compared as well as single files.
        for (const char* text : {"alpha", "*.txt", "/^[0-9]a/", "g1", "ALPHA"}) {
            const tw::NodeNameMatcher matcher{std::string(text)};
            const auto sequential = tw::SearchNodes(roots, matcher);
            const auto parallel = tw::SearchNodesParallel(roots, matcher);
            // Shape makes this strict: a parallel walk that found the same nodes but joined them
            // in another order would fail.
            EXPECT_EQ(Shape(parallel), Shape(sequential)) << size << " " << text;
            EXPECT_EQ(Shape(tw::ExecuteSearchWithOptimalStrategy(roots, text)), Shape(sequential));
        }
    }
}

TEST(EditorSearch, CountStopsPastItsLimitAndAStoppedWalkIsDropped) {
    auto root = TreeOf(1001);
    const auto roots = Roots(root);
    EXPECT_EQ(tw::CountNodes(roots), 1001u);
    EXPECT_EQ(tw::CountNodes(Roots(TreeOf(1000))), 1000u);
    // With a limit the count may stop early, so only being past the limit is promised, not the
    // exact number.
    EXPECT_GT(tw::CountNodes(roots, 1000), 1000u);

    tw::ArchiveTreeNarrowing narrowing;
    narrowing.SetRoots(roots);
    std::stop_source stopped;
    stopped.request_stop();
    // The stop is requested before the search begins. The result is null and nothing is cached, so
    // the same text searched again below gets a real answer and not a partial one.
    EXPECT_EQ(narrowing.Search("alpha", stopped.get_token()), nullptr);
    EXPECT_EQ(narrowing.SearchCacheSize(), 0u);
    EXPECT_NE(narrowing.Search("alpha"), nullptr);
}

}  // namespace
