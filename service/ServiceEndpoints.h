// Service paths, relative to a service base (no leading "/"), and the
// requests that go with them.
#pragma once

#include <stop_token>
#include <string>
#include <string_view>

#include "service/HttpClient.h"
#include "service/ServiceBodies.h"
#include "service/Uri.h"

namespace tw {

// GET, reply OptionsBody.
std::string OptionsManifestEndpoint(std::string_view key);
// POST PayloadRequestBody, reply PayloadResponseBody.
std::string PayloadEndpoint(std::string_view key);
// POST PayloadRequestBody, reply DirectPayloadResponseBody.
std::string DirectPayloadEndpoint(std::string_view key);
// POST without body, reply PayloadGatewayResponseBody.
std::string PayloadGatewaysEndpoint(std::string_view key);
// POST without body: "Info" gives RestoreIndexInfoBody, "Direct"
// RestoreIndexDirectBody, no suffix the index bytes. Leading and trailing
// '/' of the suffix are dropped.
std::string RestoreIndexEndpoint(std::string_view key, std::string_view suffix = {});
// POST without body, reply ProfilePayloadResponseBody.
std::string StandardColorModsProfileEndpoint(std::string_view key);
// GET on the update channel: the link of the current build, its MD5 (16
// raw bytes), and a fallback link.
std::string UpdatePointerEndpoint(std::string_view channel);
std::string UpdateHashEndpoint(std::string_view channel);
std::string UpdateFallbackPointerEndpoint(std::string_view channel);

// A POST without content to `uri`; the status is left to the caller.
HttpResponse SendEmptyPost(const HttpClient& client, const Uri& uri, std::stop_token token);
// A POST of the body as JSON ("application/json; charset=utf-8").
HttpResponse SendJsonPost(const HttpClient& client, const Uri& uri, const PayloadRequestBody& body,
                          std::stop_token token);

}  // namespace tw
