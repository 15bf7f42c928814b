/*
 * Checks the code that colours lines in stat description files. Such a file is a list of lines in
 * which each block opens with "description" and holds a stat line, a rule count and quoted rules,
 * followed by the same for other languages. The apply function finds a block by stat id or by
 * text, picks the rules by variant key and rewrites them in place; the extractors below give it
 * the text to compare. Further tests cover the small parsers it builds on, comparison without
 * regard to case, and saving in the encoding that was read.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "colors/ColorModEntry.h"
#include "colors/ColorModsApplyService.h"
#include "colors/ColorModsSearchHelpers.h"
#include "common/gametext/GameTextEncoding.h"
#include "common/strings/OrdinalIgnoreCase.h"
#include "tests/support/colors/FakeTreeNodes.h"
#include "tests/support/colors/QtPrinters.h"
#include "tests/support/colors/StatDescriptionBuilder.h"

namespace {

using tw::ColorModsApplyService;
using tw::ColorModsSearchHelpers;
using twtest::StatBlock;
using twtest::StatDescriptionBuilder;

// The two extractors handed to the apply function. One takes the quoted text out of a whole line,
// the other strips markup from such a text, so that a line already coloured can still be
// recognised.
const tw::TextExtractor kQuoted = [](const QString& line) { return ColorModsSearchHelpers::ExtractQuotedText(line); };
const tw::TextExtractor kClean = [](const QString& text) { return ColorModsSearchHelpers::ExtractCleanModText(text); };

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Each row gives a line, its form after colouring with 1, 2, 3 and its form after removal.
// Removing colour does not restore the plain text: it turns the rgb tag into the enchanted tag.
TEST(StatDescription, MarkupCases) {
    struct Case {
        const char* line;
        const char* colored;  // with 1, 2, 3
        const char* removed;
    };
    // An rgb or enchanted tag at the start of the text is replaced, and other text is wrapped. The
    // unclosed rgb tag is left alone since its end is unknown, while the unclosed <b is not such a
    // tag and counts as plain text. Colouring accepts RGB in capitals, but removal does not. Where
    // a line has two quoted texts, the first one is changed.
    const std::vector<Case> cases = {
        {R"(1 "<rgb(10,20,30)>{{Text}}")", R"(1 "<rgb(1,2,3)>{{Text}}")", R"(1 "<enchanted>{{Text}}")"},
        {R"(# "<enchanted>{{Text}}")", R"(# "<rgb(1,2,3)>{{Text}}")", R"(# "<enchanted>{{Text}}")"},
        {R"(# "Text" negate 1)", R"(# "<rgb(1,2,3)>{{Text}}" negate 1)", R"(# "Text" negate 1)"},
        {R"(# "")", R"(# "<rgb(1,2,3)>{{}}")", R"(# "")"},
        {R"(# "<rgb(5,5,5 Text")", R"(# "<rgb(5,5,5 Text")", R"(# "<rgb(5,5,5 Text")"},  // no '>'
        {R"(# "<b Text")", R"(# "<rgb(1,2,3)>{{<b Text}}")", R"(# "<b Text")"},
        {R"(# "Text)", R"(# "Text)", R"(# "Text)"},  // one quote
        {R"(no quotes)", R"(no quotes)", R"(no quotes)"},
        {R"(# "<RGB(9,9,9)>{{T}}")", R"(# "<rgb(1,2,3)>{{T}}")", R"(# "<RGB(9,9,9)>{{T}}")"},
        {R"(# "a" "b")", R"(# "<rgb(1,2,3)>{{a}}" "b")", R"(# "a" "b")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const QString colored = ColorModsApplyService::ApplyRgbFormatting(Q(c.line), 1, 2, 3);
        EXPECT_EQ(colored, Q(c.colored));
        // The second pass must find the tag of the first and replace it. Wrapping again would nest
        // the markup a little deeper each time the list is applied.
        EXPECT_EQ(ColorModsApplyService::ApplyRgbFormatting(colored, 1, 2, 3), colored) << "colouring twice";
        EXPECT_EQ(ColorModsApplyService::RemoveRgbFormatting(Q(c.line)), Q(c.removed));
    }
    // Components from outside (hand-edited lists) are clamped into a byte.
    EXPECT_EQ(ColorModsApplyService::ApplyRgbFormatting(Q(R"("T")"), -5, 300, 64), Q(R"("<rgb(0,255,64)>{{T}}")"));
}

// Two rules for each language, for ranges from 1 up and from -1 down. The French rules have the
// same ranges and other texts, so a test can tell whether a line was found by its key or by its
// text.
StatBlock AttackSpeedBlock() {
    return {{"base_attack_speed_+%"},
            {{"1|#", "{0}% increased Attack Speed", ""}, {"#|-1", "{0}% reduced Attack Speed", " negate 1"}},
            {{"French", {{"1|#", "{0}% French Speed", ""}, {"#|-1", "{0}% French slow", " negate 1"}}}}};
}

// A single rule for any value. Its range is a bare #, which gives an empty variant key.
StatBlock LifeBlock() {
    return {{"base_maximum_life"}, {{"#", "{0} to maximum Life", ""}}, {}};
}

QStringList FileLines() {
    return StatDescriptionBuilder()
        .Header(Q(R"(include "Metadata/StatDescriptions/other.txt")"))
        .Block(LifeBlock())
        .Block(AttackSpeedBlock())
        .Lines();
}

// One call of the apply function. The expected lines are the whole file, so a change in the wrong
// place fails the row just like a missing one.
struct ApplyCase {
    const char* name;
    QStringList lines;
    const char* selected;
    const char* statId;
    const char* variantKey;
    bool changed;
    QStringList expected;  // the lines afterwards
};

// Takes the lines by value and returns the changed copy, so the list passed in can serve as the
// starting point of other rows.
QStringList Replace(QStringList lines, qsizetype index, const QString& line) {
    lines[index] = line;
    return lines;
}

TEST(StatDescription, BlockCases) {
    const QStringList file = FileLines();
    // file: 0 include, 1 description, 2 stat, 3 count, 4 life, 5 "", 6 description, 7 stat, 8 count,
    // 9 increased, 10 reduced, 11 lang, 12 count, 13 French 1|#, 14 French #|-1, 15 "", 16 "".
    ASSERT_EQ(file[9], Q("\t\t1|# \"{0}% increased Attack Speed\""));
    // Of the three opening braces two belong to the markup and the third opens the placeholder
    // {0}.
    const QString inc = Q("\t\t1|# \"<rgb(1,2,3)>{{{0}% increased Attack Speed}}\"");
    const QString red = Q("\t\t#|-1 \"<rgb(1,2,3)>{{{0}% reduced Attack Speed}}\" negate 1");
    const QString frInc = Q("\t\t1|# \"<rgb(1,2,3)>{{{0}% French Speed}}\"");
    const QString frRed = Q("\t\t#|-1 \"<rgb(1,2,3)>{{{0}% French slow}}\" negate 1");
    const QString life = Q("\t\t# \"<rgb(1,2,3)>{{{0} to maximum Life}}\"");

    // All four rules of the block, English and French, while the life block above it stays as it
    // was.
    QStringList allOfBlock = file;
    allOfBlock[9] = inc;
    allOfBlock[10] = red;
    allOfBlock[13] = frInc;
    allOfBlock[14] = frRed;
    // The English text leads to the key "1|", and that key then picks lines in both languages. The
    // French line is coloured although its text is different.
    QStringList keyOneInBothLanguages = file;
    keyOneInBothLanguages[9] = inc;
    keyOneInBothLanguages[13] = frInc;

    // The old colour 9, 9, 9 must not hide the line: its text matches once the markup is stripped,
    // and the new colour takes the place of the old one.
    QStringList colouredBefore = file;
    colouredBefore[4] = Q("\t\t# \"<rgb(9,9,9)>{{{0} to maximum Life}}\"");

    // A "#" rule with the entry's text and a key the block lacks: a line goes in above the rule.
    const QStringList hashRule = StatDescriptionBuilder().Block(LifeBlock()).Lines();
    // The lines are description, stat, count and rule. The new rule goes in at 3, and the count
    // must grow from 1 to 2 with it, because it states how many rules follow.
    QStringList inserted = hashRule;
    inserted[2] = Q("\t2");
    inserted.insert(3, Q("\t\t1|2 \"<rgb(1,2,3)>{{{0} to maximum Life}}\""));
    // The rule serves as template and has no indentation, so the count "   1" becomes "2" without
    // its spaces and the new rule starts at the margin too.
    const QStringList noIndent = {Q("description"), Q("1 x"), Q("   1"), Q("# \"T\"")};
    const QStringList noIndentInserted = {Q("description"), Q("1 x"), Q("2"), Q("5 \"<rgb(1,2,3)>{{T}}\""),
                                          Q("# \"T\"")};

    // The opening word may have blanks around it and be in any case, but it must be the whole
    // line, so "descriptions" opens no block.
    QStringList padded = {Q("  DeScRiPtIoN \t"), Q("1 s"), Q("1"), Q("# \"T\"")};
    QStringList descriptions = {Q("descriptions"), Q("1 s"), Q("1"), Q("# \"T\"")};
    // U+FEFF is the byte order mark, which can still stand before the first line of a decoded
    // file. Without allowing for it, the first block of the file would not be found.
    QStringList withMark = {QChar(0xFEFF) + Q("description"), Q("1 s"), Q("1"), Q("# \"T\"")};

    // A given stat id decides alone: if no block has it, nothing changes, even where the text
    // would match. Without an id the text is looked for in all blocks. A given variant key picks
    // the rules; without one the key comes from the rule that matches the text, and if none does,
    // the whole block is coloured. A key with a quote or a line feed is refused, since writing it
    // into a new rule would break the structure of the file.
    const std::vector<ApplyCase> cases = {
        {"stat id hit, key by matching", file, "{0}% increased Attack Speed", "base_attack_speed_+%", "", true,
         keyOneInBothLanguages},
        {"stat id hit by id only: whole block", file, "no such text", "base_attack_speed_+%", "", true, allOfBlock},
        {"stat id of no block changes nothing, even with its text elsewhere", file, "{0} to maximum Life",
         "unknown_stat", "", false, file},
        {"text match without stat id", file, "{0} to maximum Life", "", "", true, Replace(file, 4, life)},
        {"text match ignores case", file, "{0} TO MAXIMUM life", "", "", true, Replace(file, 4, life)},
        {"coloured line found by its clean text", colouredBefore, "{0} to maximum Life", "", "", true,
         Replace(file, 4, life)},
        {"given key colours only its lines", file, "x", "base_attack_speed_+%", "|-1", true,
         Replace(Replace(file, 10, red), 14, frRed)},
        {"no match anywhere", file, "nothing like it", "", "", false, file},
        {"blank selected line", file, "   ", "", "", false, file},
        {"missing key inserted above the # rule", hashRule, "{0} to maximum Life", "base_maximum_life", "1|2", true,
         inserted},
        {"count takes the template's indentation", noIndent, "T", "x", "5", true, noIndentInserted},
        {"padded Description opens a block", padded, "T", "", "", true, Replace(padded, 3, Q("# \"<rgb(1,2,3)>{{T}}\""))},
        {"descriptions does not", descriptions, "T", "", "", false, descriptions},
        {"a mark before the first description line", withMark, "T", "s", "", true,
         Replace(withMark, 3, Q("# \"<rgb(1,2,3)>{{T}}\""))},
        {"key with a quote is refused", hashRule, "{0} to maximum Life", "base_maximum_life", "1\" \"x", false,
         hashRule},
        {"key with a line feed is refused", hashRule, "{0} to maximum Life", "base_maximum_life", "1\n#", false,
         hashRule},
    };
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The call edits the list in place, so each row works on a copy of its own.
        QStringList lines = c.lines;
        EXPECT_EQ(ColorModsApplyService::TryApplyRgbToDescriptionBlock(lines, Q(c.selected), Q(c.statId),
                                                                      Q(c.variantKey), 1, 2, 3, kQuoted, kClean),
                  c.changed);
        // Compared for refused rows too: a result of false has to mean that no line was touched.
        EXPECT_EQ(lines, c.expected);
    }
}

// The lang line also holds a quoted text, so it has to be recognised and passed over. The text "x"
// matches no rule here, which makes the call colour the whole block and so pass that line.
TEST(StatDescription, LanguageLinesAreNeverColoured) {
    QStringList lines = {Q("description"), Q("1 s"), Q("1"), Q("# \"T\""), Q("  LANG \"French\""), Q("1"),
                         Q("# \"T fr\"")};
    ASSERT_TRUE(ColorModsApplyService::TryApplyRgbToDescriptionBlock(lines, Q("x"), Q("s"), Q(""), 1, 2, 3, kQuoted,
                                                                    kClean));
    EXPECT_EQ(lines[4], Q("  LANG \"French\""));
    EXPECT_EQ(lines[6], Q("# \"<rgb(1,2,3)>{{T fr}}\""));
    // Leading blanks and case do not matter, but lang must be followed by a space: neither a
    // longer word nor a tab will do.
    EXPECT_TRUE(ColorModsApplyService::IsLanguageLine(u"\tlang \"x\""));
    EXPECT_FALSE(ColorModsApplyService::IsLanguageLine(u"language \"x\""));
    EXPECT_FALSE(ColorModsApplyService::IsLanguageLine(u"lang\t\"x\""));
}

TEST(StatDescription, BlockHelpers) {
    struct KeyCase {
        const char16_t* line;
        const char16_t* key;
    };
    // The key is what stands before the first quote, without the # signs and outer blanks: "1|#"
    // gives "1|" and "#|-1" gives "|-1".
    for (const KeyCase& c : std::vector<KeyCase>{{u"\t\t# \"a\"", u""},
                                                 {u"1|# \"a\"", u"1|"},
                                                 {u"#|-1 \"a\"", u"|-1"},
                                                 {u"1 \"a\"", u"1"},
                                                 {u"\"a\"", u""}}) {
        EXPECT_EQ(ColorModsApplyService::GetDescriptionVariantKey(c.line), QString::fromUtf16(c.key));
    }
    // The numbers passed are the first line of the block and the line after its end. The blank
    // line is skipped and the stat is found, but the next line is already a rule and no bare
    // number, so there is no count line and the result is -1.
    const QStringList noCount = {Q("description"), Q(""), Q("\t1 a"), Q("\t1 \"x\"")};
    EXPECT_EQ(ColorModsApplyService::GetBlockStatId(noCount, 0, 4), Q("a"));
    EXPECT_EQ(ColorModsApplyService::GetDescriptionRuleCountLineIndex(noCount, 0, 4), -1);
    // A stat line starts with a number. Without a valid one the search ends, so the 1 below is not
    // taken for the count.
    const QStringList badStat = {Q("description"), Q("x a"), Q("1")};
    EXPECT_EQ(ColorModsApplyService::GetBlockStatId(badStat, 0, 3), Q(""));
    EXPECT_EQ(ColorModsApplyService::GetDescriptionRuleCountLineIndex(badStat, 0, 3), -1);
    // Of several stats the first id stands for the block. The line of blanks is skipped, and a
    // number with a plus sign is accepted as the count.
    const QStringList twoStats = {Q("description"), Q("2 first second"), Q(" \t"), Q("+3")};
    EXPECT_EQ(ColorModsApplyService::GetBlockStatId(twoStats, 0, 4), Q("first"));
    EXPECT_EQ(ColorModsApplyService::GetDescriptionRuleCountLineIndex(twoStats, 0, 4), 3);
}

// Under Unicode case rules the long s U+017F, the Kelvin sign U+212A and the dotless i U+0131 turn
// into the ASCII letters S, k and I. They must not match those here, while É and é, both outside
// ASCII, must.
TEST(StatDescription, IgnoreCaseKeepsNonAsciiApartFromAscii) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    for (const Case& c : std::vector<Case>{{"\u017F", "S", false},
                                           {"\u017F", "s", false},
                                           {"\u212A", "k", false},
                                           {"\u0131", "I", false},
                                           {"\u00C9", "\u00E9", true},
                                           {"Attack", "aTTACK", true}}) {
        SCOPED_TRACE(c.a);
        EXPECT_EQ(tw::EqualsOrdinalIgnoreCase(Q(c.a), Q(c.b)), c.equal);
        // Runs the same pair through the apply function, which must find the line exactly when the
        // comparison says equal.
        QStringList lines = {Q("description"), Q("1 s"), Q("1"), Q("# \"") + Q(c.a) + Q("\"")};
        EXPECT_EQ(ColorModsApplyService::TryApplyRgbToDescriptionBlock(lines, Q(c.b), Q(""), Q(""), 1, 2, 3, kQuoted,
                                                                      kClean),
                  c.equal);
    }
    EXPECT_TRUE(tw::ContainsOrdinalIgnoreCase(u"increased ATTACK speed", u"attack"));
    EXPECT_FALSE(tw::ContainsOrdinalIgnoreCase(u"ma\u017F", u"mas"));
    // An empty search text is found in "abc".
    EXPECT_TRUE(tw::ContainsOrdinalIgnoreCase(u"abc", u""));
}

// The lines of a file go through these helpers before they are shown or compared, so odd input has
// to give a defined text and not an error.
TEST(StatDescription, SearchHelperTexts) {
    struct CleanCase {
        const char* in;
        const char* out;
    };
    // A tag runs from a < to the next >, so "a<b<c>d" loses "<b<c>" and becomes "ad"; without a >
    // the sign stays. Braces around the text go, but one that belongs to a placeholder is kept:
    // "{{0}" becomes "{0}", while "{{a" becomes "a". Blank input comes back as it is, not trimmed.
    for (const CleanCase& c : std::vector<CleanCase>{
             {"a<b<c>d", "ad"},
             {"{{{0}", "{0}"},
             {"{{0}", "{0}"},
             {"<rgb(255,0,0)>{{{0}% increased Attack Speed}}", "{0}% increased Attack Speed"},
             {"<enchanted>{{{0}% increased Attack Speed}}", "{0}% increased Attack Speed"},
             {"{0}% increased Attack Speed", "{0}% increased Attack Speed"},
             {"  <i>{{ x }}  ", "x"},
             {"a < b", "a < b"},
             {"{{a", "a"},
             {"}", "}"},
             {"   ", "   "},
             {"", ""}}) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ColorModsSearchHelpers::ExtractCleanModText(Q(c.in)), Q(c.out));
    }
    // The text lies between the first two quotes. In ""x"" with one quote missing at the front
    // these stand side by side, so it is empty, and a line with a single quote also gives an empty
    // text.
    for (const CleanCase& c : std::vector<CleanCase>{{R"(1 "a" "b")", "a"},
                                                    {R"(# "")", ""},
                                                    {R"(# "open)", ""},
                                                    {"none", ""},
                                                    {R"(""x")", ""}}) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ColorModsSearchHelpers::ExtractQuotedText(Q(c.in)), Q(c.out));
    }
    const QStringList lines = {Q("description"), Q(""), Q("\t1 base_attack_speed_+%"), Q("description"),
                               Q("x not_a_count"), Q("description"), Q("single"), Q("description"), Q("  "),
                               Q("description"), Q("-2 neg")};
    EXPECT_EQ(ColorModsSearchHelpers::TryReadStatId(lines, 1), Q("base_attack_speed_+%"));
    EXPECT_EQ(ColorModsSearchHelpers::TryReadStatId(lines, 4), Q(""));
    EXPECT_EQ(ColorModsSearchHelpers::TryReadStatId(lines, 6), Q(""));
    // Takes the next description line itself for the stat line.
    EXPECT_EQ(ColorModsSearchHelpers::TryReadStatId(lines, 8), Q(""));
    EXPECT_EQ(ColorModsSearchHelpers::TryReadStatId(lines, 10), Q("neg"));
    EXPECT_EQ(ColorModsSearchHelpers::TryReadStatId(lines, 11), Q(""));
}

// An edit must not change the encoding of the file, and a failed read or write must come back as
// false. Both are checked for each of the three encodings.
TEST(StatDescription, SavesQueueInTheReadKindAndReportFailure) {
    const StatDescriptionBuilder text = StatDescriptionBuilder().Block(LifeBlock());
    for (const tw::GameTextEncoding kind :
         {tw::GameTextEncoding::Utf16LeWithMark, tw::GameTextEncoding::Utf16Le, tw::GameTextEncoding::Utf8}) {
        SCOPED_TRACE(int(kind));
        auto root = twtest::FakeTree({{"a.txt", text.Bytes(kind)}});
        twtest::FakeFileNode* file = twtest::FindFakeFile(*root, "a.txt");
        // Keeps the bytes as they were before the edit, because the encoding to save in is found
        // from them and can no longer be told from the decoded text.
        const std::vector<std::uint8_t> bytes = file->Read();
        QStringList lines = tw::SplitLines(ColorModsSearchHelpers::DecodeFileContent(bytes));
        ASSERT_TRUE(ColorModsApplyService::TryApplyRgbToDescriptionBlock(lines, Q("{0} to maximum Life"), Q(""), Q(""),
                                                                        1, 2, 3, kQuoted, kClean));
        // The last argument says whether to save at once. With false the write is handed over for
        // a later save, which is what LastSaveImmediately shows below.
        ASSERT_TRUE(ColorModsApplyService::SaveModifiedCsdFileOptimized(
            *file, tw::JoinLines(lines), ColorModsApplyService::DetectEncoding(bytes), false));
        EXPECT_EQ(file->WriteCount(), 1);
        EXPECT_FALSE(file->LastSaveImmediately());
        EXPECT_EQ(tw::DetectTextEncoding(file->Bytes()), kind);
        EXPECT_TRUE(tw::DecodeText(file->Bytes()).contains(Q("<rgb(1,2,3)>{{{0} to maximum Life}}")));

        // This variant takes no encoding and no flag: it reads the file itself to find the
        // encoding, and saves at once.
        EXPECT_TRUE(ColorModsApplyService::SaveModifiedCsdFile(*file, Q("x")));
        EXPECT_TRUE(file->LastSaveImmediately());
        EXPECT_EQ(tw::DetectTextEncoding(file->Bytes()), kind);
        file->FailWrites(true);
        EXPECT_FALSE(ColorModsApplyService::SaveModifiedCsdFileOptimized(*file, Q("y"), kind, false));
        // Writing is allowed again so that the next failure can come from the read alone.
        file->FailWrites(false);
        file->FailReads(true);
        EXPECT_FALSE(ColorModsApplyService::SaveModifiedCsdFile(*file, Q("y")));
    }
}

// A new entry has empty texts that are not null, and "unknown" as file name, the same state that
// loading a list gives to missing texts.
TEST(StatDescription, EntryDefaultsKeepNullApartFromEmpty) {
    const tw::ColorModEntry entry;
    EXPECT_EQ(entry.Line, Q(""));
    EXPECT_FALSE(entry.Line.isNull());
    EXPECT_EQ(entry.FileName, Q("unknown"));
    EXPECT_FALSE(entry.IsDisabled);
    tw::ColorModEntry nullKey = entry;
    nullKey.VariantKey = QString();
    // A plain QString comparison would call the two keys equal, so the comparison of entries has
    // to look at null separately.
    EXPECT_FALSE(nullKey == entry);
    const tw::ColorModEntry full(Q("L"), 1, 2, 3, Q("f.txt"), true, Q("s"), QString());
    EXPECT_TRUE(full.VariantKey.isNull());
    EXPECT_EQ(full.Blue, 3);
}

}  // namespace
