/*
 * Holds the name table to the results of the plain tree walk, which serves as the reference
 * throughout. A generated tree of mixed names is searched and filtered both ways, and the two
 * lists must agree in content and order. The second test does the same through
 * ArchiveTreeNarrowing, with a fitting table, with none given and with one built from other roots.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "editor/ArchiveTreeNarrowing.h"
#include "editor/EditorSearch.h"
#include "editor/TreeNameTable.h"
#include "tests/support/colors/FakeTreeNodes.h"

namespace {

using tw::TreeNodeList;

// Identical: the same file nodes, and wrappers over the same folders with
// the same flag and identical children, in the same order.
bool Identical(const TreeNodeList& a, const TreeNodeList& b) {
    // Lists are compared position by position, so a different order counts as a difference. Equal
    // pointers settle files and folders taken over as they are; where pointers differ, both sides
    // must be wrappers and equal by the wrapper's own operator==.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        const auto* fa = dynamic_cast<const tw::FilteredDirectoryNode*>(a[i].get());
        const auto* fb = dynamic_cast<const tw::FilteredDirectoryNode*>(b[i].get());
        if (fa == nullptr || fb == nullptr || !(*fa == *fb)) return false;
    }
    return true;
}

std::size_t Count(const TreeNodeList& nodes) { return tw::CountNodes(nodes); }

// About 12,000 nodes in three levels, in no particular order: names in
// mixed case, repeated across folders, some not ASCII, a few folders named
// like files, so lists need sorting and wide folders get split.
std::shared_ptr<twtest::FakeDirectoryNode> MixedTree() {
    // A fixed seed gives the same tree on each run of a build, so a failing text can be traced
    // again.
    std::mt19937 random(7);
    const char* stems[] = {"Alpha", "beta", "GAMMA", "delta_1", "müll", "abc", "abcd", "x.ot", "_under", "Ärger"};
    const char* extensions[] = {".txt", ".TXT", ".ot", ".dds", "", ".", ".ü", ".txt.bak"};
    auto root = std::make_shared<twtest::FakeDirectoryNode>("", "");
    for (int top = 0; top < 3; ++top) {
        // Gives t2, Alpha.txt and t0: out of order, with one folder that carries a file's
        // extension.
        const std::string topName = top == 1 ? "Alpha.txt" : "t" + std::to_string(2 - top);
        auto topFolder = std::make_shared<twtest::FakeDirectoryNode>(topName, topName);
        // 50, 80 and 110 folders, 240 in all, with 20 to 79 files each. mid % 7 lets sibling names
        // repeat, while the #mid in the path keeps the folder paths apart.
        for (int mid = 0; mid < 50 + 30 * top; ++mid) {  // the last one is split
            const std::string midName = std::string(stems[random() % 10]) + std::to_string(mid % 7);
            const std::string midPath = topName + "/" + midName + "#" + std::to_string(mid);
            auto midFolder = std::make_shared<twtest::FakeDirectoryNode>(midName, midPath);
            const int files = 20 + int(random() % 60);
            for (int f = 0; f < files; ++f) {
                // At most 10 * 12 * 8 = 960 different names for thousands of files, so a name can
                // recur even within one folder.
                const std::string name = std::string(stems[random() % 10]) + std::to_string(random() % 12) +
                                         extensions[random() % 8];
                midFolder->Add(std::make_shared<twtest::FakeFileNode>(name, midPath + "/" + name, std::vector<std::uint8_t>{}));
            }
            topFolder->Add(midFolder);
        }
        topFolder->Add(std::make_shared<twtest::FakeFileNode>("top.txt", topName + "/top.txt", std::vector<std::uint8_t>{}));
        root->Add(topFolder);
    }
    root->Add(std::make_shared<twtest::FakeFileNode>("root.ot", "root.ot", std::vector<std::uint8_t>{}));
    return root;
}

// Copies the top-level pointers, not the nodes, so results from different searches can be matched
// by pointer. The nameless root itself is left out.
TreeNodeList Roots(const std::shared_ptr<twtest::FakeDirectoryNode>& root) {
    return TreeNodeList(root->Children().begin(), root->Children().end());
}

TEST(EditorSearch, NameTableGivesExactlyTheSequentialResult) {
    auto root = MixedTree();
    const auto roots = Roots(root);
    ASSERT_GT(Count(roots), 10000u);
    // The table also serves a narrowed tree (wrappers as roots).
    const auto narrowed = tw::FilterNodesByExtension(roots, ".txt");
    const auto matchedFolders = tw::SearchNodes(roots, tw::NodeNameMatcher("alpha"));
    for (const TreeNodeList* tree : {&roots, &narrowed, &matchedFolders}) {
        const auto table = tw::TreeNameTable::Build(*tree);
        ASSERT_NE(table, nullptr);
        EXPECT_TRUE(table->IsFor(*tree));
        EXPECT_EQ(table->NodeCount(), Count(*tree));
        EXPECT_LT(table->DistinctNames(), table->NodeCount());
        // Plain text, wildcards and slash-delimited patterns, among them an unclosed bracket and
        // an empty text. No fixed answer is written down for these; the table just has to do what
        // the plain walk does.
        for (const char* text : {"alpha", "ALPHA", "a", "", "abc", "*.txt", "a?c*", "*", "/^[a-z]+[0-9]\\.ot$/",
                                 "/(beta|gamma)1/", "/[/", "ü", "*Ü*", "Ärger", ".", "no such name"}) {
            const tw::NodeNameMatcher matcher{std::string(text)};
            const auto sequential = tw::SearchNodes(*tree, matcher);
            const auto fast = table->Search(matcher);
            EXPECT_TRUE(Identical(fast, sequential)) << text << ": " << Count(fast) << " against " << Count(sequential);
        }
        for (const char* extension : {".txt", ".ot", ".dds", ".ü", ".bak", ".", ".none"}) {
            const auto sequential = tw::FilterNodesByExtension(*tree, extension);
            const auto fast = table->FilterByExtension(extension);
            EXPECT_TRUE(Identical(fast, sequential)) << extension << ": " << Count(fast) << " against " << Count(sequential);
        }
    }
    // A table belongs to the root list it was built from, not to a narrowed list of the same tree.
    EXPECT_FALSE(tw::TreeNameTable::Build(roots)->IsFor(narrowed));
}

TEST(EditorSearch, NameTableStopsAndServesTheNarrowing) {
    auto root = MixedTree();
    const auto roots = Roots(root);
    // The stop is requested before the build starts, which must then give null and not a partial
    // table.
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_EQ(tw::TreeNameTable::Build(roots, stopped.get_token()), nullptr);

    // With a table given, built by the first walk, or none: the same results.
    tw::ArchiveTreeNarrowing given;
    given.SetRoots(roots, tw::TreeNameTable::Build(roots));
    tw::ArchiveTreeNarrowing built;
    built.SetRoots(roots);
    tw::ArchiveTreeNarrowing foreign;  // a table of other roots is not used
    // This table knows only what the .ot filter left, so using it would lose matches for "beta" in
    // other files.
    foreign.SetRoots(roots, tw::TreeNameTable::Build(tw::FilterNodesByExtension(roots, ".ot")));
    for (const char* text : {"beta", "*.ot", "//^ab//"}) {
        // The plain walk gets the text normalized here, the narrowing gets it as typed; both must
        // arrive at the same matches.
        const auto sequential = tw::SearchNodes(roots, tw::NodeNameMatcher(tw::NormalizeSearchText(text)));
        for (auto* narrowing : {&given, &built, &foreign}) EXPECT_TRUE(Identical(*narrowing->Search(text), sequential)) << text;
    }
    const auto filtered = tw::FilterNodesByExtension(roots, ".dds");
    // The last search above does not carry over: the expected list is the filter applied to all
    // roots, and "*.DDS" means the same as ".dds". The filter does stay in force for the search
    // that follows it.
    for (auto* narrowing : {&given, &built, &foreign}) {
        EXPECT_TRUE(Identical(*narrowing->ApplyFilter("*.DDS"), filtered));
        // A search inside the filter narrows the search's result.
        EXPECT_TRUE(Identical(*narrowing->Search("gamma"),
                              tw::FilterNodesByExtension(tw::SearchNodes(roots, tw::NodeNameMatcher("gamma")), ".dds")));
    }
}

}  // namespace
