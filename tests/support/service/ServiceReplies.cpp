/*
 * Turns reply bodies into compact JSON text by building a JSON tree from the fields and dumping
 * it. The two restore-index overloads share one helper for their common five fields, and the
 * direct variant adds its URL fields to that object before dumping. Times are written as ISO 8601
 * strings. The Base64 encoder stands apart: no overload calls it, so payload fields go out exactly
 * as the caller filled them.
 */
#include "tests/support/service/ServiceReplies.h"

#include <nlohmann/json.hpp>

namespace twtest {
namespace {

using Json = nlohmann::json;

Json RestoreInfo(const std::string& clientGame, const std::string& platform, const std::string& version,
                 const std::string& sha256, std::int64_t size) {
    return Json{{"ClientGame", clientGame}, {"Platform", platform}, {"Version", version}, {"Sha256", sha256}, {"Size", size}};
}

}  // namespace

std::string ToJson(const tw::OptionsBody& body) {
    return Json{{"Version", body.Version}, {"Options", body.Options}}.dump();
}

std::string ToJson(const tw::PayloadResponseBody& body) {
    // Starting from an explicit array makes an empty option list dump as [], where a
    // default-constructed Json would dump as null.
    Json items = Json::array();
    for (const auto& item : body.Options) items.push_back({{"Name", item.Name}, {"Hash", item.Hash}, {"Data", item.Data}});
    return Json{{"Version", body.Version}, {"ExpiresUtc", body.ExpiresUtc.ToIso8601()}, {"Options", items}}.dump();
}

std::string ToJson(const tw::DirectPayloadResponseBody& body) {
    Json items = Json::array();
    for (const auto& item : body.Options)
        items.push_back({{"Name", item.Name}, {"Hash", item.Hash}, {"Url", item.Url}, {"Urls", item.Urls}});
    return Json{{"Version", body.Version},
                {"ExpiresUtc", body.ExpiresUtc.ToIso8601()},
                {"UrlExpiresUtc", body.UrlExpiresUtc.ToIso8601()},
                {"Options", items}}
        .dump();
}

std::string ToJson(const tw::PayloadGatewayResponseBody& body) {
    return Json{{"UrlExpiresUtc", body.UrlExpiresUtc.ToIso8601()}, {"Urls", body.Urls}}.dump();
}

std::string ToJson(const tw::RestoreIndexInfoBody& body) {
    return RestoreInfo(body.ClientGame, body.Platform, body.Version, body.Sha256, body.Size).dump();
}

std::string ToJson(const tw::RestoreIndexDirectBody& body) {
    Json json = RestoreInfo(body.ClientGame, body.Platform, body.Version, body.Sha256, body.Size);
    json["UrlExpiresUtc"] = body.UrlExpiresUtc.ToIso8601();
    json["Url"] = body.Url;
    json["Urls"] = body.Urls;
    return json.dump();
}

std::string ToJson(const tw::ProfilePayloadResponseBody& body) {
    return Json{{"Name", body.Name}, {"Data", body.Data}}.dump();
}

// Packs three bytes into 24 bits and emits four 6-bit indexes: "Man" is 0x4D616E, giving 19, 22,
// 5, 46, or "TWFu". The uint8_t casts keep bytes of 0x80 and above from sign-extending into
// neighbouring bits. Empty input gives an empty string.
std::string EncodeBase64(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size() - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const auto n = (static_cast<std::uint8_t>(bytes[i]) << 16) | (static_cast<std::uint8_t>(bytes[i + 1]) << 8) |
                       static_cast<std::uint8_t>(bytes[i + 2]);
        out += {alphabet[(n >> 18) & 63], alphabet[(n >> 12) & 63], alphabet[(n >> 6) & 63], alphabet[n & 63]};
    }
    // One or two bytes may be left, padded with zero bits: "M" becomes "TQ==" and "Ma" becomes
    // "TWE=".
    if (i + 1 == bytes.size()) {
        const auto n = static_cast<std::uint8_t>(bytes[i]) << 16;
        out += {alphabet[(n >> 18) & 63], alphabet[(n >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const auto n = (static_cast<std::uint8_t>(bytes[i]) << 16) | (static_cast<std::uint8_t>(bytes[i + 1]) << 8);
        out += {alphabet[(n >> 18) & 63], alphabet[(n >> 12) & 63], alphabet[(n >> 6) & 63], '='};
    }
    return out;
}

}  // namespace twtest
