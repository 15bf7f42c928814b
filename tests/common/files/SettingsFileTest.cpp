#include "common/files/SettingsFile.h"

#include "core/base/TwError.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace {

using namespace tw;
using VuVereZaz::ErrorKind;
using VuVereZaz::TwError;

void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(SettingsFile, ReadsRegularFilesUpToTheCap) {
    twtest::TempDir dir;
    WriteText(dir / "a.json", "{\"A\":1}");
    WriteText(dir / "exact.json", std::string(kMaxSettingsFileBytes, 'x'));
    WriteText(dir / "empty.json", "");
    std::filesystem::create_symlink(dir / "a.json", dir / "link.json");

    EXPECT_EQ(ReadSettingsFile(dir / "a.json"), "{\"A\":1}");
    EXPECT_EQ(ReadSettingsFile(dir / "exact.json")->size(), kMaxSettingsFileBytes);
    EXPECT_EQ(ReadSettingsFile(dir / "empty.json"), "");
    EXPECT_EQ(ReadSettingsFile(dir / "link.json"), "{\"A\":1}");
    EXPECT_EQ(ReadSettingsFile(dir / "missing.json"), std::nullopt);
    EXPECT_EQ(ReadSettingsFile(dir / "a.json" / "below-a-file.json"), std::nullopt);
}

TEST(SettingsFile, RefusesWhatIsNoRegularFileOrTooLarge) {
    twtest::TempDir dir;
    WriteText(dir / "big.json", std::string(kMaxSettingsFileBytes + 1, ' '));
    ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.json");
    std::filesystem::create_symlink("/dev/zero", dir / "zero.json");

    struct Case {
        std::string name;
        std::string phrase;
    };
    const Case cases[] = {
        {"big.json", "is larger than 1 MiB (1048577 bytes)."},
        {"fifo.json", "is not a regular file."},   // would block an open for reading
        {"folder.json", "is not a regular file."},
        {"zero.json", "is not a regular file."},   // would read without end
    };
    for (const Case& c : cases) {
        try {
            ReadSettingsFile(dir / c.name);
            ADD_FAILURE() << c.name << " was read";
        } catch (const TwError& e) {
            EXPECT_EQ(e.Kind(), ErrorKind::InvalidData) << c.name;
            EXPECT_EQ(e.Message(), "The settings file '" + (dir / c.name).string() + "' " + c.phrase);
        }
    }
}

}  // namespace
