/*
 * Builds and throws TwError values, filling in a standard text when the caller gives none. The
 * throwing functions for single kinds go through ThrowKind to Create, where an empty message is
 * replaced. Out-of-range failures with a value are worded separately, because they also carry the
 * parameter's name.
 */
#include "core/base/ThrowHelper.h"

namespace VuVereZaz::ThrowHelper {

std::string_view DefaultMessage(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::InvalidOperation: return "Operation is not valid due to the current state of the object.";
        case ErrorKind::NotSupported: return "Specified method is not supported.";
        case ErrorKind::InvalidData: return "Found invalid data while decoding.";
        case ErrorKind::UnauthorizedAccess: return "Attempted to perform an unauthorized operation.";
        case ErrorKind::DirectoryNotFound: return "Attempted to access a path that is not on the disk.";
        case ErrorKind::ArgumentOutOfRange: return "Specified argument was out of the range of valid values.";
        case ErrorKind::ObjectDisposed: return "Cannot access a disposed object.";
        // Empty tells Create to build a text from the kind's name instead.
        default: return {};
    }
}

TwError Create(ErrorKind kind, std::string message) {
    // An empty message means none was given, so a caller cannot raise an empty text through here.
    // Timeout, which has no standard text, becomes "Exception of type 'TimeoutException' was
    // thrown."
    if (message.empty()) {
        const std::string_view standard = DefaultMessage(kind);
        message = !standard.empty() ? std::string(standard)
                                    : "Exception of type '" + std::string(KindName(kind)) + "' was thrown.";
    }
    return TwError(kind, std::move(message));
}

void ThrowKind(ErrorKind kind, std::string message) { throw Create(kind, std::move(message)); }

void ThrowInvalidOperation(std::string message) { ThrowKind(ErrorKind::InvalidOperation, std::move(message)); }
void ThrowNotSupported(std::string message) { ThrowKind(ErrorKind::NotSupported, std::move(message)); }
void ThrowPlatformNotSupported(std::string message) {
    // Filled in before ThrowKind, since Create would otherwise use the general NotSupported text,
    // "Specified method is not supported."
    if (message.empty()) message = std::string(kPlatformNotSupportedMessage);
    ThrowKind(ErrorKind::NotSupported, std::move(message));
}
void ThrowInvalidData(std::string message) { ThrowKind(ErrorKind::InvalidData, std::move(message)); }
void ThrowUnauthorizedAccess(std::string message) { ThrowKind(ErrorKind::UnauthorizedAccess, std::move(message)); }
void ThrowDirectoryNotFound(std::string message) { ThrowKind(ErrorKind::DirectoryNotFound, std::move(message)); }

// Returns the failure instead of throwing it, so a caller can keep it for later. The parameter
// name stays out of the message; TwError::FullText adds it.
TwError CreateArgumentOutOfRange(std::string paramName, std::int64_t actualValue) {
    return TwError(ErrorKind::ArgumentOutOfRange,
                   std::string(DefaultMessage(ErrorKind::ArgumentOutOfRange)) + " Actual value was " +
                       std::to_string(actualValue) + ".",
                   std::move(paramName));
}

void ThrowArgumentOutOfRange(std::string paramName, std::int64_t actualValue) {
    throw CreateArgumentOutOfRange(std::move(paramName), actualValue);
}

// failure must hold an exception; rethrowing a null pointer is undefined.
void Rethrow(const std::exception_ptr& failure) { std::rethrow_exception(failure); }

}  // namespace VuVereZaz::ThrowHelper
