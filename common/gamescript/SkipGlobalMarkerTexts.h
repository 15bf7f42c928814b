// The texts by which a game object opts out of the rarity markers: it sets
// the skip variable on itself when it is built. The current forms are
// written; the older forms are built only so that they can be found and
// removed. Shared by the minimap and beasts generators.
#pragma once

#include <QString>

#include <optional>
#include <string_view>

namespace tw {

inline constexpr std::u16string_view SkipGlobalMarkerVariable = u"tw_minimap_icons_skip_global_marker";
inline constexpr std::u16string_view SkipVariablePlaceholder = u"__SKIP_VARIABLE__";

// Unfilled templates (172 and 93 characters); both begin with LF.
const QString& SkipGlobalMarkerBlockTemplate();
const QString& LegacySkipGlobalMarkerBlockTemplate();

// The top-level and client BaseEvents parts that set the variable.
QString BuildSkipGlobalMarkerBlock();
QString BuildPoe2GlobalMarkerSkipBlock();
// The client part alone, as an earlier version wrote it.
QString BuildLegacySkipGlobalMarkerBlock();
// "this.tw_minimap_icons_skip_global_marker = true;"
QString BuildLegacySkipGlobalMarkerStatement();
// "this." + name + a fixed tail that deletes any rarity marker the object
// already carries; without a name, for SkipGlobalMarkerVariable.
QString BuildSkipGlobalMarkerStatement(const std::optional<QString>& variableName = std::nullopt);
// The statement for the unfilled placeholder, as an earlier version wrote it.
QString BuildMalformedSkipGlobalMarkerStatement();

// The fixed tail of the skip statement (495 characters).
std::u16string_view SkipGlobalMarkerStatementTail();

}  // namespace tw
