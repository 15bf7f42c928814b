// The main window's tool-window, configuration and theme-import buttons over
// recording tool windows, a fake engine and, where the archive matters, a
// small fixture index.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPromise>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/ui/MessageBox.h"
#include "core/bundles/OodleCodec.h"
#include "core/session/ArchiveSession.h"
#include "mainwindow/MainWindowTexts.h"
#include "mainwindow/ToolWindowInputs.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/ToolButtons.h"
#include "tests/support/BundleIndexBuilder.h"
#include "tests/support/Files.h"
#include "tests/support/app/ShellTestApp.h"
#include "tests/support/mainwindow/FakeEngineSeam.h"

namespace {

using tw::ui::MainWindow;
using tw::ui::MainWindowServices;
using tw::ui::ToolWindow;
using twtest::FakeEngineSeam;

// Gives a future that is running but unfinished until the test calls Complete or Fail. The promise
// is shared so that a recorder can keep it in a field while the test settles it.
template <class T>
std::shared_ptr<QPromise<T>> Started() {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    return promise;
}

// The result goes in before finish(), because finishing releases whoever waits on the future and
// they read the result straight away.
template <class T>
void Complete(QPromise<T>& promise, T value) {
    promise.addResult(std::move(value));
    promise.finish();
}

// The waiting code meets the error when it takes the future's result. The InvalidData kind matters
// to callers: the log tests look for "InvalidDataException" in front of the message.
template <class T>
void Fail(QPromise<T>& promise, const std::string& message) {
    promise.setException(std::make_exception_ptr(VuVereZaz::TwError(VuVereZaz::ErrorKind::InvalidData, message)));
    promise.finish();
}

// Records what the buttons open; the dialogs answer when the test says so.
class RecordingTools final : public tw::ui::StandInToolWindowSet {
public:
    // The list belongs to someone else; the fixture passes the fake engine's own Calls. Window
    // closings and engine calls thus land in one sequence, which lets a test check their order
    // across both.
    explicit RecordingTools(std::vector<std::string>& calls) : calls_(calls) {}

    struct Edit {
        std::vector<std::string> Scripts;
        // An empty optional means that no atlas was handed over, which is distinct from an atlas
        // of zero bytes.
        std::optional<std::vector<std::uint8_t>> Atlas;
        int Steps;
    };
    std::vector<Edit> MinimapEdits, BeastEdits;
    // Null until the matching dialog is first opened, so tests wait for non-null. Each further
    // call replaces the promise, so a second opening has to be detected by the size of the edit
    // list instead.
    std::shared_ptr<QPromise<bool>> Minimap, Beasts;
    std::shared_ptr<QPromise<std::optional<std::vector<std::string>>>> IgnoreList;
    std::vector<int> SkillsSteps;
    int Created = 0;
    // Kept so that a test can emit the editor's signals itself, as if the user had applied
    // something there.
    ToolWindow LastColorMods;

    ToolWindow CreateSkillsWindow(QWidget* panel, QWidget* home) override {
        return Record(StandInToolWindowSet::CreateSkillsWindow(panel, home));
    }
    ToolWindow CreateEditorWindow(QWidget& mainWindow) override {
        return Record(StandInToolWindowSet::CreateEditorWindow(mainWindow));
    }
    ToolWindow CreateColorModsWindow(QWidget& mainWindow) override {
        return LastColorMods = Record(StandInToolWindowSet::CreateColorModsWindow(mainWindow));
    }
    void SetSkillsLanguageStep(int steps) override { SkillsSteps.push_back(steps); }
    QFuture<std::optional<std::vector<std::string>>> RunIgnoreListDialog(QWidget&, int) override {
        // A started promise is stored before returning, so the button's handler stays suspended
        // until the test answers for the user.
        IgnoreList = Started<std::optional<std::vector<std::string>>>();
        return IgnoreList->future();
    }
    QFuture<bool> EditMinimapIconSettings(QWidget&, std::vector<std::string> scripts,
                                          std::optional<std::vector<std::uint8_t>> atlas, int steps) override {
        MinimapEdits.push_back({std::move(scripts), std::move(atlas), steps});
        Minimap = Started<bool>();
        return Minimap->future();
    }
    QFuture<bool> EditBeastSettings(QWidget&, int steps, std::vector<std::string> scripts,
                                    std::optional<std::vector<std::uint8_t>> atlas) override {
        BeastEdits.push_back({std::move(scripts), std::move(atlas), steps});
        Beasts = Started<bool>();
        return Beasts->future();
    }

private:
    // Counts the window and logs its closing. The name is copied when connecting, so the handler
    // never touches a window that is on its way out. The handler holds this, so the recorder must
    // outlive the windows it has made.
    ToolWindow Record(ToolWindow window) {
        ++Created;
        QObject::connect(window.Events, &tw::ui::ToolWindowEvents::Closed,
                         [this, name = window.Window->objectName().toStdString()] { calls_.push_back("closed " + name); });
        return window;
    }
    std::vector<std::string>& calls_;
};

class RecordingThemes final : public tw::ui::IThemeImport {
public:
    // Dialog and Import are separate steps of one press: the test answers the dialog first, and
    // Import is set only once the flow goes on to import something.
    std::shared_ptr<QPromise<std::optional<tw::ThemeImportRequest>>> Dialog;
    std::shared_ptr<QPromise<std::vector<ThemeOption>>> Import;
    std::vector<std::string> Imports;  // "link:" or "file:" and the text
    std::vector<std::pair<std::string, bool>> Applied;

    QFuture<std::optional<tw::ThemeImportRequest>> RunThemeImportDialog(QWidget&, int) override {
        Dialog = ::Started<std::optional<tw::ThemeImportRequest>>();
        return Dialog->future();
    }
    QFuture<std::vector<ThemeOption>> ImportLinkAsync(std::string link) override { return Begin("link:" + link); }
    QFuture<std::vector<ThemeOption>> ImportFileAsync(std::string path) override { return Begin("file:" + path); }
    // Reports success for any id and changes no theme; the id and the save flag are kept for the
    // test to compare.
    bool ApplyTheme(std::string_view id, bool save) override {
        Applied.emplace_back(std::string(id), save);
        return true;
    }

private:
    // Shared by both kinds of import. The prefix in the entry tells which one the flow chose, for
    // example "file:/t/a.json".
    QFuture<std::vector<ThemeOption>> Begin(std::string what) {
        Imports.push_back(std::move(what));
        Import = ::Started<std::vector<ThemeOption>>();
        return Import->future();
    }
};

// Member order matters. The tools are built from engine->Calls, so the engine precedes them, and
// the window comes last so that it is destroyed first, before the fixture lets go of its fakes.
struct Fixture {
    std::shared_ptr<FakeEngineSeam> engine = std::make_shared<FakeEngineSeam>();
    std::shared_ptr<RecordingTools> tools = std::make_shared<RecordingTools>(engine->Calls);
    std::shared_ptr<RecordingThemes> themes = std::make_shared<RecordingThemes>();
    std::unique_ptr<MainWindow> window;

    explicit Fixture(int language = 0) {
        tw::test::Shell();
        auto services = MainWindowServices::StandIns();
        // Returns the fixture's own engine instead of a new one, so flags set by a test are what
        // the window sees.
        services.EngineFactory = [engine = engine](QWidget&) { return engine; };
        services.ToolWindows = tools;
        services.ThemeImport = themes;
        window = std::make_unique<MainWindow>(language, services);
    }
    tw::ui::ToolButtons& Buttons() { return window->Tools(); }
};

// Runs the event loop until done() holds or the limit passes. The condition is tested first, so
// one that is already true costs no events.
bool PumpUntil(const std::function<bool()>& done, int milliseconds = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Used before asserting that nothing appeared, where there is no condition to wait for. Several
// passes let an event post another, up to five deep.
void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

std::vector<tw::MessageBox*> Boxes() {
    std::vector<tw::MessageBox*> boxes;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<tw::MessageBox*>(top); box && box->isVisible()) boxes.push_back(box);
    return boxes;
}

// Pairs text and title so that one EXPECT_EQ covers both; the stream operator below makes a
// mismatch readable in the test's output.
struct Shown {
    std::string Text, Title;
    bool operator==(const Shown&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Shown& shown) {
    return out << "{" << shown.Text << " | " << shown.Title << "}";
}

// The one box showing, closed as the user would; none when none appears.
std::optional<Shown> CloseBox() {
    // With no box after two seconds the result is empty. An empty optional never equals a Shown,
    // so the caller's comparison fails cleanly instead of using a null box.
    if (!PumpUntil([] { return !Boxes().empty(); }, 2000)) return std::nullopt;
    tw::MessageBox* box = Boxes().front();
    // Read before close(), after which the box may no longer exist.
    Shown shown{box->message->toPlainText().toStdString(), box->windowTitle().toStdString()};
    box->close();
    // Lets the code that was waiting for the box to close run on before the caller checks its
    // effects.
    Settle();
    return shown;
}

// Pumps events rather than blocking on the future: the handlers continue on this thread, so a
// blocking wait would keep them from ever finishing.
bool Finished(const QFuture<void>& future) {
    return PumpUntil([&] { return future.isFinished(); });
}

// Yields an empty string if the log cannot be opened. Nothing here clears the log, so tests search
// it for their own line or compare it with an earlier reading.
std::string ReadLog() {
    std::ifstream in(MainWindow::TwCoreLogPath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An index with two object scripts among other files, and the atlas.
struct FixtureSession {
    // Precedes the session so that it is destroyed after it; the index files stay in place while
    // the session reads from them.
    twtest::TempDir dir;
    std::shared_ptr<VuVereZaz::VuZuviRireZorariv> session;
    FixtureSession() {
        auto codec = VuVereZaz::OodleCodec::CreateStatic();
        twtest::BundleIndexBuilder builder;
        // The two scripts differ in case, in both folder and extension, and the .dat file beside
        // them must be filtered out.
        builder.Add("Folders/a", "metadata/b.ot", twtest::Bytes("b"))
            .Add("Folders/a", "Metadata/Foo/A.OT", twtest::Bytes("a"))
            .Add("Folders/a", "metadata/a.dat", twtest::Bytes("dat"))
            .Add("Folders/b", std::string(tw::kMinimapAtlasPath), twtest::Bytes("DDS atlas bytes"));
        const auto index = builder.WriteLoose(dir.Path(), *codec);
        session = VuVereZaz::VuZuviRireZorariv::OpenAsync(index.string(), "static://oo2core");
    }
};

TEST(ToolButtons, SkillsWindowIsOneAtATimeAndANewOneAfterItCloses) {
    Fixture f;
    f.window->button_skills->setEnabled(true);  // the engine enables it once an archive is loaded
    f.window->button_skills->click();
    QWidget* first = f.Buttons().SkillsWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    f.window->button_skills->click();
    EXPECT_EQ(f.tools->Created, 1) << "the second press brings the same window to the front";
    EXPECT_EQ(f.Buttons().SkillsWindow(), first);
    // No events are pumped between the close and the check, so the field has to be cleared during
    // close() itself.
    first->close();
    EXPECT_EQ(f.Buttons().SkillsWindow(), nullptr) << "the field is cleared by the closed event";
    f.window->button_skills->click();
    EXPECT_EQ(f.tools->Created, 2);
    EXPECT_NE(f.Buttons().SkillsWindow(), nullptr);

    // Closed first so that the next press would have to create a window: an ignored busy check
    // would show as Created == 3.
    f.Buttons().SkillsWindow()->close();
    f.engine->Running = true;
    f.window->button_skills->click();
    EXPECT_EQ(f.tools->Created, 2) << "nothing opens while a run is going";
    EXPECT_EQ(CloseBox(), (Shown{std::string(MainWindow::TaskAlreadyRunningMessage(0)),
                                 std::string(MainWindow::ErrorTitle(0))}));
}

TEST(ToolButtons, ClosingTheMainWindowClosesTheToolWindowsBeforeTheDispose) {
    Fixture f;
    f.engine->Session = true;
    f.window->show();
    f.window->button_skills->setEnabled(true);
    f.window->button_skills->click();
    // Called directly rather than through the button, because this returns the future that tells
    // when the handler is done.
    ASSERT_TRUE(Finished(f.Buttons().Editor_Click()));
    f.window->button_colormods_editor->setEnabled(true);
    f.window->button_colormods_editor->click();
    ASSERT_EQ(f.tools->Created, 3);
    EXPECT_TRUE(f.window->close());
    // The whole list is compared, so both the order and the absence of other calls are checked:
    // the tools close in the order listed, then the engine shuts down, and the session goes last.
    EXPECT_EQ(f.engine->Calls, (std::vector<std::string>{"closed SkillsWindow", "closed EditorWindow",
                                                         "closed ColorMods", "Shutdown", "DisposeSession"}))
        << "and no session reload for an editor closed with the main window";
}

TEST(ToolButtons, EditorNeedsAnArchiveAndNoRunAndReloadsTheSessionWhenItCloses) {
    Fixture f;
    f.Buttons().Editor_Click();
    EXPECT_EQ(CloseBox(), (Shown{"Please open a GGPK/Index file first!", std::string(MainWindow::ErrorTitle(0))}));
    EXPECT_EQ(f.tools->Created, 0);

    f.engine->Session = true;
    // The session is now present, which leaves the run as the sole reason to refuse.
    f.engine->Running = true;
    f.Buttons().Editor_Click();
    EXPECT_EQ(CloseBox(), (Shown{std::string(MainWindow::TaskAlreadyRunningMessage(0)),
                                 std::string(MainWindow::ErrorTitle(0))}));
    EXPECT_EQ(f.tools->Created, 0);

    f.engine->Running = false;
    // Two presses, one window: the second finds the editor open, so Created stays at 1.
    f.Buttons().Editor_Click();
    f.Buttons().Editor_Click();
    EXPECT_EQ(f.tools->Created, 1);
    ASSERT_NE(f.Buttons().EditorWindow(), nullptr);
    f.Buttons().EditorWindow()->close();
    EXPECT_EQ(f.Buttons().EditorWindow(), nullptr);
    // Closed on its own, the editor may have changed the archive, so the session is reloaded;
    // closing the main window leaves this call out.
    EXPECT_EQ(f.engine->Calls, (std::vector<std::string>{"closed EditorWindow", "ReloadTwCoreSessionForEditorAsync"}));
    EXPECT_TRUE(Boxes().empty());
}

TEST(ToolButtons, IgnoreListDialogReplacesTheListOnlyWhenItGivesOne) {
    Fixture f;
    f.window->SetIgnoreList({"keep/me"});
    auto pressed = f.Buttons().IgnoreList_Click();
    // The promise is used right after the press without pumping, so the handler must open its
    // dialog before returning. An empty optional stands for a cancel, whereas an empty list would
    // be a real answer.
    Complete(*f.tools->IgnoreList, std::optional<std::vector<std::string>>());
    ASSERT_TRUE(Finished(pressed));
    EXPECT_EQ(f.window->IgnoreList(), std::vector<std::string>{"keep/me"});
    pressed = f.Buttons().IgnoreList_Click();
    Complete(*f.tools->IgnoreList, std::optional<std::vector<std::string>>(std::vector<std::string>{"a", "b/c"}));
    ASSERT_TRUE(Finished(pressed));
    EXPECT_EQ(f.window->IgnoreList(), (std::vector<std::string>{"a", "b/c"}));
}

TEST(ToolButtons, MinimapWithoutArchiveOffersThePickerAndACancelShowsNothing) {
    Fixture f;
    // Makes the fake engine report that no archive was opened, as when the picker is cancelled.
    f.engine->OpenResult = false;
    const auto pressed = f.Buttons().MinimapIconsConfig_Click();
    ASSERT_TRUE(Finished(pressed));
    ASSERT_EQ(f.engine->Opens.size(), 1u);
    EXPECT_EQ(f.engine->Opens[0].Platform, 0);
    // An empty file list leaves the choice to the picker; the two flags below show that this
    // opening claims no exception for a running task and is not a quiet reload.
    EXPECT_TRUE(f.engine->Opens[0].Files.empty());
    EXPECT_FALSE(f.engine->Opens[0].AllowWhileRunning);
    EXPECT_FALSE(f.engine->Opens[0].QuietReload);
    // The future has finished, but a box could still be waiting in the event queue, so the queue
    // is drained before looking for one.
    Settle();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(f.tools->MinimapEdits.empty());

    // Opened, yet the engine holds no session: the localised hint.
    Fixture korean(2);
    korean.Buttons().MinimapIconsConfig_Click();
    EXPECT_EQ(CloseBox(), (Shown{std::string(tw::MainWindowTexts::MinimapNoSessionMessage(2)),
                                 std::string(tw::MainWindowTexts::MinimapTitle(2))}));
    EXPECT_EQ(tw::MainWindowTexts::MinimapTitle(0), "Minimap Icons (BETA)");
    EXPECT_TRUE(korean.tools->MinimapEdits.empty());

    korean.engine->Running = true;
    korean.Buttons().MinimapIconsConfig_Click();
    EXPECT_EQ(CloseBox(), (Shown{std::string(MainWindow::TaskAlreadyRunningMessage(2)),
                                 std::string(MainWindow::ErrorTitle(2))}));
    // The one recorded opening is from the previous press. A second would mean the picker was
    // offered before the run was noticed.
    EXPECT_EQ(korean.engine->Opens.size(), 1u) << "the busy check comes first";
}

TEST(ConfigButtons, SavedMinimapSettingsTickTheBoxAndEnableItsButton) {
    FixtureSession archive;
    Fixture f;
    f.engine->Session = true;
    f.engine->OpenSession = archive.session;
    f.window->minimap_icons->setChecked(false);
    EXPECT_FALSE(f.window->button_minimap_icons_config->isEnabled());

    auto pressed = f.Buttons().MinimapIconsConfig_Click();
    // The archive is read before the dialog opens, so the test waits for the dialog's promise
    // rather than using it at once.
    ASSERT_TRUE(PumpUntil([&] { return f.tools->Minimap != nullptr; }));
    ASSERT_EQ(f.tools->MinimapEdits.size(), 1u);
    // Sorted without regard to case: after the common "metadata/", B comes before F. The .dat file
    // and the atlas are not scripts and do not appear.
    EXPECT_EQ(f.tools->MinimapEdits[0].Scripts, (std::vector<std::string>{"metadata/b.ot", "Metadata/Foo/A.OT"}));
    EXPECT_EQ(f.tools->MinimapEdits[0].Atlas, twtest::Bytes("DDS atlas bytes"));
    EXPECT_TRUE(f.engine->Opens.empty()) << "an open session needs no picker";
    Complete(*f.tools->Minimap, false);
    ASSERT_TRUE(Finished(pressed));
    EXPECT_FALSE(f.window->minimap_icons->isChecked()) << "nothing saved, nothing ticked";

    pressed = f.Buttons().MinimapIconsConfig_Click();
    // The first dialog's promise is still set, so a non-null test would pass too early and settle
    // the wrong one; the count shows that the second dialog is open.
    ASSERT_TRUE(PumpUntil([&] { return f.tools->MinimapEdits.size() == 2; }));
    Complete(*f.tools->Minimap, true);
    ASSERT_TRUE(Finished(pressed));
    EXPECT_TRUE(f.window->minimap_icons->isChecked());
    // The tick must reach the model as well as the check box, since the two hold the state
    // separately.
    EXPECT_TRUE(f.window->Model()->IsTicked("minimap_icons"));
    EXPECT_TRUE(f.window->button_minimap_icons_config->isEnabled());
    EXPECT_TRUE(Boxes().empty());
}

TEST(ConfigButtons, AFailingMinimapSeamIsLoggedAndShownInTheCurrentLanguage) {
    FixtureSession archive;
    Fixture f;
    f.engine->Session = true;
    f.engine->OpenSession = archive.session;
    f.Buttons().MinimapIconsConfig_Click();
    ASSERT_TRUE(PumpUntil([&] { return f.tools->Minimap != nullptr; }));
    // The dialog was opened in language 0. The expected texts use 1, so the handler must read the
    // language when it reports the failure, not when the button was pressed.
    f.window->button_change_lang->click();  // Chinese while the window is open
    Fail(*f.tools->Minimap, "settings store broken");
    EXPECT_EQ(CloseBox(), (Shown{std::string(tw::MainWindowTexts::MinimapFailedMessage(1)),
                                 std::string(MainWindow::ErrorTitle(1))}));
    // The search starts at the bracket that ends the line's prefix, so whatever precedes it may
    // vary.
    EXPECT_NE(ReadLog().find("] Minimap icons config failed: InvalidDataException: settings store broken"), std::string::npos) << ReadLog();
    EXPECT_FALSE(f.window->minimap_icons->isChecked());
}

TEST(ConfigButtons, BeastsGetTheScriptListAndAtlasOfTheArchiveOrNothingWithout) {
    Fixture f;
    auto pressed = f.Buttons().BeastsConfig_Click();
    // Unlike the minimap button, this one opens its dialog without an archive, passing no scripts
    // and no atlas.
    ASSERT_TRUE(PumpUntil([&] { return f.tools->Beasts != nullptr; }));
    ASSERT_EQ(f.tools->BeastEdits.size(), 1u);
    EXPECT_TRUE(f.tools->BeastEdits[0].Scripts.empty());
    EXPECT_EQ(f.tools->BeastEdits[0].Atlas, std::nullopt);
    Complete(*f.tools->Beasts, true);
    ASSERT_TRUE(Finished(pressed));
    EXPECT_TRUE(f.window->beasts->isChecked());
    EXPECT_TRUE(f.window->button_beasts_config->isEnabled());

    FixtureSession archive;
    f.engine->Session = true;
    f.engine->OpenSession = archive.session;
    f.engine->Running = true;  // the beasts button does not wait for a run
    pressed = f.Buttons().BeastsConfig_Click();
    ASSERT_TRUE(PumpUntil([&] { return f.tools->BeastEdits.size() == 2; }));
    EXPECT_EQ(f.tools->BeastEdits[1].Scripts, (std::vector<std::string>{"metadata/b.ot", "Metadata/Foo/A.OT"}));
    EXPECT_EQ(f.tools->BeastEdits[1].Atlas, twtest::Bytes("DDS atlas bytes"));
    // The box shows a general text, while the exception's own message goes to the log; both are
    // checked.
    Fail(*f.tools->Beasts, "beast store broken");
    EXPECT_EQ(CloseBox(), (Shown{"Beasts config failed.", std::string(MainWindow::ErrorTitle(0))}));
    ASSERT_TRUE(Finished(pressed));
    EXPECT_NE(ReadLog().find("] Beasts config failed: InvalidDataException: beast store broken"), std::string::npos);
}

TEST(ConfigButtons, ScriptListFiltersAndSortsIgnoringCase) {
    auto codec = VuVereZaz::OodleCodec::CreateStatic();
    twtest::TempDir dir;
    twtest::BundleIndexBuilder builder;
    // Two near misses are included: "z/notot" ends in "ot" without the dot, and "z/x.ot.dat" has
    // ".ot" but not at its end.
    for (const char* path : {"z/ab.ot", "z/a_b.ot", "Z/AA.Ot", "z/notot", "z/x.ot.dat", "z/b.OT"})
        builder.Add("Folders/a", path, twtest::Bytes(path));
    const auto session =
        VuVereZaz::VuZuviRireZorariv::OpenAsync(builder.WriteLoose(dir.Path(), *codec).string(), "static://oo2core");
    const tw::ToolWindowInputs inputs = tw::ReadToolWindowInputs(*session);
    // Upper-cased units: '_' sorts after the letters.
    EXPECT_EQ(inputs.Scripts, (std::vector<std::string>{"Z/AA.Ot", "z/ab.ot", "z/a_b.ot", "z/b.OT"}));
    EXPECT_EQ(inputs.Atlas, std::nullopt);
}

TEST(ConfigButtons, CustomColourModsSwitchTheStandardOnesOffForTheRun) {
    Fixture f;
    // The standard mods and their editor exclude each other: ticking the box disables the editor
    // button, and unticking it enables the button again.
    f.window->color_mods->setChecked(true);
    EXPECT_FALSE(f.window->button_colormods_editor->isEnabled());
    f.window->color_mods->setChecked(false);
    EXPECT_TRUE(f.window->button_colormods_editor->isEnabled());

    f.window->button_colormods_editor->click();
    ASSERT_NE(f.Buttons().ColorModsWindow(), nullptr);
    // The recorded window has no real editor behind it, so the test raises the signal the main
    // window listens for.
    emit f.tools->LastColorMods.Events->CustomColorModsApplied();
    EXPECT_FALSE(f.window->color_mods->isChecked());
    EXPECT_FALSE(f.window->color_mods->isEnabled());
    EXPECT_TRUE(f.window->button_colormods_editor->isEnabled());
    // Presets tick boxes in bulk, so each is tried against the lock. It is unticked at the end of
    // the pass so that the next one starts from the same state.
    for (QCheckBox* preset : {f.window->check_all, f.window->check_default}) {
        preset->setChecked(true);
        EXPECT_FALSE(f.window->color_mods->isChecked()) << preset->objectName().toStdString();
        EXPECT_FALSE(f.window->color_mods->isEnabled());
        EXPECT_TRUE(f.window->button_colormods_editor->isEnabled());
        preset->setChecked(false);
    }

    // Pressing the editor button unticks the standard mods and raises the open window.
    Fixture g;
    g.window->color_mods->setChecked(true);
    // Ticking the box has just disabled this button, and click() does nothing on a disabled
    // button.
    g.window->button_colormods_editor->setEnabled(true);
    g.window->button_colormods_editor->click();
    g.window->button_colormods_editor->click();
    EXPECT_FALSE(g.window->color_mods->isChecked());
    EXPECT_TRUE(g.window->color_mods->isEnabled()) << "only applied custom mods disable it";
    EXPECT_EQ(g.tools->Created, 1);
    g.Buttons().ColorModsWindow()->close();
}

TEST(ConfigButtons, LanguageChangesReachTheSkillsPanels) {
    Fixture f(3);
    f.window->button_change_lang->click();
    f.window->button_change_lang->click();
    // The starting step is reported too, then each change. From 3 the clicks give 4 and then 0, so
    // the cycle has five languages and wraps after the last.
    EXPECT_EQ(f.tools->SkillsSteps, (std::vector<int>{3, 4, 0}));
}

// Changes nothing but the display name of a built-in palette, which is the part the success
// message uses.
tw::TwThemePalette Named(const std::string& name) {
    tw::TwThemePalette palette = tw::TwThemeManager::GetPalette(tw::TwThemeKind::TarnwickDark);
    return palette.WithDisplayName(name);
}

TEST(ThemeImportFlow, TheFirstOfThreeIsAppliedByIdAndNamedAsWritten) {
    Fixture f;
    auto pressed = f.Buttons().ImportThemeButton_Click();
    Complete(*f.themes->Dialog,
             std::optional<tw::ThemeImportRequest>(tw::ThemeImportRequest::FromLink("https://vscode.dev/x")));
    // Import stays null until the flow has taken the dialog's answer and started importing; using
    // it earlier would dereference null.
    ASSERT_TRUE(PumpUntil([&] { return f.themes->Import != nullptr; }));
    EXPECT_EQ(f.themes->Imports, std::vector<std::string>{"link:https://vscode.dev/x"});
    // A name that looks like a placeholder, and another theme of the same name.
    Complete(*f.themes->Import, std::vector<tw::ui::IThemeImport::ThemeOption>{
                                    {"custom:night-{1}", Named("Night {1} %1")},
                                    {"custom:night-2", Named("Night {1} %1")},
                                    {"custom:day", Named("Day")}});
    const auto shown = CloseBox();
    ASSERT_TRUE(Finished(pressed));
    // The first two themes share a display name, so the id is what tells them apart. The braces in
    // it must come through unchanged, and true means the choice is saved.
    EXPECT_EQ(f.themes->Applied, (std::vector<std::pair<std::string, bool>>{{"custom:night-{1}", true}}));
    // Three themes give "+2 more", counting those besides the one applied. The {1} and %1 inside
    // the name stay as they are.
    EXPECT_EQ(shown, (Shown{"Imported theme: Night {1} %1 (+2 more)",
                            std::string(tw::MainWindowTexts::ThemeImportedTitle(0))}));
    // Checks that the call was made, not its position, because other engine calls may surround it.
    EXPECT_NE(std::find(f.engine->Calls.begin(), f.engine->Calls.end(), "ResetIdleProgressVisual"),
              f.engine->Calls.end());

    // One theme from a file (a blank link counts as none): no suffix.
    pressed = f.Buttons().ImportThemeButton_Click();
    Complete(*f.themes->Dialog, std::optional<tw::ThemeImportRequest>(tw::ThemeImportRequest{" \t", "/t/a.json"}));
    // Import still points to the first, finished promise here, so the second entry in Imports is
    // the sign that a fresh one is in place.
    ASSERT_TRUE(PumpUntil([&] { return f.themes->Imports.size() == 2; }));
    EXPECT_EQ(f.themes->Imports[1], "file:/t/a.json");
    Complete(*f.themes->Import, std::vector<tw::ui::IThemeImport::ThemeOption>{{"custom:a", Named("A")}});
    EXPECT_EQ(CloseBox(), (Shown{"Imported theme: A", std::string(tw::MainWindowTexts::ThemeImportedTitle(0))}));
    ASSERT_TRUE(Finished(pressed));
}

TEST(ThemeImportFlow, NoThemeOrACancelShowsNothingAndAFailureOnlyItsMessage) {
    Fixture f(4);
    auto pressed = f.Buttons().ImportThemeButton_Click();
    // An empty request is a cancel: the handler ends before any import starts.
    Complete(*f.themes->Dialog, std::optional<tw::ThemeImportRequest>());
    ASSERT_TRUE(Finished(pressed));
    EXPECT_TRUE(f.themes->Imports.empty());

    pressed = f.Buttons().ImportThemeButton_Click();
    Complete(*f.themes->Dialog, std::optional<tw::ThemeImportRequest>(tw::ThemeImportRequest::FromFile("/t/none.zip")));
    ASSERT_TRUE(PumpUntil([&] { return f.themes->Import != nullptr; }));
    // The import succeeds but finds no themes, so there is nothing to apply or announce.
    Complete(*f.themes->Import, std::vector<tw::ui::IThemeImport::ThemeOption>{});
    ASSERT_TRUE(Finished(pressed));
    Settle();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(f.themes->Applied.empty());

    // Earlier tests may have written to the same log, so it is compared with its own earlier
    // content rather than with an empty one.
    const std::string logBefore = ReadLog();
    pressed = f.Buttons().ImportThemeButton_Click();
    Complete(*f.themes->Dialog, std::optional<tw::ThemeImportRequest>(tw::ThemeImportRequest::FromLink("https://x/")));
    ASSERT_TRUE(PumpUntil([&] { return f.themes->Imports.size() == 2; }));
    Fail(*f.themes->Import, "download failed");
    EXPECT_EQ(CloseBox(), (Shown{std::string(tw::MainWindowTexts::ThemeImportFailedMessage(4)),
                                 std::string(MainWindow::ErrorTitle(4))}));
    ASSERT_TRUE(Finished(pressed));
    EXPECT_EQ(ReadLog(), logBefore) << "a failed import logs nothing";
    EXPECT_TRUE(f.themes->Applied.empty());
}

TEST(ThemeImportFlow, MessageIsFilledInOnePass) {
    using tw::ui::FormatThemeImportedMessage;
    // {0} takes the name and {1} the suffix. The suffix counts the other themes, so a count of 3
    // gives " (+2 more)" with its leading space.
    EXPECT_EQ(FormatThemeImportedMessage("Imported theme: {0}{1}", "X", 3), "Imported theme: X (+2 more)");
    // The inserted name is itself "{0}" and is not expanded again, which replacing one placeholder
    // after the other could get wrong. Order and repetition in the pattern are free.
    EXPECT_EQ(FormatThemeImportedMessage("{1}{0}{0}", "{0}", 2), " (+1 more){0}{0}");
    EXPECT_EQ(FormatThemeImportedMessage("{0}", "a", 1), "a");
    // An unknown placeholder and an unclosed brace are copied through as plain text.
    EXPECT_EQ(FormatThemeImportedMessage("{2} {0", "a", 1), "{2} {0");
}

}  // namespace
