/*
 * Two thin adapters that add the Poe1 settings and game to the engine's arguments and return the
 * local generator's result unchanged. Each reads the settings itself, so a save between the two
 * calls is seen by the second only.
 */
#include "minimapicons/MinimapIconsApplyGenerator.h"

#include "minimapicons/MinimapIconSettingsStore.h"
#include "minimapicons/MinimapIconsLocalGenerator.h"

namespace tw {

std::int32_t MinimapIconsApplyGenerator::AddSafetyMarkerReplacements(VuVereZaz::BundleIndex& index,
                                                                     ReplacementMap& map) {
    return MinimapIconsLocalGenerator::AddSafetyMarkerReplacements(
        index, MinimapIconSettingsStore::Load(MinimapIconGame::Poe1), map, MinimapIconGame::Poe1);
}

std::int32_t MinimapIconsApplyGenerator::GenerateAsync(VuVereZaz::BundleIndex& index, ReplacementMap& output,
                                                       const std::string& cameraZoomValue, std::stop_token token) {
    // An optional holding an empty text would still count as set, so the empty text becomes
    // nullopt here.
    const std::optional<QString> zoom =
        cameraZoomValue.empty() ? std::nullopt : std::optional<QString>(QString::fromStdString(cameraZoomValue));
    return MinimapIconsLocalGenerator::GenerateAsync(index, MinimapIconSettingsStore::Load(MinimapIconGame::Poe1), output,
                                                     MinimapIconGame::Poe1, zoom, nullptr, nullptr, std::move(token));
}

}  // namespace tw
