// The generator inside the apply run's write step, over archives in both
// forms, read back from disk afterwards.
#include "minimapicons/MinimapIconsApplyGenerator.h"

#include "common/gametext/GameTextEncoding.h"
#include "core/session/ArchiveSession.h"
#include "engine/MainWindowEngine.h"
#include "minimapicons/MinimapIconsLocalGenerator.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/engine/EngineHarness.h"
#include "tests/support/minimap/MinimapFixture.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using namespace twtest::minimap;
using Gen = tw::MinimapIconsLocalGenerator;
namespace fs = std::filesystem;

enum class Form { Package, Standalone };

fs::path WriteArchive(Form form, const fs::path& folder) {
    static auto codec = VuVereZaz::OodleCodec::CreateStatic();
    twtest::BundleIndexBuilder builder;
    for (const FixtureFile& file : StandardFiles()) builder.Add("Folders/game", file.path, file.bytes);
    fs::create_directories(folder);
    return form == Form::Package ? twtest::WritePackage(builder, folder, *codec) : builder.WriteLoose(folder, *codec);
}

QString ReadBack(const fs::path& archive, std::string_view path) {
    auto session = VuVereZaz::VuZuviRireZorariv::OpenAsync(archive.string(), "static://oo2core");
    const auto hash = twtest::BundleIndexBuilder::HashOf(path, twtest::PathHashAlgorithm::Murmur64A);
    const auto* file = session->Index().FilesByHash().Find(hash);
    if (file == nullptr) return QStringLiteral("<missing>");
    return tw::DecodeText(session->Index().ReadFileBytesAsync(*file));
}

TEST(MinimapPipeline, ApplyThroughTheEngineInBothForms) {
    for (const Form form : {Form::Package, Form::Standalone}) {
        SCOPED_TRACE(form == Form::Package ? "package" : "standalone");
        twtest::EngineHarness h([](tw::MainWindowEngineDependencies& d) {
            d.MinimapIcons = std::make_shared<tw::MinimapIconsApplyGenerator>();
        });
        const fs::path archive = WriteArchive(form, h.root.Path() / "game");
        ASSERT_TRUE(h.engine->OpenGGPK(0, std::vector<std::string>{archive.string()}));
        ASSERT_TRUE(h.FinishLoad());

        tw::ApplyRunState state;
        tw::ApplyRunInputs inputs;
        state.activeSession = h.engine->Session();
        state.pathToReopen = archive.string();
        state.sizeBefore = std::int64_t(fs::file_size(archive));
        state.selectedOptions = {"MinimapIcons"};
        state.localMinimapIconsSelected = true;
        state.selectedCameraZoomValue = "2.0";  // zoom step 5
        auto done = std::async(std::launch::async, [&] {
            auto session = state.activeSession;
            auto hold = session->LockExclusive();
            h.engine->WriteApplyReplacementsAsync(state, inputs, hold);
            hold.RefreshArchiveOnly();
        });
        h.ui.PumpUntilReady(done);
        EXPECT_EQ(h.LogMessagesStartingWith("Apply phase | marker safety rewrites=").size(), 1u);
        EXPECT_EQ(h.LogMessagesStartingWith("Apply phase | local minimap icons generated=").size(), 1u);
        h.engine->DisposeSession();

        const QString character = ReadBack(archive, "metadata/characters/character.ot");
        EXPECT_EQ(character.count(QStringLiteral("define_state = \"tw_rarity_controller_follow\"")), 1);
        EXPECT_EQ(character.count(QStringLiteral("CreateCameraZoomNode(5000.0, 5000.0, 2.0);")), 1);
        EXPECT_FALSE(ReadBack(archive, "metadata/effects/camera/zoomline.ot").contains(QStringLiteral("CameraZoom")));
        EXPECT_FALSE(ReadBack(archive, "metadata/effects/camera/qualified.ao").contains(QStringLiteral("Camera")));
        for (const char* rarity : {"normal", "magic", "rare", "unique"}) {
            for (const char* kind : {"marker", "tracker"}) {
                const std::string path = std::string("metadata/miscellaneousobjects/tw") + rarity + "monster" + kind + ".ot";
                EXPECT_TRUE(ReadBack(archive, path).startsWith(QStringLiteral("version 3"))) << path;
            }
        }
    }
}

}  // namespace
