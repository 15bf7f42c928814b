// The apply run's write step over fixture archives in both forms: the sorting
// of hash and path entries, protection and ignore rules, the generators'
// precedence, the collision retry, failures, and the progress throttle.
#include <gtest/gtest.h>

#include "core/base/AtomicFile.h"
#include "core/base/InvariantText.h"
#include "core/session/ArchiveSession.h"
#include "engine/MainWindowEngine.h"
#include "engine/SimulacrumSmallPanelLocalGenerator.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/BundleIndexBuilder.h"
#include "tests/support/Files.h"
#include "tests/support/engine/EngineHarness.h"

using namespace std::chrono_literals;
using tw::ApplyRunInputs;
using tw::ApplyRunState;
using tw::TwCoreApplySummary;
using twtest::Bytes;
using VuVereZaz::ErrorKind;
using VuVereZaz::TwError;
using VuVereZaz::VuZuviRireZorariv;
namespace fs = std::filesystem;

namespace {

// The one script in the fixture with meaningful text. The ImportantThings test checks that the
// local panel generator rewrites it.
constexpr std::string_view kAfflictionator = "metadata/terrain/leagues/affliction/objects/afflictionator.ot";

// The generator's own encoder builds the bytes, so the fixture holds UTF-16 text with a byte order
// mark. The ImportantThings test calls this again to get the untouched content to compare with.
std::vector<std::uint8_t> AfflictionatorScript() {
    return tw::SimulacrumSmallPanelLocalGenerator::BuildUtf16Bom(
        VuVereZaz::Utf8ToUtf16("version 2\nObjectMagicProperties\n{\n\tx = 1\n}\n"));
}

// Nine files in two bundles: seven plain ones, the script and the tool file. The path source test
// relies on that number (sourcePaths=9), so adding a file here changes its expected log line.
twtest::BundleIndexBuilder Fixture() {
    twtest::BundleIndexBuilder b;
    for (const char* path : {"art/game.dds", "art/game2.dds", "metadata/effects/fx.ao", "metadata/effects/mapped.ao",
                             "metadata/effects/minimap.ao", "data/protected.dat", "data/prot.txt"})
        b.Add("Folders/game", path, Bytes(std::string("old ") + path));
    b.Add("Folders/game", std::string(kAfflictionator), AfflictionatorScript());
    // The bundle name has the prefix that IsTwcCustomBundleFile recognises. A new version of this
    // file is therefore counted as an addition, not as a replacement, and its path already exists
    // when it is added.
    b.Add("VuVereZaz_1", "metadata/tool.ot", Bytes("old metadata/tool.ot"));
    return b;
}

using Form = twtest::ArchiveForm;
using twtest::PathHash;

// A minimap generator that writes fixed files, and counts its safety rewrites.
class TestMinimapGenerator final : public tw::IMinimapIconsLocalGenerator {
public:
    // Path and text of the files GenerateAsync hands out. Left empty, the generator writes nothing
    // and returns 0.
    std::vector<std::pair<std::string, std::string>> files;
    std::string zoomSeen;
    // The path is not in the fixture, so the marker ends up among the additions. The returned 1
    // goes into decodedReplacementOperations.
    std::int32_t AddSafetyMarkerReplacements(VuVereZaz::BundleIndex&, tw::ReplacementMap& map) override {
        map.Set("metadata/new/marker_safety.ot", Bytes("safe marker"));
        return 1;
    }
    // Keeps the zoom it was given, so a test can check that selectedCameraZoomValue arrives here
    // unchanged. The result is the number of files set, which the engine adds to the same counter
    // as the safety rewrites.
    std::int32_t GenerateAsync(VuVereZaz::BundleIndex&, tw::ReplacementMap& output, const std::string& zoom,
                               std::stop_token) override {
        zoomSeen = zoom;
        for (const auto& [path, text] : files) output.Set(path, Bytes(text));
        return std::int32_t(files.size());
    }
};

// Takes one archive through load, write and read-back. A test fills state and inputs after
// construction and before Write; it calls ReadBack last, because that disposes the engine's
// session.
struct WriteRun {
    twtest::EngineHarness h;
    fs::path archive;
    ApplyRunState state;
    ApplyRunInputs inputs;

    // The harness is the first member, so its temporary root exists when the body writes the
    // archive there. A null minimap leaves the engine without a minimap generator.
    WriteRun(Form form, std::shared_ptr<tw::IMinimapIconsLocalGenerator> minimap = nullptr, bool withoutPaths = false)
        : h([minimap](tw::MainWindowEngineDependencies& d) { d.MinimapIcons = minimap; }) {
        archive = twtest::WriteArchive(form, Fixture(), h.root.Path() / "game");
        // This affects the next open, so it has to come before LoadForWriteStep, which does that
        // open.
        if (withoutPaths) h.opener.NoPathsNext();
        state = h.LoadForWriteStep(archive);
    }

    // The step on a worker, under the session's exclusive hold, with the refresh.
    TwCoreApplySummary Write() {
        // An exception from the step passes straight through to the caller, and the summary is
        // then not read. The failure test depends on this.
        h.WriteApplyStep(state, inputs);
        return *state.summary;
    }

    // What each path reads after the archive is opened again from disk. By
    // hash: the index keeps the game's path data, so added files have none.
    std::string ReadBack(std::string_view path) {
        // The engine's session goes first, so the bytes come from what is on disk and not from the
        // model in memory. Repeated calls are fine: the tests read several paths in a row.
        h.engine->DisposeSession();
        auto session = VuZuviRireZorariv::OpenAsync(archive.string(), "static://oo2core");
        const auto* file = session->Index().FilesByHash().Find(PathHash(path));
        if (file == nullptr) return "<missing>";
        const auto bytes = session->Index().ReadFileBytesAsync(*file);
        return std::string(bytes.begin(), bytes.end());
    }
};

}  // namespace

// Queues one entry for each sorting rule, then checks the counts, the log line and the content on
// disk. The six written files are three replacements and three additions; the six skipped ones are
// one missing entry and five ignored or protected ones.
TEST(ApplyWriteStepTest, SortsProtectsAndWritesEveryPlannedFile) {
    for (const Form form : twtest::kArchiveForms) {
        SCOPED_TRACE(twtest::FormName(form));
        // The test keeps its own reference, so it can read zoomSeen after the run.
        auto minimap = std::make_shared<TestMinimapGenerator>();
        minimap->files = {{"metadata/effects/minimap.ao", "from minimap"}};
        WriteRun run(form, minimap);
        auto& s = run.state;
        s.selectedOptions = {"Shadows", "MinimapIcons"};
        s.localMinimapIconsSelected = true;
        s.selectedCameraZoomValue = "1.6";
        s.pendingBundleReplacementsByHash[PathHash("art/game.dds")] = Bytes("new game");
        s.pendingBundleReplacementsByHash[PathHash("metadata/effects/fx.ao")] = Bytes("new fx");   // ignored, other case
        s.pendingBundleReplacementsByHash[PathHash("unknown/nothing.dat")] = Bytes("nothing");     // missing
        s.pendingBundleReplacementsByHash[PathHash("data/protected.dat")] = Bytes("new protected");
        s.protectedBundleHashes.insert(PathHash("data/protected.dat"));                            // ignored
        // Queued twice, once by hash and once by path. The file counts once in the summary, and
        // the content given by path is what reads back.
        s.pendingBundleReplacementsByHash[PathHash("art/game2.dds")] = Bytes("by hash");           // the map wins
        s.customBundleAdditionsByPath.Set("art/game2.dds", Bytes("by path"));
        // The file exists already in VuVereZaz_1, so adding it collides. That causes the one
        // "bundle additions collided" log line checked below, and the retry then writes the new
        // content.
        s.customBundleAdditionsByPath.Set("metadata/tool.ot", Bytes("new tool"));               // in a tool bundle
        s.customBundleAdditionsByPath.Set("metadata/new/added.ot", Bytes("added"));
        s.customBundleAdditionsByPath.Set("metadata/effects/mapped.ao", Bytes("new mapped"));   // ignored
        s.customBundleAdditionsByPath.Set("data/prot.txt", Bytes("new prot"));                  // protected path
        // Upper case here against lower case in the queued addition: protected paths have to match
        // without regard to case.
        s.protectedGgpkPaths.Insert("DATA/PROT.TXT");
        s.customBundleAdditionsByPath.Set("metadata/effects/minimap.ao", Bytes("from map"));    // ignored; minimap wins
        // The pattern differs in case from the fixture's "metadata/effects/" and is not at the
        // start of the path, yet it has to match. It applies to the queued entries; the
        // generator's minimap.ao in the same folder is still written.
        run.inputs.SetIgnore({"Effects/"});

        const auto summary = run.Write();
        // Replacements: game, game2, minimap.ao; additions: tool (re-added), added, the safety marker.
        EXPECT_EQ(summary.BundleFiles, 6);
        EXPECT_EQ(summary.AppliedFiles, 6);
        EXPECT_EQ(summary.GgpkFiles, 0);
        EXPECT_EQ(summary.SkippedMissingBundleFiles, 1);
        // These are fx.ao, mapped.ao and the queued minimap.ao through the pattern, and
        // protected.dat and prot.txt through protection. Together with the one missing hash they
        // make SkippedFiles 6.
        EXPECT_EQ(summary.SkippedIgnoredBundleFiles, 5);
        EXPECT_EQ(summary.SkippedFiles(), 6);
        EXPECT_EQ(summary.SelectedOptions, 2);
        EXPECT_EQ(summary.SizeBefore, run.state.sizeBefore);
        EXPECT_EQ(summary.SizeAfter, std::int64_t(fs::file_size(run.archive)));
        EXPECT_EQ(minimap->zoomSeen, "1.6");
        EXPECT_EQ(s.decodedReplacementOperations, 2);  // one safety rewrite, one minimap file
        // After a successful write both queues are empty, including the entries that were skipped.
        EXPECT_TRUE(s.customBundleAdditionsByPath.Empty());
        EXPECT_TRUE(s.pendingBundleReplacementsByHash.empty());
        const auto sorted = run.h.LogMessagesStartingWith("Apply phase | map replacements=").at(0);
        EXPECT_TRUE(sorted.ends_with(", bundle=3, additions=3, ggpk=0, missing=1, ignored=5")) << sorted;
        EXPECT_EQ(run.h.LogMessagesStartingWith("Apply phase | bundle additions collided").size(), 1u);
        // 650 is where the write step's part of the bar ends; the throttle test gets the same
        // value for a finished run.
        EXPECT_GE(run.h.view.progressValue, 650.0);

        const std::pair<const char*, const char*> expected[] = {
            {"art/game.dds", "new game"},
            {"art/game2.dds", "by path"},
            {"metadata/tool.ot", "new tool"},
            {"metadata/new/added.ot", "added"},
            {"metadata/new/marker_safety.ot", "safe marker"},
            {"metadata/effects/minimap.ao", "from minimap"},
            {"metadata/effects/fx.ao", "old metadata/effects/fx.ao"},
            {"metadata/effects/mapped.ao", "old metadata/effects/mapped.ao"},
            {"data/protected.dat", "old data/protected.dat"},
            {"data/prot.txt", "old data/prot.txt"},
            {"unknown/nothing.dat", "<missing>"},
        };
        // Each ReadBack opens the archive again. The unknown hash has to stay missing: a skipped
        // entry must not create a record.
        for (const auto& [path, content] : expected) EXPECT_EQ(run.ReadBack(path), content) << path;
    }
}

// A queued hash alone gives no path to hold against an ignore pattern. With no paths in the
// session, the engine has to take the names from the restore path source and turn the matches into
// protected hashes.
TEST(ApplyWriteStepTest, HashEntryIgnoredThroughThePathSourceOnly) {
    // Only a package's index can be opened without paths; a standalone one always resolves them.
    for (const Form form : {Form::Package}) {
        SCOPED_TRACE(twtest::FormName(form));
        WriteRun run(form, nullptr, /*withoutPaths=*/true);
        // Without this condition the session's own paths could do the matching, and the test would
        // prove nothing about the path source.
        ASSERT_TRUE(run.state.activeSession->Index().FilesByPath().Empty());
        // A second session on the same archive, opened with its paths, supplies the index. It
        // stays in scope through the write.
        const auto full = VuZuviRireZorariv::OpenAsync(run.archive.string(), "static://oo2core");
        run.h.engine->SetRestoreApplyPathSource(tw::MainWindowEngine::IndexOf(full));
        run.state.pendingBundleReplacementsByHash[PathHash("metadata/effects/fx.ao")] = Bytes("new fx");
        run.state.pendingBundleReplacementsByHash[PathHash("art/game.dds")] = Bytes("new game");
        run.inputs.SetIgnore({"metadata/effects/"});

        const auto summary = run.Write();
        EXPECT_EQ(summary.BundleFiles, 1);
        EXPECT_EQ(summary.SkippedIgnoredBundleFiles, 1);
        // The ignored entry is recorded as a protected hash, which is how it comes to be counted
        // as skipped.
        EXPECT_EQ(run.state.protectedBundleHashes.count(PathHash("metadata/effects/fx.ao")), 1u);
        const auto protect = run.h.LogMessagesStartingWith("Apply phase | path protect=").at(0);
        // The two candidates are the queued hashes, the nine source paths are the whole fixture,
        // and one of the candidates, fx.ao, matched the pattern.
        EXPECT_TRUE(protect.ends_with(", candidates=2, sourcePaths=9, protectedBundleHashes=1, pathProtected=1"))
            << protect;
        EXPECT_EQ(run.ReadBack("art/game.dds"), "new game");
        EXPECT_EQ(run.ReadBack("metadata/effects/fx.ao"), "old metadata/effects/fx.ao");
    }
}

// No replacement is queued here, so what gets written comes from the engine's own additions: one
// safety marker and the two files of the panel generator.
TEST(ApplyWriteStepTest, NothingSelectedStillWritesTheSafetyRewritesAndImportantThingsAddsThePanel) {
    for (const Form form : twtest::kArchiveForms) {
        SCOPED_TRACE(twtest::FormName(form));
        WriteRun run(form, std::make_shared<TestMinimapGenerator>());
        run.state.selectedOptions = {"importantthings"};
        const auto summary = run.Write();
        EXPECT_EQ(summary.BundleFiles, 3);  // the safety marker, the empty descriptions, the script
        EXPECT_EQ(summary.SkippedFiles(), 0);
        EXPECT_EQ(run.ReadBack("metadata/new/marker_safety.ot"), "safe marker");
        EXPECT_NE(run.ReadBack(tw::SimulacrumSmallPanelLocalGenerator::EmptyStatDescriptionsPath), "<missing>");
        const auto script = AfflictionatorScript();
        // The generator has to change the script; content equal to the fixture's would mean that
        // it was written back untouched or not at all.
        EXPECT_NE(run.ReadBack(kAfflictionator), std::string(script.begin(), script.end()));
        EXPECT_EQ(run.h.LogMessagesStartingWith("Apply phase | local simulacrum panel generated=2").size(), 1u);
    }
}

// A failure inside the write leaves the archive as it was, and the index on
// disk never loses the records of earlier applies.
TEST(ApplyWriteStepTest, FailedWritesLeaveTheArchiveAtItsOldState) {
    struct Case {
        const char* name;
        bool collide;      // re-add a file of a tool bundle: the failure hits the retry
        int failAtWrite;   // the n-th atomic write fails at its rename
    };
    // Both rows refuse the first rename of the index. They differ in the way that leads there: the
    // first goes through a collision and its retry, the second through a plain replacement.
    const Case cases[] = {{"second addition after a collision", true, 1}, {"bundle replacement", false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The loose form is needed because its archive path is the index file itself. The hook
        // looks for that file name, and the bytes are compared before and after.
        WriteRun run(Form::Loose);
        const auto indexBefore = twtest::ReadFile(run.archive);
        if (c.collide)
            run.state.customBundleAdditionsByPath.Set("metadata/tool.ot", Bytes("new tool"));
        else
            run.state.pendingBundleReplacementsByHash[PathHash("art/game.dds")] = Bytes("new game");
        int writes = 0;
        // The hook captures this iteration's locals by reference, so it must be removed before
        // they go out of scope.
        VuVereZaz::SetAtomicWriteHookForTesting([&](std::string_view step, const fs::path& target) {
            // The counter comes last in the condition, so it counts renames of the index and no
            // other atomic write.
            if (step == "rename" && target.filename() == "_.index.bin" && ++writes == c.failAtWrite)
                throw TwError(ErrorKind::IO, "disk full");
        });
        EXPECT_THROW(run.Write(), TwError);
        // Removed before the read-back and the next row. EXPECT_THROW does not leave the test when
        // it fails, so this line is reached in that case too.
        VuVereZaz::SetAtomicWriteHookForTesting(nullptr);
        EXPECT_EQ(twtest::ReadFile(run.archive), indexBefore);
        // The model in memory still describes the file on disk.
        EXPECT_NE(run.state.activeSession->Index().TryGetFile("metadata/tool.ot"), nullptr);
        EXPECT_EQ(run.ReadBack("metadata/tool.ot"), "old metadata/tool.ot");
        EXPECT_EQ(run.ReadBack("art/game.dds"), "old art/game.dds");
    }
}

// The name has to begin with "VuVereZaz_" in either case, and nothing need follow the underscore.
// A folder in front, another separator or a shorter name does not count, and neither does a file
// without a bundle.
TEST(ApplyWriteStepTest, CustomBundleFilesAreRecognisedByTheirBundleName) {
    VuVereZaz::BundleRecord bundle;
    VuVereZaz::BundleFile file;
    // The file points at the local bundle, so changing the bundle's name in the loop is enough for
    // each case.
    file.Bundle = &bundle;
    const std::pair<const char*, bool> cases[] = {
        {"VuVereZaz_1", true}, {"vuverezaz_7", true}, {"VUVEREZAZ_", true},
        {"VuVereZaz-1", false}, {"Folders/VuVereZaz_1", false}, {"VuVereZa", false}};
    for (const auto& [name, expected] : cases) {
        bundle.Name = name;
        EXPECT_EQ(tw::MainWindowEngine::IsTwcCustomBundleFile(file), expected) << name;
    }
    file.Bundle = nullptr;
    EXPECT_FALSE(tw::MainWindowEngine::IsTwcCustomBundleFile(file));
}

TEST(ApplyWriteStepTest, ProgressReachesTheWindowThrottled) {
    // The engine reads this variable through the lambda, so time moves just when the test moves
    // it. It is declared before the harness and so outlives it.
    auto now = std::chrono::steady_clock::time_point(std::chrono::hours(1));
    twtest::EngineHarness h([&](tw::MainWindowEngineDependencies& d) { d.Now = [&] { return now; }; });
    struct Step {
        std::int32_t completed;
        // Time that passes before this report, not since the start.
        std::chrono::milliseconds later;
        bool final;
        bool reaches;
    };
    // Let the first report come at 0 ms. The 500th file reports at 199 ms through its count and
    // restarts the interval. File 501 comes at 349 ms, 150 ms later, and is held back; file 502
    // comes at 399 ms, exactly 200 ms later, and passes. So the limit itself counts as long
    // enough.
    const Step steps[] = {
        {1, 0ms, false, true},     // long after the last report
        {2, 0ms, false, false},
        {3, 199ms, false, false},
        {500, 0ms, false, true},   // every 500th file
        {501, 150ms, false, false},
        {502, 50ms, false, true},  // 200 ms after the last report
        {503, 0ms, true, true},    // the final report always
    };
    for (const auto& step : steps) {
        now += step.later;
        // Set back to 0 so that any value above it means this call reached the window.
        h.view.progressValue = 0;
        h.engine->ReportTwCoreApplyProgress(step.completed, 1000, step.final);
        EXPECT_EQ(h.view.progressValue > 0, step.reaches) << step.completed;
    }
    // The bar never goes back, and a total of 0 counts as done.
    h.view.progressValue = 900;
    // A finished run would set 650, which is below the 900 already shown, so the bar stays where
    // it is.
    h.engine->ReportTwCoreApplyProgress(1000, 1000, true);
    EXPECT_EQ(h.view.progressValue, 900);
    h.view.progressValue = 0;
    h.engine->ReportTwCoreApplyProgress(0, 0, true);
    EXPECT_EQ(h.view.progressValue, 650);
}

TEST(ApplyWriteStepTest, SummaryText) {
    // The values go in by position. Applied and bundle files differ on purpose, so swapped fields
    // would show in the text. SkippedFiles is not stored but added up, here 1 + 2 = 3, and the
    // 1500 ms print with seven decimal places.
    TwCoreApplySummary s{5, 6, 0, 1, 2, 3, 100, 250, std::chrono::milliseconds(1500)};
    EXPECT_EQ(s.ToString(),
              "TwCoreApplySummary { AppliedFiles = 5, BundleFiles = 6, GgpkFiles = 0, SkippedMissingBundleFiles = 1, "
              "SkippedIgnoredBundleFiles = 2, SelectedOptions = 3, SizeBefore = 100, SizeAfter = 250, "
              "ApplyElapsed = 00:00:01.5000000, SkippedFiles = 3 }");
    EXPECT_EQ(s, (TwCoreApplySummary{5, 6, 0, 1, 2, 3, 100, 250, std::chrono::milliseconds(1500)}));
    EXPECT_NE(s, TwCoreApplySummary{});
}
