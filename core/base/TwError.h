// The one failure type of the system: an exact kind, a message, an optional
// parameter name and the failure that caused it. Callers that map failures to
// user messages match on the exact kind and on phrases along the inner chain.
#pragma once

#include <exception>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

namespace VuVereZaz {

enum class ErrorKind {
    Generic,
    Argument,
    ArgumentNull,
    ArgumentOutOfRange,
    InvalidData,
    InvalidOperation,
    ObjectDisposed,
    FileNotFound,
    DirectoryNotFound,
    EndOfStream,
    IO,
    Overflow,
    Cancelled,
    Timeout,
    NotSupported,
    EntryPointNotFound,
    Socket,
    Http,
    UriFormat,
    UnauthorizedAccess,
    Format,
    KeyNotFound,
    Json,
    ClientVisible,
    IndexOutOfRange,
    Authentication,
};

// Name of a kind as it appears in the failure's text form ("InvalidData").
std::string_view KindName(ErrorKind kind);

class TwError : public std::exception {
public:
    TwError(ErrorKind kind, std::string message, std::string paramName = {},
            std::shared_ptr<const TwError> inner = nullptr);

    ErrorKind Kind() const noexcept { return kind_; }
    const std::string& Message() const noexcept { return message_; }
    const std::string& ParamName() const noexcept { return paramName_; }
    const TwError* Inner() const noexcept { return inner_.get(); }
    std::shared_ptr<const TwError> InnerShared() const noexcept { return inner_; }

    // The HTTP status an Http failure carries; 0 when it has none.
    int HttpStatus() const noexcept { return httpStatus_; }
    void SetHttpStatus(int status) noexcept { httpStatus_ = status; }

    // The operating system's error number behind a socket failure; 0 when none.
    int NativeErrorCode() const noexcept { return nativeErrorCode_; }
    TwError& SetNativeErrorCode(int code) noexcept {
        nativeErrorCode_ = code;
        return *this;
    }

    const char* what() const noexcept override { return message_.c_str(); }

    // "Kind: message (Parameter 'name') ---> Kind: inner message ..."
    std::string FullText() const;

    // A copy of this failure as the cause of another.
    std::shared_ptr<const TwError> Share() const { return std::make_shared<TwError>(*this); }

private:
    ErrorKind kind_;
    std::string message_;
    std::string paramName_;
    std::shared_ptr<const TwError> inner_;
    int httpStatus_ = 0;
    int nativeErrorCode_ = 0;
};

// The failure in flight as a TwError: itself, or a Generic wrapper for any
// other std::exception. Call only inside a catch block.
std::shared_ptr<const TwError> CurrentError();

[[noreturn]] void Throw(ErrorKind kind, std::string message, std::string paramName = {});
[[noreturn]] void ThrowWithInner(ErrorKind kind, std::string message,
                                 std::shared_ptr<const TwError> inner);

// Raises a Cancelled failure once a stop has been requested.
void ThrowIfCancelled(const std::stop_token& token);

}  // namespace VuVereZaz
