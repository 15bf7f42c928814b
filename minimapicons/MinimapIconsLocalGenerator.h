// The generator that turns the minimap settings into new and rewritten game
// files. A static class: constants, patterns built once, pure operations.
// It never writes to the archive; it fills the caller's replacement map.
//
// This header holds the pure path logic of custom markers: the cleaned
// marker list, the expansion of a marker into target scripts, the path
// classes that select special handling, and the marker objects' names and
// bytes. Every path comparison ignores case (ordinal, upper-cased units).
#pragma once

#include "minimapicons/MinimapIconSettings.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tw {

// The '{' and the matching '}' of one component block in a script text.
struct ComponentBlock {
    std::int32_t OpenBrace = 0;
    std::int32_t CloseBrace = 0;
    bool operator==(const ComponentBlock&) const = default;
};

// (event name, statement), in the order they are added.
using ScriptEventList = std::vector<std::pair<QString, QString>>;

class MinimapIconsLocalGenerator {
public:
    MinimapIconsLocalGenerator() = delete;

    // --- Custom marker list, path classes and targets ---------------------

    static constexpr std::u16string_view Poe1DelveChestDataPrefix = u"metadata/chests/delvechests/";

    // Markers with an icon above 0 and a path, paths normalised; a path
    // given twice keeps its first place and the values of its last entry.
    // Disabled markers stay, so their earlier output can be removed.
    static std::vector<MinimapIconCustomMarker> GetCustomMarkers(const MinimapIconSettings& settings);

    // The targets of one marker, in order, each once (the first stays).
    static std::vector<QString> EnumerateCustomTargetPaths(const QString& markerPath);
    // The same before repeats are dropped: the path, its form without ".ot",
    // the known aliases and the sibling base monster.
    static std::vector<QString> EnumerateCustomTargetPathCandidates(const QString& markerPath);
    static std::vector<QString> EnumerateKnownCustomTargetAliases(const QString& normalizedPath);
    static std::vector<QString> EnumeratePoe1DelveCustomAliases(const QString& normalizedPath);
    // dir/name.ot for a path dir/….ot whose folder is named name.
    static std::optional<QString> BuildSiblingBaseMonsterPath(const QString& markerPath);

    static bool EndsInOt(QStringView path);
    static bool IsChestMarkerPath(const QString& path);
    static bool IsPoe1DeepwaterChestMarkerPath(const QString& path);
    // Takes a normalised path.
    static bool IsPoe1DeepwaterBaseMarkerPath(const QString& path);
    static bool IsPoe1DeepwaterRandomRewardDatPath(const QString& path);
    // A Delve chest family without an object file of its own.
    static bool IsPoe1VirtualDelveChestCustomMarker(const QString& path);
    static bool ShouldPollPoe1DelveOpenForCustomMarker(const QString& path) {
        return IsPoe1VirtualDelveChestCustomMarker(path);
    }
    static bool ShouldPollDeepwaterActivatedForCustomMarker(const QString& path);

    // The alias tables, in their order: Sunken Loot (8), Deepwater rewards
    // (18) and the Delve families (key, aliases).
    static const std::vector<QString>& SunkenLootAliases();
    static const std::vector<QString>& DeepwaterRewardAliases();
    static const std::vector<std::pair<QString, std::vector<QString>>>& Poe1DelveAliasTable();

    // --- Custom marker objects -----------------------------------------------

    static constexpr std::u16string_view CustomMarkerFilePrefix = u"metadata/miscellaneousobjects/twcustomminimapmarker_";
    static constexpr std::u16string_view CustomMarkerObjectPrefix = u"Metadata/MiscellaneousObjects/TWCustomMinimapMarker_";

    // 12 lower-case hex digits of the SHA-256 of the normalised, lower-cased
    // path: the same for spellings that differ in case, slashes or padding.
    static QString BuildCustomMarkerId(const QString& path);
    static QString BuildCustomMarkerPath(const QString& path);
    static QString BuildCustomMarkerObjectPath(const QString& path);
    // The prefix of the tool's marker files followed by anything.
    static bool IsTwOwnedCustomMarkerPath(const QString& path);

    static std::vector<std::uint8_t> BuildCustomMarkerContent(std::int32_t icon, MinimapIconGame game);
    static std::vector<std::uint8_t> BuildPoe1CustomMarkerContent(std::int32_t icon);
    static std::vector<std::uint8_t> BuildPoe2CustomMarkerContent(std::int32_t icon);
    // The object texts with "__ICON__" still in place.
    static const QString& Poe1CustomMarkerTemplate();
    static const QString& Poe2CustomMarkerTemplate();

    // --- Script blocks ---------------------------------------------------------

    // The '}' closing the '{' at open, counting braces only (quotes and
    // comments are not special); -1 when it never closes or open is past the end.
    static qsizetype FindMatchingBrace(QStringView text, qsizetype open);
    // The first line, at any depth, that begins with the name (after white
    // space) followed by '{', with its matching brace.
    static std::optional<ComponentBlock> FindComponentBlock(const QString& text, const QString& name);

    // --- Custom marker controller texts ----------------------------------------
    // Pure functions of a marker path P (and, for two, a target's text).
    // Tab indentation, LF line ends.

    // $V, $F, $D: the marker variable, its follow state and its deleted flag.
    static QString BuildCustomMarkerVariable(const QString& path);
    static QString BuildCustomMarkerFollowState(const QString& path);
    static QString BuildCustomMarkerDeletedVariable(const QString& path);
    static QString BuildCustomTemporaryDeleteStatement(const QString& path);
    static QString BuildLegacyCustomLifeDeleteStatement(const QString& path);
    static QString BuildCustomLifeDeleteStatement(const QString& path);
    // Empty, or four TABs, the base's life delete statement and LF.
    static QString BuildInheritedDeepwaterBaseMarkerSuppressionStatements(const QString& path);
    static QString BuildCustomPermanentDeleteStatement(const QString& path);
    static QString BuildCustomConstructionStatements(const QString& path, bool insideLife);
    static QString BuildCustomConstructionEventsBlock(const QString& statements);
    static QString BuildCustomConstructionEventsBlockForTarget(const QString& path, bool insideLife);
    static QString BuildLegacyCustomConstructionEventsBlock(const QString& statements);
    static QString BuildLegacyCustomConstructionEventsBlockForTarget(const QString& path, bool insideLife);
    static QString BuildCustomLifeEventsBlock(const QString& path);
    static QString BuildCustomMarkerFollowTimerBody(const QString& path, const QString& markerVariable,
                                                    const QString& followState);
    static QString BuildCustomObjectControllerBody(const QString& path);
    static QString BuildCustomObjectControllerBlock(const QString& path, bool insideLife);
    static QString BuildLegacyCustomObjectControllerBody(const QString& path, bool insideLife);
    static QString BuildCustomChestCleanupBody(const QString& content, const QString& path, bool withStates);
    static QString BuildLegacyCustomChestCleanupBody(const QString& path);
    static QString BuildCustomChestStateCleanupLines(const std::vector<QString>& states, const QString& statement);

    // Chest state selection.
    static std::vector<QString> GetCustomChestCleanupStates(const QString& text, const QString& path);
    static std::vector<QString> ExtractSharedStates(const QString& text);
    static bool HasSharedState(const QString& text, const QString& state);
    static bool StateHidesMinimapIcon(const QString& text, const QString& state);
    static ScriptEventList BuildStateCleanupEvents(const QString& state, const QString& statement);

    // Removal of what earlier versions wrote: handlers that only hide the
    // icon or name a marker variable, and the earliest delete statements.
    static QString RemoveGeneratedStateCleanupEvents(const QString& text);
    static QString RemoveGeneratedInteractionCleanupEvents(const QString& text);
    static QString RemoveLegacySpawnedDeadCustomDelete(const QString& text);
    static QString RemoveLegacyCustomMarkerDeleteStatements(const QString& text);
};

// The text without the white space at its end.
QString TrimEnd(const QString& text);

}  // namespace tw
