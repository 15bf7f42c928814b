// The generator's entry point: the steps in their order, each file read,
// changed and set before the next one is read.
#include "minimapicons/MinimapIconsLocalGenerator.h"

#include "common/gametext/GameTextEncoding.h"
#include "common/gametext/Utf16Bom.h"
#include "core/base/AsciiCase.h"
#include "core/base/TwError.h"
#include "core/index/BundleIndex.h"
#include "minimapicons/MinimapIconSettingsStore.h"

#include <algorithm>
#include <cstring>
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

    // Each slot is written by the one handler call for its file.
    std::vector<std::optional<std::vector<std::uint8_t>>> patched(candidates.size());
    index.ReadFilesGroupedByBundleAsync(
        candidates,
        [&](const VuVereZaz::BundleFile& file, std::span<const std::uint8_t> content, std::stop_token) {
            if (!MayHoldCameraCall(content)) return;
            const QString text = DecodeText(content);
            if (!HasCameraOverride(text, game)) return;
            const QString forced = ForceCameraZoom(text, game);
            if (forced != text) patched[slotOf.at(&file)] = EncodeUtf16Bom(forced);
        },
        {}, 4, token);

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

    const std::vector<MinimapIconCustomMarker> markers = GetCustomMarkers(settings);
    std::vector<MinimapIconCustomMarker> enabled;
    std::copy_if(markers.begin(), markers.end(), std::back_inserter(enabled),
                 [](const MinimapIconCustomMarker& m) { return m.Enabled; });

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
    return count;
}

}  // namespace tw
