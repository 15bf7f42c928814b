/*
 * Formats a duration by splitting its size into days, hours, minutes, seconds and 100 ns ticks,
 * with the sign handled apart.
 */
#include "core/base/TimeSpanText.h"

#include <cstdint>
#include <cstdio>

namespace VuVereZaz {

std::string FormatTimeSpan(std::chrono::nanoseconds duration) {
    // Ticks of 100 ns, truncated toward zero; their magnitude always fits.
    const std::int64_t ticks = duration.count() / 100;
    // Dividing by 100 has already moved ticks away from the smallest 64-bit value, so the negation
    // cannot overflow.
    std::uint64_t left = ticks < 0 ? std::uint64_t(-ticks) : std::uint64_t(ticks);
    constexpr std::uint64_t kTicksPerSecond = 10000000;
    // Each remainder is taken before left is divided down to the next unit. 93784 seconds leave 4
    // seconds, 3 minutes, 2 hours and 1 day: "1.02:03:04".
    const std::uint64_t fraction = left % kTicksPerSecond;
    left /= kTicksPerSecond;
    const std::uint64_t seconds = left % 60;
    left /= 60;
    const std::uint64_t minutes = left % 60;
    left /= 60;
    const std::uint64_t hours = left % 24;
    const std::uint64_t days = left / 24;

    char text[64];
    int n = 0;
    // Tests ticks, not duration: -50 ns truncates to 0 ticks and prints "00:00:00" without a sign.
    if (ticks < 0) text[n++] = '-';
    if (days != 0) n += std::snprintf(text + n, sizeof text - std::size_t(n), "%llu.", (unsigned long long)days);
    n += std::snprintf(text + n, sizeof text - std::size_t(n), "%02llu:%02llu:%02llu", (unsigned long long)hours,
                       (unsigned long long)minutes, (unsigned long long)seconds);
    // Seven digits with leading zeros keep the place value: 1.5 s leaves 5000000 ticks, and a
    // single tick prints as ".0000001".
    if (fraction != 0) std::snprintf(text + n, sizeof text - std::size_t(n), ".%07llu", (unsigned long long)fraction);
    return text;
}

}  // namespace VuVereZaz
