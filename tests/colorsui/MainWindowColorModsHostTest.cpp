// The colour-mods window's host over a real engine: what the window's
// services see before and after the main window opened an archive.
#include <gtest/gtest.h>

#include <atomic>

#include "colors/ColorModsGgpkService.h"
#include "colors/ui/MainWindowColorModsHost.h"
#include "core/bundles/OodleCodec.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/Failures.h"
#include "tests/support/engine/EngineHarness.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

// One host is asked before and after the load, so it must read the engine at each call and not
// hold on to the null session it saw first.
TEST(MainWindowColorModsHost, ForwardsTheEnginesSessionTreeAndVersion) {
    twtest::EngineHarness h;
    MainWindowColorModsHost host(*h.engine);

    // Before an archive is open.
    EXPECT_EQ(host.Session(), nullptr);
    // Without a session the tree getter throws instead of returning null. FailureOf takes the
    // exception so that both its kind and its exact text can be compared.
    const auto failure = twtest::FailureOf([&] { host.GetOrBuildTwCoreTree(); });
    EXPECT_EQ(failure.Kind(), VuVereZaz::ErrorKind::InvalidOperation);
    EXPECT_EQ(failure.Message(), "TwCore session is not loaded.");
    ColorModsGgpkService ggpk;
    // The service turns the same state into a null tree, so its callers test for null and need no
    // catch.
    EXPECT_EQ(ggpk.GetOrBuildGgpkTree(&host), nullptr);

    twtest::BundleIndexBuilder b;
    b.Add("Folders/a", "metadata/statdescriptions/stat_descriptions.txt", twtest::Bytes("description"));
    b.Add("Folders/a", "art/x.dds", twtest::Bytes("x"));
    const fs::path folder = h.root.Path() / "game";
    fs::create_directories(folder);
    const fs::path archive = twtest::WritePackage(b, folder, *VuVereZaz::OodleCodec::CreateStatic());
    ASSERT_TRUE(h.engine->OpenGGPK(0, std::vector<std::string>{archive.string()}));
    // The load must finish before the pending UI work is run, and the session is checked only
    // after both.
    ASSERT_TRUE(h.FinishLoad());
    h.ui.RunPending();

    EXPECT_NE(host.Session(), nullptr);
    EXPECT_EQ(host.Session(), h.engine->Session());
    EXPECT_TRUE(host.EnsureTwCoreSessionReadyForToolWritesAsync());
    const auto tree = ggpk.GetOrBuildGgpkTree(&host);
    ASSERT_NE(tree, nullptr);
    const auto statFolder = ColorModsGgpkService::FindDirectoryInTree(tree, QStringLiteral("metadata/statdescriptions"));
    ASSERT_NE(statFolder, nullptr);
    // The file was added in lower case and is found by an upper-case name, so this lookup ignores
    // case.
    EXPECT_NE(ColorModsGgpkService::FindFileInTree(statFolder, QStringLiteral("STAT_DESCRIPTIONS.TXT")), nullptr);

    // Dropping the tree moves the version on, so the window's cache rebuilds.
    const std::int32_t before = host.TwCoreTreeVersion();
    EXPECT_EQ(host.TwCoreTreeVersion(), h.engine->TwCoreTreeVersion());
    host.InvalidateTwCoreTreeCache();
    EXPECT_NE(host.TwCoreTreeVersion(), before);
    // The first tree is still held here, and a rebuild must hand out a different one.
    EXPECT_NE(ggpk.GetOrBuildGgpkTree(&host), tree);
}

TEST(MainWindowColorModsHost, TheStandardProfileComesFromTheMainWindowsDownload) {
    twtest::EngineHarness h;
    // A host built without a download callback answers with an empty optional.
    EXPECT_FALSE(MainWindowColorModsHost(*h.engine).DownloadStandardColorModsProfileAsync({}).has_value());

    std::atomic<int> calls{0};
    MainWindowColorModsHost host(*h.engine, [&] {
        ++calls;
        return std::optional<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{'[', ']'});
    });
    EXPECT_EQ(host.DownloadStandardColorModsProfileAsync({}), (std::vector<std::uint8_t>{'[', ']'}));
    std::stop_source stopped;
    stopped.request_stop();
    // Stop was requested before the call, so the callback must not run: calls stays at 1, from the
    // download above.
    EXPECT_FALSE(host.DownloadStandardColorModsProfileAsync(stopped.get_token()).has_value());
    EXPECT_EQ(calls.load(), 1);
}

}  // namespace
}  // namespace tw
