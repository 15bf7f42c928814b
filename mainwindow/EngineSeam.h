// What the main window asks of the patch engine: opening the archive, the
// session, the busy flag, the two runs and the shut-down. Calls are made on
// the UI thread; futures complete there.
#pragma once

#include <QFuture>
#include <QObject>
#include <memory>
#include <string>
#include <vector>

namespace VuVereZaz {
class VuZuviRireZorariv;
}

namespace tw {

class MainWindowEngine;

class IEngineSeam {
public:
    virtual ~IEngineSeam() = default;

    // Platform index 0 (Official, Test), 1 (Hotcool), 2 (Tencent); with no
    // files the picker asks for one. True once an archive is open.
    virtual QFuture<bool> OpenGGPK(int platform, std::vector<std::string> files, bool allowWhileRunning,
                                   bool quietReload) = 0;
    virtual QFuture<bool> EnsureTwCoreSessionAsync() = 0;
    virtual QFuture<bool> ReloadTwCoreSessionForEditorAsync() = 0;
    virtual bool HasSelectedArchivePath() const = 0;
    virtual bool IsRunning() const = 0;
    virtual void SetRunning(bool running) = 0;
    // An archive load runs in the background.
    virtual bool IsArchiveLoading() const { return false; }
    virtual std::string GamePath() const = 0;
    virtual std::string FilePath() const = 0;
    virtual bool HasSession() const = 0;
    // The open archive session, or none.
    virtual std::shared_ptr<VuVereZaz::VuZuviRireZorariv> CurrentSession() const { return nullptr; }
    // The real engine behind the seam, for the tool windows' hosts; none in fakes.
    virtual MainWindowEngine* Engine() { return nullptr; }
    // The progress strip's idle look (after a theme change).
    virtual void ResetIdleProgressVisual() {}
    virtual void DisposeSession() = 0;
    virtual void ApplyOrRestore_Click(QObject* sender) = 0;
    // Ends the engine's threads.
    virtual void Shutdown() = 0;
};

}  // namespace tw
