/*
 * Supplies the wording of the status display: texts looked up by id and language, the text for a
 * running operation, elapsed times, and the closing summary line. The lookups go through one
 * constant table, and the summary is put together from its texts and an elapsed time the caller
 * has already formatted. Nothing here keeps state between calls.
 */
#include "engine/StatusTexts.h"

#include <cstdio>

#include "common/log/TextFormat.h"
#include "common/texts/TextTable.h"

namespace tw {

namespace {

// Columns are English, Chinese, Korean, Portuguese and Russian in every row; a text in the wrong
// column would show in the wrong language.
constexpr TextRow<StatusText> kStatusTextsRows[] = {
    {StatusText::Loading, {"Loading", "加载中", "로딩 중", "Carregando", "Загрузка"}},
    {StatusText::LoadedIn, {"Loaded in", "加载完成", "로드 완료", "Carregado em", "Загружено за"}},
    {StatusText::LoadingFailed, {"Loading failed!", "加载失败！", "로딩 실패!", "Falha ao carregar!", "Ошибка загрузки!"}},
    {StatusText::Preparing, {"Downloading", "下载中", "다운로드 중", "Baixando", "Загрузка"}},
    {StatusText::Applying, {"Applying", "套用中", "적용 중", "Aplicando", "Применение"}},
    {StatusText::Restoring, {"Restoring", "还原中", "복원 중", "Restaurando", "Восстановление"}},
    {StatusText::RestoredIn, {"Restored in", "还原完成", "복원 완료", "Restaurado em", "Восстановлено за"}},
    {StatusText::Validating, {"Validating", "验证中", "검증 중", "Validando", "Проверка"}},
    {StatusText::Working, {"Working", "处理中", "작업 중", "Processando", "Обработка"}},
    {StatusText::FilesReplaced, {"files replaced", "个文件已替换", "개 파일 교체됨", "arquivos substituídos", "файлов заменено"}},
    {StatusText::Skipped, {"skipped", "已跳过", "건너뜀", "ignorados", "пропущено"}},
    {StatusText::AllDonePrefix, {"All done! (", "完成！(", "완료! (", "Tudo pronto! (", "Готово! ("}},
};

// Built at compile time, so it can be used at any point of the program's start.
constexpr TextTable<StatusText> kStatusTexts{kStatusTextsRows};

// There is no default case, so a compiler that checks enum switches can point out a kind added
// later.
std::string KindName(WorkingStatusKind kind) {
    switch (kind) {
        case WorkingStatusKind::None: return "None";
        case WorkingStatusKind::Loaded: return "Loaded";
        case WorkingStatusKind::LoadingFailed: return "LoadingFailed";
        case WorkingStatusKind::AllDone: return "AllDone";
        case WorkingStatusKind::Restored: return "Restored";
    }
    // A value without a name reads as its number, never as another kind.
    return std::to_string(static_cast<int>(kind));
}

}  // namespace

std::string_view StatusTextFor(StatusText text, int steps) {
    return kStatusTexts.Get(text, steps);
}

// An absent ElapsedText prints the same as an empty one.
std::string WorkingStatusSnapshot::ToString() const {
    return std::string("WorkingStatusSnapshot { Kind = ") + KindName(Kind) + ", ElapsedText = " + ElapsedText.value_or("") +
           ", AppliedFiles = " + std::to_string(AppliedFiles) + ", SkippedFiles = " + std::to_string(SkippedFiles) + " }";
}

// None, or a value outside the enum, falls out of the switch and gives an empty view.
std::string_view MainWindowStatus::GetOperationStatusText(OperationStatusKind kind, int steps) {
    switch (kind) {
        case OperationStatusKind::Loading: return LoadingStatusText(steps);
        case OperationStatusKind::Preparing: return PreparingStatusText(steps);
        case OperationStatusKind::Applying: return ApplyingStatusText(steps);
        case OperationStatusKind::Restoring: return RestoringStatusText(steps);
        case OperationStatusKind::Working: return WorkingStatusText(steps);
        case OperationStatusKind::None: break;
    }
    return {};
}

// Fractions of a second are cut off, not rounded, and a negative span counts as zero. So 59.9 s
// reads "0:59", 61 s "1:01", and 3725 s "1:02:05".
std::string MainWindowStatus::FormatElapsed(std::chrono::nanoseconds elapsed) {
    const long long totalSeconds =
        elapsed.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    const long long hours = totalSeconds / 3600;
    // The remainder takes whole hours out again: 3725 s is 62 minutes, which leaves 2 beside the 1
    // hour.
    const long long minutes = totalSeconds / 60 % 60;
    const long long seconds = totalSeconds % 60;
    // Ample room: a 64-bit count of nanoseconds reaches about 2.5 million hours, seven digits
    // before the first colon.
    char text[48];
    // The first field is never padded; hours appear only from 3600 s on, and the minutes then take
    // two digits.
    if (hours >= 1) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", hours, minutes, seconds);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", minutes, seconds);
    }
    return text;
}

// With the English texts, 12 applied, 3 skipped and "0:45" give "All done! (12 files replaced, 3
// skipped in 0:45)". With nothing skipped and no elapsed text it is "All done! (12 files
// replaced)".
std::string MainWindowStatus::FormatAllDoneStatus(int applied, int skipped, std::string_view elapsedText, int steps) {
    std::string text(StatusTextFor(StatusText::AllDonePrefix, steps));
    text += FormatN0(applied);
    text += ' ';
    text += FilesReplacedText(steps);
    if (skipped != 0) {
        text += ", ";
        text += FormatN0(skipped);
        text += ' ';
        text += SkippedText(steps);
    }
    if (!elapsedText.empty()) {
        text += " in ";
        text += elapsedText;
    }
    // Closes the bracket that the AllDonePrefix text opens in each language, so a new translation
    // must end with one too.
    text += ')';
    return text;
}

}  // namespace tw
