// The main window put into the states a user meets, without an archive or a
// service: the window is built by its main constructor and then driven as
// the engine drives it, through its named controls and its own footer's
// status display (operation times from a fixed clock, so every render shows
// the same texts). Used by the gallery, the look tests and the window
// benchmark. UI thread only.
#pragma once

#include <QString>
#include <chrono>
#include <memory>
#include <string_view>

#include "engine/OperationStatusDisplay.h"
#include "mainwindow/ui/MainWindow.h"

class QWidget;

namespace tw::test {

class MainWindowStage {
public:
    // A first start in the language (0 English … 4 Russian).
    explicit MainWindowStage(int language);
    ~MainWindowStage();

    ui::MainWindow& Window() { return *window_; }
    // The window, for the caller to keep after the stage ends.
    std::unique_ptr<ui::MainWindow> Take() { return std::move(window_); }

    // A platform button's pick: the loading panel swap of the engine, the
    // apply caption and tag, the load timer at 0:03.
    void StartLoading(const QString& caption = QStringLiteral("Apply"), const QString& tag = QStringLiteral("Official"));
    // The same, loaded: "Loaded in: 0:02" and every archive button enabled.
    void OpenArchive(const QString& caption = QStringLiteral("Apply"), const QString& tag = QStringLiteral("Official"));
    // The load failed: its status in the danger colour, the platform buttons back on.
    void FailLoading();
    // The choices of the last apply as the options file holds them, one a line.
    void ReadBackChoices(std::string_view savedOptions);
    // Ticks a box of the option model (presets and exclusive rules follow).
    void Tick(std::string_view boxName);
    // The game-file check running: no session, the animated validating text.
    void StartValidating();
    // Any other busy line (the working text with moving dots).
    void StartBusy();
    // An apply finished.
    void ShowAllDone(int applied, int skipped, std::chrono::seconds elapsed);
    // A message box of this window drawn over it, centred.
    void ShowBox(const QString& text, const QString& title, bool cancel);

private:
    std::unique_ptr<ui::MainWindow> window_;
};

}  // namespace tw::test
