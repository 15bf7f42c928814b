// The user's minimap choices: an atlas icon for each monster rarity, the
// custom object markers, and the fold state of the editor's marker groups.
// Immutable values: "With…" gives a changed copy. Safe to share between threads.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tw {

enum class MinimapIconGame : std::int32_t { Poe1 = 0, Poe2 = 1 };

struct MinimapIconCustomMarker {
    // A game object-script path, with or without ".ot"; absent when the file held null.
    std::optional<QString> Path;
    std::int32_t Icon = 0;
    bool Enabled = true;

    MinimapIconCustomMarker WithPath(std::optional<QString> path) const;
    MinimapIconCustomMarker WithIcon(std::int32_t icon) const;
    MinimapIconCustomMarker WithEnabled(bool enabled) const;

    // "MinimapIconCustomMarker { Path = …, Icon = 68, Enabled = True }"
    QString ToString() const;

    bool operator==(const MinimapIconCustomMarker&) const = default;
};

// Group name to expanded flag, in the order the file or the editor gave them.
using MinimapIconGroupExpanded = std::vector<std::pair<QString, bool>>;

struct MinimapIconSettings {
    std::optional<std::int32_t> NormalIcon;
    std::optional<std::int32_t> MagicIcon;
    std::optional<std::int32_t> RareIcon;
    std::optional<std::int32_t> UniqueIcon;
    std::optional<std::vector<MinimapIconCustomMarker>> CustomMarkers;
    std::optional<bool> DefaultCustomMarkersSeeded;
    std::optional<MinimapIconGroupExpanded> CustomMarkerGroupExpanded;

    // The first edition's defaults: 196, 48, 62, 201 and the 33 built-in
    // markers in table order. Built once.
    static const MinimapIconSettings& Default();
    // Poe2: 196, 48, 802, 201 without markers; anything else: Default().
    static MinimapIconSettings DefaultFor(MinimapIconGame game);

    MinimapIconSettings WithNormalIcon(std::optional<std::int32_t> icon) const;
    MinimapIconSettings WithMagicIcon(std::optional<std::int32_t> icon) const;
    MinimapIconSettings WithRareIcon(std::optional<std::int32_t> icon) const;
    MinimapIconSettings WithUniqueIcon(std::optional<std::int32_t> icon) const;
    MinimapIconSettings WithCustomMarkers(std::optional<std::vector<MinimapIconCustomMarker>> markers) const;
    MinimapIconSettings WithDefaultCustomMarkersSeeded(std::optional<bool> seeded) const;
    MinimapIconSettings WithCustomMarkerGroupExpanded(std::optional<MinimapIconGroupExpanded> groups) const;

    // "MinimapIconSettings { NormalIcon = 196, …, CustomMarkers = [ … ], … }"
    QString ToString() const;

    bool operator==(const MinimapIconSettings&) const = default;
};

}  // namespace tw
