// What one apply run's write step leaves: counts, sizes and the write time.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tw {

struct TwCoreApplySummary {
    std::int32_t AppliedFiles = 0;  // files the writers reported as done
    std::int32_t BundleFiles = 0;   // bundle replacements plus additions
    std::int32_t GgpkFiles = 0;
    std::int32_t SkippedMissingBundleFiles = 0;
    std::int32_t SkippedIgnoredBundleFiles = 0;
    std::int32_t SelectedOptions = 0;
    std::int64_t SizeBefore = 0;
    std::int64_t SizeAfter = 0;
    std::chrono::nanoseconds ApplyElapsed{};

    std::int32_t SkippedFiles() const { return SkippedMissingBundleFiles + SkippedIgnoredBundleFiles; }

    bool operator==(const TwCoreApplySummary&) const = default;
    // "TwCoreApplySummary { AppliedFiles = 3, ..., ApplyElapsed = 00:00:01.2340000, SkippedFiles = 1 }"
    std::string ToString() const;
};

}  // namespace tw
