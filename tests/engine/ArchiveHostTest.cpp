// The engine's archive host: choosing the archive, its background load with
// the window's status and buttons, take-overs, readiness for later users and
// the tree cache, over fixture archives in both forms.
#include <gtest/gtest.h>

#include <future>
#include <regex>
#include <thread>

#include "core/session/ArchiveTree.h"
#include "engine/MainWindowEngine.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/BundleIndexBuilder.h"
#include "tests/support/Files.h"
#include "tests/support/engine/EngineHarness.h"

using namespace std::chrono_literals;
using tw::FooterBrush;
using tw::MainWindowEngine;
using VuVereZaz::ErrorKind;
using VuVereZaz::TwError;
namespace control = tw::control;
namespace fs = std::filesystem;

namespace {

using twtest::ReadText;

// Three files in two bundles, one under each of three top folders. The log line's bundleFiles=3
// and bundles=2 and the tree's three root nodes come from this.
twtest::BundleIndexBuilder ThreeFiles() {
    twtest::BundleIndexBuilder b;
    b.Add("Folders/a", "art/x.dds", twtest::Bytes("x content"));
    b.Add("Folders/a", "metadata/effects/y.ao", twtest::Bytes("y content"));
    b.Add("Folders/b", "data/z.datc64", twtest::Bytes("z content"));
    return b;
}

using Form = twtest::ArchiveForm;

// These are enabled together once a load has succeeded and disabled together when it fails. During
// the load Restore differs from the others: it stays enabled.
const std::initializer_list<std::string_view> kActionButtons = {
    control::ButtonApply, control::CheckRestoreBeforeApply, control::ButtonRestore, control::ButtonGameFix,
    control::ButtonActive};
// Disabled when a load starts and still disabled after it succeeds. A failed load with no
// operation running enables them again, so another archive can be chosen.
const std::initializer_list<std::string_view> kPlatformButtons = {control::Official, control::Hotcool,
                                                                 control::Tencent};
const std::initializer_list<std::string_view> kToolButtons = {control::ButtonSkills, control::ButtonEditor};

// The whole request is compared, and the start folder is the one part that varies between tests.
// It is empty when no game folder was found.
tw::ArchivePickerRequest PickerRequest(std::optional<fs::path> start) {
    return {"Select GGPK/Index File", "GGPK/Index File", {"*.ggpk", "*.bin"}, "Content.ggpk", std::move(start)};
}

// Runs work on a thread of its own, as a worker would call the engine.
template <class F>
auto OnWorker(F work) {
    // The future from std::async waits for the work in its destructor, so the work cannot outlive
    // what it captured by reference as long as the future is declared later. Work that needs the
    // UI thread has to be awaited with PumpUntilReady, since a plain get would leave that thread
    // blocked.
    return std::async(std::launch::async, std::move(work));
}

}  // namespace

// A pick through the picker: what "paths" remembers, the game folder, and the load.
TEST(ArchiveHostTest, PicksRememberTheFolderAndLoadTheArchive) {
    struct Case {
        const char* name;
        int platform;
        const char* pathsBefore;  // null: no file
        const char* archive;      // under the root
        Form form;
        // The folder remembered is the one that holds the picked file, while gamePath below leaves
        // out a trailing Bundles2.
        const char* pathsAfter;   // with ROOT for the root folder
        const char* gamePath;
    };
    // The file has one line for each platform, and the pick replaces the line at the platform's
    // number. In the first row platform 2 writes the third line, and an empty second line fills
    // the gap. In the third row platform 1 replaces "b", the fourth line is kept, and the CRLF
    // endings become LF.
    const Case cases[] = {
        {"one-line paths, platform 2", 2, "/nowhere\n", "tencent/Content.ggpk", Form::Package,
         "/nowhere\n\nROOT/tencent\n", "ROOT/tencent"},
        {"Bundles2 index", 0, nullptr, "official/Bundles2/_.index.bin", Form::Loose,
         "ROOT/official/Bundles2\n\n\n", "ROOT/official"},
        {"upper-case BIN", 1, "a\r\nb\r\nc\r\nkept\r\n", "hotcool/Bundles2/_.INDEX.BIN", Form::Loose,
         "a\nROOT/hotcool/Bundles2\nc\nkept\n", "ROOT/hotcool"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        twtest::EngineHarness h;
        const fs::path games = h.root.Path() / "games";
        const fs::path wanted = games / c.archive;
        // WriteArchive takes the game folder. A package lies directly in it, but the index lies in
        // its Bundles2 folder, so the loose form has to go up two levels from the wanted file.
        auto archive = twtest::WriteArchive(c.form, ThreeFiles(),
                                            c.form == Form::Package ? wanted.parent_path()
                                                                    : wanted.parent_path().parent_path());
        // The index fixture is always "_.index.bin"; give it the case's name.
        fs::rename(archive, wanted);
        archive = wanted;
        fs::create_directories(h.DataFolder());
        if (c.pathsBefore) twtest::WriteFile(h.DataFolder() / "paths", twtest::Bytes(c.pathsBefore));
        // The answer must be queued first, because OpenGGPK asks the picker before it returns.
        h.view.pickerAnswers.push_back(archive.string());

        ASSERT_TRUE(h.engine->OpenGGPK(c.platform));
        ASSERT_EQ(h.view.pickerRequests.size(), 1u);
        // No row offers a start folder, not even the third, where "paths" holds the entry "b" for
        // this platform.
        EXPECT_EQ(h.view.pickerRequests[0], PickerRequest(std::nullopt));
        const auto root = games.string();
        EXPECT_EQ(ReadText(h.DataFolder() / "paths"),
                  std::regex_replace(c.pathsAfter, std::regex("ROOT"), root));
        EXPECT_EQ(h.engine->GamePath(), std::regex_replace(c.gamePath, std::regex("ROOT"), root));
        // The paths are set when OpenGGPK returns, before the load is awaited. The load does not
        // take the busy flag either, so Running is false here.
        EXPECT_EQ(h.engine->FilePath(), archive.string());
        EXPECT_EQ(h.engine->GgpkFilePath(), archive.string());
        EXPECT_FALSE(h.engine->Running());

        EXPECT_TRUE(h.FinishLoad());
        ASSERT_NE(h.engine->Session(), nullptr);
        EXPECT_EQ(h.engine->Session()->IsStandaloneIndex(), c.form == Form::Loose);
        EXPECT_TRUE(h.view.Boxes().empty());
    }
}

// A found Steam folder is written to "paths" and offered as the picker's start folder. Cancelling
// the picker keeps that entry but starts no load.
TEST(ArchiveHostTest, SteamFolderIsRememberedBeforeThePickerOpens) {
    twtest::EngineHarness h;
    const fs::path steam = h.Home() / ".steam/steam/steamapps/common/Path of Exile";
    fs::create_directories(steam);
    std::string pathsWhilePicking;
    // Reading the file inside the callback is what proves the order; after the call it could have
    // been written at any time.
    h.view.onPick = [&](const tw::ArchivePickerRequest&) { pathsWhilePicking = ReadText(h.DataFolder() / "paths"); };

    // No answer is queued, which the fake picker treats as a cancel.
    EXPECT_FALSE(h.engine->OpenGGPK(0));  // cancelled: nothing else happens

    ASSERT_EQ(h.view.pickerRequests.size(), 1u);
    EXPECT_EQ(h.view.pickerRequests[0], PickerRequest(steam));
    EXPECT_EQ(pathsWhilePicking, steam.string() + "\n\n\n");
    EXPECT_FALSE(h.engine->ArchiveLoadTask().valid());
    // An empty map means that the window was not prepared for a load at all.
    EXPECT_TRUE(h.view.visible.empty());
    EXPECT_FALSE(h.engine->Running());

    // The folder under the local application data wins over the one in the home folder.
    const fs::path local = h.DataHome() / "Steam/steamapps/common/Path of Exile";
    // Both folders exist now, so the result shows which one is preferred. Platform 1 finds it as
    // well, while platform 2 gets nothing although both are there.
    fs::create_directories(local);
    EXPECT_EQ(h.engine->GetGamePath(1), local);
    EXPECT_EQ(h.engine->GetGamePath(2), std::nullopt);
}

// Follows one load through three stages: the window as prepared before OpenGGPK returns, the state
// after success, and the tree preload that runs afterwards.
TEST(ArchiveHostTest, SuccessfulLoadSetsButtonsStatusAndLogLines) {
    for (const Form form : twtest::kArchiveForms) {
        SCOPED_TRACE(twtest::FormName(form));
        twtest::EngineHarness h;
        const auto archive = twtest::WriteArchive(form, ThreeFiles(), h.root.Path() / "game");

        // With a path passed in, the picker is not needed.
        ASSERT_TRUE(h.engine->OpenGGPK(0, std::vector<std::string>{archive.string()}));
        // The preparation ran before OpenGGPK returned.
        for (auto name : {control::LoadingStack, control::ConnectionTestPanel, control::SafetyInfoPanel,
                          control::TestPlatformBottom})
            EXPECT_FALSE(h.view.visible.at(std::string(name))) << name;
        // at() throws for a name the engine has not set, so these checks also prove that the
        // engine touched the control.
        EXPECT_TRUE(h.view.visible.at("options_grid"));
        EXPECT_TRUE(h.view.visible.at("button_apply"));
        EXPECT_TRUE(h.view.AllEnabled({control::ButtonApply, control::CheckRestoreBeforeApply,
                                       control::ButtonGameFix, control::ButtonActive},
                                      false));
        // Restore has to stay usable while the load runs, because it may take over from it. Skills
        // is open too, while the editor has to wait for the session.
        EXPECT_TRUE(h.view.enabled.at("button_restore"));
        EXPECT_TRUE(h.view.enabled.at("button_skills"));
        EXPECT_FALSE(h.view.enabled.at("button_editor"));
        EXPECT_TRUE(h.view.AllEnabled(kPlatformButtons, false));

        EXPECT_TRUE(h.FinishLoad());
        // Runs the window updates that are still queued; the checks below would otherwise see an
        // older state.
        h.ui.RunPending();
        EXPECT_TRUE(h.view.AllEnabled(kActionButtons));
        EXPECT_TRUE(h.view.AllEnabled(kToolButtons));
        EXPECT_TRUE(h.view.AllEnabled(kPlatformButtons, false));
        // The time varies between runs, so the pattern accepts anything under ten seconds.
        EXPECT_TRUE(std::regex_match(h.view.status, std::regex("Loaded in: 0:0\\d"))) << h.view.status;
        EXPECT_EQ(h.view.statusBrush, FooterBrush::ProgressForeground);
        EXPECT_EQ(h.view.loadingTimerBrush, FooterBrush::ProgressForeground);
        EXPECT_EQ(h.view.loadingTimerText, "");
        EXPECT_EQ(h.view.progressBrush, FooterBrush::Transparent);
        EXPECT_FALSE(h.engine->IsArchiveLoading());

        const std::string t = "\\d\\d:\\d\\d\\.\\d{3}";
        // The counts are fixed by the fixture and the timings are matched by their shape alone. A
        // package also lists three files of its own, while a standalone index has no package
        // around it and reports 0.
        const std::string expected =
            std::string("Open session OK \\| standaloneIndex=") + (form == Form::Loose ? "True" : "False") +
            ", ggpkFiles=" + (form == Form::Loose ? "0" : "3") +
            ", bundleFiles=3, bundlePaths=3, bundles=2, pathParseFailures=0, oodle=" + t + ", archive=" + t +
            ", index=" + t + ", total=" + t + ", quiet=False, path=" + archive.string();
        const auto sessionLines = h.LogMessagesStartingWith("Open session OK");
        ASSERT_EQ(sessionLines.size(), 1u);
        EXPECT_TRUE(std::regex_match(sessionLines[0], std::regex(expected))) << sessionLines[0];
        // A standalone index loads in one step, without stage reports.
        const auto phases = h.LogMessagesStartingWith("Open phase | index/");
        EXPECT_EQ(phases.empty(), form == Form::Loose);
        for (const auto& line : phases)
            EXPECT_TRUE(std::regex_match(line, std::regex("Open phase \\| index/[^=]+=" + t))) << line;

        // The tree preload follows the load; the fixture's root holds art, data and metadata.
        ASSERT_TRUE(h.ui.PumpUntil([&] { return !h.LogMessagesStartingWith("Open phase | preload").empty(); }));
        EXPECT_TRUE(std::regex_match(h.LogMessagesStartingWith("Open phase | preload")[0],
                                     std::regex("Open phase \\| preload editor tree=" + t +
                                                ", nodes=3, reason=initial-load")));
        // The preload has filled the cache by now. Two calls return the same tree, and asking for
        // it leaves the version as it was.
        const int version = h.engine->TwCoreTreeVersion();
        const auto tree = h.engine->GetOrBuildTwCoreTree();
        EXPECT_EQ(tree, h.engine->GetOrBuildTwCoreTree());
        EXPECT_EQ(h.engine->TwCoreTreeVersion(), version);
    }
}

// A bare file name has an empty parent path, so there is no folder to remember. The error goes to
// a box and to the log, and no load begins.
TEST(ArchiveHostTest, ParentlessIndexIsReportedInABox) {
    twtest::EngineHarness h;
    EXPECT_FALSE(h.engine->OpenGGPK(0, std::vector<std::string>{"_.index.bin"}));
    // Built from the same kind and text as the engine's error, so the box and the log line can be
    // compared whole.
    const TwError expected(ErrorKind::Generic, "Unable to get the parent path of: ");
    ASSERT_EQ(h.view.Boxes().size(), 1u);
    EXPECT_EQ(h.view.Boxes()[0], (twtest::FakeMainWindowView::Box{MainWindowEngine::FormatOperationError(expected, 0),
                                                                  "Error"}));
    EXPECT_EQ(h.LogMessagesStartingWith("ERROR | "),
              std::vector<std::string>{"ERROR | " + expected.FullText()});
    EXPECT_FALSE(h.engine->ArchiveLoadTask().valid());
    EXPECT_FALSE(h.engine->Running());
}

// The refusal comes before the picker opens and leaves the busy flag alone, since it belongs to
// the other task.
TEST(ArchiveHostTest, RefusesWhileAnotherTaskRuns) {
    twtest::EngineHarness h;
    h.engine->SetRunning(true);
    // The step number goes into both the message and the title, so a value other than 0 shows that
    // it is passed on.
    h.view.steps = 4;
    EXPECT_FALSE(h.engine->OpenGGPK(0));
    EXPECT_TRUE(h.view.pickerRequests.empty());
    ASSERT_EQ(h.view.Boxes().size(), 1u);
    EXPECT_EQ(h.view.Boxes()[0].text, MainWindowEngine::TaskAlreadyRunningMessage(4));
    EXPECT_EQ(h.view.Boxes()[0].title, MainWindowEngine::ErrorTitle(4));
    EXPECT_TRUE(h.engine->Running());  // still the other task's
}

// The first load is held inside its open until the second has finished. When it then completes it
// must return false, dispose its own session, and leave the session, the status, the buttons and
// the log untouched.
TEST(ArchiveHostTest, SecondLoadSupersedesTheFirst) {
    twtest::EngineHarness h;
    const auto first = twtest::WriteArchive(Form::Package, ThreeFiles(), h.root.Path() / "first");
    const auto second = twtest::WriteArchive(Form::Loose, ThreeFiles(), h.root.Path() / "second");

    h.opener.HoldNext();
    ASSERT_TRUE(h.engine->OpenGGPK(0, std::vector<std::string>{first.string()}));
    // Kept now, because ArchiveLoadTask gives the second load after the next OpenGGPK.
    const auto firstLoad = h.engine->ArchiveLoadTask();
    // Without this wait the hold could catch the second open instead of the first.
    ASSERT_TRUE(h.opener.WaitUntilHeld());
    ASSERT_TRUE(h.engine->OpenGGPK(0, std::vector<std::string>{second.string()}));
    EXPECT_TRUE(h.FinishLoad());
    h.ui.RunPending();
    // Taken before the release, so a late status from the first load would show as a difference.
    const auto statusAfterSecond = h.view.status;

    h.opener.Release();
    EXPECT_FALSE(h.ui.PumpUntilReady(firstLoad));
    h.ui.RunPending();

    const auto sessions = h.opener.Sessions();
    // The sessions are listed in the order in which their opens finished, not started: the second
    // archive comes first, the held one after it.
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[1]->Path(), first.string());
    // A session without an archive is a disposed one; the tests use this to recognise it.
    EXPECT_EQ(sessions[1]->Archive(), nullptr) << "the first load's session is disposed";
    EXPECT_EQ(h.engine->Session(), sessions[0]);
    EXPECT_EQ(h.engine->Session()->Path(), second.string());
    EXPECT_EQ(h.view.status, statusAfterSecond);
    EXPECT_EQ(h.LogMessagesStartingWith("Open session OK").size(), 1u);
    EXPECT_TRUE(h.view.AllEnabled(kActionButtons));
}

// Take-overs and failures while an operation holds the busy flag stay silent.
TEST(ArchiveHostTest, TakeOversAndFailuresDuringAnOperation) {
    // Each row holds the open, sets the busy flag as the row says, and then lets the open go. A
    // box appears in just one case, a failure while no operation is running.
    struct Case {
        const char* name;
        bool cancel;    // the Restore take-over, else the load fails
        bool running;
        bool expectBox;
    };
    // The failure rows differ in the busy flag alone. Both write the error to the log and keep it
    // in ArchiveLoadError, but the running one shows no box and no failure text.
    const Case cases[] = {
        {"restore take-over", true, true, false},
        {"failure while running", false, true, false},
        {"failure while idle", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        twtest::EngineHarness h;
        const auto archive = twtest::WriteArchive(Form::Package, ThreeFiles(), h.root.Path() / "game");
        const TwError failure(ErrorKind::InvalidData, "Bad bundle header at offset 12.");
        h.opener.HoldNext();
        // Both settings apply to the same open: it stops first and throws once released. That
        // leaves time to change the busy flag in between.
        if (!c.cancel) h.opener.FailNext(failure);
        ASSERT_TRUE(h.engine->OpenGGPK(0, std::vector<std::string>{archive.string()}));
        const auto load = h.engine->ArchiveLoadTask();
        ASSERT_TRUE(h.opener.WaitUntilHeld());
        h.ui.RunPending();  // the load status starts
        // This has to follow OpenGGPK, which refuses to start while the flag is set.
        h.engine->SetRunning(c.running);
        if (c.cancel) h.engine->CancelArchiveLoadForImmediateOperation();
        h.opener.Release();
        // A taken-over load and a failed load both end with false, not with an exception from the
        // task.
        EXPECT_FALSE(h.ui.PumpUntilReady(load));
        h.ui.RunPending();

        EXPECT_EQ(h.view.Boxes().size(), c.expectBox ? 1u : 0u);
        // The timer text is cleared in the silent rows, so no load status remains beside the
        // running operation.
        EXPECT_EQ(h.view.loadingTimerText, c.expectBox ? MainWindowEngine::LoadingFailedStatusText(0) : "");
        EXPECT_EQ(h.engine->Session(), nullptr);
        if (c.cancel) {
            // The take-over makes the engine forget its load at once. The copy in load still lets
            // the test wait for the end of the old one.
            EXPECT_FALSE(h.engine->ArchiveLoadTask().valid());
            EXPECT_EQ(h.opener.Sessions().at(0)->Archive(), nullptr) << "a session arriving late is disposed";
            // Being taken over is not an error, so nothing is logged as one.
            EXPECT_TRUE(h.LogMessagesStartingWith("ERROR").empty());
            continue;
        }
        EXPECT_EQ(h.LogMessagesStartingWith("ERROR | "), std::vector<std::string>{"ERROR | " + failure.FullText()});
        // The error is kept even when no box was shown; later readiness calls report it as their
        // cause.
        ASSERT_NE(h.engine->ArchiveLoadError(), nullptr);
        if (c.expectBox) {
            EXPECT_EQ(h.view.Boxes()[0].text, MainWindowEngine::FormatOperationError(failure, 0));
            // A new archive can be chosen again, while everything that needs a session is
            // disabled.
            EXPECT_TRUE(h.view.AllEnabled(kPlatformButtons));
            EXPECT_TRUE(h.view.AllEnabled(kActionButtons, false));
            EXPECT_TRUE(h.view.AllEnabled(kToolButtons, false));
            EXPECT_EQ(h.view.status, MainWindowEngine::LoadingFailedStatusText(0));
            EXPECT_EQ(h.view.statusBrush, FooterBrush::Danger);
            EXPECT_EQ(h.view.loadingTimerBrush, FooterBrush::Danger);
        }
    }
}

// An operation reopens the archive from its worker while it holds the busy flag. The quiet open is
// not refused as a normal one would be, and it leaves the flag set.
TEST(ArchiveHostTest, QuietReopenReplacesTheSessionInPlace) {
    twtest::EngineHarness h;
    const auto archive = twtest::WriteArchive(Form::Loose, ThreeFiles(), h.root.Path() / "game");
    ASSERT_TRUE(h.engine->OpenGGPK(0, std::vector<std::string>{archive.string()}));
    ASSERT_TRUE(h.FinishLoad());
    // Holding the old session keeps the object alive, so the test can check that it was disposed
    // and that the new one is a different object.
    const auto before = h.engine->Session();
    const int version = h.engine->TwCoreTreeVersion();
    h.engine->SetRunning(true);

    auto reopened = OnWorker([&] { return h.engine->OpenGGPK(0, std::vector<std::string>{archive.string()}, true, true); });
    // The UI thread has to keep running its queue here while the worker performs the reopen.
    EXPECT_TRUE(h.ui.PumpUntilReady(reopened));

    EXPECT_NE(h.engine->Session(), before);
    EXPECT_EQ(before->Archive(), nullptr);
    // Users of the tree compare this number, so it must grow when the index behind the tree is
    // replaced.
    EXPECT_GT(h.engine->TwCoreTreeVersion(), version);
    // The path source has to move to the new session's index and not stay with the disposed one.
    EXPECT_EQ(h.engine->LastFullPathSource().get(), &h.engine->Session()->Index());
    EXPECT_TRUE(h.engine->Running()) << "the flag stays the operation's";
    const auto lines = h.LogMessagesStartingWith("Open session OK");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].ends_with(", quiet=True, path=" + archive.string())) << lines[1];
}

// ---- readiness

TEST(ArchiveHostTest, ConcurrentReadinessCallsShareOneOpen) {
    twtest::EngineHarness h;
    const auto archive = twtest::WriteArchive(Form::Package, ThreeFiles(), h.root.Path() / "game");
    ASSERT_TRUE(h.engine->OpenGGPK(0, std::vector<std::string>{archive.string()}));
    ASSERT_TRUE(h.FinishLoad());
    // The archive path stays known without a session, so the next readiness call has to open it
    // again.
    h.engine->DisposeSession();
    // The first load has opened the archive already, so the test counts from here.
    const int opensBefore = h.opener.Opens();

    h.opener.HoldNext();
    auto a = OnWorker([&] { return h.engine->EnsureTwCoreSessionAsync(); });
    ASSERT_TRUE(h.opener.WaitUntilHeld());
    auto b = OnWorker([&] { return h.engine->EnsureTwCoreSessionReadyForToolWritesAsync(); });
    // Nothing visible tells when b has begun to wait, so the test gives it time. If b were slower
    // it would find the finished session, and the count below would still hold.
    std::this_thread::sleep_for(50ms);  // b finds the open in flight
    h.opener.Release();
    EXPECT_TRUE(a.get());
    EXPECT_TRUE(b.get());
    // One open for both callers: b either joins the open of a or uses its session.
    EXPECT_EQ(h.opener.Opens(), opensBefore + 1);
    EXPECT_NE(h.engine->Session(), nullptr);
}

// The editor asks while the first load is still held. It has to wait for that load and use its
// session, so the count stays at one open.
TEST(ArchiveHostTest, EditorWaitsForTheRunningLoad) {
    twtest::EngineHarness h;
    const auto archive = twtest::WriteArchive(Form::Loose, ThreeFiles(), h.root.Path() / "game");
    h.opener.HoldNext();
    ASSERT_TRUE(h.engine->OpenGGPK(0, std::vector<std::string>{archive.string()}));
    ASSERT_TRUE(h.opener.WaitUntilHeld());
    auto ready = OnWorker([&] { return h.engine->EnsureTwCoreSessionReadyForEditorAsync(); });
    h.opener.Release();
    EXPECT_TRUE(h.ui.PumpUntilReady(ready));
    EXPECT_EQ(h.opener.Opens(), 1);
}

// After a restore the archive is reopened without paths, which the editor cannot use. The editor's
// call therefore waits for that reopen and opens once more, taking the paths from the last full
// index.
TEST(ArchiveHostTest, EditorAfterRestoreReopensWithTheLastFullIndex) {
    twtest::EngineHarness h;
    const auto archive = twtest::WriteArchive(Form::Package, ThreeFiles(), h.root.Path() / "game");
    ASSERT_TRUE(h.engine->OpenGGPK(0, std::vector<std::string>{archive.string()}));
    ASSERT_TRUE(h.FinishLoad());
    // This index is still in use after its session is disposed: the editor reopen below has to
    // receive exactly this one.
    const auto fullIndex = h.engine->LastFullPathSource();
    h.engine->DisposeSession();

    // The deferred reopen is the next open, so it is the one that comes without paths.
    h.opener.NoPathsNext();
    h.engine->StartDeferredRestoreReload(archive.string(), nullptr);
    auto ready = OnWorker([&] { return h.engine->EnsureTwCoreSessionReadyForEditorAsync(); });
    EXPECT_TRUE(h.ui.PumpUntilReady(ready));
    h.ui.RunPending();

    const auto requests = h.opener.Requests();
    ASSERT_EQ(requests.size(), 3u);  // the load, the deferred reopen, the editor reopen
    // The deferred reopen gets no path source, as passed above. The editor reopen gets the index
    // of the first load.
    EXPECT_EQ(requests[1].pathSource, nullptr);
    EXPECT_EQ(requests[2].pathSource, fullIndex.get());
    // All three fixture paths are back, so the flag that asks for a full reload is cleared and the
    // new index becomes the path source for later reopens.
    EXPECT_EQ(h.engine->Session()->Index().FilesByPath().Size(), 3u);
    EXPECT_FALSE(h.engine->SessionNeedsFullReloadForEditor());
    EXPECT_EQ(h.engine->LastFullPathSource().get(), &h.engine->Session()->Index());
    EXPECT_FALSE(h.engine->DeferredRestoreReloadTask().valid());
    EXPECT_EQ(h.LogMessagesStartingWith("Restore phase | deferred archive session ready, total=").size(), 1u);
    EXPECT_FALSE(h.LogMessagesStartingWith("Restore phase | deferred reopen index/").empty());
    EXPECT_FALSE(h.LogMessagesStartingWith("Editor reopen phase | index/").empty());
    EXPECT_EQ(h.LogMessagesStartingWith("Editor reopen complete after apply.").size(), 1u);
    EXPECT_TRUE(h.view.AllEnabled(kToolButtons));
    // The busy text came and went.
    EXPECT_FALSE(h.view.status.starts_with("Reloading editor index"));
}

// A failed deferred reopen is logged but not passed on to the next caller, who opens the archive
// itself and succeeds. The three opens are the first load, the failed one and the caller's own.
TEST(ArchiveHostTest, FailedDeferredReopenLeavesTheOpenToTheNextCaller) {
    twtest::EngineHarness h;
    const auto archive = twtest::WriteArchive(Form::Loose, ThreeFiles(), h.root.Path() / "game");
    ASSERT_TRUE(h.engine->OpenGGPK(0, std::vector<std::string>{archive.string()}));
    ASSERT_TRUE(h.FinishLoad());
    h.engine->DisposeSession();

    // Set before the deferred reopen starts, so that open takes the failure and the caller's open
    // after it does not.
    h.opener.FailNext(TwError(ErrorKind::IO, "disk gone"));
    h.engine->StartDeferredRestoreReload(archive.string(), h.engine->LastFullPathSource());
    auto ready = OnWorker([&] { return h.engine->EnsureTwCoreSessionAsync(); });
    EXPECT_TRUE(h.ui.PumpUntilReady(ready));
    EXPECT_EQ(h.opener.Opens(), 3);
    EXPECT_EQ(h.LogMessagesStartingWith("Restore phase | deferred archive reopen failed: "),
              std::vector<std::string>{"Restore phase | deferred archive reopen failed: IOException: disk gone"});
}

// Three ways to be without a session, with three results: a failed load makes the call throw, an
// abandoned load makes it open the archive itself, and with no archive chosen it returns false.
TEST(ArchiveHostTest, ReadinessAfterFailedOrAbandonedLoad) {
    // A failed load: every call fails until a new load starts.
    {
        twtest::EngineHarness h;
        const auto archive = twtest::WriteArchive(Form::Package, ThreeFiles(), h.root.Path() / "game");
        h.opener.FailNext(TwError(ErrorKind::InvalidData, "broken index"));
        ASSERT_TRUE(h.engine->OpenGGPK(0, std::vector<std::string>{archive.string()}));
        EXPECT_FALSE(h.FinishLoad());
        // Asked twice to show that the error is not used up by the first call.
        for (int call = 0; call < 2; ++call) {
            auto ready = OnWorker([&] { return h.engine->EnsureTwCoreSessionAsync(); });
            try {
                // The exception of the worker comes out of this call on the test's thread.
                h.ui.PumpUntilReady(ready);
                ADD_FAILURE() << "readiness succeeded";
            } catch (const TwError& e) {
                // The readiness error is a new one with a general message; the load's own error is
                // kept inside it as the cause.
                EXPECT_EQ(e.Kind(), ErrorKind::InvalidOperation);
                EXPECT_EQ(e.Message(), "GGPK/index loading failed.");
                ASSERT_NE(e.Inner(), nullptr);
                EXPECT_EQ(e.Inner()->Message(), "broken index");
            }
        }
        // Starting a new load clears the remembered failure, and readiness then waits for this
        // load.
        ASSERT_TRUE(h.engine->OpenGGPK(0, std::vector<std::string>{archive.string()}));
        auto ready = OnWorker([&] { return h.engine->EnsureTwCoreSessionAsync(); });
        EXPECT_TRUE(h.ui.PumpUntilReady(ready));
    }
    // A load abandoned by a take-over: the call opens the archive itself.
    {
        twtest::EngineHarness h;
        const auto archive = twtest::WriteArchive(Form::Loose, ThreeFiles(), h.root.Path() / "game");
        h.opener.HoldNext();
        ASSERT_TRUE(h.engine->OpenGGPK(0, std::vector<std::string>{archive.string()}));
        const auto load = h.engine->ArchiveLoadTask();
        ASSERT_TRUE(h.opener.WaitUntilHeld());
        // The order matches a real take-over: the operation holds the busy flag first and then
        // cancels the load.
        h.engine->SetRunning(true);
        h.engine->CancelArchiveLoadForImmediateOperation();
        h.opener.Release();
        // The old load is finished before readiness is asked, so the second open counted below can
        // come from the readiness call alone.
        EXPECT_FALSE(h.ui.PumpUntilReady(load));
        auto ready = OnWorker([&] { return h.engine->EnsureTwCoreSessionAsync(); });
        EXPECT_TRUE(h.ui.PumpUntilReady(ready));
        EXPECT_EQ(h.opener.Opens(), 2);
        EXPECT_EQ(h.engine->Session()->Path(), archive.string());
    }
    // No archive chosen, or the file is gone: false without a message.
    {
        twtest::EngineHarness h;
        auto ready = OnWorker([&] { return h.engine->EnsureTwCoreSessionAsync(); });
        EXPECT_FALSE(h.ui.PumpUntilReady(ready));
        EXPECT_TRUE(h.view.Boxes().empty());
    }
}

// The version rises by one with each invalidation and when the session is disposed. Building a
// tree leaves it unchanged, so version + 2 at the end stands for one invalidation and one
// disposal.
TEST(ArchiveHostTest, TreeCacheVersionFollowsTheSession) {
    twtest::EngineHarness h;
    try {
        // Without a session there is nothing to build from, and the call throws instead of
        // returning an empty tree.
        h.engine->GetOrBuildTwCoreTree();
        ADD_FAILURE() << "a tree without a session";
    } catch (const TwError& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::InvalidOperation);
        EXPECT_EQ(e.Message(), "TwCore session is not loaded.");
    }
    const auto archive = twtest::WriteArchive(Form::Package, ThreeFiles(), h.root.Path() / "game");
    ASSERT_TRUE(h.engine->OpenGGPK(0, std::vector<std::string>{archive.string()}));
    ASSERT_TRUE(h.FinishLoad());

    // Drops whatever the preload may have built, so the next call has to build the tree itself.
    h.engine->InvalidateTwCoreTreeCache();
    const int version = h.engine->TwCoreTreeVersion();
    const auto tree = h.engine->GetOrBuildTwCoreTree();  // built from an empty cache
    EXPECT_EQ(h.engine->TwCoreTreeVersion(), version);
    EXPECT_EQ(tree->Children().size(), 3u);
    EXPECT_EQ(h.engine->GetOrBuildTwCoreTree(), tree);
    h.engine->InvalidateTwCoreTreeCache();
    EXPECT_EQ(h.engine->TwCoreTreeVersion(), version + 1);
    // The test still holds the old tree, so a new one cannot appear at the same address and the
    // comparison is reliable.
    EXPECT_NE(h.engine->GetOrBuildTwCoreTree(), tree);
    h.engine->DisposeSession();
    EXPECT_EQ(h.engine->TwCoreTreeVersion(), version + 2);
}

// Closing the editor starts a reopen in the background. There is no caller to receive its failure,
// so the log and the disabled tool buttons are what show it.
TEST(ArchiveHostTest, EditorCloseReopenFailureIsLogged) {
    twtest::EngineHarness h;
    const auto archive = twtest::WriteArchive(Form::Loose, ThreeFiles(), h.root.Path() / "game");
    ASSERT_TRUE(h.engine->OpenGGPK(0, std::vector<std::string>{archive.string()}));
    ASSERT_TRUE(h.FinishLoad());
    const TwError failure(ErrorKind::IO, "read failed");
    h.opener.FailNext(failure);
    h.engine->EditorWindowClosed();
    // The call above does not wait for the reopen, so the test runs the UI queue until the error
    // line arrives.
    ASSERT_TRUE(h.ui.PumpUntil([&] { return !h.LogMessagesStartingWith("ERROR | ").empty(); }));
    EXPECT_EQ(h.LogMessagesStartingWith("ERROR | "), std::vector<std::string>{"ERROR | " + failure.FullText()});
    // The log line can come before the buttons change. The wait is limited to two seconds and its
    // result is not used, because the next line does the real check.
    h.ui.PumpUntil([&] { return h.view.enabled.at("button_editor") == false; }, 2s);
    EXPECT_TRUE(h.view.AllEnabled(kToolButtons, false)) << "no session after the failed reopen";
}
