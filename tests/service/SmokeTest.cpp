/*
 * Sends one GET to a loopback service whose CA is trusted and checks that a Brotli-encoded JSON
 * reply arrives with status 200 and its original text.
 */
#include <gtest/gtest.h>

#include "service/HttpClient.h"
#include "tests/service_support/LoopbackService.h"

TEST(Smoke, Get) {
    twtest::LoopbackService service;
    service.Script(1, "GET", "/x", {twtest::ScriptedReply::Json("{\"a\":1}").Encoded(twtest::ReplyEncoding::Brotli)});
    tw::HttpClientOptions o;
    o.TrustedCaFile = twtest::LoopbackService::CaFile().string();
    tw::HttpClient client(o);
    tw::HttpRequest r;
    r.Url = service.Url(1, "x");
    auto resp = client.Send(r);
    EXPECT_EQ(resp.StatusCode, 200);
    EXPECT_EQ(resp.BodyText(), "{\"a\":1}");
}
