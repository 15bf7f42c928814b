// A UTC date and time in 100-nanosecond ticks since 0001-01-01, the form the
// service's ISO 8601 members decode to. The default value is the minimum.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

struct DateTime {
    std::int64_t Ticks = 0;
    // Read with "Z" or an offset; only such a value is written with "Z".
    bool IsUtc = false;

    static constexpr std::int64_t TicksPerSecond = 10'000'000;

    // "2024-05-01", "2024-05-01T12:00:00", with optional fraction (up to 7
    // digits kept) and "Z" or "+hh:mm"; an offset is folded into UTC.
    static std::optional<DateTime> TryParseIso8601(std::string_view text);
    static DateTime FromUnixSeconds(std::int64_t seconds);

    // "2024-05-01T12:00:00.0000000Z", without the "Z" unless IsUtc.
    std::string ToIso8601() const;

    // The instant alone, as the service's date-times compare.
    friend bool operator==(const DateTime& a, const DateTime& b) { return a.Ticks == b.Ticks; }
    friend auto operator<=>(const DateTime& a, const DateTime& b) { return a.Ticks <=> b.Ticks; }
};

}  // namespace tw
