// The minimap icons editor's texts in the five interface languages.
#pragma once

#include <QString>

namespace tw {

enum class MinimapText {
    Title,
    HoverInitial,
    NoObjectSelected,
    Add,
    RarityIcons,
    Normal,
    Magic,
    Rare,
    UniqueBoss,
    CustomObjects,
    LoadDefaults,
    ResetRarity,
    Discard,
    Save,
    Pick,
    SearchPlaceholder,
    ClickIconForMarker,
    PickPathAndIconFirst,
    EnableDisableTooltip,
    DefaultLabel,
    NoCustomObjects,
    Other,
    DefaultsAlreadyLoaded,
    DefaultsLoaded,
    RecommendedRestored,
    Update,
    EditingMarker,
};

// The same in every language.
inline constexpr const char* kAtlasHint = "Open Content.ggpk first to load player.dds atlas.";
inline constexpr const char* kAtlasHoverText = "Click to select this atlas icon.";

// languageStep is clamped into 0 to 4 first, so 7 reads as Russian.
QString MinimapIconsText(MinimapText text, int languageStep);

}  // namespace tw
