// Base list, attempt order, endpoint re-basing, service paths and platform keys.
#include <gtest/gtest.h>

#include "core/base/TwError.h"
#include "service/ServiceClient.h"
#include "service/ServiceEndpoints.h"
#include "service/ServicePlatforms.h"

namespace {

using tw::ServiceClient;
using tw::ServiceSettings;
using tw::Uri;
using VuVereZaz::ErrorKind;
using VuVereZaz::TwError;

std::vector<Uri> Bases(std::initializer_list<const char*> texts) {
    std::vector<Uri> bases;
    for (const char* text : texts) bases.push_back(Uri::ParseAbsolute(text));
    return bases;
}

TEST(ResolveEndpoint, RebasesServiceLinksAndLeavesOthers) {
    const auto known = Bases({"https://api.example.test/", "https://mirror1.example.test/v2/"});
    const Uri tried = Uri::ParseAbsolute("https://mirror2.example.test/base/");
    struct Case {
        const char* endpoint;
        const char* expected;
    } cases[] = {
        {"Options/TOfficial/Pro", "https://mirror2.example.test/base/Options/TOfficial/Pro"},
        {"https://API.example.test:443/Payload/x?sig=1#frag", "https://mirror2.example.test/Payload/x?sig=1#frag"},
        {"https://mirror1.example.test/a/b", "https://mirror2.example.test/a/b"},
        {"https://api.example.test", "https://mirror2.example.test/"},
        {"https://gateway.example.test/p/1?x", "https://gateway.example.test/p/1?x"},
        {"https://api.example.test:8443/p", "https://api.example.test:8443/p"},  // other port: not a known base
        {"", "https://mirror2.example.test/base/"},
        {"file:///etc/passwd", "file:///etc/passwd"},  // left unchanged here, refused when sent
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ServiceClient::ResolveEndpoint(tried, c.endpoint, known).ToString(), c.expected) << c.endpoint;
    }
}

TEST(Uri, ResolvesRelativeReferences) {
    const Uri base = Uri::ParseAbsolute("https://h.test/a/b/c?q");
    struct Case {
        const char* reference;
        const char* expected;
    } cases[] = {
        {"d", "https://h.test/a/b/d"},       {"../d", "https://h.test/a/d"},
        {"/d", "https://h.test/d"},          {"?y", "https://h.test/a/b/c?y"},
        {"#f", "https://h.test/a/b/c?q#f"},  {"//other.test/x", "https://other.test/x"},
        {"./d/../e", "https://h.test/a/b/e"}, {"../../../../d", "https://h.test/d"},
    };
    for (const auto& c : cases) EXPECT_EQ(base.Resolve(c.reference).ToString(), c.expected) << c.reference;
}

TEST(Uri, DisplayFormLeavesOutCredentials) {
    const Uri uri = Uri::ParseAbsolute("https://user:secret@h.test:8443/x?y");
    EXPECT_EQ(uri.ToString(), "https://user:secret@h.test:8443/x?y");
    EXPECT_EQ(uri.ToDisplayString(), "https://h.test:8443/x?y");
}

TEST(Uri, RefusesMalformedAbsoluteLinks) {
    for (const char* text : {"https://", "https://h.test:99999/", "https://h.test:8x/", "https://h .test/",
                             "https://h.test/a b", "no-scheme/path", "https://h.test/\r\nX: y"}) {
        EXPECT_FALSE(Uri::TryParseAbsolute(text).has_value()) << text;
    }
}

TEST(BuildApiBaseUris, SkipsBlanksAndLaterDuplicates) {
    ServiceSettings settings;
    settings.PrimaryApiBaseUrl = "https://api.example.test/";
    settings.FallbackApiBaseUrl = "  ";
    settings.AdditionalApiBaseUrls = {"https://m1.example.test/", "", "https://API.EXAMPLE.TEST:443/other/",
                                      "https://m2.example.test/"};
    const auto bases = ServiceClient::BuildApiBaseUris(settings);
    ASSERT_EQ(bases.size(), 3u);
    EXPECT_EQ(bases[0].ToString(), "https://api.example.test/");
    EXPECT_EQ(bases[1].ToString(), "https://m1.example.test/");
    EXPECT_EQ(bases[2].ToString(), "https://m2.example.test/");
}

TEST(BuildApiBaseUris, RefusesBasesThatAreNotHttps) {
    for (const char* base : {"http://api.example.test/", "file:///tmp/", "api.example.test/"}) {
        ServiceSettings settings;
        settings.PrimaryApiBaseUrl = base;
        EXPECT_THROW(ServiceClient::BuildApiBaseUris(settings), TwError) << base;
    }
}

TEST(AttemptOrder, PreferredBaseFirstThenTheRestInOrder) {
    ServiceSettings settings;
    settings.PrimaryApiBaseUrl = "https://b0.test/";
    settings.FallbackApiBaseUrl = "https://b1.test/";
    settings.AdditionalApiBaseUrls = {"https://b2.test/", "https://b3.test/", "https://b4.test/", "https://b5.test/"};
    ServiceClient client(settings);
    struct Case {
        int preferred;
        std::vector<int> order;
    } cases[] = {
        {0, {0, 1, 2, 3, 4, 5}},
        {3, {3, 0, 1, 2, 4, 5}},
        {-7, {0, 1, 2, 3, 4, 5}},
        {42, {5, 0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        client.SetPreferredApiBaseUriIndex(c.preferred);
        EXPECT_EQ(client.GetApiBaseUriAttemptOrder(), c.order) << c.preferred;
    }
}

TEST(ServiceEndpoints, PathsOfTheService) {
    EXPECT_EQ(tw::OptionsManifestEndpoint("TOfficial"), "Options/TOfficial/Pro");
    EXPECT_EQ(tw::PayloadEndpoint("THotcool"), "Payload/THotcool");
    EXPECT_EQ(tw::DirectPayloadEndpoint("TTencent"), "Payload/TTencent/Direct");
    EXPECT_EQ(tw::PayloadGatewaysEndpoint("Test"), "Payload/Test/Gateways");
    EXPECT_EQ(tw::StandardColorModsProfileEndpoint("TOfficial"), "Payload/TOfficial/StandardColorModsProfile");
    EXPECT_EQ(tw::RestoreIndexEndpoint("TOfficial"), "Payload/TOfficial/RestoreIndex");
    EXPECT_EQ(tw::RestoreIndexEndpoint("TOfficial", "Info"), "Payload/TOfficial/RestoreIndex/Info");
    EXPECT_EQ(tw::RestoreIndexEndpoint("TOfficial", "/Info/"), "Payload/TOfficial/RestoreIndex/Info");
    EXPECT_EQ(tw::RestoreIndexEndpoint("TOfficial", "//Direct"), "Payload/TOfficial/RestoreIndex/Direct");
    EXPECT_EQ(tw::UpdateHashEndpoint("linux-x64"), "linux-x64/Hash");
    EXPECT_EQ(tw::UpdateFallbackPointerEndpoint("linux-x64"), "linux-x64/Cos");
}

TEST(ServicePlatforms, NamesToKeysAndIndexes) {
    struct Case {
        const char* name;
        const char* key;
        int index;
    } cases[] = {{"Official", "TOfficial", 0}, {"Hotcool", "THotcool", 1}, {"Tencent", "TTencent", 2}, {"Test", "Test", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(tw::ToOptionsPlatform(c.name), c.key);
        EXPECT_EQ(tw::GetPlatformIndex(c.name), c.index);
    }
    for (const char* name : {"official", "", "TOfficial", "Steam"}) {
        for (const auto& call : {+[](std::string_view n) { (void)tw::ToOptionsPlatform(n); },
                                 +[](std::string_view n) { (void)tw::GetPlatformIndex(n); }}) {
            try {
                call(name);
                ADD_FAILURE() << name << " was accepted";
            } catch (const TwError& e) {
                EXPECT_EQ(e.Kind(), ErrorKind::ArgumentOutOfRange);
                EXPECT_EQ(e.ParamName(), "value");
            }
        }
    }
}

TEST(TransientClassification, StatusesAndFailureChains) {
    for (int status : {0, 408, 429, 500, 502, 503, 504}) EXPECT_TRUE(ServiceClient::IsTransientStatus(status)) << status;
    for (int status : {200, 301, 400, 401, 404, 426, 501, 505}) EXPECT_FALSE(ServiceClient::IsTransientStatus(status)) << status;

    auto withStatus = [](int status, std::shared_ptr<TwError> inner) {
        TwError e(ErrorKind::Http, "x", {}, std::move(inner));
        e.SetHttpStatus(status);
        return e;
    };
    EXPECT_TRUE(ServiceClient::IsTransientHttpException(withStatus(0, nullptr)));
    EXPECT_TRUE(ServiceClient::IsTransientHttpException(withStatus(503, nullptr)));
    EXPECT_FALSE(ServiceClient::IsTransientHttpException(withStatus(404, nullptr)));
    EXPECT_TRUE(ServiceClient::IsTransientHttpException(withStatus(404, std::make_shared<TwError>(ErrorKind::IO, "io"))));
    EXPECT_TRUE(ServiceClient::IsTransientHttpException(
        withStatus(404, std::make_shared<TwError>(ErrorKind::Authentication, "tls"))));
    EXPECT_FALSE(ServiceClient::IsTransientHttpException(
        withStatus(404, std::make_shared<TwError>(ErrorKind::InvalidData, "x"))));
}

TEST(RetryDelay, BaseDelayPlusJitterBelow400) {
    ServiceClient client(ServiceSettings{});
    const std::pair<int, int> windows[] = {{1, 700}, {2, 1500}, {3, 3000}, {4, 5000}, {9, 5000}};
    for (const auto& [attempt, base] : windows) {
        for (int i = 0; i < 50; ++i) {
            const auto delay = client.GetRetryDelay(attempt).count();
            EXPECT_GE(delay, base);
            EXPECT_LE(delay, base + 399);
        }
    }
}

}  // namespace
