/*
 * Supplies two pieces of text for HTTP traffic: a word for a status code and a default User-Agent
 * value describing the running system. The first is a fixed table with the number as fallback; the
 * second reads uname and rebuilds its release and machine fields into a uniform shape. Neither
 * keeps any state or reports a failure of uname, so both can be called at any time and in any
 * order.
 */
#include <sys/utsname.h>

#include <cctype>
#include <string>

#include "service/HttpClient.h"

namespace tw {

// Codes outside the table come back as digits: 418 gives "418", and 0 gives "0". The result is
// therefore never empty, and messages can embed it without a check.
std::string StatusName(int statusCode) {
    switch (statusCode) {
        case 100: return "Continue";
        case 101: return "SwitchingProtocols";
        case 102: return "Processing";
        case 103: return "EarlyHints";
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 203: return "NonAuthoritativeInformation";
        case 204: return "NoContent";
        case 205: return "ResetContent";
        case 206: return "PartialContent";
        case 207: return "MultiStatus";
        case 208: return "AlreadyReported";
        case 226: return "IMUsed";
        case 300: return "MultipleChoices";
        case 301: return "MovedPermanently";
        case 302: return "Found";
        case 303: return "SeeOther";
        case 304: return "NotModified";
        case 305: return "UseProxy";
        case 306: return "Unused";
        case 307: return "TemporaryRedirect";
        case 308: return "PermanentRedirect";
        case 400: return "BadRequest";
        case 401: return "Unauthorized";
        case 402: return "PaymentRequired";
        case 403: return "Forbidden";
        case 404: return "NotFound";
        case 405: return "MethodNotAllowed";
        case 406: return "NotAcceptable";
        case 407: return "ProxyAuthenticationRequired";
        case 408: return "RequestTimeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 411: return "LengthRequired";
        case 412: return "PreconditionFailed";
        case 413: return "RequestEntityTooLarge";
        case 414: return "RequestUriTooLong";
        case 415: return "UnsupportedMediaType";
        case 416: return "RequestedRangeNotSatisfiable";
        case 417: return "ExpectationFailed";
        case 421: return "MisdirectedRequest";
        case 422: return "UnprocessableEntity";
        case 423: return "Locked";
        case 424: return "FailedDependency";
        case 426: return "UpgradeRequired";
        case 428: return "PreconditionRequired";
        case 429: return "TooManyRequests";
        case 431: return "RequestHeaderFieldsTooLarge";
        case 451: return "UnavailableForLegalReasons";
        case 500: return "InternalServerError";
        case 501: return "NotImplemented";
        case 502: return "BadGateway";
        case 503: return "ServiceUnavailable";
        case 504: return "GatewayTimeout";
        case 505: return "HttpVersionNotSupported";
        case 506: return "VariantAlsoNegotiates";
        case 507: return "InsufficientStorage";
        case 508: return "LoopDetected";
        case 510: return "NotExtended";
        case 511: return "NetworkAuthenticationRequired";
        default: return std::to_string(statusCode);
    }
}

std::string DefaultUserAgent() {
    utsname names{};
    std::string release = "0";
    std::string machine;
    if (uname(&names) == 0) {
        release = names.release;
        machine = names.machine;
    }
    // The first four numbers of the kernel release, as a dotted version.
    std::string version;
    int parts = 0;
    // Collects runs of digits and skips everything between them: "6.1.0-18-amd64" gives 6, 1, 0
    // and 18, and the limit of four stops before the 64. The digits are copied as text, so a long
    // run cannot overflow a number.
    for (std::size_t i = 0; i < release.size() && parts < 4;) {
        if (std::isdigit(static_cast<unsigned char>(release[i])) == 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < release.size() && std::isdigit(static_cast<unsigned char>(release[end])) != 0) ++end;
        if (parts > 0) version += '.';
        version += release.substr(i, end - i);
        ++parts;
        i = end;
    }
    for (; parts < 4; ++parts) version += parts == 0 ? "0" : ".0";

    // Default for x86_64 and for machine names not listed below.
    std::string arch = "X64";
    // The 64-bit names have to be tested before the "arm" prefix, which "arm64" would also match;
    // "armv7l" falls through to Arm.
    if (machine == "aarch64" || machine == "arm64") arch = "Arm64";
    else if (machine.rfind("arm", 0) == 0) arch = "Arm";
    else if (machine == "i386" || machine == "i686") arch = "X86";
    else if (machine == "s390x") arch = "S390x";
    else if (machine == "ppc64le") arch = "Ppc64le";
    else if (machine == "loongarch64") arch = "LoongArch64";
    else if (machine == "riscv64") arch = "RiscV64";
    return "Unix " + version + " (" + arch + ")";
}

}  // namespace tw
