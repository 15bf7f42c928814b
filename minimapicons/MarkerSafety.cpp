// Marker safety: scripts patched by earlier applies spawn the tool's marker
// objects by name, so every one of them gets valid content on every apply.
#include "minimapicons/MinimapIconsLocalGenerator.h"

#include "core/base/AsciiCase.h"
#include "core/index/BundleIndex.h"

#include <unordered_set>

namespace tw {

namespace {

using Gen = MinimapIconsLocalGenerator;

// Cheap test before the exact one: the index holds a million paths and only
// the tool's marker files contain this word.
bool MayBeOwnedMarkerPath(std::string_view path) {
    constexpr std::string_view word = "twcustomminimapmarker_";
    for (std::size_t at = path.find('_'); at != std::string_view::npos; at = path.find('_', at + 1))
        if (at + 1 >= word.size() && VuVereZaz::AsciiEqualsIgnoreCase(path.substr(at + 1 - word.size(), word.size()), word))
            return true;
    return false;
}

}  // namespace

std::int32_t Gen::AddSafetyMarkerReplacements(const VuVereZaz::BundleIndex& index,
                                              const MinimapIconSettings& settings, ReplacementMap& map,
                                              MinimapIconGame game) {
    const MinimapIconSettings defaults = MinimapIconSettings::DefaultFor(game);
    const MinimapIconSettings effective = settings.WithNormalIcon(settings.NormalIcon ? settings.NormalIcon : defaults.NormalIcon)
                                              .WithMagicIcon(settings.MagicIcon ? settings.MagicIcon : defaults.MagicIcon)
                                              .WithRareIcon(settings.RareIcon ? settings.RareIcon : defaults.RareIcon)
                                              .WithUniqueIcon(settings.UniqueIcon ? settings.UniqueIcon : defaults.UniqueIcon);
    std::int32_t count = 0;
    for (const RarityIconDefinition& d : GetActiveRarities(effective, game)) {
        map.Set(d.MarkerPath.toStdString(), BuildMarkerContent(d.Icon, game));
        ++count;
    }

    // A configured marker keeps its own icon: the owned-file pass below skips
    // what this one set, or a marker already in the index would show the
    // default icon on every apply without the minimap option.
    PathSet configured;
    for (const MinimapIconCustomMarker& marker : GetCustomMarkers(settings)) {
        const std::string path = BuildCustomMarkerPath(*marker.Path).toStdString();
        map.Set(path, BuildCustomMarkerContent(marker.Icon, game));
        configured.Insert(path);
        ++count;
    }

    const std::vector<std::uint8_t> fallback = BuildCustomMarkerContent(defaults.NormalIcon.value_or(196), game);
    for (const std::string_view path : index.FilePaths()) {
        if (!MayBeOwnedMarkerPath(path) || configured.Contains(path)) continue;
        if (!IsTwOwnedCustomMarkerPath(QString::fromUtf8(path.data(), qsizetype(path.size())))) continue;
        map.Set(path, fallback);
        ++count;
    }
    return count;
}

}  // namespace tw
