// The per-apply objects every step of one apply run shares: the inputs built
// from the user's choices (ApplyRunInputs) and the run's maps, sets and
// counters (ApplyRunState). One run owns them on its background task; nothing
// here is locked.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/IgnoreMatcher.h"
#include "engine/ReplacementMap.h"
#include "engine/Stopwatch.h"
#include "engine/TwCoreApplySummary.h"
#include "core/session/ArchiveSession.h"
#include "service/ServiceBodies.h"

namespace tw {

struct ApplyRunInputs {
    std::string platform;         // UI platform name ("Official", "Test", "Hotcool", "Tencent")
    std::string optionsPlatform;  // its service key ("TOfficial", ...)
    OptionsBody options;          // the option manifest, set by the preflight
    Stopwatch operationStopwatch;
    Stopwatch applyingStopwatch;
    std::string basePath;  // the platform's payload cache folder, ending in '/'
    std::vector<std::string> list;                       // ticked options, then disabled skills
    std::vector<std::string> protectedSkillOptionNames;  // skills set to protect
    std::set<std::string> ignore;          // ignore-list entries plus protected effect paths
    std::vector<std::string> ignoreEntries;  // the members of ignore that are not blank
    IgnoreMatcher ignoreMatcher;           // over ignoreEntries
    std::int32_t zmi = 0;                  // camera-zoom step 0 to 6

    // Sets ignore, ignoreEntries and ignoreMatcher from one set of entries.
    void SetIgnore(std::set<std::string> entries) {
        ignore = std::move(entries);
        ignoreEntries.clear();
        for (const auto& entry : ignore)
            if (!IsBlank(entry)) ignoreEntries.push_back(entry);
        ignoreMatcher = IgnoreMatcher(ignoreEntries);
    }
};

struct ApplyRunState {
    std::vector<std::string> selectedOptions;
    std::vector<std::string> serverSelectedOptions;  // fetched from the service

    // Decoded entries are views into their payload's buffer, which they keep alive.
    std::unordered_map<std::uint64_t, SharedBytes> pendingBundleReplacementsByHash;
    ReplacementMap customBundleAdditionsByPath;  // the run's replacement map
    std::unordered_set<std::uint64_t> protectedBundleHashes;
    PathSet protectedGgpkPaths;

    std::int32_t decodedProtectedOperations = 0;
    std::int32_t decodedReplacementOperations = 0;
    std::int32_t optionCount = 0;

    // The write step's part.
    std::shared_ptr<VuVereZaz::VuZuviRireZorariv> activeSession;
    std::string pathToReopen;                 // the package file or the standalone index file
    ReplacementMap localMinimapEntriesByPath;  // the minimap-icons generator's files
    ReplacementMap ggpkReplacementsByPath;     // files written straight into the package (none so far)
    bool localMinimapIconsSelected = false;
    bool localBeastsSelected = false;
    std::string selectedCameraZoomValue;
    std::int64_t sizeBefore = 0;
    std::optional<TwCoreApplySummary> summary;
};

}  // namespace tw
