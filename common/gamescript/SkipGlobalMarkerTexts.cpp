/*
 * Builds the script blocks and statements that set the skip variable. Blocks start as templates
 * with a placeholder that Fill replaces by the variable's name; statements are joined from
 * "this.", a name and an ending. The templates are built once and handed out by reference,
 * unfilled.
 */
#include "common/gamescript/SkipGlobalMarkerTexts.h"

#include "common/gamescript/ScriptTemplate.h"

namespace tw {

namespace {

QString Str(std::u16string_view text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }

// Works on a copy, because the callers pass the shared static templates, which must keep their
// placeholder.
QString Fill(const QString& text) {
    return QString(text).replace(Str(SkipVariablePlaceholder), Str(SkipGlobalMarkerVariable));
}

// Follows directly after the variable's name, hence the leading space. The adjacent literals join
// with nothing between them, so each piece carries its own spaces.
constexpr std::u16string_view kStatementTail =
    u" = this; IfExists( this.tw_normal_monster_marker, () { tw_normal_monster_marker.Delete(); "
    u"this.tw_normal_monster_marker = null; } ); IfExists( this.tw_magic_monster_marker, () { "
    u"tw_magic_monster_marker.Delete(); this.tw_magic_monster_marker = null; } ); IfExists( "
    u"this.tw_rare_monster_marker, () { tw_rare_monster_marker.Delete(); this.tw_rare_monster_marker = null; } ); "
    u"IfExists( this.tw_unique_monster_marker, () { tw_unique_monster_marker.Delete(); "
    u"this.tw_unique_monster_marker = null; } );";

}  // namespace

const QString& SkipGlobalMarkerBlockTemplate() {
    static const QString text = ScriptTemplate(uR"(
BaseEvents
{
→on_construction_complete = { this.__SKIP_VARIABLE__ = true; }
}

client
{
→BaseEvents
→{
→→on_construction_complete = { this.__SKIP_VARIABLE__ = true; }
→}
})");
    return text;
}

const QString& LegacySkipGlobalMarkerBlockTemplate() {
    static const QString text = ScriptTemplate(uR"(
client
{
→BaseEvents
→{
→→on_construction_complete = { this.__SKIP_VARIABLE__ = true; }
→}
})");
    return text;
}

QString BuildSkipGlobalMarkerBlock() { return Fill(SkipGlobalMarkerBlockTemplate()); }

QString BuildPoe2GlobalMarkerSkipBlock() { return BuildSkipGlobalMarkerBlock(); }

QString BuildLegacySkipGlobalMarkerBlock() { return Fill(LegacySkipGlobalMarkerBlockTemplate()); }

QString BuildLegacySkipGlobalMarkerStatement() {
    return QStringLiteral("this.") + Str(SkipGlobalMarkerVariable) + QStringLiteral(" = true;");
}

// Only an absent name falls back to the default; an empty one is used as it is. With the name "x"
// the result begins "this.x = this; IfExists(".
QString BuildSkipGlobalMarkerStatement(const std::optional<QString>& variableName) {
    return QStringLiteral("this.") + variableName.value_or(Str(SkipGlobalMarkerVariable)) + Str(kStatementTail);
}

QString BuildMalformedSkipGlobalMarkerStatement() { return BuildSkipGlobalMarkerStatement(Str(SkipVariablePlaceholder)); }

std::u16string_view SkipGlobalMarkerStatementTail() { return kStatementTail; }

}  // namespace tw
