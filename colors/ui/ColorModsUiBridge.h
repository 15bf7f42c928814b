// How the colour-mods window's workers reach its UI thread: Run posts a call
// to the window and waits until it has run there. Once the window closes the
// bridge (in its destructor), pending and later calls return at once
// without running, and Close waits until every worker has left, so the
// window's stores and services stay alive for them.
#pragma once

#include <QObject>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace tw {

class ColorModsUiBridge : public std::enable_shared_from_this<ColorModsUiBridge> {
public:
    explicit ColorModsUiBridge(QObject* window) : window_(window) {}

    // From a worker (or the UI thread itself, which runs the call at once).
    // False when the window went first.
    bool Run(std::function<void()> call);

    // Held by a worker for as long as it uses the window's parts.
    class Work {
    public:
        explicit Work(std::shared_ptr<ColorModsUiBridge> bridge);
        ~Work();
        Work(const Work&) = delete;
        Work& operator=(const Work&) = delete;

    private:
        std::shared_ptr<ColorModsUiBridge> bridge_;
    };

    // UI thread, from the window's destructor.
    void Close();

private:
    QObject* window_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
    int workers_ = 0;
};

}  // namespace tw
