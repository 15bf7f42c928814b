// The working state of the beasts editor window, without widgets: the
// ranking, the enabled set, the custom beasts, the eight tier icon texts and
// colours and the per-beast appearance overrides; moves, ticks, removal,
// reset and the settings record "Save" hands back. The window rebuilds its
// rows from RankedRows() after each call. UI thread only.
#pragma once

#include "beasts/BeastSettings.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace tw {

class BeastsEditor {
public:
    static constexpr std::int32_t FallbackIcon = 201;
    // The tiers offered for choice, in this order; Black never is.
    static const std::vector<BeastTier>& VisibleTiers();

    static constexpr int MaxSearchResults = 60;

    BeastsEditor(const BeastSettings& settings, int languageStep, std::vector<QString> otPaths = {});

    int LanguageStep() const { return languageStep_; }

    // Replaces the whole working state by the normalised settings; the selection stays.
    void ApplySettings(const BeastSettings& settings);
    // Ranking order for EnabledBeasts, insertion order for the overrides.
    BeastSettings BuildSettings() const;
    std::vector<BeastRank> RankedRows() const;

    const std::vector<QString>& RankedBeastIds() const { return rankedBeastIds_; }
    bool IsEnabled(const QString& id) const;
    void SetEnabled(const QString& id, bool enabled);
    // Swaps entries index and index + offset; false (nothing moved) out of range.
    bool CanMove(int index, int offset) const;
    bool Move(int index, int offset);
    // Custom beasts only: out of the custom list, the ranking and the enabled set.
    void RemoveCustomBeast(const QString& id);
    // After a confirmed "Reset".
    void Reset();

    const std::optional<QString>& SelectedBeastId() const { return selectedBeastId_; }
    void Select(const QString& id) { selectedBeastId_ = id; }
    bool IsSelected(const QString& id) const;

    // The tier icon of a field's text (201 when it does not parse or is out of range).
    static std::int32_t ParseIcon(const QString& text, std::int32_t fallback);
    std::int32_t GetCurrentTierIcon(BeastTier tier) const;
    std::int32_t GetCurrentBeastIcon(const BeastRank& beast) const;
    const QString& TierIconText(BeastTier tier) const;
    BeastRgbColor TierColor(BeastTier tier) const;

    // Absent arguments leave that part of the beast's override as it is.
    void SetAppearanceOverride(const QString& beastId, std::optional<BeastTier> tier, std::optional<std::int32_t> icon,
                               std::optional<bool> noColor);
    const std::vector<BeastAppearanceOverride>& AppearanceOverrides() const { return appearanceOverrides_; }
    const BeastAppearanceOverride* FindOverride(const QString& beastId) const;

    std::vector<CustomBeastDefinition>& CustomBeasts() { return customBeasts_; }
    const std::vector<CustomBeastDefinition>& CustomBeasts() const { return customBeasts_; }
    std::vector<QString>& MutableRankedBeastIds() { return rankedBeastIds_; }

    // ---- Custom beasts ----
    // The first 60 paths, in list order, holding every term of the text
    // (split at ' ', '/' and '\'); nothing for one character or no paths.
    std::vector<QString> SearchPaths(const QString& text);
    // The file name of a path without its extension.
    static QString FileStem(const QString& path);
    // Pasted paths may be separated by ';', ',' or line breaks; false when none is an ".ot" path.
    // A beast of the same id is replaced and keeps its rank; a new one goes last. Either is enabled.
    bool AddCustomBeast(const QString& nameText, const QString& pathText);

private:
    std::vector<QString> otPaths_;
    // Upper-cased once, on the first search, so a keystroke folds only its terms.
    std::vector<QString> otPathsUpper_;
    std::vector<QString> rankedBeastIds_;
    std::vector<QString> enabledBeastIds_;  // insertion order, unique ignoring case
    std::vector<CustomBeastDefinition> customBeasts_;
    std::array<QString, kBeastTierCount> tierIconTexts_;
    std::array<BeastRgbColor, kBeastTierCount> tierColors_{};
    std::vector<BeastAppearanceOverride> appearanceOverrides_;
    std::optional<QString> selectedBeastId_;
    int languageStep_;
};

}  // namespace tw
