/*
 * Holds the fixed menu texts and the language step that the skills panels share. Storing a step
 * and looking up a row follow different rules for a step out of range: 9 is stored as 4, but
 * passed straight to ForStep it gives the English row.
 */
#include "skills/SkillsTranslations.h"

#include <array>

#include "common/texts/LanguageStep.h"

namespace tw {
namespace {

int gStep = 0;

// Built on first use and never changed, so references to a row stay valid while the program runs.
// The row index is the language step, so the order must not change.
const std::array<SkillsTranslations, 5>& Rows() {
    static const std::array<SkillsTranslations, 5> rows{{
        {QStringLiteral("No action (all)"), QStringLiteral("Disable (all)"), QStringLiteral("Protect (all)")},
        {QStringLiteral("全部：无操作"), QStringLiteral("全部：禁用"), QStringLiteral("全部：保护")},
        {QStringLiteral("전체: 동작 없음"), QStringLiteral("전체: 비활성화"), QStringLiteral("전체: 보호")},
        {QStringLiteral("Tudo: Sem ação"), QStringLiteral("Tudo: Desativar"), QStringLiteral("Tudo: Proteger")},
        {QStringLiteral("Всем: Без действия"), QStringLiteral("Всем: Отключить"), QStringLiteral("Всем: Защитить")},
    }};
    return rows;
}

}  // namespace

const SkillsTranslations& SkillsTranslations::Default() { return Rows()[0]; }

const SkillsTranslations& SkillsTranslations::ForStep(int step) {
    return Rows()[static_cast<std::size_t>(LanguageStep::ForText(step))];
}

std::string SkillsTranslations::ToString() const {
    return "SkillsTranslations { SetAllNoAction = " + SetAllNoAction.toStdString() +
           ", DisableAll = " + DisableAll.toStdString() + ", ProtectAll = " + ProtectAll.toStdString() + " }";
}

void SkillsLanguage::SetStep(int step) { gStep = LanguageStep::Clamp(step); }
int SkillsLanguage::Step() { return gStep; }

}  // namespace tw
