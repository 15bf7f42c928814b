// Time limits and waits, from settings or callers, bounded so that a deadline
// computed from them never overflows the clock: anything beyond a year waits
// a year, which is as good as never.
#pragma once

#include <algorithm>
#include <chrono>

namespace tw {

inline constexpr std::chrono::milliseconds kLongestWait{365LL * 24 * 60 * 60 * 1000};

inline std::chrono::milliseconds BoundedWait(std::chrono::milliseconds wait) {
    return std::clamp(wait, std::chrono::milliseconds(0), kLongestWait);
}

}  // namespace tw
