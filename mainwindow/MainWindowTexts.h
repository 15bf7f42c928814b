// Every translated text of the main window in the five interface languages:
// the translation table (keyed by control name and property, never by the
// English text, since the layout's own English differs in places), the
// window's localised properties, and the small tables of the minimap and
// game-file-check handlers. The language index maps 1 Chinese, 2 Korean,
// 3 Portuguese, 4 Russian, anything else English; the language button steps
// through them with LanguageStep::Next.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "common/texts/TextTable.h"

namespace tw {

enum class TextProperty { Text, Caption, ToolTip };

struct MainWindowTextKey {
    std::string_view Control;
    TextProperty Property;
    constexpr bool operator==(const MainWindowTextKey&) const = default;
};

// The three radio buttons every skill row has: the table's control name for
// the tool tip, and the suffix of the button's name after the row id.
struct SkillButtonText {
    std::string_view Control;
    std::string_view NameSuffix;
};
inline constexpr std::array<SkillButtonText, 3> kSkillButtonTexts = {{
    {"NoActionButton", "_n"},
    {"DisableButton", "_d"},
    {"ProtectButton", "_p"},
}};

struct MainWindowTexts {
    // The 74 rows: text blocks, captions, tool tips; the last three are the
    // skill radio buttons' tool tips (kSkillButtonTexts).
    static const TextTable<MainWindowTextKey>& Translations();
    static std::string_view Get(std::string_view control, TextProperty property, int steps) {
        return Translations().Get({control, property}, steps);
    }

    static std::string_view ThemeImportFailedMessage(int steps);
    static std::string_view ThemeImportedTitle(int steps);
    static std::string_view ThemeImportedMessageFormat(int steps);  // {0} display name, {1} suffix
    static std::string_view ImportThemeToolTip(int steps);
    static std::string_view RestoreBeforeApplyToolTip(int steps);

    // Minimap-icons handler.
    static std::string_view MinimapNoSessionMessage(int steps);
    static std::string_view MinimapTitle(int steps);
    static std::string_view MinimapFailedMessage(int steps);

    // Game-file check.
    static std::string_view GameFileCheckConfirmation(int steps);
    static std::string_view GameFileCheckConfirmationTitle(int steps);
    static std::string_view GameFileNotLoadedMessage(int steps);
    static std::string_view GameFileCheckerMissingMessage(int steps);
    static std::string_view GameFileCheckErrorTitle(int steps);
};

}  // namespace tw
