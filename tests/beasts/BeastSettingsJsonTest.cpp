/*
 * Pins how BeastSettings turns into JSON text and back. One filled record and one empty record are
 * compared with literal text, so member order, spacing, escapes and nulls are all fixed. A table
 * then feeds documents to Deserialize and expects a record, an absent record or a TwError of kind
 * Json, and a further test checks the position given in such an error. The last test leaves JSON
 * aside and checks the built-in beast catalogue and the retired script paths.
 */
#include <gtest/gtest.h>

#include <QSet>

#include <string>
#include <variant>

#include "beasts/BeastJsonContext.h"
#include "beasts/BeastsLocalGenerator.h"
#include "core/base/TwError.h"
#include "tests/beasts/BeastTestRecords.h"

namespace tw {
namespace {

using namespace beasttest;

BeastColorSettings RedOnly(BeastRgbColor color) {
    BeastColorSettings colors;
    colors.Red = color;
    return colors;
}

// A record that uses every member once.
BeastSettings EveryMember() {
    BeastSettings s;
    s.RankedBeasts = {{u"war-hound"_qs, u"custom-a"_qs}};
    s.EnabledBeasts = {{u"war-hound"_qs}};
    s.CustomBeasts = {{Custom(u"custom-a"_qs, QString::fromUtf8("Фера <&>"),
                              std::vector<QString>{u"metadata/monsters/a.ot"_qs}, false)}};
    // The eight icons differ from each other, so two members swapped in the writer or reader
    // change the result.
    s.RedIcon = 201;
    s.MagentaIcon = 202;
    s.YellowIcon = 203;
    s.LimeIcon = 204;
    s.BlackIcon = 205;
    s.CrimsonIcon = 206;
    s.CyanIcon = 207;
    s.WhiteIcon = 208;
    BeastColorSettings colors;
    colors.Red = BeastRgbColor{1, 0.02f, 0.35f};
    colors.Yellow = BeastRgbColor{0, 0.5f, 1};
    s.Colors = colors;
    // The first override has neither tier nor icon and must give two nulls; the second gives its
    // tier as the number 7, not as the name Yellow.
    s.AppearanceOverrides = {{Override(u"war-hound"_qs, std::nullopt, std::nullopt, true),
                              Override(u"custom-a"_qs, BeastTier::Yellow, 55, false)}};
    return s;
}

// Cyrillic letters, angle brackets and the ampersand appear as escapes with upper-case hex digits.
// Colours follow another order than icons: YellowIcon comes third, the Yellow colour last.
// Reordering members in the writer breaks this line even if the data stays equal.
constexpr const char* kEveryMemberLine =
    R"({"RankedBeasts":["war-hound","custom-a"],"EnabledBeasts":["war-hound"],"CustomBeasts":[{"Id":"custom-a",)"
    R"("DisplayName":"\u0424\u0435\u0440\u0430 \u003C\u0026\u003E","TargetPaths":["metadata/monsters/a.ot"],)"
    R"("Enabled":false}],"RedIcon":201,"MagentaIcon":202,"YellowIcon":203,"LimeIcon":204,"BlackIcon":205,)"
    R"("CrimsonIcon":206,"CyanIcon":207,"WhiteIcon":208,"Colors":{"Red":{"R":1,"G":0.02,"B":0.35},)"
    R"("Magenta":null,"Lime":null,"Black":null,"Crimson":null,"Cyan":null,"White":null,)"
    R"("Yellow":{"R":0,"G":0.5,"B":1}},"AppearanceOverrides":[{"BeastId":"war-hound","Tier":null,"Icon":null,)"
    R"("NoColor":true},{"BeastId":"custom-a","Tier":7,"Icon":55,"NoColor":false}]})";

TEST(BeastSettingsJson, EveryMemberWritesTheGoldenLineAndReadsBackEqual) {
    const QByteArray written = BeastJsonContext::Serialize(EveryMember());
    EXPECT_EQ(written.toStdString(), kEveryMemberLine);
    // Reads the literal, not the bytes just written, so a mistake shared by writer and reader
    // can't cancel out.
    const auto read = BeastJsonContext::Deserialize(kEveryMemberLine);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, EveryMember()) << read->ToString().toStdString();
}

TEST(BeastSettingsJson, AbsentMembersAreWrittenAsNull) {
    // An absent member is written as null and not left out, so even an empty record lists its
    // thirteen members.
    EXPECT_EQ(BeastJsonContext::Serialize(BeastSettings{}).toStdString(),
              R"({"RankedBeasts":null,"EnabledBeasts":null,"CustomBeasts":null,"RedIcon":null,"MagentaIcon":null,)"
              R"("YellowIcon":null,"LimeIcon":null,"BlackIcon":null,"CrimsonIcon":null,"CyanIcon":null,)"
              R"("WhiteIcon":null,"Colors":null,"AppearanceOverrides":null})");
}

// Keeps three outcomes apart: a record, the absent record that a null document gives, and an
// error.
struct Failure {};
using Expected = std::variant<std::optional<BeastSettings>, Failure>;

// Takes a plain function pointer, so the lambdas passed in can't capture anything.
BeastSettings With(void (*change)(BeastSettings&)) {
    BeastSettings s;
    change(s);
    return s;
}

TEST(BeastSettingsJson, DocumentsReadAsExpected) {
    struct Case {
        const char* name;
        std::string document;
        Expected expected;
    };
    // Member names match by case, so rankedBeasts and redIcon count as unknown and leave an empty
    // record. In the 0xFF case the literal is split before the b, which would otherwise be read as
    // a third hex digit; the stray byte becomes U+FFFD instead of an error.
    const Case cases[] = {
        {"lower-case first letter", R"({"rankedBeasts":["a"],"redIcon":5})", BeastSettings{}},
        {"override without NoColor", R"({"AppearanceOverrides":[{"BeastId":"x"}]})",
         With([](BeastSettings& s) { s.AppearanceOverrides = {{Override(u"x"_qs)}}; })},
        {"custom beast without Enabled", R"({"CustomBeasts":[{"Id":"custom-x"}]})",
         With([](BeastSettings& s) { s.CustomBeasts = {{Custom(u"custom-x"_qs)}}; })},
        {"tier as a name", R"({"AppearanceOverrides":[{"BeastId":"x","Tier":"Red"}]})", Failure{}},
        {"tier 9", R"({"AppearanceOverrides":[{"BeastId":"x","Tier":9}]})",
         With([](BeastSettings& s) {
             // The reader stores a numeric tier without a range check, while a tier given as a
             // name fails. Code that uses a tier read this way must cope with 9.
             s.AppearanceOverrides = {{Override(u"x"_qs, static_cast<BeastTier>(9))}};
         })},
        {"only R", R"({"Colors":{"Red":{"R":0.5}}})",
         With([](BeastSettings& s) { s.Colors = RedOnly(BeastRgbColor{0.5f, 0, 0}); })},
        {"document null", " null ", std::optional<BeastSettings>{}},
        {"any order, byte-order mark", "\xEF\xBB\xBF{\"WhiteIcon\":-3,\"RedIcon\":2147483647,\"BlackIcon\":-2147483648}",
         With([](BeastSettings& s) {
             // Both ends of the 32-bit range are accepted; one step further, 2147483648 and
             // -2147483649, is an error below.
             s.WhiteIcon = -3;
             s.RedIcon = 2147483647;
             s.BlackIcon = INT32_MIN;
         })},
        {"unknown members", R"({"Foo":{"a":[1,{"b":null}]},"RedIcon":5,"Colors":{"Pink":1}})",
         With([](BeastSettings& s) {
             s.RedIcon = 5;
             // Pink is skipped, yet the Colors object was there, so the record holds a colour set
             // with all eight colours absent, not an absent set.
             s.Colors = BeastColorSettings{};
         })},
        {"null list elements",
         R"({"RankedBeasts":["a",null,"b"],"EnabledBeasts":[null],"CustomBeasts":[null,{"Id":"custom-x","TargetPaths":[null,"p.ot"]}],"AppearanceOverrides":[null]})",
         With([](BeastSettings& s) {
             // Nulls are dropped and the other elements keep their order. A list of nothing but
             // nulls becomes an empty list, which matters later: Normalize fills in an absent
             // EnabledBeasts but keeps an empty one.
             s.RankedBeasts = {{u"a"_qs, u"b"_qs}};
             s.EnabledBeasts = std::vector<QString>{};
             s.CustomBeasts = {{Custom(u"custom-x"_qs, std::nullopt, std::vector<QString>{u"p.ot"_qs})}};
             s.AppearanceOverrides = std::vector<BeastAppearanceOverride>{};
         })},
        {"a 0xFF byte in a name", "{\"RankedBeasts\":[\"a\xFF" "b\"]}",
         With([](BeastSettings& s) { s.RankedBeasts = {{u"a\uFFFDb"_qs}}; })},
        // Errors.
        {"comment", R"({"RedIcon":1 /* one */})", Failure{}},
        {"line comment", "{\"RedIcon\":1 // one\n}", Failure{}},
        {"trailing comma in an array", R"({"RankedBeasts":["a",]})", Failure{}},
        {"trailing comma in an object", R"({"RedIcon":1,})", Failure{}},
        {"quoted number", R"({"RedIcon":"1"})", Failure{}},
        {"fraction", R"({"RedIcon":1.5})", Failure{}},
        {"whole fraction", R"({"RedIcon":1.0})", Failure{}},
        {"exponent", R"({"RedIcon":1e2})", Failure{}},
        {"above the integer range", R"({"RedIcon":2147483648})", Failure{}},
        {"below the integer range", R"({"RedIcon":-2147483649})", Failure{}},
        {"far out of range", R"({"AppearanceOverrides":[{"Icon":18446744073709551616}]})", Failure{}},
        {"NaN", R"({"Colors":{"Red":{"R":NaN}}})", Failure{}},
        {"Infinity", R"({"Colors":{"Red":{"R":Infinity}}})", Failure{}},
        {"minus Infinity", R"({"Colors":{"Red":{"G":-Infinity}}})", Failure{}},
        {"float out of range", R"({"Colors":{"Red":{"B":1e39}}})", Failure{}},
        {"null Enabled", R"({"CustomBeasts":[{"Id":"custom-x","Enabled":null}]})", Failure{}},
        {"null NoColor", R"({"AppearanceOverrides":[{"BeastId":"x","NoColor":null}]})", Failure{}},
        {"null R", R"({"Colors":{"Red":{"R":null}}})", Failure{}},
        {"null G", R"({"Colors":{"Lime":{"G":null}}})", Failure{}},
        {"null B", R"({"Colors":{"Yellow":{"B":null}}})", Failure{}},
        {"a list that is a string", R"({"RankedBeasts":"a"})", Failure{}},
        {"a number in a text list", R"({"RankedBeasts":[1]})", Failure{}},
        {"an array document", "[]", Failure{}},
        {"empty", "", Failure{}},
        {"two documents", "{} {}", Failure{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::holds_alternative<Failure>(c.expected)) {
            // A try block instead of EXPECT_THROW, because the kind and message of the error are
            // checked too.
            try {
                const auto read = BeastJsonContext::Deserialize(c.document);
                ADD_FAILURE() << "read as " << (read ? read->ToString().toStdString() : "null");
            } catch (const VuVereZaz::TwError& e) {
                EXPECT_EQ(e.Kind(), VuVereZaz::ErrorKind::Json) << e.Message();
                EXPECT_NE(e.Message().find("line "), std::string::npos) << e.Message();
                EXPECT_NE(e.Message().find("column "), std::string::npos) << e.Message();
            }
        } else {
            const auto& expected = std::get<std::optional<BeastSettings>>(c.expected);
            const auto read = BeastJsonContext::Deserialize(c.document);
            EXPECT_EQ(read, expected) << (read ? read->ToString().toStdString() : "null");
        }
    }
}

TEST(BeastSettingsJson, ATypeErrorNamesTheMemberAndWhereItIs) {
    try {
        BeastJsonContext::Deserialize("{\n  \"RankedBeasts\": [],\n  \"RedIcon\": \"1\"\n}");
        FAIL() << "read";
    } catch (const VuVereZaz::TwError& e) {
        EXPECT_NE(e.Message().find("\"RedIcon\""), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("line 3, column 16"), std::string::npos) << e.Message();
    }
}

TEST(BeastSettingsJson, CatalogueIdsAreDistinctAndPathsAreArchivePaths) {
    const auto& definitions = BeastsLocalGenerator::DefaultDefinitions();
    EXPECT_EQ(definitions.size(), 30u);
    QSet<QString> ids;
    for (const BeastDefinition& d : definitions) {
        EXPECT_FALSE(d.IsCustom);
        EXPECT_FALSE(d.DisplayName.isEmpty());
        EXPECT_FALSE(ids.contains(d.Id)) << d.Id.toStdString();
        ids.insert(d.Id);
        EXPECT_FALSE(d.TargetPaths.empty());
        for (const QString& path : d.TargetPaths) {
            // Normalize also brings custom paths into lower case with forward slashes, so both
            // kinds of path have the same form as map keys.
            EXPECT_EQ(path, path.toLower()) << path.toStdString();
            EXPECT_TRUE(path.startsWith(u"metadata/monsters/") && path.endsWith(u".ot")) << path.toStdString();
            EXPECT_FALSE(path.contains(u'\\') || path.contains(u' ') || path.contains(u"//")) << path.toStdString();
        }
    }
    const auto& retired = BeastsLocalGenerator::RetiredUnsafeTargetPaths();
    ASSERT_EQ(retired.size(), 8u);
    for (const QString& path : retired) EXPECT_TRUE(path == path.toLower() && path.endsWith(u".ot"));
    // The index depends on catalogue order: an entry added or removed before position 22 moves it.
    // A retired path can thus still be the first target of a catalogue beast.
    EXPECT_EQ(retired.back(), definitions[22].TargetPaths.front());  // infested-serpent's script
}

}  // namespace
}  // namespace tw
