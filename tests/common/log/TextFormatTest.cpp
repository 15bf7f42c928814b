/*
 * Checks the text helpers for byte sizes, grouped whole numbers and log times against fixed
 * tables. Each test walks its table and compares the exact string, so separators, decimals and
 * signs are part of what is pinned down.
 */
#include <gtest/gtest.h>

#include <limits>

#include "common/log/TextFormat.h"

using namespace std::chrono_literals;

TEST(TextFormat, FormatBytes) {
    // The unit is picked before rounding: 1048575 is still below 1 MB, so it stays in KB and
    // rounds up to 1,024.00. TB is the largest unit, so 2^50 bytes reads 1,024.00 TB.
    const struct {
        std::int64_t bytes;
        const char* expected;
    } cases[] = {
        {0, "0 B"},
        {1, "1 B"},
        {1023, "1,023 B"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {1152, "1.13 KB"},  // 1.125: halves round away from zero
        {-1152, "-1.13 KB"},
        {1048575, "1,024.00 KB"},
        {-1048576, "-1.00 MB"},
        {-5, "-5 B"},
        {123456789, "117.74 MB"},
        {3LL << 30, "3.00 GB"},
        {1LL << 40, "1.00 TB"},
        {1LL << 50, "1,024.00 TB"},
        {std::numeric_limits<std::int64_t>::max(), "8,388,608.00 TB"},
        {std::numeric_limits<std::int64_t>::min(), "-8,388,608.00 TB"},
    };
    for (const auto& c : cases) EXPECT_EQ(tw::FormatBytes(c.bytes), c.expected) << c.bytes;
}

TEST(TextFormat, FormatN0) {
    const struct {
        std::int64_t value;
        const char* expected;
    } cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {-1234, "-1,234"},
        {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
    };
    for (const auto& c : cases) EXPECT_EQ(tw::FormatN0(c.value), c.expected) << c.value;
}

TEST(TextFormat, FormatLogElapsedKeepsTotalMinutes) {
    // Parts of a millisecond are cut off, not rounded, and negative times show as zero. Minutes
    // never roll into hours: 25 h is 1500 minutes.
    const struct {
        std::chrono::nanoseconds elapsed;
        const char* expected;
    } cases[] = {
        {0ns, "00:00.000"},
        {999999ns, "00:00.000"},
        {1250ms, "00:01.250"},
        {59min + 59s + 999ms, "59:59.999"},
        {60min, "60:00.000"},
        {25h + 3s, "1500:03.000"},
        {-5ms, "00:00.000"},
    };
    for (const auto& c : cases) EXPECT_EQ(tw::FormatLogElapsed(c.elapsed), c.expected);
}
