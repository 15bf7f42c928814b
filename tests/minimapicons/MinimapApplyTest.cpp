// The generator inside the apply run's write step, over archives in both
// forms, read back from disk afterwards.
#include "minimapicons/MinimapIconsApplyGenerator.h"

#include "common/gametext/GameTextEncoding.h"
#include "core/base/Digest.h"
#include "core/session/ArchiveSession.h"
#include "engine/ErrorMessages.h"
#include "engine/MainWindowEngine.h"
#include "minimapicons/MinimapIconsLocalGenerator.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/engine/EngineHarness.h"
#include "tests/support/minimap/MinimapFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <sstream>

namespace {

using namespace twtest::minimap;
using Gen = tw::MinimapIconsLocalGenerator;
namespace fs = std::filesystem;

using Form = twtest::ArchiveForm;

// Packs the files into a single bundle. The damaged-bundle test builds its own archive because it
// needs the camera scripts in a bundle apart.
fs::path WriteArchive(Form form, const fs::path& folder, const std::vector<FixtureFile>& files = StandardFiles()) {
    twtest::BundleIndexBuilder builder;
    for (const FixtureFile& file : files) builder.Add("Folders/game", file.path, file.bytes);
    return twtest::WriteArchive(form, builder, folder);
}

// Opens a session of its own on each call, so the text comes from the stored archive and not from
// the state of the engine that wrote it. A path missing from the index gives '<missing>', which
// makes prefix and count checks fail with a readable value.
QString ReadBack(const fs::path& archive, std::string_view path) {
    auto session = VuVereZaz::VuZuviRireZorariv::OpenAsync(archive.string(), "static://oo2core");
    const auto hash = twtest::PathHash(path);
    const auto* file = session->Index().FilesByHash().Find(hash);
    if (file == nullptr) return QStringLiteral("<missing>");
    return tw::DecodeText(session->Index().ReadFileBytesAsync(*file));
}

// Runs the write step with "MinimapIcons" ticked and the given zoom.
void Apply(twtest::EngineHarness& h, const fs::path& archive, const std::string& zoom) {
    tw::ApplyRunState state = h.LoadForWriteStep(archive);
    tw::ApplyRunInputs inputs;
    state.selectedOptions = {"MinimapIcons"};
    state.localMinimapIconsSelected = true;
    state.selectedCameraZoomValue = zoom;
    h.WriteApplyStep(state, inputs);
    // The engine's session is closed before a test opens the archive again to read the result.
    h.engine->DisposeSession();
}

TEST(MinimapPipeline, ApplyLeavesTheGoldenRunsFilesInBothForms) {
    const auto golden = twtest::ReadFile(fs::path(TW_MINIMAP_TEST_DATA) / "golden-run-manifest.txt");
    std::istringstream lines(std::string(golden.begin(), golden.end()));
    std::string line;
    // In the lines after this one, 64 hex digits and two spaces come before the path, so the
    // digest is characters 0 to 63 and the path starts at 66.
    std::getline(lines, line);  // the count
    std::vector<std::pair<std::string, std::string>> expected;
    while (std::getline(lines, line)) expected.emplace_back(line.substr(66), line.substr(0, 64));
    // Guards against a truncated or empty manifest, with which the loop below would pass after
    // checking little or nothing.
    ASSERT_GT(expected.size(), 100u);

    for (const Form form : twtest::kArchiveForms) {
        SCOPED_TRACE(twtest::FormName(form));
        twtest::EngineHarness h([](tw::MainWindowEngineDependencies& d) {
            d.MinimapIcons = std::make_shared<tw::MinimapIconsApplyGenerator>();
        });
        // The fixture and the zoom are those of the golden run over the memory archive, so
        // matching digests show that writing the files and reading them back changes no byte.
        const fs::path archive = WriteArchive(form, h.root.Path() / "game", ProbeFixtureFiles());
        Apply(h, archive, "2.0");
        auto session = VuVereZaz::VuZuviRireZorariv::OpenAsync(archive.string(), "static://oo2core");
        for (const auto& [path, digest] : expected) {
            const auto hash = twtest::PathHash(path);
            const auto* file = session->Index().FilesByHash().Find(hash);
            ASSERT_NE(file, nullptr) << path;
            EXPECT_EQ(VuVereZaz::ToHex(VuVereZaz::Sha256(session->Index().ReadFileBytesAsync(*file))), digest) << path;
        }
    }
}

TEST(MinimapPipeline, DamagedBundleFailsTheApplyAndLeavesTheArchive) {
    for (const Form form : twtest::kArchiveForms) {
        SCOPED_TRACE(twtest::FormName(form));
        twtest::EngineHarness h([](tw::MainWindowEngineDependencies& d) {
            d.MinimapIcons = std::make_shared<tw::MinimapIconsApplyGenerator>();
        });
        static auto codec = VuVereZaz::OodleCodec::CreateStatic();
        // Camera scripts go into a bundle of their own, so the damage hits files the generator
        // reads while the others stay readable.
        twtest::BundleIndexBuilder builder;
        for (const FixtureFile& file : StandardFiles())
            builder.Add(file.path.find("camera") != std::string::npos ? "Folders/camera" : "Folders/game", file.path,
                        file.bytes);
        const fs::path folder = h.root.Path() / "game";
        const fs::path archive = twtest::WriteArchive(form, builder, folder);
        // Spoil the camera bundle's compressed data where it is stored.
        const std::vector<std::uint8_t> bundle = builder.BundleBytes("Folders/camera", *codec);
        // In package form the bundle lies inside the archive file itself; otherwise it is a file
        // of its own under Bundles2.
        const fs::path holder = form == Form::Package ? archive : folder / "Bundles2" / "Folders" / "camera.bundle.bin";
        std::vector<std::uint8_t> bytes = twtest::ReadFile(holder);
        const auto at = std::search(bytes.begin(), bytes.end(), bundle.begin(), bundle.end());
        // The search succeeds only if the bytes built again equal those written. Without a match
        // the fill below would write outside the found range, so the test stops here.
        ASSERT_NE(at, bytes.end());
        // Overwrites the last 24 bytes in place. The length stays the same, so the positions of
        // all other data still hold, and the damage is left for the write step to meet.
        std::fill(at + std::ptrdiff_t(bundle.size()) - 24, at + std::ptrdiff_t(bundle.size()), std::uint8_t(0xA5));
        twtest::WriteFile(holder, bytes);
        // Both snapshots are taken after the damage, because they serve to show that the failed
        // step wrote nothing.
        const auto before = twtest::ReadFile(archive);
        const auto holderBefore = twtest::ReadFile(holder);

        tw::ApplyRunState state = h.LoadForWriteStep(archive);
        tw::ApplyRunInputs inputs;
        state.localMinimapIconsSelected = true;
        state.selectedCameraZoomValue = "2.0";
        std::optional<VuVereZaz::TwError> failure;
        // The step runs on a worker while this thread pumps the interface queue, since waiting
        // idly would block anything posted back to it. The worker takes the lock and releases it
        // before its session reference goes. The locals are captured by reference, so they must
        // not be read until the future is ready. An exception other than TwError stays in the
        // future, and then the check on failure stops the test.
        auto done = std::async(std::launch::async, [&] {
            auto session = state.activeSession;
            auto hold = session->LockExclusive();
            try {
                h.engine->WriteApplyReplacementsAsync(state, inputs, hold);
            } catch (const VuVereZaz::TwError& e) {
                failure = e;
            }
        });
        h.ui.PumpUntilReady(done);
        h.engine->DisposeSession();
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->Kind(), VuVereZaz::ErrorKind::InvalidData);
        // The user sees one of the fixed messages, not the failure's text.
        EXPECT_EQ(tw::MainWindowErrors::FormatOperationError(*failure, 0),
                  tw::MainWindowErrors::DownloadDataProblemMessage(0));
        EXPECT_EQ(twtest::ReadFile(archive), before);
        EXPECT_EQ(twtest::ReadFile(holder), holderBefore);
    }
}

TEST(MinimapPipeline, ApplyThroughTheEngineInBothForms) {
    for (const Form form : twtest::kArchiveForms) {
        SCOPED_TRACE(twtest::FormName(form));
        twtest::EngineHarness h([](tw::MainWindowEngineDependencies& d) {
            d.MinimapIcons = std::make_shared<tw::MinimapIconsApplyGenerator>();
        });
        const fs::path archive = WriteArchive(form, h.root.Path() / "game");

        tw::ApplyRunState state = h.LoadForWriteStep(archive);
        tw::ApplyRunInputs inputs;
        state.selectedOptions = {"MinimapIcons"};
        state.localMinimapIconsSelected = true;
        state.selectedCameraZoomValue = "2.0";  // zoom step 5
        h.WriteApplyStep(state, inputs);
        EXPECT_EQ(h.LogMessagesStartingWith("Apply phase | marker safety rewrites=").size(), 1u);
        EXPECT_EQ(h.LogMessagesStartingWith("Apply phase | local minimap icons generated=").size(), 1u);
        h.engine->DisposeSession();

        const QString character = ReadBack(archive, "metadata/characters/character.ot");
        // Counting instead of searching also catches a block that was inserted twice.
        EXPECT_EQ(character.count(QStringLiteral("define_state = \"tw_rarity_controller_follow\"")), 1);
        EXPECT_EQ(character.count(QStringLiteral("CreateCameraZoomNode(5000.0, 5000.0, 2.0);")), 1);
        EXPECT_FALSE(ReadBack(archive, "metadata/effects/camera/zoomline.ot").contains(QStringLiteral("CameraZoom")));
        EXPECT_FALSE(ReadBack(archive, "metadata/effects/camera/qualified.ao").contains(QStringLiteral("Camera")));
        // Four rarities and two kinds give eight objects; one that is absent from the index would
        // read back as '<missing>' and fail the prefix check.
        for (const char* rarity : {"normal", "magic", "rare", "unique"}) {
            for (const char* kind : {"marker", "tracker"}) {
                const std::string path = std::string("metadata/miscellaneousobjects/tw") + rarity + "monster" + kind + ".ot";
                EXPECT_TRUE(ReadBack(archive, path).startsWith(QStringLiteral("version 3"))) << path;
            }
        }
    }
}

}  // namespace
