/*
 * Converts between ISO 8601 text and a count of 100-nanosecond ticks. Parsing walks the text with
 * one cursor that Digits and Expect advance, checks the field ranges, turns the date into a day
 * number and then applies the time of day, the fraction and the offset. Formatting splits the
 * ticks again and goes back through CivilFromDays. The two calendar helpers count days from 1970
 * while the ticks count from year 1, so both directions shift by DaysFromYear1To1970.
 */
#include "service/DateTime.h"

#include <cctype>
#include <cstdio>

namespace tw {
namespace {

constexpr std::int64_t TicksPerDay = 86'400 * DateTime::TicksPerSecond;
// DaysFromCivil(1, 1, 1) gives -719162, so adding this makes 0001-01-01 day zero and its midnight
// tick zero.
constexpr std::int64_t DaysFromYear1To1970 = 719'162;

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    // The year is taken to start in March, which puts the leap day last and lets one formula give
    // the days before a month. 2024-03-01 has yoe 24 and doy 0, so doe is 8766 and the result 5 *
    // 146097 + 8766 - 719468 = 19783.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil: 19783 becomes era 5, doe 8766, yoe 24 and doy 0, which is 2024-03-01
// again.
void CivilFromDays(std::int64_t z, std::int64_t& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

int DaysInMonth(std::int64_t y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

// Reads exactly `count` digits at `pos`.
bool Digits(std::string_view text, std::size_t& pos, std::size_t count, int& value) {
    if (pos + count > text.size()) return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
        value = value * 10 + (c - '0');
    }
    pos += count;
    return true;
}

bool Expect(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

}  // namespace

std::optional<DateTime> DateTime::TryParseIso8601(std::string_view text) {
    std::size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!Digits(text, pos, 4, year) || !Expect(text, pos, '-') || !Digits(text, pos, 2, month) ||
        !Expect(text, pos, '-') || !Digits(text, pos, 2, day))
        return std::nullopt;
    // The month is checked before DaysInMonth, which uses it as a table index.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
    std::int64_t fraction = 0;
    std::int64_t offsetMinutes = 0;
    bool utc = false;
    if (pos < text.size()) {
        if (!Expect(text, pos, 'T') || !Digits(text, pos, 2, hour) || !Expect(text, pos, ':') ||
            !Digits(text, pos, 2, minute))
            return std::nullopt;
        if (pos < text.size() && text[pos] == ':') {
            ++pos;
            if (!Digits(text, pos, 2, second)) return std::nullopt;
            if (pos < text.size() && text[pos] == '.') {
                ++pos;
                int digits = 0;
                while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) != 0) {
                    // Digits past the seventh are counted and skipped, so the value is cut off,
                    // not rounded. The loop further down pads short fractions: ".5" becomes
                    // 5000000 ticks.
                    if (digits < 7) fraction = fraction * 10 + (text[pos] - '0');
                    ++digits;
                    ++pos;
                }
                if (digits == 0) return std::nullopt;
                for (int i = digits; i < 7; ++i) fraction *= 10;
            }
        }
        if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
        if (pos < text.size()) {
            // Text without a zone leaves this false and keeps the time as written.
            utc = true;
            if (text[pos] == 'Z') {
                ++pos;
            } else if (text[pos] == '+' || text[pos] == '-') {
                const int sign = text[pos] == '-' ? -1 : 1;
                ++pos;
                int oh = 0, om = 0;
                if (!Digits(text, pos, 2, oh) || !Expect(text, pos, ':') || !Digits(text, pos, 2, om) || oh > 14 ||
                    om > 59)
                    return std::nullopt;
                offsetMinutes = sign * (oh * 60 + om);
            } else {
                return std::nullopt;
            }
        }
        if (pos != text.size()) return std::nullopt;
    }
    const std::int64_t days = DaysFromCivil(year, month, day) + DaysFromYear1To1970;
    std::int64_t ticks = days * TicksPerDay + (hour * 3600LL + minute * 60LL + second) * TicksPerSecond + fraction;
    // Local time minus its offset is UTC: 12:00+02:00 becomes 10:00.
    ticks -= offsetMinutes * 60 * TicksPerSecond;
    // The last tick of year 9999. The range check comes after the offset, since
    // 0001-01-01T00:00+01:00 passes the field checks but lands before tick zero.
    const std::int64_t maxTicks = (DaysFromCivil(10000, 1, 1) + DaysFromYear1To1970) * TicksPerDay - 1;
    if (ticks < 0 || ticks > maxTicks) return std::nullopt;
    return DateTime{ticks, utc};
}

DateTime DateTime::FromUnixSeconds(std::int64_t seconds) {
    return DateTime{(DaysFromYear1To1970 * 86'400 + seconds) * TicksPerSecond, true};
}

std::string DateTime::ToIso8601() const {
    const std::int64_t days = Ticks / TicksPerDay;
    std::int64_t rest = Ticks % TicksPerDay;
    std::int64_t year = 0;
    int month = 0, day = 0;
    CivilFromDays(days - DaysFromYear1To1970, year, month, day);
    const auto hour = rest / (3600 * TicksPerSecond);
    rest %= 3600 * TicksPerSecond;
    const auto minute = rest / (60 * TicksPerSecond);
    rest %= 60 * TicksPerSecond;
    const auto second = rest / TicksPerSecond;
    // One tick is a ten-millionth of a second, so the remainder fills exactly seven digits when
    // zero-padded.
    const auto fraction = rest % TicksPerSecond;
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02dT%02lld:%02lld:%02lld.%07lld%s", static_cast<long long>(year),
                  month, day, static_cast<long long>(hour), static_cast<long long>(minute),
                  static_cast<long long>(second), static_cast<long long>(fraction), IsUtc ? "Z" : "");
    return buffer;
}

}  // namespace tw
