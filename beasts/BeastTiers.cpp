// The tier rules of the beast settings: tiers from ranking positions, the
// icons and colours of tiers and beasts, the editor's ranking rows and the
// appearance of every target script.
#include <algorithm>

#include "beasts/BeastSettingsStore.h"

namespace tw {
namespace {

using Overrides = std::vector<BeastAppearanceOverride>;

// Returns a pointer into overrides, valid only while that list lives. BeastId is dereferenced
// unchecked, so the list must come from NormalizeAppearanceOverrides, which drops entries without
// one.
const BeastAppearanceOverride* FindOverride(const Overrides& overrides, const QString& beastId) {
    const auto it = std::find_if(overrides.begin(), overrides.end(), [&](const BeastAppearanceOverride& o) {
        return EqualsOrdinalIgnoreCase(*o.BeastId, beastId);
    });
    return it == overrides.end() ? nullptr : &*it;
}

// An override's own tier beats the ranking. An entry that sets only an icon or NoColor has no
// tier, so the beast still gets the one for its position.
BeastTier TierOf(const Overrides& overrides, const QString& beastId, int position) {
    const BeastAppearanceOverride* o = FindOverride(overrides, beastId);
    if (o && BeastSettingsStore::IsActiveTier(o->Tier)) return *o->Tier;
    return BeastSettingsStore::GetTierForRank(position);
}

// The beast's own icon comes first, then the icon of its effective tier. An override that changes
// only the tier can therefore change the icon too.
std::int32_t IconOf(const BeastSettings& settings, const Overrides& overrides, const QString& beastId, int position) {
    const BeastTier tier = TierOf(overrides, beastId, position);
    const BeastAppearanceOverride* o = FindOverride(overrides, beastId);
    if (o && o->Icon && *o->Icon >= 1 && *o->Icon <= 4096) return *o->Icon;
    return BeastSettingsStore::GetTierIcon(settings, tier);
}

}  // namespace

// Three positions share a tier: 0 to 2 give Red, 3 to 5 Magenta, and 18 onwards Yellow, since 18 /
// 3 is the last index, 6, and min holds later positions there.
BeastTier BeastSettingsStore::GetTierForRank(int position) {
    static constexpr BeastTier kByThree[] = {BeastTier::Red,  BeastTier::Magenta, BeastTier::Lime, BeastTier::Crimson,
                                             BeastTier::Cyan, BeastTier::White,   BeastTier::Yellow};
    // Also catches negative positions, which would index before the array: -3 / 3 is -1.
    if (position <= 2) return BeastTier::Red;
    return kByThree[std::min(position / 3, 6)];
}

// NoColor has no say here: such a beast still reports the tier of its position.
BeastTier BeastSettingsStore::GetBeastTier(const BeastSettings& settings, const QString& beastId, int position) {
    return TierOf(NormalizeAppearanceOverrides(settings), beastId, position);
}

std::int32_t BeastSettingsStore::GetBeastIcon(const BeastSettings& settings, const BeastDefinition& definition,
                                              int position) {
    return IconOf(settings, NormalizeAppearanceOverrides(settings), definition.Id, position);
}

std::int32_t BeastSettingsStore::GetTierIcon(const BeastSettings& settings, BeastTier tier) {
    // A null pointer, as for a tier outside the enumeration, and an icon that is missing or out of
    // range all end in DefaultIcon.
    const std::optional<std::int32_t>* icon = settings.IconForTier(tier);
    return icon ? NormalizeIcon(*icon, DefaultIcon) : DefaultIcon;
}

BeastRgbColor BeastSettingsStore::GetTierColor(const BeastSettings& settings, BeastTier tier) {
    // Has to come before the last line, which dereferences the default's ForTier result twice
    // without a check.
    if (!IsDefinedTier(tier)) return *DefaultColors().Red;
    const std::optional<BeastRgbColor>* color = settings.Colors ? settings.Colors->ForTier(tier) : nullptr;
    return NormalizeColor(color ? *color : std::nullopt, **DefaultColors().ForTier(tier));
}

std::vector<BeastRank> BeastSettingsStore::BuildRankedBeasts(const BeastSettings& settings) {
    const DefinitionMap definitions = BuildDefinitionMap(BuildDefinitions(settings));
    const std::vector<QString> ranked = NormalizeRankedBeastIds(settings);
    const std::vector<QString> enabledIds = NormalizeEnabledBeastIds(settings);
    const Overrides overrides = NormalizeAppearanceOverrides(settings);
    std::vector<BeastRank> rows;
    rows.reserve(ranked.size());
    for (int position = 0; position < static_cast<int>(ranked.size()); ++position) {
        const QString& id = ranked[static_cast<std::size_t>(position)];
        const bool enabled = std::any_of(enabledIds.begin(), enabledIds.end(),
                                         [&](const QString& e) { return EqualsOrdinalIgnoreCase(e, id); });
        // The lookup with at finds every id, since NormalizeRankedBeastIds returns only ids from
        // the same definitions. The row's rank counts from 1 while the tier uses the position from
        // 0: position 3 is rank 4 and Magenta unless overridden.
        rows.push_back(BeastRank{definitions.at(id), position + 1, TierOf(overrides, id, position), enabled});
    }
    return rows;
}

BeastTargetAppearanceMap BeastSettingsStore::BuildTargetAppearances(const BeastSettings& settings) {
    const DefinitionMap definitions = BuildDefinitionMap(BuildDefinitions(settings));
    const std::vector<QString> ranked = NormalizeRankedBeastIds(settings);
    const std::vector<QString> enabledIds = NormalizeEnabledBeastIds(settings);
    const Overrides overrides = NormalizeAppearanceOverrides(settings);
    BeastTargetAppearanceMap map;
    for (int position = 0; position < static_cast<int>(ranked.size()); ++position) {
        const QString& id = ranked[static_cast<std::size_t>(position)];
        const bool enabled = std::any_of(enabledIds.begin(), enabledIds.end(),
                                         [&](const QString& e) { return EqualsOrdinalIgnoreCase(e, id); });
        if (!enabled) continue;  // the position still counts for the beasts after it
        const BeastDefinition& definition = definitions.at(id);
        const BeastAppearanceOverride* o = FindOverride(overrides, id);
        // NoColor leaves the tier empty, yet the icon below is still worked out from the
        // position's tier when the override names none.
        const std::optional<BeastTier> tier =
            o && o->NoColor ? std::nullopt : std::optional<BeastTier>(TierOf(overrides, id, position));
        const std::int32_t icon = IconOf(settings, overrides, id, position);
        for (const QString& path : definition.TargetPaths)
            map.Set(path, BeastTargetAppearance{definition.Id, tier, icon, definition.IsCustom});
    }
    return map;
}

}  // namespace tw
