/*
 * Implements the failure type the library throws: a kind, a message, an optional parameter name
 * and an optional inner failure. Throw and its variants build and raise it, CurrentError turns
 * whatever is being handled back into one, and FullText writes the whole chain out as text. Inner
 * failures are shared and const, so several holders can refer to the same one.
 */
#include "core/base/TwError.h"

namespace VuVereZaz {

// These names appear in FullText and in ThrowHelper's fallback message, so changing one changes
// texts that users of either see. The switch has no default, which lets compilers warn about a
// kind without a case.
std::string_view KindName(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::Generic: return "Exception";
        case ErrorKind::Argument: return "ArgumentException";
        case ErrorKind::ArgumentNull: return "ArgumentNullException";
        case ErrorKind::ArgumentOutOfRange: return "ArgumentOutOfRangeException";
        case ErrorKind::InvalidData: return "InvalidDataException";
        case ErrorKind::InvalidOperation: return "InvalidOperationException";
        case ErrorKind::ObjectDisposed: return "ObjectDisposedException";
        case ErrorKind::FileNotFound: return "FileNotFoundException";
        case ErrorKind::DirectoryNotFound: return "DirectoryNotFoundException";
        case ErrorKind::EndOfStream: return "EndOfStreamException";
        case ErrorKind::IO: return "IOException";
        case ErrorKind::Overflow: return "OverflowException";
        case ErrorKind::Cancelled: return "OperationCanceledException";
        case ErrorKind::Timeout: return "TimeoutException";
        case ErrorKind::NotSupported: return "NotSupportedException";
        case ErrorKind::EntryPointNotFound: return "EntryPointNotFoundException";
        case ErrorKind::Socket: return "SocketException";
        case ErrorKind::Http: return "HttpRequestException";
        case ErrorKind::UriFormat: return "UriFormatException";
        case ErrorKind::UnauthorizedAccess: return "UnauthorizedAccessException";
        case ErrorKind::Format: return "FormatException";
        case ErrorKind::KeyNotFound: return "KeyNotFoundException";
        case ErrorKind::Json: return "JsonException";
        case ErrorKind::ClientVisible: return "ClientVisibleException";
        case ErrorKind::IndexOutOfRange: return "IndexOutOfRangeException";
        case ErrorKind::Authentication: return "AuthenticationException";
    }
    // Reached for a value that matches no case above.
    return "Exception";
}

TwError::TwError(ErrorKind kind, std::string message, std::string paramName,
                 std::shared_ptr<const TwError> inner)
    : kind_(kind),
      message_(std::move(message)),
      paramName_(std::move(paramName)),
      inner_(std::move(inner)) {}

std::string TwError::FullText() const {
    std::string text;
    // Walks from the outermost failure inwards until there is no inner one. An Http failure
    // "Failed" around a Socket failure "Refused" gives "HttpRequestException: Failed --->
    // SocketException: Refused".
    for (const TwError* e = this; e != nullptr; e = e->Inner()) {
        if (e != this) text += " ---> ";
        text += KindName(e->kind_);
        text += ": ";
        text += e->message_;
        // The parameter note belongs to its own link of the chain, so it comes before the next
        // arrow.
        if (!e->paramName_.empty()) {
            text += " (Parameter '";
            text += e->paramName_;
            text += "')";
        }
    }
    return text;
}

// Call this only while an exception is being handled, as in a catch block: the bare throw below
// ends the program when there is none.
std::shared_ptr<const TwError> CurrentError() {
    try {
        throw;
    } catch (const TwError& e) {
        // This handler comes first so that a TwError keeps its kind and details. Other standard
        // exceptions keep only their what() text, under Generic.
        return e.Share();
    } catch (const std::exception& e) {
        return std::make_shared<TwError>(ErrorKind::Generic, e.what());
    } catch (...) {
        // Whatever is thrown that is not a standard exception carries no text that could be read
        // here.
        return std::make_shared<TwError>(ErrorKind::Generic, "Unknown failure.");
    }
}

void Throw(ErrorKind kind, std::string message, std::string paramName) {
    throw TwError(kind, std::move(message), std::move(paramName));
}

// Takes no parameter name, so FullText shows none for the outer failure; the inner one keeps its
// own.
void ThrowWithInner(ErrorKind kind, std::string message, std::shared_ptr<const TwError> inner) {
    throw TwError(kind, std::move(message), {}, std::move(inner));
}

// Cancellation is cooperative: long work has to call this at points where it can stop. A token
// without a stop source never reports a request, so the call then does nothing.
void ThrowIfCancelled(const std::stop_token& token) {
    if (token.stop_requested()) Throw(ErrorKind::Cancelled, "The operation was canceled.");
}

}  // namespace VuVereZaz
