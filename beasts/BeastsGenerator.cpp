// The two entry points of the beasts generator: the beasts apply and the
// marker safety step of every apply.
#include <QStringList>

#include <algorithm>

#include <unordered_map>

#include "beasts/BeastEffectPacks.h"
#include "beasts/BeastScriptBlocks.h"
#include "beasts/BeastSettingsStore.h"
#include "beasts/BeastTextEncoding.h"
#include "beasts/BeastsLocalGenerator.h"
#include "common/gamescript/ScriptTemplate.h"
#include "common/gametext/GameTextEncoding.h"
#include "common/gametext/GameTextHelpers.h"
#include "common/gametext/Utf16Bom.h"
#include "common/strings/OrdinalIgnoreCase.h"
#include "core/base/AsciiCase.h"
#include "core/base/TwError.h"
#include "core/index/BundleIndex.h"

namespace tw {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes of a path, or nothing when the index has no bundle file there.
std::optional<Bytes> ReadPath(VuVereZaz::BundleIndex& index, const QString& path, const std::stop_token& token) {
    VuVereZaz::ThrowIfCancelled(token);
    const VuVereZaz::BundleFile* file = index.TryGetFile(path.toStdString());
    if (file == nullptr) return std::nullopt;
    return index.ReadFileBytesAsync(*file, token);
}

// Removes earlier output from a script; true when it had any.
bool CleanScript(VuVereZaz::BundleIndex& index, const QString& path, ReplacementMap& map, const std::stop_token& token) {
    const std::optional<Bytes> bytes = ReadPath(index, path, token);
    if (!bytes) return false;
    const QString text = DecodeText(*bytes);
    const QString cleaned = BeastScriptBlocks::RemoveKnownMarkerBlocks(text);
    if (cleaned == text) return false;
    map.Set(path.toStdString(), EncodeLikeOriginal(*bytes, TrimEnd(cleaned)));
    return true;
}

constexpr BeastTier kTiersInOrder[] = {BeastTier::Red,     BeastTier::Magenta, BeastTier::Lime,  BeastTier::Black,
                                       BeastTier::Crimson, BeastTier::Cyan,    BeastTier::White, BeastTier::Yellow};

}  // namespace

const QString& BeastsLocalGenerator::MarkerObjectTemplate() {
    static const QString text = ScriptTemplate(uR"(version 3
extends "Metadata/MiscellaneousObjects/MissionMarker"

MinimapIcon
{
→icon = __ICON__
→view_distance = "9999"
}

client
{
→BaseEvents
→{
→→on_delete = { HideMinimapIcon(); }
→}
})");
    return text;
}

std::vector<std::uint8_t> BeastsLocalGenerator::BuildTierMarkerContent(std::int32_t icon) {
    return BuildUtf16Bom(QString(MarkerObjectTemplate()).replace(u"__ICON__"_qs, QString::number(icon)));
}

bool BeastsLocalGenerator::IsTwOwnedBeastMarkerPath(std::string_view path) {
    // The safety step asks this of every path of the index (a million), so
    // ASCII paths, all of the game's, are checked in place without a copy;
    // measured in beasts_bench. Other paths take the general rule below.
    const bool ascii = std::all_of(path.begin(), path.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
    if (ascii) {
        const auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
        const auto isSlash = [](char c) { return c == '/' || c == '\\'; };
        std::size_t begin = 0;
        std::size_t end = path.size();
        while (begin < end && isSpace(path[begin])) ++begin;
        while (end > begin && isSpace(path[end - 1])) --end;
        while (begin < end && isSlash(path[begin])) ++begin;
        while (end > begin && isSlash(path[end - 1])) --end;
        const std::string_view text = path.substr(begin, end - begin);
        const auto same = [](std::string_view part, std::string_view expected) {
            for (std::size_t i = 0; i < part.size(); ++i) {
                const char c = part[i] == '\\' ? '/' : part[i];
                if (VuVereZaz::AsciiLower(c) != expected[i]) return false;
            }
            return true;
        };
        const auto startsWith = [&](std::string_view prefix) {
            return text.size() >= prefix.size() && same(text.substr(0, prefix.size()), prefix);
        };
        const auto endsWith = [&](std::string_view suffix) {
            return text.size() >= suffix.size() && same(text.substr(text.size() - suffix.size()), suffix);
        };
        return (startsWith("metadata/miscellaneousobjects/twbeasts") && endsWith("minimapmarker.ot")) ||
               (startsWith("metadata/miscellaneousobjects/tw_beast_marker_") && endsWith(".ot"));
    }
    QString text = QString::fromUtf8(path.data(), qsizetype(path.size()));
    text.replace(u'\\', u'/');
    text = text.trimmed();
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u'/') ++begin;
    while (end > begin && text[end - 1] == u'/') --end;
    const QStringView normalized = QStringView(text).mid(begin, end - begin);
    return (StartsWithOrdinalIgnoreCase(normalized, u"metadata/miscellaneousobjects/twbeasts") &&
            EndsWithOrdinalIgnoreCase(normalized, u"minimapmarker.ot")) ||
           (StartsWithOrdinalIgnoreCase(normalized, u"metadata/miscellaneousobjects/tw_beast_marker_") &&
            EndsWithOrdinalIgnoreCase(normalized, u".ot"));
}

std::int32_t BeastsLocalGenerator::GenerateAsync(VuVereZaz::BundleIndex& index, const BeastSettings& settings,
                                                 ReplacementMap& map, std::stop_token token) {
    std::int32_t count = 0;
    const BeastTargetAppearanceMap appearances = BeastSettingsStore::BuildTargetAppearances(settings);

    // Clone sources of the effect packs.
    BeastCloneSources sources;
    for (const QString& path : BeastEffectPacks::OriginalSuperChargeCloneSourcePaths())
        if (std::optional<Bytes> bytes = ReadPath(index, path, token)) sources[path] = std::move(*bytes);

    // Scripts no beast shows now lose earlier output: the retired targets,
    // then every target of every definition without an appearance (so an
    // unticked beast loses its block at the next apply), each path once.
    PathSet cleaned;
    for (const QString& path : RetiredUnsafeTargetPaths()) {
        if (appearances.Contains(path) || !cleaned.Insert(path.toStdString())) continue;
        if (CleanScript(index, path, map, token)) ++count;
    }
    for (const BeastDefinition& definition : BeastSettingsStore::BuildDefinitions(settings)) {
        for (const QString& path : definition.TargetPaths) {
            if (appearances.Contains(path) || !cleaned.Insert(path.toStdString())) continue;
            if (CleanScript(index, path, map, token)) ++count;
        }
    }

    // One recoloured effect pack per tier whose sources exist.
    BeastTierSet available;
    for (BeastTier tier : kTiersInOrder) {
        BeastEffectFiles files;
        if (!BeastEffectPacks::TryBuildSuperChargeVariant(settings, tier, BuildTierId(tier), sources, files)) continue;
        for (auto& [path, bytes] : files) map.Set(path.toStdString(), std::move(bytes));
        available.insert(tier);
        count += static_cast<std::int32_t>(files.size());
    }

    // The enabled beasts' scripts.
    for (const auto& [path, appearance] : appearances) {
        const std::optional<Bytes> bytes = ReadPath(index, path, token);
        if (!bytes) continue;
        const QString patched = BeastScriptBlocks::BuildPatchedContent(DecodeText(*bytes), appearance, available);
        map.Set(path.toStdString(), EncodeLikeOriginal(*bytes, patched));
        ++count;
    }

    // One marker object per enabled beast, with the icon of its first appearance.
    QStringList done;
    for (const auto& [path, appearance] : appearances) {
        if (done.contains(appearance.BeastId, Qt::CaseSensitive)) continue;
        done << appearance.BeastId;
        map.Set(BuildBeastMarkerPath(appearance.BeastId).toStdString(), BuildTierMarkerContent(appearance.Icon));
        ++count;
    }
    return count;
}

std::int32_t BeastsLocalGenerator::AddSafetyMarkerReplacements(VuVereZaz::BundleIndex& index,
                                                               const BeastSettings& settings, ReplacementMap& map) {
    std::int32_t count = 0;
    // The icon each marker should show: its tier's, or its enabled beast's.
    std::unordered_map<QString, std::int32_t, OrdinalIgnoreCaseHash, OrdinalIgnoreCaseEqual> icons;
    for (BeastTier tier : kTiersInOrder) {
        const std::int32_t icon = BeastSettingsStore::GetTierIcon(settings, tier);
        icons.emplace(BuildTierMarkerPath(tier), icon);
        map.Set(BuildTierMarkerPath(tier).toStdString(), BuildTierMarkerContent(icon));
        ++count;
    }
    for (const auto& [path, appearance] : BeastSettingsStore::BuildTargetAppearances(settings))
        icons.emplace(BuildBeastMarkerPath(appearance.BeastId), appearance.Icon);

    for (const auto& path : index.FilePaths()) {
        const std::string_view text(path);
        if (!IsTwOwnedBeastMarkerPath(text)) continue;
        const auto known = icons.find(QString::fromUtf8(text.data(), qsizetype(text.size())));
        map.Set(text, BuildTierMarkerContent(known != icons.end() ? known->second : BeastSettingsStore::DefaultIcon));
        ++count;
    }
    return count;
}

}  // namespace tw
