/*
 * Keeps the edits of the beasts window in plain lists and arrays until BuildSettings turns them
 * into a settings record. ApplySettings fills that state from normalised settings, the other calls
 * change it in place, and RankedRows derives the rows from a freshly built record, so rows show
 * unsaved edits too. Ids are compared ignoring case throughout. The ranking and the enabled set
 * are separate lists, so unticking a beast leaves its rank alone. Tier icons stay as typed text
 * and are parsed on each read.
 */
#include "beasts/BeastsEditor.h"

#include "beasts/BeastSettingsStore.h"
#include "common/strings/OrdinalIgnoreCase.h"
#include "common/texts/LanguageStep.h"

#include <QRegularExpression>
#include <QStringMatcher>

#include <algorithm>

namespace tw {

namespace {

bool Same(const QString& a, const QString& b) { return EqualsOrdinalIgnoreCase(a, b); }

// No range check: the callers loop from 0 to kBeastTierCount - 1, and the same number indexes the
// tier arrays.
BeastTier TierAt(int index) { return static_cast<BeastTier>(index); }

}  // namespace

const std::vector<BeastTier>& BeastsEditor::VisibleTiers() {
    static const std::vector<BeastTier> tiers = {BeastTier::Red,     BeastTier::Magenta, BeastTier::Lime,
                                                 BeastTier::Crimson, BeastTier::Cyan,    BeastTier::White,
                                                 BeastTier::Yellow};
    return tiers;
}

BeastsEditor::BeastsEditor(const BeastSettings& settings, int languageStep, std::vector<QString> otPaths)
    : otPaths_(std::move(otPaths)), languageStep_(LanguageStep::Clamp(languageStep)) {
    ApplySettings(settings);
}

void BeastsEditor::ApplySettings(const BeastSettings& input) {
    // Everything below reads the normalised copy, never the raw input.
    const BeastSettings settings = BeastSettingsStore::Normalize(input);
    for (int i = 0; i < kBeastTierCount; ++i) {
        tierColors_[static_cast<std::size_t>(i)] = BeastSettingsStore::GetTierColor(settings, TierAt(i));
        const std::optional<std::int32_t>* icon = settings.IconForTier(TierAt(i));
        // A tier without an icon gets the text "201", so its field is never empty after loading.
        tierIconTexts_[static_cast<std::size_t>(i)] = QString::number(icon && *icon ? **icon : FallbackIcon);
    }
    appearanceOverrides_.clear();
    for (const auto& entry : BeastSettingsStore::NormalizeAppearanceOverrides(settings)) {
        const QString id = entry.BeastId.value_or(QString());
        // Of two overrides whose ids differ only in case, the later one wins but takes the place
        // of the first, which keeps one entry per beast.
        auto at = std::find_if(appearanceOverrides_.begin(), appearanceOverrides_.end(),
                               [&](const auto& o) { return Same(o.BeastId.value_or(QString()), id); });
        if (at == appearanceOverrides_.end()) {
            appearanceOverrides_.push_back(entry);
        } else {
            *at = entry;
        }
    }
    customBeasts_ = BeastSettingsStore::NormalizeCustomBeasts(settings.CustomBeasts);
    rankedBeastIds_ = BeastSettingsStore::NormalizeRankedBeastIds(settings);
    enabledBeastIds_.clear();
    // Going through SetEnabled drops ids that repeat in another case.
    for (const QString& id : BeastSettingsStore::NormalizeEnabledBeastIds(settings)) SetEnabled(id, true);
}

BeastSettings BeastsEditor::BuildSettings() const {
    BeastSettings settings;
    settings.RankedBeasts = rankedBeastIds_;
    std::vector<QString> enabled;
    // Ranked ids come first, in ranking order; enabled ids without a rank follow, so they are not
    // lost. With ranking a, b, c and ticks made in the order c, x, a, the result is a, c, x.
    for (const QString& id : rankedBeastIds_) {
        if (IsEnabled(id)) enabled.push_back(id);
    }
    for (const QString& id : enabledBeastIds_) {
        const bool listed = std::any_of(enabled.begin(), enabled.end(), [&](const QString& e) { return Same(e, id); });
        if (!listed) enabled.push_back(id);
    }
    settings.EnabledBeasts = std::move(enabled);
    settings.CustomBeasts = customBeasts_;
    BeastColorSettings colors;
    // Field texts become numbers here, so a tier field holding "abc" is stored as 201 while the
    // editor still keeps "abc".
    for (int i = 0; i < kBeastTierCount; ++i) {
        *settings.IconForTier(TierAt(i)) = ParseIcon(tierIconTexts_[static_cast<std::size_t>(i)], FallbackIcon);
        *colors.ForTier(TierAt(i)) = tierColors_[static_cast<std::size_t>(i)];
    }
    settings.Colors = colors;
    settings.AppearanceOverrides = appearanceOverrides_;
    return settings;
}

std::vector<BeastRank> BeastsEditor::RankedRows() const { return BeastSettingsStore::BuildRankedBeasts(BuildSettings()); }

bool BeastsEditor::IsEnabled(const QString& id) const {
    return std::any_of(enabledBeastIds_.begin(), enabledBeastIds_.end(), [&](const QString& e) { return Same(e, id); });
}

// Ticking twice adds nothing, which keeps the list unique; unticking an absent id does nothing.
void BeastsEditor::SetEnabled(const QString& id, bool enabled) {
    if (enabled) {
        if (!IsEnabled(id)) enabledBeastIds_.push_back(id);
    } else {
        std::erase_if(enabledBeastIds_, [&](const QString& e) { return Same(e, id); });
    }
}

// Both ends must lie in the list: with three entries, index 2 and offset 1 give target 3 and are
// refused. Offset 0 passes for a valid index.
bool BeastsEditor::CanMove(int index, int offset) const {
    const int target = index + offset;
    const int count = static_cast<int>(rankedBeastIds_.size());
    return index >= 0 && index < count && target >= 0 && target < count;
}

bool BeastsEditor::Move(int index, int offset) {
    if (!CanMove(index, offset)) return false;
    // The two entries change places and those between them stay: Move(0, 2) turns a, b, c into c,
    // b, a.
    std::swap(rankedBeastIds_[static_cast<std::size_t>(index)], rankedBeastIds_[static_cast<std::size_t>(index + offset)]);
    return true;
}

// The beast's appearance override and the selection are left as they are.
void BeastsEditor::RemoveCustomBeast(const QString& id) {
    std::erase_if(customBeasts_, [&](const auto& beast) { return Same(beast.Id.value_or(QString()), id); });
    std::erase_if(rankedBeastIds_, [&](const QString& e) { return Same(e, id); });
    SetEnabled(id, false);
}

// Custom beasts survive a reset: they are ranked after the defaults, in the order of the custom
// list.
void BeastsEditor::Reset() {
    const BeastSettings& defaults = BeastSettingsStore::Default();
    rankedBeastIds_ = BeastSettingsStore::NormalizeRankedBeastIds(defaults);
    for (const auto& beast : customBeasts_) rankedBeastIds_.push_back(beast.Id.value_or(QString()));
    enabledBeastIds_.clear();
    for (const QString& id : BeastSettingsStore::NormalizeEnabledBeastIds(defaults)) SetEnabled(id, true);
    // The ticks were cleared above, so the Enabled flag in each definition decides here.
    // SetEnabled does not update that flag, so a custom beast unticked in the editor comes back
    // ticked if its flag is true.
    for (const auto& beast : customBeasts_) {
        if (beast.Enabled) SetEnabled(beast.Id.value_or(QString()), true);
    }
    for (int i = 0; i < kBeastTierCount; ++i) {
        tierIconTexts_[static_cast<std::size_t>(i)] = QString::number(FallbackIcon);
        tierColors_[static_cast<std::size_t>(i)] = BeastSettingsStore::GetTierColor(defaults, TierAt(i));
    }
    appearanceOverrides_.clear();
}

bool BeastsEditor::IsSelected(const QString& id) const { return selectedBeastId_ && Same(*selectedBeastId_, id); }

std::int32_t BeastsEditor::ParseIcon(const QString& text, std::int32_t fallback) {
    bool ok = false;
    // Spaces around the number are accepted; empty text, "12x" or a number too large for int gives
    // the fallback.
    const int value = text.trimmed().toInt(&ok);
    if (!ok) return fallback;
    return BeastSettingsStore::NormalizeIcon(value, fallback);
}

std::int32_t BeastsEditor::GetCurrentTierIcon(BeastTier tier) const {
    if (!IsDefinedTier(tier)) return FallbackIcon;
    return ParseIcon(tierIconTexts_[static_cast<std::size_t>(tier)], FallbackIcon);
}

// The beast's own icon goes before the tier's. The tier icon is also the fallback for the
// override's value, so a bad override shows the tier icon and not a fixed 201.
std::int32_t BeastsEditor::GetCurrentBeastIcon(const BeastRank& beast) const {
    const std::int32_t tierIcon = GetCurrentTierIcon(beast.Tier);
    const BeastAppearanceOverride* entry = FindOverride(beast.Definition.Id);
    if (entry && entry->Icon) return BeastSettingsStore::NormalizeIcon(*entry->Icon, tierIcon);
    return tierIcon;
}

// Returns the text as typed, even if it does not parse. The fallback is static because a reference
// is returned.
const QString& BeastsEditor::TierIconText(BeastTier tier) const {
    static const QString fallback = QString::number(FallbackIcon);
    return IsDefinedTier(tier) ? tierIconTexts_[static_cast<std::size_t>(tier)] : fallback;
}

BeastRgbColor BeastsEditor::TierColor(BeastTier tier) const {
    return IsDefinedTier(tier) ? tierColors_[static_cast<std::size_t>(tier)] : tierColors_[0];
}

// The pointer leads into the override list; do not keep it across a call that changes the
// overrides, such as ApplySettings, SetAppearanceOverride or Reset.
const BeastAppearanceOverride* BeastsEditor::FindOverride(const QString& beastId) const {
    for (const auto& entry : appearanceOverrides_) {
        if (Same(entry.BeastId.value_or(QString()), beastId)) return &entry;
    }
    return nullptr;
}

void BeastsEditor::SetAppearanceOverride(const QString& beastId, std::optional<BeastTier> tier,
                                         std::optional<std::int32_t> icon, std::optional<bool> noColor) {
    const BeastAppearanceOverride* current = FindOverride(beastId);
    // An explicit argument goes before the stored value, and a beast without an override starts
    // with false.
    const bool none = noColor ? *noColor : current ? current->NoColor : false;
    // No colour beats any tier, even one passed in the same call. To give a tier to a beast stored
    // without colour, pass noColor = false with it. Setting no colour also drops the stored tier,
    // so switching it off later does not bring the tier back.
    const std::optional<BeastTier> newTier = none ? std::nullopt : tier ? tier : current ? current->Tier : std::nullopt;
    const std::optional<std::int32_t> newIcon = icon ? icon : current ? current->Icon : std::nullopt;
    auto at = std::find_if(appearanceOverrides_.begin(), appearanceOverrides_.end(),
                           [&](const auto& o) { return Same(o.BeastId.value_or(QString()), beastId); });
    // An entry that would say nothing is removed: switching off noColor on an override with no
    // icon and no new tier erases it.
    if (newTier || newIcon || none) {
        BeastAppearanceOverride entry{beastId, newTier, newIcon, none};
        if (at == appearanceOverrides_.end()) {
            appearanceOverrides_.push_back(std::move(entry));
        } else {
            *at = std::move(entry);
        }
    } else if (at != appearanceOverrides_.end()) {
        appearanceOverrides_.erase(at);
    }
}

std::vector<QString> BeastsEditor::SearchPaths(const QString& input) {
    const QString text = input.trimmed();
    std::vector<QString> results;
    if (otPaths_.empty() || text.size() <= 1) return results;
    std::vector<QString> terms;
    // "wolf/den .ot" gives three terms, which may occur in a path in any order. Separators alone,
    // such as "//", give no terms; every path then matches and the first 60 are returned.
    for (const QString& part : text.split(QRegularExpression(QStringLiteral("[ /\\\\]")), Qt::SkipEmptyParts)) {
        const QString term = part.trimmed();
        if (!term.isEmpty()) terms.push_back(UpperUnits(term));
    }
    // Differing sizes mean the upper-cased list is not built yet. Both lists must keep the same
    // order, since one index serves both.
    if (otPathsUpper_.size() != otPaths_.size()) {
        otPathsUpper_.clear();
        otPathsUpper_.reserve(otPaths_.size());
        for (const QString& path : otPaths_) otPathsUpper_.push_back(UpperUnits(path));
    }
    // One matcher per term: its skip table is built once per keystroke, not once per path.
    std::vector<QStringMatcher> matchers;
    // Case-sensitive matching is enough because terms and paths are both upper-cased already.
    for (const QString& term : terms) matchers.emplace_back(term, Qt::CaseSensitive);
    for (std::size_t i = 0; i < otPaths_.size(); ++i) {
        const QString& upper = otPathsUpper_[i];
        const bool all = std::all_of(matchers.begin(), matchers.end(),
                                     [&](const QStringMatcher& term) { return term.indexIn(upper) >= 0; });
        if (!all) continue;
        results.push_back(otPaths_[i]);
        if (static_cast<int>(results.size()) >= MaxSearchResults) break;
    }
    return results;
}

QString BeastsEditor::FileStem(const QString& path) {
    // Without a separator both searches give -1, and the name starts at 0.
    QString name = path.mid(std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last extension goes, so "a/b.c.ot" gives "b.c"; a name that starts with its only
    // dot, such as ".ot", stays whole.
    if (dot > 0) name.truncate(dot);
    return name;
}

bool BeastsEditor::AddCustomBeast(const QString& nameText, const QString& pathText) {
    const std::vector<QString> paths = BeastSettingsStore::NormalizeTargetPaths(std::vector<QString>{pathText});
    if (paths.empty()) return false;
    // All pasted paths form one beast, and the first normalised path alone decides its id and its
    // default name.
    const QString id = BeastSettingsStore::CreateCustomBeastId(paths.front());
    const QString typed = nameText.trimmed();
    const QString name = typed.isEmpty() ? FileStem(paths.front()) : typed;
    // Erasing before adding keeps one definition per id; the replacement moves to the end of the
    // custom list, while its rank is untouched.
    std::erase_if(customBeasts_, [&](const auto& beast) { return Same(beast.Id.value_or(QString()), id); });
    customBeasts_.push_back(CustomBeastDefinition{id, name, paths, true});
    const bool ranked =
        std::any_of(rankedBeastIds_.begin(), rankedBeastIds_.end(), [&](const QString& e) { return Same(e, id); });
    if (!ranked) rankedBeastIds_.push_back(id);
    SetEnabled(id, true);
    return true;
}

}  // namespace tw
