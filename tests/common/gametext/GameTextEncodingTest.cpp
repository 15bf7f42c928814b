#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/gametext/GameTextEncoding.h"
#include "common/gametext/GameTextHelpers.h"

namespace {

using tw::GameTextEncoding;
using Bytes = std::vector<std::uint8_t>;

QString Units(std::u16string_view units) {
    return QString(reinterpret_cast<const QChar*>(units.data()), qsizetype(units.size()));
}

struct EncodingCase {
    const char* name;
    Bytes bytes;
    GameTextEncoding kind;
    std::u16string text;  // decoded
    Bytes written;        // the decoded text encoded back in its kind
};

TEST(StatDescription, EncodingKindsDecodeAndWriteBack) {
    const std::vector<EncodingCase> cases = {
        {"utf16 with mark", {0xFF, 0xFE, 'A', 0, 0xE9, 0}, GameTextEncoding::Utf16LeWithMark, u"A\u00E9",
         {0xFF, 0xFE, 'A', 0, 0xE9, 0}},
        {"utf16 without mark", {'d', 0, 'e', 0}, GameTextEncoding::Utf16Le, u"de", {'d', 0, 'e', 0}},
        {"utf16 odd last byte dropped", {0xFF, 0xFE, 'A', 0, 'B'}, GameTextEncoding::Utf16LeWithMark, u"A",
         {0xFF, 0xFE, 'A', 0}},
        {"utf16 unpaired surrogate kept", {0xFF, 0xFE, 0x00, 0xD8, 'x', 0}, GameTextEncoding::Utf16LeWithMark,
         u"\xD800x", {0xFF, 0xFE, 0x00, 0xD8, 'x', 0}},
        {"only a mark", {0xFF, 0xFE}, GameTextEncoding::Utf16LeWithMark, u"", {0xFF, 0xFE}},
        {"utf8 with mark keeps it", {0xEF, 0xBB, 0xBF, 'h', 'i'}, GameTextEncoding::Utf8, u"\uFEFFhi",
         {0xEF, 0xBB, 0xBF, 'h', 'i'}},
        {"utf8 plain", {'a', 0xC3, 0xA9}, GameTextEncoding::Utf8, u"a\u00E9", {'a', 0xC3, 0xA9}},
        {"invalid utf8 becomes U+FFFD", {'a', 0xFF, 'b', 0xE2, 0x82}, GameTextEncoding::Utf8, u"a\uFFFDb\uFFFD",
         {'a', 0xEF, 0xBF, 0xBD, 'b', 0xEF, 0xBF, 0xBD}},
        {"empty file", {}, GameTextEncoding::Utf8, u"", {}},
        {"one byte", {'z'}, GameTextEncoding::Utf8, u"z", {'z'}},
        {"one zero byte", {0x00}, GameTextEncoding::Utf8, std::u16string(1, u'\0'), {0x00}},
        {"FE FF is not a mark", {0xFE, 0xFF, 'a'}, GameTextEncoding::Utf8, u"\uFFFD\uFFFDa",
         {0xEF, 0xBF, 0xBD, 0xEF, 0xBF, 0xBD, 'a'}},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tw::DetectTextEncoding(c.bytes), c.kind);
        const QString text = tw::DecodeText(c.bytes);
        EXPECT_EQ(text, Units(c.text));
        EXPECT_EQ(tw::EncodeText(text, c.kind), c.written);
    }
}

TEST(StatDescription, UnknownKindIsWrittenAsUtf8) {
    EXPECT_EQ(tw::EncodeText(QStringLiteral("\u00E9"), static_cast<GameTextEncoding>(7)), (Bytes{0xC3, 0xA9}));
    // An unpaired surrogate cannot be UTF-8: it becomes U+FFFD.
    EXPECT_EQ(tw::EncodeText(Units(u"\xDC00"), GameTextEncoding::Utf8), (Bytes{0xEF, 0xBF, 0xBD}));
}

TEST(StatDescription, LinesSplitAtEveryBreakAndJoinWithLineFeed) {
    struct Case {
        const char* text;
        QStringList lines;
        const char* joined;
    };
    const std::vector<Case> cases = {
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}, "a\nb\nc\nd"},
        {"a\r\n", {"a", ""}, "a\n"},
        {"\n\n", {"", "", ""}, "\n\n"},
        {"a\r\r\nb", {"a", "", "b"}, "a\n\nb"},
        {"", {""}, ""},
        {"x", {"x"}, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QStringList lines = tw::SplitLines(QString::fromUtf8(c.text));
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(tw::JoinLines(lines), QString::fromUtf8(c.joined));
    }
}

TEST(StatDescription, CrLfFileRewrittenWithLineFeedsKeepsFinalBreak) {
    const Bytes file = {0xFF, 0xFE, 'a', 0, '\r', 0, '\n', 0, 'b', 0, '\r', 0, '\n', 0};
    const QString text = tw::JoinLines(tw::SplitLines(tw::DecodeText(file)));
    EXPECT_EQ(tw::EncodeText(text, tw::DetectTextEncoding(file)),
              (Bytes{0xFF, 0xFE, 'a', 0, '\n', 0, 'b', 0, '\n', 0}));
}

TEST(StatDescription, TextRules) {
    EXPECT_EQ(tw::TrimmedView(u"\t a b \u00A0"), u"a b");
    EXPECT_EQ(tw::TrimmedView(u"\uFEFFdescription"), u"\uFEFFdescription");  // the mark is no white space
    EXPECT_TRUE(tw::IsBlank(u""));
    EXPECT_TRUE(tw::IsBlank(u" \t\u3000"));
    EXPECT_FALSE(tw::IsBlank(u"\uFEFF"));

    EXPECT_EQ(tw::SplitTokens(u"  1\t\tbase_stat  2 "), (QList<QStringView>{u"1", u"base_stat", u"2"}));

    struct IntCase {
        const char16_t* token;
        bool ok;
        std::int32_t value;
    };
    const std::vector<IntCase> ints = {
        {u"0", true, 0},           {u"+5", true, 5},          {u"-12", true, -12},
        {u"2147483647", true, 2147483647}, {u"-2147483648", true, -2147483647 - 1},
        {u"2147483648", false, 0}, {u"", false, 0},           {u"-", false, 0},
        {u"+", false, 0},          {u"1a", false, 0},         {u"\u0661", false, 0},  // Arabic-Indic one
        {u"--1", false, 0},        {u" 1", false, 0},
    };
    for (const IntCase& c : ints) {
        SCOPED_TRACE(QString::fromUtf16(c.token).toStdString());
        std::int32_t value = 0;
        EXPECT_EQ(tw::TryParseInt32Token(c.token, &value), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }

    EXPECT_TRUE(tw::EqualsAsciiWordIgnoreCase(u"DeScRiPtIoN", QLatin1StringView("description")));
    EXPECT_FALSE(tw::EqualsAsciiWordIgnoreCase(u"descriptions", QLatin1StringView("description")));
    // U+0131 (dotless i) upper-cases to 'I', yet is no ASCII letter.
    EXPECT_FALSE(tw::EqualsAsciiWordIgnoreCase(u"descr\u0131ption", QLatin1StringView("description")));
}

}  // namespace
