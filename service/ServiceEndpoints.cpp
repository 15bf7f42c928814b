/*
 * Builds the relative paths of the service calls and sends the two kinds of POST that go with
 * them. A path becomes a full address only when ServiceClient resolves it against a base, and the
 * senders take that address. Keys and channels go into the path as given.
 */
#include "service/ServiceEndpoints.h"

namespace tw {

std::string OptionsManifestEndpoint(std::string_view key) { return "Options/" + std::string(key) + "/Pro"; }
std::string PayloadEndpoint(std::string_view key) { return "Payload/" + std::string(key); }
std::string DirectPayloadEndpoint(std::string_view key) { return PayloadEndpoint(key) + "/Direct"; }
std::string PayloadGatewaysEndpoint(std::string_view key) { return PayloadEndpoint(key) + "/Gateways"; }
std::string StandardColorModsProfileEndpoint(std::string_view key) {
    return PayloadEndpoint(key) + "/StandardColorModsProfile";
}

// With key "TOfficial" the suffix "/Info/" gives "Payload/TOfficial/RestoreIndex/Info". A suffix
// of slashes alone counts as none, so the path never ends in "/".
std::string RestoreIndexEndpoint(std::string_view key, std::string_view suffix) {
    std::string path = PayloadEndpoint(key) + "/RestoreIndex";
    while (!suffix.empty() && suffix.front() == '/') suffix.remove_prefix(1);
    while (!suffix.empty() && suffix.back() == '/') suffix.remove_suffix(1);
    if (!suffix.empty()) path += "/" + std::string(suffix);
    return path;
}

// The channel text is itself the path; the other two update endpoints extend it.
std::string UpdatePointerEndpoint(std::string_view channel) { return std::string(channel); }
std::string UpdateHashEndpoint(std::string_view channel) { return std::string(channel) + "/Hash"; }
std::string UpdateFallbackPointerEndpoint(std::string_view channel) { return std::string(channel) + "/Cos"; }

HttpResponse SendEmptyPost(const HttpClient& client, const Uri& uri, std::stop_token token) {
    HttpRequest request;
    request.Method = "POST";
    request.Url = uri.ToString();
    return client.Send(request, token);
}

HttpResponse SendJsonPost(const HttpClient& client, const Uri& uri, const PayloadRequestBody& body,
                          std::stop_token token) {
    HttpRequest request;
    request.Method = "POST";
    request.Url = uri.ToString();
    // SerializeBody yields UTF-8, which the charset below declares; the two must change together.
    request.Content = SerializeBody(body);
    request.ContentType = "application/json; charset=utf-8";
    return client.Send(request, token);
}

}  // namespace tw
