// Number, size and duration texts shared by log lines and the status line.
// Formatting is culture-invariant: "," groups thousands, "." marks decimals.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tw {

// A count with group separators ("N0"): 1234567 -> "1,234,567".
std::string FormatN0(std::int64_t value);

// A byte count in the largest fitting unit of B, KB, MB, GB, TB: bytes with
// no decimals, the rest with two (halves round away from zero).
// 1023 -> "1,023 B", 1536 -> "1.50 KB", -1048576 -> "-1.00 MB".
std::string FormatBytes(std::int64_t bytes);

// An elapsed time of a log line: two-digit minutes, seconds and milliseconds
// ("01:02.345"). Minutes are the total, so an hour-long stage reads
// "60:00.000" rather than wrapping to "00:00.000". Negative spans read as 0.
std::string FormatLogElapsed(std::chrono::nanoseconds elapsed);

}  // namespace tw
