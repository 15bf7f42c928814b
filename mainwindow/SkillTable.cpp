/*
 * Holds a fixed table that ties each saved skill key to a name and to the asset paths that belong
 * to it. The path arrays come first, and kSkillRows then gathers them in the same order, one row
 * for each array. SkillTable hands out the whole table and FindSkillByKey looks up one row; the
 * saved-options reader uses that lookup to skip unknown keys. The data is constant, so it needs no
 * set-up call and no locking. Paths are lower case with forward slashes, and some appear in
 * several arrays, so a path does not identify one skill.
 */
#include "mainwindow/SkillTable.h"

namespace tw {
namespace {

// clang-format off
constexpr std::string_view kAbsolution[] = {
    "metadata/effects/spells/absolution_blast",
    "metadata/effects/spells/vaal_skills/absolution",
};
// The commonest shape: one folder name under three roots, effects/spells, particles and
// effects/microtransactions/spells. Arrays with just one or two of these roots are normal too, so
// a missing root is no sign of a half-written row. An entry without an extension names a folder,
// while one ending in .ao, .pet or .otc names a single file.
constexpr std::string_view kAnimateGuardian[] = {
    "metadata/effects/spells/animate_guardian",
    "metadata/particles/animate_guardian",
    "metadata/effects/microtransactions/spells/animate_guardian",
};
constexpr std::string_view kAnimateWeapon[] = {
    "metadata/effects/spells/animate_weapon",
    "metadata/particles/animate_weapon",
    "metadata/effects/microtransactions/spells/animate_weapon",
};
// Its own folders are called frozen_barrier, so a search for arctic_armour finds just one of the
// entries. The chilled files lie inside the ground_effects_v3 folders that kGroundEffects lists,
// and frostsurge.ao is also listed by kCreepingFrost, kFrostBolt, kFrostWall and kGlacialCascade.
// Naming single files keeps the rest of those shared folders out of this row.
constexpr std::string_view kArcticArmour[] = {
    "metadata/effects/spells/frozen_barrier",
    "metadata/effects/spells/ground_effects_v3/chilled/chilled_grd_arctic_armour.ao",
    "metadata/effects/spells/surge_v02/frostsurge.ao",
    "metadata/particles/frozen_barrier",
    "metadata/particles/ground_effects_v3/chilled/ground_mist.pet",
};
constexpr std::string_view kArtilleryBallista[] = {
    "metadata/effects/spells/artillery_ballista",
    "metadata/particles/artillery_ballista",
    "metadata/effects/microtransactions/spells/artillery_ballista",
};
constexpr std::string_view kAsenathGloves[] = {
    "metadata/effects/spells/asenath_gloves",
    "metadata/particles/asenath_gloves",
    "metadata/effects/microtransactions/spells/asenath_gloves",
};
constexpr std::string_view kBallLightning[] = {
    "metadata/effects/spells/ball_lightning",
    "metadata/particles/ball_lightning",
    "metadata/effects/microtransactions/spells/ball_lightning",
};
// BlastRain stands before Bladefall here and in kSkillRows, so the order is only roughly
// alphabetical. The lookup does not depend on it, as it scans from the top.
constexpr std::string_view kBlastRain[] = {
    "metadata/effects/spells/blast_rain",
    "metadata/particles/blast_rain",
    "metadata/effects/microtransactions/spells/blast_rain",
};
constexpr std::string_view kBladefall[] = {
    "metadata/effects/spells/bladefall",
    "metadata/particles/bladefall",
    "metadata/effects/microtransactions/spells/bladefall",
};
constexpr std::string_view kBladeFlurry[] = {
    "metadata/effects/spells/blade_flurry",
    "metadata/particles/blade_flurry",
    "metadata/effects/microtransactions/spells/blade_flurry",
};
// Two roots only: this row names no microtransactions folder, so a choice made for it says nothing
// about one.
constexpr std::string_view kBladeVortex[] = {
    "metadata/effects/spells/blade_vortex",
    "metadata/particles/blade_vortex",
};
constexpr std::string_view kBlinkArrow[] = {"metadata/effects/spells/blink_arrow", "metadata/particles/blink_arrow"};
// A one-element array, and not a bare string, gives a row with a single path the same form as a
// row with six.
constexpr std::string_view kBloodSacrament[] = {"metadata/effects/spells/blood_sacrament"};
constexpr std::string_view kBoneOffering[] = {
    "metadata/effects/spells/bone_offering",
    "metadata/particles/bone_offering",
};
constexpr std::string_view kBoneshatter[] = {"metadata/effects/spells/boneshatter", "metadata/particles/boneshatter"};
constexpr std::string_view kCatAspect[] = {"metadata/effects/spells/cat_aspect", "metadata/particles/cat_aspect"};
constexpr std::string_view kCobraLash[] = {"metadata/effects/spells/cobra_lash", "metadata/particles/cobra_lash"};
constexpr std::string_view kColdSnap[] = {"metadata/effects/spells/cold_snap", "metadata/particles/cold_snap"};
constexpr std::string_view kCracklingLance[] = {
    "metadata/effects/spells/crackling_lance",
    "metadata/particles/crackling_lance",
};
// The last entry is a file outside the skill's own folders that other arrays list too. With
// CreepingFrost set to Disable and FrostBolt to Protect, two rows name the same file with opposite
// states, so code that walks the table has to expect a path more than once.
constexpr std::string_view kCreepingFrost[] = {
    "metadata/effects/spells/creeping_frost",
    "metadata/particles/creeping_frost",
    "metadata/effects/microtransactions/spells/creeping_frost",
    "metadata/effects/spells/surge_v02/frostsurge.ao",
};
constexpr std::string_view kCremation[] = {
    "metadata/effects/spells/cremation",
    "metadata/particles/cremation",
    "metadata/effects/microtransactions/spells/cremation",
};
// One row stands for the whole curses folders, so its state is chosen for all of their content
// together and not for one curse at a time.
constexpr std::string_view kCurses[] = {
    "metadata/effects/spells/curses",
    "metadata/particles/curses",
    "metadata/effects/microtransactions/spells/curses",
};
// The last two entries reach outside the cyclone folders, to one file under impact_sounds and one
// under the whirlwind particles. A search or rename that looks only for cyclone would miss them.
constexpr std::string_view kCyclone[] = {
    "metadata/effects/spells/cyclone",
    "metadata/particles/cyclone",
    "metadata/effects/impact_sounds/whirlwindimpact.ao",
    "metadata/particles/whirlwind/impact_pet.pet",
};
constexpr std::string_view kDeathsOath[] = {
    "metadata/effects/spells/deaths_oath",
    "metadata/particles/deaths_oath",
    "metadata/effects/microtransactions/spells/deaths_oath",
};
constexpr std::string_view kDesecrate[] = {
    "metadata/effects/spells/desecrate",
    "metadata/particles/desecrate",
    "metadata/effects/microtransactions/spells/desecrate",
};
constexpr std::string_view kDetonateDead[] = {
    "metadata/effects/spells/detonate_dead",
    "metadata/particles/detonate_dead",
    "metadata/effects/microtransactions/spells/detonate_dead",
};
constexpr std::string_view kDischarge[] = {
    "metadata/effects/spells/discharge",
    "metadata/particles/discharge",
    "metadata/effects/microtransactions/spells/discharge",
};
// The Divine arrays are uneven: divine_blast and divine_retribution have an effects path alone,
// while divine_ire has particles as well. Using one as the pattern for another would add or lose a
// path.
constexpr std::string_view kDivineBlast[] = {"metadata/effects/spells/divine_blast"};
constexpr std::string_view kDivineIre[] = {"metadata/effects/spells/divine_ire", "metadata/particles/divine_ire"};
constexpr std::string_view kDivineRetribution[] = {"metadata/effects/spells/divine_retribution"};
constexpr std::string_view kEarthshatter[] = {
    "metadata/effects/spells/earthshatter",
    "metadata/particles/earthshatter",
    "metadata/effects/microtransactions/spells/earthshatter",
};
constexpr std::string_view kElementalHit[] = {
    "metadata/effects/spells/elemental_hit",
    "metadata/particles/elemental_hit",
    "metadata/effects/microtransactions/spells/elemental_hit",
};
constexpr std::string_view kEnsnaringArrow[] = {
    "metadata/effects/spells/ensnaring_arrow",
    "metadata/particles/ensnaring_arrow",
    "metadata/effects/microtransactions/spells/ensnaring_arrow",
};
constexpr std::string_view kEtherealKnives[] = {
    "metadata/effects/spells/ethereal_knives",
    "metadata/particles/ethereal_knives",
};
constexpr std::string_view kEviscerate[] = {"metadata/effects/spells/eviscerate"};
constexpr std::string_view kExplosiveArrow[] = {
    "metadata/effects/spells/explosive_arrow",
    "metadata/particles/explosive_arrow",
    "metadata/effects/microtransactions/spells/explosive_arrow",
};
// Unlike kExplosiveArrow and kExplosiveTrap, this array has no microtransactions path;
// kPoisonousConcoction has the same two roots.
constexpr std::string_view kExplosiveConcoction[] = {
    "metadata/effects/spells/explosive_concoction",
    "metadata/particles/explosive_concoction",
};
constexpr std::string_view kExplosiveTrap[] = {
    "metadata/effects/spells/explosive_trap",
    "metadata/particles/explosive_trap",
    "metadata/effects/microtransactions/spells/explosive_trap",
};
constexpr std::string_view kExsanguinate[] = {"metadata/effects/spells/exsanguinate"};
// The row's name has a small "of", while the folder is eye_of_winter. Splitting the name at its
// capitals would give eyeof_winter, so paths cannot be built from names and are written out in
// full. RainofArrows and WaveofConviction are spelled the same way.
constexpr std::string_view kEyeofWinter[] = {
    "metadata/effects/spells/eye_of_winter",
    "metadata/particles/eye_of_winter",
    "metadata/effects/microtransactions/spells/eye_of_winter",
};
constexpr std::string_view kFireball[] = {
    "metadata/effects/spells/fireball",
    "metadata/particles/fireball",
    "metadata/effects/microtransactions/spells/fireball",
};
constexpr std::string_view kFireTrap[] = {
    "metadata/effects/spells/fire_trap",
    "metadata/particles/fire_trap",
    "metadata/effects/microtransactions/spells/fire_trap",
};
constexpr std::string_view kFireStorm[] = {
    "metadata/effects/spells/fire_storm",
    "metadata/particles/fire_storm",
    "metadata/effects/microtransactions/spells/fire_storm",
};
constexpr std::string_view kFlameSurge[] = {
    "metadata/effects/spells/flame_surge",
    "metadata/particles/flame_surge",
    "metadata/effects/microtransactions/spells/flame_surge",
};
constexpr std::string_view kFlameWall[] = {
    "metadata/effects/spells/flame_wall",
    "metadata/particles/flame_wall",
    "metadata/effects/microtransactions/spells/flame_wall",
};
constexpr std::string_view kFlickerStrike[] = {
    "metadata/effects/spells/flicker_strike",
    "metadata/particles/flicker_strike",
    "metadata/effects/microtransactions/spells/flicker_strike",
};
constexpr std::string_view kForbiddenRite[] = {
    "metadata/effects/spells/forbidden_rite",
    "metadata/particles/forbidden_rite",
};
constexpr std::string_view kFreezingPulse[] = {
    "metadata/effects/spells/freezing_pulse",
    "metadata/particles/freezing_pulse",
    "metadata/effects/microtransactions/spells/freezing_pulse",
};
// Of the Frost arrays this one has neither a microtransactions path nor frostsurge.ao; kFrostBolt
// and kFrostWall have both, and kFrostBomb has just the first.
constexpr std::string_view kFrostBlades[] = {
    "metadata/effects/spells/frost_blades",
    "metadata/particles/frost_blades",
};
// The skill's own folders come first and the shared file last. Dropping frostsurge.ao here would
// leave it listed by four other arrays, so taking the file out of the table means editing all
// five.
constexpr std::string_view kFrostBolt[] = {
    "metadata/effects/spells/frost_bolt",
    "metadata/particles/frost_bolt",
    "metadata/effects/microtransactions/spells/frost_bolt",
    "metadata/effects/spells/surge_v02/frostsurge.ao",
};
constexpr std::string_view kFrostBomb[] = {
    "metadata/effects/spells/frost_bomb",
    "metadata/particles/frost_bomb",
    "metadata/effects/microtransactions/spells/frost_bomb",
};
constexpr std::string_view kFrostWall[] = {
    "metadata/effects/spells/frost_wall",
    "metadata/particles/frost_wall",
    "metadata/effects/microtransactions/spells/frost_wall",
    "metadata/effects/spells/surge_v02/frostsurge.ao",
};
constexpr std::string_view kGeneralsCry[] = {
    "metadata/effects/spells/generals_cry",
    "metadata/particles/generals_cry",
    "metadata/effects/microtransactions/spells/generals_cry",
};
// Lists the shared frostsurge.ao although nothing in its name hints at frost, whereas
// kGlacialHammer keeps to its own folders.
constexpr std::string_view kGlacialCascade[] = {
    "metadata/effects/spells/glacial_cascade",
    "metadata/particles/glacial_cascade",
    "metadata/effects/microtransactions/spells/glacial_cascade",
    "metadata/effects/spells/surge_v02/frostsurge.ao",
};
constexpr std::string_view kGlacialHammer[] = {
    "metadata/effects/spells/glacial_hammer",
    "metadata/particles/glacial_hammer",
    "metadata/effects/microtransactions/spells/glacial_hammer",
};
// This row stands for a family of folders and not for one skill. The _v2 and _v3 folders are
// siblings of the plain one, not children of it, so each is listed under both roots: 2 roots times
// 3 folders gives 6 paths, the longest array here. The v3 folders contain the two chilled files
// that kArcticArmour names one by one, so those two rows overlap.
constexpr std::string_view kGroundEffects[] = {
    "metadata/effects/spells/ground_effects",
    "metadata/effects/spells/ground_effects_v2",
    "metadata/effects/spells/ground_effects_v3",
    "metadata/particles/ground_effects",
    "metadata/particles/ground_effects_v2",
    "metadata/particles/ground_effects_v3",
};
constexpr std::string_view kGroundSlam[] = {"metadata/effects/spells/ground_slam", "metadata/particles/ground_slam"};
// The folder goes by the element, herald/fire, and not by ash. The last two entries are shared
// with kHeraldOfIce and kHeraldOfThunder, and metadata/particles/herald is the parent of this
// array's own herald/fire. Through that parent the row also takes in the particle folders of its
// siblings, herald/ice, herald/thunder and herald/purity.
constexpr std::string_view kHeraldOfAsh[] = {
    "metadata/effects/spells/herald/fire",
    "metadata/particles/herald/fire",
    "metadata/effects/microtransactions/spells/heralds",
    "metadata/particles/herald",
};
// Adds cold_herald_of_ice, a microtransactions folder that no other array lists. The herald/ice
// particle path already lies inside metadata/particles/herald, but it is the entry that would
// still cover this skill if the shared parent were taken out.
constexpr std::string_view kHeraldOfIce[] = {
    "metadata/effects/spells/herald/ice",
    "metadata/particles/herald/ice",
    "metadata/effects/microtransactions/spells/heralds",
    "metadata/particles/herald",
    "metadata/effects/microtransactions/spells/cold_herald_of_ice",
};
// Names its own two folders and none of the shared ones. Its particle folder still lies under
// metadata/particles/herald, so the Ash, Ice and Thunder rows reach it too, while this row does
// not reach theirs.
constexpr std::string_view kHeraldOfPurity[] = {
    "metadata/effects/spells/herald/purity",
    "metadata/particles/herald/purity",
};
// The folder herald_of_the_hive is a sibling of herald, not a child. Its particle path still
// begins with the text metadata/particles/herald, so a comparison by prefix has to stop at a slash
// to tell the two apart.
constexpr std::string_view kHeraldOfTheHive[] = {
    "metadata/effects/spells/herald_of_the_hive",
    "metadata/particles/herald_of_the_hive",
};
// Follows kHeraldOfAsh with thunder in place of fire, so a change to the shared pair of paths
// belongs in all three arrays.
constexpr std::string_view kHeraldOfThunder[] = {
    "metadata/effects/spells/herald/thunder",
    "metadata/particles/herald/thunder",
    "metadata/effects/microtransactions/spells/heralds",
    "metadata/particles/herald",
};
constexpr std::string_view kHexblast[] = {
    "metadata/effects/spells/hexblast",
    "metadata/particles/hexblast",
    "metadata/effects/microtransactions/spells/hexblast",
};
constexpr std::string_view kHolyHammers[] = {"metadata/effects/spells/holy_hammers"};
constexpr std::string_view kHolyRelic[] = {
    "metadata/effects/spells/holy_relic",
    "metadata/particles/holy_relic",
    "metadata/effects/microtransactions/spells/holy_relic",
};
constexpr std::string_view kHydrosphere[] = {"metadata/effects/spells/hydrosphere", "metadata/particles/hydrosphere"};
constexpr std::string_view kIceCrash[] = {
    "metadata/effects/spells/ice_crash",
    "metadata/particles/ice_crash",
    "metadata/effects/microtransactions/spells/ice_crash",
};
constexpr std::string_view kIceNova[] = {
    "metadata/effects/spells/ice_nova",
    "metadata/particles/ice_nova",
    "metadata/effects/microtransactions/spells/ice_nova",
};
constexpr std::string_view kIceTrap[] = {
    "metadata/effects/spells/ice_trap",
    "metadata/particles/ice_trap",
    "metadata/effects/microtransactions/spells/ice_trap",
};
constexpr std::string_view kIceShot[] = {
    "metadata/effects/spells/ice_shot",
    "metadata/particles/ice_shot",
    "metadata/effects/microtransactions/spells/ice_shot",
};
constexpr std::string_view kIceSpear[] = {"metadata/effects/spells/ice_spear", "metadata/particles/ice_spear"};
constexpr std::string_view kIcicleMine[] = {
    "metadata/effects/spells/icicle_mine",
    "metadata/particles/icicle_mine",
    "metadata/effects/microtransactions/spells/icicle_mine",
};
constexpr std::string_view kKineticBlast[] = {
    "metadata/effects/spells/kinetic_blast",
    "metadata/particles/kinetic_blast",
    "metadata/effects/microtransactions/spells/kinetic_blast",
};
// The Kinetic arrays differ in reach: blast has all three roots, bolt lacks microtransactions, and
// fusillade and rain have the effects path alone.
constexpr std::string_view kKineticBolt[] = {
    "metadata/effects/spells/kinetic_bolt",
    "metadata/particles/kinetic_bolt",
};
constexpr std::string_view kKineticFusillade[] = {"metadata/effects/spells/kinetic_fusillade"};
constexpr std::string_view kKineticRain[] = {"metadata/effects/spells/kinetic_rain"};
constexpr std::string_view kLacerate[] = {"metadata/effects/spells/lacerate", "metadata/particles/lacerate"};
constexpr std::string_view kLancingSteel[] = {
    "metadata/effects/spells/lancing_steel",
    "metadata/particles/lancing_steel",
    "metadata/effects/microtransactions/spells/lancing_steel",
};
constexpr std::string_view kLightningArrow[] = {
    "metadata/effects/spells/lightning_arrow",
    "metadata/particles/lightning_arrow",
    "metadata/effects/microtransactions/spells/lightning_arrow",
};
constexpr std::string_view kLightningStrike[] = {
    "metadata/effects/spells/lightning_strike",
    "metadata/particles/lightning_strike",
    "metadata/effects/microtransactions/spells/lightning_strike",
};
constexpr std::string_view kLightningTendrils[] = {
    "metadata/effects/spells/lightning_tendrils",
    "metadata/particles/lightning_tendrils",
    "metadata/effects/microtransactions/spells/lightning_tendrils",
};
// Has the same shape as kBlinkArrow but its own folders and its own key, s62 against s63, so a
// choice made for one arrow leaves the other alone.
constexpr std::string_view kMirrorArrow[] = {
    "metadata/effects/spells/mirror_arrow",
    "metadata/particles/mirror_arrow",
};
constexpr std::string_view kMoltenStrike[] = {
    "metadata/effects/spells/molten_strike",
    "metadata/particles/molten_strike",
    "metadata/effects/microtransactions/spells/molten_strike",
};
constexpr std::string_view kPenanceBrand[] = {
    "metadata/effects/spells/penance_brand",
    "metadata/particles/penance_brand",
};
constexpr std::string_view kPerforate[] = {"metadata/effects/spells/perforate", "metadata/particles/perforate"};
constexpr std::string_view kPlagueBearer[] = {
    "metadata/effects/spells/plague_bearer",
    "metadata/particles/plague_bearer",
};
constexpr std::string_view kPoisonousConcoction[] = {
    "metadata/effects/spells/poisonous_concoction",
    "metadata/particles/poisonous_concoction",
};
constexpr std::string_view kPowerSiphon[] = {
    "metadata/effects/spells/power_siphon",
    "metadata/particles/power_siphon",
};
constexpr std::string_view kPurifyingFlame[] = {"metadata/effects/spells/purifying_flame"};
constexpr std::string_view kPyroclastMine[] = {
    "metadata/effects/spells/pyroclast_mine",
    "metadata/particles/pyroclast_mine",
    "metadata/effects/microtransactions/spells/pyroclast_mine",
};
constexpr std::string_view kRageVortex[] = {"metadata/effects/spells/rage_vortex"};
constexpr std::string_view kRainofArrows[] = {
    "metadata/effects/spells/rain_of_arrows",
    "metadata/particles/rain_of_arrows",
    "metadata/effects/microtransactions/spells/rain_of_arrows",
};
// These paths name monster_mods folders and not a folder called after the row. The parent is
// spelled monsters_effects under effects and monster_effects under particles, so neither path can
// be derived from the other by swapping the root.
constexpr std::string_view kRareMods[] = {
    "metadata/effects/spells/monsters_effects/monster_mods",
    "metadata/particles/monster_effects/monster_mods",
};
constexpr std::string_view kRaiseSpectre[] = {
    "metadata/effects/spells/raise_spectre",
    "metadata/particles/raise_spectre",
    "metadata/effects/microtransactions/spells/raise_spectre",
};
constexpr std::string_view kRaiseSpiders[] = {
    "metadata/effects/spells/raise_spiders",
    "metadata/particles/raise_spiders",
    "metadata/effects/microtransactions/spells/raise_spiders",
};
constexpr std::string_view kRaiseZombie[] = {
    "metadata/effects/spells/raise_zombie",
    "metadata/particles/raise_zombie",
    "metadata/effects/microtransactions/spells/raise_zombie",
};
constexpr std::string_view kReap[] = {"metadata/effects/spells/reap"};
constexpr std::string_view kReave[] = {
    "metadata/effects/spells/reave",
    "metadata/particles/reave",
    "metadata/effects/microtransactions/spells/reave",
};
constexpr std::string_view kRighteousFire[] = {
    "metadata/effects/spells/righteous_fire",
    "metadata/particles/righteous_fire",
    "metadata/effects/microtransactions/spells/righteous_fire",
};
constexpr std::string_view kRollingMagma[] = {
    "metadata/effects/spells/rolling_magma",
    "metadata/particles/rolling_magma",
    "metadata/effects/microtransactions/spells/rolling_magma",
};
constexpr std::string_view kScorchingRay[] = {
    "metadata/effects/spells/scorching_ray",
    "metadata/particles/scorching_ray",
    "metadata/effects/microtransactions/spells/scorching_ray",
};
constexpr std::string_view kShieldCharge[] = {
    "metadata/effects/spells/shield_charge",
    "metadata/particles/shield_charge",
    "metadata/effects/microtransactions/spells/shield_charge",
};
constexpr std::string_view kShieldCrush[] = {"metadata/effects/spells/shield_crush"};
// None of the three usual roots appears here. Both entries name everglassbarrier, once under
// microtransactions/misc/uniques and once among the shields, and this is the only array that
// reaches into metadata/items. A search of the paths for shield_shatter finds nothing, unlike
// shield_charge and shield_crush.
constexpr std::string_view kShieldShatter[] = {
    "metadata/effects/microtransactions/misc/uniques/everglassbarrier",
    "metadata/items/armours/shields/everglassbarrier",
};
constexpr std::string_view kShockNova[] = {
    "metadata/effects/spells/shock_nova",
    "metadata/particles/shock_nova",
    "metadata/effects/microtransactions/spells/shock_nova",
};
constexpr std::string_view kShockwaveSupport[] = {
    "metadata/effects/spells/shockwave_support",
    "metadata/particles/shockwave_support",
    "metadata/effects/microtransactions/spells/shockwave_support",
};
constexpr std::string_view kSiegeBallista[] = {
    "metadata/effects/spells/siege_ballista",
    "metadata/particles/siege_ballista",
};
constexpr std::string_view kSigilOfPower[] = {
    "metadata/effects/spells/sigil_of_power",
    "metadata/particles/sigil_of_power",
    "metadata/effects/microtransactions/spells/sigil_of_power",
};
constexpr std::string_view kSmite[] = {"metadata/effects/spells/smite", "metadata/particles/smite"};
constexpr std::string_view kSpark[] = {
    "metadata/effects/spells/spark",
    "metadata/particles/spark",
    "metadata/effects/microtransactions/spells/spark",
};
constexpr std::string_view kStaticStrike[] = {
    "metadata/effects/spells/static_strike",
    "metadata/particles/static_strike",
    "metadata/effects/microtransactions/spells/static_strike",
};
// Two roots here against three in kLancingSteel, so the two Steel arrays are not copies of each
// other with the name changed.
constexpr std::string_view kSplittingSteel[] = {
    "metadata/effects/spells/splitting_steel",
    "metadata/particles/splitting_steel",
};
constexpr std::string_view kStormBrand[] = {
    "metadata/effects/spells/storm_brand",
    "metadata/particles/storm_brand",
    "metadata/effects/microtransactions/spells/storm_brand",
};
constexpr std::string_view kStormBurst[] = {
    "metadata/effects/spells/storm_burst",
    "metadata/particles/storm_burst",
    "metadata/effects/microtransactions/spells/storm_burst",
};
constexpr std::string_view kStormCall[] = {"metadata/effects/spells/storm_call", "metadata/particles/storm_call"};
constexpr std::string_view kStormRain[] = {"metadata/effects/spells/storm_rain", "metadata/particles/storm_rain"};
constexpr std::string_view kSummonCarrionGolem[] = {
    "metadata/effects/spells/summon_carrion_golem",
    "metadata/particles/summon_carrion_golem",
};
constexpr std::string_view kSummonPhantasm[] = {
    "metadata/effects/spells/summon_phantasm",
    "metadata/particles/summon_phantasm",
};
// Neither entry contains the skill's name: the monster folder is summonedskull and the particle
// folder skull_elementals. The first lies under metadata/monsters, so this row names a monster's
// folder where others name a spell's.
constexpr std::string_view kSummonRagingSpirit[] = {
    "metadata/monsters/summonedskull",
    "metadata/particles/skull_elementals",
};
constexpr std::string_view kSummonSkitterbots[] = {
    "metadata/effects/spells/summon_skitterbots",
    "metadata/particles/summon_skitterbots",
    "metadata/effects/microtransactions/spells/summon_skitterbots",
};
constexpr std::string_view kSummonSkeletons[] = {
    "metadata/effects/spells/raise_skeleton",
    "metadata/effects/spells/raise_skeleton_02",
    "metadata/particles/raise_skeleton",
    "metadata/particles/raise_skeleton_02",
    "metadata/monsters/raisedskeletons/raisedskeletonstandard.otc",
};
constexpr std::string_view kSunder[] = {
    "metadata/effects/spells/sunder",
    "metadata/particles/sunder",
    "metadata/effects/microtransactions/spells/sunder",
};
constexpr std::string_view kTempestShield[] = {
    "metadata/effects/spells/tempest_shield",
    "metadata/particles/tempest_shield",
    "metadata/effects/microtransactions/spells/tempest_shield",
};
// The text of this path is also the start of metadata/effects/spells/tornado_shot, which belongs
// to kTornadoShot. The two are separate folders with separate keys, s111 and s43, so a match has
// to end at a folder boundary and not in the middle of a name.
constexpr std::string_view kTornado[] = {"metadata/effects/spells/tornado"};
constexpr std::string_view kTornadoShot[] = {
    "metadata/effects/spells/tornado_shot",
    "metadata/particles/tornado_shot",
    "metadata/effects/microtransactions/spells/tornado_shot",
};
constexpr std::string_view kToxicRain[] = {
    "metadata/effects/spells/toxic_rain",
    "metadata/particles/toxic_rain",
    "metadata/effects/microtransactions/spells/toxic_rain",
};
constexpr std::string_view kVenomGyre[] = {"metadata/effects/spells/venom_gyre", "metadata/particles/venom_gyre"};
constexpr std::string_view kViperStrike[] = {
    "metadata/effects/spells/viper_strike",
    "metadata/particles/viper_strike",
    "metadata/effects/microtransactions/spells/viper_strike",
};
constexpr std::string_view kVoidSphere[] = {"metadata/effects/spells/void_sphere", "metadata/particles/void_sphere"};
constexpr std::string_view kVolatileDead[] = {
    "metadata/effects/spells/volatile_dead",
    "metadata/particles/volatile_dead",
    "metadata/effects/microtransactions/spells/volatile_dead",
};
constexpr std::string_view kVolcanicFissure[] = {
    "metadata/effects/spells/volcanic_fissure",
    "metadata/particles/volcanic_fissure",
};
// The folders blade_vortex and rage_vortex belong to kBladeVortex and kRageVortex. They share only
// the ending with these paths, so a search for vortex anywhere in a path would mix three skills.
constexpr std::string_view kVortex[] = {
    "metadata/effects/spells/vortex",
    "metadata/particles/vortex",
    "metadata/effects/microtransactions/spells/vortex",
};
constexpr std::string_view kWaveofConviction[] = {
    "metadata/effects/spells/wave_of_conviction",
    "metadata/particles/wave_of_conviction",
};
constexpr std::string_view kWildStrike[] = {"metadata/effects/spells/wild_strike", "metadata/particles/wild_strike"};
constexpr std::string_view kWinterOrb[] = {
    "metadata/effects/spells/winter_orb",
    "metadata/particles/winter_orb",
    "metadata/effects/microtransactions/spells/winter_orb",
};
// The last array and also the last row. A new skill needs both an array above kSkillRows and a row
// inside it: the arrays sit in an unnamed namespace, so one without a row cannot be reached
// through the table.
constexpr std::string_view kWintertideBrand[] = {
    "metadata/effects/spells/wintertide_brand",
    "metadata/particles/wintertide_brand",
    "metadata/effects/microtransactions/spells/wintertide_brand",
};

// Each row is a key, a name and a path array. The key is what a line of the saved options holds:
// s33_D sets Spark to Disable. The 136 keys are distinct, and a repeated one would hide the later
// row from the lookup. If a key is changed, lines saved under the old one are no longer recognised
// and are skipped. Keys have gaps and follow no order, and names are not strictly sorted either
// (RareMods comes before RaiseSpectre), so neither column suits a binary search.
constexpr SkillRow kSkillRows[] = {
    {"s109", "Absolution", kAbsolution},
    {"s209", "AnimateGuardian", kAnimateGuardian},
    {"s167", "AnimateWeapon", kAnimateWeapon},
    {"s175", "ArcticArmour", kArcticArmour},
    {"s189", "ArtilleryBallista", kArtilleryBallista},
    {"s170", "AsenathGloves", kAsenathGloves},
    {"s93", "BallLightning", kBallLightning},
    {"s265", "BlastRain", kBlastRain},
    {"s73", "Bladefall", kBladefall},
    {"s216", "BladeFlurry", kBladeFlurry},
    {"s55", "BladeVortex", kBladeVortex},
    {"s63", "BlinkArrow", kBlinkArrow},
    {"s166", "BloodSacrament", kBloodSacrament},
    {"s215", "BoneOffering", kBoneOffering},
    {"s202", "Boneshatter", kBoneshatter},
    {"s171", "CatAspect", kCatAspect},
    {"s107", "CobraLash", kCobraLash},
    {"s106", "ColdSnap", kColdSnap},
    {"s118", "CracklingLance", kCracklingLance},
    {"s268", "CreepingFrost", kCreepingFrost},
    {"s98", "Cremation", kCremation},
    {"s217", "Curses", kCurses},
    {"s54", "Cyclone", kCyclone},
    {"s172", "DeathsOath", kDeathsOath},
    {"s103", "Desecrate", kDesecrate},
    {"s41", "DetonateDead", kDetonateDead},
    {"s219", "Discharge", kDischarge},
    {"s210", "DivineBlast", kDivineBlast},
    {"s117", "DivineIre", kDivineIre},
    {"s198", "DivineRetribution", kDivineRetribution},
    {"s203", "Earthshatter", kEarthshatter},
    {"s97", "ElementalHit", kElementalHit},
    {"s260", "EnsnaringArrow", kEnsnaringArrow},
    {"s120", "EtherealKnives", kEtherealKnives},
    {"s158", "Eviscerate", kEviscerate},
    {"s94", "ExplosiveArrow", kExplosiveArrow},
    {"s95", "ExplosiveConcoction", kExplosiveConcoction},
    {"s160", "ExplosiveTrap", kExplosiveTrap},
    {"s101", "Exsanguinate", kExsanguinate},
    {"s153", "EyeofWinter", kEyeofWinter},
    {"s165", "Fireball", kFireball},
    {"s261", "FireTrap", kFireTrap},
    {"s56", "FireStorm", kFireStorm},
    {"s269", "FlameSurge", kFlameSurge},
    {"s163", "FlameWall", kFlameWall},
    {"s52", "FlickerStrike", kFlickerStrike},
    {"s35", "ForbiddenRite", kForbiddenRite},
    {"s157", "FreezingPulse", kFreezingPulse},
    {"s46", "FrostBlades", kFrostBlades},
    {"s100", "FrostBolt", kFrostBolt},
    {"s169", "FrostBomb", kFrostBomb},
    {"s116", "FrostWall", kFrostWall},
    {"s72", "GeneralsCry", kGeneralsCry},
    {"s208", "GlacialCascade", kGlacialCascade},
    {"s96", "GlacialHammer", kGlacialHammer},
    {"s164", "GroundEffects", kGroundEffects},
    {"s204", "GroundSlam", kGroundSlam},
    {"s47", "HeraldOfAsh", kHeraldOfAsh},
    {"s48", "HeraldOfIce", kHeraldOfIce},
    {"s221", "HeraldOfPurity", kHeraldOfPurity},
    {"s220", "HeraldOfTheHive", kHeraldOfTheHive},
    {"s49", "HeraldOfThunder", kHeraldOfThunder},
    {"s39", "Hexblast", kHexblast},
    {"s207", "HolyHammers", kHolyHammers},
    {"s110", "HolyRelic", kHolyRelic},
    {"s156", "Hydrosphere", kHydrosphere},
    {"s274", "IceCrash", kIceCrash},
    {"s44", "IceNova", kIceNova},
    {"s159", "IceTrap", kIceTrap},
    {"s112", "IceShot", kIceShot},
    {"s34", "IceSpear", kIceSpear},
    {"s70", "IcicleMine", kIcicleMine},
    {"s36", "KineticBlast", kKineticBlast},
    {"s161", "KineticBolt", kKineticBolt},
    {"s173", "KineticFusillade", kKineticFusillade},
    {"s162", "KineticRain", kKineticRain},
    {"s212", "Lacerate", kLacerate},
    {"s262", "LancingSteel", kLancingSteel},
    {"s42", "LightningArrow", kLightningArrow},
    {"s40", "LightningStrike", kLightningStrike},
    {"s276", "LightningTendrils", kLightningTendrils},
    {"s62", "MirrorArrow", kMirrorArrow},
    {"s45", "MoltenStrike", kMoltenStrike},
    {"s71", "PenanceBrand", kPenanceBrand},
    {"s76", "Perforate", kPerforate},
    {"s108", "PlagueBearer", kPlagueBearer},
    {"s89", "PoisonousConcoction", kPoisonousConcoction},
    {"s53", "PowerSiphon", kPowerSiphon},
    {"s211", "PurifyingFlame", kPurifyingFlame},
    {"s190", "PyroclastMine", kPyroclastMine},
    {"s99", "RageVortex", kRageVortex},
    {"s88", "RainofArrows", kRainofArrows},
    {"s258", "RareMods", kRareMods},
    {"s57", "RaiseSpectre", kRaiseSpectre},
    {"s168", "RaiseSpiders", kRaiseSpiders},
    {"s58", "RaiseZombie", kRaiseZombie},
    {"s270", "Reap", kReap},
    {"s102", "Reave", kReave},
    {"s50", "RighteousFire", kRighteousFire},
    {"s104", "RollingMagma", kRollingMagma},
    {"s271", "ScorchingRay", kScorchingRay},
    {"s90", "ShieldCharge", kShieldCharge},
    {"s206", "ShieldCrush", kShieldCrush},
    {"s213", "ShieldShatter", kShieldShatter},
    {"s205", "ShockNova", kShockNova},
    {"s68", "ShockwaveSupport", kShockwaveSupport},
    {"s113", "SiegeBallista", kSiegeBallista},
    {"s197", "SigilOfPower", kSigilOfPower},
    {"s92", "Smite", kSmite},
    {"s33", "Spark", kSpark},
    {"s263", "StaticStrike", kStaticStrike},
    {"s51", "SplittingSteel", kSplittingSteel},
    {"s264", "StormBrand", kStormBrand},
    {"s195", "StormBurst", kStormBurst},
    {"s115", "StormCall", kStormCall},
    {"s196", "StormRain", kStormRain},
    {"s60", "SummonCarrionGolem", kSummonCarrionGolem},
    {"s275", "SummonPhantasm", kSummonPhantasm},
    {"s61", "SummonRagingSpirit", kSummonRagingSpirit},
    {"s218", "SummonSkitterbots", kSummonSkitterbots},
    {"s59", "SummonSkeletons", kSummonSkeletons},
    {"s201", "Sunder", kSunder},
    {"s114", "TempestShield", kTempestShield},
    {"s111", "Tornado", kTornado},
    {"s43", "TornadoShot", kTornadoShot},
    {"s37", "ToxicRain", kToxicRain},
    {"s214", "VenomGyre", kVenomGyre},
    {"s174", "ViperStrike", kViperStrike},
    {"s105", "VoidSphere", kVoidSphere},
    {"s38", "VolatileDead", kVolatileDead},
    {"s74", "VolcanicFissure", kVolcanicFissure},
    {"s91", "Vortex", kVortex},
    {"s69", "WaveofConviction", kWaveofConviction},
    {"s121", "WildStrike", kWildStrike},
    {"s200", "WinterOrb", kWinterOrb},
    {"s266", "WintertideBrand", kWintertideBrand},
};
// clang-format on

}  // namespace

// The view covers static storage, so it and pointers to its rows stay valid for the whole run and
// can be kept without copying.
std::span<const SkillRow> SkillTable() { return kSkillRows; }

// Returns the row whose key equals the whole text, case included, or null when there is none. For
// "s33" the scan ends at the Spark row; "S33", "s3" and an empty key match nothing. ApplyLine
// relies on the null result: for a saved line "foo_D" it looks up "foo" and leaves the model
// alone.
const SkillRow* FindSkillByKey(std::string_view key) {
    // The rows are taken by reference, so the address returned is that of the table's own row;
    // with a copy in the loop it would dangle. The scan passes over at most 136 short keys and
    // needs no sorted order, so a row may be added anywhere.
    for (const SkillRow& row : kSkillRows)
        if (row.Key == key) return &row;
    return nullptr;
}

}  // namespace tw
