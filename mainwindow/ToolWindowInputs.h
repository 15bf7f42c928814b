// What the minimap-icon and beast configuration windows are given from the
// open archive: every object-script path (".ot") and the minimap icon atlas.
// Reads run on a worker while holding the session shared, so an apply or
// restore cannot change the index under them.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace VuVereZaz {
class BundleIndex;
class VuZuviRireZorariv;
}  // namespace VuVereZaz

namespace tw {

inline constexpr std::string_view kMinimapAtlasPath = "art/2dart/minimap/player.dds";

struct ToolWindowInputs {
    std::vector<std::string> Scripts;
    std::optional<std::vector<std::uint8_t>> Atlas;
};

// Every file path of the index with backslashes made forward slashes, kept
// when it ends in ".ot" (any case), sorted ordinally ignoring case.
std::vector<std::string> ListObjectScripts(const VuVereZaz::BundleIndex& index);

// The script list and the atlas bytes (none when the index lacks the file),
// read under the session's shared lock.
ToolWindowInputs ReadToolWindowInputs(VuVereZaz::VuZuviRireZorariv& session, std::stop_token token = {});

}  // namespace tw
