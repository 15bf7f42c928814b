// The generator that turns the minimap settings into new and rewritten game
// files. A static class: constants, patterns built once, pure operations.
// It never writes to the archive; it fills the caller's replacement map.
//
// This header holds the pure path logic of custom markers: the cleaned
// marker list, the expansion of a marker into target scripts, the path
// classes that select special handling, and the marker objects' names and
// bytes. Every path comparison ignores case (ordinal, upper-cased units).
#pragma once

#include "common/gametext/GameTextHelpers.h"
#include "common/strings/OrdinalIgnoreCase.h"
#include "engine/ReplacementMap.h"
#include "minimapicons/MinimapIconSettings.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace VuVereZaz {
class BundleIndex;
class BundleFile;
}  // namespace VuVereZaz

namespace tw {

// The '{' and the matching '}' of one component block in a script text.
struct ComponentBlock {
    std::int32_t OpenBrace = 0;
    std::int32_t CloseBrace = 0;
    bool operator==(const ComponentBlock&) const = default;
};

// One monster rarity's marker: the objects, names and variables the tracker
// and the character controller use.
struct RarityIconDefinition {
    std::int32_t RarityMask = 0;  // normal 1, magic 2, rare 4 (12 for the second edition), unique 8
    std::int32_t Icon = 0;
    QString TrackerName;
    QString TrackerPath;
    QString TrackerObjectPath;
    QString MarkerPath;
    QString MarkerObjectPath;
    QString FollowState;
    QString GroupVariable;
    QString MarkerVariable;
    bool operator==(const RarityIconDefinition&) const = default;
};

// Where a ".datc64" table's parts lie: the row count at 0, fixed rows from 4,
// the variable data from its eight-byte 0xBB marker on.
struct DatFileLayout {
    std::int32_t RowCount = 0;
    std::int64_t RowSize = 0;
    std::int64_t RowsStart = 4;
    std::int64_t VariableDataStart = 0;
};

// (event name, statement), in the order they are added.
using ScriptEventList = std::vector<std::pair<QString, QString>>;

// File contents that stand in for the archive's: by normalised game path, or
// by the index's 64-bit path hash.
using SourceOverridesByPath =
    std::unordered_map<QString, std::vector<std::uint8_t>, OrdinalIgnoreCaseHash, OrdinalIgnoreCaseEqual>;
using SourceOverridesByHash = std::unordered_map<std::uint64_t, std::vector<std::uint8_t>>;

class MinimapIconsLocalGenerator {
public:
    MinimapIconsLocalGenerator() = delete;

    // --- The pipeline -------------------------------------------------------------
    // Blocking: runs on the apply run's worker. Reads through the index one
    // file at a time (the camera pass bundle by bundle), sets entries of the
    // caller's map and returns how many sets it made. A missing file is
    // skipped; a read error propagates and ends the run.

    static std::int32_t GenerateAsync(VuVereZaz::BundleIndex& index, const MinimapIconSettings& settings,
                                      ReplacementMap& customBundleAdditionsByPath, MinimapIconGame game,
                                      const std::optional<QString>& cameraZoomValue,
                                      const SourceOverridesByPath* sourceOverridesByPath = nullptr,
                                      const SourceOverridesByHash* sourceOverridesByHash = nullptr,
                                      std::stop_token token = {});

    // The overrides' bytes for the file when they hold it, else the archive's.
    static std::vector<std::uint8_t> ReadBundleFileBytesAsync(VuVereZaz::BundleIndex& index,
                                                              const VuVereZaz::BundleFile& file,
                                                              const SourceOverridesByPath* sourceOverridesByPath,
                                                              const SourceOverridesByHash* sourceOverridesByHash,
                                                              std::stop_token token = {});

    // Sets path to the new text (FF FE, UTF-16LE) when it differs from the
    // text read, or always when forced; returns the number of sets (0 or 1).
    static std::int32_t AddTextReplacement(ReplacementMap& map, const QString& path, const QString& readText,
                                           const QString& newText, bool force);

    // Every camera script but the character's, without its camera overrides.
    // Candidates are read bundle by bundle and set in index order.
    static std::int32_t AddCameraScriptZoomPatchesAsync(VuVereZaz::BundleIndex& index, ReplacementMap& map,
                                                        MinimapIconGame game, std::stop_token token = {});

    // Every marker object the tool owns gets valid content, whatever the
    // settings: run on every apply, before the generator. Reads no file.
    static std::int32_t AddSafetyMarkerReplacements(const VuVereZaz::BundleIndex& index,
                                                    const MinimapIconSettings& settings, ReplacementMap& map,
                                                    MinimapIconGame game);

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

    // --- Rarity markers and the character controller ---------------------------

    static constexpr std::u16string_view CharacterPath = u"metadata/characters/character.ot";

    // The active rarities, in the order normal, magic, rare, unique: those
    // whose icon has a value.
    static std::vector<RarityIconDefinition> GetActiveRarities(const MinimapIconSettings& settings, MinimapIconGame game);
    static void AddIfEnabled(std::vector<RarityIconDefinition>& list, std::optional<std::int32_t> icon,
                             const std::function<RarityIconDefinition(std::int32_t)>& factory);
    static RarityIconDefinition CreateNormalDefinition(std::int32_t icon);
    static RarityIconDefinition CreateMagicDefinition(std::int32_t icon);
    static RarityIconDefinition CreateRareDefinition(std::int32_t icon, MinimapIconGame game);
    static RarityIconDefinition CreateUniqueDefinition(std::int32_t icon);
    static bool IsRareMarkerPath(const QString& path);

    static std::vector<std::uint8_t> BuildMarkerContent(std::int32_t icon, MinimapIconGame game);
    static std::vector<std::uint8_t> BuildPoe1MarkerContent(std::int32_t icon);
    static std::vector<std::uint8_t> BuildPoe2MarkerContent(std::int32_t icon);
    static std::vector<std::uint8_t> BuildTrackerContent(std::int32_t rarityMask, const QString& followState,
                                                         const QString& groupVariable, const QString& markerVariable,
                                                         const QString& markerObjectPath, bool rareEffects);
    static QString BuildTrackerText(std::int32_t rarityMask, const QString& followState, const QString& groupVariable,
                                    const QString& markerVariable, const QString& markerObjectPath, bool rareEffects);
    // The client block the character gets: spawns one tracker per
    // definition and moves them to the character every 0.10 s.
    static QString BuildCharacterControllerBlock(const std::vector<RarityIconDefinition>& definitions);
    // The character script without any controller block of the tool, current or older.
    static QString Restore(const QString& text);
    static QString RemoveRarityControllerBlocks(const QString& text);

    static const QString& RareEnemyPreviewEffectsBlock();
    static const QString& CharacterControllerBlockWithMagicLegacy();
    static const QString& RareMonsterMarkerLegacyBlock();
    static const QString& Poe1MarkerTemplateText();
    static const QString& Poe2MarkerTemplateText();
    static const QString& TrackerTemplateText();
    static const QString& CharacterControllerTemplateText();

    // --- Camera zoom -----------------------------------------------------------

    static QString ApplyCameraZoom(const QString& text, const QString& zoom, MinimapIconGame game);
    static QString RemoveTwCameraZoom(const QString& text);
    static QString ApplyPoe1CameraZoom(const QString& text, const QString& zoom);
    static QString ApplyPoe2CameraZoom(const QString& text, const QString& zoom);
    // "metadata/…" ending in ".ot" or ".ao", ASCII letters in any case.
    static bool IsCameraScriptPath(std::string_view path);
    static QString ForceCameraZoom(const QString& text, MinimapIconGame game);
    // Whether the edition's camera pattern finds a call in the text.
    static bool HasCameraOverride(const QString& text, MinimapIconGame game);

    // --- Script blocks ---------------------------------------------------------

    // The '}' closing the '{' at open, counting braces only (quotes and
    // comments are not special); -1 when it never closes or open is past the end.
    static qsizetype FindMatchingBrace(QStringView text, qsizetype open);
    // The first line, at any depth, that begins with the name (after white
    // space) followed by '{', with its matching brace.
    static std::optional<ComponentBlock> FindComponentBlock(const QString& text, const QString& name);

    // --- Custom marker injection ---------------------------------------------------
    // Each returns the new text and, where the caller carries on in the same
    // block, that block's new closing index. Nothing raises on a text that
    // lacks what is looked for: the named fallbacks apply.

    using TextAndClose = std::pair<QString, qsizetype>;

    static TextAndClose InjectLifeEventStatement(const QString& text, qsizetype blockOpen, qsizetype blockClose,
                                                 const QString& eventName, const QString& statement);
    static QString BuildCustomCleanupComponentBlock(const QString& componentName, const ScriptEventList& events);
    static TextAndClose InjectClientComponentEventStatements(const QString& text, qsizetype clientOpen,
                                                             qsizetype clientClose, const QString& componentName,
                                                             const ScriptEventList& events);
    static bool HasClientLifeBlock(const QString& text, qsizetype clientOpen, qsizetype clientClose);
    static TextAndClose InjectConstructionStatements(const QString& text, qsizetype clientOpen, qsizetype clientClose,
                                                     const QString& statements);
    static TextAndClose InjectLifeStatements(const QString& text, qsizetype clientOpen, qsizetype clientClose,
                                             const QString& path);
    static TextAndClose InjectCustomCleanupStatements(const QString& text, qsizetype clientOpen, qsizetype clientClose,
                                                      const QString& path, bool insideLife);
    static QString InjectCustomObjectControllerBlock(const QString& text, const QString& path);
    static bool ShouldUseInheritedDeepwaterTransitionableCleanup(const QString& text, const QString& path);
    static bool ShouldUseNativeCustomMinimapIcon(const MinimapIconCustomMarker& marker, const QString& targetPath,
                                                 const QString& text);
    static QString ApplyNativeCustomMinimapIcon(const QString& text, std::int32_t icon);
    static QString InjectNativeMinimapIconCleanup(const QString& text, const QString& path);
    // Removes one component of the client block; the name matches as a whole word.
    static QString RemoveClientComponentBlock(const QString& text, const QString& componentName);
    static QString InjectGlobalComponentEventStatements(const QString& text, const QString& componentName,
                                                        const ScriptEventList& events);
    static QString BuildGlobalComponentBlock(const QString& componentName, const ScriptEventList& events);

    // --- Deepwater and Delve special objects -------------------------------------

    static constexpr std::u16string_view Poe1DeepwaterInteractableObjectBasePath =
        u"metadata/terrain/leagues/deepwater/objects/deepwaterinteractableobjectbase.ot";

    static bool HasPoe1DeepwaterCustomMarkers(const MinimapIconSettings& settings);
    static QString BuildPoe1DeepwaterInheritedBaseCleanupStatement(const MinimapIconSettings& settings);
    static QString RemovePoe1DeepwaterInteractableObjectBaseCleanup(const QString& text, const QString& statement);
    static QString ProcessPoe1DeepwaterInteractableObjectBaseContent(const QString& text,
                                                                     const MinimapIconSettings& settings);
    static QString CommentPoe1BottledItemDropDelay(const QString& text, const QString& path);
    static std::vector<std::uint8_t> BuildPoe1VirtualDelveChestContent(const QString& path);
    static QString BuildPoe1VirtualDelveChestText(const QString& path);
    static QString BuildPoe1VirtualDelveOpenCleanupBlock(const QString& path);
    // Whether a path from the settings may name a new archive file: no empty,
    // "." or ".." segment and no control character.
    static bool IsPlainGamePath(const QString& path);

    // --- Chests and minimap-icon tables ----------------------------------------------
    // All offsets are 64-bit and every read is checked against the bytes first.

    static constexpr std::string_view ChestsDataPath = "data/chests.datc64";
    static constexpr std::string_view MinimapIconsDataPath = "data/minimapicons.datc64";
    static constexpr std::int64_t ChestsIdOffset = 0;
    static constexpr std::int64_t ChestsMinimapIconOffset = 203;
    static constexpr std::int64_t DatForeignRowLength = 16;

    using ChestMarkerMap =
        std::unordered_map<QString, MinimapIconCustomMarker, OrdinalIgnoreCaseHash, OrdinalIgnoreCaseEqual>;

    // Writes the Deepwater base marker's icon into the chest rows of its
    // reward ids; true when the patched table was put into the map.
    static bool AddPoe1ChestsDatMinimapIconPatchesAsync(VuVereZaz::BundleIndex& index, ReplacementMap& map,
                                                        const std::vector<MinimapIconCustomMarker>& markers,
                                                        std::stop_token token = {});
    static std::int32_t GetMinimapIconRowCountAsync(VuVereZaz::BundleIndex& index, std::stop_token token = {});
    static ChestMarkerMap BuildPoe1ChestsDatCustomMarkers(const std::vector<MinimapIconCustomMarker>& markers,
                                                          std::int32_t minimapIconRowCount);
    // A patched copy, or nothing when no row changes or the layout is not
    // recognised. A string offset with its top bit set (other than the null
    // mark) fails with TwError Overflow naming the table and the row.
    static std::optional<std::vector<std::uint8_t>> PatchPoe1ChestsDat(std::span<const std::uint8_t> bytes,
                                                                       const ChestMarkerMap& markers);
    static std::optional<DatFileLayout> TryReadDatFileLayout(std::span<const std::uint8_t> bytes);
    static std::int64_t FindDatVariableDataBoundary(std::span<const std::uint8_t> afterRowCount, std::int32_t rowCount);
    static QString ReadDatString(std::span<const std::uint8_t> bytes, std::int64_t fieldOffset,
                                 std::int64_t variableDataStart, std::string_view table = {}, std::int64_t row = -1);
    static bool DatForeignRowEquals(std::span<const std::uint8_t> bytes, std::int64_t fieldOffset, std::int32_t row);
    static void WriteDatForeignRow(std::span<std::uint8_t> bytes, std::int64_t fieldOffset, std::int32_t row);

    // --- Second-edition exclusions ---------------------------------------------------

    static std::int32_t AddPoe2GlobalMarkerSkipExclusionsAsync(VuVereZaz::BundleIndex& index, ReplacementMap& map,
                                                               const SourceOverridesByPath* sourceOverridesByPath,
                                                               const SourceOverridesByHash* sourceOverridesByHash,
                                                               std::stop_token token = {});
    static QString InjectPoe2GlobalMarkerSkipEvents(const QString& text);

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

}  // namespace tw
