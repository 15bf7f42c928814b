/*
 * Checks how the remembered extraction and replacement paths travel between small files on disk
 * and the shared state behind RememberedEditorPaths. Each table row wipes both, plants its files
 * with Put, runs one load and compares the state and the leftover files. The last part saves a
 * path and then loads with a folder where a file belongs. Since the files and the state are
 * shared, the steps depend on their order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "editor/EditorPaths.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps "\n" as one byte on every platform. The unnamed stream closes at the end of
// its statement, so the text is on disk before a load reads it.
void Put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}
// An absent file gives nullopt and an empty one gives "", so a row can tell a moved file from an
// emptied one.
std::optional<std::string> Get(const fs::path& path) {
    if (!fs::exists(path)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(EditorFiles, RememberedPathTable) {
    using P = std::optional<std::string>;
    const struct {
        const char* name;
        P legacyExtraction, extraction, legacyReplacement, replacement;
        P loadedExtraction, loadedReplacement;
        P legacyReplacementAfter;
    } cases[] = {
        {"legacy moved", {}, {}, "/games/new.txt", {}, {}, "/games/new.txt", {}},
        {"both present: legacy ignored and kept", {}, {}, "/old/a.txt", "/new/b.txt", {}, "/new/b.txt", "/old/a.txt"},
        {"trailing line feed kept", "/out\n", {}, {}, {}, "/out\n", {}, {}},
        {"a UTF-8 mark honoured", {}, "\xEF\xBB\xBF/out", {}, {}, "/out", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tw::GgpkEditorDirectoryPath());
        fs::remove(tw::LegacyLastExtractionPathFile());
        fs::remove(tw::LegacyLastReplacementPathFile());
        tw::RememberedEditorPaths() = {};
        if (c.legacyExtraction) Put(tw::LegacyLastExtractionPathFile(), *c.legacyExtraction);
        if (c.extraction) Put(tw::LastExtractionPathFile(), *c.extraction);
        if (c.legacyReplacement) Put(tw::LegacyLastReplacementPathFile(), *c.legacyReplacement);
        if (c.replacement) Put(tw::LastReplacementPathFile(), *c.replacement);
        // One call loads both paths, the replacement path too, despite its name.
        tw::LoadLastExtractionPath();
        EXPECT_EQ(tw::RememberedEditorPaths().LastExtractionPath, c.loadedExtraction);
        EXPECT_EQ(tw::RememberedEditorPaths().LastReplacementPath, c.loadedReplacement);
        EXPECT_EQ(Get(tw::LegacyLastReplacementPathFile()), c.legacyReplacementAfter);
        // Holds for every row: where a legacy extraction file was planted, loading has to move it
        // away.
        EXPECT_FALSE(fs::exists(tw::LegacyLastExtractionPathFile()));
    }

    // Saved whole: no mark, no line end; a folder in the way is not a file.
    tw::SaveLastExtractionPath("/tmp/dest");
    EXPECT_EQ(Get(tw::LastExtractionPathFile()), "/tmp/dest");
    fs::remove(tw::LastReplacementPathFile());
    fs::create_directories(tw::LastReplacementPathFile());
    // The preset value shows that a load which finds no regular file leaves the state alone
    // instead of clearing it.
    tw::RememberedEditorPaths().LastReplacementPath = "kept";
    tw::LoadLastExtractionPath();
    EXPECT_EQ(tw::RememberedEditorPaths().LastReplacementPath, "kept");
    fs::remove_all(tw::GgpkEditorDirectoryPath());
}

}  // namespace
