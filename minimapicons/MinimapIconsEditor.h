// The state and rules of the minimap icons editor window, without widgets:
// the four rarity rows (tick, icon text), the active rarity and the two
// modes of an atlas click, the status texts, the object search and adding a
// custom marker, and the settings record "Save" hands back. The window
// mirrors this state after each call. UI thread only.
#pragma once

#include "minimapicons/MinimapIconSettings.h"

#include <QPointF>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace tw {

enum class RarityKind : int { Normal = 0, Magic = 1, Rare = 2, Unique = 3 };

inline constexpr std::array<RarityKind, 4> kRarityKinds = {RarityKind::Normal, RarityKind::Magic, RarityKind::Rare,
                                                          RarityKind::Unique};

// "Normal", "Magic", "Rare" or "Unique": the name an atlas click reports.
QString RarityName(RarityKind rarity);

class MinimapIconsEditor {
public:
    static constexpr int MaxSearchResults = 80;

    // atlasRows: the atlas height in pixels ÷ 64, 0 without an atlas.
    MinimapIconsEditor(const MinimapIconSettings& settings, std::vector<QString> otPaths, int languageStep,
                       MinimapIconGame game, int atlasRows);

    int LanguageStep() const { return languageStep_; }
    MinimapIconGame Game() const { return game_; }
    QString T(int text) const;

    // ---- Rarity rows ----
    bool IsChecked(RarityKind rarity) const { return row(rarity).Checked; }
    const QString& IconText(RarityKind rarity) const { return row(rarity).IconText; }
    // The number the row's preview shows: the icon text when it parses above 0.
    std::optional<int> PreviewIcon(RarityKind rarity) const;
    // The tick box changed: unticked empties the text; ticked fills an empty one with the recommended icon.
    void SetChecked(RarityKind rarity, bool checked);
    // The icon text changed: a non-blank text ticks the row.
    void SetIconText(RarityKind rarity, const QString& text);
    // A press on the row outside its button and tick box.
    void PressRow(RarityKind rarity);
    // "Pick": ticks the row and makes it active.
    void Pick(RarityKind rarity);
    void SetActiveRarity(RarityKind rarity);
    void SetRarity(RarityKind rarity, int icon);
    void ResetRecommended();
    std::optional<int> ReadIcon(RarityKind rarity) const;
    int GetDefaultIcon(RarityKind rarity) const;
    RarityKind ActiveRarity() const { return activeRarity_; }

    // ---- Atlas (points in shown coordinates, the atlas at 0.68) ----
    bool TryGetIconAtPosition(QPointF point, int& icon) const;
    void AtlasMoved(QPointF point);
    void AtlasPressed(QPointF point);

    // ---- Status ----
    const QString& HoverText() const { return hoverText_; }
    const QString& SelectedPathText() const { return selectedPathText_; }
    QString AddButtonText() const;
    bool EditingCustomMarker() const { return editingCustomMarker_; }

    // ---- Object search and custom markers ----
    void UpdateSearch(const QString& query);
    const std::vector<QString>& SearchResults() const { return searchResults_; }
    void SelectSearchResult(const QString& path);
    const QString& CustomIconText() const { return customIconText_; }
    std::optional<int> CustomPreviewIcon() const;
    // False (and the hint in the status line) without a path or an icon above 0.
    bool AddCustomMarker();
    const std::vector<MinimapIconCustomMarker>& CustomMarkers() const { return customMarkers_; }
    const MinimapIconGroupExpanded& GroupExpanded() const { return groupExpanded_; }
    const std::optional<QString>& SelectedPath() const { return selectedPath_; }
    const std::optional<QString>& EditingPath() const { return editingPath_; }

    // ---- The custom marker list ----
    // One line of the list: a group header, or the row of CustomMarkers()[Marker].
    struct ListLine {
        bool IsHeader = false;
        QString Group;  // untranslated
        QString HeaderText;  // "v Delve (20)" or "> Delve (20)"
        int Marker = -1;

        bool operator==(const ListLine&) const = default;
    };
    // The list as the sidebar shows it; the markers are sorted first.
    std::vector<ListLine> CustomListLines();
    static QString GetCustomMarkerGroupName(const QString& path);
    static int GetCustomMarkerGroupOrder(const QString& path);
    QString TranslateCustomMarkerGroup(const QString& group) const;
    bool IsCustomMarkerGroupExpanded(const QString& group) const;
    static int CompareCustomMarkers(const MinimapIconCustomMarker& left, const MinimapIconCustomMarker& right);
    void ToggleGroup(const QString& group);
    // The first marker of that path; ignored when none is left.
    void SetMarkerEnabled(const QString& path, bool enabled);
    void DeleteMarker(const QString& path);
    // A press on a marker row: edit it in the search panel.
    void PressMarkerRow(const MinimapIconCustomMarker& marker);
    void LoadDefaultCustomObjects();

    MinimapIconSettings BuildSettings() const;

private:
    void SortMarkers();

    struct Row {
        bool Checked = false;
        QString IconText;
    };
    Row& row(RarityKind rarity) { return rows_[static_cast<std::size_t>(rarity)]; }
    const Row& row(RarityKind rarity) const { return rows_[static_cast<std::size_t>(rarity)]; }

    std::array<Row, 4> rows_{};
    std::vector<QString> otPaths_;
    std::vector<MinimapIconCustomMarker> customMarkers_;
    MinimapIconGroupExpanded groupExpanded_;
    std::vector<QString> searchResults_;
    QString hoverText_;
    QString selectedPathText_;
    QString customIconText_;
    std::optional<QString> selectedPath_;
    std::optional<QString> editingPath_;
    MinimapIconGame game_;
    int languageStep_;
    int atlasRows_;
    RarityKind activeRarity_ = RarityKind::Normal;
    bool editingCustomMarker_ = false;
    bool updatingRarityText_ = false;
};

// The icon of a decimal text (white space and a sign allowed), above 0, else nothing.
std::optional<int> ParseIconText(const QString& text);

}  // namespace tw
