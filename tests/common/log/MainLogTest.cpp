#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "common/log/MainLog.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Files.h"

using twtest::ScopedEnv;

using tw::MainWindowLog;

namespace {

using twtest::ReadText;

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

const std::string kBom = "\xEF\xBB\xBF";
const std::regex kStamp(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [+-]\d\d:\d\d\] )");

// A data folder of its own, with home and data-home folders beside it.
struct LogFixture : ::testing::Test {
    twtest::TempDir dir;
    ScopedEnv env;
    LogFixture() {
        env.Set("HOME", (dir / "home").string())
            .Set("XDG_CONFIG_HOME", (dir / "config").string())
            .Set("XDG_DATA_HOME", (dir / "data").string());
    }
    std::filesystem::path LogPath() const { return dir / "config" / "Tarnwick1" / "twcore.log"; }
};

void SetTimeZone(ScopedEnv& env, const char* tz) {
    env.Set("TZ", tz);
    ::tzset();
}

}  // namespace

TEST_F(LogFixture, FirstLineCarriesTheByteOrderMarkAndEachLineItsTimestamp) {
    MainWindowLog::AppendTwCoreLog("Apply phase | bundle write total=00:01.250, files=1,234");
    MainWindowLog::AppendTwCoreLog("");
    MainWindowLog::AppendTwCoreLog();
    MainWindowLog::AppendTwCoreLog("ERROR | InvalidDataException: bad\nsecond line");

    const std::string text = ReadText(LogPath());
    ASSERT_EQ(text.substr(0, 3), kBom);
    EXPECT_EQ(text.find(kBom, 3), std::string::npos) << "only the first append writes the mark";
    const auto lines = SplitLines(text.substr(3));
    ASSERT_EQ(lines.size(), 5u);
    const std::string stampOnly = R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [+-]\d\d:\d\d\] )";
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(stampOnly + R"(Apply phase \| bundle write total=00:01\.250, files=1,234)")));
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(stampOnly))) << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(stampOnly))) << lines[2];
    EXPECT_TRUE(std::regex_match(lines[3], std::regex(stampOnly + "ERROR \\| InvalidDataException: bad")));
    EXPECT_EQ(lines[4], "second line") << "a failure text spans lines; only its first has a timestamp";
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST_F(LogFixture, AnEmptyExistingFileGetsTheMarkToo) {
    twtest::WriteFile(LogPath(), {});
    MainWindowLog::AppendTwCoreLog("x");
    EXPECT_EQ(ReadText(LogPath()).substr(0, 4), kBom + "[");
}

TEST_F(LogFixture, ExistingContentIsOnlyAppendedTo) {
    twtest::WriteFile(LogPath(), twtest::Bytes("older line\n"));
    MainWindowLog::AppendTwCoreLog("newer");
    const auto text = ReadText(LogPath());
    EXPECT_EQ(text.substr(0, 11), "older line\n");
    EXPECT_TRUE(std::regex_search(text.substr(11), kStamp));
}

TEST_F(LogFixture, TimestampIsLocalTimeWithItsOffset) {
    // 2026-03-05 05:08:09.012 UTC
    const auto when = std::chrono::sys_days{std::chrono::year{2026} / 3 / 5} + std::chrono::hours{5} +
                      std::chrono::minutes{8} + std::chrono::seconds{9} + std::chrono::milliseconds{12};
    const struct {
        const char* tz;
        const char* expected;
    } cases[] = {
        {"UTC0", "2026-03-05 05:08:09.012 +00:00"},
        {"UTC-2", "2026-03-05 07:08:09.012 +02:00"},
        {"<-0330>3:30", "2026-03-05 01:38:09.012 -03:30"},
        {"<+0545>-5:45", "2026-03-05 10:53:09.012 +05:45"},
        {"UTC10", "2026-03-04 19:08:09.012 -10:00"},
    };
    for (const auto& c : cases) {
        ScopedEnv tz;
        SetTimeZone(tz, c.tz);
        EXPECT_EQ(MainWindowLog::FormatTwCoreLogTimestamp(when), c.expected) << c.tz;
    }
    ::tzset();

    ScopedEnv tz;
    SetTimeZone(tz, "UTC-2");
    MainWindowLog::AppendTwCoreLog("zoned");
    EXPECT_NE(ReadText(LogPath()).find(" +02:00] zoned\n"), std::string::npos);
}

TEST_F(LogFixture, UnwritableDataFolderIsSilentlyIgnored) {
    // The configuration folder is a file, so the data folder cannot exist.
    twtest::WriteFile(dir / "blocker", twtest::Bytes("x"));
    env.Set("XDG_CONFIG_HOME", (dir / "blocker").string());
    EXPECT_NO_THROW(MainWindowLog::AppendTwCoreLog("lost"));
    EXPECT_FALSE(std::filesystem::exists(dir / "blocker" / "Tarnwick1"));

    // A log file that cannot be opened for writing is dropped the same way.
    env.Set("XDG_CONFIG_HOME", (dir / "config").string());
    std::filesystem::create_directories(LogPath());
    EXPECT_NO_THROW(MainWindowLog::AppendTwCoreLog("lost"));
}

TEST(MainLogPlaceholders, FoldersInOrderAndReplacedWithoutRegardToCase) {
    ScopedEnv env;
    env.Set("HOME", "/home/Alice/").Set("XDG_CONFIG_HOME", "/srv/cfg").Set("XDG_DATA_HOME", "/srv/Data");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"/home/Alice", "%USERPROFILE%"}, {"/srv/cfg", "%APPDATA%"}, {"/srv/Data", "%LOCALAPPDATA%"}};
    EXPECT_EQ(MainWindowLog::GetSensitivePathPlaceholders(), expected);

    const struct {
        const char* message;
        const char* expected;
    } cases[] = {
        {"Open phase | path=/home/Alice/Games/Content.ggpk", "Open phase | path=%USERPROFILE%/Games/Content.ggpk"},
        {"path=/HOME/ALICE/x and /home/alice/y", "path=%USERPROFILE%/x and %USERPROFILE%/y"},
        {"cache=/srv/cfg/Tarnwick1/Official", "cache=%APPDATA%/Tarnwick1/Official"},
        {"data=/SRV/DATA/share", "data=%LOCALAPPDATA%/share"},
        {"/home/Alicea is textual", "%USERPROFILE%a is textual"},
        {"nothing here", "nothing here"},
        {"/srv/cfg\xC3\xA9 stays", "%APPDATA%\xC3\xA9 stays"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(MainWindowLog::SanitizeTwCoreLogMessage(c.message), c.expected) << c.message;
}

TEST(MainLogPlaceholders, DefaultsFollowTheHomeFolderAndTheProfileComesFirst) {
    ScopedEnv env;
    env.Set("HOME", "/home/bob").Set("XDG_CONFIG_HOME", "relative/is/ignored").Unset("XDG_DATA_HOME");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"/home/bob", "%USERPROFILE%"}, {"/home/bob/.config", "%APPDATA%"}, {"/home/bob/.local/share", "%LOCALAPPDATA%"}};
    EXPECT_EQ(MainWindowLog::GetSensitivePathPlaceholders(), expected);
    // The data folder lies inside the profile, so it reads as the profile placeholder.
    EXPECT_EQ(MainWindowLog::SanitizeTwCoreLogMessage("/home/bob/.config/Tarnwick1/twcore.log"),
              "%USERPROFILE%/.config/Tarnwick1/twcore.log");
}

TEST(MainLogPlaceholders, RootHomeStandsForNoFolder) {
    ScopedEnv env;
    env.Set("HOME", "/").Set("XDG_CONFIG_HOME", "/etc/tw").Set("XDG_DATA_HOME", "/");
    EXPECT_EQ(MainWindowLog::SanitizeTwCoreLogMessage("/usr/share/x /etc/tw/y"), "/usr/share/x %APPDATA%/y");
}

TEST_F(LogFixture, WrittenLinesHaveThePlaceholders) {
    MainWindowLog::AppendTwCoreLog("paths=" + (dir / "home" / "g").string() + ";" + (dir / "config").string());
    EXPECT_NE(ReadText(LogPath()).find("] paths=%USERPROFILE%/g;%APPDATA%\n"), std::string::npos);
}

TEST_F(LogFixture, FourWritersNeverTearALine) {
    constexpr int kThreads = 4;
    constexpr int kLines = 400;
    const std::string payload(300, 'p');
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t, &payload] {
            for (int i = 0; i < kLines; ++i) {
                MainWindowLog::AppendTwCoreLog("writer=" + std::to_string(t) + " line=" + std::to_string(i) + " " + payload);
            }
        });
    }
    for (auto& w : writers) w.join();

    const std::string text = ReadText(LogPath());
    ASSERT_EQ(text.substr(0, 3), kBom);
    EXPECT_EQ(text.find(kBom, 3), std::string::npos);
    const std::regex line(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [+-]\d\d:\d\d\] writer=(\d) line=(\d+) p{300})");
    std::set<std::pair<int, int>> seen;
    for (const auto& l : SplitLines(text.substr(3))) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, line)) << "torn line: " << l.substr(0, 80);
        EXPECT_TRUE(seen.emplace(std::stoi(m[1]), std::stoi(m[2])).second) << l.substr(0, 80);
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines));
}

TEST(MainLogOutsideText, LineBreaksAndControlsAreEscaped) {
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {"plain reply", "plain reply"},
        {"502 Bad Gateway\r\n[2026-01-01 00:00:00.000 +00:00] forged", "502 Bad Gateway\\r\\n[2026-01-01 00:00:00.000 +00:00] forged"},
        {"tab\tstays", "tab\tstays"},
        {std::string("nul\0esc\x1b", 8), "nul\\x00esc\\x1b"},
        {"del\x7f", "del\\x7f"},
        {"nel\xC2\x85 ls\xE2\x80\xA8 ps\xE2\x80\xA9", "nel\\x85 ls\\u2028 ps\\u2029"},
        {"C:\\Games\\\xE5\x9B\xBE.bin", "C:\\Games\\\xE5\x9B\xBE.bin"},
    };
    for (const auto& c : cases) EXPECT_EQ(MainWindowLog::LogText(c.input), c.expected) << c.input;
}

TEST(MainLogOutsideText, UrlsLoseQueryFragmentAndCredentials) {
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"https://cdn.example.net/p/Official/abc.bin?X-Signature=deadbeef&Expires=1", "https://cdn.example.net/p/Official/abc.bin"},
        {"https://cdn.example.net/p#frag", "https://cdn.example.net/p"},
        {"https://user:secret@cdn.example.net:8443/p?q", "https://cdn.example.net:8443/p"},
        {"https://host?only=query", "https://host"},
        {"https://host/a@b/c", "https://host/a@b/c"},
        {"https://host/p\r\nforged", "https://host/p\\r\\nforged"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(MainWindowLog::LogUrl(c.input), c.expected) << c.input;
}

TEST(MainLogPlaceholders, NonAsciiFoldersMatchWithoutRegardToCase) {
    ScopedEnv env;
    env.Set("HOME", "/home/Jos\xC3\xA9").Set("XDG_CONFIG_HOME", "/c").Set("XDG_DATA_HOME", "/d");
    EXPECT_EQ(MainWindowLog::SanitizeTwCoreLogMessage("/HOME/JOS\xC3\x89/x"), "%USERPROFILE%/x");
}

#include "core/base/CoreLog.h"

TEST_F(LogFixture, ArchiveLibraryWarningsLandEscapedInTheLog) {
    MainWindowLog::ConnectArchiveLibraryWarnings();
    VuVereZaz::LogCoreWarning("tool bundle VuVereZaz_3 is missing\n[forged] line");
    VuVereZaz::SetCoreLogSink({});
    const auto lines = SplitLines(ReadText(LogPath()).substr(3));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Archive | warning: tool bundle VuVereZaz_3 is missing\\n[forged] line"),
              std::string::npos)
        << lines[0];
}
