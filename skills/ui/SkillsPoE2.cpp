/*
 * Fills the shared skills frame with the PoE2 row table, under its own column names and with the
 * right column centred. Construction runs in a fixed order: build, look up the named controls,
 * then initialise the base.
 */
#include "skills/ui/SkillsPoE2.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>

#include "app/ui/PageRegistry.h"
#include "skills/ui/SkillsPanelFrame.h"

namespace tw {

SkillsPoE2::SkillsPoE2(QWidget* parent)
    : SkillsBase(parent), containerNames_{QStringLiteral("skills_stack_L2"), QStringLiteral("skills_stack_R2")} {
    // Row "s233" has its label panel named "HollowFocusRow" and its radio panel
    // "HollowFocusButtons"; its buttons are still "s233_n", "s233_d" and "s233_p".
    BuildSkillsPanel(*this,
                     {SkillEdition::PoE2, containerNames_[0], containerNames_[1], Qt::AlignHCenter, QStringLiteral("s233"), QStringLiteral("HollowFocusRow"), QStringLiteral("HollowFocusButtons")},
                     SkillRowsOf(SkillEdition::PoE2));
    MainScroll = findChild<QScrollArea*>(QStringLiteral("MainScroll"));
    ContentPanel = findChild<QWidget*>(QStringLiteral("ContentPanel"));
    skills_stack_L2 = findChild<QWidget*>(QStringLiteral("skills_stack_L2"));
    skills_stack_R2 = findChild<QWidget*>(QStringLiteral("skills_stack_R2"));
    SearchBoxContainer = findChild<QWidget*>(QStringLiteral("SearchBoxContainer"));
    SearchBox = findChild<QLineEdit*>(QStringLiteral("SearchBox"));
    InitializeSkillsBase();
}

// Searches all descendants for an exact, case-sensitive name.
QRadioButton* SkillsPoE2::RadioButton(const QString& name) const { return findChild<QRadioButton*>(name); }

void RegisterSkillsPoE2Page() {
    PageRegistry::Register(SkillsPoE2::kPage, [] { return new SkillsPoE2; });
}

}  // namespace tw
