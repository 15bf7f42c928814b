// The main window in each state a user meets, in the language of --lang:
// "main-window-first-start" … "main-window-box-theme-imported" (below).
// The archive-open, validating and standard-colours-off states have
// entries of their own beside their handlers' (MainWindowArchiveEntries,
// MainWindowEntries).
#include <QPushButton>

#include "mainwindow/MainWindowTexts.h"
#include "tests/gallery/Gallery.h"
#include "tests/support/mainwindowui/MainWindowStates.h"

namespace tw::gallery {
namespace {

using test::MainWindowStage;

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Saved choices as the options file holds them: five options and zoom step 3.
constexpr std::string_view kSavedChoices = "FMOD\nImportantThings\nSilentSkills\nMinimapReveal\nZeroEffects\n3\n";

template <typename Stage>
std::function<std::unique_ptr<QWidget>(int)> Build(Stage stage) {
    return [stage](int language) -> std::unique_ptr<QWidget> {
        MainWindowStage window(language);
        stage(window, language);
        return window.Take();
    };
}

TW_GALLERY_ENTRY("main-window-first-start", Build([](MainWindowStage&, int) {}));
TW_GALLERY_ENTRY("main-window-optimal-preset", Build([](MainWindowStage& s, int) {
                     s.OpenArchive();
                     s.Tick("check_default");
                 }));
TW_GALLERY_ENTRY("main-window-check-all", Build([](MainWindowStage& s, int) {
                     s.OpenArchive();
                     s.Tick("check_all");
                 }));
// The busiest of them: black screen ticked while a busy line runs.
TW_GALLERY_ENTRY("main-window-black-screen", Build([](MainWindowStage& s, int) {
                     s.OpenArchive();
                     s.Tick("black");
                     s.StartBusy();
                 }));
TW_GALLERY_ENTRY("main-window-loading", Build([](MainWindowStage& s, int) { s.StartLoading(); }));
TW_GALLERY_ENTRY("main-window-all-done", Build([](MainWindowStage& s, int) {
                     s.OpenArchive();
                     s.ReadBackChoices(kSavedChoices);
                     s.ShowAllDone(1234, 5, std::chrono::seconds(42));
                 }));
TW_GALLERY_ENTRY("main-window-error-status", Build([](MainWindowStage& s, int) { s.FailLoading(); }));
// The pointer rests on a disabled platform button: no hover chrome.
TW_GALLERY_ENTRY("main-window-platforms-disabled", Build([](MainWindowStage& s, int) {
                     s.OpenArchive();
                     ForceHover(s.Window().Official);
                 }));
TW_GALLERY_ENTRY("main-window-test-platform", Build([](MainWindowStage& s, int) {
                     s.OpenArchive(QStringLiteral("Apply TEST"), QStringLiteral("Test"));
                 }));
TW_GALLERY_ENTRY("main-window-hover-left-nav",
                 Build([](MainWindowStage& s, int) { ForceHover(s.Window().Official); }));
TW_GALLERY_ENTRY("main-window-hover-close", Build([](MainWindowStage& s, int) { ForceHover(s.Window().CloseButton); }));

// Every message box of the window, over the state it appears in.
TW_GALLERY_ENTRY("main-window-box-not-loaded", Build([](MainWindowStage& s, int steps) {
                     s.ShowBox(Q(MainWindowTexts::GameFileNotLoadedMessage(steps)),
                               Q(MainWindowTexts::GameFileCheckErrorTitle(steps)), false);
                 }));
TW_GALLERY_ENTRY("main-window-box-verify", Build([](MainWindowStage& s, int steps) {
                     s.OpenArchive();
                     s.ShowBox(Q(MainWindowTexts::GameFileCheckConfirmation(steps)),
                               Q(MainWindowTexts::GameFileCheckConfirmationTitle(steps)), true);
                 }));
TW_GALLERY_ENTRY("main-window-box-checker-missing", Build([](MainWindowStage& s, int steps) {
                     s.OpenArchive();
                     s.ShowBox(Q(MainWindowTexts::GameFileCheckerMissingMessage(steps)),
                               Q(MainWindowTexts::GameFileCheckErrorTitle(steps)), false);
                 }));
TW_GALLERY_ENTRY("main-window-box-minimap-no-session", Build([](MainWindowStage& s, int steps) {
                     s.OpenArchive();
                     s.ShowBox(Q(MainWindowTexts::MinimapNoSessionMessage(steps)),
                               Q(MainWindowTexts::MinimapTitle(steps)), false);
                 }));
TW_GALLERY_ENTRY("main-window-box-theme-imported", Build([](MainWindowStage& s, int steps) {
                     // Three themes from one link: the first named, two more counted.
                     QString text = Q(MainWindowTexts::ThemeImportedMessageFormat(steps));
                     text.replace(QStringLiteral("{0}"), QStringLiteral("Night Owl"));
                     text.replace(QStringLiteral("{1}"), QStringLiteral(" (+2 more)"));
                     s.ShowBox(text, Q(MainWindowTexts::ThemeImportedTitle(steps)), false);
                 }));

}  // namespace
}  // namespace tw::gallery
