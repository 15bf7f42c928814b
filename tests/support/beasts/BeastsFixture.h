// A small game archive for the beasts generator: scripts of a few catalogue
// beasts in each text encoding the game uses (one with a "client" block of
// its own, one with its own "MinimapIcon"), a retired target holding an
// earlier version's block, the seven flask effect sources, and marker objects
// of earlier applies. Both archive forms come from the one builder.
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "beasts/BeastTextEncoding.h"
#include "tests/support/BundleIndexBuilder.h"

namespace twtest::beasts {

// Script paths of the fixture (all catalogue paths).
inline const std::string kMorriganScript = "metadata/monsters/leagueazmeri/gullgoliath/gullgoliathbeast.ot";  // UTF-16LE, mark, CR LF
inline const std::string kMatronScript = "metadata/monsters/leagueharvest/red/beasttier3.ot";                  // UTF-16LE, no mark
inline const std::string kMatronMemoryScript = "metadata/monsters/leagueharvest/red/beasttier3memoryline.ot";  // UTF-8, mark
inline const std::string kArachnidScript = "metadata/monsters/leaguebestiary/arachnids/spiderplaguebestiary.ot";  // own MinimapIcon
inline const std::string kCroakerScript = "metadata/monsters/leaguebestiary/amphibians/gemfrogbestiary.ot";      // own client
inline const std::string kHoundScript = "metadata/monsters/leagueharvest/red/hound.ot";                            // UTF-8
inline const std::string kSerpentScript = "metadata/monsters/snake/snakescorpion2.ot";  // retired, holds the legacy block

// Marker objects of earlier applies.
inline const std::string kOldTierMarker = "metadata/miscellaneousobjects/tw_beast_marker_red.ot";
inline const std::string kOldBeastMarker = "metadata/miscellaneousobjects/tw_beast_marker_black_morrigan.ot";
inline const std::string kOldUnusedMarker = "metadata/miscellaneousobjects/tw_beast_marker_craicic_squid.ot";
inline const std::string kLegacyMarker = "metadata/miscellaneousobjects/twbeastsredminimapmarker.ot";

// The decoded text of each fixture script, LF line ends.
QString ScriptText(const std::string& path);

// The seven flask sources: the effect pack in UTF-16LE with a mark and CR LF,
// the material of source 3 in UTF-8 with a mark, the rest plain UTF-8.
tw::BeastCloneSources FlaskSources();

// Every file above, scripts and markers in bundle "Folders/beasts", the flask
// sources in "Folders/flask" (left out when withFlask is false), and one
// unrelated file.
BundleIndexBuilder Builder(bool withFlask = true);

}  // namespace twtest::beasts
