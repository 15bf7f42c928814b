/*
 * Checks lower-casing by single code points, conversion between UTF-8 and UTF-16 with broken
 * input, and case folding of paths, all against fixed expected values.
 */
#include <gtest/gtest.h>

#include "core/base/InvariantText.h"

using namespace VuVereZaz;

namespace {

TEST(InvariantText, SimpleLowerCaseMapping) {
    const struct {
        char32_t from, to;
    } cases[] = {
        {U'A', U'a'},       {U'z', U'z'},       {U'À', U'à'},       {U'Þ', U'þ'},
        {U'×', U'×'},       {U'Ā', U'ā'},       {U'ā', U'ā'},       {U'Ÿ', U'ÿ'},
        {U'Σ', U'σ'},       {U'Ж', U'ж'},       {U'Ѐ', U'ѐ'},       {U'Ա', U'ա'},
        {U'Ω', U'ω'},       {U'\u2126', U'ω'},  {U'\u212A', U'k'},  {U'Ａ', U'ａ'},
        {U'ẞ', U'ß'},       {U'ß', U'ß'},       {U'İ', U'İ'},       {U'I', U'i'},
        {U'\U00010400', U'\U00010428'},         {U'中', U'中'},
    };
    for (const auto& c : cases) EXPECT_EQ(ToLowerInvariant(c.from), c.to) << std::hex << unsigned(c.from);
    // The surrogate pair is lowered as one code point, and the lone D800 comes back as it was.
    EXPECT_EQ(ToLowerInvariant(std::u16string_view(u"ÀB\U00010400\xD800x")), u"àb\U00010428\xD800x");
}

TEST(InvariantText, Utf16RoundTripAndLossyNames) {
    const std::string text = "Art/Ünïcode ✓ \xF0\x9F\x98\x80.dds";
    bool lossless = true;
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text), &lossless), text);
    EXPECT_TRUE(lossless);
    // The literals are split so that b is not taken as another hex digit.
    EXPECT_EQ(Utf16ToUtf8(u"a\xD800" "b", &lossless), "a\xEF\xBF\xBD" "b");
    EXPECT_FALSE(lossless);
    // Neither byte belongs to a valid sequence, so each one gives its own U+FFFD.
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\xFFFD\xFFFD");
    EXPECT_EQ(FoldCase("Bundles2/ÄB.TXT"), "bundles2/äb.txt");
}

}  // namespace
