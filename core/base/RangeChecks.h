// Range and width checks shared by the readers of packages, bundles and files.
// Their texts are matched by the user-facing error classifier: keep them exact.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "core/base/TwError.h"

namespace VuVereZaz {

[[noreturn]] inline void ThrowOverflow() {
    Throw(ErrorKind::Overflow, "Arithmetic operation resulted in an overflow.");
}

// offset and length must be non-negative and offset + length must not pass limit.
inline void CheckReadRange(std::int64_t offset, std::int64_t length, std::int64_t limit) {
    if (offset < 0)
        Throw(ErrorKind::ArgumentOutOfRange,
              "offset ('" + std::to_string(offset) + "') must be a non-negative value.", "offset");
    if (length < 0)
        Throw(ErrorKind::ArgumentOutOfRange,
              "length ('" + std::to_string(length) + "') must be a non-negative value.", "length");
    // Both are non-negative here, so the unsigned sum is exact where the
    // signed one could overflow.
    if (offset > limit - length)
        Throw(ErrorKind::ArgumentOutOfRange,
              "offset + length ('" + std::to_string(std::uint64_t(offset) + std::uint64_t(length)) +
                  "') must be less than or equal to '" + std::to_string(limit) + "'.",
              "offset + length");
}

inline std::int32_t CheckedInt32(std::int64_t value) {
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        ThrowOverflow();
    return std::int32_t(value);
}

}  // namespace VuVereZaz
