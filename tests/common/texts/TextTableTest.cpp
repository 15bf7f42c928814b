/*
 * Checks the language steps 0 to 4 and the text tables indexed by them. LanguageStep turns stored
 * numbers and culture codes into steps, and a TextTable picks the text of a row for a step. Part
 * of this is checked by static_assert, so a break there stops the build.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "common/texts/TextTable.h"

using tw::Language;
using tw::LanguageStep;

namespace {

// Missing has no row in the table on purpose, to test the lookup of an absent key.
enum class Word { Yes, No, Missing };

// The texts stand in step order: English, Chinese, Korean, Portuguese, Russian.
constexpr tw::TextRow<Word> kRows[] = {
    {Word::Yes, {"Yes", "是", "예", "Sim", "Да"}},
    {Word::No, {"No", "否", "아니요", "Não", "Нет"}},
};
constexpr tw::TextTable<Word> kWords{kRows};

// Compile-time lookups keep tables usable in constexpr contexts.
static_assert(kWords.Get(Word::No, 4) == "Нет");
static_assert(LanguageStep::Next(4) == 0);

}  // namespace

// Out-of-range steps differ by method: 9 clamps to 4 and its next step wraps to 0, yet its text
// language is English, not Russian.
TEST(LanguageStep, ClampNextAndTextLanguage) {
    struct Case {
        int step;
        int clamped;
        int next;
        Language text;
    };
    const Case cases[] = {
        {-3, 0, 1, Language::English},     {0, 0, 1, Language::English},   {1, 1, 2, Language::Chinese},
        {2, 2, 3, Language::Korean},       {3, 3, 4, Language::Portuguese}, {4, 4, 0, Language::Russian},
        {5, 4, 0, Language::English},      {9, 4, 0, Language::English},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LanguageStep::Clamp(c.step), c.clamped) << c.step;
        EXPECT_EQ(LanguageStep::Next(c.step), c.next) << c.step;
        EXPECT_EQ(LanguageStep::ForText(c.step), c.text) << c.step;
    }
}

TEST(LanguageStep, CultureCodes) {
    // The language part must be exactly two letters, in either case, ended by the end of the
    // string, '_' or '-'. So "KO-kr" gives 2, while "zhx" and "rus" fall back to 0.
    const std::pair<std::string_view, int> cases[] = {
        {"zh", 1},    {"zh_CN", 1}, {"zh-TW", 1}, {"ko", 2},  {"KO-kr", 2}, {"pt", 3}, {"pt_BR", 3}, {"ru", 4},
        {"en_US", 0}, {"de", 0},    {"", 0},      {"z", 0},   {"zhx", 0},   {"C", 0},  {"rus", 0},
    };
    for (const auto& [code, step] : cases) EXPECT_EQ(LanguageStep::FromLanguageCode(code), step) << code;
}

TEST(TextTable, PicksTheStepsLanguageAndEnglishOutsideTheRange) {
    const std::string_view yes[] = {"Yes", "是", "예", "Sim", "Да"};
    for (int step = 0; step < 5; ++step) EXPECT_EQ(kWords.Get(Word::Yes, step), yes[step]) << step;
    for (int step : {-1, 5, 100}) EXPECT_EQ(kWords.Get(Word::Yes, step), "Yes") << step;
    EXPECT_EQ(kWords.Get(Word::No, 3), "Não");
    // A key without a row gives empty text instead of an error.
    EXPECT_EQ(kWords.Get(Word::Missing, 2), "");
    EXPECT_EQ(kWords.Rows().size(), 2u);
}
