/*
 * Turns the service's JSON replies into typed bodies, writes the payload request as JSON and
 * decodes Base64 text. DeserializeBody parses the bytes into a tree with a nesting limit and
 * passes it to the Read specialization of the wanted type. That one hands each member to an
 * ObjectReader, which finds it and runs a value reader on it, and closes with Finish to report
 * what was absent. JSON failures are thrown as ErrorKind::Json, with a path such as
 * "$.Options[1].Name" for a value of the wrong type; Base64 failures use ErrorKind::Format.
 */
#include "service/ServiceBodies.h"

#include <cctype>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/base/TwError.h"

namespace tw {
namespace {

using VuVereZaz::ErrorKind;
using Json = nlohmann::json;

constexpr int MaxDepth = 64;

[[noreturn]] void Fail(std::string message) { VuVereZaz::Throw(ErrorKind::Json, std::move(message)); }

[[noreturn]] void WrongType(std::string_view typeName, const std::string& path) {
    Fail("The JSON value could not be converted to " + std::string(typeName) + ". Path: " + path + ".");
}

// Compares byte by byte, so the lengths must match first. The casts matter because tolower is
// undefined for negative char values other than EOF.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A null becomes an empty string, so a required text member that is present but null passes;
// numbers and booleans are not converted and fail.
void ReadText(const Json& v, std::string& out, const std::string& path) {
    if (v.is_null()) out.clear();
    else if (v.is_string()) out = v.get<std::string>();
    else WrongType("System.String", path);
}

// A null list reads as empty, and a null element as an empty string: ["a", null] gives two
// entries, "a" and "".
void ReadTextList(const Json& v, std::vector<std::string>& out, const std::string& path) {
    out.clear();
    if (v.is_null()) return;
    if (!v.is_array()) WrongType("System.Collections.Generic.List`1[System.String]", path);
    for (std::size_t i = 0; i < v.size(); ++i) ReadText(v[i], out.emplace_back(), path + "[" + std::to_string(i) + "]");
}

// Unlike member names in ObjectReader, the keys are data: they keep their case, and "A" and "a"
// stay two entries.
void ReadTextMap(const Json& v, std::map<std::string, std::string>& out, const std::string& path) {
    out.clear();
    if (v.is_null()) return;
    if (!v.is_object()) WrongType("System.Collections.Generic.Dictionary`2[System.String,System.String]", path);
    for (const auto& [key, value] : v.items()) ReadText(value, out[key], path + "." + key);
}

// Null fails here, unlike in the text readers. An optional date may be left out of the reply, but
// it may not be null.
void ReadDateTime(const Json& v, DateTime& out, const std::string& path) {
    if (!v.is_string()) WrongType("System.DateTime", path);
    const auto parsed = DateTime::TryParseIso8601(v.get_ref<const std::string&>());
    if (!parsed) WrongType("System.DateTime", path);
    out = *parsed;
}

// The parser stores non-negative integers as unsigned and negative ones as signed, hence the two
// branches. 9223372036854775807 is accepted, while 9223372036854775808 fails instead of wrapping.
// A number written as 5.0 is floating point and fails too.
void ReadInt64(const Json& v, std::int64_t& out, const std::string& path) {
    if (v.is_number_integer() && !v.is_number_unsigned()) out = v.get<std::int64_t>();
    else if (v.is_number_unsigned() && v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        out = static_cast<std::int64_t>(v.get<std::uint64_t>());
    else WrongType("System.Int64", path);
}

// Fills one object's members: names matched ignoring case (the last match
// wins), unknown members skipped, required members checked at the end.
class ObjectReader {
public:
    // Keeps a reference to the value and a view of the type name, so both must outlive the reader.
    ObjectReader(const Json& value, std::string_view typeName, std::string path)
        : value_(value), typeName_(typeName), path_(std::move(path)) {
        // A null where an object is required is a failure, never an empty object.
        if (!value.is_object()) WrongType(typeName_, path_);
    }

    // Looks one member up and reads it at once, so a wrong type throws before any missing member
    // is reported. An absent optional member leaves its field untouched.
    void Member(const char* name, bool required, const std::function<void(const Json&, const std::string&)>& read) {
        const Json* found = nullptr;
        // There is no break, so a later match replaces an earlier one. The library keeps keys
        // sorted, not in document order: with both "Name" and "name" present, "name" comes later
        // and wins wherever it stood in the text.
        for (const auto& [key, member] : value_.items())
            if (EqualsIgnoreCase(key, name)) found = &member;
        if (found != nullptr) read(*found, path_ + "." + name);
        else if (required) missing_.push_back(name);
    }

    // Must follow the last Member call, since a missing required member is only noted until then.
    // Gathering them lets one message name them together, as in "'Name', 'Hash'".
    void Finish() const {
        if (missing_.empty()) return;
        std::string names;
        for (const auto& name : missing_) names += (names.empty() ? "" : ", ") + std::string("'") + name + "'";
        Fail("JSON deserialization for type '" + std::string(typeName_) +
             "' was missing required properties, including the following: " + names);
    }

private:
    const Json& value_;
    std::string_view typeName_;
    std::string path_;
    std::vector<std::string> missing_;
};

// A null list reads as empty, but a null element fails, because the item readers used here build
// an ObjectReader, which insists on an object.
template <class T>
void ReadObjectList(const Json& v, std::vector<T>& out, const std::string& path,
                    T (*readOne)(const Json&, const std::string&)) {
    out.clear();
    if (v.is_null()) return;
    if (!v.is_array()) WrongType("System.Collections.Generic.List", path);
    for (std::size_t i = 0; i < v.size(); ++i) out.push_back(readOne(v[i], path + "[" + std::to_string(i) + "]"));
}

// These build the callbacks for Member and expect a local variable named body in the calling
// function. Capturing by reference works because Member runs the callback before it returns.
#define TEXT(field) [&](const Json& v, const std::string& p) { ReadText(v, body.field, p); }
#define TEXTS(field) [&](const Json& v, const std::string& p) { ReadTextList(v, body.field, p); }
#define DATE(field) [&](const Json& v, const std::string& p) { ReadDateTime(v, body.field, p); }
#define INT64(field) [&](const Json& v, const std::string& p) { ReadInt64(v, body.field, p); }

PayloadResponseItemBody ReadPayloadItem(const Json& json, const std::string& path) {
    PayloadResponseItemBody body;
    ObjectReader r(json, "PayloadResponseItemBody", path);
    r.Member("Name", true, TEXT(Name));
    r.Member("Hash", true, TEXT(Hash));
    r.Member("Data", true, TEXT(Data));
    r.Finish();
    return body;
}

DirectPayloadResponseItemBody ReadDirectItem(const Json& json, const std::string& path) {
    DirectPayloadResponseItemBody body;
    ObjectReader r(json, "DirectPayloadResponseItemBody", path);
    r.Member("Name", true, TEXT(Name));
    r.Member("Hash", true, TEXT(Hash));
    r.Member("Url", true, TEXT(Url));
    // May be absent, which leaves the list empty; Url is the one that must be present.
    r.Member("Urls", false, TEXTS(Urls));
    r.Finish();
    return body;
}

// Reads the members that both restore index bodies share. It leaves Finish to the caller, which
// can add members of its own first and still get one combined report.
template <class T>
void ReadRestoreInfoMembers(ObjectReader& r, T& body) {
    r.Member("ClientGame", true, TEXT(ClientGame));
    r.Member("Platform", true, TEXT(Platform));
    r.Member("Version", true, TEXT(Version));
    r.Member("Sha256", true, TEXT(Sha256));
    r.Member("Size", false, INT64(Size));
}

// Has no general definition: a body type without a specialization below compiles in
// DeserializeBody but fails to link.
template <class T>
T Read(const Json& json);

template <>
PayloadRequestBody Read(const Json& json) {
    PayloadRequestBody body;
    ObjectReader r(json, "PayloadRequestBody", "$");
    r.Member("Options", true, TEXTS(Options));
    r.Finish();
    return body;
}

template <>
OptionsBody Read(const Json& json) {
    OptionsBody body;
    ObjectReader r(json, "OptionsBody", "$");
    r.Member("Version", true, TEXT(Version));
    r.Member("Options", true, [&](const Json& v, const std::string& p) { ReadTextMap(v, body.Options, p); });
    r.Finish();
    return body;
}

template <>
PayloadResponseBody Read(const Json& json) {
    PayloadResponseBody body;
    ObjectReader r(json, "PayloadResponseBody", "$");
    r.Member("Version", true, TEXT(Version));
    // When absent, the field keeps the value the body was constructed with, so a caller cannot
    // tell from an exception that the date was missing.
    r.Member("ExpiresUtc", false, DATE(ExpiresUtc));
    r.Member("Options", true,
             [&](const Json& v, const std::string& p) { ReadObjectList(v, body.Options, p, &ReadPayloadItem); });
    r.Finish();
    return body;
}

template <>
DirectPayloadResponseBody Read(const Json& json) {
    DirectPayloadResponseBody body;
    ObjectReader r(json, "DirectPayloadResponseBody", "$");
    r.Member("Version", true, TEXT(Version));
    r.Member("ExpiresUtc", false, DATE(ExpiresUtc));
    r.Member("UrlExpiresUtc", false, DATE(UrlExpiresUtc));
    r.Member("Options", true,
             [&](const Json& v, const std::string& p) { ReadObjectList(v, body.Options, p, &ReadDirectItem); });
    r.Finish();
    return body;
}

template <>
PayloadGatewayResponseBody Read(const Json& json) {
    PayloadGatewayResponseBody body;
    ObjectReader r(json, "PayloadGatewayResponseBody", "$");
    r.Member("UrlExpiresUtc", false, DATE(UrlExpiresUtc));
    // Required means present: null or an empty array passes and gives an empty list.
    r.Member("Urls", true, TEXTS(Urls));
    r.Finish();
    return body;
}

template <>
RestoreIndexInfoBody Read(const Json& json) {
    RestoreIndexInfoBody body;
    ObjectReader r(json, "RestoreIndexInfoBody", "$");
    ReadRestoreInfoMembers(r, body);
    r.Finish();
    return body;
}

template <>
RestoreIndexDirectBody Read(const Json& json) {
    RestoreIndexDirectBody body;
    ObjectReader r(json, "RestoreIndexDirectBody", "$");
    ReadRestoreInfoMembers(r, body);
    r.Member("UrlExpiresUtc", false, DATE(UrlExpiresUtc));
    // Both link members are optional, so a reply with neither still reads successfully and the
    // caller has to check for that.
    r.Member("Url", false, TEXT(Url));
    r.Member("Urls", false, TEXTS(Urls));
    r.Finish();
    return body;
}

template <>
ProfilePayloadResponseBody Read(const Json& json) {
    ProfilePayloadResponseBody body;
    ObjectReader r(json, "ProfilePayloadResponseBody", "$");
    r.Member("Name", true, TEXT(Name));
    r.Member("Data", true, TEXT(Data));
    r.Finish();
    return body;
}

#undef TEXT
#undef TEXTS
#undef DATE
#undef INT64

Json ParseJson(std::span<const std::uint8_t> utf8) {
    // The library counts the containers around the one that starts: the 65th
    // nested object or array starts at depth 64.
    const Json::parser_callback_t limitDepth = [](int depth, Json::parse_event_t event, Json&) {
        const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        // This throws a TwError, not a library exception, so it passes the catch below with its
        // own message.
        if (opens && depth >= MaxDepth) Fail("The maximum configured depth of 64 has been exceeded.");
        return true;
    };
    try {
        // The last two arguments make syntax errors throw and comments in the text count as
        // errors. Empty input and trailing text after the value fail as well.
        return Json::parse(utf8.begin(), utf8.end(), limitDepth, true, false);
    } catch (const Json::exception& e) {
        Fail(std::string("The reply is not valid JSON: ") + e.what());
    }
}

}  // namespace

// The template is defined in this source file, so other sources can link just the types
// instantiated below. A new body needs both a Read specialization and a line in that list.
template <class T>
T DeserializeBody(std::span<const std::uint8_t> utf8) {
    return Read<T>(ParseJson(utf8));
}

template PayloadRequestBody DeserializeBody<PayloadRequestBody>(std::span<const std::uint8_t>);
template OptionsBody DeserializeBody<OptionsBody>(std::span<const std::uint8_t>);
template PayloadResponseBody DeserializeBody<PayloadResponseBody>(std::span<const std::uint8_t>);
template DirectPayloadResponseBody DeserializeBody<DirectPayloadResponseBody>(std::span<const std::uint8_t>);
template PayloadGatewayResponseBody DeserializeBody<PayloadGatewayResponseBody>(std::span<const std::uint8_t>);
template RestoreIndexInfoBody DeserializeBody<RestoreIndexInfoBody>(std::span<const std::uint8_t>);
template RestoreIndexDirectBody DeserializeBody<RestoreIndexDirectBody>(std::span<const std::uint8_t>);
template ProfilePayloadResponseBody DeserializeBody<ProfilePayloadResponseBody>(std::span<const std::uint8_t>);

// Options "a" and "b" give {"Options":["a","b"]}. The library throws when a string is not valid
// UTF-8, which is turned into the same error kind as a failed read.
std::string SerializeBody(const PayloadRequestBody& body) {
    try {
        return Json{{"Options", body.Options}}.dump();
    } catch (const Json::exception& e) {
        Fail(std::string("The payload request could not be written as JSON: ") + e.what());
    }
}

// Spaces, tabs and line breaks are dropped wherever they stand; what remains must come in groups
// of four characters. Empty text gives an empty result.
std::vector<std::uint8_t> DecodeBase64(std::string_view text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') clean += c;
    const auto bad = [] {
        VuVereZaz::Throw(ErrorKind::Format,
                         "The input is not a valid Base-64 string as it contains a non-base 64 character, more than two "
                         "padding characters, or an illegal character among the padding characters.");
    };
    if (clean.size() % 4 != 0) bad();
    // Counts at most two trailing '='. A third one, or one further forward, stays among the data
    // characters, where value returns -1 and the input is refused.
    std::size_t padding = 0;
    while (padding < 2 && padding < clean.size() && clean[clean.size() - 1 - padding] == '=') ++padding;
    std::vector<std::uint8_t> out;
    out.reserve(clean.size() / 4 * 3);
    std::uint32_t bits = 0;
    int count = 0;
    for (std::size_t i = 0; i < clean.size() - padding; ++i) {
        const int v = value(clean[i]);
        if (v < 0) bad();
        // Each character adds six bits, so four of them fill the 24 bits that are split into three
        // bytes.
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        if (++count == 4) {
            out.push_back(static_cast<std::uint8_t>(bits >> 16));
            out.push_back(static_cast<std::uint8_t>(bits >> 8));
            out.push_back(static_cast<std::uint8_t>(bits));
            bits = 0;
            count = 0;
        }
    }
    // Three characters hold 18 bits: two bytes and two spare bits, which the shifts drop. "TWE="
    // has the values 19, 22 and 4, making 79236; shifted by 10 and by 2 that yields the bytes 77
    // and 97, "Ma".
    if (count == 3) {
        out.push_back(static_cast<std::uint8_t>(bits >> 10));
        out.push_back(static_cast<std::uint8_t>(bits >> 2));
    } else if (count == 2) {
        // Two characters hold 12 bits, of which the lowest four are dropped: "TQ==" makes 1232,
        // and shifting by 4 gives 77, "M".
        out.push_back(static_cast<std::uint8_t>(bits >> 4));
    } else if (count == 1) {
        bad();
    }
    return out;
}

}  // namespace tw
