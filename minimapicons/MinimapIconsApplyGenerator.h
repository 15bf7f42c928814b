// The minimap-icons generator as the apply run's engine sees it: every call
// loads the first edition's settings from the settings store, so an edit
// saved in the editor counts at the next apply.
#pragma once

#include "engine/LocalGenerators.h"

namespace tw {

class MinimapIconsApplyGenerator final : public IMinimapIconsLocalGenerator {
public:
    std::int32_t AddSafetyMarkerReplacements(VuVereZaz::BundleIndex& index, ReplacementMap& map) override;
    // An empty zoom text means no zoom patch.
    std::int32_t GenerateAsync(VuVereZaz::BundleIndex& index, ReplacementMap& output, const std::string& cameraZoomValue,
                               std::stop_token token) override;
};

}  // namespace tw
