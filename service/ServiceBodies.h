// The JSON bodies exchanged with the service. Member names are the JSON
// names. Decoding matches names ignoring case, skips unknown members, fails
// on a missing required member or a wrong type, and treats null in a text or
// list member as empty; optional members keep the defaults written here.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "service/DateTime.h"
#include "service/ServiceJson.h"

namespace tw {

struct PayloadRequestBody {
    std::vector<std::string> Options;  // required
};

struct OptionsBody {
    std::string Version;                         // required
    std::map<std::string, std::string> Options;  // required: option id -> hex MD5
};

struct PayloadResponseItemBody {
    std::string Name;  // required
    std::string Hash;  // required
    std::string Data;  // required, Base64
};

struct PayloadResponseBody {
    std::string Version;  // required
    DateTime ExpiresUtc;
    std::vector<PayloadResponseItemBody> Options;  // required
};

struct DirectPayloadResponseItemBody {
    std::string Name;               // required
    std::string Hash;               // required
    std::string Url;                // required
    std::vector<std::string> Urls;  // may be absent or null
};

struct DirectPayloadResponseBody {
    std::string Version;  // required
    DateTime ExpiresUtc;
    DateTime UrlExpiresUtc;
    std::vector<DirectPayloadResponseItemBody> Options;  // required
};

struct PayloadGatewayResponseBody {
    DateTime UrlExpiresUtc;
    std::vector<std::string> Urls;  // required
};

struct RestoreIndexInfoBody {
    std::string ClientGame;  // required
    std::string Platform;    // required
    std::string Version;     // required
    std::string Sha256;      // required
    std::int64_t Size = 0;
};

struct RestoreIndexDirectBody {
    std::string ClientGame;  // required
    std::string Platform;    // required
    std::string Version;     // required
    std::string Sha256;      // required
    std::int64_t Size = 0;
    DateTime UrlExpiresUtc;
    std::string Url;
    std::vector<std::string> Urls;
};

struct ProfilePayloadResponseBody {
    std::string Name;  // required
    std::string Data;  // required, Base64
};

// Compact JSON with every member, UTF-8 without a byte-order mark.
std::string SerializeBody(const PayloadRequestBody& body);

// Standard Base64 with padding; anything else is a Format failure.
std::vector<std::uint8_t> DecodeBase64(std::string_view text);

}  // namespace tw
