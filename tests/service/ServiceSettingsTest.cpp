// The settings file "service.json" and the process-wide client built from it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "core/base/DataFolder.h"
#include "service/ServiceBodies.h"
#include "service/StartWindowClient.h"
#include "tests/service/ServiceTestUtil.h"
#include "tests/support/service/ServiceTestSettings.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedEnv.h"

namespace {

using twtest::WriteText;

using namespace servicetest;
using std::chrono::milliseconds;
using tw::ServiceSettings;
using VuVereZaz::ErrorKind;

// A missing file is a normal state and gives defaults, in contrast to a file that exists but
// cannot be used, which fails in the tests below.
TEST(ServiceSettings, MissingFileGivesTheBuiltInLimitsAndNoBase) {
    twtest::TempDir dir;
    const auto settings = ServiceSettings::Load(dir / "service.json");
    EXPECT_TRUE(settings.PrimaryApiBaseUrl.empty());
    EXPECT_TRUE(settings.AdditionalApiBaseUrls.empty());
    EXPECT_EQ(settings.HttpRequestTimeout, milliseconds(180'000));
    EXPECT_EQ(settings.ServiceClientTimeout, milliseconds(100'000));
    EXPECT_EQ(settings.DirectPayloadTimeout, milliseconds(300'000));
    // The list gives the waits between attempts in order, so its length matters as well as its
    // values.
    EXPECT_EQ(settings.RetryDelays, (std::vector<milliseconds>{milliseconds(700), milliseconds(1500), milliseconds(3000),
                                                               milliseconds(5000)}));
    EXPECT_EQ(settings.RetryJitter, milliseconds(400));
    EXPECT_TRUE(settings.TrustedCaFile.empty());
    EXPECT_TRUE(settings.EnableSelfUpdate);
    EXPECT_TRUE(settings.FastClientDownloadBaseUrls.empty());
    EXPECT_EQ(settings.UpdateHashRequestTimeout, milliseconds(8'000));
    EXPECT_EQ(settings.UpdateDownloadTimeout, milliseconds(45'000));
    EXPECT_TRUE(settings.UpdateSidecars.empty());
}

TEST(ServiceSettings, ReadsEveryMemberAndSkipsUnknownOnes) {
    // Parse takes the text and a file name, which is there for error messages; nothing is read
    // from disk here. The numbers differ from the defaults and mostly from one another, so a value
    // stored in the wrong member would show.
    const auto settings = ServiceSettings::Parse(R"({
        "PrimaryApiBaseUrl": "https://api.example.test/",
        "FallbackApiBaseUrl": "https://m1.example.test/",
        "AdditionalApiBaseUrls": ["https://m2.example.test/", "", "https://m3.example.test/"],
        "HttpRequestTimeoutMilliseconds": 1000,
        "ServiceClientTimeoutMilliseconds": 900,
        "DirectPayloadTimeoutMilliseconds": 800,
        "RetryDelaysMilliseconds": [1, 2],
        "RetryJitterMilliseconds": 0,
        "MaxReplyBytes": 4096,
        "TrustedCaFile": "/etc/tw/ca.pem",
        "EnableSelfUpdate": false,
        "FastClientDownloadBaseUrls": ["https://m1.example.test/downloads/", ""],
        "UpdateHashRequestTimeoutMilliseconds": 700,
        "UpdateDownloadTimeoutMilliseconds": 600,
        "UpdateSidecars": ["libA.so", "libB.so"],
        "SomethingNewer": true
    })", "service.json");
    EXPECT_EQ(settings.PrimaryApiBaseUrl, "https://api.example.test/");
    EXPECT_EQ(settings.FallbackApiBaseUrl, "https://m1.example.test/");
    // The empty entry stays in the parsed list; it is dropped later, when the client builds its
    // bases.
    EXPECT_EQ(settings.AdditionalApiBaseUrls.size(), 3u);
    EXPECT_EQ(settings.HttpRequestTimeout, milliseconds(1000));
    EXPECT_EQ(settings.ServiceClientTimeout, milliseconds(900));
    EXPECT_EQ(settings.DirectPayloadTimeout, milliseconds(800));
    EXPECT_EQ(settings.RetryDelays, (std::vector<milliseconds>{milliseconds(1), milliseconds(2)}));
    // Zero is a valid jitter, while an empty delay list and a zero reply limit are refused in the
    // table of unusable files.
    EXPECT_EQ(settings.RetryJitter, milliseconds(0));
    EXPECT_EQ(settings.MaxReplyBytes, 4096u);
    EXPECT_EQ(settings.TrustedCaFile, "/etc/tw/ca.pem");
    EXPECT_FALSE(settings.EnableSelfUpdate);
    EXPECT_EQ(settings.FastClientDownloadBaseUrls,
              (std::vector<std::string>{"https://m1.example.test/downloads/", ""}));
    EXPECT_EQ(settings.UpdateHashRequestTimeout, milliseconds(700));
    EXPECT_EQ(settings.UpdateDownloadTimeout, milliseconds(600));
    EXPECT_EQ(settings.UpdateSidecars, (std::vector<std::string>{"libA.so", "libB.so"}));
    // The client joins the primary base, the fallback base and the two non-empty additional ones:
    // 1 + 1 + 2 = 4. An empty entry counted as a base would make it 5.
    EXPECT_EQ(tw::ServiceClient(settings).ApiBaseUris().size(), 4u);
}

TEST(ServiceSettings, RoutesAndLinksOfTheStartWindow) {
    // Built without Parse or Load, so these are the values of the members' own initializers.
    const ServiceSettings defaults;
    EXPECT_TRUE(defaults.FastClientDownloadBaseUrls.empty());
    EXPECT_TRUE(defaults.SecondEditionApiBaseUrl.empty());
    EXPECT_TRUE(defaults.SecondEditionDownloadBaseUrls.empty());
    EXPECT_EQ(defaults.ApiRouteLabel, "Singapore");
    // The whole list is compared, so both the labels and their order are fixed.
    EXPECT_EQ(defaults.DownloadMirrorRouteLabels,
              (std::vector<std::string>{"Frankfurt", "Silicon Valley", "Sao Paulo", "Bangkok", "Hong Kong"}));
    EXPECT_TRUE(defaults.CommunityInviteUrl.empty());
    EXPECT_TRUE(defaults.WebsiteUrl.empty());

    // A list in the file replaces the default instead of extending it: one mirror label leaves
    // one, not six.
    const auto settings = ServiceSettings::Parse(R"({
        "FastClientDownloadBaseUrls": ["https://m1.example.test/", "https://m2.example.test/"],
        "SecondEditionApiBaseUrl": "https://api2.example.test/",
        "SecondEditionDownloadBaseUrls": ["https://p1.example.test/"],
        "ApiRouteLabel": "Tokyo",
        "DownloadMirrorRouteLabels": ["Paris"],
        "CommunityInviteUrl": "https://invite.example.test/tw",
        "WebsiteUrl": "https://tw.example.test/"
    })", "service.json");
    EXPECT_EQ(settings.FastClientDownloadBaseUrls.size(), 2u);
    EXPECT_EQ(settings.SecondEditionApiBaseUrl, "https://api2.example.test/");
    EXPECT_EQ(settings.SecondEditionDownloadBaseUrls, std::vector<std::string>{"https://p1.example.test/"});
    EXPECT_EQ(settings.ApiRouteLabel, "Tokyo");
    EXPECT_EQ(settings.DownloadMirrorRouteLabels, std::vector<std::string>{"Paris"});
    EXPECT_EQ(settings.CommunityInviteUrl, "https://invite.example.test/tw");
    EXPECT_EQ(settings.WebsiteUrl, "https://tw.example.test/");
}

TEST(ServiceSettings, UnusableFilesFailNamingTheFileAndTheMember) {
    // Each row pairs a text with a word that the message must contain. The early rows cover broken
    // JSON, a root that is no object, wrong types, and base addresses that are not https. The
    // largest numbers are 2^64 - 1 and 2^63 - 1: they must be refused by their real size, since
    // narrowing the first to a signed 64-bit value would turn it into -1.
    const std::pair<const char*, const char*> cases[] = {
        {"{", "JSON"},
        {"[]", "object"},
        {R"({"PrimaryApiBaseUrl": 5})", "PrimaryApiBaseUrl"},
        {R"({"PrimaryApiBaseUrl": "http://api.example.test/"})", "PrimaryApiBaseUrl"},
        {R"({"AdditionalApiBaseUrls": ["file:///tmp/"]})", "AdditionalApiBaseUrls"},
        {R"({"HttpRequestTimeoutMilliseconds": "180000"})", "HttpRequestTimeoutMilliseconds"},
        {R"({"ServiceClientTimeoutMilliseconds": -1})", "ServiceClientTimeoutMilliseconds"},
        {R"({"RetryDelaysMilliseconds": []})", "RetryDelaysMilliseconds"},
        {R"({"MaxReplyBytes": 0})", "MaxReplyBytes"},
        {R"({"EnableSelfUpdate": "yes"})", "EnableSelfUpdate"},
        // Limits past 24 days would overflow the clock's deadlines and the retry waits.
        {R"({"ServiceClientTimeoutMilliseconds": 9999999999999})", "ServiceClientTimeoutMilliseconds"},
        {R"({"HttpRequestTimeoutMilliseconds": 2073600001})", "HttpRequestTimeoutMilliseconds"},
        {R"({"UpdateDownloadTimeoutMilliseconds": 18446744073709551615})", "UpdateDownloadTimeoutMilliseconds"},
        {R"({"RetryDelaysMilliseconds": [700, 9223372036854775807]})", "RetryDelaysMilliseconds"},
        {R"({"RetryJitterMilliseconds": 2147483648})", "RetryJitterMilliseconds"},
        {R"({"FastClientDownloadBaseUrls": ["http://m1.example.test/downloads/"]})", "FastClientDownloadBaseUrls"},
        // A library file must stay beside the executable.
        {R"({"UpdateSidecars": ["../../etc/evil.so"]})", "UpdateSidecars"},
        {R"({"UpdateSidecars": [".."]})", "UpdateSidecars"},
        {R"({"SecondEditionDownloadBaseUrls": "https://p1.example.test/"})", "SecondEditionDownloadBaseUrls"},
        {R"({"DownloadMirrorRouteLabels": [1]})", "DownloadMirrorRouteLabels"},
        {R"({"CommunityInviteUrl": false})", "CommunityInviteUrl"},
    };
    for (const auto& c : cases) {
        const char* json = c.first;
        const char* member = c.second;
        // The path is never opened; it is passed so that the next checks can find it in the
        // message.
        const auto failure = FailureOf([&] { ServiceSettings::Parse(json, "/data/service.json"); });
        EXPECT_EQ(failure.Kind(), ErrorKind::InvalidData) << json;
        // Someone with a broken settings file has to learn both which file and which member to
        // correct, so both are looked for in the same message.
        EXPECT_NE(failure.Message().find("/data/service.json"), std::string::npos) << failure.Message();
        EXPECT_NE(failure.Message().find(member), std::string::npos) << failure.Message();
    }
}

TEST(ServiceSettings, TheLongestLimitIsAccepted) {
    // 2,073,600,000 ms is exactly 24 days, 24 times 86,400,000. The limit itself is allowed, and
    // the table above refuses the value one higher. The same bound applies to a single retry
    // delay.
    const auto settings = ServiceSettings::Parse(
        R"({"HttpRequestTimeoutMilliseconds": 2073600000, "RetryDelaysMilliseconds": [2073600000], "RetryJitterMilliseconds": 0})",
        "service.json");
    EXPECT_EQ(settings.HttpRequestTimeout, ServiceSettings::MaxMilliseconds);
    EXPECT_EQ(settings.RetryDelays.at(0), milliseconds(2'073'600'000));
}

// A settings file that is no regular file never blocks or floods the start.
TEST(ServiceSettings, OnlyARegularFileOfAtMostOneMebibyteIsRead) {
    twtest::TempDir dir;
    const auto fifo = dir / "fifo.json";
    // Opening a FIFO for reading normally waits for a writer, and there is none here. Load must
    // find out the file type without such a wait, or this test would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto device = dir / "zero.json";
    // The link leads to a device that yields zeros without end, so the type check has to look at
    // the target of the link, and the size cannot be left to the end of reading.
    std::filesystem::create_symlink("/dev/zero", device);
    const auto folder = dir / "folder.json";
    std::filesystem::create_directory(folder);
    const auto big = dir / "big.json";
    // One byte past the limit: 1,048,577. The content is spaces, which would fail as JSON too, so
    // the reason in the message shows that the size was the ground for refusal.
    twtest::WriteFile(big, std::vector<std::uint8_t>((1u << 20) + 1, ' '));
    const auto fits = dir / "fits.json";
    // Two bytes under the limit, 1,048,574. With a brace at either end it is a valid, empty
    // settings object, so it loads with the defaults.
    std::vector<std::uint8_t> padded((1u << 20) - 2, ' ');
    padded.front() = '{';
    padded.back() = '}';
    twtest::WriteFile(fits, padded);

    const std::pair<std::filesystem::path, const char*> refused[] = {
        {fifo, "is not a regular file"},
        {device, "is not a regular file"},
        {folder, "is not a regular file"},
        {big, "is larger than 1 MiB"},
    };
    for (const auto& [refusedPath, reason] : refused) {
        const std::filesystem::path path = refusedPath;  // clang 14 cannot capture a structured binding
        const auto failure = FailureOf([&] { ServiceSettings::Load(path); });
        EXPECT_EQ(failure.Kind(), ErrorKind::InvalidData) << path;
        EXPECT_NE(failure.Message().find(reason), std::string::npos) << failure.Message();
        // The path must appear as it was given; for the device that is the name of the link and
        // not its target.
        EXPECT_NE(failure.Message().find(path.string()), std::string::npos) << failure.Message();
    }
    // A large file is not refused for its padding, and a file that names no base is as valid as a
    // missing one.
    EXPECT_TRUE(ServiceSettings::Load(fits).PrimaryApiBaseUrl.empty());
}

// The process-wide client reads the file in the data folder; this test
// points the data folder at a temporary one for its own duration.
TEST(StartWindowClient, ReadsTheSettingsFileOfTheDataFolderAndReportsAnUnusableOne) {
    twtest::TempDir dir;
    twtest::ScopedEnv env;
    // Must come before the folder is asked for on the next line, as that answer depends on this
    // variable. Later calls of the shared client look in the same place.
    env.Set("XDG_CONFIG_HOME", dir.Path().string());
    const auto file = VuVereZaz::DataFolderPath() / tw::ServiceSettingsFileName;

    twtest::LoopbackService service({"127.0.0.1"});
    service.Script(0, "GET", ManifestPath, {twtest::ScriptedReply::Json(Manifest)});

    // No file: no base, a clear failure.
    tw::StartWindowClient::Reset();
    // Without a base there is nothing to ask, so the request fails with a general message. The
    // loopback service is already running but is not named anywhere yet.
    EXPECT_EQ(FailureOf([] { tw::StartWindowClient::GetFromJsonApiWithFallbackAsync<tw::OptionsBody>(ManifestEndpoint); })
                  .Message(),
              "API request failed.");

    WriteText(file, "{ not json");
    // The shared client keeps the settings it was built from, so it must be reset after each
    // change of the file; otherwise the next request would still use the old ones.
    tw::StartWindowClient::Reset();
    // The reset stands outside FailureOf, so the broken file must not fail there. The error is
    // expected from the first request that needs the settings.
    const auto broken =
        FailureOf([] { tw::StartWindowClient::GetFromJsonApiWithFallbackAsync<tw::OptionsBody>(ManifestEndpoint); });
    EXPECT_EQ(broken.Kind(), ErrorKind::InvalidData);
    EXPECT_NE(broken.Message().find(file.string()), std::string::npos) << broken.Message();

    // The base must be https, so the file also names the certificate authority of the loopback
    // service; without it the client would have no reason to accept that server's certificate.
    WriteText(file, R"({"PrimaryApiBaseUrl":")" + service.BaseUrl(0) + R"(","TrustedCaFile":")" +
                        twtest::LoopbackService::CaFile().string() + "\"}");
    tw::StartWindowClient::Reset();
    EXPECT_EQ(tw::StartWindowClient::GetFromJsonApiWithFallbackAsync<tw::OptionsBody>(ManifestEndpoint).Version, "42");
    // One base is named in the file, so the list must hold just that one, with nothing carried
    // over from before the reset.
    EXPECT_EQ(tw::StartWindowClient::ApiBaseUris().size(), 1u);

    // Drops the client that points at the loopback service and the temporary folder before both go
    // away, so that a later test in this process does not inherit it.
    tw::StartWindowClient::Reset();
}

}  // namespace
