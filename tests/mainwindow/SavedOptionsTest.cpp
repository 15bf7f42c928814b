/*
 * Checks that a saved options file is read back into the option model line by line. A line can be
 * an option id, a whole number for the zoom, or a skill key ending in _D or _P; other lines are
 * ignored. Reading runs with the option rules off but notifications on, so saved combinations come
 * back as they were while listeners still hear of the changes. The file is only read, and a
 * missing one leaves the model alone.
 */
#include "mainwindow/OptionModel.h"
#include "mainwindow/SavedOptions.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using tw::OptionModel;
using tw::SkillState;

struct ReadBackCase {
    std::string name;
    std::string fileText;
    std::set<std::string> ticked;  // check-box names
    int zoom;
    std::map<std::string, SkillState> skills;  // every other skill stays on NoAction
};

std::set<std::string> TickedBoxes(const OptionModel& model) {
    std::set<std::string> ticked;
    for (const tw::OptionDefinition& option : tw::OptionTable())
        if (model.IsTicked(option.CheckBoxName)) ticked.emplace(option.CheckBoxName);
    return ticked;
}

// Leaves out NoAction, so a case lists just the skills it expects to differ.
std::map<std::string, SkillState> ChosenSkills(const OptionModel& model) {
    std::map<std::string, SkillState> chosen;
    for (const auto& choice : model.SkillChoices())
        if (choice.State != SkillState::NoAction) chosen.emplace(choice.Key, choice.State);
    return chosen;
}

// The iterator gives entries in no fixed order, so this suits folders expected to hold a single
// entry.
std::vector<std::string> FolderListing(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

void PrintTo(const ReadBackCase& c, std::ostream* out) { *out << c.name; }

class SavedOptionsReadBack : public testing::TestWithParam<ReadBackCase> {};

TEST_P(SavedOptionsReadBack, RestoresWhatTheFileNames) {
    const ReadBackCase& c = GetParam();
    twtest::TempDir dir;
    const auto path = dir / "options";
    twtest::WriteFile(path, twtest::Bytes(c.fileText));

    OptionModel model;
    tw::ApplySavedOptions(model, path);

    EXPECT_EQ(TickedBoxes(model), c.ticked);
    EXPECT_EQ(model.Zoom(), c.zoom);
    EXPECT_EQ(ChosenSkills(model), c.skills);
    EXPECT_FALSE(model.ApplyingOptionPreset());
    // Reading must leave no extra file beside this one and must not rewrite it, even when lines
    // were ignored or the zoom was clamped.
    EXPECT_EQ(FolderListing(dir.Path()), std::vector<std::string>{"options"});
    EXPECT_EQ(twtest::ReadFile(path), twtest::Bytes(c.fileText));
}

// Zoom lines apply in turn: "4" then "-1" ends at 0, since -1 is clamped. A number beyond 32 bits
// is ignored instead, so "4" then "2147483648" stays at 4, while 2147483647 still fits and is
// clamped to 6. Blanks round a number are allowed but an id has to match exactly, so " 3 " counts
// and "FMOD " does not.
const ReadBackCase kReadBackCases[] = {
    {"OptionZoomAndProtect", "FMOD\n3\nSpark_P\n", {"fmod"}, 3, {{"Spark", SkillState::Protect}}},
    {"OptionIdsCompareExactly", "fmod\nFMOD \n FMOD\nSoftMicro\r\n", {"s_micro"}, 0, {}},
    {"IntegerBetweenBlanks", " 3 \n", {}, 3, {}},
    {"IntegerWithTabsAndSign", "\t+2\v\f\n", {}, 2, {}},
    {"ZoomAboveRangeKeptAtSix", "9\n", {}, 6, {}},
    {"ZoomBelowRangeKeptAtZero", "4\n-1\n", {}, 0, {}},
    {"BeyondThirtyTwoBitsIgnored", "4\n2147483648\n-2147483649\n99999999999999999999\n", {}, 4, {}},
    {"ThirtyTwoBitLimitsRead", "2147483647\n", {}, 6, {}},
    {"NotIntegers", "3 4\n- 3\n+\n3.0\n0x3\n", {}, 0, {}},
    {"UnknownSkillKeyAndBareKeyIgnored", "Nothing_D\nSpark\nspark_D\nSpark_d\n_D\nBladefall_D\n", {}, 0,
     {{"Bladefall", SkillState::Disable}}},
    {"LaterSkillLineWins", "Spark_D\nSpark_P\n", {}, 0, {{"Spark", SkillState::Protect}}},
    {"ByteOrderMarkAndCarriageReturns", "\xEF\xBB\xBF" "FMOD\r\n5\rCyclone_D\rthings", {"fmod"}, 5,
     {{"Cyclone", SkillState::Disable}}},
    {"LineWithoutEnd", "BlackScreen", {"black"}, 0, {}},
    {"EmptyFile", "", {}, 0, {}},
    // Saved combinations the option rules would change come back exactly.
    {"BlackScreenWithPlayersUnticked",
     "RemoveDarkness\nZeroEffects\nZeroParticles\nZeroMicro\nHighPerformance\nRemoveMonsters\nCleanTerrain\n"
     "ZeroMaterials\nBlackScreen\n0\n",
     {"dark", "z_effects", "z_particles", "micro", "high_performance", "monsters", "terrain", "mats", "black"}, 0,
     {}},
    {"SilentSkillsWithHighPerformance", "SilentSkills\nHighPerformance\n2\n", {"s_skills", "high_performance"}, 2,
     {}},
    {"ExclusivePairsKept", "RemoveShadows\nRemoveDarkness\nSoftMicro\nZeroMicro\n", {"shadows", "dark", "s_micro", "micro"},
     0, {}},
};

// The case names become part of the test names, so they have to be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(SavedOptions, SavedOptionsReadBack, testing::ValuesIn(kReadBackCases),
                         [](const testing::TestParamInfo<ReadBackCase>& info) { return info.param.name; });

TEST(SavedOptions, MissingFileOrFolderChangesNothing) {
    twtest::TempDir dir;
    std::filesystem::create_directory(dir / "options");
    // A folder in the file's place is handled like no file at all. Each path gets a fresh model,
    // so its count starts at 0.
    for (const auto& path : {dir / "options", dir / "absent"}) {
        OptionModel model;
        int notifications = 0;
        model.AddChangeListener([&](const tw::OptionModelChange&) { ++notifications; });
        tw::ApplySavedOptions(model, path);
        EXPECT_EQ(notifications, 0) << path;
    }
    EXPECT_EQ(FolderListing(dir.Path()), std::vector<std::string>{"options"});
}

TEST(SavedOptions, ChangeNotificationsStillFire) {
    twtest::TempDir dir;
    twtest::WriteFile(dir / "options", twtest::Bytes("BlackScreen\n4\nSpark_D\n"));
    OptionModel model;
    std::vector<std::string> names;
    model.AddChangeListener([&](const tw::OptionModelChange& change) { names.emplace_back(change.Name); });
    tw::ApplySavedOptions(model, dir / "options");
    // "BlackScreen" raises only its own change here; with the rules on it would also announce
    // "dark" and the rest of its set.
    EXPECT_EQ(names, (std::vector<std::string>{"black", "zoom", "Spark"}));
}

// The model stores a tick before telling listeners, so "s_micro" stays ticked although the
// listener threw. The exception does not leave ApplySavedOptions, and the "Beasts" line has no
// effect.
TEST(SavedOptions, ListenerFailureKeepsWhatWasSetAndStops) {
    twtest::TempDir dir;
    twtest::WriteFile(dir / "options", twtest::Bytes("FMOD\nSoftMicro\nBeasts\n"));
    OptionModel model;
    model.AddChangeListener([](const tw::OptionModelChange& change) {
        if (change.Name == "s_micro") throw std::runtime_error("view gone");
    });
    tw::ApplySavedOptions(model, dir / "options");
    EXPECT_EQ(TickedBoxes(model), (std::set<std::string>{"fmod", "s_micro"}));
    EXPECT_FALSE(model.ApplyingOptionPreset());
}

// The suspension must end with the read; otherwise "dark" would end up ticked beside "shadows".
TEST(SavedOptions, RulesRunAgainAfterTheReadBack) {
    twtest::TempDir dir;
    twtest::WriteFile(dir / "options", twtest::Bytes("RemoveShadows\n"));
    OptionModel model;
    tw::ApplySavedOptions(model, dir / "options");
    model.SetTicked("dark", true);
    EXPECT_FALSE(model.IsTicked("shadows"));
}

}  // namespace
