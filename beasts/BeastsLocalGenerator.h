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
};

}  // namespace tw
