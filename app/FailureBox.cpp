/*
 * Turns an unhandled exception into either a fixed message box or a line on standard error.
 * ShowException decides between the two, picks the message by language code, waits in a nested
 * event loop until the box closes and then requests the exit. FailureText unpacks the exception
 * for the standard-error route, which the terminate handler shares. The detailed text never enters
 * the box.
 */
#include "app/FailureBox.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QLocale>
#include <QRegularExpression>
#include <QThread>
#include <cstdio>
#include <cstdlib>

#include "app/ui/App.h"
#include "app/ui/MessageBox.h"
#include "core/base/TwError.h"

namespace tw {
namespace {

// Read and written only past the UI-thread test in ShowException, so a plain bool is enough.
bool boxShowing = false;

void WriteToStderr(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

}  // namespace

QString FailureBox::SystemLanguageCode() {
    const QStringList languages = QLocale::system().uiLanguages();
    const QString first = languages.isEmpty() ? QLocale::system().name() : languages.first();
    // Cuts at the first hyphen or underscore: "pt-BR" and "pt_BR" both become "pt".
    return first.section(QRegularExpression(QStringLiteral("[-_]")), 0, 0).toLower();
}

QString FailureBox::PublicErrorMessage(const QString& code) {
    if (code == QLatin1String("zh")) return QStringLiteral("出现问题，请重启 Tarnwick 后重试！");
    if (code == QLatin1String("ko")) return QStringLiteral("문제가 발생했습니다. Tarnwick를 다시 시작한 후 다시 시도해 주세요!");
    if (code == QLatin1String("pt")) return QStringLiteral("Algo deu errado. Reinicie o Tarnwick e tente novamente!");
    if (code == QLatin1String("ru")) return QStringLiteral("Что-то пошло не так. Перезапустите Tarnwick и попробуйте снова!");
    return QStringLiteral("Something went wrong, please restart Tarnwick and try again!");
}

QString FailureBox::GetPublicErrorMessage() { return PublicErrorMessage(SystemLanguageCode()); }

std::string FailureBox::FailureText(std::exception_ptr failure) {
    // Rethrowing a null pointer is undefined, so it is answered first.
    if (!failure) return "Unknown failure.";
    try {
        std::rethrow_exception(failure);
    } catch (const VuVereZaz::TwError& e) {
        return e.FullText();
    } catch (const std::exception& e) {
        return std::string("Generic: ") + e.what();
    } catch (...) {
        return "Unknown failure.";
    }
}

bool FailureBox::ShowException(std::exception_ptr failure, const FailureBoxDependencies& dependencies) {
    auto* app = App::Current();
    const bool onUiThread = app && QThread::currentThread() == app->thread();
    // The nested loop below keeps delivering events, so a second failure can arrive while the box
    // is open; the flag sends it to standard error.
    if (!onUiThread || boxShowing) {
        WriteToStderr("Unhandled failure: " + FailureText(failure));
        return false;
    }
    boxShowing = true;
    const QString code = dependencies.LanguageCode ? dependencies.LanguageCode() : SystemLanguageCode();
    const QString text = PublicErrorMessage(code);
    const QString title = QStringLiteral("Error");
    QEventLoop loop;
    QWidget* owner = app->MainWindow();
    if (owner && owner->isVisible()) {
        QFutureWatcher<bool> watcher;
        // Connected before setFuture, so that the finish cannot be missed.
        QObject::connect(&watcher, &QFutureWatcher<bool>::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(MessageBox::ShowAsync(owner, text, title, false));
        loop.exec();
    } else {
        auto* box = new MessageBox(text, title, false);
        box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        box->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(box, &QDialog::finished, &loop, &QEventLoop::quit);
        box->show();
        loop.exec();
    }
    boxShowing = false;
    if (dependencies.Exit) {
        dependencies.Exit(kExitCode);
    } else {
        app->Shutdown(kExitCode);
    }
    return true;
}

void FailureBox::InstallTerminateHandler() {
    // Without an active exception current_exception() is null and the line ends in "Unknown
    // failure."; a terminate handler must not return, hence the abort.
    std::set_terminate([] {
        WriteToStderr("Unhandled failure: " + FailureText(std::current_exception()));
        std::abort();
    });
}

}  // namespace tw
