// The PoE1 skills panel: 136 rows of the fixed table in two columns,
// "skills_stack_L1" and "skills_stack_R1", each an icon, the name and the three state
// buttons (id + "_n" checked, "_d", "_p"), with the search box below.
#pragma once

#include <QStringList>

#include "skills/ui/SkillsBase.h"

class QLineEdit;
class QRadioButton;
class QScrollArea;

namespace tw {

class SkillsPoE1 : public SkillsBase {
    Q_OBJECT
public:
    inline static const QString kPage = QStringLiteral("avares://Tarnwick1/Skills/SkillsPoE1.axaml");

    explicit SkillsPoE1(QWidget* parent = nullptr);

    QStringList ContainerNames() const override { return containerNames_; }

    // A radio button by its name ("s109_d"), or nullptr.
    QRadioButton* RadioButton(const QString& name) const;

    QScrollArea* MainScroll = nullptr;
    QWidget* ContentPanel = nullptr;
    QWidget* skills_stack_L1 = nullptr;
    QWidget* skills_stack_R1 = nullptr;
    QWidget* SearchBoxContainer = nullptr;
    QLineEdit* SearchBox = nullptr;

private:
    QStringList containerNames_;
};

// Lets the page registry build the panel by its address.
void RegisterSkillsPoE1Page();

}  // namespace tw
