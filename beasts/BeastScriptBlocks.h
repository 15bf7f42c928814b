// The block the beasts generator writes into a chosen beast's object script,
// and the removal of what earlier runs wrote there, so that every run leaves
// one block. The block sets the tool's flags, spawns the beast's marker
// object and keeps it at the monster (unless the script has a minimap icon of
// its own, which gets the beast's icon instead), and adds the tier's effect
// pack while the monster lives. Pure text functions; safe on any thread.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <set>

#include "beasts/BeastSettings.h"

namespace tw {

// Positions of the "{" that opens a component block and of its closing "}".
struct ComponentBlock {
    std::int32_t OpenBrace = 0;
    std::int32_t CloseBrace = 0;
    bool operator==(const ComponentBlock&) const = default;
};

using BeastTierSet = std::set<BeastTier>;

class BeastScriptBlocks {
public:
    BeastScriptBlocks() = delete;

    // The unfilled templates ('→' already turned into TAB).
    static const QString& MarkerBlockTemplate();
    static const QString& IconOnlyMarkerBlockTemplate();
    static const QString& MergedClientMarkerBlockTemplate();
    static const QString& MergedClientIconOnlyMarkerBlockTemplate();
    static const QString& TierMarkerControllerBodyTemplate();
    static const QString& TierMarkerConstructionStatementsTemplate();
    static const QString& SkipStatement();
    static const QString& LegacyEffectBlockTemplate();
    static const QString& LegacyGoldenMarkerBlock();

    // ".../tw_beasts/super_charge_<colour>/avatar_minion.epk"; yellow for other values.
    static QString GetEffectPack(BeastTier tier);

    // The script with earlier output removed and this run's block added.
    static QString BuildPatchedContent(const QString& text, const BeastTargetAppearance& appearance,
                                       const BeastTierSet& availableTiers);
    // The merged statements as the last members of the script's own "client" block.
    static QString BuildPatchedCustomClientContent(const QString& cleaned, ComponentBlock client,
                                                   const BeastTargetAppearance& appearance, bool hasOwnMinimapIcon,
                                                   const BeastTierSet& availableTiers);

    static QString BuildMarkerBlock(const QString& effectPack, const QString& beastId, bool marker);
    static QString BuildIconOnlyMarkerBlock(const QString& beastId, bool marker);
    static QString BuildMergedClientMarkerBlock(const QString& effectPack, const QString& beastId, bool marker);
    static QString BuildMergedClientIconOnlyMarkerBlock(const QString& beastId, bool marker);
    // The legacy effect block of an earlier version, only to be removed.
    static QString BuildMarkerBlock(const QString& effectPack);

    static QString BuildConstructionStatements(const QString& beastId, bool marker);
    static QString BuildTierMarkerControllerBody(const QString& beastId);
    static QString BuildTierMarkerConstructionStatements(const QString& beastId);
    static QString BuildTierMarkerDeleteStatement(const QString& beastId);
    // The skip block of the minimap markers, only to be removed.
    static QString BuildSkipGlobalMarkerBlock();

    static QString RemoveKnownMarkerBlocks(const QString& text);
    // A "client" block that is exactly one of the generator's standalone
    // blocks is dropped; from any other block holding "tw_beasts" only the
    // merged statements are removed, so a script's own members survive.
    static QString RemoveTwBeastsMarkerBlocks(const QString& text);

    // The first "name {" at the start of a line, at any depth. Throws TwError
    // ArgumentNull for an empty name.
    static std::optional<ComponentBlock> FindComponentBlock(const QString& text, const QString& name);
    // The position after the "}" that matches the "{" at start, or -1.
    static int FindMatchingBraceEnd(const QString& text, int start);
    // The script's own "MinimapIcon" block gets the icon and a view distance of "9999".
    static QString ApplyNativeMinimapIcon(const QString& text, std::int32_t icon);
};

}  // namespace tw
