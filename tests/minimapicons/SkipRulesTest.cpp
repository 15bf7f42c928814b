/*
 * Checks which object paths are left out of the global minimap markers. Patterns come from a
 * built-in list and from an optional ini file whose lines go through ParseLine; the merged list is
 * then matched against single paths or run over an index of paths. The last test covers the shared
 * list, which is loaded on first use and then handed to all callers. File tests work in temporary
 * folders, so they don't touch each other.
 */
#include "minimapicons/MinimapIconSkipRules.h"

#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace tw;
using Rules = MinimapIconSkipRules;

// Turns the result into the type the expected lists are built in, so both sides compare directly.
QStringList ToList(const std::vector<QString>& v) { return QStringList(v.begin(), v.end()); }

TEST(SkipRules, BuiltInPatterns) {
    const auto& builtIn = Rules::BuiltInPoe2Patterns();
    // Stops the test on a wrong size, because builtIn[4] would be out of range in a short list.
    // The same 27 is used in the threaded test below.
    ASSERT_EQ(builtIn.size(), 27u);
    EXPECT_EQ(builtIn[4], QStringLiteral("metadata/effects/spells/monk_bell"));
    EXPECT_EQ(builtIn.back(), QStringLiteral("metadata/miscellaneousobjects/poisonbloomarrow/*.ot"));
}

TEST(SkipRules, ParseLine) {
    // A line is cut at the first # or ;, then trimmed, given forward slashes and stripped of
    // slashes at both ends. "a/b#c;d" is cut at the #, leaving "a/b". Letter case is kept. An
    // empty result means the line holds no pattern.
    const std::pair<QString, QString> cases[] = {
        {"# comment", ""},
        {"   ", ""},
        {"; also a comment", ""},
        {"  Metadata\\Effects\\Spells\\MyBell\\ ; mine", "Metadata/Effects/Spells/MyBell"},
        {"a/b.ot # why", "a/b.ot"},
        {"a/b#c;d", "a/b"},
        {"/x/", "x"},
    };
    for (const auto& [line, pattern] : cases) EXPECT_EQ(Rules::ParseLine(line), pattern) << line.toStdString();
}

TEST(SkipRules, PatternFileAddsToTheBuiltIns) {
    twtest::TempDir dir;
    std::filesystem::create_directories(dir.Path() / "PoE2" / "ActiveEffects");
    // The stream is a temporary, so the file is closed before the load below. Binary mode keeps
    // the mixed line ends as written. The leading byte order mark must be dropped by the reader,
    // or it would remain as text before the first #.
    std::ofstream(dir.Path() / "PoE2" / "ActiveEffects" / "minimap_icons.ini", std::ios::binary)
        << "\xEF\xBB\xBF# my patterns\r\n\r\n  Metadata\\Effects\\Spells\\MyBell\\ ; mine\r\n"
           "metadata/effects/spells/monk_bell\n";
    const auto patterns = Rules::LoadPoe2Patterns(dir.Path(), Rules::Poe2MinimapIconsIniRelativePath);
    // Patterns from the file come first, in file order. One that repeats a built-in keeps its
    // place at the front and the built-in copy is left out.
    QStringList expected{"Metadata/Effects/Spells/MyBell", "metadata/effects/spells/monk_bell"};
    for (const QString& p : Rules::BuiltInPoe2Patterns())
        if (p != "metadata/effects/spells/monk_bell") expected << p;
    EXPECT_EQ(ToList(patterns), expected);

    // A missing file is no error and gives the built-ins alone.
    twtest::TempDir empty;
    EXPECT_EQ(Rules::LoadPoe2Patterns(empty.Path(), Rules::Poe2MinimapIconsIniRelativePath), Rules::BuiltInPoe2Patterns());
    // A pattern file that is no regular file fails the load.
    std::filesystem::create_directories(empty.Path() / "PoE2" / "ActiveEffects" / "minimap_icons.ini");
    EXPECT_ANY_THROW(Rules::LoadPoe2Patterns(empty.Path(), Rules::Poe2MinimapIconsIniRelativePath));
}

TEST(SkipRules, MatchesPattern) {
    struct Case {
        QString pattern;
        QString path;
        bool match;
    };
    const QString bell = QStringLiteral("metadata/effects/spells/monk_bell");
    const QString frost = QStringLiteral("metadata/miscellaneousobjects/frostwall/*.ot");
    const Case cases[] = {
        {bell, "metadata/effects/spells/monk_bell/sub/x.ot", true},
        {bell, "metadata/effects/spells/monk_bell", true},
        {bell, "Metadata/Effects/Spells/Monk_Bell/X.OT", true},
        {bell, "metadata/effects/spells/monk_bell.ot", false},
        {bell, "metadata/effects/spells/monk_bellx/y.ot", false},
        {bell, "metadata/effects/spells/monk_bell/x.ao", false},
        {frost, "metadata/miscellaneousobjects/frostwall/a.ot", true},
        {frost, "metadata/miscellaneousobjects/frostwall/deep/er/b.oT", true},
        {frost, "metadata/miscellaneousobjects/frostwall/a.otc", false},
        {frost, "metadata/miscellaneousobjects/frostwall", false},
        {"a/b.ot", "A/B.OT", true},
        {"a/b.ot", "a/b.ot/c.ot", false},
        {"\\a\\b\\", "a/b/c.ot", true},
    };
    for (const Case& c : cases) {
        // The path goes first and the pattern second, the reverse of the struct. Both are QString,
        // so a swap would compile.
        EXPECT_EQ(Rules::MatchesPattern(c.path, c.pattern), c.match)
            << c.pattern.toStdString() << " / " << c.path.toStdString();
    }
    EXPECT_TRUE(Rules::MatchesAny("\\metadata\\miscellaneousobjects\\poisonbloomarrow\\a.ot", Rules::BuiltInPoe2Patterns()));
    EXPECT_FALSE(Rules::MatchesAny("metadata/monsters/a.ot", Rules::BuiltInPoe2Patterns()));
}

TEST(SkipRules, EnumerateMatchedPaths) {
    const std::vector<std::string> index{"metadata/x/a.ot", "metadata/y/b.ot", "metadata/x/sub/c.ot",
                                         "metadata/y/b.ot", "metadata/x/d.txt", "metadata/z.ot"};
    const std::vector<QString> patterns{"metadata/x/*.ot", "metadata/y", "metadata/Z.ot", "metadata/y"};
    // Patterns without a wildcard come first, as written and once each; matching index paths
    // follow in index order. metadata/z.ot is not listed again, since metadata/Z.ot already stands
    // for it in another letter case.
    EXPECT_EQ(ToList(Rules::EnumerateMatchedPaths(index, patterns)),
              (QStringList{"metadata/y", "metadata/Z.ot", "metadata/x/a.ot", "metadata/y/b.ot", "metadata/x/sub/c.ot"}));
}

TEST(SkipRules, PatternListLoadsOnceForAllThreads) {
    // No pattern file beside the test executable: the built-ins.
    EXPECT_EQ(Poe2GlobalMarkerSkipPatterns(), Rules::BuiltInPoe2Patterns());
    // Equal addresses show that both calls return one stored list, not two equal copies.
    EXPECT_EQ(&Poe2GlobalMarkerSkipPatterns(), &Poe2GlobalMarkerSkipPatterns());

    std::atomic<int> loads{0};
    LoadOnce<std::vector<QString>> lazy([&] {
        ++loads;
        // Keeps the first load running while the other threads call Get, so an unguarded second
        // load would have time to start.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return Rules::BuiltInPoe2Patterns();
    });
    std::vector<std::thread> threads;
    std::atomic<int> sizes{0};
    for (int i = 0; i < 8; ++i) threads.emplace_back([&] { sizes += int(lazy.Get().size()); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(loads.load(), 1);
    // Each of the 8 threads must have seen the full list, which gives 216.
    EXPECT_EQ(sizes.load(), 8 * 27);

    int failedLoads = 0;
    // The return type is spelled out because a body that just throws would be deduced as void.
    LoadOnce<std::vector<QString>> failing([&]() -> std::vector<QString> {
        ++failedLoads;
        throw std::runtime_error("unreadable");
    });
    EXPECT_ANY_THROW(failing.Get());
    EXPECT_ANY_THROW(failing.Get());  // the failure stays
    EXPECT_EQ(failedLoads, 1);
}

}  // namespace
