// The script texts of the beast blocks, and those of earlier versions that
// are only searched for and removed.
#include "beasts/BeastScriptBlocks.h"
#include "common/gamescript/ScriptTemplate.h"

namespace tw {

// The marker is built on construction and again on wake, because sleep deletes it. The removal
// patterns are made from this current text, so after an edit here, blocks written with the old
// wording no longer match and need a removal step of their own.
const QString& BeastScriptBlocks::MarkerBlockTemplate() {
    static const QString text = ScriptTemplate(uR"(
client
{
__MARKER_BODY__
→BaseEvents
→{
→→on_construction_complete =
→→{
→→→this.tw_beasts_option_active = true;
__CONSTRUCTION__
→→}

→→on_wake =
→→{
__CONSTRUCTION__
→→}

→→on_sleep =
→→{
__MARKER_DELETE__
→→}

→→on_delete =
→→{
__MARKER_DELETE__
→→}
→}

→Life
→{
→→on_spawned_alive =
→→{
→→→AddEffectPack( '__EFFECT_PACK__' );
→→}

→→on_death =
→→{
→→→RemoveEffectPack( '__EFFECT_PACK__' );
__MARKER_DELETE__
→→}

→→on_spawned_dead =
→→{
→→→RemoveEffectPack( '__EFFECT_PACK__' );
__MARKER_DELETE__
→→}
→}
})");
    return text;
}

// Used when there is no effect to add, so "Life" only has the two events that delete the marker.
// The "tw_beasts_option_active" flag matters for removal too: with no effect path in the block, it
// supplies the "tw_beasts" mark the scanner looks for.
const QString& BeastScriptBlocks::IconOnlyMarkerBlockTemplate() {
    static const QString text = ScriptTemplate(uR"(
client
{
__MARKER_BODY__
→BaseEvents
→{
→→on_construction_complete =
→→{
→→→this.tw_beasts_option_active = true;
__CONSTRUCTION__
→→}

→→on_wake =
→→{
__CONSTRUCTION__
→→}

→→on_sleep =
→→{
__MARKER_DELETE__
→→}

→→on_delete =
→→{
__MARKER_DELETE__
→→}
→}

→Life
→{
→→on_death =
→→{
__MARKER_DELETE__
→→}

→→on_spawned_dead =
→→{
__MARKER_DELETE__
→→}
→}
})");
    return text;
}

// Has no "client" wrapper, since the text goes inside the script's own block. The body placeholder
// shares a line with "BaseEvents" because the controller body ends in a line break; without a
// marker, "BaseEvents" simply starts the line. The final line break is added by
// BuildPatchedCustomClientContent.
const QString& BeastScriptBlocks::MergedClientMarkerBlockTemplate() {
    static const QString text = ScriptTemplate(uR"(
__MARKER_BODY__→BaseEvents
→{
→→on_construction_complete =
→→{
→→→this.tw_beasts_option_active = true;
__CONSTRUCTION__
→→}

→→on_wake =
→→{
__CONSTRUCTION__
→→}

→→on_sleep =
→→{
__MARKER_DELETE__
→→}

→→on_delete =
→→{
__MARKER_DELETE__
→→}
→}

→Life
→{
→→on_spawned_alive =
→→{
→→→AddEffectPack( '__EFFECT_PACK__' );
→→}

→→on_death =
→→{
→→→RemoveEffectPack( '__EFFECT_PACK__' );
__MARKER_DELETE__
→→}

→→on_spawned_dead =
→→{
→→→RemoveEffectPack( '__EFFECT_PACK__' );
__MARKER_DELETE__
→→}
→})");
    return text;
}

// The merged form without effect packs. Its layout follows the same rules as the merged form
// above, and it is one of the two texts behind MergedStatementsPattern.
const QString& BeastScriptBlocks::MergedClientIconOnlyMarkerBlockTemplate() {
    static const QString text = ScriptTemplate(uR"(
__MARKER_BODY__→BaseEvents
→{
→→on_construction_complete =
→→{
→→→this.tw_beasts_option_active = true;
__CONSTRUCTION__
→→}

→→on_wake =
→→{
__CONSTRUCTION__
→→}

→→on_sleep =
→→{
__MARKER_DELETE__
→→}

→→on_delete =
→→{
__MARKER_DELETE__
→→}
→}

→Life
→{
→→on_death =
→→{
__MARKER_DELETE__
→→}

→→on_spawned_dead =
→→{
__MARKER_DELETE__
→→}
→})");
    return text;
}

// The timer starts itself again on each run, which keeps the marker at the monster. The restart
// sits inside IfExists, so the loop ends once the delete statement has set the variable to null.
// In "on_timer___FOLLOW_STATE__" the first underscore belongs to the event name: id "cat" gives
// "on_timer_tw_beast_marker_cat_follow".
const QString& BeastScriptBlocks::TierMarkerControllerBodyTemplate() {
    static const QString text = ScriptTemplate(uR"(→StateMachine
→{
→→define_state = "__FOLLOW_STATE__"

→→on_timer___FOLLOW_STATE__ =
→→{
→→→IfExists( this.__VARIABLE__, ()
→→→{
→→→→__VARIABLE__.SetLocation( this.GetLocation(), 1 );
→→→→StartStateTimer( __FOLLOW_STATE__, 0.01 );
→→→} );
→→}
→}
)");
    return text;
}

// The first branch reuses a marker that exists and the second spawns one. Running these statements
// on construction and then on wake therefore does not leave two markers.
const QString& BeastScriptBlocks::TierMarkerConstructionStatementsTemplate() {
    static const QString text = ScriptTemplate(uR"(→→→IfExists( this.__VARIABLE__, ()
→→→{
→→→→__VARIABLE__.SetLocation( this.GetLocation(), 1 );
→→→→StartStateTimer( __FOLLOW_STATE__, 0.01 );
→→→}, ()
→→→{
→→→→this.__VARIABLE__ = SpawnObject( '__MARKER_OBJECT_PATH__' );
→→→→__VARIABLE__.SetLocation( this.GetLocation(), 1 );
→→→→StartStateTimer( __FOLLOW_STATE__, 0.01 );
→→→} );)");
    return text;
}

// The line break at the end lets the marker statements follow directly. The tabs are written as
// escapes because this text does not pass through ScriptTemplate.
const QString& BeastScriptBlocks::SkipStatement() {
    static const QString text = u"\t\t\tthis.tw_minimap_icons_skip_global_marker = true;\n"_qs;
    return text;
}

// Compared as exact text once the pack is filled in, so even a change in whitespace would stop old
// blocks from being found.
const QString& BeastScriptBlocks::LegacyEffectBlockTemplate() {
    static const QString text = ScriptTemplate(uR"(
client
{
→BaseEvents
→{
→→on_construction_complete =
→→{
→→→this.tw_beasts_option_active = true;
→→}
→}

→Life
→{
→→on_spawned_alive =
→→{
→→→AddEffectPack( '__EFFECT_PACK__' );
→→}

→→on_death =
→→{
→→→RemoveEffectPack( '__EFFECT_PACK__' );
→→}

→→on_spawned_dead =
→→{
→→→RemoveEffectPack( '__EFFECT_PACK__' );
→→}
→}
})");
    return text;
}

// Has no placeholders and no "tw_beasts" mark, so only the exact text removal finds it. It must be
// gone before the script is searched for "MinimapIcon" or "client", as it contains both.
const QString& BeastScriptBlocks::LegacyGoldenMarkerBlock() {
    static const QString text = ScriptTemplate(uR"(
client
{
→MinimapIcon
→{
→→icon = 218
→→view_distance = "9999"
→}

→BaseEvents
→{
→→on_construction_complete =
→→{
→→→this.tw_minimap_icons_skip_global_marker = true;
→→}
→}

→Life
→{
→→on_spawned_alive =
→→{
→→→AddEffectPack( 'metadata/effects/spells/monsters_effects/act5/avarius_casticus/avariuscasticusdivine/epk/bodyfx.epk' );
→→→AddEffectPack( 'metadata/effects/microtransactions/misc/flaskeffects/sulphur_flask/super_charge/avatar_minion.epk' );
→→→AddAttached( 'metadata/effects/spells/general/aura_surge/golden.ao', <root> );
→→}

→→on_death =
→→{
→→→HideMinimapIcon();
→→→RemoveEffectPack( 'metadata/effects/spells/monsters_effects/act5/avarius_casticus/avariuscasticusdivine/epk/bodyfx.epk' );
→→→RemoveEffectPack( 'metadata/effects/microtransactions/misc/flaskeffects/sulphur_flask/super_charge/avatar_minion.epk' );
→→}

→→on_spawned_dead =
→→{
→→→HideMinimapIcon();
→→→RemoveEffectPack( 'metadata/effects/spells/monsters_effects/act5/avarius_casticus/avariuscasticusdivine/epk/bodyfx.epk' );
→→→RemoveEffectPack( 'metadata/effects/microtransactions/misc/flaskeffects/sulphur_flask/super_charge/avatar_minion.epk' );
→→}
→}
})");
    return text;
}

}  // namespace tw
