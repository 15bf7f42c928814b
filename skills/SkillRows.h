// The fixed row tables of the two skills panels: per row the radio group id
// ("s109"; its buttons are id + "_n", "_d", "_p"), the display name, the
// column and the label spacing, in display order (not sorted). The picture
// path comes from the name unless the row overrides it.
#pragma once

#include <QString>
#include <span>
#include <string_view>

namespace tw {

enum class SkillColumn { Left, Right };
enum class SkillEdition { PoE1, PoE2 };

struct SkillRowData {
    std::string_view Id;
    std::string_view Name;
    std::string_view PictureOverride;  // empty: derived from the name
    SkillColumn Column;
    int LabelSpacing;
};

// 136 rows, 68 a column.
std::span<const SkillRowData> PoE1SkillRows();
// 139 rows, 72 left and 67 right.
std::span<const SkillRowData> PoE2SkillRows();
std::span<const SkillRowData> SkillRowsOf(SkillEdition edition);

// "/Assets/PoE1/" (or PoE2) + the name lower-cased with everything but
// a-z and 0-9 removed + ".png", or the row's override.
QString SkillPicturePath(const SkillRowData& row, SkillEdition edition);

}  // namespace tw
