/*
 * Checks how camera zoom statements are written into and stripped from script text, purely on
 * strings. Applying a zoom first removes an earlier statement and then inserts the new one, so
 * repeated runs do not pile up, while forcing removes camera calls and adds none. The two editions
 * differ in where a statement goes and how much of a line is removed, so most cases name the
 * edition.
 */
#include "minimapicons/MinimapIconsLocalGenerator.h"

#include "tests/support/minimap/MinimapFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace tw;
using Gen = MinimapIconsLocalGenerator;
using twtest::minimap::CharacterScript;

TEST(CameraZoom, CharacterStatementReplacesTheEarlierOne) {
    const QString once = Gen::ApplyCameraZoom(CharacterScript(), "1.4", MinimapIconGame::Poe1);
    // The statement becomes the last line of the existing block, and the value is inserted exactly
    // as passed.
    EXPECT_TRUE(once.contains(QStringLiteral(
        "Positioned\n{\n\tteam = 1\n\ton_initial_position_set = { CreateCameraZoomNode(5000.0, 5000.0, 1.4); }\n}")));
    const QString twice = Gen::ApplyCameraZoom(once, "2.0", MinimapIconGame::Poe1);
    EXPECT_EQ(twice.count(QStringLiteral("CreateCameraZoomNode")), 1);
    EXPECT_TRUE(twice.contains(QStringLiteral("CreateCameraZoomNode(5000.0, 5000.0, 2.0); }\n}")));
    // Applying the same value again returns identical text, so the removal also takes back the
    // whitespace that the insertion added.
    EXPECT_EQ(Gen::ApplyCameraZoom(twice, "2.0", MinimapIconGame::Poe1), twice);

    // A value the removal patterns cannot read back: the next run adds a second statement.
    const QString odd = Gen::ApplyCameraZoom(CharacterScript(), "2,0", MinimapIconGame::Poe1);
    EXPECT_EQ(Gen::ApplyCameraZoom(odd, "2.0", MinimapIconGame::Poe1).count(QStringLiteral("CreateCameraZoomNode")), 2);

    // Without a Positioned block the first edition adds nothing.
    const QString noPositioned = QStringLiteral("version 3\nclient\n{\n}\n");
    EXPECT_EQ(Gen::ApplyPoe1CameraZoom(noPositioned, "2.0"), noPositioned);
}

TEST(CameraZoom, SecondEditionBlock) {
    const QString statement = QStringLiteral("on_initial_position_set = { CreateCameraZoomNode(5000.0, 5000.0, 2.4); }");
    // The client block exists but has no Positioned block, so one is added before client's closing
    // brace, after a blank line and one level deeper.
    EXPECT_EQ(Gen::ApplyPoe2CameraZoom(QStringLiteral("version 3\n\nclient\n{\n\tLife\n\t{\n\t}\n}\n"), "2.4"),
              "version 3\n\nclient\n{\n\tLife\n\t{\n\t}\n\n\tPositioned\n\t{\n\t\t" + statement + "\n\t}\n}\n");
    // With no client block either, both are appended, and the result ends at the brace without a
    // line break.
    EXPECT_EQ(Gen::ApplyPoe2CameraZoom(QStringLiteral("version 3\n\n"), "2.4"),
              "version 3\n\nclient\n{\n\tPositioned\n\t{\n\t\t" + statement + "\n\t}\n}");
    const QString applied = Gen::ApplyCameraZoom(QStringLiteral("version 3\n"), "2.4", MinimapIconGame::Poe2);
    // The second run must reuse or replace the block made by the first, not add another beside it.
    EXPECT_EQ(Gen::ApplyCameraZoom(applied, "1.0", MinimapIconGame::Poe2).count(QStringLiteral("Positioned")), 1);
}

TEST(CameraZoom, ForceCameraZoom) {
    struct Case {
        const char* name;
        MinimapIconGame game;
        QString text;
        QString forced;
    };
    // The first edition drops the entire line with its line break; the second removes just the
    // call. A block left with nothing but semicolons then collapses: "{ this.CreateCameraZoomNode(
    // 1.0, 2.0 ); }" becomes "{ ; }" and then "{}". With Keep() still inside, the stray semicolon
    // stays.
    const Case cases[] = {
        {"first edition: the whole line goes", MinimapIconGame::Poe1,
         "a\n\t\ton_enter = { CreateCameraZoomNode( 1.0, 2.0, 3.0 ); }\nb\n", "a\nb\n"},
        {"first edition: qualified calls, CR LF, last line", MinimapIconGame::Poe1,
         "a\r\n\tthis.ClearCameraPanNodes();\r\nb\r\n\tcamera_controller.SetCustomCameraSpeed( 1 )", "a\r\nb\r\n"},
        {"first edition: a block left with semicolons", MinimapIconGame::Poe1, "on_x = { ; ; }\n", "on_x = {}\n"},
        {"second edition: the call alone goes", MinimapIconGame::Poe2,
         "\t\ton_enter = { this.CreateCameraZoomNode( 1.0, 2.0 ); }\n", "\t\ton_enter = {}\n"},
        {"second edition: nested parentheses, rest of the line kept", MinimapIconGame::Poe2,
         "on_b = { parent.SetCustomCameraSpeed( 1.0, (2) ); Keep(); }", "on_b = { ; Keep(); }"},
        {"second edition: a line of a lone semicolon", MinimapIconGame::Poe2, "a\n\tClearCameraZoomNodes();\nb",
         "a\nb"},
        {"names that only contain a camera name stay", MinimapIconGame::Poe1, "MyCreateCameraZoomNode();\n",
         "MyCreateCameraZoomNode();\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Gen::ForceCameraZoom(c.text, c.game), c.forced);
    }
}

TEST(CameraZoom, CameraScriptPaths) {
    // A path needs the "metadata/" folder in front and .ot or .ao at the very end, in any case.
    // "metadata.ot" fails for want of the slash, and "a.ott" because the extension runs on.
    const std::pair<const char*, bool> cases[] = {
        {"metadata/effects/a.ot", true}, {"Metadata/Effects/A.AO", true}, {"metadata/a.ott", false},
        {"data/a.ot", false},            {"metadata/a.txt", false},       {"metadata.ot", false},
    };
    for (const auto& [path, camera] : cases) EXPECT_EQ(Gen::IsCameraScriptPath(path), camera) << path;
}

}  // namespace
