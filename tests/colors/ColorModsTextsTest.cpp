/*
 * Checks the texts of the colour-mods window in five languages, numbered 0 to 4 with English
 * first. A step goes through Clamp to a language, and Get returns the record for it. Some tests
 * compare chosen texts word for word, and the last one walks through all texts of each language to
 * find any that were left empty or untranslated. The order of Texts() is part of the contract,
 * because texts are compared across languages by index.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "colors/ColorModsTexts.h"
#include "tests/support/colors/QtPrinters.h"

namespace {

using tw::ColorModsTranslationCatalog;
using tw::ColorModsTranslations;

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Puts the five texts of the record itself first and the sixty of Texts() after them, 65 in all.
// An index therefore means the same text in each language: 5 is the first of Texts() and 64 the
// last.
std::vector<QString> AllTexts(const tw::ColorModsTranslationResult& r) {
    std::vector<QString> texts = {r.WindowTitle, r.ViewSearch, r.ViewList, r.ShowPicker, r.HidePicker};
    for (const QString& t : r.T.Texts()) texts.push_back(t);
    return texts;
}

// Steps below 0 give English and steps above 4 give the last language, so a step from outside can
// be passed without a check. INT32_MIN makes sure that this holds at the very end of the int
// range.
TEST(ColorModsTexts, ClampAndLanguages) {
    struct Case {
        int step;
        int language;
        const char* title;
    };
    for (const Case& c : std::vector<Case>{{-1, 0, "Color Mods Editor"},
                                           {0, 0, "Color Mods Editor"},
                                           {1, 1, "颜色模组编辑器"},
                                           {2, 2, "색상 모드 편집기"},
                                           {3, 3, "Editor de Mods de Cor"},
                                           {4, 4, "Редактор цветовых модов"},
                                           {7, 4, "Редактор цветовых модов"},
                                           {INT32_MIN, 0, "Color Mods Editor"}}) {
        SCOPED_TRACE(c.step);
        EXPECT_EQ(ColorModsTranslationCatalog::Clamp(c.step), c.language);
        const auto result = ColorModsTranslationCatalog::Get(c.step);
        EXPECT_EQ(result.Language, c.language);
        EXPECT_EQ(result.WindowTitle, Q(c.title));
        // The record carries the clamped language and not the step asked for. Get(7) and Get(4)
        // both hold 4 and are equal in all their texts.
        EXPECT_EQ(result, ColorModsTranslationCatalog::Get(c.language)) << "two records of one language are equal";
    }
    EXPECT_EQ(ColorModsTranslationCatalog::Get(0).T, ColorModsTranslations::Default());
    EXPECT_EQ(tw::ColorModsTranslationProvider().Get(2), ColorModsTranslationCatalog::Get(2));
    EXPECT_FALSE(ColorModsTranslationCatalog::Get(1).T == ColorModsTranslations::Default());
}

TEST(ColorModsTexts, EnglishRecordAndTellingRows) {
    const ColorModsTranslations& en = ColorModsTranslations::Default();
    EXPECT_EQ(en.TipRemoveFromList, Q("Remove this mod from list"));
    EXPECT_EQ(en.DialogCurrentListNotEmptyContentPrefix, Q("You have"));
    EXPECT_EQ(en.TextFreshStartMessage, Q("Fresh Start! Ready to add new mods...\n\nUse 'View Search' to find and add mods."));
    EXPECT_EQ(en.TextErrorPrefix, Q("Error: "));
    EXPECT_EQ(en.TextColorModRestored, Q("Color mod restored!"));
    EXPECT_EQ(en.Texts().size(), 60u);
    // Pins the last position. A text added to the record changes the count above and has to take
    // its place in this order.
    EXPECT_EQ(en.Texts()[59], en.TextColorModRestored);
    // Building a record from its own list must give the same record. If the constructor and
    // Texts() put a member at different positions, two texts would trade places and this would
    // fail.
    EXPECT_EQ(ColorModsTranslations(en.Texts()), en);

    struct Row {
        int step;
        const char* viewSearch;
        const char* viewList;
        const char* suffix;
        const char* errorPrefix;
        const char* notLoaded;
    };
    // The texts are compared with their spaces. The error prefix ends in a space, except in
    // Chinese, where the full-width colon takes none, so trimming these texts would break the
    // messages built from them.
    for (const Row& r : std::vector<Row>{
             {1, "搜索", "列表", "条更多结果可用（请用更具体的搜索）", "错误：", "GGPK/索引未加载！"},
             {2, "검색 보기", "목록 보기", "개 더 많은 결과가 있습니다(더 구체적으로 검색하세요)", "오류: ",
              "GGPK/인덱스가 로드되지 않았습니다!"},
             {3, "Ver Busca", "Ver Lista", "mais resultados disponíveis (tente ser mais específico)", "Erro: ",
              "GGPK/índice não carregado!"},
             {4, "Поиск", "Список", "доп. результатов (попробуйте уточнить запрос)", "Ошибка: ",
              "GGPK/индекс не загружен!"}}) {
        SCOPED_TRACE(r.step);
        const auto result = ColorModsTranslationCatalog::Get(r.step);
        EXPECT_EQ(result.ViewSearch, Q(r.viewSearch));
        EXPECT_EQ(result.ViewList, Q(r.viewList));
        EXPECT_EQ(result.T.TextMoreResultsAvailableSuffix, Q(r.suffix));
        EXPECT_EQ(result.T.TextErrorPrefix, Q(r.errorPrefix));
        EXPECT_EQ(result.T.TextGgpkIndexNotLoaded, Q(r.notLoaded));
    }
    // The header texts clamp the step in the same way: 9 gives Russian and -2 gives English.
    EXPECT_EQ(tw::ColorModsHeaderTextFor(tw::ColorModsHeaderText::EditJsonLabel, 4), Q("Ред. JSON"));
    EXPECT_EQ(tw::ColorModsHeaderTextFor(tw::ColorModsHeaderText::SearchBox, 9), Q("поиск..."));
    EXPECT_EQ(tw::ColorModsHeaderTextFor(tw::ColorModsHeaderText::ApplyColorButton, -2), Q("Apply Color"));
}

TEST(ColorModsTexts, EveryTextInEveryLanguageIsWrittenOut) {
    const std::vector<QString> english = AllTexts(ColorModsTranslationCatalog::Get(0));
    // Texts the other languages may keep as they are in English: none so far.
    const std::set<int> mayStayEnglish = {};
    for (int step = 0; step <= 4; ++step) {
        SCOPED_TRACE(step);
        const std::vector<QString> texts = AllTexts(ColorModsTranslationCatalog::Get(step));
        ASSERT_EQ(texts.size(), 65u);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_FALSE(texts[i].trimmed().isEmpty());
            EXPECT_FALSE(texts[i].contains(QLatin1Char('{')) || texts[i].contains(QLatin1Char('%')) ||
                         texts[i].contains(QStringLiteral("TODO")));
            // Step 0 is left out because English would be compared with itself.
            if (step > 0 && !mayStayEnglish.count(int(i))) {
                EXPECT_NE(texts[i], english[i]);
            }
        }
        // The cast relies on the enum values running from 0 without gaps up to the count.
        for (int header = 0; header < int(tw::kColorModsHeaderTextCount); ++header) {
            EXPECT_FALSE(tw::ColorModsHeaderTextFor(static_cast<tw::ColorModsHeaderText>(header), step).isEmpty());
        }
    }
}

}  // namespace
