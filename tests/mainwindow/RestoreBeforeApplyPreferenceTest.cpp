/*
 * Checks loading and saving of one stored yes-or-no choice, against real files in a temporary
 * folder. Loading gives true, false or no value, leaves the file as it was, and takes unknown text
 * as true. Saving writes one lower-case word, makes the folder when needed, and stays silent when
 * it cannot write.
 */
#include "mainwindow/RestoreBeforeApplyPreference.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/support/Files.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before a load reads it.
void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(RestoreBeforeApplyPreference, FileContentsReadAsTheBoxState) {
    const twtest::TempDir dir;
    const fs::path file = dir.Path() / "restore_before_apply";
    struct Case {
        const char* content;
        bool ticked;
    };
    // Just "false" and "0" untick, once a byte order mark, blanks and line end are dropped and
    // case is ignored; "00" is neither, so it reads as true.
    for (const Case& c : {Case{"TRUE", true}, Case{" true ", true}, Case{"False", false}, Case{"0", false},
                          Case{"1", true}, Case{"yes", true}, Case{"", true}, Case{"\xEF\xBB\xBF" "false\r\n", false},
                          Case{" 0 ", false}, Case{"00", true}}) {
        SCOPED_TRACE(std::string("content \"") + c.content + "\"");
        Write(file, c.content);
        EXPECT_EQ(tw::LoadRestoreBeforeApplyPreference(file), std::optional<bool>(c.ticked));
        EXPECT_EQ(Read(file), c.content) << "loading rewrote the file";
    }
    // No file gives no value, which a caller can tell apart from a saved false.
    EXPECT_EQ(tw::LoadRestoreBeforeApplyPreference(dir.Path() / "missing"), std::nullopt);
    EXPECT_EQ(tw::LoadRestoreBeforeApplyPreference(dir.Path()), std::nullopt) << "a folder is no preference";
}

TEST(RestoreBeforeApplyPreference, SaveWritesOneWordAndCreatesTheFolder) {
    const twtest::TempDir dir;
    const fs::path file = dir.Path() / "data" / "restore_before_apply";
    tw::SaveRestoreBeforeApplyPreference(file, true);
    EXPECT_EQ(Read(file), "true");
    tw::SaveRestoreBeforeApplyPreference(file, false);
    EXPECT_EQ(Read(file), "false");
    // Only the file itself is left behind: the temporary one was renamed.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST(RestoreBeforeApplyPreference, UnwritableFolderIsSilent) {
    const twtest::TempDir dir;
    // A folder that cannot be made (a file stands in its place), even for root.
    Write(dir.Path() / "data", "not a folder");
    EXPECT_NO_THROW(tw::SaveRestoreBeforeApplyPreference(dir.Path() / "data" / "restore_before_apply", true));
    EXPECT_EQ(Read(dir.Path() / "data"), "not a folder");
    if (::geteuid() == 0) return;  // root writes through folder permissions
    const fs::path file = dir.Path() / "restore_before_apply";
    Write(file, "false");
    // The folder loses write permission but the file keeps its own, so a rewrite in place would
    // succeed and change the "false" checked below.
    fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_NO_THROW(tw::SaveRestoreBeforeApplyPreference(file, true));
    // Deleting an entry needs write permission on its folder, so it is given back before dir goes.
    fs::permissions(dir.Path(), fs::perms::owner_all);
    EXPECT_EQ(Read(file), "false");
}

}  // namespace
