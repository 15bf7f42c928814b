/*
 * Writes small loose bundle indexes from lists of paths, opens them as sessions and checks the
 * directory tree built from them: how folders merge, how children sort, which paths are refused
 * and how file nodes read and write. The fixture's Open returns a session,
 * TwCoreTreeBuilder::Build turns it into a root node, and that root is either rendered by Dump for
 * a text comparison or searched by FileNode for one file. Reads and writes on a node go through
 * the session, which the tree shares ownership of. The name comparison is also tested on its own,
 * without a session.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/session/ArchiveTree.h"
#include "tests/support/BundleIndexBuilder.h"
#include "tests/support/Failures.h"
#include "tests/support/Files.h"

using namespace VuVereZaz;
using twtest::Bytes;
using twtest::FailureOf;

namespace {

// The tree as text: one line per node, two spaces per level; directories end
// in '/' and show their path.
void Dump(const ITwCoreDirectoryNode& directory, int depth, std::string& out) {
    for (const auto& child : directory.Children()) {
        out += std::string(std::size_t(depth) * 2, ' ');
        out += child->Name();
        // The pointer cast gives null for a file node, which is how files and directories are told
        // apart here.
        if (const auto* sub = dynamic_cast<const ITwCoreDirectoryNode*>(child.get())) {
            out += "/ [" + std::string(child->Path()) + "]\n";
            Dump(*sub, depth + 1, out);
        } else {
            out += "\n";
        }
    }
}

// The root gets no line of its own; its children are printed at depth 0.
std::string Dump(const ITwCoreDirectoryNode& root) {
    std::string out;
    Dump(root, 0, out);
    return out;
}

// Walks down one path segment at a time and compares names exactly, case included, so the caller
// must spell folders as the tree names them, not as the record does. A missing segment throws
// std::runtime_error; a file where a folder is needed, or the reverse, makes the reference cast
// throw std::bad_cast.
const ITwCoreFileNode& FileNode(const ITwCoreDirectoryNode& root, std::string_view path) {
    const ITwCoreDirectoryNode* directory = &root;
    for (;;) {
        const auto slash = path.find('/');
        // In the last segment slash is npos, so substr takes all that is left.
        const std::string_view name = path.substr(0, slash);
        const ITwCoreTreeNode* found = nullptr;
        for (const auto& child : directory->Children())
            if (child->Name() == name) found = child.get();
        if (found == nullptr) throw std::runtime_error("no node " + std::string(name));
        if (slash == std::string_view::npos) return dynamic_cast<const ITwCoreFileNode&>(*found);
        directory = &dynamic_cast<const ITwCoreDirectoryNode&>(*found);
        path = path.substr(slash + 1);
    }
}

std::string Text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Sessions are locals of the test bodies, so a test's own handles are gone before dir is
// destroyed.
class ArchiveTreeTest : public ::testing::Test {
protected:
    std::shared_ptr<OodleCodec> codec = OodleCodec::CreateStatic();
    twtest::TempDir dir;

    // Puts every path into the one bundle "Folders/all" with the content "content of " plus the
    // path, so a test can work out a file's text and size from its path alone.
    std::shared_ptr<VuZuviRireZorariv> Open(const std::vector<std::string>& paths) {
        twtest::BundleIndexBuilder b;
        for (const auto& path : paths) b.Add("Folders/all", path, Bytes("content of " + path));
        return VuZuviRireZorariv::OpenAsync(b.WriteLoose(dir.Path(), *codec).string(), "static://oo2core");
    }
};

TEST_F(ArchiveTreeTest, FoldersDifferingInCaseAreOneNamedAsTheFirstPathInOrder) {
    // Index order differs from sorted order: "data/textures/A.dds" sorts first.
    auto session = Open({"Data/Textures/b.dds", "DATA/TEXTURES/sub/c.dds", "data/textures/A.dds"});
    // In upper case the paths end in A.DDS, B.DDS and SUB/C.DDS, in that order, so the
    // all-lower-case spelling of the first names both shared folders.
    const auto root = TwCoreTreeBuilder::Build(session);
    EXPECT_EQ(root->Name(), "");
    EXPECT_EQ(root->Path(), "");
    EXPECT_EQ(Dump(*root),
              "data/ [data]\n"
              "  textures/ [data/textures]\n"
              "    sub/ [data/textures/sub]\n"
              "      c.dds\n"
              "    A.dds\n"
              "    b.dds\n");
    // File nodes keep the record's own spelling.
    EXPECT_EQ(FileNode(*root, "data/textures/sub/c.dds").Path(), "DATA/TEXTURES/sub/c.dds");
    EXPECT_EQ(FileNode(*root, "data/textures/b.dds").Path(), "Data/Textures/b.dds");
}

TEST_F(ArchiveTreeTest, SortsDirectoriesFirstThenNamesWithoutRegardToCase) {
    // The doubled slash in "x//y" must not yield a folder with an empty name. Apple.txt comes
    // before apple2.txt because '.' (0x2E) is below '2' (0x32).
    auto session = Open({"b.txt", "zzz/last.txt", "Apple.txt", "a_b.txt", "ab.txt", "x//y/doubled.txt",
                         "zzz/Inner/deep.txt", "zzz/inner.txt", "BANANA/k.txt", "apple2.txt"});
    const auto root = TwCoreTreeBuilder::Build(session);
    EXPECT_EQ(Dump(*root),
              "BANANA/ [BANANA]\n"
              "  k.txt\n"
              "x/ [x]\n"
              "  y/ [x/y]\n"
              "    doubled.txt\n"
              "zzz/ [zzz]\n"
              "  Inner/ [zzz/Inner]\n"
              "    deep.txt\n"
              "  inner.txt\n"
              "  last.txt\n"
              // '_' sorts after the letters, as upper-case comparison has it.
              "ab.txt\n"
              "Apple.txt\n"
              "apple2.txt\n"
              "a_b.txt\n"
              "b.txt\n");
}

TEST_F(ArchiveTreeTest, FilesOfOneFolderSpelledSeveralWaysSortTogether) {
    // The names share their first eight letters, and the folder's files come from three spellings.
    auto session = Open({"Dir/texture_variant_a.dds", "Dir/texture_variant_C.dds", "dir/TEXTURE_VARIANT_b.dds",
                         "dir//texture_variant_d.dds", "DIR/sub/x.dds", "Dir/texture_variant_10.dds",
                         "dir/texture_variant_9.dds"});
    const auto root = TwCoreTreeBuilder::Build(session);
    // Digits are compared as plain bytes, not as numbers: "10" precedes "9" because '1' is below
    // '9'.
    EXPECT_EQ(Dump(*root),
              "dir/ [dir]\n"  // "dir//texture_variant_d.dds" sorts first: '/' is below the letters
              "  sub/ [dir/sub]\n"
              "    x.dds\n"
              "  texture_variant_10.dds\n"
              "  texture_variant_9.dds\n"
              "  texture_variant_a.dds\n"
              "  TEXTURE_VARIANT_b.dds\n"
              "  texture_variant_C.dds\n"
              "  texture_variant_d.dds\n");
}

TEST(ArchiveTreeOrderTest, NamesCompareAsUpperCaseBytes) {
    // The order is the expected sign of comparing a with b. '[' (0x5B) is above 'Z' (0x5A) but
    // below 'z' (0x7A), so that case fails if names are folded to lower case. The byte 0xC3 has to
    // compare as unsigned, or it would fall below the letters.
    struct Case {
        std::string a, b;
        int order;
    };
    // Long enough to cross the eight-byte steps of the comparison.
    for (const Case& c : std::vector<Case>{
             {"texture_variant_10.dds", "texture_variant_9.dds", -1},
             {"AAAAAAAAAb", "aaaaaaaaaB", 0},
             {"abcdefgh_", "ABCDEFGHa", 1},
             {"abcdefg[", "abcdefgZ", 1},
             {"abcdefgh\xC3\xA9", "abcdefghz", 1},
             {"abcdefghij", "ABCDEFGHIJK", -1},
             {"", "a", -1},
             {"same", "SAME", 0},
         }) {
        // Reduces the result to -1, 0 or 1, so that the test depends on its sign and not on its
        // size.
        const auto sign = [](int v) { return (v > 0) - (v < 0); };
        EXPECT_EQ(sign(CompareNamesIgnoreCase(c.a, c.b)), c.order) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign; a sort relies on this to give one consistent
        // order.
        EXPECT_EQ(sign(CompareNamesIgnoreCase(c.b, c.a)), -c.order) << c.b << " vs " << c.a;
    }
}

TEST_F(ArchiveTreeTest, PathsThatCouldEscapeTheirFolderGetNoNodeAndAreCounted) {
    // The deepest path has exactly kMaxDirectoryDepth folders above its file and is accepted; the
    // other has one more and is refused.
    std::string deepest, tooDeep;
    for (std::size_t i = 0; i < TwCoreTreeBuilder::kMaxDirectoryDepth; ++i) deepest += "d/";
    tooDeep = deepest + "d/x.txt";
    deepest += "x.txt";
    auto session = Open({"ok/fine.txt", "../evil.txt", "a/../../evil.txt", "a/./b.txt", "b/..", "c/.", ".",
                         "..", tooDeep, deepest, "ok/.hidden"});
    std::vector<std::string> log;
    // The sink has to be set before Build, since the skipped paths are reported while the tree is
    // made.
    session->SetLogSink([&](std::string_view line) { log.emplace_back(line); });
    const auto root = TwCoreTreeBuilder::Build(session);

    // Of the eleven paths, seven hold a "." or ".." segment and one is too deep, which makes
    // eight. A name that merely starts with a dot, such as ".hidden", is kept.
    EXPECT_EQ(log, std::vector<std::string>{"Tree build | skipped unsafe paths=8"});
    std::string expected;
    std::string path;
    // Spells out the accepted chain of nested folders, each line indented one level more. The dump
    // below must show no trace of a, b or c, so a refused path leaves no empty folders behind.
    for (std::size_t i = 0; i < TwCoreTreeBuilder::kMaxDirectoryDepth; ++i) {
        path += (i == 0 ? "d" : "/d");
        expected += std::string(i * 2, ' ') + "d/ [" + path + "]\n";
    }
    expected += std::string(TwCoreTreeBuilder::kMaxDirectoryDepth * 2, ' ') + "x.txt\n";
    expected += "ok/ [ok]\n  .hidden\n  fine.txt\n";
    EXPECT_EQ(Dump(*root), expected);

    // Records whose path came from elsewhere (a writer, another index) are checked the same way.
    TwCoreDirectoryMap directories{{"", root.get()}};
    // The string with the NUL byte is given its length of 11, because a plain literal would end at
    // the NUL and become the harmless "ok/nul". The directory map starts with the root alone,
    // under the empty path.
    for (const std::string& bad :
         std::vector<std::string>{"ok/back\\slash.txt", std::string("ok/nul\0.txt", 11), "ok/", "ok/../x"}) {
        BundleFile& record = session->Index().CreateFile(1);
        record.SetPath(bad);
        EXPECT_FALSE(TwCoreTreeBuilder::AddFile(session, *root, directories, record)) << bad;
    }
    BundleFile& good = session->Index().CreateFile(2);
    good.SetPath("new/Place/n.txt");
    EXPECT_TRUE(TwCoreTreeBuilder::AddFile(session, *root, directories, good));
    // AddFile enters the folders it creates into the map, and the map's lookup ignores case: the
    // node's path is "new/Place".
    EXPECT_NE(directories.find("NEW/place"), directories.end());
    // AddFile appends without sorting: new/ comes last here, although by name it belongs between
    // d/ and ok/.
    EXPECT_TRUE(Dump(*root).ends_with("new/ [new]\n  Place/ [new/Place]\n    n.txt\n")) << Dump(*root);
}

TEST_F(ArchiveTreeTest, FileNodesReadAndQueueThroughTheSession) {
    auto session = Open({"data/a.txt", "data/b.txt"});
    auto root = TwCoreTreeBuilder::Build(session);
    // FileNode returns const references, while the writes below need nodes that can be changed.
    auto& a = const_cast<ITwCoreFileNode&>(FileNode(*root, "data/a.txt"));
    auto& b = const_cast<ITwCoreFileNode&>(FileNode(*root, "data/b.txt"));
    // "content of " has 11 characters and "data/a.txt" has 10.
    EXPECT_EQ(a.Size(), 21);
    EXPECT_EQ(Text(a.Read()), "content of data/a.txt");

    std::vector<std::uint8_t> edited = Bytes("edited");
    a.Write(edited, false);
    edited[0] = 'X';  // the node queued its own copy
    // A read after a write returns the queued content rather than what the bundle on disk holds.
    EXPECT_EQ(Text(a.Read()), "edited");
    // An empty write is a real edit that leaves the file with no bytes; it must not be taken for
    // no edit at all.
    a.Write(std::span<const std::uint8_t>(), false);
    EXPECT_EQ(a.Read(), std::vector<std::uint8_t>());

    // This form hands the filler a buffer of the requested length to write into, instead of taking
    // finished bytes.
    b.Write(5, [](std::span<std::uint8_t> out, std::int32_t length) {
        EXPECT_EQ(out.size(), 5u);
        EXPECT_EQ(length, 5);
        std::fill(out.begin(), out.end(), std::uint8_t('f'));
    }, false);
    EXPECT_EQ(Text(b.Read()), "fffff");

    // A failing filler or a negative length queues nothing.
    EXPECT_EQ(FailureOf([&] {
                  // The filler's error reaches the caller unchanged, and the five bytes queued
                  // earlier must survive it, as the read below shows.
                  b.Write(3, [](std::span<std::uint8_t>, std::int32_t) { Throw(ErrorKind::IO, "filler failed"); },
                          false);
              }).Message(),
              "filler failed");
    EXPECT_EQ(FailureOf([&] { b.Write(-1, [](std::span<std::uint8_t>, std::int32_t) {}, false); }).ParamName(),
              "length");
    EXPECT_EQ(Text(b.Read()), "fffff");

    // The tree keeps its session alive after its owner lets go of it.
    std::weak_ptr<VuZuviRireZorariv> watch = session;
    session.reset();
    EXPECT_EQ(Text(FileNode(*root, "data/b.txt").Read()), "fffff");
    // Destroys the nodes as well, so the references a and b must not be used from here on. The
    // weak pointer then shows that the tree was the session's last owner.
    root.reset();
    EXPECT_TRUE(watch.expired());
}

}  // namespace
