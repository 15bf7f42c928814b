// Small factories for failures of a given kind, for code that needs the
// platform's standard texts or a failure object to throw later.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "core/base/TwError.h"

namespace VuVereZaz::ThrowHelper {

// The standard message of a kind ("Operation is not valid due to the current
// state of the object." for InvalidOperation); empty for kinds without one,
// which Create words as "Exception of type 'IOException' was thrown.".
std::string_view DefaultMessage(ErrorKind kind);
// The default text of a NotSupported failure raised for the platform.
inline constexpr std::string_view kPlatformNotSupportedMessage =
    "Operation is not supported on this platform.";

// message empty: the kind's default message.
TwError Create(ErrorKind kind, std::string message = {});
[[noreturn]] void ThrowKind(ErrorKind kind, std::string message = {});

[[noreturn]] void ThrowInvalidOperation(std::string message = {});
[[noreturn]] void ThrowNotSupported(std::string message = {});
[[noreturn]] void ThrowPlatformNotSupported(std::string message = {});
[[noreturn]] void ThrowInvalidData(std::string message = {});
[[noreturn]] void ThrowUnauthorizedAccess(std::string message = {});
[[noreturn]] void ThrowDirectoryNotFound(std::string message = {});

// "Specified argument was out of the range of valid values. Actual value was 5."
TwError CreateArgumentOutOfRange(std::string paramName, std::int64_t actualValue);
[[noreturn]] void ThrowArgumentOutOfRange(std::string paramName, std::int64_t actualValue);

// Rethrows a caught failure as it was first thrown (same object, same type).
[[noreturn]] void Rethrow(const std::exception_ptr& failure);

}  // namespace VuVereZaz::ThrowHelper
