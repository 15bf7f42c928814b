// Durations in the invariant constant time-span form used by record texts:
// "[-][d.]hh:mm:ss[.fffffff]", the fraction in 100 ns ticks and shown only
// when it is not zero ("00:00:00", "00:00:01.5000000", "1.02:03:04").
#pragma once

#include <chrono>
#include <string>

namespace VuVereZaz {

std::string FormatTimeSpan(std::chrono::nanoseconds duration);

}  // namespace VuVereZaz
