// An apply clicked in the fake window, with the real minimap-icons and beasts
// generators handed to the engine and the fake game service answering: what
// the archive holds once it is opened again from disk, in both forms.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "beasts/BeastEffectPacks.h"
#include "beasts/BeastsApplyGenerator.h"
#include "beasts/BeastsLocalGenerator.h"
#include "common/gametext/GameTextEncoding.h"
#include "core/session/ArchiveSession.h"
#include "engine/MainWindowEngine.h"
#include "engine/ReplacementMap.h"
#include "minimapicons/MinimapIconsApplyGenerator.h"
#include "service/ServiceClient.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/BundleIndexBuilder.h"
#include "tests/support/Files.h"
#include "tests/support/beasts/BeastsFixture.h"
#include "tests/support/engine/EngineHarness.h"
#include "tests/support/minimap/MinimapFixture.h"
#include "tests/support/service/FakeGameService.h"
#include "tests/support/service/ServiceTestSettings.h"

namespace {

namespace fs = std::filesystem;
using tw::MainWindowEngine;
using VuVereZaz::VuZuviRireZorariv;

using Form = twtest::ArchiveForm;

// The manifest knows the zoom step's option; the local generators stay out of it.
twtest::FakeGameModel Model() {
    // The option's one file, with the content "zoom 5", is what the first test later reads back to
    // prove that the service's part reached the archive.
    twtest::FakeGameModel model;
    model.Version = "3.25.1";
    model.Options = {{"ZoomCameraX5", {{false, 0, "metadata/new/zoom5.ot", twtest::Bytes(std::string("zoom 5"))}}}};
    return model;
}

// The engine with the given generators, the fixture archive loaded and "Official" chosen.
struct ClickRun {
    // The generators argument is run while the engine's dependencies are being filled in, so a
    // test can add the generator it needs before the engine starts.
    ClickRun(Form form, const twtest::BundleIndexBuilder& builder,
             std::function<void(tw::MainWindowEngineDependencies&)> generators)
        : fake(Model()),
          h([&](tw::MainWindowEngineDependencies& d) {
              auto settings = fake.Settings();
              // Both the service settings and the patch server point at the fake, so a run does
              // not depend on a real server.
              settings.PatchServerPoe1Global = fake.PatchServer();
              d.Service = std::make_shared<tw::ServiceClient>(settings);
              generators(d);
          }) {
        // The archive goes into the harness's own folder, so it can be written only once h exists.
        // That is why this is in the body and not among the initialisers.
        archive = twtest::WriteArchive(form, builder, h.root.Path() / "game");
        h.LoadArchive(archive);
        // Loading may leave work queued for the window, so it is run before a test changes any
        // choice.
        h.ui.RunPending();
        h.view.choices.ApplyButtonTag = "Official";
    }

    // The handler starts the apply and the dispatch task tells when it is done. The window's queue
    // is pumped while waiting, and the last call runs whatever the apply posted at its end.
    void Click() {
        h.engine->ApplyOrRestore_Click(MainWindowEngine::Sender::Apply);
        h.ui.PumpUntilReady(h.engine->DispatchTask());
        h.ui.RunPending();
    }

    // What a path holds once the archive is opened again from disk; nothing when absent.
    std::optional<std::vector<std::uint8_t>> ReadBack(std::string_view path) {
        // The first call closes the engine's session and opens the archive afresh, and later calls
        // reuse that. Reading back therefore belongs after the click and after the last use of the
        // engine's session. Changes made after the first read are not picked up.
        if (!reopened) {
            h.engine->DisposeSession();
            reopened = VuZuviRireZorariv::OpenAsync(archive.string(), "static://oo2core");
        }
        const auto* file = reopened->Index().FilesByHash().Find(twtest::PathHash(path));
        // An absent file gives nullopt, while a file that exists but is empty gives an empty
        // vector, so the two can be told apart.
        if (file == nullptr) return std::nullopt;
        return reopened->Index().ReadFileBytesAsync(*file);
    }
    // A missing file gives a marker text instead of an exception, so a check for expected content
    // fails with a message that shows why.
    QString ReadText(std::string_view path) {
        const auto bytes = ReadBack(path);
        return bytes ? tw::DecodeText(*bytes) : QStringLiteral("<missing>");
    }

    // The one "Apply complete" line's applied count.
    int Applied() const {
        // Both no line and more than one give -1, so an apply that reports completion twice fails
        // like one that never finished.
        const auto lines = h.LogMessagesStartingWith("Apply complete | applied=");
        if (lines.size() != 1) return -1;
        // stoi stops at the first character that is not part of the number, so anything after the
        // count on the line does no harm.
        return std::stoi(lines[0].substr(std::string_view("Apply complete | applied=").size()));
    }
    // The count a log line starting with prefix carries, or -1 when the line is not there once.
    int Count(std::string_view prefix) const {
        // A count of 0 and a missing line stay distinct, which lets a test demand the line while
        // accepting that nothing was rewritten.
        const auto lines = h.LogMessagesStartingWith(prefix);
        if (lines.size() != 1) return -1;
        return std::stoi(lines[0].substr(prefix.size()));
    }

    // Members are initialised in this order. The set-up of h asks fake for its settings, so fake
    // must come first.
    twtest::FakeGameService fake;
    twtest::EngineHarness h;
    fs::path archive;
    // Stays null until the first ReadBack.
    std::shared_ptr<VuZuviRireZorariv> reopened;
};

twtest::BundleIndexBuilder MinimapBuilder() {
    twtest::BundleIndexBuilder builder;
    // The standard files go into a single bundle, so the archive starts out the same for both
    // forms.
    for (const auto& file : twtest::minimap::StandardFiles()) builder.Add("Folders/game", file.path, file.bytes);
    return builder;
}

// Puts in the minimap generator and leaves the beasts one as the harness set it. WithBeasts does
// the reverse.
void WithMinimap(tw::MainWindowEngineDependencies& d) { d.MinimapIcons = std::make_shared<tw::MinimapIconsApplyGenerator>(); }
void WithBeasts(tw::MainWindowEngineDependencies& d) { d.Beasts = tw::MakeBeastsLocalGenerator(); }

}  // namespace

// Combines an option served by the fake with one generated locally, to show that both end up in
// the same archive after one click.
TEST(ApplyRun, MinimapIconsTickedWithZoomStepFiveThroughTheClick) {
    for (const Form form : twtest::kArchiveForms) {
        SCOPED_TRACE(twtest::FormName(form));
        // A fresh run for either form, so the second does not see files or log lines left by the
        // first.
        ClickRun run(form, MinimapBuilder(), WithMinimap);
        run.h.view.choices.TickedOptionIds = {"MinimapIcons"};
        // The zoom is not ticked by its id. The value 5 is what adds ZoomCameraX5 to the selection
        // logged below.
        run.h.view.choices.ZoomValue = 5;
        run.Click();

        // Any message box means that the apply complained. The text after << is evaluated only
        // when the check fails, so at(0) is not called on an empty list.
        ASSERT_TRUE(run.h.view.Boxes().empty()) << run.h.view.Boxes().at(0).text;
        EXPECT_EQ(run.h.LogMessagesStartingWith("Apply phase | selected options=").at(0),
                  "Apply phase | selected options=ZoomCameraX5, MinimapIcons");
        const int safety = run.Count("Apply phase | marker safety rewrites=");
        // The count must be above 0 here, whereas the safety count may be 0 as long as its line
        // was logged once.
        const int generated = run.Count("Apply phase | local minimap icons generated=");
        EXPECT_GE(safety, 0);
        EXPECT_GT(generated, 0);
        // More than one, because the zoom file from the service would account for one by itself.
        EXPECT_GT(run.Applied(), 1);

        const QString character = run.ReadText("metadata/characters/character.ot");
        // Both pieces must be in the one character file. Counting instead of searching also
        // catches text that was inserted twice.
        EXPECT_EQ(character.count(QStringLiteral("define_state = \"tw_rarity_controller_follow\"")), 1);
        EXPECT_EQ(character.count(QStringLiteral("CreateCameraZoomNode(5000.0, 5000.0, 2.0);")), 1);
        EXPECT_FALSE(run.ReadText("metadata/effects/camera/zoomline.ot").contains(QStringLiteral("CameraZoom")));
        EXPECT_FALSE(run.ReadText("metadata/effects/camera/qualified.ao").contains(QStringLiteral("Camera")));
        // Four rarities with two kinds make eight files. The check on the first words fails for a
        // missing file as well, since ReadText then returns its marker text.
        for (const char* rarity : {"normal", "magic", "rare", "unique"}) {
            for (const char* kind : {"marker", "tracker"}) {
                const std::string path = std::string("metadata/miscellaneousobjects/tw") + rarity + "monster" + kind + ".ot";
                EXPECT_TRUE(run.ReadText(path).startsWith(QStringLiteral("version 3"))) << path;
            }
        }
        // The served file must arrive unchanged next to the generated ones.
        EXPECT_EQ(run.ReadText("metadata/new/zoom5.ot"), QStringLiteral("zoom 5"));
    }
}

// The real beasts generator runs on the fixture archive, and the result is checked as counts,
// script text, marker bytes and copied effect files.
TEST(ApplyRun, BeastsTickedThroughTheClick) {
    for (const Form form : twtest::kArchiveForms) {
        SCOPED_TRACE(twtest::FormName(form));
        ClickRun run(form, twtest::beasts::Builder(), WithBeasts);
        run.h.view.choices.TickedOptionIds = {"Beasts"};
        run.Click();

        ASSERT_TRUE(run.h.view.Boxes().empty()) << run.h.view.Boxes().at(0).text;
        const int safety = run.Count("Apply phase | marker safety rewrites=");
        const int generated = run.Count("Apply phase | local beasts generated=");
        // Both counts are exact for this fixture and equal in the two archive forms. A change to
        // the fixture or to the generator's output has to be matched here.
        EXPECT_EQ(safety, 12);
        EXPECT_EQ(generated, 83);
        EXPECT_GT(run.Applied(), 0);

        EXPECT_TRUE(run.ReadText(twtest::beasts::kHoundScript).contains(u"tw_beast_marker_war_hound"_qs));
        EXPECT_TRUE(run.ReadText(twtest::beasts::kMorriganScript).contains(u"super_charge_red/avatar_minion.epk"_qs));
        // Compared as raw bytes, so the encoding counts too. A missing file gives nullopt, which
        // equals no byte list.
        EXPECT_EQ(run.ReadBack("metadata/miscellaneousobjects/tw_beast_marker_war_hound.ot"),
                  tw::BeastsLocalGenerator::BuildTierMarkerContent(201));
        // A marker is needed for every tier, whether or not a beast in the fixture uses it.
        for (int tier = 0; tier < tw::kBeastTierCount; ++tier) {
            const auto path = tw::BeastsLocalGenerator::BuildTierMarkerPath(tw::BeastTier(tier)).toStdString();
            EXPECT_TRUE(run.ReadBack(path).has_value()) << path;
        }
        // Adds up the copied files found over all tiers, so a single missing copy brings the total
        // below 56.
        int effectFiles = 0;
        for (int tier = 0; tier < tw::kBeastTierCount; ++tier)
            for (const QString& path : tw::BeastEffectPacks::CopyPaths(tw::BeastsLocalGenerator::BuildTierId(tw::BeastTier(tier))))
                effectFiles += run.ReadBack(path.toStdString()).has_value() ? 1 : 0;
        EXPECT_EQ(effectFiles, 56);
    }
}

// With nothing ticked, a click still rewrites the safety markers. The test works out beforehand
// what that step should write and then shows that nothing else changed.
TEST(ApplyRun, BeastsUntickedThroughTheClickWritesOnlyTheSafetyEntries) {
    for (const Form form : twtest::kArchiveForms) {
        SCOPED_TRACE(twtest::FormName(form));
        ClickRun run(form, twtest::beasts::Builder(), WithBeasts);
        // What the safety step alone sets, and every file as it was.
        auto& index = run.h.engine->Session()->Index();
        // Worked out by a separate generator on the index as it was loaded. It has to happen
        // before the click, which changes the archive, and before ReadBack, which closes this
        // session.
        tw::ReplacementMap safetyMap;
        // Stops if the step has nothing to write, because the comparisons below would then prove
        // nothing.
        ASSERT_GT(tw::MakeBeastsLocalGenerator()->AddSafetyMarkerReplacements(index, safetyMap), 0);
        // Paths and contents are copied, since the index they come from is gone once ReadBack
        // reopens the archive.
        std::map<std::string, std::vector<std::uint8_t>> before;
        for (const auto& path : index.FilePaths())
            before[std::string(path)] = index.ReadFileBytesAsync(*index.TryGetFile(std::string(path)));
        run.Click();

        ASSERT_TRUE(run.h.view.Boxes().empty()) << run.h.view.Boxes().at(0).text;
        EXPECT_TRUE(run.h.LogMessagesStartingWith("Apply phase | local beasts generated=").empty());
        EXPECT_GT(run.Count("Apply phase | marker safety rewrites="), 0);
        // Equal counts show that the click applied the safety entries and no further ones.
        EXPECT_EQ(run.Applied(), int(safetyMap.Size()));
        for (const auto& entry : safetyMap)
            EXPECT_EQ(run.ReadBack(entry.path), entry.bytes) << entry.path;
        // Files outside the safety map must keep their old bytes, which would expose a write that
        // was made but not counted.
        for (const auto& [path, bytes] : before)
            if (!safetyMap.Contains(path)) {
                EXPECT_EQ(run.ReadBack(path), bytes) << path;
            }
        // The legacy marker gets the same content as a generated one, while the new marker file
        // below must not appear.
        EXPECT_EQ(run.ReadBack(twtest::beasts::kLegacyMarker), tw::BeastsLocalGenerator::BuildTierMarkerContent(201));
        EXPECT_FALSE(run.ReadBack("metadata/miscellaneousobjects/tw_beast_marker_war_hound.ot").has_value());
        // The first red effect path stands in for the pack: no effect files may be copied while
        // beasts are unticked.
        EXPECT_FALSE(run.ReadBack(tw::BeastEffectPacks::CopyPaths(u"red"_qs)[0].toStdString()).has_value());
    }
}
