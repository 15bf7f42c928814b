/*
 * Pushes translated texts into widgets found by object name, so a text arrives only where the
 * widget's name matches the table's. The skills language and two fixed controls are handled before
 * the range check on the step; the table rows and the skills' radio buttons follow it.
 */
#include "mainwindow/ui/ApplyTranslation.h"

#include "mainwindow/MainWindowTexts.h"
#include "mainwindow/SkillTable.h"

#include <QString>
#include <QVariant>
#include <QWidget>

namespace tw {
namespace {

QString ToQString(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

QWidget* FindNamed(QWidget& root, std::string_view name) {
    return root.findChild<QWidget*>(ToQString(name));
}

// Text blocks and captions are both the widget's "text" (labels and buttons alike).
void SetText(QWidget& widget, TextProperty property, const QString& text) {
    if (property == TextProperty::ToolTip)
        widget.setToolTip(text);
    else
        widget.setProperty("text", text);
}

bool IsSkillButtonRow(std::string_view control) {
    for (const SkillButtonText& button : kSkillButtonTexts)
        if (button.Control == control) return true;
    return false;
}

}  // namespace

void apply_translation(QWidget& root, int steps, const SetSkillsLanguageStep& setSkillsLanguageStep) {
    if (setSkillsLanguageStep) setSkillsLanguageStep(steps);

    if (QWidget* importButton = FindNamed(root, "ImportThemeButton"))
        importButton->setToolTip(ToQString(MainWindowTexts::ImportThemeToolTip(steps)));

    if (QWidget* restoreBox = FindNamed(root, "check_restore_before_apply")) {
        restoreBox->setProperty("text", QString());
        restoreBox->setToolTip(ToQString(MainWindowTexts::RestoreBeforeApplyToolTip(steps)));
    }

    // Rows are read by step below, so a step outside First to Last must not get that far.
    if (steps < LanguageStep::First || steps > LanguageStep::Last) return;

    for (const auto& row : MainWindowTexts::Translations().Rows()) {
        // These rows describe a kind of radio button rather than one widget; the last loop spreads
        // their tool tips over the skills.
        if (IsSkillButtonRow(row.Id.Control)) continue;
        if (QWidget* control = FindNamed(root, row.Id.Control))
            SetText(*control, row.Id.Property, ToQString(row.Text.In(steps)));
    }

    QWidget* skillsPanel = FindNamed(root, "skills_poe1");
    QWidget& skillsRoot = skillsPanel ? *skillsPanel : root;
    for (const SkillButtonText& button : kSkillButtonTexts) {
        const QString toolTip = ToQString(MainWindowTexts::Get(button.Control, TextProperty::ToolTip, steps));
        for (const SkillRow& skill : SkillTable()) {
            // Skill id "s109" with the suffix "_d" gives the object name "s109_d".
            const std::string name = std::string(skill.Id) + std::string(button.NameSuffix);
            if (QWidget* radio = FindNamed(skillsRoot, name)) radio->setToolTip(toolTip);
        }
    }
}

}  // namespace tw
