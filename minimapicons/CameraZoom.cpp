// The camera zoom: a statement in the character script that sets the chosen
// factor, and the camera overrides taken out of every other object script.
#include "minimapicons/MinimapIconsLocalGenerator.h"

#include "common/gamescript/ScriptRegex.h"
#include "core/base/AsciiCase.h"

namespace tw {

namespace {

using Gen = MinimapIconsLocalGenerator;

// Matches the whole line, its line break included, wherever in it one of the names occurs, so
// other statements on that line go too.
const ScriptRegex& CameraOverrideLineRegex() {
    static const ScriptRegex pattern(QString::fromUtf16(
        uR"((?m)^.*\b(?:this\.|parent\.|camera_controller\.)?(?:CreateCameraZoomNode|ClearCameraZoomNodes|ClearCameraZoomNode|CreateCameraLookAtNode|CreateCameraPanNode|ClearCameraPanNode|ClearCameraPanNodes|CreateCameraRotationNode|ClearCameraRotationNode|RemoveCustomCameraSpeed|SetCustomCameraSpeed)\b.*(?:\r?\n|$))"));
    return pattern;
}

// Matches just the call. The arguments may hold one further level of parentheses:
// "SetCustomCameraSpeed(f(a))" matches, "SetCustomCameraSpeed(f(g(a)))" does not. The semicolon
// after the call stays behind, which is why the two patterns below exist.
const ScriptRegex& CameraOverrideCallRegex() {
    static const ScriptRegex pattern(QString::fromUtf16(
        uR"(\b(?:this\.|parent\.|camera_controller\.)?(?:CreateCameraZoomNode|ClearCameraZoomNodes|ClearCameraZoomNode|CreateCameraLookAtNode|CreateCameraPanNode|ClearCameraPanNode|ClearCameraPanNodes|CreateCameraRotationNode|ClearCameraRotationNode|RemoveCustomCameraSpeed|SetCustomCameraSpeed)\s*\((?:[^()]|\([^()]*\))*\))"));
    return pattern;
}

// Needs at least one semicolon, so "{ ; ; }" matches and "{ }" does not.
const ScriptRegex& EmptyStatementBlockRegex() {
    static const ScriptRegex pattern(QString::fromUtf16(uR"(\{\s*(?:;\s*)+\})"));
    return pattern;
}

// Since \s also spans line breaks, blank lines next to the lone semicolon are taken along.
const ScriptRegex& EmptyStatementLineRegex() {
    static const ScriptRegex pattern(QString::fromUtf16(uR"((?m)^\s*;\s*(?:\r?\n|$))"));
    return pattern;
}

// The two leading 5000.0 arguments are what RemoveTwCameraZoom recognises, so this text and its
// patterns must change together. The zoom is inserted as written and may hold no comma or closing
// parenthesis, or it could not be removed again.
QString ZoomCall(const QString& zoom) {
    return QStringLiteral("on_initial_position_set = { CreateCameraZoomNode(5000.0, 5000.0, ") + zoom +
           QStringLiteral("); }");
}

}  // namespace

// The earlier statement is removed first, so repeated calls with different factors leave one
// statement, not a pile.
QString Gen::ApplyCameraZoom(const QString& text, const QString& zoom, MinimapIconGame game) {
    const QString cleaned = RemoveTwCameraZoom(text);
    return game == MinimapIconGame::Poe2 ? ApplyPoe2CameraZoom(cleaned, zoom) : ApplyPoe1CameraZoom(cleaned, zoom);
}

QString Gen::RemoveTwCameraZoom(const QString& text) {
    static const ScriptRegex poe2Block(QString::fromUtf16(
        uR"(\r?\n\s*Positioned\s*\{\s*on_initial_position_set\s*=\s*\{\s*CreateCameraZoomNode\s*\(\s*5000\.0\s*,\s*5000\.0\s*,\s*[^,\)]*\s*\)\s*;\s*\}\s*\})"));
    static const ScriptRegex poe1Statement(QString::fromUtf16(
        uR"(\r?\n\s*on_initial_position_set\s*=\s*\{\s*CreateCameraZoomNode\s*\(\s*5000\.0\s*,\s*5000\.0\s*,\s*[^,\)]*\s*\)\s*;\s*\})"));
    // The whole block goes first. In the other order the statement would be cut out of it and
    // leave an empty Positioned block.
    return poe1Statement.ReplaceAll(poe2Block.ReplaceAll(text, u""), u"");
}

// Inserts the statement just before the closing brace of the Positioned component; a script
// without one is returned unchanged.
QString Gen::ApplyPoe1CameraZoom(const QString& text, const QString& zoom) {
    const std::optional<ComponentBlock> positioned = FindComponentBlock(text, QStringLiteral("Positioned"));
    if (!positioned) return text;
    const qsizetype close = positioned->CloseBrace;
    return TrimEnd(text.left(close)) + QStringLiteral("\n\t") + ZoomCall(zoom) + QLatin1Char('\n') + text.mid(close);
}

QString Gen::ApplyPoe2CameraZoom(const QString& text, const QString& zoom) {
    const QString block = QStringLiteral("\n\n\tPositioned\n\t{\n\t\t") + ZoomCall(zoom) + QStringLiteral("\n\t}\n");
    if (const std::optional<ComponentBlock> client = FindComponentBlock(text, QStringLiteral("client"))) {
        const qsizetype close = client->CloseBrace;
        return TrimEnd(text.left(close)) + block + text.mid(close);
    }
    // Without a client block, one is appended at the end of the script.
    return TrimEnd(text) + QStringLiteral("\n\nclient\n{\n\tPositioned\n\t{\n\t\t") + ZoomCall(zoom) +
           QStringLiteral("\n\t}\n}");
}

bool Gen::IsCameraScriptPath(std::string_view path) {
    if (!VuVereZaz::AsciiStartsWithIgnoreCase(path, "metadata/") || path.size() < 3) return false;
    const std::string_view tail = path.substr(path.size() - 3);
    return VuVereZaz::AsciiEqualsIgnoreCase(tail, ".ot") || VuVereZaz::AsciiEqualsIgnoreCase(tail, ".ao");
}

// Uses the pattern that ForceCameraZoom removes for the same game, so true means that call would
// change the text.
bool Gen::HasCameraOverride(const QString& text, MinimapIconGame game) {
    return (game == MinimapIconGame::Poe2 ? CameraOverrideCallRegex() : CameraOverrideLineRegex()).IsMatch(text);
}

// Only takes overrides out; the factor itself is written by ApplyCameraZoom.
QString Gen::ForceCameraZoom(const QString& text, MinimapIconGame game) {
    if (game == MinimapIconGame::Poe2) {
        // Traced for "{ SetCustomCameraSpeed(2); }": removing the call leaves "{ ; }", the block
        // pattern makes that "{}", and semicolons left alone on a line go last.
        const QString calls = CameraOverrideCallRegex().ReplaceAll(text, u"");
        return EmptyStatementLineRegex().ReplaceAll(EmptyStatementBlockRegex().ReplaceAll(calls, u"{}"), u"");
    }
    return EmptyStatementBlockRegex().ReplaceAll(CameraOverrideLineRegex().ReplaceAll(text, u""), u"{}");
}

}  // namespace tw
