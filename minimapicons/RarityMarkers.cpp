// Monster markers by rarity: the marker and tracker objects, the controller
// block of the character script, and the removal of every controller block
// the tool wrote before.
#include "minimapicons/MinimapIconsLocalGenerator.h"

#include "common/gamescript/ScriptRegex.h"
#include "common/gamescript/ScriptTemplate.h"
#include "common/gamescript/SkipGlobalMarkerTexts.h"
#include "common/gametext/Utf16Bom.h"
#include "common/strings/OrdinalIgnoreCase.h"
#include "minimapicons/MinimapIconSettingsStore.h"

namespace tw {

namespace {

using Gen = MinimapIconsLocalGenerator;

QString Str(std::u16string_view text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }

// The marker is a plain object carrying the icon. Its on_delete handler matters because the
// tracker ends a marker with Delete(), and that is where the icon gets hidden.
const QString& Poe1MarkerTemplate() {
    static const QString text = ScriptTemplate(uR"(version 3
extends "Metadata/MiscellaneousObjects/MissionMarker"

MinimapIcon
{
→icon = __ICON__
→view_distance = "9999"
}

client
{
→BaseEvents
→{
→→on_delete = { HideMinimapIcon(); }
→}
})");
    return text;
}

// Same icon and client parts as the first edition's template, but it extends "nothing" and
// declares its own BaseEvents with server_only. __ICON__ is the one placeholder in both.
const QString& Poe2MarkerTemplate() {
    static const QString text = ScriptTemplate(uR"(version 3
extends "nothing"

BaseEvents
{
→server_only = true
}

MinimapIcon
{
→icon = __ICON__
→view_distance = "9999"
}

client
{
→BaseEvents
→{
→→on_delete = { HideMinimapIcon(); }
→}
})");
    return text;
}

// The line with the preview placeholder is indented with 16 spaces.
const QString& TrackerTemplate() {
    // Construction registers the range task. An entering enemy joins the group, gets a marker
    // unless it already has one, and starts the timer. Each tick moves the markers to their
    // enemies and starts the timer again only while the group has members, so an empty group stops
    // it and the next entry restarts it. Leaving deletes the marker and clears the variable, which
    // lets a returning enemy get a new one. The skip variable is tested on entry and again on each
    // tick, so an enemy that receives it late still loses its marker and leaves the group.
    static const QString text = ScriptTemplate(uR"(version 3
extends "Metadata/MiscellaneousObjects/Doodad"

BaseEvents
{
→client_only = true
→no_serialise = true
}

Positioned
{
→object_size = 0
→blocking = false
→team = 1
}

client
{
→StateMachine
→{
→→define_state = "__FOLLOW_STATE__"

→→on_timer___FOLLOW_STATE__ =
→→{
→→→IfGroupSize( this.__GROUP_VARIABLE__, >0, ()
→→→{
→→→→this.__GROUP_VARIABLE__.Do( ( enemy )
→→→→{
→→→→→IfExists( enemy.__MARKER_VARIABLE__, ()
→→→→→{
→→→→→→IfExists( enemy.__SKIP_GLOBAL_MARKER_VARIABLE__, ()
→→→→→→{
→→→→→→→enemy.__MARKER_VARIABLE__.Delete();
→→→→→→→enemy.__MARKER_VARIABLE__ = null;
→→→→→→→this.__GROUP_VARIABLE__ -= enemy;
→→→→→→}, ()
→→→→→→{
→→→→→→→enemy.__MARKER_VARIABLE__.SetLocation( enemy.GetLocation(), 1 );
→→→→→→} );
→→→→→} );
→→→→} );
→→→→StartStateTimer( __FOLLOW_STATE__, 0.01 );
→→→} );
→→}
→}

→BaseEvents
→{
→→on_construction_complete =
→→{
→→→AddNamedTask( EnemiesNearbyTracker,
→→→→250,
→→→→320,
→→→→__RARITY_MASK__,
→→→→1,
→→→→250
→→→);
→→}
→}

→Functions
→{
→→on_enemy_entered_range =
→→{
→→→local enemy = target;
→→→IfExists( enemy.__SKIP_GLOBAL_MARKER_VARIABLE__, {}, ()
→→→{
→→→→this.__GROUP_VARIABLE__ += enemy;
→→→→IfExists( enemy.__MARKER_VARIABLE__, {}, ()
→→→→{
→→→→→enemy.__MARKER_VARIABLE__ = SpawnObject( '__MARKER_OBJECT_PATH__' );
→→→→→enemy.__MARKER_VARIABLE__.SetLocation( enemy.GetLocation(), 1 );
→→→→} );
→→→→StartStateTimer( __FOLLOW_STATE__, 0.01 );
                __RARE_ENEMY_PREVIEW_EFFECTS__
→→→} );
→→}

→→on_enemy_exited_range =
→→{
→→→local enemy = target;
→→→this.__GROUP_VARIABLE__ -= enemy;
→→→IfExists( enemy.__MARKER_VARIABLE__, ()
→→→{
→→→→enemy.__MARKER_VARIABLE__.Delete();
→→→→enemy.__MARKER_VARIABLE__ = null;
→→→} );
→→}
→}
})");
    return text;
}

const QString& ControllerTemplate() {
    // RemoveRarityControllerBlocks recognises this text by its state name, the 0.10 delay and
    // StateMachine standing before BaseEvents. Changing one of these here without extending that
    // pattern would leave old controllers in the character script and add another at each run. The
    // placeholders start at column zero because the inserted lines bring their own tabs.
    static const QString text = ScriptTemplate(uR"(
client
{
→StateMachine
→{
→→define_state = "tw_rarity_controller_follow"

→→on_timer_tw_rarity_controller_follow =
→→{
__TIMER_UPDATES__
→→→StartStateTimer( tw_rarity_controller_follow, 0.10 );
→→}
→}

→BaseEvents
→{
→→on_construction_complete =
→→{
__CONSTRUCTION__
→→→StartStateTimer( tw_rarity_controller_follow, 0.10 );
→→}
→}
})");
    return text;
}

// The four rows differ only in the rarity word and the mask.
RarityIconDefinition Define(std::int32_t mask, std::int32_t icon, const QString& lower, const QString& upper) {
    // The values are positional and nearly all strings, so a swapped pair would still compile:
    // keep them in the order of the struct's fields. Paths come in two forms. For "rare" and
    // "Rare", metadata/miscellaneousobjects/twraremonstertracker.ot is the file to write, while
    // Metadata/MiscellaneousObjects/TWRareMonsterTracker, without extension, is the name the
    // scripts pass to SpawnObject. Both must lead to the same object. The variable names carry the
    // rarity word too, so several trackers can mark the same enemy without sharing a marker.
    return RarityIconDefinition{
        mask,
        icon,
        QStringLiteral("tw_%1_monster_tracker").arg(lower),
        QStringLiteral("metadata/miscellaneousobjects/tw%1monstertracker.ot").arg(lower),
        QStringLiteral("Metadata/MiscellaneousObjects/TW%1MonsterTracker").arg(upper),
        QStringLiteral("metadata/miscellaneousobjects/tw%1monstermarker.ot").arg(lower),
        QStringLiteral("Metadata/MiscellaneousObjects/TW%1MonsterMarker").arg(upper),
        QStringLiteral("tw_%1_monster_marker_follow").arg(lower),
        QStringLiteral("tw_%1_monsters_in_range").arg(lower),
        QStringLiteral("tw_%1_monster_marker").arg(lower),
    };
}

}  // namespace

// BuildTrackerText puts these lines at the end of the branch for enemies without the skip
// variable, where the local name enemy is defined. GenerateAsync asks for them just for the first
// edition's rare marker.
const QString& Gen::RareEnemyPreviewEffectsBlock() {
    static const QString text = ScriptTemplate(uR"(
→→→→enemy.AddAttached( 'metadata/effects/spells/general/aura_surge/red.ao', <root> );
→→→→enemy.AddAttached( 'metadata/effects/microtransactions/spells/fire_surge/fire_surge.ao', <root> );
→→→→enemy.AddAttached( 'metadata/effects/microtransactions/spells/heralds/demonic/hand_fire.ao', <root> );
→→→→enemy.AddAttached( 'metadata/effects/microtransactions/spells/heralds/gore/herald_gore_fire.ao', <root> );)");
    return text;
}

// An earlier controller with the magic and rare trackers written out. Restore removes it by exact
// text, so it has to stay as it is, character for character, even when the current template
// changes.
const QString& Gen::CharacterControllerBlockWithMagicLegacy() {
    static const QString text = ScriptTemplate(uR"(
client
{
→StateMachine
→{
→→define_state = "tw_rarity_controller_follow"

→→on_timer_tw_rarity_controller_follow =
→→{
→→→IfExists( this.tw_magic_monster_tracker, ()
→→→{
→→→→tw_magic_monster_tracker.SetLocation( this.GetLocation(), 1 );
→→→} );
→→→IfExists( this.tw_rare_monster_tracker, ()
→→→{
→→→→tw_rare_monster_tracker.SetLocation( this.GetLocation(), 1 );
→→→} );
→→→StartStateTimer( tw_rarity_controller_follow, 0.10 );
→→}
→}

→BaseEvents
→{
→→on_construction_complete =
→→{
→→→IfExists( this.tw_magic_monster_tracker, {}, ()
→→→{
→→→→this.tw_magic_monster_tracker = SpawnObject( 'Metadata/MiscellaneousObjects/TWMagicMonsterTracker' );
→→→→tw_magic_monster_tracker.SetLocation( this.GetLocation(), 1 );
→→→} );
→→→IfExists( this.tw_rare_monster_tracker, {}, ()
→→→{
→→→→this.tw_rare_monster_tracker = SpawnObject( 'Metadata/MiscellaneousObjects/TWRareMonsterTracker' );
→→→→tw_rare_monster_tracker.SetLocation( this.GetLocation(), 1 );
→→→} );
→→→StartStateTimer( tw_rarity_controller_follow, 0.10 );
→→}
→}
})");
    return text;
}

// An older design without tracker objects: the character script itself watched for enemies and
// spawned the rare markers. Its state is tw_rare_monster_marker_follow, which the controller
// pattern does not look for, so this exact text is the only thing that lets Restore remove it.
// Keep it unchanged.
const QString& Gen::RareMonsterMarkerLegacyBlock() {
    static const QString text = ScriptTemplate(uR"(
client
{
→StateMachine
→{
→→define_state = "tw_rare_monster_marker_follow"

→→on_timer_tw_rare_monster_marker_follow =
→→{
→→→IfGroupSize( this.tw_rare_monsters_in_range, >0, ()
→→→{
→→→→this.tw_rare_monsters_in_range.Do( ( enemy )
→→→→{
→→→→→IfExists( enemy.tw_rare_monster_marker, ()
→→→→→{
→→→→→→enemy.tw_rare_monster_marker.SetLocation( enemy.GetLocation(), 1 );
→→→→→} );
→→→→} );
→→→→StartStateTimer( tw_rare_monster_marker_follow, 0.01 );
→→→} );
→→}
→}

→BaseEvents
→{
→→on_construction_complete =
→→{
→→→AddNamedTask( EnemiesNearbyTracker,
→→→→250,
→→→→320,
→→→→12,
→→→→1,
→→→→250
→→→);
→→}
→}

→Functions
→{
→→on_enemy_entered_range =
→→{
→→→local enemy = target;
→→→this.tw_rare_monsters_in_range += enemy;
→→→IfExists( enemy.tw_rare_monster_marker, {}, ()
→→→{
→→→→enemy.tw_rare_monster_marker = SpawnObject( 'Metadata/MiscellaneousObjects/TWRareMonsterMarker' );
→→→→enemy.tw_rare_monster_marker.SetLocation( enemy.GetLocation(), 1 );
→→→} );
→→→StartStateTimer( tw_rare_monster_marker_follow, 0.01 );
→→}

→→on_enemy_exited_range =
→→{
→→→local enemy = target;
→→→this.tw_rare_monsters_in_range -= enemy;
→→→IfExists( enemy.tw_rare_monster_marker, ()
→→→{
→→→→enemy.tw_rare_monster_marker.Delete();
→→→→enemy.tw_rare_monster_marker = null;
→→→} );
→→}
→}
})");
    return text;
}

// These four hand out the templates with their placeholders still unfilled.
const QString& Gen::Poe1MarkerTemplateText() { return Poe1MarkerTemplate(); }
const QString& Gen::Poe2MarkerTemplateText() { return Poe2MarkerTemplate(); }
const QString& Gen::TrackerTemplateText() { return TrackerTemplate(); }
const QString& Gen::CharacterControllerTemplateText() { return ControllerTemplate(); }

// The masks are separate bits: 1 normal, 2 magic, 4 rare and 8 unique. The mask ends up as an
// argument of the tracker's EnemiesNearbyTracker task.
RarityIconDefinition Gen::CreateNormalDefinition(std::int32_t icon) {
    return Define(1, icon, QStringLiteral("normal"), QStringLiteral("Normal"));
}

RarityIconDefinition Gen::CreateMagicDefinition(std::int32_t icon) {
    return Define(2, icon, QStringLiteral("magic"), QStringLiteral("Magic"));
}

// For the second edition the mask is 12, that is 4 + 8, so it also holds the bit of
// CreateUniqueDefinition. The older rare block above used 12 as well.
RarityIconDefinition Gen::CreateRareDefinition(std::int32_t icon, MinimapIconGame game) {
    return Define(game == MinimapIconGame::Poe2 ? 12 : 4, icon, QStringLiteral("rare"), QStringLiteral("Rare"));
}

RarityIconDefinition Gen::CreateUniqueDefinition(std::int32_t icon) {
    return Define(8, icon, QStringLiteral("unique"), QStringLiteral("Unique"));
}

// An absent icon switches the rarity off. Icon 0 is a present value and still adds a definition.
void Gen::AddIfEnabled(std::vector<RarityIconDefinition>& list, std::optional<std::int32_t> icon,
                       const std::function<RarityIconDefinition(std::int32_t)>& factory) {
    if (icon) list.push_back(factory(*icon));
}

// The order is fixed as normal, magic, rare, unique, and the controller's statements follow it. An
// empty list makes GenerateAsync write no controller, marker or tracker.
std::vector<RarityIconDefinition> Gen::GetActiveRarities(const MinimapIconSettings& settings, MinimapIconGame game) {
    std::vector<RarityIconDefinition> list;
    AddIfEnabled(list, settings.NormalIcon, &CreateNormalDefinition);
    AddIfEnabled(list, settings.MagicIcon, &CreateMagicDefinition);
    // A lambda, because the rare mask depends on the game and the factory type takes just the
    // icon.
    AddIfEnabled(list, settings.RareIcon, [game](std::int32_t icon) { return CreateRareDefinition(icon, game); });
    AddIfEnabled(list, settings.UniqueIcon, &CreateUniqueDefinition);
    return list;
}

// GenerateAsync uses this to choose the tracker with the extra effects. The literal has to stay
// equal to the marker path that Define builds from "rare", or those effects silently disappear.
bool Gen::IsRareMarkerPath(const QString& path) {
    return EqualsOrdinalIgnoreCase(MinimapIconSettingsStore::NormalizePath(path),
                                   u"metadata/miscellaneousobjects/twraremonstermarker.ot");
}

std::vector<std::uint8_t> Gen::BuildMarkerContent(std::int32_t icon, MinimapIconGame game) {
    return game == MinimapIconGame::Poe2 ? BuildPoe2MarkerContent(icon) : BuildPoe1MarkerContent(icon);
}

std::vector<std::uint8_t> Gen::BuildPoe1MarkerContent(std::int32_t icon) {
    // The replacement runs on a copy, since the shared template must keep its placeholder for the
    // next icon. Icon 12 gives the line "icon = 12".
    return BuildUtf16Bom(QString(Poe1MarkerTemplate()).replace(QStringLiteral("__ICON__"), QString::number(icon)));
}

std::vector<std::uint8_t> Gen::BuildPoe2MarkerContent(std::int32_t icon) {
    return BuildUtf16Bom(QString(Poe2MarkerTemplate()).replace(QStringLiteral("__ICON__"), QString::number(icon)));
}

QString Gen::BuildTrackerText(std::int32_t rarityMask, const QString& followState, const QString& groupVariable,
                              const QString& markerVariable, const QString& markerObjectPath, bool rareEffects) {
    QString text = TrackerTemplate();
    // In on_timer___FOLLOW_STATE__ the first of the three underscores belongs to the event name.
    // The match begins at the second, so the result is on_timer_tw_rare_monster_marker_follow,
    // which agrees with the state defined above it.
    text.replace(QStringLiteral("__FOLLOW_STATE__"), followState);
    text.replace(QStringLiteral("__GROUP_VARIABLE__"), groupVariable);
    // This cannot damage the skip placeholder: in __SKIP_GLOBAL_MARKER_VARIABLE__ a single
    // underscore stands before MARKER, so the search text with two does not occur there. The two
    // replacements could run in either order.
    text.replace(QStringLiteral("__MARKER_VARIABLE__"), markerVariable);
    text.replace(QStringLiteral("__MARKER_OBJECT_PATH__"), markerObjectPath);
    text.replace(QStringLiteral("__SKIP_GLOBAL_MARKER_VARIABLE__"), Str(SkipGlobalMarkerVariable));
    // Without the effects the placeholder becomes empty and its line keeps just the indentation.
    text.replace(QStringLiteral("__RARE_ENEMY_PREVIEW_EFFECTS__"), rareEffects ? RareEnemyPreviewEffectsBlock() : QString());
    text.replace(QStringLiteral("__RARITY_MASK__"), QString::number(rarityMask));
    return text;
}

std::vector<std::uint8_t> Gen::BuildTrackerContent(std::int32_t rarityMask, const QString& followState,
                                                   const QString& groupVariable, const QString& markerVariable,
                                                   const QString& markerObjectPath, bool rareEffects) {
    return BuildUtf16Bom(
        BuildTrackerText(rarityMask, followState, groupVariable, markerVariable, markerObjectPath, rareEffects));
}

// Builds two statements for each definition: the timer moves a tracker that exists to the
// character, and construction spawns one that is missing and places it at once. Trackers thus
// follow the character, and enemies are watched around it. The caller appends the block to a
// script that Restore has cleared, and only when the list is not empty.
QString Gen::BuildCharacterControllerBlock(const std::vector<RarityIconDefinition>& definitions) {
    QString updates;
    QString construction;
    for (const RarityIconDefinition& d : definitions) {
        updates += QStringLiteral("\t\t\tIfExists( this.") + d.TrackerName + QStringLiteral(", ()\n\t\t\t{\n\t\t\t\t") +
                   d.TrackerName + QStringLiteral(".SetLocation( this.GetLocation(), 1 );\n\t\t\t} );\n");
        // The empty braces are the branch for a tracker that already exists, so running the
        // construction event again spawns no second one.
        construction += QStringLiteral("\t\t\tIfExists( this.") + d.TrackerName +
                        QStringLiteral(", {}, ()\n\t\t\t{\n\t\t\t\tthis.") + d.TrackerName +
                        QStringLiteral(" = SpawnObject( '") + d.TrackerObjectPath + QStringLiteral("' );\n\t\t\t\t") +
                        d.TrackerName + QStringLiteral(".SetLocation( this.GetLocation(), 1 );\n\t\t\t} );\n");
    }
    QString text = ControllerTemplate();
    // One pass each; the inserted texts hold no placeholder.
    text.replace(QStringLiteral("__TIMER_UPDATES__"), TrimEnd(updates));
    // TrimEnd drops the last line break of the joined statements, because the template already has
    // one after the placeholder.
    text.replace(QStringLiteral("__CONSTRUCTION__"), TrimEnd(construction));
    return text;
}

// Removes controllers for whatever set of rarities they were built, since the pattern leaves the
// statements between its fixed points open. It accepts other spacing and both line break styles,
// and takes the line break before client along with the block.
QString Gen::RemoveRarityControllerBlocks(const QString& text) {
    static const ScriptRegex pattern(QString::fromUtf16(uR"(\r?\nclient\s*\{\s*StateMachine\s*\{[\s\S]*?define_state\s*=\s*"tw_rarity_controller_follow"[\s\S]*?StartStateTimer\(\s*tw_rarity_controller_follow\s*,\s*0\.10\s*\);\s*\}\s*\}\s*BaseEvents\s*\{[\s\S]*?StartStateTimer\(\s*tw_rarity_controller_follow\s*,\s*0\.10\s*\);\s*\}\s*\}\s*\})"));
    // A match counts only when it ends at the closing brace of the client
    // block where it starts: the lazy pattern can begin in a game client
    // block that opens with StateMachine and run on into the tool's block.
    QString out;
    // copied is the end of the last removed block, and from is where the next search starts. They
    // differ after a rejected match, whose text must stay in the output.
    qsizetype copied = 0;
    qsizetype from = 0;
    for (;;) {
        const QRegularExpressionMatch match = pattern.Match(text, from);
        if (!match.hasMatch()) break;
        const qsizetype start = match.capturedStart();
        const qsizetype end = match.capturedEnd();
        const qsizetype open = text.indexOf(QLatin1Char('{'), start);
        // capturedEnd is one past the match. For a match over 100 to 400, the brace opened at its
        // start must close at 399; then the text up to 100 is kept and copying resumes at 400.
        if (open >= 0 && FindMatchingBrace(text, open) == end - 1) {
            out.append(QStringView(text).mid(copied, start - copied));
            copied = end;
            from = end;
        } else {
            // Moves on by one character, not past the whole match, because the tool's real block
            // may lie inside the rejected stretch.
            from = start + 1;
        }
        if (from > text.size()) break;
    }
    // An accepted match always ends above 0, so 0 means nothing was removed and the text goes back
    // unchanged.
    if (copied == 0) return text;
    out.append(QStringView(text).mid(copied));
    return out;
}

// Takes out the controller forms only; a camera zoom is removed separately by GenerateAsync. The
// tolerant pattern runs first, and the two exact texts then catch what it does not match. A script
// without these blocks comes back as it was.
QString Gen::Restore(const QString& text) {
    QString restored = RemoveRarityControllerBlocks(text);
    restored.replace(CharacterControllerBlockWithMagicLegacy(), QString());
    restored.replace(RareMonsterMarkerLegacyBlock(), QString());
    return restored;
}

}  // namespace tw
