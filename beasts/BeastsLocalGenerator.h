// The beasts generator and the built-in catalogue it patches: thirty of the
// game's beasts with the object scripts that spawn them, and the scripts that
// earlier versions patched and that are now only cleaned. The tables are
// built once and safe to share between threads.
#pragma once

#include <QString>

#include <vector>

#include "beasts/BeastSettings.h"

namespace tw {

class BeastsLocalGenerator {
public:
    BeastsLocalGenerator() = delete;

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
