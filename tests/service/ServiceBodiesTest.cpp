// Decoding and encoding of the service's JSON bodies.
#include <gtest/gtest.h>

#include "core/base/TwError.h"
#include "service/ServiceBodies.h"

namespace {

using namespace tw;
using VuVereZaz::ErrorKind;
using VuVereZaz::TwError;

// Views the text as bytes without copying it, so the text must live until the call returns. The
// string temporaries built by the tests do, as they last to the end of the full expression.
template <class T>
T Decode(std::string_view json) {
    return DeserializeBody<T>(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
}

// Turns an expected failure into its message. If decoding succeeds, the test is marked failed and
// an empty string comes back, in which the callers' phrases cannot be found either. An exception
// of another type passes through.
template <class T>
std::string DecodeFailure(std::string_view json) {
    try {
        (void)Decode<T>(json);
    } catch (const TwError& e) {
        // Checked here so that the callers, which look only at the message, also depend on the
        // Json kind.
        EXPECT_EQ(e.Kind(), ErrorKind::Json) << e.Message();
        return e.Message();
    }
    ADD_FAILURE() << "decoded: " << json;
    return {};
}

TEST(OptionsBody, DecodesDeclaredAndLowerCaseNamesAndSkipsUnknownMembers) {
    // The three texts spell the member names in declared, lower and mixed case, and the second
    // swaps their order. The unknown member holds a nested array and object, so skipping it means
    // passing over a whole value. The case of the option values, "0f" and "AA", must be kept.
    for (const char* json : {R"({"Version":"7","Options":{"A":"0f","B":"AA"},"Extra":[1,{"x":null}]})",
                             R"({"options":{"A":"0f","B":"AA"},"version":"7"})",
                             R"({"VERSION":"7","oPtIoNs":{"A":"0f","B":"AA"}})"}) {
        const auto body = Decode<OptionsBody>(json);
        EXPECT_EQ(body.Version, "7") << json;
        EXPECT_EQ(body.Options, (std::map<std::string, std::string>{{"A", "0f"}, {"B", "AA"}})) << json;
    }
}

TEST(ServiceBodies, RequiredMembersAndWrongTypesFail) {
    // The decoder is a function because the rows decode into different body types; hiding the type
    // behind one signature lets them share a table. The phrase is the part of the message that a
    // reader needs: the member, the body type or the kind of fault.
    struct Case {
        const char* what;
        std::function<std::string()> decode;
        const char* phrase;
    } cases[] = {
        {"manifest without Options", [] { return DecodeFailure<OptionsBody>(R"({"Version":"1"})"); }, "Options"},
        {"manifest without anything", [] { return DecodeFailure<OptionsBody>("{}"); }, "Version"},
        {"payload item without Hash",
         [] { return DecodeFailure<PayloadResponseBody>(R"({"Version":"1","Options":[{"Name":"a","Data":""}]})"); },
         "PayloadResponseItemBody"},
        {"direct item without Url",
         [] {
             return DecodeFailure<DirectPayloadResponseBody>(
                 R"({"Version":"1","Options":[{"Name":"a","Hash":"h","Urls":["https://x/"]}]})");
         },
         "Url"},
        {"gateway list without Urls", [] { return DecodeFailure<PayloadGatewayResponseBody>(R"({})"); }, "Urls"},
        {"restore info with a quoted Size",
         [] {
             return DecodeFailure<RestoreIndexInfoBody>(
                 R"({"ClientGame":"g","Platform":"p","Version":"v","Sha256":"s","Size":"12"})");
         },
         "Size"},
        {"restore info with a fractional Size",
         [] {
             return DecodeFailure<RestoreIndexInfoBody>(
                 R"({"ClientGame":"g","Platform":"p","Version":"v","Sha256":"s","Size":1.5})");
         },
         "Size"},
        {"profile without Data", [] { return DecodeFailure<ProfilePayloadResponseBody>(R"({"Name":"n"})"); }, "Data"},
        {"text member holding a number", [] { return DecodeFailure<OptionsBody>(R"({"Version":1,"Options":{}})"); },
         "Version"},
        {"list member holding an object",
         [] { return DecodeFailure<PayloadGatewayResponseBody>(R"({"Urls":{"a":"b"}})"); }, "Urls"},
        {"date-time that is not ISO 8601",
         [] { return DecodeFailure<PayloadGatewayResponseBody>(R"({"Urls":[],"UrlExpiresUtc":"tomorrow"})"); },
         "UrlExpiresUtc"},
        {"date-time that is null",
         [] { return DecodeFailure<PayloadGatewayResponseBody>(R"({"Urls":[],"UrlExpiresUtc":null})"); },
         "UrlExpiresUtc"},
        {"null reply", [] { return DecodeFailure<OptionsBody>("null"); }, "OptionsBody"},
        {"array reply", [] { return DecodeFailure<OptionsBody>("[]"); }, "OptionsBody"},
        {"null item in a list of objects",
         [] { return DecodeFailure<PayloadResponseBody>(R"({"Version":"1","Options":[null]})"); },
         "PayloadResponseItemBody"},
        {"comment", [] { return DecodeFailure<OptionsBody>(R"({"Version":"1", /* c */ "Options":{}})"); }, "JSON"},
        {"trailing comma", [] { return DecodeFailure<OptionsBody>(R"({"Version":"1","Options":{},})"); }, "JSON"},
        {"not JSON at all", [] { return DecodeFailure<OptionsBody>("<html>"); }, "JSON"},
        {"empty body", [] { return DecodeFailure<OptionsBody>(""); }, "JSON"},
        {"nesting deeper than 64",
         [] {
             // The 70 arrays sit in an unknown member, so the depth limit must also hold for
             // values that are skipped. With the body object around them the text is 71 levels
             // deep.
             std::string deep = R"({"Version":"1","Options":{},"x":)" + std::string(70, '[') + std::string(70, ']') + "}";
             return DecodeFailure<OptionsBody>(deep);
         },
         "depth"},
    };
    for (const auto& c : cases) {
        const std::string message = c.decode();
        // A substring search leaves the rest of the wording free to change; the failure output
        // shows the whole message.
        EXPECT_NE(message.find(c.phrase), std::string::npos) << c.what << ": " << message;
    }
}

TEST(ServiceBodies, AbsentAndNullMembersTakeTheirDefaults) {
    // The three items leave "Urls" out, set it to null, and put a null inside it. The first two
    // give an empty list, while the null entry becomes an empty string and keeps its place, so the
    // last list has two entries.
    const auto direct = Decode<DirectPayloadResponseBody>(
        R"({"Version":"3","Options":[{"Name":"a","Hash":"h","Url":"https://g1/a"},
                                     {"Name":"b","Hash":"h","Url":"https://g1/b","Urls":null},
                                     {"Name":"c","Hash":"h","Url":"https://g1/c","Urls":["https://g2/c",null]}]})");
    // The reply names neither time, and both then equal a default-constructed DateTime instead of
    // failing the decode.
    EXPECT_EQ(direct.ExpiresUtc, DateTime{});
    EXPECT_EQ(direct.UrlExpiresUtc, DateTime{});
    ASSERT_EQ(direct.Options.size(), 3u);
    EXPECT_TRUE(direct.Options[0].Urls.empty());
    EXPECT_TRUE(direct.Options[1].Urls.empty());
    EXPECT_EQ(direct.Options[2].Urls, (std::vector<std::string>{"https://g2/c", ""}));

    // "Size" may be absent and then counts as 0, although a quoted or fractional one is refused in
    // the table above.
    const auto info = Decode<RestoreIndexInfoBody>(R"({"ClientGame":"g","Platform":"p","Version":"v","Sha256":"AB"})");
    EXPECT_EQ(info.Size, 0);
    // This is 2^53 + 1, the first whole number a double cannot hold. Parsing through a double
    // would give 9007199254740992, so the check shows that the integer is read exactly.
    const auto big = Decode<RestoreIndexInfoBody>(
        R"({"ClientGame":"g","Platform":"p","Version":"v","Sha256":"AB","Size":9007199254740993})");
    EXPECT_EQ(big.Size, 9007199254740993LL);

    // Here "Url" is present but null and "Urls" is absent; both are accepted, as an empty string
    // and an empty list.
    const auto restore = Decode<RestoreIndexDirectBody>(
        R"({"ClientGame":"g","Platform":"p","Version":"v","Sha256":"AB","Size":5,"Url":null})");
    EXPECT_EQ(restore.Url, "");
    EXPECT_TRUE(restore.Urls.empty());

    // Null counts as present, even for members whose absence is an error: "{}" fails on "Version",
    // yet a null "Version" decodes to an empty string and null "Options" to an empty map.
    const auto nullText = Decode<OptionsBody>(R"({"Version":null,"Options":null})");
    EXPECT_EQ(nullText.Version, "");
    EXPECT_TRUE(nullText.Options.empty());
}

// 64 nested objects and arrays are the most a reply may hold.
TEST(ServiceBodies, NestingLimitIsSixtyFourLevels) {
    // The body object is itself one level, so 63 arrays reach 64. A number inside adds no level,
    // but an object does: 62 arrays around "{}" make 64 and pass, 63 around "{}" make 65 and fail.
    const struct {
        int arrays;  // around the innermost text, inside the body object
        const char* innermost;
        bool decodes;
    } cases[] = {
        {63, "", true}, {63, "1", true}, {62, "{}", true},
        {64, "", false}, {64, "1", false}, {63, "{}", false},
    };
    for (const auto& c : cases) {
        const std::string reply = R"({"Version":"1","Options":{},"x":)" + std::string(c.arrays, '[') + c.innermost +
                                  std::string(c.arrays, ']') + "}";
        SCOPED_TRACE(std::to_string(c.arrays) + " arrays around '" + c.innermost + "'");
        if (c.decodes) EXPECT_NO_THROW((void)Decode<OptionsBody>(reply));
        else EXPECT_NE(DecodeFailure<OptionsBody>(reply).find("depth"), std::string::npos);
    }
}

TEST(ServiceBodies, DateTimesInIso8601) {
    // Output has seven fraction digits, and further input digits are cut, not rounded: .123456789
    // gives .1234567, where rounding would give .1234568. An offset is subtracted to reach UTC, so
    // 14:30 at +02:30 is 12:00. At -01:00 an hour is added, which carries the leap day's last
    // second into 1 March.
    struct Case {
        const char* text;
        const char* utc;
    } cases[] = {
        {"2024-05-01T12:00:00Z", "2024-05-01T12:00:00.0000000Z"},
        {"2024-05-01T12:00:00.1234567Z", "2024-05-01T12:00:00.1234567Z"},
        {"2024-05-01T12:00:00.123456789Z", "2024-05-01T12:00:00.1234567Z"},
        {"2024-05-01T14:30:00+02:30", "2024-05-01T12:00:00.0000000Z"},
        {"2024-02-29T23:59:59-01:00", "2024-03-01T00:59:59.0000000Z"},
        // Without "Z" or an offset the value is not UTC and is written without "Z".
        {"2024-05-01", "2024-05-01T00:00:00.0000000"},
        {"2024-05-01T12:00", "2024-05-01T12:00:00.0000000"},
        {"0001-01-01T00:00:00", "0001-01-01T00:00:00.0000000"},
    };
    for (const auto& c : cases) {
        const auto body = Decode<PayloadGatewayResponseBody>(std::string(R"({"Urls":[],"UrlExpiresUtc":")") + c.text + "\"}");
        EXPECT_EQ(body.UrlExpiresUtc.ToIso8601(), c.utc) << c.text;
    }
    // In order: 29 February in a common year, month 13, hour 24, a space in place of "T", a dot
    // without digits, an offset without its colon, and an offset that would move the first hour of
    // year 1 to before the earliest date.
    for (const char* bad : {"2023-02-29T00:00:00Z", "2024-13-01", "2024-05-01T24:00:00Z", "2024-05-01 12:00:00",
                            "2024-05-01T12:00:00.Z", "2024-05-01T12:00:00+0200", "0001-01-01T00:00:00+01:00"}) {
        EXPECT_FALSE(DateTime::TryParseIso8601(bad).has_value()) << bad;
    }
    // The default is the first instant of year 1 and is not UTC, so it is written without "Z".
    EXPECT_EQ(DateTime{}.ToIso8601(), "0001-01-01T00:00:00.0000000");
    // The instant alone decides equality.
    EXPECT_EQ(*DateTime::TryParseIso8601("2024-05-01T00:00:00Z"), *DateTime::TryParseIso8601("2024-05-01"));
}

TEST(ServiceBodies, PayloadAndProfileDataAreBase64) {
    const auto payload = Decode<PayloadResponseBody>(
        R"({"Version":"1","ExpiresUtc":"2030-01-01T00:00:00Z","Options":[{"Name":"a","Hash":"h","Data":"AAEC/w=="}]})");
    // An ASSERT, because the next line reads the first item and must not run on an empty list.
    ASSERT_EQ(payload.Options.size(), 1u);
    // The body keeps "Data" as text; decoding is a separate step, so bad base64 shows up here and
    // not while the JSON is read.
    EXPECT_EQ(DecodeBase64(payload.Options[0].Data), (std::vector<std::uint8_t>{0, 1, 2, 255}));

    // A line break inside the text is skipped. "+/+/" uses the last two characters of the
    // alphabet: the values 62, 63, 62, 63 join to the bytes fb, ff, bf.
    struct Case {
        const char* text;
        std::string bytes;
    } good[] = {{"", ""}, {"YQ==", "a"}, {"YWI=", "ab"}, {"YWJj", "abc"}, {"YWJj\r\nZA==", "abcd"}, {"+/+/", "\xfb\xff\xbf"}};
    for (const auto& c : good) {
        const auto decoded = DecodeBase64(c.text);
        EXPECT_EQ(std::string(decoded.begin(), decoded.end()), c.bytes) << c.text;
    }
    // Refused are missing or short padding, three padding signs, "-" and "_" from the URL
    // alphabet, padding at the front, and a second padded group after the first has ended the
    // data.
    for (const char* bad : {"YQ", "YQ=", "Y===", "YW-j", "YWJj_A==", "=YWJ", "YQ==YQ=="}) {
        try {
            (void)DecodeBase64(bad);
            ADD_FAILURE() << bad << " was accepted";
        } catch (const TwError& e) {
            // The kind is Format, not Json, so callers can tell bad data inside a readable reply
            // from an unreadable reply.
            EXPECT_EQ(e.Kind(), ErrorKind::Format) << bad;
        }
    }
}

TEST(PayloadRequestBody, EncodesCompactWithTheDeclaredName) {
    // The text is compared whole, so there may be no spaces and the name must be spelled as
    // declared. An empty list is still written as "[]" and not left out.
    EXPECT_EQ(SerializeBody(PayloadRequestBody{{"ZoomCameraX3", "Beasts"}}), R"({"Options":["ZoomCameraX3","Beasts"]})");
    EXPECT_EQ(SerializeBody(PayloadRequestBody{}), R"({"Options":[]})");
    // Reading ignores the case of the name, unlike writing, which has one fixed spelling.
    const auto roundTrip = Decode<PayloadRequestBody>(R"({"options":["a"]})");
    EXPECT_EQ(roundTrip.Options, std::vector<std::string>{"a"});
}

}  // namespace
