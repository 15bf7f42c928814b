// The fixed user messages of failed operations in the five interface
// languages, and the classifier that picks one for a failure by its exact
// kind and by phrases of the messages along its chain of causes. The message
// box shows only the mapped text; callers log the failure's full text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/base/TwError.h"

namespace tw {

enum class ErrorText {
    ErrorTitle,
    GgpkNotLoaded,
    TaskAlreadyRunning,
    OperationFailed,
    PleaseUpdateGame,
    RepairOrUpdateGame,
    OpenCorrectFile,
    WrongGameVersion,
    OptionNotReady,
    DownloadDataProblem,
    TencentRestoreNotUpdated,
};

// The error-message table; steps 1 Chinese, 2 Korean, 3 Portuguese, 4 Russian, else English.
std::string_view ErrorTextFor(ErrorText text, int steps);

struct MainWindowErrors {
    using TwError = VuVereZaz::TwError;

    static std::string_view ErrorTitle(int steps) { return ErrorTextFor(ErrorText::ErrorTitle, steps); }
    static std::string_view GgpkNotLoadedMessage(int steps) { return ErrorTextFor(ErrorText::GgpkNotLoaded, steps); }
    static std::string_view TaskAlreadyRunningMessage(int steps) { return ErrorTextFor(ErrorText::TaskAlreadyRunning, steps); }
    static std::string_view OperationFailedMessage(int steps) { return ErrorTextFor(ErrorText::OperationFailed, steps); }
    static std::string_view PleaseUpdateGameMessage(int steps) { return ErrorTextFor(ErrorText::PleaseUpdateGame, steps); }
    static std::string_view RepairOrUpdateGameMessage(int steps) { return ErrorTextFor(ErrorText::RepairOrUpdateGame, steps); }
    static std::string_view OpenCorrectFileMessage(int steps) { return ErrorTextFor(ErrorText::OpenCorrectFile, steps); }
    static std::string_view WrongGameVersionMessage(int steps) { return ErrorTextFor(ErrorText::WrongGameVersion, steps); }
    static std::string_view OptionNotReadyMessage(int steps) { return ErrorTextFor(ErrorText::OptionNotReady, steps); }
    static std::string_view DownloadDataProblemMessage(int steps) { return ErrorTextFor(ErrorText::DownloadDataProblem, steps); }
    static std::string_view TencentRestoreNotUpdatedMessage(int steps) {
        return ErrorTextFor(ErrorText::TencentRestoreNotUpdated, steps);
    }

    // A failure whose message is already a finished user message in the
    // current language (kind ClientVisible).
    static TwError ClientVisibleException(std::string message);

    // The user message for a failed operation; the first rule that holds decides.
    static std::string FormatOperationError(const TwError& error, int steps);

    // The message of the first ClientVisible failure along the chain.
    static std::optional<std::string> TryGetClientVisibleMessage(const TwError& error);

    // Each walks the chain; a link matches only with exactly the named kind.
    static bool IsOutdatedGameDataException(const TwError& error);
    static bool IsMissingBundleInGgpkException(const TwError& error);
    static bool IsWrongGameFileException(const TwError& error);
    static bool IsBrokenGameDataException(const TwError& error);
    static bool IsPayloadDataException(const TwError& error);

    // The index writer's duplicate-path failures; the given failure only, any kind.
    static bool IsExistingBundleAdditionException(const TwError& error);
};

}  // namespace tw
