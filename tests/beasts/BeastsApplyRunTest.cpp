// The beasts generator inside the apply run's write step, over the beasts
// fixture archive in both forms: what the reopened archive holds afterwards.
#include <gtest/gtest.h>

#include "beasts/BeastEffectPacks.h"
#include "beasts/BeastsApplyGenerator.h"
#include "beasts/BeastsLocalGenerator.h"
#include "common/gametext/GameTextEncoding.h"
#include "core/session/ArchiveSession.h"
#include "engine/MainWindowEngine.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/Files.h"
#include "tests/support/beasts/BeastsFixture.h"
#include "tests/support/engine/EngineHarness.h"

namespace {

namespace fs = std::filesystem;
using namespace twtest::beasts;
using tw::ApplyRunInputs;
using tw::ApplyRunState;
using VuVereZaz::VuZuviRireZorariv;

using Form = twtest::ArchiveForm;

// One apply run from fixture to reopened archive. The harness comes first because the constructor
// builds the archive under its root, and reopened_ comes last so that its file handle is dropped
// before the harness goes. Tests change state between construction and Write, then look at the
// result through ReadBack.
struct BeastsWriteRun {
    twtest::EngineHarness h{[](tw::MainWindowEngineDependencies& d) { d.Beasts = tw::MakeBeastsLocalGenerator(); }};
    fs::path archive;
    ApplyRunState state;
    ApplyRunInputs inputs;

    // Leaves the beasts tick as LoadForWriteStep set it; a test that wants generation sets
    // localBeastsSelected itself before Write.
    explicit BeastsWriteRun(Form form) {
        archive = twtest::WriteArchive(form, Builder(), h.root.Path() / "game");
        state = h.LoadForWriteStep(archive);
    }

    void Write() { h.WriteApplyStep(state, inputs); }

    // What each path holds after the archive is opened again from disk; nothing when absent.
    std::optional<std::vector<std::uint8_t>> ReadBack(std::string_view path) {
        // The first read closes the engine's session and opens the archive afresh, so the bytes
        // come from disk and not from the writing session. Later reads reuse that handle, which
        // means Write has to be finished before the first ReadBack.
        if (!reopened_) {
            h.engine->DisposeSession();
            reopened_ = VuZuviRireZorariv::OpenAsync(archive.string(), "static://oo2core");
        }
        const auto* file = reopened_->Index().FilesByHash().Find(twtest::PathHash(path));
        if (file == nullptr) return std::nullopt;
        return reopened_->Index().ReadFileBytesAsync(*file);
    }
    // A missing path gives an empty string, so a contains check on it fails instead of throwing.
    QString ReadText(std::string_view path) {
        const auto bytes = ReadBack(path);
        return bytes ? tw::DecodeText(*bytes) : QString();
    }

private:
    std::shared_ptr<VuZuviRireZorariv> reopened_;
};

TEST(ApplyRun, BeastsTickedWritesScriptsMarkersAndEffectPacks) {
    for (const Form form : twtest::kArchiveForms) {
        SCOPED_TRACE(twtest::FormName(form));
        BeastsWriteRun run(form);
        run.state.localBeastsSelected = true;
        run.Write();
        // The 83 is 1 cleaned serpent script, 56 effect files, 6 beast scripts and 20 markers. The
        // comma ends the number, so 830 would not match.
        EXPECT_EQ(run.h.LogMessagesStartingWith("Apply phase | local beasts generated=83,").size(), 1u);
        // These are the 8 + 4 rewrites that the safety step also returns in the generator tests.
        EXPECT_EQ(run.h.LogMessagesStartingWith("Apply phase | marker safety rewrites=12,").size(), 1u);

        EXPECT_TRUE(run.ReadText(kHoundScript).contains(u"tw_beast_marker_war_hound"_qs));
        EXPECT_TRUE(run.ReadText(kMorriganScript).contains(u"super_charge_red/avatar_minion.epk"_qs));
        EXPECT_EQ(run.ReadText(kSerpentScript), u"version 2\n\nLife\n{\n}"_qs);
        EXPECT_EQ(run.ReadBack("metadata/miscellaneousobjects/tw_beast_marker_war_hound.ot"),
                  tw::BeastsLocalGenerator::BuildTierMarkerContent(201));
        // Asks for each copy path of each tier and counts those present. A single missing file
        // lowers the sum below 56, though the failure does not say which one it was.
        int effectFiles = 0;
        for (int tier = 0; tier < tw::kBeastTierCount; ++tier)
            for (const QString& path : tw::BeastEffectPacks::CopyPaths(tw::BeastsLocalGenerator::BuildTierId(tw::BeastTier(tier))))
                effectFiles += run.ReadBack(path.toStdString()).has_value() ? 1 : 0;
        EXPECT_EQ(effectFiles, 56);
    }
}

// With the tick left off, the safety step still runs: shared and old markers are rewritten, while
// scripts, effect packs and markers of single beasts stay out of the archive.
TEST(ApplyRun, BeastsUntickedWritesOnlyTheMarkerSafetyEntries) {
    BeastsWriteRun run(Form::Loose);
    // Read through the live session, because ReadBack would close that session before Write could
    // use it.
    const auto houndBefore = run.state.activeSession->Index().ReadFileBytesAsync(
        *run.state.activeSession->Index().TryGetFile(kHoundScript));
    run.Write();
    EXPECT_TRUE(run.h.LogMessagesStartingWith("Apply phase | local beasts generated=").empty());
    EXPECT_EQ(run.ReadBack(kHoundScript), houndBefore);
    EXPECT_EQ(run.ReadBack("metadata/miscellaneousobjects/tw_beast_marker_cyan.ot"),
              tw::BeastsLocalGenerator::BuildTierMarkerContent(201));
    EXPECT_EQ(run.ReadBack(kLegacyMarker), tw::BeastsLocalGenerator::BuildTierMarkerContent(201));
    EXPECT_FALSE(run.ReadBack("metadata/miscellaneousobjects/tw_beast_marker_war_hound.ot").has_value());
    EXPECT_FALSE(run.ReadBack(tw::BeastEffectPacks::CopyPaths(u"red"_qs)[0].toStdString()).has_value());
}

// A bundle that cannot be read must stop the run before anything reaches the disk. The loose form
// is used because its bundle is a file of its own that can be cut short.
TEST(ApplyRun, BeastsFailOnADamagedBundleAndLeaveTheArchiveAsItWas) {
    BeastsWriteRun run(Form::Loose);
    const fs::path bundle = run.archive.parent_path() / "Folders" / "beasts.bundle.bin";
    ASSERT_TRUE(fs::exists(bundle));
    auto bytes = twtest::ReadFile(bundle);
    bytes.resize(bytes.size() / 2);
    twtest::WriteFile(bundle, bytes);
    // Taken after the damage, so the cut bundle is part of the expected state. Keying by path lets
    // one map comparison catch changed, added and removed files.
    std::map<fs::path, std::vector<std::uint8_t>> before;
    for (const auto& entry : fs::recursive_directory_iterator(run.archive.parent_path()))
        if (entry.is_regular_file()) before[entry.path()] = twtest::ReadFile(entry.path());

    run.state.localBeastsSelected = true;
    EXPECT_THROW(run.Write(), VuVereZaz::TwError);
    // Closing the session before the second snapshot puts anything written on close into the
    // comparison too.
    run.h.engine->DisposeSession();
    std::map<fs::path, std::vector<std::uint8_t>> after;
    for (const auto& entry : fs::recursive_directory_iterator(run.archive.parent_path()))
        if (entry.is_regular_file()) after[entry.path()] = twtest::ReadFile(entry.path());
    EXPECT_TRUE(before == after) << "an archive file changed";
}

}  // namespace
