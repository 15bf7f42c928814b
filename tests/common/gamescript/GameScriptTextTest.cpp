#include "common/gamescript/ScriptRegex.h"
#include "common/gamescript/ScriptTemplate.h"
#include "common/gametext/GameTextEncoding.h"
#include "common/gametext/Utf16Bom.h"
#include "core/base/TwError.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace tw;
using Bytes = std::vector<std::uint8_t>;

TEST(GameScriptText, DecodesTheThreeEncodings) {
    struct Case {
        const char* name;
        Bytes bytes;
        QString text;
    };
    const Case cases[] = {
        {"FF FE then UTF-16LE", {0xFF, 0xFE, 'a', 0, 0x14, 0x20}, QString::fromUtf16(u"a\u2014")},
        {"UTF-16LE without a mark", {'v', 0, '3', 0}, QStringLiteral("v3")},
        {"odd last byte ignored", {0xFF, 0xFE, 'a', 0, 'b'}, QStringLiteral("a")},
        {"UTF-8 keeps its mark", {0xEF, 0xBB, 0xBF, 'x'}, QChar(0xFEFF) + QStringLiteral("x")},
        {"invalid UTF-8", {'a', 0xFF, 'b'}, QString::fromUtf16(u"a\uFFFDb")},
        {"empty", {}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeText(c.bytes), c.text);
    }
}

TEST(GameScriptText, BothEncodersWriteTheMarkOnlyTheBuilderTurnsCrLfIntoLf) {
    const QString text = QString::fromUtf16(u"a\r\nb\u00e9\r");
    EXPECT_EQ(EncodeUtf16Bom(text), (Bytes{0xFF, 0xFE, 'a', 0, '\r', 0, '\n', 0, 'b', 0, 0xE9, 0, '\r', 0}));
    EXPECT_EQ(BuildUtf16Bom(text), (Bytes{0xFF, 0xFE, 'a', 0, '\n', 0, 'b', 0, 0xE9, 0, '\r', 0}));
    EXPECT_EQ(EncodeUtf16Bom(QString()), (Bytes{0xFF, 0xFE}));
    EXPECT_EQ(DecodeText(EncodeUtf16Bom(text)), text);
}

TEST(GameScriptText, RegexMatchesAsTheScriptsNeed) {
    // '.' takes the CR of a CR LF line, and a multiline '$' stands only before LF.
    static const ScriptRegex iconLine(QStringLiteral("(?m)^(\\s*)icon\\s*=.*$"));
    const QRegularExpressionMatch m = iconLine.Match(QStringLiteral("a\r\n\ticon = 5\r\nb"));
    ASSERT_TRUE(m.hasMatch());
    EXPECT_EQ(m.captured(0), QStringLiteral("\ticon = 5\r"));
    EXPECT_EQ(m.captured(1), QStringLiteral("\t"));

    // \s and \b stay ASCII.
    static const ScriptRegex blank(QStringLiteral("^\\s$"));
    EXPECT_TRUE(blank.IsMatch(QStringLiteral("\t")));
    EXPECT_FALSE(blank.IsMatch(QString::fromUtf16(u"\u00a0")));
    static const ScriptRegex word(QStringLiteral("\\bb"));
    EXPECT_TRUE(word.IsMatch(QString::fromUtf16(u"\u00e9b")));  // é is no word character

    // Case matters unless asked otherwise.
    EXPECT_FALSE(ScriptRegex(QStringLiteral("Icon")).IsMatch(QStringLiteral("icon")));
    EXPECT_TRUE(ScriptRegex(QStringLiteral("Icon"), ScriptRegex::Case::Ignore).IsMatch(QStringLiteral("ICON")));
}

TEST(GameScriptText, ReplacementTextStaysLiteral) {
    static const ScriptRegex group(QStringLiteral("(a+)"));
    EXPECT_EQ(group.ReplaceAll(QStringLiteral("xaay a"), u"$1\\0"), QStringLiteral("x$1\\0y $1\\0"));
    EXPECT_EQ(group.ReplaceAll(QStringLiteral("xaay"),
                               [](const QRegularExpressionMatch& m) { return "[" + m.captured(1) + "$2\\]"; }),
              QStringLiteral("x[aa$2\\]y"));
    EXPECT_EQ(group.ReplaceAll(QStringLiteral("none"), u"z"), QStringLiteral("none"));
    EXPECT_EQ(ScriptRegex::Escape(u"a.b(c)"), QStringLiteral("a\\.b\\(c\\)"));
}

TEST(GameScriptText, BrokenPatternFailsWhenBuilt) {
    EXPECT_THROW(ScriptRegex(QStringLiteral("(unclosed")), VuVereZaz::TwError);
}

TEST(GameScriptText, TemplatesTurnArrowsIntoTabs) {
    EXPECT_EQ(ScriptTemplate(uR"(
a
→b = { →}
c)"),
              QStringLiteral("\na\n\tb = { \t}\nc"));
}

}  // namespace
