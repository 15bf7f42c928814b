// The set-all menu's three texts in the five languages, and the one language
// step all skills panels share (process-wide, starts at English).
#pragma once

#include <QString>
#include <string>

namespace tw {

struct SkillsTranslations {
    QString SetAllNoAction;
    QString DisableAll;
    QString ProtectAll;

    static const SkillsTranslations& Default();
    // Steps 1 to 4 by language; any other step the English row.
    static const SkillsTranslations& ForStep(int step);

    bool operator==(const SkillsTranslations&) const = default;
    // "SkillsTranslations { SetAllNoAction = …, DisableAll = …, ProtectAll = … }"
    std::string ToString() const;
};

struct SkillsLanguage {
    static constexpr int TotalSkillsLanguages = 5;
    // Clamped into 0..4.
    static void SetStep(int step);
    static int Step();
};

}  // namespace tw
