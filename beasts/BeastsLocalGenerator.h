// The beasts generator and the built-in catalogue it patches: thirty of the
// game's beasts with the object scripts that spawn them, and the scripts that
// earlier versions patched and that are now only cleaned. The tables are
// built once and safe to share between threads.
//
// The generator reads game files through the open bundle index, one at a
// time, and only sets entries of the apply run's replacement map; it never
// writes to the archive. Both entry points block on the reads and run on the
// apply run's background task. A read failure (damaged bundle, failed
// decompression) ends the call; entries set before it stay in the map.
#pragma once

#include <QString>

#include <cstdint>
#include <stop_token>
#include <string_view>
#include <vector>

#include "beasts/BeastSettings.h"
#include "engine/ReplacementMap.h"

namespace VuVereZaz {
class BundleIndex;
}

namespace tw {

class BeastsLocalGenerator {
public:
    BeastsLocalGenerator() = delete;

    // Patches the enabled beasts' scripts, writes the tier effect packs and the
    // beasts' marker objects, and cleans scripts no beast shows now. Returns
    // the number of map entries set.
    static std::int32_t GenerateAsync(VuVereZaz::BundleIndex& index, const BeastSettings& settings,
                                      ReplacementMap& localEntriesByPath, std::stop_token token = {});
    // On every apply: every marker object of the generator that scripts of
    // earlier runs may spawn gets valid content with the icon it should show.
    static std::int32_t AddSafetyMarkerReplacements(VuVereZaz::BundleIndex& index, const BeastSettings& settings,
                                                    ReplacementMap& localEntriesByPath);

    // A marker object file of this generator, of any version.
    static bool IsTwOwnedBeastMarkerPath(std::string_view path);
    // A marker object's file: UTF-16LE with the mark, showing the icon.
    static std::vector<std::uint8_t> BuildTierMarkerContent(std::int32_t icon);
    static const QString& MarkerObjectTemplate();

    // In catalogue order, which is the default ranking; none is custom.
    static const std::vector<BeastDefinition>& DefaultDefinitions();
    static const std::vector<QString>& RetiredUnsafeTargetPaths();

    // Marker ids: the beast id in lower case with each run of other characters
    // than a-z and 0-9 turned into one "_"; custom beasts, and ids longer than
    // 32 characters, get "custom_" and 12 hex digits of the SHA-256 of the
    // lower-cased id.
    static QString BuildMarkerId(const QString& beastId);
    // "red", "magenta", …
    static QString BuildTierId(BeastTier tier);
    // "metadata/miscellaneousobjects/tw_beast_marker_<id>.ot"
    static QString BuildBeastMarkerPath(const QString& beastId);
    static QString BuildTierMarkerPath(BeastTier tier);
    // The name SpawnObject takes: the marker path without ".ot".
    static QString BuildBeastMarkerObjectPath(const QString& beastId);
    // "tw_beast_marker_<id>", the monster's variable holding its marker.
    static QString BuildBeastMarkerVariable(const QString& beastId);
    // "tw_beast_marker_<id>_follow"
    static QString BuildBeastMarkerFollowState(const QString& beastId);
};

}  // namespace tw
