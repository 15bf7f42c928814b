/*
 * Fills the shared skills frame with the PoE1 row table and keeps direct pointers to its named
 * controls. The constructor builds first, looks the controls up next and initialises the base
 * last; the page registry creates panels through the registered factory.
 */
#include "skills/ui/SkillsPoE1.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>

#include "app/ui/PageRegistry.h"
#include "skills/ui/SkillsPanelFrame.h"

namespace tw {

SkillsPoE1::SkillsPoE1(QWidget* parent)
    : SkillsBase(parent), containerNames_{QStringLiteral("skills_stack_L1"), QStringLiteral("skills_stack_R1")} {
    BuildSkillsPanel(*this,
                     {SkillEdition::PoE1, containerNames_[0], containerNames_[1], Qt::AlignRight, {}, {}, {}},
                     SkillRowsOf(SkillEdition::PoE1));
    // Each lookup must use the exact name BuildSkillsPanel assigned; a mismatch leaves the pointer
    // null.
    MainScroll = findChild<QScrollArea*>(QStringLiteral("MainScroll"));
    ContentPanel = findChild<QWidget*>(QStringLiteral("ContentPanel"));
    skills_stack_L1 = findChild<QWidget*>(QStringLiteral("skills_stack_L1"));
    skills_stack_R1 = findChild<QWidget*>(QStringLiteral("skills_stack_R1"));
    SearchBoxContainer = findChild<QWidget*>(QStringLiteral("SearchBoxContainer"));
    SearchBox = findChild<QLineEdit*>(QStringLiteral("SearchBox"));
    // Called here and not in the base constructor, where ContainerNames() would still be pure
    // virtual.
    InitializeSkillsBase();
}

QRadioButton* SkillsPoE1::RadioButton(const QString& name) const { return findChild<QRadioButton*>(name); }

void RegisterSkillsPoE1Page() {
    PageRegistry::Register(SkillsPoE1::kPage, [] { return new SkillsPoE1; });
}

}  // namespace tw
