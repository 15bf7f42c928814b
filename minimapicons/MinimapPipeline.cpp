// The generator's entry point: the steps in their order, each file read,
// changed and set before the next one is read.
#include "minimapicons/MinimapIconsLocalGenerator.h"

#include "common/gamescript/SkipGlobalMarkerTexts.h"
#include "common/gametext/GameTextEncoding.h"
#include "common/gametext/Utf16Bom.h"
#include "core/base/AsciiCase.h"
#include "core/base/TwError.h"
#include "core/index/BundleIndex.h"
#include "minimapicons/MinimapIconSettingsStore.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <unordered_map>

namespace tw {

namespace {

using Gen = MinimapIconsLocalGenerator;

QString Str(std::u16string_view text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }

bool IsBlank(const std::optional<QString>& text) { return !text || text->trimmed().isEmpty(); }

// Every camera function name contains "Camera": a script without it in
// either encoding has no call and needs no decoding.
bool MayHoldCameraCall(std::span<const std::uint8_t> bytes) {
    static constexpr char ascii[] = "Camera";
    static constexpr char utf16[] = {'C', 0, 'a', 0, 'm', 0, 'e', 0, 'r', 0, 'a', 0};
    const auto* begin = reinterpret_cast<const char*>(bytes.data());
    const auto* end = begin + bytes.size();
    return std::search(begin, end, ascii, ascii + 6) != end || std::search(begin, end, utf16, utf16 + 12) != end;
}

// A file of the index, read through the overrides; nothing when the index lacks it.
struct ReadFile {
    const VuVereZaz::BundleFile* file = nullptr;
    QString text;
};

std::optional<ReadFile> Read(VuVereZaz::BundleIndex& index, const QString& path, const SourceOverridesByPath* byPath,
                             const SourceOverridesByHash* byHash, const std::stop_token& token) {
    const VuVereZaz::BundleFile* file = index.TryGetFile(path.toStdString());
    if (!file) return std::nullopt;
    return ReadFile{file, DecodeText(Gen::ReadBundleFileBytesAsync(index, *file, byPath, byHash, token))};
}

QString Removed(QString text, const QString& piece) {
    if (!piece.isEmpty()) text.replace(piece, QString());
    return text;
}

// Takes the tool's earlier output for marker P out of one target script.
QString CleanTarget(const QString& read, const QString& p) {
    const QString chestTexts[] = {Gen::BuildLegacyCustomChestCleanupBody(p), Gen::BuildCustomChestCleanupBody(read, p, false),
                                  Gen::BuildCustomChestCleanupBody(read, p, true)};
    QString text = read;
    // Whole blocks before the bodies they begin with. The construction
    // statements that the injection put into the target's own events go
    // too (the alive-wrapped form holds the plain one), or every apply would
    // add another copy and a switched-off marker would keep spawning.
    for (const QString& piece : {Gen::BuildCustomObjectControllerBlock(p, true), Gen::BuildCustomObjectControllerBlock(p, false),
                                 Gen::BuildLegacyCustomObjectControllerBody(p, true),
                                 Gen::BuildLegacyCustomObjectControllerBody(p, false), Gen::BuildCustomObjectControllerBody(p),
                                 Gen::BuildCustomConstructionStatements(p, true),
                                 Gen::BuildCustomConstructionStatements(p, false), BuildSkipGlobalMarkerBlock()})
        text = Removed(text, piece);
    text = TrimEnd(text);
    for (const QString& piece : chestTexts) {
        if (piece.isEmpty()) continue;
        text = TrimEnd(Removed(text, piece));
    }
    // The permanent statement ends with the life statement, so it goes first.
    for (const QString& piece : {Gen::BuildCustomPermanentDeleteStatement(p), Gen::BuildCustomLifeDeleteStatement(p),
                                 Gen::BuildCustomTemporaryDeleteStatement(p), Gen::BuildLegacyCustomLifeDeleteStatement(p)})
        text = Removed(text, piece);
    for (const char16_t* component : {u"Chest", u"InteractionAction", u"Transitionable"})
        text = Gen::RemoveClientComponentBlock(text, QString::fromUtf16(component));
    text = Gen::RemoveGeneratedStateCleanupEvents(text);
    text = Gen::RemoveGeneratedInteractionCleanupEvents(text);
    text = Gen::RemoveLegacySpawnedDeadCustomDelete(text);
    return Gen::RemoveLegacyCustomMarkerDeleteStatements(text);
}

}  // namespace

std::vector<std::uint8_t> Gen::ReadBundleFileBytesAsync(VuVereZaz::BundleIndex& index, const VuVereZaz::BundleFile& file,
                                                        const SourceOverridesByPath* byPath,
                                                        const SourceOverridesByHash* byHash, std::stop_token token) {
    if (byPath) {
        const std::string_view path = file.Path();
        const auto found =
            byPath->find(MinimapIconSettingsStore::NormalizePath(QString::fromUtf8(path.data(), qsizetype(path.size()))));
        if (found != byPath->end()) return found->second;
    }
    if (byHash) {
        const auto found = byHash->find(file.PathHash);
        if (found != byHash->end()) return found->second;
    }
    return index.ReadFileBytesAsync(file, token);
}

std::int32_t Gen::AddTextReplacement(ReplacementMap& map, const QString& path, const QString& readText,
                                     const QString& newText, bool force) {
    if (!force && newText == readText) return 0;
    map.Set(path.toStdString(), EncodeUtf16Bom(newText));
    return 1;
}

std::int32_t Gen::AddCameraScriptZoomPatchesAsync(VuVereZaz::BundleIndex& index, ReplacementMap& map,
                                                  MinimapIconGame game, std::stop_token token) {
    std::vector<const VuVereZaz::BundleFile*> candidates;
    for (const std::string_view path : index.FilePaths()) {
        if (!IsCameraScriptPath(path) || VuVereZaz::AsciiEqualsIgnoreCase(path, "metadata/characters/character.ot"))
            continue;
        if (const VuVereZaz::BundleFile* file = index.TryGetFile(path)) candidates.push_back(file);
    }
    std::unordered_map<const VuVereZaz::BundleFile*, std::size_t> slotOf;
    slotOf.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) slotOf.emplace(candidates[i], i);

    // Each slot is written by the one handler call for its file, so bundles
    // may decode on several threads; the map is set afterwards, in index
    // order. Decoding dominates: about 0.4 ms a bundle on one thread, and a
    // game holds some 14,000 bundles with scripts (bench/minimap_bench).
    std::vector<std::optional<std::vector<std::uint8_t>>> patched(candidates.size());
    const std::int32_t threads = std::int32_t(std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
    index.ReadFilesGroupedByBundleAsync(
        candidates,
        [&](const VuVereZaz::BundleFile& file, std::span<const std::uint8_t> content, std::stop_token) {
            if (!MayHoldCameraCall(content)) return;
            const QString text = DecodeText(content);
            if (!HasCameraOverride(text, game)) return;
            const QString forced = ForceCameraZoom(text, game);
            if (forced != text) patched[slotOf.at(&file)] = EncodeUtf16Bom(forced);
        },
        {}, threads, token);

    std::int32_t count = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!patched[i]) continue;
        map.Set(candidates[i]->Path(), std::move(*patched[i]));
        ++count;
    }
    return count;
}

std::int32_t Gen::GenerateAsync(VuVereZaz::BundleIndex& index, const MinimapIconSettings& settings,
                                ReplacementMap& map, MinimapIconGame game,
                                const std::optional<QString>& cameraZoomValue, const SourceOverridesByPath* byPath,
                                const SourceOverridesByHash* byHash, std::stop_token token) {
    std::int32_t count = 0;
    const bool zoom = !IsBlank(cameraZoomValue);
    const std::vector<RarityIconDefinition> rarities = GetActiveRarities(settings, game);

    // The character script: earlier blocks out, the zoom and the controller in.
    if (const VuVereZaz::BundleFile* character = index.TryGetFile("metadata/characters/character.ot")) {
        const QString read = DecodeText(ReadBundleFileBytesAsync(index, *character, byPath, byHash, token));
        QString text = Restore(read);
        if (zoom) {
            text = RemoveTwCameraZoom(text);
            text = game == MinimapIconGame::Poe2 ? ApplyPoe2CameraZoom(text, *cameraZoomValue)
                                                 : ApplyPoe1CameraZoom(text, *cameraZoomValue);
        }
        if (!rarities.empty()) text = TrimEnd(text) + BuildCharacterControllerBlock(rarities);
        count += AddTextReplacement(map, Str(CharacterPath), read, text, !rarities.empty());
    }
    VuVereZaz::ThrowIfCancelled(token);

    if (zoom && game != MinimapIconGame::Poe2) count += AddCameraScriptZoomPatchesAsync(index, map, game, token);

    // The Deepwater base only loses what earlier versions wrote into it.
    if (game == MinimapIconGame::Poe1 && HasPoe1DeepwaterCustomMarkers(settings)) {
        if (const auto base = Read(index, Str(Poe1DeepwaterInteractableObjectBasePath), byPath, byHash, token)) {
            const QString statement = BuildPoe1DeepwaterInheritedBaseCleanupStatement(settings);
            const QString text = statement.trimmed().isEmpty()
                                     ? base->text
                                     : RemovePoe1DeepwaterInteractableObjectBaseCleanup(base->text, statement);
            count += AddTextReplacement(map, Str(Poe1DeepwaterInteractableObjectBasePath), base->text, text, false);
        }
    }

    const std::vector<MinimapIconCustomMarker> markers = GetCustomMarkers(settings);
    std::vector<MinimapIconCustomMarker> enabled;
    std::copy_if(markers.begin(), markers.end(), std::back_inserter(enabled),
                 [](const MinimapIconCustomMarker& m) { return m.Enabled; });

    // Every target of every marker, enabled or not, is cleaned; enabled
    // markers then inject. Each visit reads the archive, never the map.
    for (const MinimapIconCustomMarker& marker : markers) {
        const QString& p = *marker.Path;
        for (const QString& target : EnumerateCustomTargetPaths(p)) {
            VuVereZaz::ThrowIfCancelled(token);
            const auto read = Read(index, target, byPath, byHash, token);
            if (!read) continue;
            QString text = CleanTarget(read->text, p);
            if (marker.Enabled) {
                text = CommentPoe1BottledItemDropDelay(text, p);
                if (ShouldUseNativeCustomMinimapIcon(marker, target, text))
                    text = InjectNativeMinimapIconCleanup(ApplyNativeCustomMinimapIcon(text, marker.Icon), p);
                else
                    text = InjectCustomObjectControllerBlock(text, p);
            }
            const std::string_view stored = read->file->Path();
            count += AddTextReplacement(map, QString::fromUtf8(stored.data(), qsizetype(stored.size())), read->text,
                                        text, false);
        }
    }

    if (game == MinimapIconGame::Poe2)
        count += AddPoe2GlobalMarkerSkipExclusionsAsync(index, map, byPath, byHash, token);

    for (const RarityIconDefinition& d : rarities) {
        map.Set(d.MarkerPath.toStdString(), BuildMarkerContent(d.Icon, game));
        const bool rareEffects = game == MinimapIconGame::Poe1 && IsRareMarkerPath(d.MarkerPath);
        map.Set(d.TrackerPath.toStdString(), BuildTrackerContent(d.RarityMask, d.FollowState, d.GroupVariable,
                                                                 d.MarkerVariable, d.MarkerObjectPath, rareEffects));
        count += 2;
    }

    for (const MinimapIconCustomMarker& m : enabled) {
        if (game == MinimapIconGame::Poe1 && IsPoe1VirtualDelveChestCustomMarker(*m.Path)) continue;
        map.Set(BuildCustomMarkerPath(*m.Path).toStdString(), BuildCustomMarkerContent(m.Icon, game));
        ++count;
    }

    // Virtual Delve chests get an object of their own per target. The path
    // comes from the hand-editable settings and becomes a new archive file,
    // so only plain game paths are written.
    if (game == MinimapIconGame::Poe1) {
        for (const MinimapIconCustomMarker& m : enabled) {
            if (!IsPoe1VirtualDelveChestCustomMarker(*m.Path)) continue;
            PathSet written;
            for (const QString& target : EnumerateCustomTargetPaths(*m.Path)) {
                if (!IsPoe1VirtualDelveChestCustomMarker(target) || !IsPlainGamePath(target)) continue;
                if (!written.Insert(target.toStdString())) continue;
                map.Set(BuildCustomMarkerPath(target).toStdString(), BuildCustomMarkerContent(m.Icon, game));
                map.Set((target + QStringLiteral(".ot")).toStdString(), BuildPoe1VirtualDelveChestContent(target));
                count += 2;
            }
        }
    }
    if (game == MinimapIconGame::Poe1 && AddPoe1ChestsDatMinimapIconPatchesAsync(index, map, markers, token)) ++count;
    return count;
}

}  // namespace tw
