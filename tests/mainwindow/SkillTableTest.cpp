/*
 * Checks the skill table against two independent lists kept here: a compact text naming the rows
 * in panel order with a ceiling on their fragments, and a short array giving some rows in full.
 * The text is parsed into rows and compared with the table by position, while the array's rows are
 * looked up by key and compared path by path. Further tests walk the whole table for the form of
 * its path fragments, for fragments shared between rows, and for case-sensitive lookup. No state
 * passes between the tests, so they can run in any order.
 */
#include "mainwindow/SkillTable.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every row as id, key and the number of fragments it may hold, in panel order.
const char* const kListedRows =
    "s109 Absolution 2; s209 AnimateGuardian 5; s167 AnimateWeapon 6; s175 ArcticArmour 5; "
    "s189 ArtilleryBallista 3; s170 AsenathGloves 8; s93 BallLightning 6; s265 BlastRain 5; "
    "s73 Bladefall 3; s216 BladeFlurry 5; s55 BladeVortex 2; s63 BlinkArrow 2; s166 BloodSacrament 1; "
    "s215 BoneOffering 2; s202 Boneshatter 2; s171 CatAspect 2; s107 CobraLash 2; s106 ColdSnap 2; "
    "s118 CracklingLance 2; s268 CreepingFrost 11; s98 Cremation 11; s217 Curses 8; s54 Cyclone 4; "
    "s172 DeathsOath 3; s103 Desecrate 3; s41 DetonateDead 4; s219 Discharge 6; s210 DivineBlast 1; "
    "s117 DivineIre 2; s198 DivineRetribution 1; s203 Earthshatter 6; s97 ElementalHit 5; "
    "s260 EnsnaringArrow 3; s120 EtherealKnives 2; s158 Eviscerate 1; s94 ExplosiveArrow 4; "
    "s95 ExplosiveConcoction 2; s160 ExplosiveTrap 4; s101 Exsanguinate 1; s153 EyeofWinter 3; "
    "s165 Fireball 5; s261 FireTrap 10; s56 FireStorm 5; s269 FlameSurge 6; s163 FlameWall 4; "
    "s52 FlickerStrike 3; s35 ForbiddenRite 2; s157 FreezingPulse 4; s46 FrostBlades 2; "
    "s100 FrostBolt 7; s169 FrostBomb 4; s116 FrostWall 5; s72 GeneralsCry 6; s208 GlacialCascade 14; "
    "s96 GlacialHammer 10; s164 GroundEffects 6; s204 GroundSlam 2; s47 HeraldOfAsh 4; "
    "s48 HeraldOfIce 5; s221 HeraldOfPurity 2; s220 HeraldOfTheHive 2; s49 HeraldOfThunder 5; "
    "s39 Hexblast 8; s207 HolyHammers 1; s110 HolyRelic 3; s156 Hydrosphere 2; s274 IceCrash 4; "
    "s44 IceNova 8; s159 IceTrap 6; s112 IceShot 5; s34 IceSpear 2; s70 IcicleMine 4; "
    "s36 KineticBlast 6; s161 KineticBolt 2; s173 KineticFusillade 1; s162 KineticRain 1; "
    "s212 Lacerate 2; s262 LancingSteel 6; s42 LightningArrow 5; s40 LightningStrike 6; "
    "s276 LightningTendrils 4; s62 MirrorArrow 2; s45 MoltenStrike 3; s71 PenanceBrand 2; "
    "s76 Perforate 2; s108 PlagueBearer 2; s89 PoisonousConcoction 2; s53 PowerSiphon 2; "
    "s211 PurifyingFlame 1; s190 PyroclastMine 8; s99 RageVortex 1; s88 RainofArrows 5; s258 RareMods 2; "
    "s57 RaiseSpectre 34; s168 RaiseSpiders 5; s58 RaiseZombie 5; s270 Reap 1; s102 Reave 3; "
    "s50 RighteousFire 4; s104 RollingMagma 5; s271 ScorchingRay 5; s90 ShieldCharge 6; "
    "s206 ShieldCrush 1; s213 ShieldShatter 2; s205 ShockNova 4; s68 ShockwaveSupport 7; "
    "s113 SiegeBallista 2; s197 SigilOfPower 3; s92 Smite 2; s33 Spark 5; s263 StaticStrike 4; "
    "s51 SplittingSteel 2; s264 StormBrand 12; s195 StormBurst 4; s115 StormCall 2; s196 StormRain 2; "
    "s60 SummonCarrionGolem 2; s275 SummonPhantasm 2; s61 SummonRagingSpirit 2; "
    "s218 SummonSkitterbots 16; s59 SummonSkeletons 5; s201 Sunder 4; s114 TempestShield 5; "
    "s111 Tornado 1; s43 TornadoShot 8; s37 ToxicRain 4; s214 VenomGyre 2; s174 ViperStrike 3; "
    "s105 VoidSphere 2; s38 VolatileDead 7; s74 VolcanicFissure 2; s91 Vortex 7; s69 WaveofConviction 2; "
    "s121 WildStrike 2; s200 WinterOrb 7; s266 WintertideBrand 5; ";

// One parsed item of the text above: "s109 Absolution 2" becomes id "s109", key "Absolution",
// count 2. The count is an upper limit on fragments, not the exact number.
struct ListedRow {
    std::string id, key;
    std::size_t count;
};

// Splits the text at semicolons, then reads three whitespace-separated fields from each piece. The
// blank after a semicolon needs no trimming because >> skips leading whitespace.
std::vector<ListedRow> ListedRows() {
    std::vector<ListedRow> rows;
    std::istringstream in(kListedRows);
    std::string item;
    while (std::getline(in, item, ';')) {
        std::istringstream fields(item);
        ListedRow row;
        // The text ends in "; ", so the last piece is a lone blank; extraction fails on it and no
        // row is added. A mistyped item would be dropped just as quietly, which is why the caller
        // checks the number of rows.
        if (fields >> row.id >> row.key >> row.count) rows.push_back(row);
    }
    return rows;
}

// A row whose fragments are known in full. The paths are compared as a sequence, so their order
// here matters as much as their spelling.
struct GivenRow {
    std::string id, key;
    std::vector<std::string> paths;
};

// The same fragment may stand in several rows: "metadata/particles/herald" is in both HeraldOfAsh
// and HeraldOfIce. A row added here must match the table's id, key, paths and path order exactly.
const GivenRow kGivenRows[] = {
    {"s109", "Absolution",
     {"metadata/effects/spells/absolution_blast",
      "metadata/effects/spells/vaal_skills/absolution"}},
    {"s175", "ArcticArmour",
     {"metadata/effects/spells/frozen_barrier",
      "metadata/effects/spells/ground_effects_v3/chilled/chilled_grd_arctic_armour.ao",
      "metadata/effects/spells/surge_v02/frostsurge.ao",
      "metadata/particles/frozen_barrier",
      "metadata/particles/ground_effects_v3/chilled/ground_mist.pet"}},
    {"s54", "Cyclone",
     {"metadata/effects/spells/cyclone",
      "metadata/particles/cyclone",
      "metadata/effects/impact_sounds/whirlwindimpact.ao",
      "metadata/particles/whirlwind/impact_pet.pet"}},
    {"s164", "GroundEffects",
     {"metadata/effects/spells/ground_effects",
      "metadata/effects/spells/ground_effects_v2",
      "metadata/effects/spells/ground_effects_v3",
      "metadata/particles/ground_effects",
      "metadata/particles/ground_effects_v2",
      "metadata/particles/ground_effects_v3"}},
    {"s47", "HeraldOfAsh",
     {"metadata/effects/spells/herald/fire",
      "metadata/particles/herald/fire",
      "metadata/effects/microtransactions/spells/heralds",
      "metadata/particles/herald"}},
    {"s48", "HeraldOfIce",
     {"metadata/effects/spells/herald/ice",
      "metadata/particles/herald/ice",
      "metadata/effects/microtransactions/spells/heralds",
      "metadata/particles/herald",
      "metadata/effects/microtransactions/spells/cold_herald_of_ice"}},
    {"s258", "RareMods",
     {"metadata/effects/spells/monsters_effects/monster_mods",
      "metadata/particles/monster_effects/monster_mods"}},
    {"s213", "ShieldShatter",
     {"metadata/effects/microtransactions/misc/uniques/everglassbarrier",
      "metadata/items/armours/shields/everglassbarrier"}},
    {"s61", "SummonRagingSpirit",
     {"metadata/monsters/summonedskull",
      "metadata/particles/skull_elementals"}},
    {"s59", "SummonSkeletons",
     {"metadata/effects/spells/raise_skeleton",
      "metadata/effects/spells/raise_skeleton_02",
      "metadata/particles/raise_skeleton",
      "metadata/particles/raise_skeleton_02",
      "metadata/monsters/raisedskeletons/raisedskeletonstandard.otc"}},
};

// Compares by index, so a row inserted, removed or moved in the table needs the same change in the
// text above, and a new total also needs the 136s below changed.
TEST(SkillTable, RowsAndKeysInPanelOrderWithinTheirCounts) {
    const auto listed = ListedRows();
    const auto table = tw::SkillTable();
    // Catches items that the parser skipped; without it a typing error would shorten the expected
    // list unnoticed.
    ASSERT_EQ(listed.size(), 136u);
    // Must be an ASSERT: the loop runs to the table's size and indexes the listed rows with the
    // same counter, so unequal sizes could read past the end.
    ASSERT_EQ(table.size(), listed.size());
    std::set<std::string_view> ids, keys;
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Adds the expected key to any failure in this pass, since the index alone says little.
        SCOPED_TRACE(listed[i].key);
        EXPECT_EQ(table[i].Id, listed[i].id);
        EXPECT_EQ(table[i].Key, listed[i].key);
        EXPECT_GE(table[i].Paths.size(), 1u);
        // With a listed count of 2, Absolution passes with one or two fragments and fails with
        // none or three.
        EXPECT_LE(table[i].Paths.size(), listed[i].count);
        ids.insert(table[i].Id);
        keys.insert(table[i].Key);
    }
    // A set drops duplicates, so a full 136 entries proves that no id occurs twice; the next check
    // does the same for keys.
    EXPECT_EQ(ids.size(), 136u);
    EXPECT_EQ(keys.size(), 136u);
    EXPECT_EQ(table.front().Key, "Absolution");
    EXPECT_EQ(table.back().Key, "WintertideBrand");
    // These two neighbours fix an order that a plain byte-wise sort would reverse: 'F' sorts
    // before 'f', which would put BladeFlurry ahead of Bladefall.
    EXPECT_EQ(table[8].Key, "Bladefall");
    EXPECT_EQ(table[9].Key, "BladeFlurry");
}

// Exact check of the rows given in full, in addition to the ceiling that the positional test
// applies.
TEST(SkillTable, GivenRowsExact) {
    for (const GivenRow& given : kGivenRows) {
        const tw::SkillRow* row = tw::FindSkillByKey(given.key);
        // Stops the test before a null row is dereferenced; the key in the message tells which
        // lookup failed.
        ASSERT_NE(row, nullptr) << given.key;
        EXPECT_EQ(row->Id, given.id);
        // Copies the row's paths into strings so that both sides have the same type; a missing,
        // extra or reordered path makes the vectors differ.
        EXPECT_EQ(std::vector<std::string>(row->Paths.begin(), row->Paths.end()), given.paths) << given.key;
    }
}

// Rules for the whole table: a fragment starts at "metadata/", has no trailing or doubled slash,
// and uses lower-case letters, digits and a few marks. "metadata/Effects" would fail on the 'E'.
TEST(SkillTable, EveryFragmentInForm) {
    for (const tw::SkillRow& row : tw::SkillTable()) {
        for (std::string_view path : row.Paths) {
            SCOPED_TRACE(std::string(row.Key) + ": " + std::string(path));
            EXPECT_TRUE(path.starts_with("metadata/"));
            EXPECT_FALSE(path.ends_with("/"));
            EXPECT_EQ(path.find("//"), std::string_view::npos);
            for (char c : path)
                EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '_' || c == '.' ||
                            c == '-')
                    << c;
        }
        // Looks for repeats within one row; the same fragment in two different rows is allowed and
        // is tested below.
        std::set<std::string_view> unique(row.Paths.begin(), row.Paths.end());
        EXPECT_EQ(unique.size(), row.Paths.size()) << row.Key;
    }
}

// A shared fragment has no single owner: it must be found under all the skills that name it, so a
// reverse lookup has to expect several keys.
TEST(SkillTable, SharedFragmentsBelongToEveryRowNamingThem) {
    // Scans the table from the start, so the keys come back in panel order and the expected lists
    // must be written in that order. Paths are compared whole, so "metadata/particles/herald/fire"
    // does not count as "metadata/particles/herald".
    const auto rowsHolding = [](std::string_view fragment) {
        std::vector<std::string_view> keys;
        for (const tw::SkillRow& row : tw::SkillTable())
            for (std::string_view path : row.Paths)
                if (path == fragment) keys.push_back(row.Key);
        return keys;
    };
    EXPECT_EQ(rowsHolding("metadata/particles/herald"),
              (std::vector<std::string_view>{"HeraldOfAsh", "HeraldOfIce", "HeraldOfThunder"}));
    EXPECT_EQ(rowsHolding("metadata/effects/spells/surge_v02/frostsurge.ao"),
              (std::vector<std::string_view>{"ArcticArmour", "CreepingFrost", "FrostBolt", "FrostWall",
                                             "GlacialCascade"}));
}

// Lookup does not fold case. The table spells EyeofWinter with a small "o", and callers must pass
// that spelling to get a row.
TEST(SkillTable, KeysMatchExactly) {
    EXPECT_NE(tw::FindSkillByKey("EyeofWinter"), nullptr);
    EXPECT_EQ(tw::FindSkillByKey("EyeOfWinter"), nullptr);
    EXPECT_EQ(tw::FindSkillByKey("spark"), nullptr);
    EXPECT_EQ(tw::FindSkillByKey(""), nullptr);
}

}  // namespace
