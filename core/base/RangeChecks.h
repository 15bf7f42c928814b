// Range and width checks shared by the readers of packages, bundles and files.
// Their texts are matched by the user-facing error classifier: keep them exact.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "core/base/AsciiSpace.h"
#include "core/base/TwError.h"

namespace VuVereZaz {

[[noreturn]] inline void ThrowOverflow() {
    Throw(ErrorKind::Overflow, "Arithmetic operation resulted in an overflow.");
}

// value must hold more than ASCII spaces; name is the argument's name in the failure.
inline void CheckNotBlank(std::string_view value, const char* name) {
    if (IsAsciiBlank(value))
        Throw(ErrorKind::Argument, "The value cannot be an empty string or composed entirely of whitespace.", name);
}

// value must be non-negative; name is the argument's name in the failure.
inline void CheckNonNegative(std::int64_t value, const std::string& name) {
    if (value < 0)
        Throw(ErrorKind::ArgumentOutOfRange,
              name + " ('" + std::to_string(value) + "') must be a non-negative value.", name);
}

// offset + length must not pass limit; offset and length are non-negative.
inline void CheckRangeEnd(std::int64_t offset, std::int64_t length, std::int64_t limit) {
    // The unsigned sum is exact where the signed one could overflow.
    if (offset > limit || length > limit - offset)
        Throw(ErrorKind::ArgumentOutOfRange,
              "offset + length ('" + std::to_string(std::uint64_t(offset) + std::uint64_t(length)) +
                  "') must be less than or equal to '" + std::to_string(limit) + "'.",
              "offset + length");
}

// offset and length must be non-negative and offset + length must not pass limit.
inline void CheckReadRange(std::int64_t offset, std::int64_t length, std::int64_t limit) {
    CheckNonNegative(offset, "offset");
    CheckNonNegative(length, "length");
    CheckRangeEnd(offset, length, limit);
}

inline std::int32_t CheckedInt32(std::int64_t value) {
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        ThrowOverflow();
    return std::int32_t(value);
}

}  // namespace VuVereZaz
