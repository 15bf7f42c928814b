// The check that bytes fetched as the game's unpatched index really are a
// bundle index, before any caller writes them into an archive: the patch CDN
// is an outside peer and its answer carries no digest to compare with.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "core/bundles/OodleCodec.h"

namespace VuVereZaz {

// Loads the bytes as a bundle index (paths included) without reading any
// bundle, and holds every bundle name to the bundle-name rules. Fails with an
// InvalidData failure "Downloaded restore index payload does not load as a
// bundle index." whose inner failure gives the reason as text (so that a
// garbage download is not mistaken for a broken game install).
void CheckOriginalIndexBytes(std::span<const std::uint8_t> indexBytes, std::shared_ptr<OodleCodec> codec);

}  // namespace VuVereZaz
