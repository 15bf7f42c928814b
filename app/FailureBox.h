// The generic failure box: the one place an unexpected failure reaches the
// user, with a fixed text in the system's language and never its details.
// Modal over a visible main window, else standalone and topmost; closing it
// ends the process with exit code 1. Only on the UI thread and one at a time:
// any other failure goes to standard error with its full text.
#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <string_view>

namespace tw {

struct FailureBoxDependencies {
    // Ends the process (the event loop) with a code.
    std::function<void(int)> Exit;
    // The system's two-letter interface language code ("zh", "en" …).
    std::function<QString()> LanguageCode;
};

class FailureBox {
public:
    static constexpr int kExitCode = 1;

    static QString SystemLanguageCode();
    static QString PublicErrorMessage(const QString& languageCode);
    static QString GetPublicErrorMessage();

    // Shows the box and waits for its close, then exits through the
    // dependencies. False when it could not be shown; the failure then went
    // to standard error.
    static bool ShowException(std::exception_ptr failure, const FailureBoxDependencies& dependencies = {});

    // The failure's full text for standard error.
    static std::string FailureText(std::exception_ptr failure);
    // Failures that end a thread other than the UI thread reach standard
    // error through the terminate handler.
    static void InstallTerminateHandler();
};

}  // namespace tw
