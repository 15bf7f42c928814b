// The main window over the real patch engine: a dispatcher on the window's
// event loop, a view over its named controls and footer, and the engine seam
// forwarding the window's calls to one MainWindowEngine.
#pragma once

#include <QObject>
#include <QPointer>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "engine/MainWindowEngine.h"
#include "mainwindow/EngineSeam.h"

class QWidget;

namespace tw::ui {

class MainWindow;

// Runs actions on the thread of its target object. Waiters are released by
// Close, so an engine thread blocked in Invoke never holds up a shut-down.
class QtUiDispatcher final : public IUiDispatcher {
public:
    explicit QtUiDispatcher(QObject& target);

    void Post(std::function<void()> action) override;
    bool Invoke(std::function<void()> action) override;
    void LetUiRender() override;
    bool IsUiThread() const override;
    bool IsClosed() const override;
    void Close() override;

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool closed = false;
    };
    QPointer<QObject> target_;
    std::shared_ptr<Shared> shared_;
};

// What the engine can take from outside the window.
struct MainWindowEngineParts {
    std::shared_ptr<IMinimapIconsLocalGenerator> MinimapIcons;
    std::shared_ptr<IBeastsLocalGenerator> Beasts;
    std::shared_ptr<ServiceClient> Service;
};

// The engine seam for window (a MainWindow): builds the dispatcher, the view,
// the status display and the engine, with the window's gateway prewarm.
std::shared_ptr<IEngineSeam> MakeMainWindowEngine(QWidget& window, MainWindowEngineParts parts);

}  // namespace tw::ui
