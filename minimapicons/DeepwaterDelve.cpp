// The objects that need more than the ordinary injection: the Deepwater
// interactable base, the bottled item chest and the virtual Delve chests.
#include "minimapicons/MinimapIconsLocalGenerator.h"

#include "common/gamescript/ScriptRegex.h"
#include "common/gamescript/ScriptTemplate.h"
#include "common/gametext/Utf16Bom.h"
#include "common/strings/OrdinalIgnoreCase.h"
#include "minimapicons/MinimapIconSettingsStore.h"

#include <algorithm>

namespace tw {

namespace {

using Gen = MinimapIconsLocalGenerator;

// Two builders share this text. BuildPoe1VirtualDelveChestText fills the four marks of the whole
// script, while BuildPoe1VirtualDelveOpenCleanupBlock keeps only the part from StateMachine on.
// That heading must therefore stay below $BODY and $EVENTS, or the shorter block would go out with
// marks nobody fills.
const QString& VirtualDelveChestTemplate() {
    static const QString text = ScriptTemplate(uR"(version 3
extends "Metadata/Chests/DelveChests/DelveChestBase"

client
{$BODY
$EVENTS
→StateMachine
→{
→→on_state_delve_chest_open_1 = { HideMinimapIcon(); $K }
→→create_state_delve_chest_open_1 = { HideMinimapIcon(); $K }
→→on_or_create_state_delve_chest_open_1 = { HideMinimapIcon(); $K }
→}

→BaseEvents
→{
→→on_sleep = { $E }
→}
})");
    return text;
}

}  // namespace

// Disabled markers don't count. The list is held in a local so that begin and end come from the
// same container. Path is read directly, so this relies on GetCustomMarkers giving enabled markers
// a path.
bool Gen::HasPoe1DeepwaterCustomMarkers(const MinimapIconSettings& settings) {
    const auto markers = GetCustomMarkers(settings);
    return std::any_of(markers.begin(), markers.end(), [](const MinimapIconCustomMarker& m) {
        return m.Enabled && IsPoe1DeepwaterChestMarkerPath(*m.Path);
    });
}

// Joins one delete statement per distinct path into a single string.
// RemovePoe1DeepwaterInteractableObjectBaseCleanup looks for that string literally, so the same
// markers must give the same text in whatever order the settings list them; hence the check for
// duplicates and the sort.
QString Gen::BuildPoe1DeepwaterInheritedBaseCleanupStatement(const MinimapIconSettings& settings) {
    std::vector<QString> paths;
    const auto add = [&](const QString& path) {
        if (std::none_of(paths.begin(), paths.end(), [&](const QString& p) { return EqualsOrdinalIgnoreCase(p, path); }))
            paths.push_back(path);
    };
    for (const MinimapIconCustomMarker& m : GetCustomMarkers(settings))
        if (m.Enabled && IsPoe1DeepwaterChestMarkerPath(*m.Path)) add(MinimapIconSettingsStore::NormalizePath(*m.Path));
    // Added even when no marker qualifies, so there is at least one path. A marker that names the
    // chest base itself does not produce it twice.
    add(QStringLiteral("metadata/chests/leaguedeepwater/deepwaterchestbase.ot"));
    std::sort(paths.begin(), paths.end(), OrdinalIgnoreCaseLess{});
    QString statement;
    for (const QString& path : paths) statement += BuildCustomLifeDeleteStatement(path);
    return statement;
}

// Works in two steps whose order matters: cutting the statement out of "on_state_activated_1 = { S
// }" leaves empty braces, and the pattern then drops the whole handler. A handler that holds other
// statements stays; one that was empty beforehand goes too.
QString Gen::RemovePoe1DeepwaterInteractableObjectBaseCleanup(const QString& text, const QString& statement) {
    static const ScriptRegex emptyHandlers(QString::fromUtf16(
        uR"((?m)^\s*(?:on_or_create_state|on_state)_(?:activated|located)_1\s*=\s*\{\s*\}\s*(?:\r?\n)?)"));
    QString cleaned = text;
    if (!statement.isEmpty()) cleaned.replace(statement, QString());
    return TrimEnd(emptyHandlers.ReplaceAll(cleaned, u""));
}

// Only takes text out and adds nothing. A blank statement returns the input as it came, without
// even the trimming at the end.
QString Gen::ProcessPoe1DeepwaterInteractableObjectBaseContent(const QString& text, const MinimapIconSettings& settings) {
    const QString statement = BuildPoe1DeepwaterInheritedBaseCleanupStatement(settings);
    if (statement.trimmed().isEmpty()) return text;
    return RemovePoe1DeepwaterInteractableObjectBaseCleanup(text, statement);
}

// Touches one script only and returns others unchanged. "item_drop_delay = 0.5" becomes
// "//item_drop_delay = 0.5" with its indentation kept. A second run finds nothing, since the
// pattern allows only blanks before the name.
QString Gen::CommentPoe1BottledItemDropDelay(const QString& text, const QString& path) {
    static const ScriptRegex dropDelay(QString::fromUtf16(uR"((?m)^(\s*)item_drop_delay\s*=\s*([0-9.]+)\s*$)"));
    if (!EqualsOrdinalIgnoreCase(MinimapIconSettingsStore::NormalizePath(path),
                                 u"metadata/chests/leaguedeepwater/bottleditemchest.ot"))
        return text;
    return dropDelay.ReplaceAll(text, [](const QRegularExpressionMatch& m) {
        return m.captured(1) + QStringLiteral("//item_drop_delay = ") + m.captured(2);
    });
}

QString Gen::BuildPoe1VirtualDelveChestText(const QString& path) {
    QString text = VirtualDelveChestTemplate();
    // The long marks first: "$BODY" begins like "$B"; inserted texts hold no '$'.
    text.replace(QStringLiteral("$BODY"), BuildCustomObjectControllerBody(path));
    // Must come before $E, which would otherwise match the first two characters of this mark and
    // leave "VENTS" in the script.
    text.replace(QStringLiteral("$EVENTS"), BuildCustomConstructionEventsBlockForTarget(path, false));
    text.replace(QStringLiteral("$K"), BuildCustomPermanentDeleteStatement(path));
    text.replace(QStringLiteral("$E"), BuildCustomTemporaryDeleteStatement(path));
    return text + QLatin1Char('\n');
}

std::vector<std::uint8_t> Gen::BuildPoe1VirtualDelveChestContent(const QString& path) {
    return BuildUtf16Bom(BuildPoe1VirtualDelveChestText(path));
}

// The cut runs to the template's end, so the result holds the StateMachine and BaseEvents blocks
// and also the closing brace of the client block. Whoever inserts it must not add that brace
// again.
QString Gen::BuildPoe1VirtualDelveOpenCleanupBlock(const QString& path) {
    QString text = VirtualDelveChestTemplate();
    text = text.mid(text.indexOf(QStringLiteral("\tStateMachine")));
    text.replace(QStringLiteral("$K"), BuildCustomPermanentDeleteStatement(path));
    text.replace(QStringLiteral("$E"), BuildCustomTemporaryDeleteStatement(path));
    return text;
}

// Accepts "metadata/chests/a.ot" but refuses "/metadata", "metadata//a", "metadata/" and
// "metadata/../a": a slash at either end or a doubled one yields an empty segment.
bool Gen::IsPlainGamePath(const QString& path) {
    if (path.isEmpty()) return false;
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
    for (const QStringView segment : QStringView(path).split(QLatin1Char('/')))
        if (segment.isEmpty() || segment == u"." || segment == u"..") return false;
    return true;
}

}  // namespace tw
