/*
 * Fetches the colour-mod profile by an empty POST to the service and turns the answer into bytes.
 * The response passes through a status check, a test for a JSON null, the JSON body and Base64
 * decoding; a failed status, a null or blank data ends it with nothing. Failures thrown on the way
 * are sorted by kind into "nothing" or an exception for the caller. The factory at the end wraps
 * the same download in a callable that first reads the platform tag through the dispatcher.
 */
#include "engine/StandardColorModsProfile.h"

#include "core/base/AsciiSpace.h"
#include "core/base/TwError.h"
#include "service/ServiceBodies.h"
#include "service/ServiceClient.h"
#include "service/ServiceEndpoints.h"
#include "service/ServicePlatforms.h"

namespace tw {

using VuVereZaz::IsAsciiBlank;
using VuVereZaz::ErrorKind;
using VuVereZaz::TwError;

namespace {

// Walks the causes only: the kind of failure itself is not tested.
bool HasInner(const TwError& failure, ErrorKind kind) {
    for (const TwError* e = failure.Inner(); e != nullptr; e = e->Inner())
        if (e->Kind() == kind) return true;
    return false;
}

// The transfer's own HTTP failures, I/O and format failures end with nothing.
// A TLS authentication failure is an HTTP failure with that cause here, and
// reaches the caller like any other failure.
bool EndsWithNothing(const TwError& failure) {
    // Kinds not listed here, such as a time-out or a JSON failure, are rethrown by the caller of
    // this test.
    switch (failure.Kind()) {
        case ErrorKind::Http: return !HasInner(failure, ErrorKind::Authentication);
        case ErrorKind::IO:
        case ErrorKind::EndOfStream:
        case ErrorKind::Format: return true;
        default: return false;
    }
}

StandardColorModsProfileBytes ReadProfileResponseAsync(const HttpResponse& response) {
    if (!response.IsSuccessStatusCode()) return std::nullopt;
    const std::string_view text(reinterpret_cast<const char*>(response.Body.data()), response.Body.size());
    // Tested before the body is parsed as an object. The npos check comes first because substr
    // would throw on it; a blank body therefore goes on to the parser. "null" with white space
    // around it matches, "nullx" does not.
    if (text.find_first_not_of(" \t\r\n") != std::string_view::npos &&
        text.substr(text.find_first_not_of(" \t\r\n")).starts_with("null") &&
        IsAsciiBlank(text.substr(text.find_first_not_of(" \t\r\n") + 4)))
        return std::nullopt;  // the JSON literal null
    const auto body = DeserializeBody<ProfilePayloadResponseBody>(response.Body);
    if (IsAsciiBlank(body.Data)) return std::nullopt;
    // Line breaks inside the data are dropped before decoding, so "QUJD", a line break and "REVG"
    // decode as "QUJDREVG", the six bytes ABCDEF.
    std::string compact;
    for (char c : body.Data)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact += c;
    return DecodeBase64(compact);
}

}  // namespace

StandardColorModsProfileBytes DownloadStandardColorModsProfileAsync(ServiceClient& service,
                                                                    const std::optional<std::string>& applyTag) {
    const std::string platform = applyTag && !applyTag->empty() ? *applyTag : "Official";
    // Stays outside the try block, so a failure over the platform name reaches the caller whatever
    // its kind.
    const auto key = ToOptionsPlatform(platform);
    try {
        const auto response = service.SendApiWithFallbackAsync(
            "Payload/" + key + "/StandardColorModsProfile",
            [&service](const Uri& uri, std::stop_token token) { return SendEmptyPost(service.Http(), uri, token); });
        // Read inside the try block so that a Base64 format failure also ends with nothing.
        return ReadProfileResponseAsync(response);
    } catch (const TwError& e) {
        if (EndsWithNothing(e)) return std::nullopt;
        throw;
    }
}

StandardColorModsProfileDownload MakeStandardColorModsProfileDownload(
    IUiDispatcher& dispatcher, std::function<std::optional<std::string>()> readApplyTag, ServiceClient& service) {
    // The dispatcher and the service are held by reference and must outlive the returned callable;
    // readApplyTag is moved in and owned by it.
    return [&dispatcher, readApplyTag = std::move(readApplyTag), &service]() -> StandardColorModsProfileBytes {
        std::optional<std::string> tag;
        // The lambda writes to the local tag, so Invoke has to finish it before returning. The tag
        // is read anew on each call, so a later change of platform is picked up.
        dispatcher.Invoke([&] { tag = readApplyTag(); });
        return DownloadStandardColorModsProfileAsync(service, tag);
    };
}

}  // namespace tw
