// The main window with the real tool windows behind its buttons: the skills
// panels and window, the editor over the real engine, the modal dialogs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>

#include <chrono>
#include <filesystem>
#include <memory>

#include "app/tools/ToolWindowsWiring.h"
#include "app/ui/MessageBox.h"
#include "beasts/BeastSettingsStore.h"
#include "beasts/ui/BeastsConfigWindow.h"
#include "core/bundles/OodleCodec.h"
#include "colors/IColorModsHost.h"
#include "colors/ui/ColorModsWindow.h"
#include "editor/ui/EditorWindow.h"
#include "engine/IgnoreListStore.h"
#include "engine/ui/IgnoreListWindow.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/MainWindowEngineBinding.h"
#include "mainwindow/ui/ToolButtons.h"
#include "skills/ui/SkillsPoE1.h"
#include "skills/ui/SkillsPoE2.h"
#include "skills/ui/SkillsWindow.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/BundleIndexBuilder.h"
#include "tests/support/Files.h"
#include "tests/support/app/ShellTestApp.h"
#include "themes/ui/ThemeImportWindow.h"

namespace {

namespace fs = std::filesystem;
using tw::ui::MainWindow;
using tw::ui::MainWindowServices;

// Keeps the Qt event loop turning until the condition holds, since a plain blocking wait would
// stop the very events the windows depend on. The condition is tested before the deadline, so one
// that already holds succeeds at once. False means that the time ran out, which callers turn into
// a failed assertion.
template <class Done>
bool PumpUntil(Done done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

MainWindowServices RealServices(std::vector<std::string> arguments = {"tarnwick"}, bool engine = false) {
    tw::test::Shell();
    auto services = MainWindowServices::StandIns();
    services.ToolWindows = tw::RealToolWindows();
    services.ThemeImport = tw::RealThemeImport();
    // The vector is captured by copy because the services outlive this call.
    services.Arguments = [arguments] { return arguments; };
    if (engine) services.EngineFactory = [](QWidget& window) { return tw::ui::MakeMainWindowEngine(window, {}); };
    return services;
}

// Finds an open window by its type, for dialogs whose pointer the test is never given. Hidden
// windows are skipped, so null means that none is on screen. The result is not owned and should be
// looked up again after events have run.
template <class T>
T* Visible() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<T*>(top); window && window->isVisible()) return window;
    return nullptr;
}

TEST(RealToolWindows, AChoiceMadeInTheSkillsWindowIsWhatTheMainWindowReads) {
    MainWindow window(0, RealServices());
    ASSERT_TRUE(qobject_cast<tw::SkillsPoE1*>(window.skills_poe1));
    ASSERT_TRUE(qobject_cast<tw::SkillsPoE2*>(window.skills_poe2));
    EXPECT_TRUE(window.skills_poe1->isHidden());
    EXPECT_TRUE(window.skills_poe2->isHidden());
    window.show();
    {
        // The hidden panels take no room: the options sit where they sit over the stand-ins.
        MainWindow standIns(0, MainWindowServices::StandIns());
        standIns.show();
        // Both windows get the same visible parts before they are compared, so a difference in
        // geometry can only come from the real panels.
        for (MainWindow* shown : {&window, &standIns}) {
            shown->loading_stack->hide();
            shown->options_grid->show();
        }
        // Layout changes are applied through posted events, so the geometry is current only after
        // these have run.
        QApplication::processEvents();
        EXPECT_EQ(window.options_grid->geometry(), standIns.options_grid->geometry());
        EXPECT_EQ(window.size(), QSize(700, 438));
        // Undoes the change made for the comparison before the rest of the test uses the window.
        window.options_grid->hide();
        window.loading_stack->show();
    }
    // A click on a disabled button does nothing, so the button is enabled first.
    window.button_skills->setEnabled(true);
    window.button_skills->click();
    auto* skills = qobject_cast<tw::SkillsWindow*>(window.Tools().SkillsWindow());
    ASSERT_NE(skills, nullptr);
    EXPECT_EQ(window.skills_poe1->parentWidget(), skills->SkillsHost) << "the panel moved into the window";
    // The search covers only children of the skills window, so it finds the button because the
    // main window's own panel was moved there.
    auto* disable = skills->findChild<QRadioButton*>(QStringLiteral("s109_d"));
    ASSERT_NE(disable, nullptr);
    disable->click();
    skills->close();
    // No events run between the close and this check, so the tool windows must drop their pointer
    // during close() itself.
    EXPECT_EQ(window.Tools().SkillsWindow(), nullptr);
    EXPECT_EQ(window.skills_poe1->parentWidget(), window.ContentGrid) << "home again";
    EXPECT_TRUE(window.skills_poe1->isHidden());
    // Read after the skills window has gone: the choice lives in the panel's buttons, which came
    // home with it, and not in the window.
    const MainWindow::SkillButtons buttons = window.GetSkillButtons("s109");
    EXPECT_TRUE(buttons.DisableButton->isChecked());
    EXPECT_FALSE(buttons.NoActionButton->isChecked());

    // A second window borrows the same panel with its state.
    window.button_skills->click();
    auto* again = qobject_cast<tw::SkillsWindow*>(window.Tools().SkillsWindow());
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->findChild<QRadioButton*>(QStringLiteral("s109_d"))->isChecked());
    // The skills window is still open here, so closing the main window has to take the borrowed
    // panel back first.
    EXPECT_TRUE(window.close());
    EXPECT_EQ(window.skills_poe1->parentWidget(), window.ContentGrid) << "closing the main window brings it home";
}

TEST(RealToolWindows, LanguageStepsReachTheSkillsPanels) {
    // Starts one step before the last, so that two clicks show both a normal step, 3 to 4, and the
    // wrap from 4 to 0. The step is read without a panel object, so it is shared by the panels.
    MainWindow window(3, RealServices());
    EXPECT_EQ(tw::SkillsBase::SkillsLanguageStep(), 3);
    window.button_change_lang->click();
    EXPECT_EQ(tw::SkillsBase::SkillsLanguageStep(), 4);
    window.button_change_lang->click();
    EXPECT_EQ(tw::SkillsBase::SkillsLanguageStep(), 0);
}

TEST(RealToolWindows, TheEditorOpensOverTheEngineOfTheMainWindow) {
    // Static, so the codec outlives every local of the test, including the window whose engine
    // reads the package.
    static auto codec = VuVereZaz::OodleCodec::CreateStatic();
    // Declared before the window and therefore destroyed after it, which keeps the package on disk
    // while the engine may still use it.
    const twtest::TempDir dir;
    twtest::BundleIndexBuilder builder;
    builder.Add("Folders/a", "art/x.dds", twtest::Bytes("x content"));
    const fs::path package = twtest::WritePackage(builder, dir.Path(), *codec);
    MainWindow window(0, RealServices({"tarnwick", package.string()}, true));
    ASSERT_NE(window.Engine()->Engine(), nullptr);
    window.show();
    // Both conditions are needed: a session may already exist while the run that made it is still
    // going on.
    ASSERT_TRUE(PumpUntil([&] { return window.Engine()->HasSession() && !window.Engine()->IsRunning(); }));
    ASSERT_TRUE(PumpUntil([&] { return window.workingText->text().startsWith(QStringLiteral("Loaded in:")); }));
    window.Tools().Editor_Click();
    auto* editor = qobject_cast<tw::EditorWindow*>(window.Tools().EditorWindow());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    ASSERT_TRUE(PumpUntil([&] { return editor->IsTreeLoaded(); })) << "the tree comes from the main window's session";
    editor->close();
    EXPECT_EQ(window.Tools().EditorWindow(), nullptr);
    QApplication::processEvents();

    // The colour-mods window reaches the same session; its applied custom mods
    // switch the standard ones off in the main window.
    window.color_mods->setChecked(false);
    window.button_colormods_editor->click();
    auto* colorMods = qobject_cast<tw::ColorMods*>(window.Tools().ColorModsWindow());
    ASSERT_NE(colorMods, nullptr);
    ASSERT_NE(colorMods->Host(), nullptr);
    // Compares the sessions themselves, so a second session over the same package would fail.
    EXPECT_EQ(colorMods->Host()->Session(), window.Engine()->CurrentSession());
    // Emitting the signal by hand stands for applied custom mods without running a real patch.
    emit colorMods->CustomColorModsApplied();
    EXPECT_FALSE(window.color_mods->isChecked());
    EXPECT_FALSE(window.color_mods->isEnabled());
    EXPECT_TRUE(window.button_colormods_editor->isEnabled());
    EXPECT_TRUE(window.close()) << "closes the colour-mods window first";
    EXPECT_EQ(window.Tools().ColorModsWindow(), nullptr);
}

// Each click returns a pending result that finishes once its dialog is done. The test therefore
// keeps the result, waits for the dialog to appear, acts on it and then waits for the result,
// pumping events throughout.
TEST(RealToolWindows, TheModalDialogsAreTheRealWindowsAndACancelChangesNothing) {
    MainWindow window(0, RealServices());
    window.show();
    // A known entry is set first, so that the cancelled dialog has something it could wrongly
    // clear or replace.
    window.SetIgnoreList({"keep/me"});

    auto pressed = window.Tools().IgnoreList_Click();
    ASSERT_TRUE(PumpUntil([] { return Visible<tw::IgnoreListWindow>() != nullptr; }));
    EXPECT_EQ(Visible<tw::IgnoreListWindow>()->parentWidget(), &window) << "owned by the main window";
    Visible<tw::IgnoreListWindow>()->CloseButton->click();
    ASSERT_TRUE(PumpUntil([&] { return pressed.isFinished(); }));
    EXPECT_EQ(window.IgnoreList(), std::vector<std::string>{"keep/me"});
    pressed = window.Tools().IgnoreList_Click();
    ASSERT_TRUE(PumpUntil([] { return Visible<tw::IgnoreListWindow>() != nullptr; }));
    Visible<tw::IgnoreListWindow>()->content->setPlainText(QStringLiteral("art/a.dds\nmetadata/b.ot"));
    Visible<tw::IgnoreListWindow>()->button->click();
    ASSERT_TRUE(PumpUntil([&] { return pressed.isFinished(); }));
    EXPECT_EQ(window.IgnoreList(), tw::IgnoreListStore::ActiveEntriesOf("art/a.dds\nmetadata/b.ot"));
    // The expected list above comes from the store's own parser, so this guards against both sides
    // being empty.
    EXPECT_FALSE(window.IgnoreList().empty());

    // The path is only asked for here. The later check also relies on no settings file having
    // existed before the dialog opened.
    const fs::path beastSettings = tw::BeastSettingsStore::SettingsPath();
    pressed = window.Tools().BeastsConfig_Click();
    ASSERT_TRUE(PumpUntil([] { return Visible<tw::BeastsConfigWindow>() != nullptr; }));
    Visible<tw::BeastsConfigWindow>()->reject();
    ASSERT_TRUE(PumpUntil([&] { return pressed.isFinished(); }));
    EXPECT_FALSE(window.beasts->isChecked());
    EXPECT_FALSE(fs::exists(beastSettings)) << "a cancelled window saves nothing";

    pressed = window.Tools().ImportThemeButton_Click();
    ASSERT_TRUE(PumpUntil([] { return Visible<tw::ThemeImportWindow>() != nullptr; }));
    Visible<tw::ThemeImportWindow>()->CancelButton->click();
    ASSERT_TRUE(PumpUntil([&] { return pressed.isFinished(); }));
    EXPECT_EQ(Visible<tw::MessageBox>(), nullptr);
}

}  // namespace
