/*
 * Launches a program with QProcess on a detached thread and reports its end through a
 * QFuture<void>. A relative path fails at once on the caller's thread, before a worker is made,
 * while a failed start is reported from the worker. Both cases go through Fail, which finishes the
 * future with a TwError of kind IO.
 */
#include "mainwindow/ProcessLauncher.h"

#include <QProcess>
#include <QPromise>
#include <exception>
#include <thread>

#include "core/base/TwError.h"

namespace tw {
namespace {

using VuVereZaz::ErrorKind;
using VuVereZaz::TwError;

class QProcessLauncher final : public IProcessLauncher {
public:
    QFuture<void> RunAndWait(const std::filesystem::path& program, const std::filesystem::path& workingFolder) override {
        auto promise = std::make_shared<QPromise<void>>();
        QFuture<void> future = promise->future();
        promise->start();
        // A relative name would be looked up on the PATH.
        if (!program.is_absolute()) {
            Fail(*promise, "Could not start " + program.string() + ": the path is not absolute.");
            return future;
        }
        // The detached thread outlives this call, so it holds its own copies of both paths and
        // shares ownership of the promise.
        std::thread([promise, program, workingFolder] {
            QProcess process;
            process.setProgram(QString::fromStdString(program.string()));
            process.setArguments({});
            process.setWorkingDirectory(QString::fromStdString(workingFolder.string()));
            // Nothing reads the checker's output, so none is collected.
            process.setStandardInputFile(QProcess::nullDevice());
            process.setStandardOutputFile(QProcess::nullDevice());
            process.setStandardErrorFile(QProcess::nullDevice());
            process.start();
            if (!process.waitForStarted(-1)) {
                Fail(*promise, "Could not start " + program.string() + ": " + process.errorString().toStdString());
                return;
            }
            // A timeout of -1 means no limit. The result is dropped, so a program that crashes
            // after starting finishes the future like a normal exit.
            process.waitForFinished(-1);
            promise->finish();
        }).detach();
        return future;
    }

private:
    static void Fail(QPromise<void>& promise, std::string message) {
        // The exception is stored before finish(), since a finished future accepts no further
        // result or exception.
        promise.setException(std::make_exception_ptr(TwError(ErrorKind::IO, std::move(message))));
        promise.finish();
    }
};

}  // namespace

std::shared_ptr<IProcessLauncher> MakeProcessLauncher() { return std::make_shared<QProcessLauncher>(); }

}  // namespace tw
