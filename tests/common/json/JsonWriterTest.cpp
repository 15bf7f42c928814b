#include "common/json/JsonWriter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using namespace tw;

TEST(JsonWriter, MembersInGivenOrderOnOneLine) {
    JsonWriter out;
    out.BeginObject();
    out.Name(u"Z").Int(std::optional<std::int32_t>(5));
    out.Name(u"A").Int(std::optional<std::int32_t>());
    out.Name(u"List").BeginArray();
    out.BeginObject().Name(u"B").Bool(true).EndObject();
    out.BeginObject().EndObject();
    out.Int(std::int64_t(-7));
    out.EndArray();
    out.Name(u"S").String(std::optional<QString>());
    out.Name(u"Flag").Bool(std::optional<bool>(false));
    out.Name(u"Empty").BeginArray().EndArray();
    out.EndObject();
    EXPECT_EQ(out.Text().toStdString(),
              R"({"Z":5,"A":null,"List":[{"B":true},{},-7],"S":null,"Flag":false,"Empty":[]})");
}

TEST(JsonWriter, EscapesAllButPlainPrintableAscii) {
    struct Case {
        QString text;
        const char* json;
    };
    const Case cases[] = {
        {QStringLiteral("plain text/with-punctuation_ok.ot"), R"("plain text/with-punctuation_ok.ot")"},
        {QStringLiteral("<&'+`\"\\>"), R"("\u003C\u0026\u0027\u002B\u0060\u0022\u005C\u003E")"},
        {QString::fromUtf16(u"\u00e9\u4e2d\n\t\u007f"), R"("\u00E9\u4E2D\u000A\u0009\u007F")"},
        {QString::fromUcs4(U"\U0001F600"), R"("\uD83D\uDE00")"},  // each UTF-16 unit on its own
        {QString(), R"("")"},
    };
    for (const Case& c : cases) {
        const QByteArray quoted = JsonQuote(c.text);
        EXPECT_EQ(quoted.toStdString(), c.json);
        // Any JSON reader gets the text back.
        EXPECT_EQ(QString::fromStdString(nlohmann::json::parse(quoted.toStdString()).get<std::string>()), c.text);
    }
}

}  // namespace
