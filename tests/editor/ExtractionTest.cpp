/*
 * Checks the extraction helpers on their own, with no editor window or dialogs. The first test
 * covers which archive names may become file names, and how a folder already at the destination is
 * renamed aside and then deleted in the background. The second writes a 12,000-file archive out in
 * parallel while counting the progress and cache-clearing callbacks, then checks the throttling of
 * progress reports with made-up clock times.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "editor/Extraction.h"
#include "tests/support/Files.h"
#include "tests/support/editor/SessionEditorHost.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(EditorExtract, SafeNamesAndTheStaleName) {
    // The last name is built with its length, since a plain literal would end at the NUL and give
    // just "a".
    const struct {
        std::string name;
        bool safe;
    } cases[] = {
        {"x.ot", true}, {"..x", true}, {".hidden", true}, {"", false},  {".", false},
        {"..", false},  {"a\\b", false}, {"a/b", false}, {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) EXPECT_EQ(tw::IsSafeExtractionName(c.name), c.safe) << c.name;

    twtest::TempDir dest;
    fs::create_directories(dest / "metadata/old");
    const auto when = std::chrono::sys_days(std::chrono::year(2026) / 1 / 2) + 3h + 4min + 5s + 6ms;
    const auto stale = tw::PrepareCleanExtractionRoot("metadata", dest.Path(), when);
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->filename(), ".metadata.delete-20260102030405006");
    EXPECT_TRUE(fs::exists(*stale / "old"));
    EXPECT_FALSE(fs::exists(dest / "metadata"));
    EXPECT_FALSE(tw::PrepareCleanExtractionRoot("metadata", dest.Path()));  // nothing there
    EXPECT_FALSE(tw::PrepareCleanExtractionRoot("  ", dest.Path()));
    // Deletion runs behind the returned handle; without wait() the next check could still see the
    // folder.
    tw::QueueStaleExtractionDelete(*stale).wait();
    EXPECT_FALSE(fs::exists(*stale));
}

TEST(EditorExtract, TwelveThousandFilesClearTheCacheEveryFiveThousand) {
    twtest::BundleIndexBuilder b;
    // Makes 12 bundles and 120 folders of 100 files each: x11999 goes to b11 and f119. The content
    // is the file's own number, so a mix-up shows in the bytes.
    for (int i = 0; i < 12000; ++i) {
        b.Add("Folders/b" + std::to_string(i / 1000), "metadata/f" + std::to_string(i / 100) + "/x" + std::to_string(i),
              twtest::Bytes(std::to_string(i)));
    }
    twtest::SessionEditorHost host(b, twtest::EditorArchiveForm::Bundles2);
    const auto tree = host.GetOrBuildTwCoreTree();
    const auto& metadata = *tw::AsDirectory(*tree->Children()[0]);
    twtest::TempDir dest;
    std::vector<std::int32_t> clearedAt;
    std::atomic<std::int32_t> reports{0}, last{0};
    std::atomic<std::int32_t> done{0};
    const auto result = tw::ExtractDirectoryParallel(
        metadata, dest.Path(),
        [&](std::int32_t completed) {
            ++reports;
            done = completed;
            if (completed > last) last = completed;
        },
        [&] { clearedAt.push_back(done.load() + 1); });
    EXPECT_EQ(result.Extracted, 12000);
    EXPECT_EQ(result.Skipped, 0);
    EXPECT_EQ(reports.load(), 12000);
    EXPECT_EQ(last.load(), 12000);
    EXPECT_EQ(clearedAt.size(), 2u);  // the window clears once more at the end
    EXPECT_EQ(tw::CountFiles(metadata), 12000);
    EXPECT_EQ(twtest::ReadFile(dest / "metadata/f119/x11999"), twtest::Bytes("11999"));
    EXPECT_EQ(twtest::ReadFile(dest / "metadata/f0/x7"), twtest::Bytes("7"));

    // The overlay's rule: the last file, every 500th, or 200 ms since the last.
    std::atomic<std::int64_t> lastUpdate{0};
    const auto t0 = std::chrono::steady_clock::time_point(10s);
    lastUpdate = t0.time_since_epoch().count();
    // The report at 500 moves lastUpdate to t0 + 20 ms, so 501 at 219 ms is 199 ms later and
    // silent, while 502 at 220 ms reaches 200. 900 comes 1 ms after that and passes only as the
    // last file.
    EXPECT_FALSE(tw::ShouldReportExtractionProgress(1, 900, lastUpdate, t0 + 10ms));
    EXPECT_TRUE(tw::ShouldReportExtractionProgress(500, 900, lastUpdate, t0 + 20ms));
    EXPECT_FALSE(tw::ShouldReportExtractionProgress(501, 900, lastUpdate, t0 + 219ms));
    EXPECT_TRUE(tw::ShouldReportExtractionProgress(502, 900, lastUpdate, t0 + 220ms));
    EXPECT_TRUE(tw::ShouldReportExtractionProgress(900, 900, lastUpdate, t0 + 221ms));
}

}  // namespace
