/*
 * Turns counts, byte sizes and time spans into fixed-format text, with no locale consulted and no
 * state kept. Both number formatters take the sign off first, group the digits of the unsigned
 * magnitude and put the sign back in front, so the grouping never meets a minus.
 */
#include "common/log/TextFormat.h"

#include <cstdio>

namespace tw {

namespace {

std::string GroupDigits(std::uint64_t value) {
    std::string digits = std::to_string(value);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 1234567 gets one at index
        // 1 (six left) and index 4 (three left). Index 0 is excluded, or 123 would read ",123".
        if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::uint64_t Magnitude(std::int64_t value) {
    // Well defined for INT64_MIN too.
    return value < 0 ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
}

}  // namespace

std::string FormatN0(std::int64_t value) {
    return (value < 0 ? "-" : "") + GroupDigits(Magnitude(value));
}

std::string FormatBytes(std::int64_t bytes) {
    static constexpr const char* kUnits[] = {"B", "KB", "MB", "GB", "TB"};
    const std::string sign = bytes < 0 ? "-" : "";
    // The size is taken as a double, as a floating-point formatter would see
    // it; above 2^53 that rounds, and the rest of the work is exact.
    const auto exact = static_cast<std::uint64_t>(static_cast<double>(Magnitude(bytes)));

    int unit = 0;
    unsigned __int128 divisor = 1;
    while (unit < 4 && exact >= divisor * 1024) {
        divisor *= 1024;
        ++unit;
    }
    if (unit == 0) return sign + GroupDigits(exact) + " B";

    // Adding half the divisor makes the integer division round, and the product can exceed 64
    // bits. The unit is already fixed here, so 1048575 gives 102400 hundredths and reads "1,024.00
    // KB".
    const unsigned __int128 hundredths = (static_cast<unsigned __int128>(exact) * 100 + divisor / 2) / divisor;
    const auto whole = static_cast<std::uint64_t>(hundredths / 100);
    const auto cents = static_cast<unsigned>(hundredths % 100);
    char fraction[4];
    std::snprintf(fraction, sizeof fraction, "%02u", cents);
    return sign + GroupDigits(whole) + "." + fraction + " " + kUnits[unit];
}

std::string FormatLogElapsed(std::chrono::nanoseconds elapsed) {
    using namespace std::chrono;
    // Part milliseconds are cut off: 999999 ns gives 0.
    const auto ms = elapsed.count() < 0 ? 0 : duration_cast<milliseconds>(elapsed).count();
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld.%03lld", static_cast<long long>(ms / 60000),
                  static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
    return text;
}

}  // namespace tw
