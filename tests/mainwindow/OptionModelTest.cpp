/*
 * Exercises the option model: ticks, enabled boxes, zoom, skill states and the rules by which one
 * change alters other boxes. The rules are checked mainly from a table of cases: the start state
 * is built with the rules suspended, one tick or untick is made with them on, and the ticked boxes
 * and the zoom are compared. The separate tests cover what an end state cannot show, such as the
 * order of notifications and recovery after a listener throws.
 */
#include "mainwindow/OptionModel.h"
#include "mainwindow/SkillTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using tw::OptionModel;
using tw::OptionModelChange;
using Names = std::vector<std::string_view>;

// What check_default leaves ticked, together with zoom 3. The order here is free, since the lists
// are compared as sets.
const Names kLightSet = {"fmod",     "s_micro", "things",     "shadows",  "s_particles",
                         "s_skills", "s_monsters", "minimap", "color_mods", "z_effects"};
// What check_all leaves ticked, together with zoom 0. It has "dark" without "shadows" and "micro"
// without "s_micro", so it breaks neither of those exclusive pairs.
const Names kHeavySet = {"fmod",      "things",      "dark",        "minimap",          "minimap_icons",
                         "color_mods", "z_effects",  "z_particles", "micro",            "high_performance",
                         "players",    "monsters",   "terrain",     "mats",             "black"};
// Includes "black" itself beside the nine boxes it ticks, so one list serves both as the result of
// ticking it and as the start for unticking it.
const Names kBlackSet = {"black",    "dark",    "z_effects", "z_particles",      "mats",
                         "terrain",  "monsters", "players",  "high_performance", "micro"};
// Boxes whose own change runs no rule; RuleCases turns each into a case. "s_skills" is among them,
// which is why it can be ticked beside "high_performance".
const Names kUnwatched = {"things",        "s_skills",   "s_monsters", "minimap", "minimap_icons", "color_mods",
                          "z_effects",     "beasts",     "players",    "monsters", "terrain",      "mats"};

// Takes the list by value, so the shared sets stay as they are for the next case.
Names Plus(Names names, std::initializer_list<std::string_view> more) {
    names.insert(names.end(), more);
    return names;
}

// The two preset boxes are asked for apart because the option table, with its 23 rows, does not
// hold them.
std::set<std::string> TickedBoxes(const OptionModel& model) {
    std::set<std::string> ticked;
    for (const tw::OptionDefinition& option : tw::OptionTable())
        if (model.IsTicked(option.CheckBoxName)) ticked.emplace(option.CheckBoxName);
    for (std::string_view preset : {tw::kCheckDefaultName, tw::kCheckAllName})
        if (model.IsTicked(preset)) ticked.emplace(preset);
    return ticked;
}

std::set<std::string> AsSet(const Names& names) { return {names.begin(), names.end()}; }

// One action on a prepared model. The expected ticks are the complete end state, so a box wrongly
// left on fails as well as one that is missing.
struct RuleCase {
    std::string name;
    Names startTicked;
    Names disabled;
    int startZoom;
    std::string_view box;
    bool tick;
    Names expectedTicked;
    int expectedZoom;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name on
// failure instead of its raw bytes.
void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.name; }

class OptionRules : public testing::TestWithParam<RuleCase> {};

TEST_P(OptionRules, ActionGivesFinalTicks) {
    const RuleCase& c = GetParam();
    OptionModel model;
    {
        // Conflicting start ticks such as "s_micro" with "micro" survive only because the rules
        // are off here. The inner block ends the suspension, so the action below runs with the
        // rules on.
        OptionModel::RulesSuspended setUp(model);
        for (std::string_view box : c.startTicked) model.SetTicked(box, true);
        model.SetZoom(c.startZoom);
    }
    // Disabled after ticking, so that a case can start with a box that is both ticked and
    // disabled, as "color_mods" is in DisabledTickedBoxKeptWhenPresetClears.
    for (std::string_view box : c.disabled) model.SetEnabled(box, false);

    model.SetTicked(c.box, c.tick);

    EXPECT_EQ(TickedBoxes(model), AsSet(c.expectedTicked));
    EXPECT_EQ(model.Zoom(), c.expectedZoom);
    EXPECT_FALSE(model.ApplyingOptionPreset());
}

// In BlackCascadesThroughItsOwnTicks, "black" ticks its set and the rules of those ticks clear the
// start boxes: "micro" removes "s_micro", "high_performance" removes "performance" and "s_skills",
// and so on until only kBlackSet is left. Zoom drops from 3 to 0; unticking "black" sets it to 2,
// not to an earlier value.
std::vector<RuleCase> RuleCases() {
    std::vector<RuleCase> cases = {
        {"DefaultPresetFromNothing", {}, {}, 0, "check_default", true, Plus(kLightSet, {"check_default"}), 3},
        {"DefaultPresetReplacesHeavyTicksWithoutRules", Plus(kHeavySet, {"check_all", "s_skills"}), {}, 5,
         "check_default", true, Plus(kLightSet, {"check_default"}), 3},
        {"CheckAllPreset", Plus(kLightSet, {"check_default"}), {}, 3, "check_all", true,
         Plus(kHeavySet, {"check_all"}), 0},
        {"UntickDefaultClearsAll", Plus(kLightSet, {"check_default"}), {}, 3, "check_default", false, {}, 0},
        {"UntickCheckAllClearsAll", Plus(kHeavySet, {"check_all"}), {}, 0, "check_all", false, {}, 0},
        {"DisabledColorModsSkippedByPreset", {}, {"color_mods"}, 0, "check_default", true,
         [] {
             Names n = Plus(kLightSet, {"check_default"});
             // The search must succeed, since erasing end() is undefined, so "color_mods" has to
             // stay in kLightSet.
             n.erase(std::find(n.begin(), n.end(), "color_mods"));
             return n;
         }(),
         3},
        {"DisabledTickedBoxKeptWhenPresetClears", Plus(kLightSet, {"check_default"}), {"color_mods"}, 3,
         "check_default", false, {"color_mods"}, 0},
        {"DarkUnticksShadows", {"shadows"}, {}, 0, "dark", true, {"dark"}, 0},
        {"UntickDarkChangesNothingElse", {"dark", "fmod"}, {}, 1, "dark", false, {"fmod"}, 1},
        {"LightsUnticksShadowsAndDark", {"shadows", "dark"}, {}, 0, "lights", true, {"lights"}, 0},
        {"MicroUnticksSoftMicro", {"s_micro"}, {}, 0, "micro", true, {"micro"}, 0},
        {"SoftMicroUnticksMicro", {"micro"}, {}, 0, "s_micro", true, {"s_micro"}, 0},
        {"ZeroParticlesUnticksSoftParticles", {"s_particles"}, {}, 0, "z_particles", true, {"z_particles"}, 0},
        {"SoftParticlesUnticksZeroParticles", {"z_particles"}, {}, 0, "s_particles", true, {"s_particles"}, 0},
        {"UntickingGroupMemberUnticksNoOther", {"s_micro", "micro"}, {}, 0, "micro", false, {"s_micro"}, 0},
        {"PerformanceUnticksHighPerformance", {"high_performance"}, {}, 0, "performance", true, {"performance"}, 0},
        {"HighPerformanceUnticksPerformanceAndSilent", {"performance", "s_skills", "s_monsters"}, {}, 0,
         "high_performance", true, {"high_performance"}, 0},
        {"SilentSkillsAllowedBesideHighPerformance", {"high_performance"}, {}, 0, "s_skills", true,
         {"high_performance", "s_skills"}, 0},
        {"NextWatchedChangeUnticksSilentSkills", {"high_performance", "s_skills"}, {}, 0, "fmod", true,
         {"high_performance", "fmod"}, 0},
        {"BlackTicksItsSet", {}, {}, 4, "black", true, kBlackSet, 0},
        {"BlackCascadesThroughItsOwnTicks", {"s_micro", "shadows", "s_particles", "lights", "s_skills", "performance"},
         {}, 3, "black", true, kBlackSet, 0},
        {"UntickBlackTakesItsSetBack", kBlackSet, {}, 0, "black", false, {}, 2},
        {"UntickBlackKeepsOthers", Plus(kBlackSet, {"things", "minimap"}), {}, 0, "black", false,
         {"things", "minimap"}, 2},
        {"PresetBoxStaysAfterHandTick", Plus(kLightSet, {"check_default"}), {}, 3, "beasts", true,
         Plus(kLightSet, {"check_default", "beasts"}), 3},
    };
    // The unwatched boxes change nothing else, even beside ticks the rules would refuse.
    const Names conflicting = {"shadows", "dark", "s_micro", "micro", "performance", "high_performance"};
    for (std::string_view box : kUnwatched) {
        // The box name keeps the test name unique. With "things", the end state is the six
        // conflicting ticks plus "things", and zoom is still 5.
        cases.push_back({"Unwatched_" + std::string(box), conflicting, {}, 5, box, true, Plus(conflicting, {box}), 5});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(OptionModel, OptionRules, testing::ValuesIn(RuleCases()),
                         [](const testing::TestParamInfo<RuleCase>& info) { return info.param.name; });

TEST(OptionModel, StartsUntickedEnabledZoomZeroNoAction) {
    OptionModel model;
    ASSERT_EQ(tw::OptionTable().size(), 23u);
    for (const tw::OptionDefinition& option : tw::OptionTable()) {
        EXPECT_FALSE(model.IsTicked(option.CheckBoxName)) << option.CheckBoxName;
        EXPECT_TRUE(model.IsEnabled(option.CheckBoxName)) << option.CheckBoxName;
    }
    EXPECT_EQ(model.Zoom(), 0);
    for (const auto& choice : model.SkillChoices()) EXPECT_EQ(choice.State, tw::SkillState::NoAction);
    EXPECT_THROW(model.IsTicked("FMOD"), std::out_of_range);  // ids are not box names
}

// Rules work depth first: "dark" is announced, its own rule clears "shadows", and only then does
// "black" go on to "z_effects". The starting zoom of 3 and the two ticks give the reset and both
// cascades something to change; without them those events would be missing.
TEST(OptionModel, RulesRunForEachChangeBeforeTheCausingRuleGoesOn) {
    OptionModel model;
    {
        OptionModel::RulesSuspended setUp(model);
        model.SetTicked("shadows", true);
        model.SetTicked("s_micro", true);
        model.SetZoom(3);
    }
    std::vector<std::string> events;
    // Added after the set-up, so those changes are not recorded. It reads the state from the
    // model, which shows that the new value is in place before listeners run.
    model.AddChangeListener([&](const OptionModelChange& change) {
        if (change.What == OptionModelChange::Kind::Zoom)
            events.push_back("zoom=" + std::to_string(model.Zoom()));
        else
            events.push_back(std::string(change.Name) + (model.IsTicked(change.Name) ? "+" : "-"));
    });

    model.SetTicked("black", true);

    const std::vector<std::string> expected = {"black+",   "zoom=0",   "dark+",     "shadows-",
                                               "z_effects+", "z_particles+", "mats+", "terrain+",
                                               "monsters+", "players+", "high_performance+", "micro+",
                                               "s_micro-"};
    EXPECT_EQ(events, expected);
}

TEST(OptionModel, SettingTheSameStateRaisesNothing) {
    OptionModel model;
    int changes = 0;
    model.AddChangeListener([&](const OptionModelChange&) { ++changes; });
    model.SetTicked("things", false);
    model.SetZoom(0);
    model.SetZoom(-4);  // clamps to the 0 it has
    model.SetEnabled("beasts", true);
    model.SetSkillState("Spark", tw::SkillState::NoAction);
    EXPECT_EQ(changes, 0);
}

TEST(OptionModel, ZoomIsKeptWithinItsRange) {
    OptionModel model;
    // Values outside 0 to 6 end at the nearest limit, so 9 gives 6 and -1 gives 0.
    for (auto [value, expected] : {std::pair{9, 6}, {-1, 0}, {6, 6}, {1, 1}}) {
        model.SetZoom(value);
        EXPECT_EQ(model.Zoom(), expected) << value;
    }
}

// The listener throws in the middle of the preset. If the flag stayed set after that, the rules
// would stay off for later changes; the second half shows they work by letting "dark" clear
// "shadows".
TEST(OptionModel, PresetFlagClearsWhenAStepFails) {
    OptionModel model;
    bool fail = true;
    model.AddChangeListener([&](const OptionModelChange& change) {
        if (fail && change.Name == "things") throw std::runtime_error("listener failed");
    });

    EXPECT_THROW(model.SetTicked("check_default", true), std::runtime_error);
    EXPECT_FALSE(model.ApplyingOptionPreset());

    fail = false;
    model.SetTicked("shadows", true);
    model.SetTicked("dark", true);  // the rules run again
    EXPECT_FALSE(model.IsTicked("shadows"));
}

TEST(OptionModel, ApplyRunReadsTicksInTableOrderAndEverySkill) {
    OptionModel model;
    // The order of these calls matters. "black" sets zoom to 0, so the zoom comes after it; "fmod"
    // is watched and would clear "s_skills" beside "high_performance", so "s_skills" comes after
    // "fmod".
    model.SetTicked("black", true);
    model.SetTicked("fmod", true);
    model.SetTicked("s_skills", true);  // unwatched: stays beside high performance
    model.SetZoom(4);
    model.SetSkillState("Spark", tw::SkillState::Disable);
    model.SetSkillState("Absolution", tw::SkillState::Protect);

    // Twelve ids: ten from "black", plus those of "fmod" and "s_skills". "BlackScreen" comes last
    // although it was ticked first.
    const Names expectedIds = {"RemoveDarkness", "SilentSkills", "ZeroEffects", "ZeroParticles", "FMOD",
                               "ZeroMicro",      "HighPerformance", "RemovePlayers", "RemoveMonsters",
                               "CleanTerrain",   "ZeroMaterials",   "BlackScreen"};
    EXPECT_EQ(model.TickedOptionIds(), expectedIds);
    EXPECT_EQ(model.Zoom(), 4);

    // Skills left on NoAction are returned too, so a reader of this list has to filter by state;
    // here only two of the 136 differ.
    const auto choices = model.SkillChoices();
    ASSERT_EQ(choices.size(), 136u);
    EXPECT_EQ(choices.front().Key, "Absolution");
    EXPECT_EQ(choices.front().State, tw::SkillState::Protect);
    ASSERT_EQ(choices.front().Paths.size(), 2u);
    EXPECT_EQ(choices.front().Paths[0], "metadata/effects/spells/absolution_blast");
    const auto spark = std::find_if(choices.begin(), choices.end(), [](const auto& c) { return c.Key == "Spark"; });
    ASSERT_NE(spark, choices.end());
    EXPECT_EQ(spark->State, tw::SkillState::Disable);
    EXPECT_EQ(std::count_if(choices.begin(), choices.end(),
                            [](const auto& c) { return c.State != tw::SkillState::NoAction; }),
              2);
    EXPECT_THROW(model.SetSkillState("spark", tw::SkillState::Disable), std::out_of_range);  // keys exact
}

}  // namespace
