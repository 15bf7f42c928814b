/*
 * Checks the texts shown for errors in five languages, and the rules that choose one of them for a
 * given failure. A language is an index from 0 to 4, called steps, in the order of Texts.
 * kExpected holds the literal texts and kAccessors ties the same keys to the functions that return
 * them, so the first test can compare the two. kMappingCases then pairs a built failure with a key
 * of kExpected, and FormatOperationError has to return that text for each language. The remaining
 * tests cover the fallback with its appended message, failures whose own message goes straight to
 * the user, and the check for a bundle path that already exists.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>

#include "engine/ErrorMessages.h"
#include "engine/MainWindowStatics.h"

using MainWindow = tw::MainWindowStatics;
using VuVereZaz::ErrorKind;
using VuVereZaz::TwError;

namespace {

using Texts = std::array<std::string, 5>;  // English, Chinese, Korean, Portuguese, Russian

// What users must read, word for word.
const std::map<std::string, Texts> kExpected = {
    {"ErrorTitle", {"Error",
      "错误",
      "오류",
      "Erro",
      "Ошибка"}},
    {"GgpkNotLoadedMessage", {"Please open a GGPK/Index file first!",
      "请先打开 GGPK/Index 文件！",
      "먼저 GGPK/Index 파일을 열어 주세요!",
      "Abra primeiro o arquivo GGPK/Index!",
      "Сначала откройте файл GGPK/Index!"}},
    {"TaskAlreadyRunningMessage", {"Another task is already running, please wait for it to finish!",
      "另一个任务正在运行，请等待它完成！",
      "다른 작업이 실행 중입니다. 완료될 때까지 기다려 주세요!",
      "Outra tarefa está em execução. Aguarde terminar!",
      "Уже выполняется другая задача. Дождитесь ее завершения!"}},
    {"OperationFailedMessage", {"Operation failed, please try again!",
      "操作失败，请重试！",
      "작업에 실패했습니다. 다시 시도해 주세요!",
      "A operação falhou. Tente novamente!",
      "Операция не удалась. Попробуйте снова!"}},
    {"PleaseUpdateGameMessage", {"Please update your game!",
      "请更新你的游戏！",
      "게임을 업데이트해 주세요!",
      "Atualize o seu jogo!",
      "Пожалуйста, обновите игру!"}},
    {"RepairOrUpdateGameMessage", {"Game files look broken or incomplete. Please repair or update the game, then try again.",
      "游戏文件似乎已损坏或不完整。请修复或更新游戏，然后重试。",
      "게임 파일이 손상되었거나 완전하지 않은 것 같습니다. 게임을 복구하거나 업데이트한 후 다시 시도해 주세요.",
      "Os arquivos do jogo parecem estar corrompidos ou incompletos. Repare ou atualize o jogo e tente novamente.",
      "Файлы игры повреждены или неполные. Восстановите или обновите игру и попробуйте снова."}},
    {"OpenCorrectFileMessage", {"Open correct file!\n\nSTEAM/EPIC file: Steam\\steamapps\\common\\Path of Exile\\Bundles2\\_.index.bin\n\nOpen _.index.bin.",
      "请打开正确的文件！\n\nSteam/Epic 文件：Steam\\steamapps\\common\\Path of Exile\\Bundles2\\_.index.bin\n\n请选择 _.index.bin。",
      "올바른 파일을 열어 주세요!\n\nSteam/Epic 파일: Steam\\steamapps\\common\\Path of Exile\\Bundles2\\_.index.bin\n\n_.index.bin 파일을 선택해 주세요.",
      "Abra o arquivo correto!\n\nArquivo Steam/Epic: Steam\\steamapps\\common\\Path of Exile\\Bundles2\\_.index.bin\n\nSelecione _.index.bin.",
      "Откройте правильный файл!\n\nФайл Steam/Epic: Steam\\steamapps\\common\\Path of Exile\\Bundles2\\_.index.bin\n\nВыберите _.index.bin."}},
    {"WrongGameVersionMessage", {"The opened game file is not for TW1.\n\nYou probably opened POE2 files. Open the Path of Exile 1 Content.ggpk or Steam/Epic _.index.bin and try again.",
      "打开的游戏文件不适用于 TW1。\n\n你可能打开了 POE2 文件。请打开 Path of Exile 1 的 Content.ggpk 或 Steam/Epic 的 _.index.bin，然后重试。",
      "열린 게임 파일은 TW1용이 아닙니다.\n\nPOE2 파일을 연 것 같습니다. Path of Exile 1 Content.ggpk 또는 Steam/Epic _.index.bin을 열고 다시 시도하세요.",
      "O arquivo do jogo aberto não é para TW1.\n\nVocê provavelmente abriu arquivos do POE2. Abra o Content.ggpk do Path of Exile 1 ou o _.index.bin da Steam/Epic e tente novamente.",
      "Открытый файл игры не подходит для TW1.\n\nПохоже, вы открыли файл от POE2. Откройте Content.ggpk от Path of Exile 1 или _.index.bin для Steam/Epic и попробуйте снова."}},
    {"OptionNotReadyMessage", {"This option is not ready yet. Please update the tool and try again, or uncheck this option for now.",
      "此选项暂时还不能使用。请更新工具后重试，或先取消选择此选项。",
      "이 옵션은 아직 사용할 수 없습니다. 도구를 업데이트한 후 다시 시도하거나, 지금은 이 옵션을 선택 해제해 주세요.",
      "Esta opção ainda não está pronta. Atualize a ferramenta e tente novamente, ou desmarque esta opção por enquanto.",
      "Этот параметр пока недоступен. Обновите программу и попробуйте снова или пока снимите выбор с этого параметра."}},
    {"DownloadDataProblemMessage", {"Could not download or verify the required files. Please check your connection and try again.",
      "无法下载或验证所需文件。请检查网络连接后重试。",
      "필요한 파일을 다운로드하거나 확인하지 못했습니다. 네트워크 연결을 확인한 후 다시 시도해 주세요.",
      "Não foi possível baixar ou verificar os arquivos necessários. Verifique sua conexão e tente novamente.",
      "Не удалось загрузить или проверить нужные файлы. Проверьте подключение к интернету и попробуйте снова."}},
    {"TencentRestoreNotUpdatedMessage", {"Tencent restore is not updated on yet. Use WeGame Repair Game instead.",
      "腾讯恢复暂未更新。请改用 WeGame 的“修复游戏”。",
      "Tencent 복원이 아직 업데이트되지 않았습니다. WeGame의 게임 복구를 사용하세요.",
      "A restauração Tencent ainda não foi atualizada. Use Reparar Jogo no WeGame.",
      "Восстановление Tencent еще не обновлено. Используйте Repair Game в WeGame."}},
};

// The keys have to match kExpected exactly, because the first test looks each one up with at(),
// which throws on a missing key. A new message therefore needs an entry in both maps.
const std::map<std::string, std::function<std::string_view(int)>> kAccessors = {
    {"ErrorTitle", &MainWindow::ErrorTitle},
    {"GgpkNotLoadedMessage", &MainWindow::GgpkNotLoadedMessage},
    {"TaskAlreadyRunningMessage", &MainWindow::TaskAlreadyRunningMessage},
    {"OperationFailedMessage", &MainWindow::OperationFailedMessage},
    {"PleaseUpdateGameMessage", &MainWindow::PleaseUpdateGameMessage},
    {"RepairOrUpdateGameMessage", &MainWindow::RepairOrUpdateGameMessage},
    {"OpenCorrectFileMessage", &MainWindow::OpenCorrectFileMessage},
    {"WrongGameVersionMessage", &MainWindow::WrongGameVersionMessage},
    {"OptionNotReadyMessage", &MainWindow::OptionNotReadyMessage},
    {"DownloadDataProblemMessage", &MainWindow::DownloadDataProblemMessage},
    {"TencentRestoreNotUpdatedMessage", &MainWindow::TencentRestoreNotUpdatedMessage},
};

// Builds a failure with no inner failure, so only its own kind and message can decide the outcome.
TwError Err(ErrorKind kind, std::string message) { return TwError(kind, std::move(message)); }

// Builds a two-level failure. The inner one is often a temporary, as in Wrap(..., Err(...)), which
// dies at the end of that expression, so what Share() hands over has to outlive it. The third
// argument, where kRangeCheck passes "offset + length", stays empty here.
TwError Wrap(ErrorKind kind, std::string message, const TwError& inner) {
    return TwError(kind, std::move(message), {}, inner.Share());
}

// The message carries both phrases of the range rule, "offset + length" and "must be less than or
// equal to". The mapping cases show that one phrase alone is not enough, and that the kind has to
// be ArgumentOutOfRange too. In the sample, 1048700 is 124 past the limit of 1048576.
const TwError kRangeCheck(ErrorKind::ArgumentOutOfRange,
                          "offset + length ('1048700') must be less than or equal to '1048576'.", "offset + length");

// One row of the mapping table: how to build a failure and which text it has to produce.
struct MappingCase {
    const char* name;
    // A function rather than a stored failure, because some rows put a translated text into the
    // message and so need the language. Rows that don't depend on it ignore the argument.
    std::function<TwError(int steps)> failure;
    // A text of the table, or empty for the fallback with the outer message.
    const char* expected;
};

// Most rules appear as a hit next to a near miss: the right phrase with the wrong kind, or the
// right kind with an incomplete phrase, which has to end in the fallback. Other rows satisfy two
// rules at once and fix their order. For example, a missing bundle under Bundles2 also fits the
// rule for files not found there, yet it must report the wrong game version. Keep such rows when
// rules are added, since a reordering shows up only there.
const MappingCase kMappingCases[] = {
    {"range check past the end", [](int) { return kRangeCheck; }, "PleaseUpdateGameMessage"},
    {"range check as an inner failure",
     [](int) { return Wrap(ErrorKind::InvalidOperation, "Reading the bundle failed.", kRangeCheck); }, "PleaseUpdateGameMessage"},
    {"range phrases in another case",
     [](int) { return Err(ErrorKind::ArgumentOutOfRange, "OFFSET + LENGTH (5) MUST BE LESS THAN OR EQUAL TO 4"); },
     "PleaseUpdateGameMessage"},
    {"range phrases on a base argument failure",
     [](int) { return Err(ErrorKind::Argument, kRangeCheck.Message()); }, nullptr},
    {"only one range phrase",
     [](int) { return Err(ErrorKind::ArgumentOutOfRange, "count must be less than or equal to 4"); }, nullptr},
    {"missing bundle that also names Bundles2",
     [](int) { return Err(ErrorKind::FileNotFound, "Could not find bundle in GGPK: Bundles2/Folders.bundle.bin"); },
     "WrongGameVersionMessage"},
    {"missing bundle wrapped",
     [](int) {
         // The phrase is in lower case and sits one level down, so this row needs both a search
         // that ignores case and a walk into the inner failure.
         return Wrap(ErrorKind::Generic, "Open failed.", Err(ErrorKind::FileNotFound, "could not find bundle in ggpk: x"));
     },
     "WrongGameVersionMessage"},
    {"missing bundle phrase on a directory failure",
     [](int) { return Err(ErrorKind::DirectoryNotFound, "Could not find bundle in GGPK: x"); }, nullptr},
    {"file under Bundles2 not found",
     [](int) { return Err(ErrorKind::FileNotFound, "Could not find file '/games/poe/Bundles2/_.index.bin'."); },
     "OpenCorrectFileMessage"},
    {"directory Bundles2 not found",
     [](int) { return Err(ErrorKind::DirectoryNotFound, "/games/poe/bundles2"); }, "OpenCorrectFileMessage"},
    {"part of a bundle path not found",
     [](int) {
         // This path doesn't contain Bundles2; it is the .bundle.bin file name that leads to the
         // open-file text. The next row has the same wording with data.dat and gets the fallback.
         return Err(ErrorKind::DirectoryNotFound, "Could not find a part of the path '/g/x/Folders.bundle.bin'.");
     },
     "OpenCorrectFileMessage"},
    {"part of another path not found",
     [](int) { return Err(ErrorKind::FileNotFound, "Could not find a part of the path '/g/x/data.dat'."); }, nullptr},
    {"Bundles2 on an input-output failure",
     [](int) { return Err(ErrorKind::IO, "Sharing violation on /g/Bundles2/_.index.bin"); }, nullptr},
    {"bad chunk metadata",
     [](int) { return Err(ErrorKind::InvalidData, "Bundle header contains invalid chunk metadata (bundle 'Folders')."); },
     "RepairOrUpdateGameMessage"},
    {"bundle too small, wrapped",
     [](int) {
         // The outer kind is InvalidOperation, so the match has to test kind and phrase together
         // on the inner failure. The row after it keeps the phrase but uses EndOfStream, and that
         // no longer matches.
         return Wrap(ErrorKind::InvalidOperation, "Load failed.", Err(ErrorKind::InvalidData, "Bundle data is too small."));
     },
     "RepairOrUpdateGameMessage"},
    {"bundle too small on an end-of-stream failure",
     [](int) { return Err(ErrorKind::EndOfStream, "Bundle data is too small."); }, nullptr},
    {"payload hash mismatch",
     [](int) { return Err(ErrorKind::InvalidData, "Downloaded option payload hash mismatch."); }, "DownloadDataProblemMessage"},
    {"payload phrase wrapped in a service failure",
     [](int) { return Wrap(ErrorKind::Http, "Download failed.", Err(ErrorKind::InvalidData, "Option PAYLOAD is empty.")); },
     "DownloadDataProblemMessage"},
    {"payload hash mismatch on another kind",
     [](int) { return Err(ErrorKind::InvalidOperation, "Downloaded option payload hash mismatch."); }, nullptr},
    {"broken game data wins over the payload check",
     [](int) {
         // The outer failure alone would fit the payload rule, being InvalidData with "payload" in
         // its message. The inner one fits the broken-data rule. The expected text shows that the
         // broken-data rule must look through the whole chain before the payload rule gets its
         // turn; checking both rules level by level would stop at the outer failure.
         return Wrap(ErrorKind::InvalidData, "payload write failed",
                     Err(ErrorKind::InvalidData, "Bundle header contains invalid chunk metadata"));
     },
     "RepairOrUpdateGameMessage"},
    {"outdated game wins over a client-visible message",
     [](int steps) { return Wrap(ErrorKind::ClientVisible, std::string(MainWindow::OptionNotReadyMessage(steps)), kRangeCheck); },
     "PleaseUpdateGameMessage"},
    {"service failure without a known phrase",
     [](int) {
         // An Http kind by itself selects no text. The fallback then shows "Apply failed." and
         // leaves out the inner message with the 404.
         return Wrap(ErrorKind::Generic, "Apply failed.",
                     Err(ErrorKind::Http, "Response status code does not indicate success: 404 (Not Found)."));
     },
     nullptr},
    {"empty message", [](int) { return Err(ErrorKind::Generic, ""); }, nullptr},
    {"restore on Tencent without an index",
     [](int steps) { return Err(ErrorKind::FileNotFound, std::string(MainWindow::TencentRestoreNotUpdatedMessage(steps))); },
     nullptr},
};

}  // namespace

// Compares word for word, so any edit to a text has to be made in kExpected as well.
TEST(ErrorMessages, EveryTextInEveryLanguage) {
    // Equal sizes plus a successful at() for each expected key mean that both maps hold the same
    // keys. Without this check, an accessor missing from kExpected would go untested unnoticed.
    ASSERT_EQ(kAccessors.size(), kExpected.size());
    for (const auto& [name, texts] : kExpected) {
        const auto& text = kAccessors.at(name);
        // The index goes straight into texts, which holds five entries, so this loop must stop at
        // 4.
        for (int steps = 0; steps < 5; ++steps) EXPECT_EQ(text(steps), texts[steps]) << name << " steps=" << steps;
        // Values outside 0 to 4 give English, on both sides of the range. They are not clamped: 5
        // yields "Error" for the title, not the Russian text next to it.
        for (int steps : {-1, 5, 7}) EXPECT_EQ(text(steps), texts[0]) << name << " steps=" << steps;
    }
}

// Runs each row in each language, so a rule that picks the right text but ignores the language
// fails here.
TEST(ErrorMessages, FailuresMapToTheirMessageInEveryLanguage) {
    for (const auto& c : kMappingCases) {
        for (int steps = 0; steps < 5; ++steps) {
            // Built once and kept, because the fallback below needs the message of the same
            // failure that is passed to FormatOperationError.
            const TwError failure = c.failure(steps);
            // With a null key the result is the general failure text, a blank line and the outer
            // message. For the row "only one range phrase" in English that is "Operation failed,
            // please try again!", two line breaks, then "count must be less than or equal to 4".
            const std::string expected = c.expected != nullptr
                                             ? kExpected.at(c.expected)[steps]
                                             : kExpected.at("OperationFailedMessage")[steps] + "\n\n" + failure.Message();
            EXPECT_EQ(MainWindow::FormatOperationError(failure, steps), expected) << c.name << " steps=" << steps;
        }
    }
}

// Spells out complete results as literals, where the table test assembles its fallback from parts.
TEST(ErrorMessages, FallbackShowsTheOuterMessage) {
    // This failure carries a text that is itself one of the translated messages, but its kind is
    // FileNotFound rather than ClientVisible, so the text is appended to the general message
    // instead of replacing it.
    const auto tencent = Err(ErrorKind::FileNotFound, std::string(MainWindow::TencentRestoreNotUpdatedMessage(0)));
    EXPECT_EQ(MainWindow::FormatOperationError(tencent, 0),
              "Operation failed, please try again!\n\nTencent restore is not updated on yet. Use WeGame Repair Game instead.");
    const auto wrapped = Wrap(ErrorKind::Generic, "Apply failed.", Err(ErrorKind::Http, "inner detail"));
    // Language 7 is out of range and gives English here too. "inner detail" doesn't appear in the
    // result.
    EXPECT_EQ(MainWindow::FormatOperationError(wrapped, 7), "Operation failed, please try again!\n\nApply failed.");
    // With an empty message the two line breaks stay at the end; they are not trimmed.
    EXPECT_EQ(MainWindow::FormatOperationError(Err(ErrorKind::Generic, ""), 3), "A operação falhou. Tente novamente!\n\n");
}

// A failure of kind ClientVisible brings its own finished text, which is returned without the
// general message in front.
TEST(ErrorMessages, ClientVisibleMessageIsShownAsRaised) {
    for (int steps = 0; steps < 5; ++steps) {
        const std::string text(MainWindow::OptionNotReadyMessage(steps));
        const TwError own = MainWindow::ClientVisibleException(text);
        EXPECT_EQ(own.Kind(), ErrorKind::ClientVisible);
        EXPECT_EQ(MainWindow::FormatOperationError(own, steps), text);

        // Inside a wrapper, and ahead of a payload failure around it.
        const auto wrapped = Wrap(ErrorKind::InvalidData, "option payload step failed", own);
        // The wrapper fits the payload rule by kind and phrase, yet the inner text wins. Together
        // with the table row where an outdated game beats a client-visible message, this fixes the
        // order: range check first, then client-visible text, then payload.
        EXPECT_EQ(MainWindow::FormatOperationError(wrapped, steps), text) << steps;
        EXPECT_EQ(MainWindow::TryGetClientVisibleMessage(wrapped), text);
    }
    // No failure of kind ClientVisible is in this chain, so the result is nullopt rather than an
    // empty string.
    EXPECT_EQ(MainWindow::TryGetClientVisibleMessage(kRangeCheck), std::nullopt);
}

// Unlike the mapping rules, this check must not walk into inner failures: the last row wraps a
// matching message and expects false. The kind plays no part in the matching rows, which use three
// different ones. "path hash already exists" needs to be accepted as well, and it doesn't contain
// "path already exists" as a substring.
TEST(ErrorMessages, ExistingBundleAdditionLooksAtTheFailureItselfOnly) {
    const struct {
        TwError failure;
        bool expected;
    } cases[] = {
        {Err(ErrorKind::InvalidOperation, "Bundle file path already exists: art/x.dds"), true},
        {Err(ErrorKind::Argument, "Bundle file path hash already exists for 0x1234 (art/y.dds)"), true},
        {Err(ErrorKind::Generic, "PATH ALREADY EXISTS"), true},
        {Err(ErrorKind::Generic, "path exists"), false},
        {Wrap(ErrorKind::Generic, "Write failed.", Err(ErrorKind::InvalidOperation, "Bundle file path already exists: a")), false},
    };
    for (const auto& c : cases) {
        // FullText() goes into the output on a mismatch because these rows have no names.
        EXPECT_EQ(MainWindow::IsExistingBundleAdditionException(c.failure), c.expected) << c.failure.FullText();
    }
}
