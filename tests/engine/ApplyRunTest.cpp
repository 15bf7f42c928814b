// The Apply/Restore dispatch and the apply run end to end: choices in the
// fake window, the fake game service's manifest and payloads, both archive
// forms, what lands on disk, in "options", in the log and in the status line.
#include <gtest/gtest.h>

#include <future>
#include <regex>

#include "core/session/ArchiveSession.h"
#include "engine/MainWindowEngine.h"
#include "service/ServiceClient.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/BundleIndexBuilder.h"
#include "tests/support/Files.h"
#include "tests/support/engine/EngineHarness.h"
#include "tests/support/service/FakeGameService.h"
#include "tests/support/service/ServiceTestSettings.h"

using tw::MainWindowEngine;
using tw::SkillChoice;
using twtest::Bytes;
using twtest::FakeRoute;
using twtest::SharedCodec;
namespace fs = std::filesystem;

namespace {

using Sender = MainWindowEngine::Sender;

using twtest::PathHash;

// Four files share one bundle, and each holds "original " plus its own path. A later read
// therefore tells at once whether a file was replaced, and by which option.
twtest::BundleIndexBuilder Fixture() {
    twtest::BundleIndexBuilder b;
    for (const char* path : {"art/x.dds", "metadata/y.ot", "data/z.dat", "metadata/effects/e.ao"})
        b.Add("Folders/a", path, Bytes(std::string("original ") + path));
    return b;
}

// Identifies its target by hash and leaves the path empty; ByPath does the reverse with a hash of
// 0. The first field tells the two kinds apart.
twtest::OptionPayloadEntry ByHash(std::string_view path, const std::string& text) {
    return {true, PathHash(path), "", Bytes(text)};
}
twtest::OptionPayloadEntry ByPath(const std::string& path, const std::string& text) { return {false, 0, path, Bytes(text)}; }

twtest::FakeGameModel Model() {
    twtest::FakeGameModel model;
    model.Version = "3.25.1";
    // Shadows mixes both kinds of entry, so one apply covers both lookups. The zoom and FireSkill
    // paths are absent from Fixture, so applying them has to add files and not just replace them.
    model.Options = {
        {"Shadows", {ByHash("art/x.dds", "shadow x"), ByPath("metadata/y.ot", "shadow y")}},
        {"Lights", {ByPath("data/z.dat", "lights z"), ByPath("metadata/effects/e.ao", "lights e")}},
        {"ZoomCameraX6", {ByPath("metadata/new/zoom6.ot", "zoom 6")}},
        {"ZoomCameraX1", {ByPath("metadata/new/zoom1.ot", "zoom 1")}},
        {"FireSkill", {ByPath("metadata/fire/disabled.ot", "no fire")}},
    };
    // The restore index is built from the same fixture as the archive, so a restore leads back to
    // the original files. A test can reset it to make restores fail.
    model.RestoreIndex = twtest::FakeRestoreIndex{Fixture().IndexFile(*SharedCodec()), "", "PoE1"};
    return model;
}

using Form = twtest::ArchiveForm;
using twtest::Fingerprint;

// Joins a fake game service, an engine and an archive on disk. By default the archive is already
// loaded when the constructor ends, so a test only sets its choices and calls Click.
struct ApplyHarness {
    explicit ApplyHarness(Form form, twtest::FakeGameModel model = Model(), bool reachable = true, bool load = true)
        : fake(std::move(model)),
          h([&](tw::MainWindowEngineDependencies& d) {
              // An unreachable service is modelled by a loopback address that refuses connections,
              // so requests fail without leaving the machine.
              auto settings = reachable ? fake.Settings() : twtest::ServiceSettingsFor({twtest::RefusingLoopbackUrl()});
              settings.PatchServerPoe1Global = fake.PatchServer();
              d.Service = std::make_shared<tw::ServiceClient>(settings);
          }) {
        folder = h.root.Path() / "game";
        archive = twtest::WriteArchive(form, Fixture(), folder);
        // With load off, the archive exists on disk but the engine has no session, which is what
        // the refusal test needs.
        if (load) {
            h.LoadArchive(archive);
            // Runs the UI work queued by the load before the tag is set, so that work cannot
            // interfere with the test's choices.
            h.ui.RunPending();
            h.view.choices.ApplyButtonTag = "Official";
        }
    }

    // Sends a click and returns once its work has settled: the dispatch task first, then the
    // queued UI work, then the reopen that a restore may have deferred. The reopen is asked for
    // last and waited on only if there is one. Checks made any earlier could see a half-finished
    // run.
    void Click(Sender sender = Sender::Apply) {
        h.engine->ApplyOrRestore_Click(sender);
        h.ui.PumpUntilReady(h.engine->DispatchTask());
        h.ui.RunPending();
        if (const auto reopen = h.engine->DeferredRestoreReloadTask(); reopen.valid()) h.ui.PumpUntilReady(reopen);
    }

    // Opens its own session on the archive for each call, so it reports what is on disk and not
    // what the engine holds in memory. An unknown path gives "<missing>", which matches none of
    // the expected texts.
    std::string Read(std::string_view path) {
        auto session = VuVereZaz::VuZuviRireZorariv::OpenAsync(archive.string(), "static://oo2core");
        const auto* file = session->Index().FilesByHash().Find(PathHash(path));
        if (file == nullptr) return "<missing>";
        const auto bytes = session->ReadBundleFile(*file);
        return std::string(bytes.begin(), bytes.end());
    }
    std::string OptionsFile() const {
        const auto bytes = twtest::ReadFile(h.DataFolder() / "options");
        return std::string(bytes.begin(), bytes.end());
    }

    // Must stay ahead of h: members are built in declaration order, and the engine's setup reads
    // the service settings from fake. Destruction runs in reverse, so the engine goes before the
    // service it talks to.
    twtest::FakeGameService fake;
    twtest::EngineHarness h;
    fs::path folder, archive;
};

}  // namespace

TEST(ApplyRunTest, AppliesTheChosenOptionsEndToEnd) {
    for (const Form form : twtest::kArchiveForms) {
        SCOPED_TRACE(twtest::FormName(form));
        ApplyHarness a(form);
        auto& c = a.h.view.choices;
        c.TickedOptionIds = {"Shadows", "Lights"};
        // Three states, three effects: Disable adds the skill's own option, None adds nothing, and
        // Protect keeps the listed paths from being replaced. Here data/z.dat is guarded against
        // the Lights option.
        c.Skills = {{"FireSkill", SkillChoice::State::Disable, {"metadata/fire/fx.ao"}},
                    {"QuietSkill", SkillChoice::State::None, {}},
                    {"IceSkill", SkillChoice::State::Protect, {"data/z.dat"}}};  // not in the manifest
        // Selects ZoomCameraX6 in addition to the ticked options.
        c.ZoomValue = 6;
        // The entry is a folder prefix, so it covers metadata/effects/e.ao, which Lights would
        // otherwise replace.
        c.IgnoreEntries = {"metadata/effects/"};
        a.Click();

        // The text after << is evaluated only when the check fails, so at(0) is not reached on an
        // empty list.
        EXPECT_TRUE(a.h.view.Boxes().empty()) << a.h.view.Boxes().at(0).text;
        // Order matters: ticked options, disabled skills, the zoom number, then skill states with
        // _D for Disable and _P for Protect. QuietSkill has no state and leaves no line.
        EXPECT_EQ(a.OptionsFile(), "Shadows\nLights\nFireSkill\n6\nFireSkill_D\nIceSkill_P\n");
        EXPECT_EQ(a.Read("art/x.dds"), "shadow x");
        EXPECT_EQ(a.Read("metadata/y.ot"), "shadow y");
        EXPECT_EQ(a.Read("metadata/new/zoom6.ot"), "zoom 6");
        EXPECT_EQ(a.Read("metadata/fire/disabled.ot"), "no fire");
        EXPECT_EQ(a.Read("data/z.dat"), "original data/z.dat") << "a protected skill's path";
        EXPECT_EQ(a.Read("metadata/effects/e.ao"), "original metadata/effects/e.ao") << "an ignored path";

        const auto complete = a.h.LogMessagesStartingWith("Apply complete | applied=");
        ASSERT_EQ(complete.size(), 1u);
        // The four chosen options carry six entries: two each in Shadows and Lights, one each for
        // FireSkill and zoom. The protected and the ignored path drop out, leaving applied=4. Both
        // skipped counters stay at 0, so those two entries are not reported there.
        EXPECT_TRUE(complete[0].starts_with("Apply complete | applied=4, bundle=4, ggpk=0, skippedMissing=0, "
                                            "skippedIgnored=0, options=4, elapsed="))
            << complete[0];
        EXPECT_TRUE(complete[0].ends_with(", path=" + a.archive.string()));
        EXPECT_EQ(a.h.LogMessagesStartingWith("Apply phase | selected options=").at(0),
                  "Apply phase | selected options=Shadows, Lights, FireSkill, ZoomCameraX6");
        // The elapsed time varies, so the pattern accepts anything from 0:00 to 0:09.
        EXPECT_TRUE(std::regex_match(a.h.view.status, std::regex("All done! \\(4 files replaced in 0:0\\d\\)")))
            << a.h.view.status;
        EXPECT_EQ(a.h.view.statusBrush, tw::FooterBrush::ProgressForeground);
        EXPECT_EQ(a.h.view.progressBrush, tw::FooterBrush::Transparent);
        EXPECT_FALSE(a.h.engine->Running());
        EXPECT_TRUE(a.h.view.AllEnabled({"button_apply", "button_restore", "button_skills", "button_editor"}));
        EXPECT_EQ(a.h.LogMessagesStartingWith("Apply phase | refresh archive only=").size(), 1u);
        EXPECT_EQ(a.h.LogMessagesStartingWith("Apply phase | auto-restore before apply skipped by user setting").size(), 1u);
    }
}

// Each failure before the write step: the message boxed, "Error!", and every archive file byte-identical.
TEST(ApplyRunTest, FailuresBeforeTheWriteLeaveTheArchiveUntouched) {
    // The model hook runs before the harness takes the model, while the fault hook needs the
    // running service and is applied afterwards. Either may be empty and is then skipped.
    struct Case {
        const char* name;
        std::vector<std::string> ticked;
        std::function<void(twtest::FakeGameService&)> fault;
        bool reachable;
        std::string message;  // empty: only that a box was shown
        std::function<void(twtest::FakeGameModel&)> model = {};
    };
    // A payload whose last entry claims more data than its stream holds.
    const auto cutShort = [](twtest::FakeGameModel& m) {
        twtest::OptionPayloadBuilder builder;
        builder.AddPath("metadata/cut.ot", Bytes("the whole text"));
        auto stream = builder.EntryStream();
        // Losing four bytes leaves the entry's stated length longer than its data. The container
        // is built around the shortened stream, so it is the entry decoding that fails and not the
        // container.
        stream.resize(stream.size() - 4);
        m.RawPayloads["Cut"] = twtest::OptionPayloadBuilder::Container(stream, *SharedCodec());
    };
    const std::string notReady =
        "This option is not ready yet. Please update the tool and try again, or uncheck this option for now.";
    twtest::FakeFault notFound, corrupt;
    notFound.Status = 404;
    corrupt.CorruptBytes = true;
    const Case cases[] = {
        {"manifest 404", {"Shadows"}, [&](auto& f) { f.SetFault(FakeRoute::Manifest, notFound); }, true, ""},
        {"service unreachable", {"Shadows"}, {}, false, ""},
        {"option missing from the manifest", {"Shadows", "Nope"}, {}, true, notReady},
        {"hash mismatch on both routes", {"Shadows"},
         [&](auto& f) {
             // Both routes return damaged bytes, so falling back from one to the other cannot
             // rescue the download.
             f.SetFault(FakeRoute::PayloadLink, corrupt);
             f.SetFault(FakeRoute::Payload, corrupt);
         },
         true, ""},
        {"a payload whose entries are cut short", {"Shadows", "Cut"}, {}, true, "", cutShort},
    };
    for (const Form form : twtest::kArchiveForms) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(twtest::FormName(form)) + ": " + c.name);
            auto model = Model();
            if (c.model) c.model(model);
            ApplyHarness a(form, std::move(model), c.reachable);
            if (c.fault) c.fault(a.fake);
            a.h.view.choices.TickedOptionIds = c.ticked;
            // Taken after the archive is loaded and just before the click, so a difference could
            // only come from the apply itself.
            const auto before = Fingerprint(a.folder);
            a.Click();
            // Stops here unless there is exactly one box, because the checks below index into the
            // list.
            ASSERT_EQ(a.h.view.Boxes().size(), 1u);
            if (!c.message.empty()) {
                EXPECT_EQ(a.h.view.Boxes()[0].text, c.message);
            }
            EXPECT_EQ(a.h.view.Boxes()[0].title, "Error");
            EXPECT_EQ(a.h.view.status, "Error!");
            EXPECT_EQ(a.h.view.statusBrush, tw::FooterBrush::Danger);
            EXPECT_FALSE(a.h.engine->Running());
            EXPECT_EQ(Fingerprint(a.folder), before);
            EXPECT_EQ(a.h.LogMessagesStartingWith("ERROR | ").size(), 1u);
            // Only the cut payload sets this hook. The logged text ties the refusal to decoding,
            // not to a failed download.
            if (c.model) {
                EXPECT_NE(a.h.LogMessagesStartingWith("ERROR | ").at(0).find("Option payload data needs"),
                          std::string::npos)
                    << "refused while decoding";
            }
            // The manifest check comes before the downloads: although Shadows is available, one
            // unknown option refuses the whole run with no request on these two routes.
            if (c.message == notReady) {
                EXPECT_EQ(a.fake.Requests(FakeRoute::PayloadDirect) + a.fake.Requests(FakeRoute::Payload), 0);
                EXPECT_EQ(a.h.LogMessagesStartingWith("Apply phase | server payload manifest missing").at(0),
                          "Apply phase | server payload manifest missing selected option(s): Nope");
            }
        }
    }
}

TEST(ApplyRunTest, EdgeCasesOfTheChoices) {
    const std::string notReady =
        "This option is not ready yet. Please update the tool and try again, or uncheck this option for now.";
    // Nothing ticked, zoom 0: the manifest is still fetched, the write and refresh run.
    {
        ApplyHarness a(Form::Loose);
        a.Click();
        EXPECT_TRUE(a.h.view.Boxes().empty());
        // With no options or skills, the file still gets its zoom line.
        EXPECT_EQ(a.OptionsFile(), "0\n");
        EXPECT_EQ(a.fake.Requests(FakeRoute::Manifest), 1);
        EXPECT_EQ(a.h.LogMessagesStartingWith("Apply phase | refresh archive only=").size(), 1u);
        EXPECT_EQ(a.h.LogMessagesStartingWith("Apply phase | selected options=").at(0), "Apply phase | selected options=");
    }
    struct Case {
        const char* name;
        std::vector<std::string> ticked;
        std::vector<SkillChoice> skills;
        double zoom;
        std::string selected;  // the logged selection, or empty when refused
    };
    // Rounding half to even turns 0.5 into 0, so no zoom option is chosen and the logged selection
    // is empty. MinimapIcons and Beasts are not in the manifest yet are accepted, and they are
    // logged after Shadows although MinimapIcons was ticked first.
    const Case cases[] = {
        {"zoom 1", {}, {}, 1, "ZoomCameraX1"},
        {"zoom rounds half to even", {}, {}, 0.5, ""},
        {"local generators stay out of the manifest check", {"MinimapIcons", "Shadows", "Beasts"}, {}, 0,
         "Shadows, MinimapIcons, Beasts"},
        {"a disabled skill must be in the manifest", {}, {{"UnknownSkill", SkillChoice::State::Disable, {}}}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ApplyHarness a(Form::Package);
        a.h.view.choices.TickedOptionIds = c.ticked;
        a.h.view.choices.Skills = c.skills;
        a.h.view.choices.ZoomValue = c.zoom;
        a.Click();
        // Holds for this table because its one row with skills is the one to be refused. A row
        // with an accepted skill would need a flag of its own.
        const bool refused = !c.skills.empty();
        EXPECT_EQ(a.h.view.Boxes().size(), refused ? 1u : 0u);
        if (refused) {
            EXPECT_EQ(a.h.view.Boxes()[0].text, notReady);
            // A refused run has no selection to compare, so the log check is left out.
            continue;
        }
        EXPECT_EQ(a.h.LogMessagesStartingWith("Apply phase | selected options=").at(0),
                  "Apply phase | selected options=" + c.selected);
    }
}

TEST(ApplyRunTest, DispatchRefusalsAndRestores) {
    // Apply without an archive.
    {
        ApplyHarness a(Form::Loose, Model(), true, /*load=*/false);
        a.Click();
        ASSERT_EQ(a.h.view.Boxes().size(), 1u);
        // Searched for as a fragment, so the rest of the message may change without failing the
        // test.
        EXPECT_NE(a.h.view.Boxes()[0].text.find("ggpk/index file is not loaded"), std::string::npos);
        EXPECT_FALSE(a.h.engine->Running());
    }
    // A second click while busy: the busy message, nothing else.
    {
        ApplyHarness a(Form::Loose);
        a.h.engine->SetRunning(true);
        // Calls the engine directly and not through Click: a refused click starts no task, so
        // there is nothing to wait for.
        a.h.engine->ApplyOrRestore_Click(Sender::Apply);
        ASSERT_EQ(a.h.view.Boxes().size(), 1u);
        EXPECT_EQ(a.h.view.Boxes()[0].text, MainWindowEngine::TaskAlreadyRunningMessage(0));
        EXPECT_FALSE(a.h.engine->DispatchTask().valid());
        // The refused click must not clear the flag, since it belongs to the work already running.
        EXPECT_TRUE(a.h.engine->Running());
        a.h.engine->SetRunning(false);
    }
    // A failing restore before the apply: the error, and no apply.
    {
        auto model = Model();
        // Without a restore index the service cannot answer the restore that RestoreBeforeApply
        // puts in front of the apply.
        model.RestoreIndex.reset();
        ApplyHarness a(Form::Loose, model);
        a.h.view.choices.ApplyButtonTag = "Tencent";
        a.h.view.choices.RestoreBeforeApply = true;
        a.h.view.choices.TickedOptionIds = {"Shadows"};
        a.Click();
        ASSERT_EQ(a.h.view.Boxes().size(), 1u);
        EXPECT_NE(a.h.view.Boxes()[0].text.find("Tencent restore is not updated on yet. Use WeGame Repair Game instead."),
                  std::string::npos);
        // No preflight entry means the apply never began, and the unchanged file below confirms
        // that nothing was written.
        EXPECT_TRUE(a.h.LogMessagesStartingWith("Apply phase | preflight").empty());
        EXPECT_EQ(a.Read("art/x.dds"), "original art/x.dds");
    }
    // Restore on "Test" asks the service for "TOfficial" and shows the restored status.
    {
        ApplyHarness a(Form::Package);
        a.h.view.choices.ApplyButtonTag = "Test";
        // For a restore, Click also waits for any deferred reopen, so the status read below is the
        // final one.
        a.Click(Sender::Restore);
        EXPECT_TRUE(a.h.view.Boxes().empty());
        EXPECT_TRUE(a.h.LogMessagesStartingWith("Restore phase | resolving restore index platform=TOfficial").size() == 1);
        EXPECT_TRUE(a.h.view.status.starts_with("Restored in: ")) << a.h.view.status;
    }
}

TEST(ApplyRunTest, RefreshFailureFallsBackToTheQuietReopen) {
    for (const Form form : twtest::kArchiveForms) {
        SCOPED_TRACE(twtest::FormName(form));
        ApplyHarness a(form);
        a.h.view.choices.TickedOptionIds = {"Shadows"};
        // Makes the refresh after the write fail with an IO error, which the log then names
        // IOException. The user sees no box, because the engine recovers by reopening the archive.
        a.h.engine->SetRefreshHookForTesting([] { throw VuVereZaz::TwError(VuVereZaz::ErrorKind::IO, "reopen refused"); });
        // Kept from before the click, so the later comparison can show that the fallback put a new
        // session in place.
        const auto before = a.h.engine->Session();
        a.Click();
        EXPECT_TRUE(a.h.view.Boxes().empty());
        EXPECT_EQ(a.h.LogMessagesStartingWith("Apply phase | refresh archive only failed, falling back to reload: ").at(0),
                  "Apply phase | refresh archive only failed, falling back to reload: IOException: reopen refused");
        const auto quiet = a.h.LogMessagesStartingWith("Open session OK");
        // The first entry is the harness's own load and the second is the fallback, marked
        // quiet=True.
        ASSERT_EQ(quiet.size(), 2u);
        EXPECT_TRUE(quiet[1].ends_with(", quiet=True, path=" + a.archive.string()));
        ASSERT_NE(a.h.engine->Session(), nullptr);
        EXPECT_NE(a.h.engine->Session(), before);
        // The write came before the failed refresh, so the applied text must still be on disk.
        EXPECT_EQ(a.Read("art/x.dds"), "shadow x");
    }
}
