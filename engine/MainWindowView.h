// What the engine needs of the main window beyond its footer: named controls
// to enable and show, the archive picker, the load-timer colour and the shared
// message box. Every member but ShowMessageBox and LanguageStep runs on the UI
// thread; the engine reaches them through the dispatcher.
#pragma once

#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/StatusFooter.h"

namespace tw {

// The main window's controls by their layout names.
namespace control {
inline constexpr std::string_view Official = "Official";
inline constexpr std::string_view Hotcool = "Hotcool";
inline constexpr std::string_view Tencent = "Tencent";
inline constexpr std::string_view ButtonApply = "button_apply";
inline constexpr std::string_view ButtonRestore = "button_restore";
inline constexpr std::string_view CheckRestoreBeforeApply = "check_restore_before_apply";
inline constexpr std::string_view ButtonGameFix = "button_gamefix";
inline constexpr std::string_view ButtonActive = "button_active";
inline constexpr std::string_view ButtonSkills = "button_skills";
inline constexpr std::string_view ButtonEditor = "button_editor";
inline constexpr std::string_view LoadingStack = "loading_stack";
inline constexpr std::string_view ConnectionTestPanel = "connection_test_panel";
inline constexpr std::string_view SafetyInfoPanel = "safety_info_panel";
inline constexpr std::string_view TestPlatformBottom = "TestPlatformBottom";
inline constexpr std::string_view OptionsGrid = "options_grid";
}  // namespace control

// One open-file picker: a single file of one filter.
struct ArchivePickerRequest {
    std::string Title;
    std::string FilterName;
    std::vector<std::string> Patterns;
    std::string SuggestedFileName;
    // None: the picker's own default location.
    std::optional<std::filesystem::path> StartFolder;

    bool operator==(const ArchivePickerRequest&) const = default;
};

// A skill's row of the skills panel as the apply run reads it.
struct SkillChoice {
    enum class State { None, Disable, Protect };
    std::string Key;
    State Selected = State::None;
    std::vector<std::string> EffectPaths;
    bool operator==(const SkillChoice&) const = default;
};

// The user's choices that an apply takes, read on the UI thread.
struct ApplyChoices {
    // Ids of the option check boxes whose tick is exactly true, in their order.
    std::vector<std::string> TickedOptionIds;
    // In the skills panel's order.
    std::vector<SkillChoice> Skills;
    double ZoomMinimum = 0, ZoomMaximum = 6, ZoomValue = 0;
    bool RestoreBeforeApply = false;
    // The Apply button's tag: the platform name; none when it holds no text.
    std::optional<std::string> ApplyButtonTag;
    // The active ignore-list entries.
    std::vector<std::string> IgnoreEntries;
};

class IMainWindowView : public IStatusFooter {
public:
    virtual ApplyChoices ReadApplyChoices() = 0;

    virtual void SetControlEnabled(std::string_view name, bool enabled) = 0;
    virtual void SetControlVisible(std::string_view name, bool visible) = 0;
    virtual void SetLoadingTimerForeground(FooterBrush brush) = 0;

    // Blocks (in a nested event loop) until the user has chosen a file or
    // cancelled; the chosen file's local path.
    virtual std::optional<std::string> PickArchiveFile(const ArchivePickerRequest& request) = 0;

    // From any thread: shows the shared message box with an OK button over the
    // main window; the future completes when the box has been closed.
    virtual std::shared_future<void> ShowMessageBox(std::string text, std::string title) = 0;
};

}  // namespace tw
