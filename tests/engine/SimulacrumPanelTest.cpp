/*
 * Exercises the generator that swaps a script's ObjectMagicProperties block for a fixed one and
 * supplies the stat description file that block names. The first tests take the steps singly:
 * rewriting the block, finding a component and its closing brace, decoding bytes by their mark,
 * and encoding as UTF-16LE. The last test runs them together over an in-memory bundle index and a
 * replacement map, and compares the stored bytes. Scripts are written as UTF-8 literals and
 * converted with U16 and U8, since the generator works on UTF-16 text.
 */
#include <gtest/gtest.h>

#include "core/base/InvariantText.h"
#include "core/bundles/OodleCodec.h"
#include "core/index/BundleIndex.h"
#include "engine/SimulacrumSmallPanelLocalGenerator.h"
#include "common/gametext/Utf16Bom.h"
#include "tests/support/BundleIndexBuilder.h"
#include "tests/support/Files.h"

using Generator = tw::SimulacrumSmallPanelLocalGenerator;
using twtest::Bytes;
using VuVereZaz::BundleIndex;
using VuVereZaz::OodleCodec;

namespace {

std::u16string U16(std::string_view utf8) { return VuVereZaz::Utf8ToUtf16(utf8); }
std::string U8(std::u16string_view text) { return VuVereZaz::Utf16ToUtf8(text); }

// Starts and ends with a line break, so "A" + kBlock + "B" is the whole expected script: the
// breaks around the old block are replaced too, not kept beside the new ones.
const std::string kBlock =
    "\nObjectMagicProperties\n{\n\tstat_description_list = "
    "\"Metadata/StatDescriptions/tw_empty_stat_descriptions.txt\"\n\tidentify_on_creation = true\n}\n";

TEST(SimulacrumPanelTest, RedirectsTheBlockAsTheTableSays) {
    struct Case {
        std::string name, script, expected;
    };
    // In the first case the brace inside "x}y" must not close the block, the two breaks after A
    // shrink to the one in kBlock, and the CRLF after the closing brace goes with the block. The
    // cases with equal script and expected text must come back unchanged.
    const std::vector<Case> cases = {
        {"brace in a quoted value, blank line before, CRLF after",
         "A\n\nObjectMagicProperties\n{\n\tstat_description_list = \"x}y\"\n}\r\nB",
         "A" + kBlock + "B"},
        {"escaped quote inside the string",
         "ObjectMagicProperties {\n\tv = \"a\\\"}\"\n}\nB\n",
         kBlock + "B\n"},
        {"nested braces", "A\n  ObjectMagicProperties\t{ inner { } }\n\nB", "A" + kBlock + "B"},
        {"the name as the tail of a longer word is not matched",
         "A\nMyObjectMagicProperties\n{\n}\nB", "A\nMyObjectMagicProperties\n{\n}\nB"},
        {"the name must stand alone before the brace",
         "ObjectMagicPropertiesX\n{\n}\n", "ObjectMagicPropertiesX\n{\n}\n"},
        {"an unmatched brace leaves the script alone",
         "A\nObjectMagicProperties\n{\n\tv = 1\n", "A\nObjectMagicProperties\n{\n\tv = 1\n"},
        {"the first of two blocks", "ObjectMagicProperties\n{\n}\nObjectMagicProperties\n{\n}\n",
         kBlock + "ObjectMagicProperties\n{\n}\n"},
        {"no block", "version 2\nBase\n{\n}\n", "version 2\nBase\n{\n}\n"},
        {"already rewritten", "A" + kBlock + "B", "A" + kBlock + "B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto once = Generator::RedirectObjectMagicProperties(U16(c.script));
        EXPECT_EQ(U8(once), c.expected);
        // A second pass must change nothing. This also holds for the script with two blocks: the
        // first is by then the replacement, and the second must still be left alone.
        EXPECT_EQ(Generator::RedirectObjectMagicProperties(once), once);
    }
    // Pins the length of the expected text itself, so an accidental edit of the literal above
    // shows up here.
    EXPECT_EQ(kBlock.size(), 140u);
}

TEST(SimulacrumPanelTest, FindsBlocksAndBraces) {
    // Offsets: x is 0, the line breaks are 1 and 2, Name begins at 5, its brace is at 10, the
    // quoted brace at 12, the nested pair at 15 and 17, and the closing brace at 19. Start is 2
    // because the blank line before the name belongs to the block, while the break that ends the x
    // line does not.
    const auto text = U16("x\n\n  Name {\"{\" { } }\n");
    const auto block = Generator::FindComponentBlock(text, u"Name");
    ASSERT_TRUE(block);
    EXPECT_EQ(*block, (Generator::ComponentBlock{2, 10, 19}));
    EXPECT_EQ(block->ToString(), "ComponentBlock { Start = 2, OpenBrace = 10, CloseBrace = 19 }");
    EXPECT_TRUE(Generator::FindComponentBlock(U16("N.me {}"), u"N.me"));
    EXPECT_FALSE(Generator::FindComponentBlock(U16("Nxme {}"), u"N.me"));  // the name is literal
    // Position 2 is already past the end of the two-character text, which gives -1 and not an
    // out-of-range read.
    EXPECT_EQ(Generator::FindMatchingBrace(u"{}", 2), -1);
    // The text is a brace, a quote, two backslashes, a quote and a brace. The second backslash is
    // the escaped one, so the quote at 4 closes the string and the brace at 5 counts.
    EXPECT_EQ(Generator::FindMatchingBrace(u"{\"\\\\\"}", 0), 5);  // an escaped backslash ends nothing
    EXPECT_EQ(Generator::FindMatchingBrace(u"{{}", 0), -1);
}

TEST(SimulacrumPanelTest, DecodesTextByItsMark) {
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::u16string text;
    };
    // The same two letters come in four encodings: 0x14 0x04 in little-endian order, 0x04 0x14 in
    // big-endian order, and 0xD0 0x94 in UTF-8 are all U+0414. Without a mark the bytes are read
    // as UTF-8, so a lone 0xFF or a truncated mark becomes one replacement character.
    const std::vector<Case> cases = {
        {"empty", {}, u""},
        {"UTF-16LE mark", {0xFF, 0xFE, 'A', 0, 0x14, 0x04}, u"A\u0414"},
        {"UTF-16BE mark", {0xFE, 0xFF, 0, 'A', 0x04, 0x14}, u"A\u0414"},
        {"UTF-8 mark", {0xEF, 0xBB, 0xBF, 'A', 0xD0, 0x94}, u"A\u0414"},
        {"no mark", {'A', 0xD0, 0x94}, u"A\u0414"},
        {"the mark alone", {0xFF, 0xFE}, u""},
        {"one byte", {0xFF}, u"\uFFFD"},
        {"UTF-8 mark cut short", {0xEF, 0xBB}, u"\uFFFD"},
    };
    for (const auto& c : cases) EXPECT_EQ(Generator::DecodeText(c.bytes), c.text) << c.name;
}

TEST(SimulacrumPanelTest, BuildsUtf16WithMarkAndLineFeeds) {
    // Only the pair CR LF is folded into LF. The lone CR between b and c stays as it is.
    EXPECT_EQ(tw::BuildUtf16Bom(u"a\r\nb\rc\n"),
              (std::vector<std::uint8_t>{0xFF, 0xFE, 'a', 0, '\n', 0, 'b', 0, '\r', 0, 'c', 0, '\n', 0}));
    EXPECT_EQ(Generator::EncodeUtf16Bom(u"\u0414"), (std::vector<std::uint8_t>{0xFF, 0xFE, 0x14, 0x04}));
    EXPECT_EQ(Generator::BuildUtf16Bom(u""), (std::vector<std::uint8_t>{0xFF, 0xFE}));
}

// A null script leaves the script's path out of the index. The unrelated text file is added in
// both cases, so the index has content even then.
std::unique_ptr<BundleIndex> IndexWith(const std::shared_ptr<OodleCodec>& codec, const std::string* script) {
    twtest::BundleIndexBuilder builder;
    builder.Add("Folders/a", "metadata/other.txt", Bytes("x"));
    if (script) builder.Add("Folders/b", std::string(Generator::AfflictionatorPath), Bytes(*script));
    return BundleIndex::Load(builder.IndexFile(*codec), codec, builder.MemoryResolver(*codec));
}

TEST(SimulacrumPanelTest, GeneratesTheStatFileAndTheScript) {
    const auto codec = OodleCodec::CreateStatic();
    const auto statText = Generator::EmptyStatDescriptionsContent;
    EXPECT_EQ(statText.size(), 1762u);
    EXPECT_EQ(statText.substr(0, 56), "no_description map_item_drop_quantity_+%\nno_description ");
    // The text ends without a line break, so its last 48 characters are a complete line.
    EXPECT_EQ(statText.substr(statText.size() - 48), "no_description map_delirium_scarab_more_likely_%");
    std::vector<std::uint8_t> statBytes{0xFF, 0xFE};
    // Widens one byte to one UTF-16LE unit by adding a zero high byte, which is correct for ASCII
    // text only.
    for (char c : statText) statBytes.insert(statBytes.end(), {std::uint8_t(c), 0});

    struct Case {
        std::string name;
        std::optional<std::string> script;  // stored UTF-16LE with CRLF when set
        int count;
        std::optional<std::string> rewritten;
    };
    // The count is one for the stat file plus one when the script really changed. A script that
    // already holds the replacement block is therefore not added to the map.
    const std::vector<Case> cases = {
        {"no script", std::nullopt, 1, std::nullopt},
        {"a script with the block", "A\r\nObjectMagicProperties\r\n{\r\n\tx = 1\r\n}\r\nB\r\n", 2,
         "A" + kBlock + "B\n"},
        {"a script rewritten before", "A" + kBlock + "B\n", 1, std::nullopt},
        {"a script without the block", "A\r\nOther\r\n{\r\n}\r\n", 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string stored;
        if (c.script) {
            stored.assign({'\xFF', '\xFE'});  // by hand: BuildUtf16Bom would drop the CRs
            for (char16_t ch : U16(*c.script)) stored.append({char(ch & 0xFF), char(ch >> 8)});
        }
        auto index = IndexWith(codec, c.script ? &stored : nullptr);
        tw::ReplacementMap map;
        // The path is set beforehand in another letter case with other bytes. The generator must
        // overwrite that entry: the map keeps its first spelling and position but takes the new
        // bytes.
        map.Set("METADATA/StatDescriptions/TW_EMPTY_STAT_DESCRIPTIONS.txt", Bytes("old"));
        EXPECT_EQ(Generator::GenerateAsync(*index, map), c.count);
        // Asserted, not just expected, because the entries are indexed right below.
        ASSERT_EQ(map.Size(), c.rewritten ? 2u : 1u);
        EXPECT_EQ(map.Entries()[0].path, "METADATA/StatDescriptions/TW_EMPTY_STAT_DESCRIPTIONS.txt");
        EXPECT_EQ(map.Entries()[0].bytes, statBytes);
        if (c.rewritten) {
            EXPECT_EQ(map.Entries()[1].path, Generator::AfflictionatorPath);
            EXPECT_EQ(map.Entries()[1].bytes, tw::BuildUtf16Bom(U16(*c.rewritten)));
        }
    }
}

}  // namespace
