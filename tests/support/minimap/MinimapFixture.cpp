/*
 * Composes script texts, encodes them and gathers them under game paths into three nested file
 * sets: the standard files, those plus the marker targets, and those plus two tables. Each larger
 * set appends to the smaller one, so a file keeps its position, and with it its bundle name, in
 * each set that holds it. BuildMemoryArchive turns such a list into an index that reads its
 * bundles from memory and counts the loads.
 */
#include "tests/support/minimap/MinimapFixture.h"

#include "common/gametext/Utf16Bom.h"
#include "tests/support/minimap/DatBuilder.h"

namespace twtest::minimap {

QString CharacterScript() {
    return QStringLiteral(
        "version 3\nextends \"Metadata/Characters/Character\"\n\nPositioned\n{\n\tteam = 1\n}\n\n"
        "client\n{\n\tBaseEvents\n\t{\n\t\ton_construction_complete = { Foo(); }\n\t}\n}\n");
}

// The four handlers differ in what is left once the camera calls go: nothing in on_enter, Bar() in
// on_leave, and the whole of on_wake and on_sleep, which hold no camera call.
QString CameraScriptWithLineCalls() {
    return QStringLiteral(
        "version 3\n\nclient\n{\n\tBaseEvents\n\t{\n"
        "\t\ton_enter = { CreateCameraZoomNode( 1000.0, 1000.0, 1.4 ); }\n"
        "\t\ton_leave = { ClearCameraZoomNodes(); Bar(); }\n"
        "\t\ton_wake = { Keep(); }\n"
        "\t\ton_sleep = { ; }\n\t}\n}\n");
}

// Has CRLF line ends, and a qualifier before each camera call. GetLocation() and (2) put brackets
// inside the arguments, so the first closing bracket is not the end of the call.
QString CameraScriptWithQualifiedCalls() {
    return QStringLiteral(
        "version 3\r\n\r\nclient\r\n{\r\n\tBaseEvents\r\n\t{\r\n"
        "\t\ton_a = { this.CreateCameraLookAtNode( GetLocation(), 2.0 ); }\r\n"
        "\t\ton_b = { camera_controller.SetCustomCameraSpeed( 1.0, (2) ); Keep(); }\r\n"
        "\t\ton_c = { parent.ClearCameraRotationNode(); }\r\n\t}\r\n}\r\n");
}

// MyCameraZoomNodeX holds CameraZoomNode inside a longer name, so a plain substring search hits it
// although no camera call is there.
QString ScriptMentioningCameraOnly() {
    return QStringLiteral("version 3\n// Camera work lives elsewhere.\nBaseEvents\n{\n\ton_wake = { MyCameraZoomNodeX(); }\n}\n");
}

QString PlainMonsterScript() {
    return QStringLiteral("version 3\nextends \"Metadata/Monsters/Monster\"\n\nclient\n{\n\tLife\n\t{\n\t}\n}\n");
}

QString TargetWithoutClient() {
    return QStringLiteral("version 3\nextends \"Metadata/Monsters/Monster\"\n\nPositioned\n{\n\tteam = 2\n}\n");
}

// The client block exists but has neither BaseEvents nor on_construction_complete, unlike
// MonsterWithLife, which has both and a Life block with its own handler.
QString ClientWithoutConstruction() {
    return QStringLiteral("version 3\nextends \"Metadata/Monsters/Monster\"\n\nclient\n{\n\tAnimated\n\t{\n\t\tdefault_animation = \"idle\"\n\t}\n}\n");
}

QString MonsterWithLife() {
    return QStringLiteral(
        "version 3\nextends \"Metadata/Monsters/Monster\"\n\nclient\n{\n\tBaseEvents\n\t{\n"
        "\t\ton_construction_complete = { Foo(); }\n\t}\n\n\tLife\n\t{\n\t\ton_death = { Bar(); }\n\t}\n}\n");
}

QString PolledChestWithComponents() {
    return QStringLiteral(
        "version 3\nextends \"Metadata/Chests/LeagueDeepwater/DeepwaterChestBase\"\n\nChest\n{\n\topen_on_interact = true\n}\n\n"
        "Transitionable\n{\n}\n\nclient\n{\n\tStateMachine\n\t{\n\t\tdefine_shared_state = \"activated\"\n\t}\n}\n");
}

// The shared state text holds two names parted by a semicolon, where the other Deepwater chests
// have "activated" alone.
QString ClamChestWithMinimapIcon() {
    return QStringLiteral(
        "version 3\nextends \"Metadata/Chests/LeagueDeepwater/DeepwaterChestBase\"\n\nMinimapIcon\n{\n}\n\n"
        "client\n{\n\tStateMachine\n\t{\n\t\tdefine_shared_state = \"activated; take\"\n\t}\n}\n");
}

QString DeepwaterChestBase() {
    return QStringLiteral(
        "version 3\nextends \"Metadata/Terrain/Leagues/Deepwater/Objects/DeepwaterInteractableObjectBase\"\n\nChest\n{\n}\n\n"
        "client\n{\n\tStateMachine\n\t{\n\t\tdefine_shared_state = \"activated\"\n\t}\n}\n");
}

QString BottledItemChest() {
    return QStringLiteral("version 3\n\nChest\n{\n\titem_drop_delay = 1.5\n}\n\nclient\n{\n\tAnimated\n\t{\n\t}\n}\n");
}

// The statement goes in unchanged, so it must bring its own semicolon. An empty one leaves the
// handler with blanks only. The on_state_located_1 handler is a neighbour that does not depend on
// it.
QString DeepwaterInteractableBaseWithOldStatement(const QString& statement) {
    return QStringLiteral("version 3\n\nclient\n{\n\tStateMachine\n\t{\n\t\ton_or_create_state_activated_1 = { ") +
           statement + QStringLiteral(" }\n\t\ton_state_located_1 = { Keep(); }\n\t}\n}\n");
}

QString DelveChestBase() {
    return QStringLiteral("version 3\n\nChest\n{\n}\n\nclient\n{\n\tStateMachine\n\t{\n\t\tdefine_shared_state = \"delve_chest_open\"\n\t}\n}\n");
}

std::vector<FixtureFile> MarkerTargetFiles(const QString& oldDeepwaterStatement) {
    std::vector<FixtureFile> files = StandardFiles();
    const std::vector<FixtureFile> targets = {
        {"metadata/monsters/noclient/noclient.ot", Utf8(TargetWithoutClient())},
        {"metadata/monsters/animated/animated.ot", Utf16Bom(ClientWithoutConstruction())},
        {"metadata/monsters/living/living.ot", Utf16NoBom(MonsterWithLife())},
        {"metadata/chests/leaguedeepwater/goldtreasurechest.ot", Utf8(PolledChestWithComponents())},
        {"metadata/chests/leaguedeepwater/clamtreasurechest.ot", Utf16Bom(ClamChestWithMinimapIcon())},
        {"metadata/chests/leaguedeepwater/deepwaterchestbase.ot", Utf8(DeepwaterChestBase())},
        {"metadata/chests/leaguedeepwater/bottleditemchest.ot", Utf8(BottledItemChest())},
        {"metadata/terrain/leagues/deepwater/objects/deepwaterinteractableobjectbase.ot",
         Utf8(DeepwaterInteractableBaseWithOldStatement(oldDeepwaterStatement))},
        {"metadata/chests/delvechests/delvechestbase.ot", Utf8(DelveChestBase())},
    };
    // Appending keeps the eight standard files first: in BuildMemoryArchive they are b0 to b7, and
    // the nine targets follow as b8 to b16.
    files.insert(files.end(), targets.begin(), targets.end());
    return files;
}

std::vector<std::uint8_t> Utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> Utf16Bom(const QString& text) { return tw::EncodeUtf16Bom(text); }

std::vector<std::uint8_t> Utf16NoBom(const QString& text) {
    std::vector<std::uint8_t> bytes = tw::EncodeUtf16Bom(text);
    // The mark is one UTF-16 unit, two bytes, so the text itself starts at index 2.
    bytes.erase(bytes.begin(), bytes.begin() + 2);
    return bytes;
}

// The same line-call text appears four times, so that only encoding or path differs: UTF-8, UTF-16
// without a mark, a .txt extension, and a .ot file outside metadata.
std::vector<FixtureFile> StandardFiles() {
    return {
        {"metadata/characters/character.ot", Utf8(CharacterScript())},
        {"metadata/effects/camera/zoomline.ot", Utf8(CameraScriptWithLineCalls())},
        {"metadata/effects/camera/qualified.ao", Utf16Bom(CameraScriptWithQualifiedCalls())},
        {"metadata/effects/camera/nomark.ot", Utf16NoBom(CameraScriptWithLineCalls())},
        {"metadata/effects/camera/wordonly.ot", Utf8(ScriptMentioningCameraOnly())},
        {"metadata/monsters/plain/plain.ot", Utf16Bom(PlainMonsterScript())},
        {"metadata/effects/camera/notascript.txt", Utf8(CameraScriptWithLineCalls())},
        {"data/camera.ot", Utf8(CameraScriptWithLineCalls())},
    };
}

// The three chest ids vary in spelling: mixed case without a final slash, lower case with one, and
// a path outside the Deepwater folder. With the default row size of 219 the rows end at byte 4 + 3
// * 219 = 661, where the marker begins.
std::vector<FixtureFile> ProbeFixtureFiles() {
    std::vector<FixtureFile> files = MarkerTargetFiles();
    DatBuilder chests;
    chests.Add({u"Metadata/Chests/LeagueDeepwater/DeepwaterChestMaps", 1, 0})
        .Add({u"metadata/chests/leaguedeepwater/deepwaterchestscarabs/", 1, 0})
        .Add({u"metadata/chests/other", 1, 0});
    files.push_back({"data/chests.datc64", chests.Build()});
    // This table is 12 bytes long: the count 600, then the eight marker bytes. Icon row 1, which
    // the chests name, lies below that count.
    files.push_back({"data/minimapicons.datc64", DatBuilder().RowCountOnly(600).Build()});
    return files;
}

MemoryArchive BuildMemoryArchive(const std::vector<FixtureFile>& files) {
    BundleIndexBuilder builder;
    for (std::size_t i = 0; i < files.size(); ++i) builder.Add("b" + std::to_string(i), files[i].path, files[i].bytes);
    MemoryArchive archive;
    archive.codec = VuVereZaz::OodleCodec::CreateStatic();
    archive.loads = std::make_shared<std::map<std::string, int>>();
    // The resolver gets a bare pointer to the load counts. They live on the heap, so the pointer
    // holds when the archive is moved to the caller, but loads must be kept as long as the index
    // reads bundles.
    archive.index = VuVereZaz::BundleIndex::Load(builder.IndexFile(*archive.codec), archive.codec,
                                                 builder.MemoryResolver(*archive.codec, archive.loads.get()));
    return archive;
}

}  // namespace twtest::minimap
