// JSON texts of the service's reply bodies, for scripting the loopback
// service: ScriptedReply::Json(twtest::ToJson(tw::OptionsBody{...})).
// Every member is written under its declared name.
#pragma once

#include <string>

#include "service/ServiceBodies.h"

namespace twtest {

std::string ToJson(const tw::OptionsBody& body);
std::string ToJson(const tw::PayloadResponseBody& body);
std::string ToJson(const tw::DirectPayloadResponseBody& body);
std::string ToJson(const tw::PayloadGatewayResponseBody& body);
std::string ToJson(const tw::RestoreIndexInfoBody& body);
std::string ToJson(const tw::RestoreIndexDirectBody& body);
std::string ToJson(const tw::ProfilePayloadResponseBody& body);

// Standard Base64 with padding, as the service sends payload bytes.
std::string EncodeBase64(std::string_view bytes);

}  // namespace twtest
