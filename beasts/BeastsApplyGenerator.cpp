/*
 * Joins the generator interface to the static functions of BeastsLocalGenerator, with no state of
 * its own. Each call loads its own settings, so a save between the two calls reaches only the
 * second one.
 */
#include "beasts/BeastsApplyGenerator.h"

#include "beasts/BeastSettingsStore.h"
#include "beasts/BeastsLocalGenerator.h"

namespace tw {

std::int32_t BeastsApplyGenerator::AddSafetyMarkerReplacements(VuVereZaz::BundleIndex& index, ReplacementMap& map) {
    return BeastsLocalGenerator::AddSafetyMarkerReplacements(index, BeastSettingsStore::Load(), map);
}

std::int32_t BeastsApplyGenerator::GenerateAsync(VuVereZaz::BundleIndex& index, ReplacementMap& map,
                                                 std::stop_token token) {
    return BeastsLocalGenerator::GenerateAsync(index, BeastSettingsStore::Load(), map, std::move(token));
}

std::shared_ptr<IBeastsLocalGenerator> MakeBeastsLocalGenerator() { return std::make_shared<BeastsApplyGenerator>(); }

}  // namespace tw
