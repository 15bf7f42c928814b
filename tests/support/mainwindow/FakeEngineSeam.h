// An engine for the main window's tests: records the calls and answers
// OpenGGPK with a set result at once.
#pragma once

#include <QFuture>
#include <memory>
#include <string>
#include <vector>

#include "mainwindow/EngineSeam.h"

namespace twtest {

// Answers the window from plain public fields that a test sets, and returns futures that are
// already finished, so nothing has to be awaited. Session ties the methods together: a successful
// OpenGGPK sets it, DisposeSession clears it, and the ensure, reload and selected-path queries
// answer from it. Archive opens are recorded in Opens, and some of the other calls by name in
// Calls.
class FakeEngineSeam final : public tw::IEngineSeam {
public:
    struct OpenCall {
        int Platform;
        std::vector<std::string> Files;
        bool AllowWhileRunning;
        bool QuietReload;
    };
    std::vector<OpenCall> Opens;
    bool OpenResult = true;
    bool Running = false;
    // Separate from OpenSession: HasSession can be true while CurrentSession returns null, unless
    // the test sets both.
    bool Session = false;
    std::string GameFolder, ArchivePath;
    // What CurrentSession() hands out (a fixture session, or none).
    std::shared_ptr<VuVereZaz::VuZuviRireZorariv> OpenSession;
    std::vector<std::string> Calls;

    QFuture<bool> OpenGGPK(int platform, std::vector<std::string> files, bool allowWhileRunning,
                           bool quietReload) override {
        Opens.push_back({platform, std::move(files), allowWhileRunning, quietReload});
        // A failed open leaves the flag as it was, so an earlier session still counts as open.
        if (OpenResult) Session = true;
        return QtFuture::makeReadyFuture(OpenResult);
    }
    QFuture<bool> EnsureTwCoreSessionAsync() override { return QtFuture::makeReadyFuture(Session); }
    QFuture<bool> ReloadTwCoreSessionForEditorAsync() override {
        Calls.push_back("ReloadTwCoreSessionForEditorAsync");
        return QtFuture::makeReadyFuture(Session);
    }
    // Looks at Session, not at ArchivePath; setting the path alone does not select an archive.
    bool HasSelectedArchivePath() const override { return Session; }
    bool IsRunning() const override { return Running; }
    void SetRunning(bool running) override { Running = running; }
    std::string GamePath() const override { return GameFolder; }
    std::string FilePath() const override { return ArchivePath; }
    bool HasSession() const override { return Session; }
    std::shared_ptr<VuVereZaz::VuZuviRireZorariv> CurrentSession() const override { return OpenSession; }
    void ResetIdleProgressVisual() override { Calls.push_back("ResetIdleProgressVisual"); }
    // Leaves OpenSession in place, so CurrentSession still hands it out afterwards.
    void DisposeSession() override {
        Calls.push_back("DisposeSession");
        Session = false;
    }
    void ApplyOrRestore_Click(QObject*) override { Calls.push_back("ApplyOrRestore_Click"); }
    void Shutdown() override { Calls.push_back("Shutdown"); }
};

}  // namespace twtest
