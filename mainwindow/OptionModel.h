// The main window's option model: the 23 option check boxes in table order,
// the two preset boxes, the camera-zoom step and one state per skill, with the
// rules the boxes follow (presets, exclusive options, the black-screen set).
//
// It stands in for the window's check boxes: a change made through the model
// raises its change notification and then runs the rules for that box at once,
// before the rule that caused the change goes on, as a check box's
// changed-event handler would. The window mirrors the model through the
// notifications and forwards the user's clicks to it. UI thread only.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace tw {

enum class SkillState { NoAction, Disable, Protect };

struct OptionDefinition {
    std::string_view Id;            // the option's payload name at the service ("FMOD")
    std::string_view CheckBoxName;  // the check box in the options area ("fmod")
};

// The 23 options in map order.
std::span<const OptionDefinition> OptionTable();

inline constexpr std::string_view kCheckDefaultName = "check_default";
inline constexpr std::string_view kCheckAllName = "check_all";

struct OptionModelChange {
    enum class Kind { Ticked, Enabled, Zoom, Skill };
    Kind What;
    // The check-box name for Ticked and Enabled (options and preset boxes),
    // "zoom" for Zoom, the skill key for Skill.
    std::string_view Name;
};

class OptionModel {
public:
    static constexpr int kZoomMinimum = 0;
    static constexpr int kZoomMaximum = 6;

    // The camera-zoom option ids; zoom n (1 to 6) names Zooms[n - 1], 0 names none.
    static constexpr std::array<std::string_view, 6> Zooms = {
        "ZoomCameraX1", "ZoomCameraX2", "ZoomCameraX3", "ZoomCameraX4", "ZoomCameraX5", "ZoomCameraX6"};
    static constexpr std::array<std::string_view, 15> CheckAllPresetOptions = {
        "FMOD",        "ImportantThings", "RemoveDarkness",  "MinimapReveal", "MinimapIcons",
        "ColorMods",   "ZeroEffects",     "ZeroParticles",   "ZeroMicro",     "HighPerformance",
        "RemovePlayers", "RemoveMonsters", "CleanTerrain",   "ZeroMaterials", "BlackScreen"};
    static constexpr std::array<std::string_view, 10> LightSetupPresetOptions = {
        "FMOD",          "SoftMicro",      "ImportantThings", "RemoveShadows", "SoftParticles",
        "SilentSkills",  "SilentMonsters", "MinimapReveal",   "ColorMods",     "ZeroEffects"};

    using ChangeListener = std::function<void(const OptionModelChange&)>;

    // All boxes unticked and enabled, zoom 0, every skill on NoAction.
    OptionModel();

    // Boxes by check-box name: the 23 options and the two preset boxes.
    // An unknown name throws std::out_of_range.
    bool IsTicked(std::string_view boxName) const;
    void SetTicked(std::string_view boxName, bool ticked);
    bool IsEnabled(std::string_view boxName) const;
    void SetEnabled(std::string_view boxName, bool enabled);

    // The check-box name of an option id (compared exactly), or empty.
    static std::string_view CheckBoxNameOf(std::string_view optionId);

    int Zoom() const { return zoom_; }
    void SetZoom(int value);  // kept within 0 to 6

    // Skills by key (compared exactly); an unknown key throws std::out_of_range.
    SkillState SkillStateOf(std::string_view key) const;
    void SetSkillState(std::string_view key, SkillState state);

    // The boxes' changed-event handlers and the preset step.
    void Default_Checked();
    void CheckAll_Checked();
    void ApplyOptionPreset(std::span<const std::string_view> options, int zoomStep, bool defaultChecked,
                           bool checkAllChecked);
    void MutexCheckBoxies_Checked(std::string_view sender);

    bool ApplyingOptionPreset() const { return _applyingOptionPreset; }

    // Keeps the rules off while it lives (the preset step and the read-back
    // of saved options); notifications still fire. Nests.
    class RulesSuspended {
    public:
        explicit RulesSuspended(OptionModel& model) : model_(model), previous_(model._applyingOptionPreset) {
            model_._applyingOptionPreset = true;
        }
        ~RulesSuspended() { model_._applyingOptionPreset = previous_; }
        RulesSuspended(const RulesSuspended&) = delete;
        RulesSuspended& operator=(const RulesSuspended&) = delete;

    private:
        OptionModel& model_;
        bool previous_;
    };

    // What the apply run reads.
    std::vector<std::string_view> TickedOptionIds() const;  // table order
    struct SkillChoice {
        std::string_view Key;
        SkillState State;
        std::span<const std::string_view> Paths;
    };
    std::vector<SkillChoice> SkillChoices() const;  // every skill, table order

    // Listeners are called in the order they were added.
    void AddChangeListener(ChangeListener listener);

private:
    struct Box {
        std::string_view Name;
        bool Ticked = false;
        bool Enabled = true;
    };

    std::size_t BoxIndex(std::string_view boxName) const;
    std::size_t SkillIndex(std::string_view key) const;
    void Notify(OptionModelChange::Kind what, std::string_view name);
    void Tick(std::string_view boxName) { SetTicked(boxName, true); }
    void Untick(std::string_view boxName) { SetTicked(boxName, false); }

    std::vector<Box> boxes_;  // options in table order, then check_default, check_all
    int zoom_ = kZoomMinimum;
    std::vector<SkillState> skills_;  // skill table order
    std::vector<ChangeListener> listeners_;
    bool _applyingOptionPreset = false;
};

}  // namespace tw
