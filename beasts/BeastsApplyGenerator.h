// The beasts generator as the apply run calls it: each call loads the beast
// settings from the store first, so an apply always uses what was saved last.
#pragma once

#include <memory>

#include "engine/LocalGenerators.h"

namespace tw {

class BeastsApplyGenerator final : public IBeastsLocalGenerator {
public:
    std::int32_t AddSafetyMarkerReplacements(VuVereZaz::BundleIndex& index, ReplacementMap& map) override;
    std::int32_t GenerateAsync(VuVereZaz::BundleIndex& index, ReplacementMap& map, std::stop_token token) override;
};

std::shared_ptr<IBeastsLocalGenerator> MakeBeastsLocalGenerator();

}  // namespace tw
