/*
 * Sorts errors into cases a user can act on and gives each a translated text. The tests judge an
 * error by its kind and by phrases in its message, because several causes share one kind.
 * FormatOperationError asks them in a fixed order, and the first match decides the text; an error
 * that matches nothing gets a general text with its own message below. The phrases must stay in
 * step with the messages that are thrown: a reworded one falls through to a later case.
 */
#include "engine/ErrorMessages.h"

#include <initializer_list>

#include <QString>

#include "common/texts/TextTable.h"

namespace tw {

namespace {

using VuVereZaz::ErrorKind;
using VuVereZaz::TwError;

// The texts of a row stand in the same order throughout: English, Chinese, Korean, Portuguese,
// Russian. A new row has to keep it, since only the position tells the languages apart.
constexpr TextRow<ErrorText> kErrorTextsRows[] = {
    {ErrorText::ErrorTitle, {"Error", "错误", "오류", "Erro", "Ошибка"}},
    {ErrorText::GgpkNotLoaded,
     {"Please open a GGPK/Index file first!", "请先打开 GGPK/Index 文件！", "먼저 GGPK/Index 파일을 열어 주세요!",
      "Abra primeiro o arquivo GGPK/Index!", "Сначала откройте файл GGPK/Index!"}},
    {ErrorText::TaskAlreadyRunning,
     {"Another task is already running, please wait for it to finish!", "另一个任务正在运行，请等待它完成！",
      "다른 작업이 실행 중입니다. 완료될 때까지 기다려 주세요!", "Outra tarefa está em execução. Aguarde terminar!",
      "Уже выполняется другая задача. Дождитесь ее завершения!"}},
    {ErrorText::OperationFailed,
     {"Operation failed, please try again!", "操作失败，请重试！", "작업에 실패했습니다. 다시 시도해 주세요!",
      "A operação falhou. Tente novamente!", "Операция не удалась. Попробуйте снова!"}},
    {ErrorText::PleaseUpdateGame,
     {"Please update your game!", "请更新你的游戏！", "게임을 업데이트해 주세요!", "Atualize o seu jogo!",
      "Пожалуйста, обновите игру!"}},
    {ErrorText::RepairOrUpdateGame,
     {"Game files look broken or incomplete. Please repair or update the game, then try again.",
      "游戏文件似乎已损坏或不完整。请修复或更新游戏，然后重试。",
      "게임 파일이 손상되었거나 완전하지 않은 것 같습니다. 게임을 복구하거나 업데이트한 후 다시 시도해 주세요.",
      "Os arquivos do jogo parecem estar corrompidos ou incompletos. Repare ou atualize o jogo e tente novamente.",
      "Файлы игры повреждены или неполные. Восстановите или обновите игру и попробуйте снова."}},
    {ErrorText::OpenCorrectFile,
     {"Open correct file!\n\nSTEAM/EPIC file: Steam\\steamapps\\common\\Path of Exile\\Bundles2\\_.index.bin\n\nOpen _.index.bin.",
      "请打开正确的文件！\n\nSteam/Epic 文件：Steam\\steamapps\\common\\Path of Exile\\Bundles2\\_.index.bin\n\n请选择 _.index.bin。",
      "올바른 파일을 열어 주세요!\n\nSteam/Epic 파일: Steam\\steamapps\\common\\Path of Exile\\Bundles2\\_.index.bin\n\n_.index.bin 파일을 "
      "선택해 주세요.",
      "Abra o arquivo correto!\n\nArquivo Steam/Epic: Steam\\steamapps\\common\\Path of Exile\\Bundles2\\_.index.bin\n\nSelecione "
      "_.index.bin.",
      "Откройте правильный файл!\n\nФайл Steam/Epic: Steam\\steamapps\\common\\Path of Exile\\Bundles2\\_.index.bin\n\nВыберите "
      "_.index.bin."}},
    {ErrorText::WrongGameVersion,
     {"The opened game file is not for TW1.\n\nYou probably opened POE2 files. Open the Path of Exile 1 Content.ggpk or "
      "Steam/Epic _.index.bin and try again.",
      "打开的游戏文件不适用于 TW1。\n\n你可能打开了 POE2 文件。请打开 Path of Exile 1 的 Content.ggpk 或 Steam/Epic 的 "
      "_.index.bin，然后重试。",
      "열린 게임 파일은 TW1용이 아닙니다.\n\nPOE2 파일을 연 것 같습니다. Path of Exile 1 Content.ggpk 또는 Steam/Epic "
      "_.index.bin을 열고 다시 시도하세요.",
      "O arquivo do jogo aberto não é para TW1.\n\nVocê provavelmente abriu arquivos do POE2. Abra o Content.ggpk do Path "
      "of Exile 1 ou o _.index.bin da Steam/Epic e tente novamente.",
      "Открытый файл игры не подходит для TW1.\n\nПохоже, вы открыли файл от POE2. Откройте Content.ggpk от Path of Exile "
      "1 или _.index.bin для Steam/Epic и попробуйте снова."}},
    {ErrorText::OptionNotReady,
     {"This option is not ready yet. Please update the tool and try again, or uncheck this option for now.",
      "此选项暂时还不能使用。请更新工具后重试，或先取消选择此选项。",
      "이 옵션은 아직 사용할 수 없습니다. 도구를 업데이트한 후 다시 시도하거나, 지금은 이 옵션을 선택 해제해 주세요.",
      "Esta opção ainda não está pronta. Atualize a ferramenta e tente novamente, ou desmarque esta opção por enquanto.",
      "Этот параметр пока недоступен. Обновите программу и попробуйте снова или пока снимите выбор с этого "
      "параметра."}},
    {ErrorText::DownloadDataProblem,
     {"Could not download or verify the required files. Please check your connection and try again.",
      "无法下载或验证所需文件。请检查网络连接后重试。",
      "필요한 파일을 다운로드하거나 확인하지 못했습니다. 네트워크 연결을 확인한 후 다시 시도해 주세요.",
      "Não foi possível baixar ou verificar os arquivos necessários. Verifique sua conexão e tente novamente.",
      "Не удалось загрузить или проверить нужные файлы. Проверьте подключение к интернету и попробуйте снова."}},
    {ErrorText::TencentRestoreNotUpdated,
     {"Tencent restore is not updated on yet. Use WeGame Repair Game instead.", "腾讯恢复暂未更新。请改用 WeGame 的“修复游戏”。",
      "Tencent 복원이 아직 업데이트되지 않았습니다. WeGame의 게임 복구를 사용하세요.",
      "A restauração Tencent ainda não foi atualizada. Use Reparar Jogo no WeGame.",
      "Восстановление Tencent еще не обновлено. Используйте Repair Game в WeGame."}},
};

constexpr TextTable<ErrorText> kErrorTexts{kErrorTextsRows};

// Both strings are read as UTF-8 into a QString, so letter case is ignored beyond ASCII too.
bool ContainsIgnoreCase(const std::string& text, const char* phrase) {
    return QString::fromStdString(text).contains(QString::fromUtf8(phrase), Qt::CaseInsensitive);
}

// The phrases may stand in any order with other text between them; an empty list gives true.
bool ContainsAll(const std::string& text, std::initializer_list<const char*> phrases) {
    for (const char* phrase : phrases) {
        if (!ContainsIgnoreCase(text, phrase)) return false;
    }
    return true;
}

// Tests the error itself first, then each inner error until the chain ends. match sees one link at
// a time, so a kind in one link and a phrase in another do not add up to a match.
template <typename Match>
bool AnyLink(const TwError& error, Match match) {
    for (const TwError* link = &error; link != nullptr; link = link->Inner()) {
        if (match(*link)) return true;
    }
    return false;
}

}  // namespace

std::string_view ErrorTextFor(ErrorText text, int steps) {
    return kErrorTexts.Get(text, steps);
}

// TryGetClientVisibleMessage looks for this kind, so the message reaches the user word for word
// unless one of the four game-file tests before it in FormatOperationError matches the chain.
TwError MainWindowErrors::ClientVisibleException(std::string message) {
    return TwError(ErrorKind::ClientVisible, std::move(message));
}

// Both phrases are needed, and the values between them do not matter: "offset + length (120) must
// be less than or equal to 100" matches if that link's kind is ArgumentOutOfRange.
bool MainWindowErrors::IsOutdatedGameDataException(const TwError& error) {
    return AnyLink(error, [](const TwError& e) {
        return e.Kind() == ErrorKind::ArgumentOutOfRange &&
               ContainsAll(e.Message(), {"offset + length", "must be less than or equal to"});
    });
}

bool MainWindowErrors::IsMissingBundleInGgpkException(const TwError& error) {
    return AnyLink(error, [](const TwError& e) {
        return e.Kind() == ErrorKind::FileNotFound && ContainsIgnoreCase(e.Message(), "Could not find bundle in GGPK");
    });
}

// "Bundles2" alone is enough, while the general wording about a path needs "bundle.bin" beside it.
// A FileNotFound message such as "Could not find bundle in GGPK: Bundles2/x" passes here too, so
// FormatOperationError has to ask IsMissingBundleInGgpkException first.
bool MainWindowErrors::IsWrongGameFileException(const TwError& error) {
    return AnyLink(error, [](const TwError& e) {
        if (e.Kind() != ErrorKind::DirectoryNotFound && e.Kind() != ErrorKind::FileNotFound) return false;
        return ContainsIgnoreCase(e.Message(), "Bundles2") ||
               ContainsAll(e.Message(), {"Could not find a part of the path", "bundle.bin"});
    });
}

bool MainWindowErrors::IsBrokenGameDataException(const TwError& error) {
    return AnyLink(error, [](const TwError& e) {
        return e.Kind() == ErrorKind::InvalidData && (ContainsIgnoreCase(e.Message(), "Bundle header contains invalid chunk metadata") ||
                                                      ContainsIgnoreCase(e.Message(), "Bundle data is too small"));
    });
}

// A single common word is enough here, so this test is broader than IsBrokenGameDataException,
// which shares its kind, and is asked after it.
bool MainWindowErrors::IsPayloadDataException(const TwError& error) {
    return AnyLink(error, [](const TwError& e) {
        return e.Kind() == ErrorKind::InvalidData &&
               (ContainsIgnoreCase(e.Message(), "payload") || ContainsIgnoreCase(e.Message(), "hash"));
    });
}

// With several ClientVisible links in the chain, the outermost one wins.
std::optional<std::string> MainWindowErrors::TryGetClientVisibleMessage(const TwError& error) {
    for (const TwError* link = &error; link != nullptr; link = link->Inner()) {
        if (link->Kind() == ErrorKind::ClientVisible) return link->Message();
    }
    return std::nullopt;
}

// Looks at the outermost message only, not at inner errors, and leaves the kind to the caller. The
// second phrase needs its own test: "path hash already exists" does not contain "path already
// exists".
bool MainWindowErrors::IsExistingBundleAdditionException(const TwError& error) {
    return ContainsIgnoreCase(error.Message(), "path already exists") ||
           ContainsIgnoreCase(error.Message(), "path hash already exists");
}

std::string MainWindowErrors::FormatOperationError(const TwError& error, int steps) {
    if (IsOutdatedGameDataException(error)) return std::string(PleaseUpdateGameMessage(steps));
    if (IsMissingBundleInGgpkException(error)) return std::string(WrongGameVersionMessage(steps));
    if (IsWrongGameFileException(error)) return std::string(OpenCorrectFileMessage(steps));
    if (IsBrokenGameDataException(error)) return std::string(RepairOrUpdateGameMessage(steps));
    // Asked before the payload test, so a ClientVisible error that wraps an InvalidData "payload"
    // error shows its own message. If the wrapped message is "Bundle data is too small", the
    // repair text above has already been returned.
    if (auto message = TryGetClientVisibleMessage(error)) return *message;
    if (IsPayloadDataException(error)) return std::string(DownloadDataProblemMessage(steps));
    // Only the outermost message is appended; those of inner errors are not shown.
    return std::string(OperationFailedMessage(steps)) + "\n\n" + error.Message();
}

}  // namespace tw
