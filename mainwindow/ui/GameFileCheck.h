// The "Verify" button: runs the game's own file checker ("PackCheck.exe" in
// the game folder) with the archive released, then opens the same archive
// again. The check holds the engine's busy flag from releasing the archive
// until the reopen has been handed to the engine, so no apply, restore or
// tool window opens the archive under the checker. UI thread only.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <string>

#include "core/base/TwError.h"
#include "mainwindow/ProcessLauncher.h"

namespace tw::ui {

class MainWindow;

class GameFileCheck : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kCheckerName = "PackCheck.exe";

    GameFileCheck(MainWindow& window, std::shared_ptr<IProcessLauncher> launcher);

    // The click: returns at once, the check goes on through message boxes and
    // the checker's run. A second click while one runs gets the busy message.
    void Start();
    bool IsActive() const { return active_; }

    // "Hotcool" gives 1, "Tencent" 2, anything else 0.
    static int PlatformIndexForTag(const QString& tag);

private:
    void Confirmed();
    void RunChecker(const std::string& checker, const std::string& gamePath, const std::string& filePath);
    void CheckerEnded();
    void Failed(const VuVereZaz::TwError& error, bool reopenAfter);
    void Reopen();
    void Finish();

    MainWindow& window_;
    std::shared_ptr<IProcessLauncher> launcher_;
    bool active_ = false;
    bool holdsBusyFlag_ = false;
    int steps_ = 0;
    std::string rememberedPath_;
    int platform_ = 0;
};

}  // namespace tw::ui
