// The apply run's seams to the minimap-icons and beasts generators. Each
// implementation loads its own settings (the first edition's minimap-icon
// settings, the beast settings), so the engine never sees their types. The
// engine holds one of each, given at construction; until the generators
// exist, the stand-ins below put nothing and return 0. Called on the apply
// run's task while it holds the session alone.
#pragma once

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>

#include "engine/ReplacementMap.h"

namespace VuVereZaz {
class BundleIndex;
}

namespace tw {

class IMinimapIconsLocalGenerator {
public:
    virtual ~IMinimapIconsLocalGenerator() = default;
    // Puts valid content for every marker object the tool owns into map,
    // replacing entries of the same path; how many it put.
    virtual std::int32_t AddSafetyMarkerReplacements(VuVereZaz::BundleIndex& index, ReplacementMap& map) = 0;
    // Builds the minimap-icon patches, the camera-script zoom edit among them
    // (cameraZoomValue: the zoom step's factor as text), into output; how many it put.
    virtual std::int32_t GenerateAsync(VuVereZaz::BundleIndex& index, ReplacementMap& output,
                                       const std::string& cameraZoomValue, std::stop_token token) = 0;
};

class IBeastsLocalGenerator {
public:
    virtual ~IBeastsLocalGenerator() = default;
    virtual std::int32_t AddSafetyMarkerReplacements(VuVereZaz::BundleIndex& index, ReplacementMap& map) = 0;
    // The beast marker and effect patches into map; how many it put.
    virtual std::int32_t GenerateAsync(VuVereZaz::BundleIndex& index, ReplacementMap& map,
                                       std::stop_token token) = 0;
};

class NoMinimapIconsLocalGenerator final : public IMinimapIconsLocalGenerator {
public:
    std::int32_t AddSafetyMarkerReplacements(VuVereZaz::BundleIndex&, ReplacementMap&) override { return 0; }
    std::int32_t GenerateAsync(VuVereZaz::BundleIndex&, ReplacementMap&, const std::string&,
                               std::stop_token) override {
        return 0;
    }
};

class NoBeastsLocalGenerator final : public IBeastsLocalGenerator {
public:
    std::int32_t AddSafetyMarkerReplacements(VuVereZaz::BundleIndex&, ReplacementMap&) override { return 0; }
    std::int32_t GenerateAsync(VuVereZaz::BundleIndex&, ReplacementMap&, std::stop_token) override { return 0; }
};

}  // namespace tw
