// What the two skills panels share of their layout: the three radio numbers,
// the frame (MainScroll over ContentPanel with two columns and the divider,
// SearchBoxContainer with SearchBox below) and the rows, built from a row
// table. Colours follow the theme brushes through one style sheet on the
// panel. A missing picture throws, and the panel's construction with it.
#pragma once

#include <QString>
#include <span>

#include "skills/SkillRows.h"

namespace tw {

class SkillsBase;

struct SkillsPanelSpec {
    SkillEdition Edition;
    QString LeftName;
    QString RightName;
    Qt::Alignment RightAlignment;
    // The one row whose two panels carry names, if any.
    QString NamedRowId;
    QString NamedRowLabel;
    QString NamedRowButtons;
};

void BuildSkillsPanel(SkillsBase& panel, const SkillsPanelSpec& spec, std::span<const SkillRowData> rows);

}  // namespace tw
