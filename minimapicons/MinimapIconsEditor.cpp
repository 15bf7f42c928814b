/*
 * Holds the editor's state and changes it in answer to user actions; nothing here writes a file.
 * The constructor copies a settings record into rows, markers and group states, and BuildSettings
 * turns them back into a record. An atlas click goes to the active rarity row or to the custom
 * icon text, as editingCustomMarker_ decides: SetActiveRarity clears that flag, SelectSearchResult
 * and PressMarkerRow set it. A marker changes its icon only when AddCustomMarker runs, which takes
 * the path from editingPath_ before selectedPath_. Paths are compared without regard to case
 * throughout.
 */
#include "minimapicons/MinimapIconsEditor.h"

#include "common/strings/OrdinalIgnoreCase.h"
#include "common/texts/LanguageStep.h"
#include "minimapicons/IconAtlas.h"
#include "minimapicons/MinimapIconSettingsStore.h"
#include "minimapicons/MinimapIconsTexts.h"

#include <algorithm>

namespace tw {

namespace {

// Splits at spaces and both kinds of slash, so a pasted path works as a query. flush drops blank
// pieces, so runs of separators give no empty terms: "chests//breach x" gives "chests", "breach"
// and "x".
std::vector<QString> SearchTerms(const QString& text) {
    std::vector<QString> terms;
    QString current;
    const auto flush = [&] {
        const QString term = current.trimmed();
        if (!term.isEmpty()) terms.push_back(term);
        current.clear();
    };
    for (const QChar c : text) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('/') || c == QLatin1Char('\\')) {
            flush();
        } else {
            current.push_back(c);
        }
    }
    // The last term has no separator after it and would be lost without this call.
    flush();
    return terms;
}

// Upper-cased UTF-16 unit by unit, the form the ignore-case comparisons use.
}  // namespace

QString RarityName(RarityKind rarity) {
    switch (rarity) {
        case RarityKind::Normal: return QStringLiteral("Normal");
        case RarityKind::Magic: return QStringLiteral("Magic");
        case RarityKind::Rare: return QStringLiteral("Rare");
        case RarityKind::Unique: return QStringLiteral("Unique");
    }
    return {};
}

// The whole trimmed text must be a number that fits an int: " 48 " gives 48, while "48a", "0",
// "-3" and "99999999999" give nothing.
std::optional<int> ParseIconText(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value <= 0) return std::nullopt;
    return value;
}

// Absent markers become an empty list and a negative row count becomes 0. The body calls T, which
// needs languageStep_, so that member has to be set in the initialiser list.
MinimapIconsEditor::MinimapIconsEditor(const MinimapIconSettings& settings, std::vector<QString> otPaths,
                                       int languageStep, MinimapIconGame game, int atlasRows)
    : otPaths_(std::move(otPaths)),
      customMarkers_(settings.CustomMarkers.value_or(std::vector<MinimapIconCustomMarker>{})),
      game_(game),
      languageStep_(LanguageStep::Clamp(languageStep)),
      atlasRows_(std::max(atlasRows, 0)) {
    if (settings.CustomMarkerGroupExpanded) {
        for (const auto& [name, expanded] : *settings.CustomMarkerGroupExpanded) {
            // Names that differ only in case become one entry, which keeps the first spelling and
            // place but takes the last value: "Delve" true followed by "delve" false ends as
            // "Delve" false.
            auto at = std::find_if(groupExpanded_.begin(), groupExpanded_.end(),
                                   [&name = name](const auto& entry) { return EqualsOrdinalIgnoreCase(entry.first, name); });
            if (at == groupExpanded_.end()) {
                groupExpanded_.emplace_back(name, expanded);
            } else {
                at->second = expanded;
            }
        }
    }
    // Must stay in the order of the RarityKind values, because rows_ is indexed by them.
    const std::optional<std::int32_t> icons[] = {settings.NormalIcon, settings.MagicIcon, settings.RareIcon,
                                                 settings.UniqueIcon};
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rows_[i].Checked = icons[i].has_value();
        rows_[i].IconText = icons[i] ? QString::number(*icons[i]) : QString();
    }
    hoverText_ = T(static_cast<int>(MinimapText::HoverInitial));
    selectedPathText_ = T(static_cast<int>(MinimapText::NoObjectSelected));
    SetActiveRarity(RarityKind::Normal);
}

QString MinimapIconsEditor::T(int text) const { return MinimapIconsText(static_cast<MinimapText>(text), languageStep_); }

std::optional<int> MinimapIconsEditor::PreviewIcon(RarityKind rarity) const { return ParseIconText(IconText(rarity)); }

// Writes the text field directly instead of going through SetIconText, which calls back into this
// method. When ticking, a text that is not blank is kept even if it is no number.
void MinimapIconsEditor::SetChecked(RarityKind rarity, bool checked) {
    Row& r = row(rarity);
    r.Checked = checked;
    if (!checked) {
        r.IconText.clear();
    } else if (r.IconText.trimmed().isEmpty()) {
        r.IconText = QString::number(GetDefaultIcon(rarity));
    }
}

void MinimapIconsEditor::SetIconText(RarityKind rarity, const QString& text) {
    Row& r = row(rarity);
    // Stored before the tick is set, so SetChecked finds a text and does not replace it with the
    // recommended icon. Emptying the text leaves the tick as it is.
    r.IconText = text;
    if (updatingRarityText_) return;
    if (!text.trimmed().isEmpty() && !r.Checked) SetChecked(rarity, true);
}

void MinimapIconsEditor::PressRow(RarityKind rarity) {
    if (!updatingRarityText_) SetActiveRarity(rarity);
}

void MinimapIconsEditor::Pick(RarityKind rarity) {
    if (!IsChecked(rarity)) SetChecked(rarity, true);
    SetActiveRarity(rarity);
}

// Also leaves the marker mode, so the next atlas click changes this row. selectedPath_ is kept,
// and AddCustomMarker can still use it.
void MinimapIconsEditor::SetActiveRarity(RarityKind rarity) {
    activeRarity_ = rarity;
    editingCustomMarker_ = false;
    editingPath_.reset();
}

void MinimapIconsEditor::SetRarity(RarityKind rarity, int icon) {
    // Ticked here and not left to SetIconText, which skips that step while ResetRecommended runs.
    // The recommended icon that SetChecked may fill in is overwritten at once.
    if (!IsChecked(rarity)) SetChecked(rarity, true);
    SetIconText(rarity, QString::number(icon));
}

// Ticks and refills all four rows, including those the user had unticked. The flag is up
// meanwhile, so SetIconText only stores the text and PressRow does nothing; it must be lowered
// again, or typing would no longer tick a row.
void MinimapIconsEditor::ResetRecommended() {
    updatingRarityText_ = true;
    for (const RarityKind rarity : kRarityKinds) SetRarity(rarity, GetDefaultIcon(rarity));
    updatingRarityText_ = false;
    hoverText_ = T(static_cast<int>(MinimapText::RecommendedRestored));
}

// The value BuildSettings saves. A ticked row whose text does not parse, such as "abc" or "0", is
// saved as no icon.
std::optional<int> MinimapIconsEditor::ReadIcon(RarityKind rarity) const {
    if (!IsChecked(rarity)) return std::nullopt;
    return ParseIconText(IconText(rarity));
}

int MinimapIconsEditor::GetDefaultIcon(RarityKind rarity) const {
    switch (rarity) {
        case RarityKind::Normal: return 196;
        case RarityKind::Magic: return 48;
        // The only rarity whose recommended icon depends on the game.
        case RarityKind::Rare: return game_ == MinimapIconGame::Poe2 ? 802 : 218;
        case RarityKind::Unique: return 201;
    }
    return 0;
}

bool MinimapIconsEditor::TryGetIconAtPosition(QPointF point, int& icon) const {
    icon = 0;
    const int x = IconAtlas::ToAtlasPixel(point.x());
    const int y = IconAtlas::ToAtlasPixel(point.y());
    // Checked before the division, which rounds towards zero: a pixel of -5 would otherwise land
    // in column 0.
    if (x < 0 || y < 0) return false;
    const int column = x / IconAtlas::VisualSlotSize;
    const int rowIndex = y / IconAtlas::VisualSlotSize;
    // With atlasRows_ at 0 every row index fails this test, so without an atlas no point ever hits
    // an icon.
    if (column >= IconAtlas::AtlasColumns || rowIndex >= atlasRows_) return false;
    icon = IconAtlas::GetIconNumberForGridCell(rowIndex, column);
    return icon > 0;
}

void MinimapIconsEditor::AtlasMoved(QPointF point) {
    int icon = 0;
    if (TryGetIconAtPosition(point, icon)) hoverText_ = QString::fromUtf8(kAtlasHoverText);
}

void MinimapIconsEditor::AtlasPressed(QPointF point) {
    int icon = 0;
    if (!TryGetIconAtPosition(point, icon)) return;
    // In marker mode the click only fills the icon text; the marker list stays as it is until
    // AddCustomMarker runs.
    if (editingCustomMarker_) {
        customIconText_ = QString::number(icon);
        hoverText_ = QStringLiteral("custom marker icon = %1").arg(icon);
        return;
    }
    SetRarity(activeRarity_, icon);
    hoverText_ = QStringLiteral("%1 icon = %2").arg(RarityName(activeRarity_)).arg(icon);
}

QString MinimapIconsEditor::AddButtonText() const {
    return T(static_cast<int>(editingPath_ ? MinimapText::Update : MinimapText::Add));
}

// A path matches when it contains every term, in any order and place: "breach chest" finds paths
// with both words. Fewer than two characters after trimming clear the results, and the scan stops
// at MaxSearchResults, in the order of otPaths_.
void MinimapIconsEditor::UpdateSearch(const QString& query) {
    searchResults_.clear();
    const QString text = query.trimmed();
    if (text.size() < 2) return;
    std::vector<QString> terms = SearchTerms(text);
    for (QString& term : terms) term = UpperUnits(term);
    // The upper-cased copies are made at the first real search and reused after that. Different
    // sizes mean they are not built yet, which is enough because otPaths_ does not change after
    // construction; code that edits it must also clear the copies.
    if (otPathsUpper_.size() != otPaths_.size()) {
        otPathsUpper_.clear();
        otPathsUpper_.reserve(otPaths_.size());
        for (const QString& path : otPaths_) otPathsUpper_.push_back(UpperUnits(path));
    }
    for (std::size_t i = 0; i < otPaths_.size(); ++i) {
        const QString& upper = otPathsUpper_[i];
        const bool all = std::all_of(terms.begin(), terms.end(),
                                     [&](const QString& term) { return upper.contains(term, Qt::CaseSensitive); });
        if (!all) continue;
        searchResults_.push_back(otPaths_[i]);
        if (static_cast<int>(searchResults_.size()) >= MaxSearchResults) break;
    }
}

void MinimapIconsEditor::SelectSearchResult(const QString& path) {
    selectedPath_ = path;
    // AddCustomMarker prefers editingPath_, so a path left from an earlier edit would win over the
    // one just selected.
    editingPath_.reset();
    editingCustomMarker_ = true;
    selectedPathText_ = path;
    hoverText_ = T(static_cast<int>(MinimapText::ClickIconForMarker));
}

std::optional<int> MinimapIconsEditor::CustomPreviewIcon() const { return ParseIconText(customIconText_); }

bool MinimapIconsEditor::AddCustomMarker() {
    // A reference to the member, not a copy: it must not be read after editingPath_ is reset
    // below, which is why the path is copied out first.
    const std::optional<QString>& chosen = editingPath_ ? editingPath_ : selectedPath_;
    const std::optional<int> icon = ParseIconText(customIconText_);
    if (!chosen || chosen->trimmed().isEmpty() || !icon) {
        hoverText_ = T(static_cast<int>(MinimapText::PickPathAndIconFirst));
        return false;
    }
    const QString path = MinimapIconSettingsStore::NormalizePath(*chosen);
    // Removing before adding makes one method serve both "Add" and "Update" and leaves one marker
    // for the path. The new marker is always enabled, even if the one it replaces was switched
    // off.
    std::erase_if(customMarkers_, [&](const MinimapIconCustomMarker& marker) {
        return marker.Path && EqualsOrdinalIgnoreCase(*marker.Path, path);
    });
    customMarkers_.push_back(MinimapIconCustomMarker{path, *icon, true});
    SortMarkers();
    editingPath_.reset();
    editingCustomMarker_ = false;
    selectedPathText_ = path;
    return true;
}

namespace {

// A marker without a path reads as the empty text, so the comparisons below need no separate case
// for it.
QString PathOf(const MinimapIconCustomMarker& marker) { return marker.Path.value_or(QString()); }

bool StartsWithIgnoreCase(const QString& text, const char* prefix) {
    return text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

}  // namespace

// The first matching test decides, so their order matters: a path below
// "metadata/chests/delvechests/" is "Delve" even if it contains "/breach/", and "/breach/" wins
// over "allflame". The names returned are untranslated keys under which the expanded states are
// saved, so renaming one loses its saved state.
QString MinimapIconsEditor::GetCustomMarkerGroupName(const QString& path) {
    const QString p = MinimapIconSettingsStore::NormalizePath(path);
    if (StartsWithIgnoreCase(p, "metadata/chests/delvechests/") || StartsWithIgnoreCase(p, "metadata/terrain/leagues/delve/"))
        return QStringLiteral("Delve");
    if (StartsWithIgnoreCase(p, "metadata/chests/leaguedeepwater/") ||
        StartsWithIgnoreCase(p, "metadata/terrain/leagues/deepwater/"))
        return QStringLiteral("Allflame");
    if (ContainsOrdinalIgnoreCase(p, u"/breach/") || ContainsOrdinalIgnoreCase(p, u"/brequel/"))
        return QStringLiteral("Breach");
    if (ContainsOrdinalIgnoreCase(p, u"allflame")) return QStringLiteral("Allflame");
    return QStringLiteral("Other");
}

// A new group needs its own number here, or it shares the last place with "Other".
int MinimapIconsEditor::GetCustomMarkerGroupOrder(const QString& path) {
    const QString group = GetCustomMarkerGroupName(path);
    if (group == QLatin1String("Allflame")) return 0;
    if (group == QLatin1String("Breach")) return 1;
    if (group == QLatin1String("Delve")) return 2;
    return 3;
}

QString MinimapIconsEditor::TranslateCustomMarkerGroup(const QString& group) const {
    return group == QLatin1String("Other") ? T(static_cast<int>(MinimapText::Other)) : group;
}

bool MinimapIconsEditor::IsCustomMarkerGroupExpanded(const QString& group) const {
    for (const auto& [name, expanded] : groupExpanded_) {
        if (EqualsOrdinalIgnoreCase(name, group)) return expanded;
    }
    // A group with no recorded state counts as expanded.
    return true;
}

// Sorts by group order, group name, built-in name and then path. The group name keeps groups apart
// should two ever share an order number; CustomListLines needs each group in one unbroken run.
int MinimapIconsEditor::CompareCustomMarkers(const MinimapIconCustomMarker& left, const MinimapIconCustomMarker& right) {
    const QString a = PathOf(left);
    const QString b = PathOf(right);
    const int orderA = GetCustomMarkerGroupOrder(a);
    const int orderB = GetCustomMarkerGroupOrder(b);
    if (orderA != orderB) return orderA < orderB ? -1 : 1;
    if (const int c = CompareOrdinalIgnoreCase(GetCustomMarkerGroupName(a), GetCustomMarkerGroupName(b))) return c;
    if (const int c = CompareOrdinalIgnoreCase(MinimapIconSettingsStore::GetBuiltInCustomMarkerName(a),
                                               MinimapIconSettingsStore::GetBuiltInCustomMarkerName(b)))
        return c;
    return CompareOrdinalIgnoreCase(a, b);
}

// The sort is stable, so markers that compare equal keep their order, and the first one of a path,
// which SetMarkerEnabled changes, stays the first.
void MinimapIconsEditor::SortMarkers() {
    std::stable_sort(customMarkers_.begin(), customMarkers_.end(),
                     [](const auto& l, const auto& r) { return CompareCustomMarkers(l, r) < 0; });
}

// Reorders customMarkers_ itself, so the Marker indexes it returns hold only until the list is
// next changed or sorted.
std::vector<MinimapIconsEditor::ListLine> MinimapIconsEditor::CustomListLines() {
    SortMarkers();
    std::vector<ListLine> lines;
    std::vector<std::pair<QString, int>> counts;
    // Counted in a pass of its own, because a header stands before its rows and already shows
    // their total.
    for (const auto& marker : customMarkers_) {
        const QString group = GetCustomMarkerGroupName(PathOf(marker));
        auto at = std::find_if(counts.begin(), counts.end(),
                               [&](const auto& entry) { return EqualsOrdinalIgnoreCase(entry.first, group); });
        if (at == counts.end()) {
            counts.emplace_back(group, 1);
        } else {
            ++at->second;
        }
    }
    QString previous;
    for (std::size_t i = 0; i < customMarkers_.size(); ++i) {
        const QString group = GetCustomMarkerGroupName(PathOf(customMarkers_[i]));
        const bool expanded = IsCustomMarkerGroupExpanded(group);
        // A header is due wherever the group changes. A collapsed group still gets its header but
        // no rows, so it can be opened again.
        if (i == 0 || group != previous) {
            int count = 0;
            for (const auto& [name, n] : counts) {
                if (EqualsOrdinalIgnoreCase(name, group)) count = n;
            }
            lines.push_back(ListLine{true, group,
                                     QStringLiteral("%1 %2 (%3)")
                                         .arg(expanded ? QStringLiteral("v") : QStringLiteral(">"),
                                              TranslateCustomMarkerGroup(group))
                                         .arg(count),
                                     -1});
        }
        previous = group;
        if (expanded) lines.push_back(ListLine{false, group, QString(), static_cast<int>(i)});
    }
    return lines;
}

// The first toggle of a group without an entry records false, as such a group counts as expanded.
void MinimapIconsEditor::ToggleGroup(const QString& group) {
    const bool expanded = !IsCustomMarkerGroupExpanded(group);
    for (auto& [name, value] : groupExpanded_) {
        if (EqualsOrdinalIgnoreCase(name, group)) {
            value = expanded;
            return;
        }
    }
    groupExpanded_.emplace_back(group, expanded);
}

void MinimapIconsEditor::SetMarkerEnabled(const QString& path, bool enabled) {
    for (auto& marker : customMarkers_) {
        if (EqualsOrdinalIgnoreCase(PathOf(marker), path)) {
            marker = marker.WithEnabled(enabled);
            return;
        }
    }
}

// Removes every marker with this path, whereas SetMarkerEnabled stops at the first.
void MinimapIconsEditor::DeleteMarker(const QString& path) {
    std::erase_if(customMarkers_, [&](const auto& marker) { return EqualsOrdinalIgnoreCase(PathOf(marker), path); });
}

// Sets both paths: editingPath_ turns the button to "Update" and is cleared by AddCustomMarker,
// after which selectedPath_ still names this marker.
void MinimapIconsEditor::PressMarkerRow(const MinimapIconCustomMarker& marker) {
    editingPath_ = PathOf(marker);
    selectedPath_ = PathOf(marker);
    editingCustomMarker_ = true;
    customIconText_ = QString::number(marker.Icon);
    selectedPathText_ = PathOf(marker);
    hoverText_ = T(static_cast<int>(MinimapText::EditingMarker));
}

void MinimapIconsEditor::LoadDefaultCustomObjects() {
    int added = 0;
    for (const auto& builtIn : MinimapIconSettingsStore::Poe1DefaultCustomMarkers()) {
        const QString path = PathOf(builtIn);
        const bool present = std::any_of(customMarkers_.begin(), customMarkers_.end(), [&](const auto& marker) {
            return EqualsOrdinalIgnoreCase(PathOf(marker), path);
        });
        // A marker already in the list keeps its own icon and its enabled state; only missing ones
        // are added, switched on. A second call in a row therefore adds nothing and reports that
        // the defaults are already loaded.
        if (present) continue;
        customMarkers_.push_back(builtIn.WithEnabled(true));
        ++added;
    }
    SortMarkers();
    hoverText_ = T(static_cast<int>(added > 0 ? MinimapText::DefaultsLoaded : MinimapText::DefaultsAlreadyLoaded));
}

// The marker list and group states are always set, even when empty, so a user who deleted every
// marker gets an empty list in the record and not an absent one. Rarity rows without a usable icon
// stay unset.
MinimapIconSettings MinimapIconsEditor::BuildSettings() const {
    MinimapIconSettings settings;
    settings.NormalIcon = ReadIcon(RarityKind::Normal);
    settings.MagicIcon = ReadIcon(RarityKind::Magic);
    settings.RareIcon = ReadIcon(RarityKind::Rare);
    settings.UniqueIcon = ReadIcon(RarityKind::Unique);
    settings.CustomMarkers = customMarkers_;
    settings.DefaultCustomMarkersSeeded = true;
    settings.CustomMarkerGroupExpanded = groupExpanded_;
    return settings;
}

}  // namespace tw
