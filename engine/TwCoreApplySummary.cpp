/*
 * Renders an apply run's counts, sizes and write time as one line of text in record style, with
 * field names and values in a fixed order.
 */
#include "engine/TwCoreApplySummary.h"

#include "core/base/TimeSpanText.h"

namespace tw {

std::string TwCoreApplySummary::ToString() const {
    // SkippedFiles() is worked out at the call: 2 missing and 1 ignored bundle files print as
    // SkippedFiles = 3, next to the two parts themselves.
    return "TwCoreApplySummary { AppliedFiles = " + std::to_string(AppliedFiles) +
           ", BundleFiles = " + std::to_string(BundleFiles) + ", GgpkFiles = " + std::to_string(GgpkFiles) +
           ", SkippedMissingBundleFiles = " + std::to_string(SkippedMissingBundleFiles) +
           ", SkippedIgnoredBundleFiles = " + std::to_string(SkippedIgnoredBundleFiles) +
           ", SelectedOptions = " + std::to_string(SelectedOptions) + ", SizeBefore = " + std::to_string(SizeBefore) +
           ", SizeAfter = " + std::to_string(SizeAfter) +
           ", ApplyElapsed = " + VuVereZaz::FormatTimeSpan(ApplyElapsed) +
           ", SkippedFiles = " + std::to_string(SkippedFiles()) + " }";
}

}  // namespace tw
