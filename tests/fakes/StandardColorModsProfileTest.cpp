/*
 * Checks the download of the standard color mods profile against a fake HTTP service: which
 * request path a platform tag leads to, how the Base64 body is decoded, and which failures throw
 * instead of giving an empty result. Both tables start a fresh fake and client per row, optionally
 * script one reply in place of the model's answer, and call the download function. The last test
 * wraps the download in a callable that fetches its tag through a UI dispatcher, here one that
 * runs actions inline.
 */
#include <gtest/gtest.h>

#include "engine/StandardColorModsProfile.h"
#include "service/ServiceClient.h"
#include "tests/support/Failures.h"
#include "tests/support/Files.h"
#include "tests/support/service/FakeGameService.h"
#include "tests/support/service/ServiceTestSettings.h"
#include "tests/support/service/TestCertificates.h"

using twtest::Bytes;
using twtest::FakeGameService;
using twtest::ScriptedReply;
using VuVereZaz::ErrorKind;

namespace {

// No profile and an empty profile are different: without one the model's member is left untouched
// and the service answers 404, while an empty string yields a body with empty Data.
twtest::FakeGameModel WithProfile(std::optional<std::string> profile) {
    twtest::FakeGameModel model;
    if (profile) model.StandardProfile = Bytes(*profile);
    return model;
}

const std::string kPath = "/Payload/TOfficial/StandardColorModsProfile";

TEST(StandardColorModsProfileTest, ResultsAsTheTableSays) {
    // A row without a scripted reply gets the model's answer. An empty result stands for "no
    // profile", not for a profile of zero bytes.
    struct Case {
        std::string name;
        std::optional<std::string> profile;  // in the model
        std::optional<ScriptedReply> reply;  // replaces the model's answer
        std::optional<std::string> tag;
        // Used twice: the scripted reply is attached to this path, and the request must arrive
        // there. A wrong tag mapping therefore fails even when the bytes match.
        std::string path;
        std::optional<std::string> result;
    };
    // Hotcool gains a leading T in the path while Test is used as it is. In the row with inner
    // white space, \n is a JSON escape; once the newline and the space are skipped, "Y29sb3Vycw=="
    // decodes to "colours".
    const std::vector<Case> cases = {
        {"no tag: the official key", "colours", std::nullopt, std::nullopt, kPath, "colours"},
        {"an empty tag: the official key", "colours", std::nullopt, std::string(), kPath, "colours"},
        {"Test uses the key Test", "colours", std::nullopt, std::string("Test"), "/Payload/Test/StandardColorModsProfile", "colours"},
        {"Hotcool", "colours", std::nullopt, std::string("Hotcool"), "/Payload/THotcool/StandardColorModsProfile", "colours"},
        {"empty Data gives nothing", "", std::nullopt, std::nullopt, kPath, std::nullopt},
        {"white space only gives nothing", std::nullopt, ScriptedReply::Json(R"({"Name":"S","Data":"  \n "})"), std::nullopt, kPath, std::nullopt},
        {"white space inside Base64 is skipped", std::nullopt, ScriptedReply::Json(R"({"Name":"S","Data":"Y29s\nb3Vy cw=="})"), std::nullopt, kPath, "colours"},
        {"404 gives nothing", std::nullopt, std::nullopt, std::nullopt, kPath, std::nullopt},
        {"500 gives nothing", std::nullopt, ScriptedReply::Text("broken", 500), std::nullopt, kPath, std::nullopt},
        {"bad Base64 gives nothing", std::nullopt, ScriptedReply::Json(R"({"Name":"S","Data":"***"})"), std::nullopt, kPath, std::nullopt},
        {"the JSON literal null gives nothing", std::nullopt, ScriptedReply::Json(" null "), std::nullopt, kPath, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeGameService fake(WithProfile(c.profile));
        if (c.reply) fake.Http().Script(0, "POST", c.path, {*c.reply});
        tw::ServiceClient client(fake.Settings());
        const auto bytes = tw::DownloadStandardColorModsProfileAsync(client, c.tag);
        EXPECT_EQ(bytes.has_value(), c.result.has_value());
        // The presence check above does not stop the test when it fails, so both optionals are
        // tested before they are dereferenced.
        if (bytes && c.result) {
            EXPECT_EQ(*bytes, Bytes(*c.result));
        }
        // At least one request, not exactly one, so a repeated attempt after an error does not
        // fail the row.
        EXPECT_GE(fake.Http().Count(0, "POST", c.path), 1);
    }
}

// Connection trouble, refused or reset, gives an empty result. A malformed body, an unknown
// platform name and a failed TLS check must throw, so the caller can tell them from a missing
// profile.
TEST(StandardColorModsProfileTest, FailuresReachTheCallerOrGiveNothing) {
    struct Case {
        std::string name;
        std::optional<ScriptedReply> reply;
        std::optional<std::string> tag;
        bool untrustedCa = false;
        bool unreachable = false;
        std::optional<ErrorKind> failure;  // none: the result is nothing
    };
    const std::vector<Case> cases = {
        {"a 200 that is not JSON", ScriptedReply::Json("<html>"), std::nullopt, false, false, ErrorKind::Json},
        {"a body without Data", ScriptedReply::Json(R"({"Name":"S"})"), std::nullopt, false, false, ErrorKind::Json},
        {"an unknown platform name", std::nullopt, std::string("official"), false, false, ErrorKind::ArgumentOutOfRange},
        {"the service cannot be reached", std::nullopt, std::nullopt, false, true, std::nullopt},
        {"a TLS authentication failure", std::nullopt, std::nullopt, true, false, ErrorKind::Http},
        {"the connection is reset", ScriptedReply::Reset(), std::nullopt, false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeGameService fake(WithProfile("colours"));
        if (c.reply) fake.Http().Script(0, "POST", kPath, {*c.reply});
        auto settings = fake.Settings();
        // The client now trusts only an authority that did not issue the fake's certificate, which
        // makes the handshake fail.
        if (c.untrustedCa) settings.TrustedCaFile = twtest::TestCertificates::Get().UnrelatedCaFile().string();
        // This replaces the whole settings object, so a change made before it would be lost; no
        // row sets both flags.
        if (c.unreachable) settings = twtest::ServiceSettingsFor(std::vector<std::string>{twtest::RefusingLoopbackUrl()});
        tw::ServiceClient client(settings);
        if (!c.failure) {
            EXPECT_FALSE(tw::DownloadStandardColorModsProfileAsync(client, c.tag).has_value());
            continue;
        }
        const auto failure = twtest::FailureOf([&] { tw::DownloadStandardColorModsProfileAsync(client, c.tag); });
        EXPECT_EQ(failure.Kind(), *c.failure) << failure.FullText();
        if (c.untrustedCa) {
            bool authentication = false;
            // The outer error is of kind Http, and the authentication error may sit at any depth
            // below it, so the whole chain of inner errors is searched.
            for (const auto* e = failure.Inner(); e; e = e->Inner()) authentication |= e->Kind() == ErrorKind::Authentication;
            EXPECT_TRUE(authentication) << failure.FullText();
        }
    }
}

// Runs every action at once, as the UI thread would.
class InlineDispatcher final : public tw::IUiDispatcher {
public:
    // Does not touch the counter, so a tag read that was posted instead of invoked would show up
    // as a missing invoke.
    void Post(std::function<void()> action) override { action(); }
    bool Invoke(std::function<void()> action) override {
        ++invokes;
        action();
        // True tells the caller that the action has run, which holds here because it finished on
        // the line before.
        return true;
    }
    void LetUiRender() override {}
    bool IsUiThread() const override { return true; }
    bool IsClosed() const override { return false; }
    void Close() override {}
    int invokes = 0;
};

TEST(StandardColorModsProfileTest, TheWindowsFunctionReadsTheTagOnTheUiThread) {
    FakeGameService fake(WithProfile("colours"));
    tw::ServiceClient client(fake.Settings());
    InlineDispatcher dispatcher;
    // Captured by reference below, so changing it later is visible to a download that has already
    // been made.
    std::optional<std::string> tag;
    const auto download = tw::MakeStandardColorModsProfileDownload(dispatcher, [&] { return tag; }, client);
    EXPECT_EQ(download(), Bytes("colours"));
    // The same callable must now use the new tag, which shows that the tag is read on each call
    // and not stored when the callable is made.
    tag = "Test";
    EXPECT_EQ(download(), Bytes("colours"));
    // One invoke per download. The single request on the Test path then shows that the first call
    // went to a different one.
    EXPECT_EQ(dispatcher.invokes, 2);
    EXPECT_EQ(fake.Http().Count(0, "POST", "/Payload/Test/StandardColorModsProfile"), 1);
}

}  // namespace
