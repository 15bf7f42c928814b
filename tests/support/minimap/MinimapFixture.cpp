#include "tests/support/minimap/MinimapFixture.h"

#include "common/gametext/Utf16Bom.h"

namespace twtest::minimap {

QString CharacterScript() {
    return QStringLiteral(
        "version 3\nextends \"Metadata/Characters/Character\"\n\nPositioned\n{\n\tteam = 1\n}\n\n"
        "client\n{\n\tBaseEvents\n\t{\n\t\ton_construction_complete = { Foo(); }\n\t}\n}\n");
}

QString CameraScriptWithLineCalls() {
    return QStringLiteral(
        "version 3\n\nclient\n{\n\tBaseEvents\n\t{\n"
        "\t\ton_enter = { CreateCameraZoomNode( 1000.0, 1000.0, 1.4 ); }\n"
        "\t\ton_leave = { ClearCameraZoomNodes(); Bar(); }\n"
        "\t\ton_wake = { Keep(); }\n"
        "\t\ton_sleep = { ; }\n\t}\n}\n");
}

QString CameraScriptWithQualifiedCalls() {
    return QStringLiteral(
        "version 3\r\n\r\nclient\r\n{\r\n\tBaseEvents\r\n\t{\r\n"
        "\t\ton_a = { this.CreateCameraLookAtNode( GetLocation(), 2.0 ); }\r\n"
        "\t\ton_b = { camera_controller.SetCustomCameraSpeed( 1.0, (2) ); Keep(); }\r\n"
        "\t\ton_c = { parent.ClearCameraRotationNode(); }\r\n\t}\r\n}\r\n");
}

QString ScriptMentioningCameraOnly() {
    return QStringLiteral("version 3\n// Camera work lives elsewhere.\nBaseEvents\n{\n\ton_wake = { MyCameraZoomNodeX(); }\n}\n");
}

QString PlainMonsterScript() {
    return QStringLiteral("version 3\nextends \"Metadata/Monsters/Monster\"\n\nclient\n{\n\tLife\n\t{\n\t}\n}\n");
}

std::vector<std::uint8_t> Utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> Utf16Bom(const QString& text) { return tw::EncodeUtf16Bom(text); }

std::vector<std::uint8_t> Utf16NoBom(const QString& text) {
    std::vector<std::uint8_t> bytes = tw::EncodeUtf16Bom(text);
    bytes.erase(bytes.begin(), bytes.begin() + 2);
    return bytes;
}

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

MemoryArchive BuildMemoryArchive(const std::vector<FixtureFile>& files) {
    BundleIndexBuilder builder;
    for (std::size_t i = 0; i < files.size(); ++i) builder.Add("b" + std::to_string(i), files[i].path, files[i].bytes);
    MemoryArchive archive;
    archive.codec = VuVereZaz::OodleCodec::CreateStatic();
    archive.loads = std::make_shared<std::map<std::string, int>>();
    archive.index = VuVereZaz::BundleIndex::Load(builder.IndexFile(*archive.codec), archive.codec,
                                                 builder.MemoryResolver(*archive.codec, archive.loads.get()));
    return archive;
}

}  // namespace twtest::minimap
