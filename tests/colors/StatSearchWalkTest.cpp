/*
 * Runs the stat text search over a small fake directory tree and checks which lines it returns,
 * which stat ids it records and which files it opens. MakeSearchTree builds the files and each
 * test hands the root to SearchTreeForCsdFilesOptimized, which fills a result vector and, when
 * given one, a map from a result to its stat id. The read counters sit in the file nodes, so a
 * check on them needs a tree that no earlier search has walked.
 */
#include <gtest/gtest.h>

#include <vector>

#include "colors/ColorModsSearch.h"
#include "common/gametext/GameTextEncoding.h"
#include "tests/support/colors/FakeTreeNodes.h"
#include "tests/support/colors/QtPrinters.h"
#include "tests/support/colors/StatDescriptionBuilder.h"

namespace {

using tw::ColorModsSearchResult;
using tw::GameTextEncoding;
using twtest::StatDescriptionBuilder;

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Writes the byte order mark; d_nomark.txt calls EncodeText itself because it must go without one.
std::vector<std::uint8_t> Utf16(const QString& text) { return tw::EncodeText(text, GameTextEncoding::Utf16LeWithMark); }

// Three ".txt" files (one in a sub-folder, one without a mark), a ".TXT", a
// ".csd" and a file of 300 matching lines, below metadata/statdescriptions.
struct SearchTree {
    std::shared_ptr<twtest::FakeDirectoryNode> root;
    // The pointer belongs to the tree, so it must not outlive root.
    twtest::FakeFileNode* file(const char* name) const {
        return twtest::FindFakeFile(*root, std::string("metadata/statdescriptions/") + name);
    }
};

SearchTree MakeSearchTree() {
    // The block "x" has no lines of its own. The replace at the end swaps its count for
    // "not_a_number" and adds a quoted line, which gives a match under a block with no readable
    // stat id.
    const QString main = StatDescriptionBuilder()
                             .Header(Q("no_description \"Header line\""))
                             .Block({{"base_attack_speed_+%"},
                                     {{"1|#", "<rgb(255,0,0)>{{{0}% increased Attack Speed}}", ""},
                                      {"#|-1", "{0}% reduced Attack Speed", " negate 1"}},
                                     {}})
                             .Block({{"x"}, {}, {}})
                             .Text()
                             .replace(Q("\t1 x"), Q("\tnot_a_number x\n\t\t# \"Orphan Speed\""));
    QString many;
    for (int i = 0; i < 300; ++i) many += Q("description\n1 many_%1\n1\n# \"Many line %1\"\n").arg(i, 3, 10, QChar('0'));
    SearchTree tree;
    // The limit test needs sub/e_many.txt to be walked before f_after.txt and g_empty.txt.
    tree.root = twtest::FakeTree({
        {"metadata/statdescriptions/a_main.txt", Utf16(main)},
        {"metadata/statdescriptions/b_upper.TXT", Utf16(Q("description\n1 up\n1\n# \"Upper Speed\"\n"))},
        {"metadata/statdescriptions/c_poe2.csd", Utf16(Q("description\n1 c\n1\n# \"Csd Speed\"\n"))},
        {"metadata/statdescriptions/d_nomark.txt",
         tw::EncodeText(Q("description\r\n1 nm\r\n1\r\n# \"No Mark Speed\"\r\n"), GameTextEncoding::Utf16Le)},
        {"metadata/statdescriptions/sub/e_many.txt", Utf16(many)},
        {"metadata/statdescriptions/f_after.txt", Utf16(Q("description\n1 f\n1\n# \"After Speed\"\n"))},
        {"metadata/statdescriptions/g_empty.txt", {}},
    });
    return tree;
}

struct WalkCase {
    const char* name;
    const char* query;
    // Compared in order, with the bare file name and no folder.
    std::vector<ColorModsSearchResult> expected;
};

TEST(StatSearch, WalkCases) {
    const std::vector<WalkCase> cases = {
        {"coloured line by its text", "attack speed",
         {{"{0}% increased Attack Speed", "a_main.txt"}, {"{0}% reduced Attack Speed", "a_main.txt"}}},
        {"query inside a tag shows the clean text", "rgb", {{"{0}% increased Attack Speed", "a_main.txt"}}},
        {"capital extension searched, csd never; no mark searched too", "speed",
         {{"{0}% increased Attack Speed", "a_main.txt"},
          {"{0}% reduced Attack Speed", "a_main.txt"},
          {"Orphan Speed", "a_main.txt"},
          {"Upper Speed", "b_upper.TXT"},
          {"No Mark Speed", "d_nomark.txt"},
          {"After Speed", "f_after.txt"}}},
        {"header line before any description", "header", {{"Header line", "a_main.txt"}}},
        {"nothing", "zzz", {}},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree per case, so a read count of 1 means one read by this search.
        const SearchTree tree = MakeSearchTree();
        std::vector<ColorModsSearchResult> results;
        tw::SearchTreeForCsdFilesOptimized(*tree.root, Q(".txt"), Q(c.query), results, nullptr, 200);
        // Asserted because the loop below indexes expected by the same i.
        ASSERT_EQ(results.size(), c.expected.size());
        for (std::size_t i = 0; i < results.size(); ++i) {
            EXPECT_EQ(results[i].Text, c.expected[i].Text) << i;
            EXPECT_EQ(results[i].FileName, c.expected[i].FileName) << i;
        }
        EXPECT_EQ(tree.file("c_poe2.csd")->ReadCount(), 0);
        EXPECT_EQ(tree.file("a_main.txt")->ReadCount(), 1);
    }
}

TEST(StatSearch, WalkKeepsTheBlockStatId) {
    const SearchTree tree = MakeSearchTree();
    std::vector<ColorModsSearchResult> results;
    tw::ColorModsStatIdMap statIds;
    tw::SearchTreeForCsdFilesOptimized(*tree.root, Q(".txt"), Q("speed"), results, &statIds, 200);
    EXPECT_EQ(statIds.value({Q("{0}% increased Attack Speed"), Q("a_main.txt")}), Q("base_attack_speed_+%"));
    // The default "missing" tells a recorded empty id from an absent key.
    EXPECT_EQ(statIds.value({Q("Orphan Speed"), Q("a_main.txt")}, Q("missing")), Q(""));  // first token no number
    EXPECT_EQ(statIds.value({Q("No Mark Speed"), Q("d_nomark.txt")}), Q("nm"));

    results.clear();
    tw::SearchTreeForCsdFilesOptimized(*tree.root, Q(".txt"), Q("header"), results, &statIds, 200);
    EXPECT_EQ(statIds.value({Q("Header line"), Q("a_main.txt")}, Q("missing")), Q(""));
}

TEST(StatSearch, WalkStopsAtTheLimitInsideAFile) {
    const SearchTree tree = MakeSearchTree();
    std::vector<ColorModsSearchResult> results;
    tw::ColorModsStatIdMap statIds;
    tw::SearchTreeForCsdFilesOptimized(*tree.root, Q(".txt"), Q("many line"), results, &statIds, 200);
    ASSERT_EQ(results.size(), 200u);
    EXPECT_EQ(results.back().Text, Q("Many line 199"));
    // The texts differ from each other; equal text in one file would share a key and make the map
    // smaller than the results.
    EXPECT_EQ(statIds.size(), 200);
    EXPECT_FALSE(statIds.contains({Q("Many line 200"), Q("e_many.txt")}));
    EXPECT_EQ(tree.file("f_after.txt")->ReadCount(), 0) << "no file after the 200th match is read";
    EXPECT_EQ(tree.file("g_empty.txt")->ReadCount(), 0);

    // An empty query (spaces, trimmed away) matches every quoted line, up to the limit.
    const SearchTree again = MakeSearchTree();
    results.clear();
    tw::SearchTreeForCsdFilesOptimized(*again.root, Q(".txt"), Q(""), results, nullptr, 200);
    EXPECT_EQ(results.size(), 200u);
    EXPECT_EQ(results.front().Text, Q("Header line"));
}

}  // namespace
