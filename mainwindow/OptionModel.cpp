/*
 * Keeps the tick and enabled state of the boxes, the zoom step and the skill states, and settles
 * conflicts between options as they change. A tick passes through SetTicked, which stores it,
 * notifies the listeners and then hands the box to a preset handler or to the exclusive-option
 * rules. Those make their own changes through SetTicked again, so one click can cascade; the
 * cascade ends because setting a box to its present state does nothing. While
 * _applyingOptionPreset is set, the handlers return at once and only the notifications remain.
 */
#include "mainwindow/OptionModel.h"

#include "core/base/AsciiCase.h"
#include "mainwindow/SkillTable.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tw {
namespace {

// The position here is also the index into boxes_, which the preset step and TickedOptionIds rely
// on. The rules refer to the check-box names as literals and the presets to the ids, so renaming
// either means changing those too.
constexpr OptionDefinition kOptions[] = {
    {"SoftMicro", "s_micro"},
    {"ImportantThings", "things"},
    {"RemoveShadows", "shadows"},
    {"RemoveDarkness", "dark"},
    {"BetterLights", "lights"},
    {"SoftParticles", "s_particles"},
    {"SilentSkills", "s_skills"},
    {"SilentMonsters", "s_monsters"},
    {"MinimapReveal", "minimap"},
    {"MinimapIcons", "minimap_icons"},
    {"ColorMods", "color_mods"},
    {"ZeroEffects", "z_effects"},
    {"ZeroParticles", "z_particles"},
    {"Performance", "performance"},
    {"FMOD", "fmod"},
    {"ZeroMicro", "micro"},
    {"Beasts", "beasts"},
    {"HighPerformance", "high_performance"},
    {"RemovePlayers", "players"},
    {"RemoveMonsters", "monsters"},
    {"CleanTerrain", "terrain"},
    {"ZeroMaterials", "mats"},
    {"BlackScreen", "black"},
};

// The boxes whose changes run the exclusive-option rules.
constexpr std::string_view kWatchedBoxes[] = {"fmod",        "s_micro",     "shadows", "dark",
                                              "lights",      "s_particles", "z_particles",
                                              "performance", "micro",       "high_performance", "black"};

// What ticking the black-screen option ticks, in this order (after "dark").
constexpr std::string_view kBlackScreenSet[] = {"z_effects", "z_particles", "mats",             "terrain",
                                                "monsters",  "players",     "high_performance", "micro"};

// A box outside the list, such as s_skills, raises its notification but triggers no rule of its
// own.
bool IsWatched(std::string_view name) {
    return std::find(std::begin(kWatchedBoxes), std::end(kWatchedBoxes), name) != std::end(kWatchedBoxes);
}

}  // namespace

std::span<const OptionDefinition> OptionTable() { return kOptions; }

OptionModel::OptionModel() {
    boxes_.reserve(std::size(kOptions) + 2);
    for (const OptionDefinition& option : kOptions) boxes_.push_back({option.CheckBoxName});
    // The preset boxes must come after the options: with 23 options they take indexes 23 and 24,
    // leaving 0 to 22 in step with kOptions.
    boxes_.push_back({kCheckDefaultName});
    boxes_.push_back({kCheckAllName});
    skills_.assign(SkillTable().size(), SkillState::NoAction);
}

std::size_t OptionModel::BoxIndex(std::string_view boxName) const {
    for (std::size_t i = 0; i < boxes_.size(); ++i)
        if (boxes_[i].Name == boxName) return i;
    throw std::out_of_range("No option check box named " + std::string(boxName));
}

std::size_t OptionModel::SkillIndex(std::string_view key) const {
    const auto rows = SkillTable();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].Key == key) return i;
    throw std::out_of_range("No skill with key " + std::string(key));
}

// Unlike the preset step, which ignores ASCII case, this finds "FMOD" but returns empty for
// "Fmod".
std::string_view OptionModel::CheckBoxNameOf(std::string_view optionId) {
    for (const OptionDefinition& option : kOptions)
        if (option.Id == optionId) return option.CheckBoxName;
    return {};
}

bool OptionModel::IsTicked(std::string_view boxName) const { return boxes_[BoxIndex(boxName)].Ticked; }

bool OptionModel::IsEnabled(std::string_view boxName) const { return boxes_[BoxIndex(boxName)].Enabled; }

void OptionModel::SetEnabled(std::string_view boxName, bool enabled) {
    Box& box = boxes_[BoxIndex(boxName)];
    if (box.Enabled == enabled) return;
    box.Enabled = enabled;
    Notify(OptionModelChange::Kind::Enabled, box.Name);
}

void OptionModel::SetTicked(std::string_view boxName, bool ticked) {
    Box& box = boxes_[BoxIndex(boxName)];
    if (box.Ticked == ticked) return;  // a box set to the state it has raises nothing
    // Stored before notifying, so listeners and rules that read the box back see the new state.
    box.Ticked = ticked;
    const std::string_view name = box.Name;  // boxes_ never reallocates, but keep the name stable anyway
    Notify(OptionModelChange::Kind::Ticked, name);
    if (name == kCheckDefaultName)
        Default_Checked();
    else if (name == kCheckAllName)
        CheckAll_Checked();
    else if (IsWatched(name))
        MutexCheckBoxies_Checked(name);
}

void OptionModel::SetZoom(int value) {
    // A request for 9 becomes 6; if the zoom is already 6, no notification follows.
    const int clamped = std::clamp(value, kZoomMinimum, kZoomMaximum);
    if (clamped == zoom_) return;
    zoom_ = clamped;
    Notify(OptionModelChange::Kind::Zoom, "zoom");
}

SkillState OptionModel::SkillStateOf(std::string_view key) const { return skills_[SkillIndex(key)]; }

void OptionModel::SetSkillState(std::string_view key, SkillState state) {
    const std::size_t index = SkillIndex(key);
    if (skills_[index] == state) return;
    skills_[index] = state;
    // Passes the table's own key rather than the caller's view, which may refer to a shorter-lived
    // string.
    Notify(OptionModelChange::Kind::Skill, SkillTable()[index].Key);
}

// Unticking the box clears every enabled option and sets the zoom to 0; it does not bring back
// what was ticked before the preset.
void OptionModel::Default_Checked() {
    if (_applyingOptionPreset) return;
    if (IsTicked(kCheckDefaultName))
        ApplyOptionPreset(LightSetupPresetOptions, 3, true, false);
    else
        ApplyOptionPreset({}, 0, false, false);
}

void OptionModel::CheckAll_Checked() {
    if (_applyingOptionPreset) return;
    if (IsTicked(kCheckAllName))
        ApplyOptionPreset(CheckAllPresetOptions, 0, false, true);
    else
        ApplyOptionPreset({}, 0, false, false);
}

void OptionModel::ApplyOptionPreset(std::span<const std::string_view> options, int zoomStep, bool defaultChecked,
                                    bool checkAllChecked) {
    // Without this, ticking check_all while check_default is ticked would undo itself: unticking
    // check_default below would run Default_Checked, which would clear the options just set.
    RulesSuspended suspended(*this);  // cleared again on every way out, failures included
    for (std::size_t i = 0; i < std::size(kOptions); ++i) {
        if (!boxes_[i].Enabled) continue;  // a disabled option keeps its state
        const bool listed = std::any_of(options.begin(), options.end(), [&](std::string_view id) {
            return VuVereZaz::AsciiEqualsIgnoreCase(id, kOptions[i].Id);
        });
        SetTicked(kOptions[i].CheckBoxName, listed);
    }
    SetZoom(zoomStep);
    SetTicked(kCheckDefaultName, defaultChecked);
    SetTicked(kCheckAllName, checkAllChecked);
}

// Runs after the sender's new state is stored, for unticking as well as ticking. Each Untick or
// Tick here can re-enter this method for another box before the next line runs.
void OptionModel::MutexCheckBoxies_Checked(std::string_view sender) {
    if (_applyingOptionPreset) return;
    const bool senderTicked = IsTicked(sender);

    if (senderTicked) {
        constexpr std::string_view lightGroup[] = {"shadows", "dark", "lights"};
        if (std::find(std::begin(lightGroup), std::end(lightGroup), sender) != std::end(lightGroup)) {
            for (std::string_view other : lightGroup)
                if (other != sender) Untick(other);
        }
        if (sender == "s_micro") Untick("micro");
        if (sender == "micro") Untick("s_micro");
        if (sender == "s_particles") Untick("z_particles");
        if (sender == "z_particles") Untick("s_particles");
    }

    // Must precede the next block, which would otherwise find high_performance still ticked and
    // untick the performance box just chosen.
    if (sender == "performance" && senderTicked) Untick("high_performance");

    // Tests the box's state, not the sender, so a change to any watched box enforces this again.
    if (IsTicked("high_performance")) {
        Untick("performance");
        Untick("s_skills");
        Untick("s_monsters");
    }

    if (sender == "black") {
        if (senderTicked) {
            SetZoom(0);
            // The nested call for dark unticks shadows and lights. In the same way, the loop's
            // z_particles, high_performance and micro untick s_particles, performance and s_micro.
            Tick("dark");
            Untick("s_skills");
            Untick("s_monsters");
            for (std::string_view name : kBlackScreenSet) Tick(name);
        } else {
            // Does not restore the earlier setup: a zoom of 5 before ticking becomes 0, then 2
            // here, and boxes the set displaced, such as shadows, stay unticked.
            SetZoom(2);
            Untick("dark");
            for (std::string_view name : kBlackScreenSet) Untick(name);
        }
    }
}

std::vector<std::string_view> OptionModel::TickedOptionIds() const {
    std::vector<std::string_view> ids;
    // Stops at the last option, so the preset boxes are left out; a disabled option that is ticked
    // is still listed.
    for (std::size_t i = 0; i < std::size(kOptions); ++i)
        if (boxes_[i].Ticked) ids.push_back(kOptions[i].Id);
    return ids;
}

std::vector<OptionModel::SkillChoice> OptionModel::SkillChoices() const {
    const auto rows = SkillTable();
    std::vector<SkillChoice> choices;
    choices.reserve(rows.size());
    // skills_ was sized from the same table, so row i and state i belong together. Rows on
    // NoAction are included, and Key and Paths are views, not copies.
    for (std::size_t i = 0; i < rows.size(); ++i) choices.push_back({rows[i].Key, skills_[i], rows[i].Paths});
    return choices;
}

void OptionModel::AddChangeListener(ChangeListener listener) { listeners_.push_back(std::move(listener)); }

// Runs synchronously, so if a listener changes the model, later listeners hear of that inner
// change before the outer one.
void OptionModel::Notify(OptionModelChange::Kind what, std::string_view name) {
    // A listener may add listeners; iterate by index over the ones present now.
    const std::size_t count = listeners_.size();
    for (std::size_t i = 0; i < count; ++i) listeners_[i]({what, name});
}

}  // namespace tw
