/*
 * Checks the status texts users see: the words in five languages, the choice of text by operation
 * kind, the elapsed time, the closing summary and the snapshot value. Two tables share their keys,
 * one with the expected words and one with the function that yields them, so the language test can
 * walk both by name. The operation test reuses the same words table instead of repeating the
 * translations. The language is an index from 0 to 4 in the order of Texts, and an index outside
 * that range gives English.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>

#include "engine/MainWindowStatics.h"

using namespace std::chrono_literals;
using MainWindow = tw::MainWindowStatics;
using tw::OperationStatusKind;
using tw::StatusText;
using tw::WorkingStatusKind;
using tw::WorkingStatusSnapshot;

namespace {

using Texts = std::array<std::string, 5>;  // English, Chinese, Korean, Portuguese, Russian

// What users must read, word for word.
const std::map<std::string, Texts> kExpected = {
    {"LoadingStatusText", {"Loading", "加载中", "로딩 중", "Carregando", "Загрузка"}},
    {"LoadedInStatusText", {"Loaded in", "加载完成", "로드 완료", "Carregado em", "Загружено за"}},
    {"LoadingFailedStatusText", {"Loading failed!", "加载失败！", "로딩 실패!", "Falha ao carregar!", "Ошибка загрузки!"}},
    {"PreparingStatusText", {"Downloading", "下载中", "다운로드 중", "Baixando", "Загрузка"}},
    {"ApplyingStatusText", {"Applying", "套用中", "적용 중", "Aplicando", "Применение"}},
    {"RestoringStatusText", {"Restoring", "还原中", "복원 중", "Restaurando", "Восстановление"}},
    {"RestoredInStatusText", {"Restored in", "还原完成", "복원 완료", "Restaurado em", "Восстановлено за"}},
    {"ValidatingStatusText", {"Validating", "验证中", "검증 중", "Validando", "Проверка"}},
    {"WorkingStatusText", {"Working", "处理中", "작업 중", "Processando", "Обработка"}},
    {"FilesReplacedText", {"files replaced", "个文件已替换", "개 파일 교체됨", "arquivos substituídos", "файлов заменено"}},
    {"SkippedText", {"skipped", "已跳过", "건너뜀", "ignorados", "пропущено"}},
    {"AllDonePrefix", {"All done! (", "完成！(", "완료! (", "Tudo pronto! (", "Готово! ("}},
};

// The functions are stored by name so one loop can call them all with a language index.
// AllDonePrefix is reached through StatusTextFor, wrapped in a lambda to fit the same signature.
const std::map<std::string, std::function<std::string_view(int)>> kAccessors = {
    {"LoadingStatusText", &MainWindow::LoadingStatusText},
    {"LoadedInStatusText", &MainWindow::LoadedInStatusText},
    {"LoadingFailedStatusText", &MainWindow::LoadingFailedStatusText},
    {"PreparingStatusText", &MainWindow::PreparingStatusText},
    {"ApplyingStatusText", &MainWindow::ApplyingStatusText},
    {"RestoringStatusText", &MainWindow::RestoringStatusText},
    {"RestoredInStatusText", &MainWindow::RestoredInStatusText},
    {"ValidatingStatusText", &MainWindow::ValidatingStatusText},
    {"WorkingStatusText", &MainWindow::WorkingStatusText},
    {"FilesReplacedText", &MainWindow::FilesReplacedText},
    {"SkippedText", &MainWindow::SkippedText},
    {"AllDonePrefix", [](int steps) { return tw::StatusTextFor(StatusText::AllDonePrefix, steps); }},
};

}  // namespace

TEST(StatusTexts, EveryTextInEveryLanguage) {
    // Equal sizes together with the at() lookup below prove that both tables have the same keys: a
    // missing accessor throws there, and a surplus one fails here.
    ASSERT_EQ(kAccessors.size(), kExpected.size());
    for (const auto& [name, texts] : kExpected) {
        const auto& text = kAccessors.at(name);
        for (int steps = 0; steps < 5; ++steps) EXPECT_EQ(text(steps), texts[steps]) << name << " steps=" << steps;
        // One value below the range and two above it, all of which must fall back to the first
        // column.
        for (int steps : {-1, 5, 7}) EXPECT_EQ(text(steps), texts[0]) << name << " steps=" << steps;
    }
}

TEST(StatusTexts, OperationKindNames) {
    // The expected column holds a key into kExpected, not the text itself, so one row covers five
    // languages.
    const struct {
        OperationStatusKind kind;
        const char* expected;
    } cases[] = {
        {OperationStatusKind::Loading, "LoadingStatusText"},   {OperationStatusKind::Preparing, "PreparingStatusText"},
        {OperationStatusKind::Applying, "ApplyingStatusText"}, {OperationStatusKind::Restoring, "RestoringStatusText"},
        {OperationStatusKind::Working, "WorkingStatusText"},
    };
    for (int steps = 0; steps < 5; ++steps) {
        for (const auto& c : cases) EXPECT_EQ(MainWindow::GetOperationStatusText(c.kind, steps), kExpected.at(c.expected)[steps]);
        // None has no text in any of the five languages, and neither does a value outside the
        // enum. The cast to 42 stands for such a value.
        EXPECT_EQ(MainWindow::GetOperationStatusText(OperationStatusKind::None, steps), "");
        EXPECT_EQ(MainWindow::GetOperationStatusText(static_cast<OperationStatusKind>(42), steps), "");
    }
}

TEST(StatusTexts, FormatElapsedKeepsDaysAndHours) {
    // Fractions of a second are cut, not rounded: 59 min 59.999 s stays 59:59. The hour part
    // appears from one hour on and then pads the minutes, so 1 h 2 min 3 s is 1:02:03. Days run on
    // in the hours, as in 49:03:07, and a negative span reads 0:00.
    const struct {
        std::chrono::nanoseconds span;
        const char* expected;
    } cases[] = {
        {0s, "0:00"},
        {999ms, "0:00"},
        {42s, "0:42"},
        {59min + 59s + 999ms, "59:59"},
        {1h, "1:00:00"},
        {1h + 2min + 3s, "1:02:03"},
        {23h + 59min + 59s, "23:59:59"},
        {25h, "25:00:00"},
        {49h + 3min + 7s, "49:03:07"},
        {-3s, "0:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(MainWindow::FormatElapsed(c.span), c.expected) << c.expected;
}

TEST(StatusTexts, AllDoneText) {
    // The skipped part disappears when its count is 0, and the time part when elapsed is empty.
    // Counts are grouped by thousands with a comma in the languages tried here, and the word "in"
    // stays English in the translated lines. Language 9 is out of range and gives the English
    // sentence.
    const struct {
        int applied, skipped;
        const char* elapsed;
        int steps;
        const char* expected;
    } cases[] = {
        {1234, 0, "0:42", 0, "All done! (1,234 files replaced in 0:42)"},
        {1234, 5, "1:02:03", 0, "All done! (1,234 files replaced, 5 skipped in 1:02:03)"},
        {3, 1, "0:05", 0, "All done! (3 files replaced, 1 skipped in 0:05)"},
        {0, 0, "", 0, "All done! (0 files replaced)"},
        {7, 2000, "", 0, "All done! (7 files replaced, 2,000 skipped)"},
        {1234, 5, "0:42", 1, "完成！(1,234 个文件已替换, 5 已跳过 in 0:42)"},
        {12, 0, "0:42", 2, "완료! (12 개 파일 교체됨 in 0:42)"},
        {12, 3, "0:42", 3, "Tudo pronto! (12 arquivos substituídos, 3 ignorados in 0:42)"},
        {12, 3, "0:42", 4, "Готово! (12 файлов заменено, 3 пропущено in 0:42)"},
        {12, 0, "0:42", 9, "All done! (12 files replaced in 0:42)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MainWindow::FormatAllDoneStatus(c.applied, c.skipped, c.elapsed, c.steps), c.expected);
    }
}

TEST(StatusTexts, SnapshotIsAValueWithATextForm) {
    const WorkingStatusSnapshot done{WorkingStatusKind::AllDone, "0:42", 1234, 5};
    // The extra parentheses are needed because the preprocessor would otherwise split the macro
    // argument at the commas inside the braces.
    EXPECT_EQ(done, (WorkingStatusSnapshot{WorkingStatusKind::AllDone, "0:42", 1234, 5}));
    // Only the skipped count differs, by one, which must be enough to make the snapshots unequal.
    EXPECT_NE(done, (WorkingStatusSnapshot{WorkingStatusKind::AllDone, "0:42", 1234, 6}));
    // A default snapshot has no elapsed text, which is not the same as an empty one. The two
    // compare unequal although ToString prints nothing for either.
    EXPECT_NE(WorkingStatusSnapshot{}, (WorkingStatusSnapshot{WorkingStatusKind::None, "", 0, 0}));
    EXPECT_EQ(done.ToString(), "WorkingStatusSnapshot { Kind = AllDone, ElapsedText = 0:42, AppliedFiles = 1234, SkippedFiles = 5 }");
    EXPECT_EQ(WorkingStatusSnapshot{}.ToString(),
              "WorkingStatusSnapshot { Kind = None, ElapsedText = , AppliedFiles = 0, SkippedFiles = 0 }");
    // A kind without a name is printed as its number, so an unexpected value still shows in the
    // text.
    EXPECT_EQ((WorkingStatusSnapshot{static_cast<WorkingStatusKind>(7), "", 0, 0}.ToString()),
              "WorkingStatusSnapshot { Kind = 7, ElapsedText = , AppliedFiles = 0, SkippedFiles = 0 }");
}
